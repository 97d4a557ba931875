// Input entry points: clicks on disabled or hidden controls are ignored,
// errors escaping a handler go to the error display, edits, combo boxes and
// the close sequence.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"

namespace {

using namespace vcl;

// Drives controls through the input functions (Click, PressKey, SendText, SelectItem, CloseForm)
// and checks both what they return and what the handlers saw. Each test gets its own form with one
// panel; most controls are owned by the form but parented to the panel, so lifetime and the chain
// of enabled or visible parents are separate matters. An exception thrown in a handler does not
// reach the test: it turns up as a message in the shared error display, which Errors() reads and
// SetUp resets.
class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        // Tests below compare exact message counts, so messages kept from an earlier test would
        // break them.
        Services().Reset();
        panel = new TPanel(&form);
        panel->SetParent(&form);
    }
    const std::vector<rtl::String>& Errors() { return Services().DefaultErrorDisplay().Messages(); }

    TForm form{nullptr};
    TPanel* panel = nullptr;
};

TEST_F(Input, ClickIsIgnoredWhenTheControlOrAParentIsDisabledOrHidden) {
    struct Case {
        bool enabled, visible, parentEnabled, parentVisible, formEnabled, clicked;
    };
    // The first row has every flag on and is clicked; each later row turns off exactly one flag,
    // which must be enough to refuse the click.
    const Case cases[] = {
        {true, true, true, true, true, true},   {false, true, true, true, true, false},
        {true, false, true, true, true, false}, {true, true, false, true, true, false},
        {true, true, true, false, true, false}, {true, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        // Both buttons are created before the body first runs. The casts give the braced list a
        // single element type, which the range loop needs.
        for (TControl* button : {static_cast<TControl*>(new TBitBtn(&form)),
                                 static_cast<TControl*>(new TSpeedButton(&form))}) {
            int clicks = 0;
            button->SetParent(panel);
            button->OnClick = [&](TComponent*) { ++clicks; };
            button->SetEnabled(c.enabled);
            button->SetVisible(c.visible);
            // Panel and form outlive the iteration, so their flags are set again for each button
            // rather than assumed to be on.
            panel->SetEnabled(c.parentEnabled);
            panel->SetVisible(c.parentVisible);
            form.SetEnabled(c.formEnabled);
            EXPECT_EQ(Click(button), c.clicked);
            EXPECT_EQ(clicks, c.clicked ? 1 : 0);
            // Freed here because the form would otherwise keep the button, whose handler refers to
            // the local clicks counter.
            TComponent::Free(button);
        }
    }
}

TEST_F(Input, MenuItemClicksNeedTheItemAndItsParentsEnabled) {
    auto* menu = new TMainMenu(&form);
    form.SetMenu(menu);
    auto* archivo = new TMenuItem(&form);
    auto* imprimir = new TMenuItem(&form);
    menu->Items()->Add(archivo);
    archivo->Add(imprimir);
    int clicks = 0;
    imprimir->OnClick = [&](TComponent*) { ++clicks; };

    EXPECT_TRUE(Click(imprimir));
    archivo->SetEnabled(false);
    EXPECT_FALSE(Click(imprimir));
    // The parent is enabled again first, so the next refusal can only come from the item being
    // hidden.
    archivo->SetEnabled(true);
    imprimir->SetVisible(false);
    EXPECT_FALSE(Click(imprimir));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(archivo->Item(0), imprimir);
    // Adding an item's own parent beneath it would make the menu a cycle.
    EXPECT_THROW(imprimir->Add(archivo), rtl::EListError);
}

TEST_F(Input, AnErrorInAHandlerIsShownAndTheFormKeepsWorking) {
    auto* grid = new TStringGrid(&form);
    grid->SetParent(panel);
    grid->SetOptions({goEditing});
    int keyUps = 0;
    grid->OnKeyUp = [&](TComponent*, uint16_t&, TShiftState) {
        // Counted before the throw, so the failing key-up is included in the two expected below.
        ++keyUps;
        if (grid->Cell(1, 1).empty()) {
            throw rtl::EConvertError(u"'' no es un valor numérico válido");
        }
    };
    auto* button = new TBitBtn(&form);
    button->SetParent(panel);
    // A standard exception rather than an rtl one: its text must reach the error display as well.
    button->OnClick = [](TComponent*) { throw std::runtime_error("server down"); };

    grid->SetCell(1, 1, u"5");
    PressKey(grid, VK_BACK);  // empties the cell: the key-up handler fails
    // The handler does run here; Click returns false because it threw.
    EXPECT_FALSE(Click(button));
    // The cell holds "7" by the time of this key-up, so the handler does not throw. That leaves
    // two errors in all: one from Backspace and one from the button.
    PressKey(grid, '7');
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], u"'' no es un valor numérico válido");
    EXPECT_EQ(Errors()[1], u"server down");
    EXPECT_EQ(keyUps, 2);
    EXPECT_EQ(grid->Cell(1, 1), u"7");  // the editor went on after the error
}

TEST_F(Input, AnErrorInKeyPressStopsTheEditorButNotTheKeyUp) {
    auto* grid = new TStringGrid(&form);
    grid->SetParent(panel);
    grid->SetOptions({goEditing});
    grid->OnKeyPress = [](TComponent*, char16_t&) { throw rtl::Exception(u"no"); };
    int keyUps = 0;
    grid->OnKeyUp = [&](TComponent*, uint16_t&, TShiftState) { ++keyUps; };
    // The key-press handler throws before the editor gets the character, so the cell stays empty.
    // The key-up still follows, and only the one error is shown.
    SendText(grid, u"4");
    EXPECT_EQ(grid->Cell(1, 1), u"");
    EXPECT_EQ(keyUps, 1);
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(Input, TypingIntoAnEditRespectsMaxLengthAndReadOnly) {
    auto* edit = new TEdit(&form);
    edit->SetParent(panel);
    edit->SetMaxLength(3);
    int changes = 0;
    edit->OnChange = [&](TComponent*) { ++changes; };

    // Three characters fit and raise OnChange three times; 'Z' and '9' are dropped without an
    // event. Backspace below makes the fourth change.
    SendText(edit, u"ab1Z9");
    EXPECT_EQ(edit->Text(), u"ab1");
    PressKey(edit, VK_BACK);
    EXPECT_EQ(edit->Text(), u"ab");
    EXPECT_EQ(changes, 4);
    // Text that is too long is cut to the limit, not refused: "pasted" becomes "pas" and the call
    // still returns true.
    EXPECT_TRUE(SetEditText(edit, u"pasted"));
    EXPECT_EQ(edit->Text(), u"pas");

    edit->SetReadOnly(true);
    SendText(edit, u"x");
    EXPECT_FALSE(SetEditText(edit, u"other"));
    EXPECT_EQ(edit->Text(), u"pas");

    // Code changing the text raises OnChange too (a data-bound edit relies on it).
    changes = 0;
    // The edit is still read-only, which stops input but not code. Writing the same text a second
    // time raises nothing, hence one change.
    edit->SetText(u"1234");
    edit->SetText(u"1234");
    EXPECT_EQ(changes, 1);
}

TEST_F(Input, PickingAComboItemRaisesOnChangeSettingItByCodeDoesNot) {
    auto* combo = new TComboBox(&form);
    combo->SetParent(panel);
    combo->AddItem(u"Todas", 0);
    combo->AddItem(u"Empresa 7", 7);
    int changes = 0;
    combo->OnChange = [&](TComponent*) { ++changes; };

    combo->SetItemIndex(0);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(SelectItem(combo, 1));
    EXPECT_TRUE(SelectItem(combo, 1));  // same item: no change
    // Valid indexes are 0 and 1. An index past the end is merely refused on the input path, while
    // SetItemIndex below throws for one.
    EXPECT_FALSE(SelectItem(combo, 2));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(combo->Text(), u"Empresa 7");
    EXPECT_EQ(combo->ItemData(combo->ItemIndex()), 7);
    EXPECT_THROW(combo->SetItemIndex(5), rtl::EListError);
}

TEST_F(Input, CloseRunsCloseQueryThenCloseThenHides) {
    std::vector<std::string> log;
    // Both handlers capture these two by reference, so changing them between calls steers the next
    // CloseForm.
    bool allow = false;
    TCloseAction action = TCloseAction::caNone;
    form.OnCloseQuery = [&](TComponent*, bool& canClose) {
        log.push_back("query");
        canClose = allow;
    };
    form.OnClose = [&](TComponent*, TCloseAction& a) {
        log.push_back("close");
        a = action;
    };
    form.Show();

    EXPECT_FALSE(CloseForm(&form));  // refused by the query
    allow = true;
    EXPECT_FALSE(CloseForm(&form));  // kept by the close event
    EXPECT_TRUE(form.Visible());
    EXPECT_FALSE(form.Closed());
    action = TCloseAction::caHide;
    EXPECT_TRUE(CloseForm(&form));
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(form.Closed());
    // The first call stops at the query, the second gets as far as the close event, and the third
    // runs both and hides the form.
    EXPECT_EQ(log, (std::vector<std::string>{"query", "query", "close", "query", "close"}));

    form.Show();
    form.OnCloseQuery = [](TComponent*, bool&) { throw rtl::Exception(u"Datos sin guardar"); };
    // A query that throws counts as a refusal: the form stays visible and the message is shown.
    EXPECT_FALSE(CloseForm(&form));
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(Errors().back(), u"Datos sin guardar");
}

TEST_F(Input, KeysForControlsThatTakeNoKeysAreIgnored) {
    auto* label = new TLabel(&form);
    label->SetParent(panel);
    auto* edit = new TEdit(&form);
    edit->SetParent(panel);
    edit->SetEnabled(false);
    SendText(label, u"x");
    SendText(edit, u"x");
    // A null target is ignored like the label and the disabled edit, without an error message.
    SendText(nullptr, u"x");
    EXPECT_EQ(edit->Text(), u"");
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
