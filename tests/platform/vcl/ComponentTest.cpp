// Ownership and the window tree: owners free what they own, parents list
// children in creation order, tab order per parent, hints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

namespace {

using namespace vcl;

// Records its own destruction by name.
class TTracked : public TPanel {
  public:
    TTracked(TComponent* owner, std::string name, std::vector<std::string>& log)
        : TPanel(owner), name_(std::move(name)), log_(log) {}
    ~TTracked() override { log_.push_back(name_); }

  private:
    std::string name_;
    // A reference to the test's vector, which is written to during destruction. The vector must
    // therefore be declared before the form that owns these panels.
    std::vector<std::string>& log_;
};

TEST(Ownership, OwnerFreesItsComponentsNewestFirstWhateverTheParents) {
    std::vector<std::string> freed;
    auto* form = new TForm(nullptr);
    auto* a = new TTracked(form, "a", freed);
    auto* b = new TTracked(form, "b", freed);
    auto* c = new TTracked(form, "c", freed);
    // The window tree runs the other way round from ownership.
    a->SetParent(form);
    b->SetParent(a);
    c->SetParent(b);
    TComponent::Free(form);
    // Reverse creation order, each name once: being both owned by the form and placed in a sibling
    // must not free a panel twice.
    EXPECT_EQ(freed, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(Ownership, FreeingAComponentTakesItOutOfItsOwnerAndParent) {
    std::vector<std::string> freed;
    TForm form(nullptr);
    auto* panel = new TTracked(&form, "panel", freed);
    panel->SetParent(&form);
    auto* child = new TTracked(&form, "child", freed);
    child->SetName(u"Child");
    child->SetParent(panel);

    // The child is registered in three places, and the checks below cover each: the owner's
    // component list, the parent's control list and its tab list.
    TComponent::Free(child);
    EXPECT_EQ(form.FindComponent(u"child"), nullptr);
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(panel->ControlCount(), 0);
    EXPECT_EQ(panel->TabControlCount(), 0);

    // A parent freed before its children leaves them unparented, not dangling.
    auto* orphan = new TTracked(&form, "orphan", freed);
    // The form owns orphan and panel is merely its parent, so freeing panel must not free it.
    orphan->SetParent(panel);
    TComponent::Free(panel);
    EXPECT_EQ(orphan->Parent(), nullptr);
    // With panel gone, orphan moves up to index 0 of the owner's list.
    EXPECT_EQ(form.Component(0), orphan);
}

TEST(WindowTree, ChildrenAreListedInCreationOrderAndCannotFormACycle) {
    TForm form(nullptr);
    auto* box = new TGroupBox(&form);
    auto* first = new TLabel(&form);
    auto* second = new TEdit(&form);
    auto* third = new TEdit(&form);
    box->SetParent(&form);
    // Parented as third, first, second on purpose, to show that the list follows creation and not
    // the order of the SetParent calls.
    third->SetParent(box);
    first->SetParent(box);
    second->SetParent(box);
    ASSERT_EQ(box->ControlCount(), 3);
    EXPECT_EQ(box->Control(0), first);
    EXPECT_EQ(box->Control(1), second);
    EXPECT_EQ(box->Control(2), third);

    // second sits in box and box in the form, so this would close a loop and a walk up the parents
    // would not end. The second case is the shortest loop, a control inside itself.
    EXPECT_THROW(form.SetParent(second), rtl::Exception);
    EXPECT_THROW(box->SetParent(box), rtl::Exception);
    // The refused call leaves the earlier parent in place.
    EXPECT_EQ(box->Parent(), &form);
}

TEST(WindowTree, TabOrderIsPerParentAndOnlyForWindowedControls) {
    TForm form(nullptr);
    auto* box = new TGroupBox(&form);
    box->SetParent(&form);
    auto* label = new TLabel(&form);
    auto* e0 = new TEdit(&form);
    auto* e1 = new TEdit(&form);
    auto* e2 = new TEdit(&form);
    label->SetParent(box);
    for (TEdit* e : {e0, e1, e2}) {
        e->SetParent(box);
    }
    EXPECT_EQ(e0->TabOrder(), 0);
    EXPECT_EQ(e2->TabOrder(), 2);
    // A label has no window of its own, so it takes no place in the tab list, and the edits start
    // at 0 although it was parented first.
    EXPECT_EQ(label->TabOrder(), -1);

    // A move shifts the others along: e0, e1, e2 becomes e2, e0, e1, with no gaps or shared
    // numbers.
    e2->SetTabOrder(0);
    EXPECT_EQ(e2->TabOrder(), 0);
    EXPECT_EQ(e0->TabOrder(), 1);
    EXPECT_EQ(e1->TabOrder(), 2);
    e0->SetTabOrder(99);  // clamped to the end
    EXPECT_EQ(e0->TabOrder(), 2);
    EXPECT_EQ(box->TabOrder(), 0);  // in the form's own list

    // Set before parenting, it applies once parented.
    auto* late = new TEdit(&form);
    // There is no parent list to place it in yet, so the wish is kept until SetParent. Inserted at
    // 1, it turns e2, e1, e0 into e2, late, e1, e0.
    late->SetTabOrder(1);
    late->SetParent(box);
    EXPECT_EQ(late->TabOrder(), 1);
    EXPECT_EQ(box->TabControl(1), late);
}

TEST(WindowTree, ShowHintFollowsTheParentUntilSetOnTheControl) {
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* button = new TSpeedButton(&form);
    button->SetParent(panel);
    button->SetHint(u"Notas Quelda");

    EXPECT_FALSE(button->ShowHint());
    form.SetShowHint(true);
    // The button was parented before the form changed, so the value is looked up through the
    // parents and not copied when parenting.
    EXPECT_TRUE(button->ShowHint());
    EXPECT_TRUE(button->ParentShowHint());

    form.SetShowHint(false);
    // Setting the value on the control cuts the link, so the form's false no longer reaches it.
    button->SetShowHint(true);
    EXPECT_FALSE(button->ParentShowHint());
    EXPECT_TRUE(button->ShowHint());
}

TEST(Forms, HandleResolvesToTheFormUntilItIsFreed) {
    // Declared outside the block so that the number outlives the form.
    HWND handle = 0;
    {
        TForm form(nullptr);
        EXPECT_FALSE(form.HandleAllocated());
        // The first request allocates the handle; later ones return the same number.
        handle = form.Handle();
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(form.Handle(), handle);
        EXPECT_EQ(handles::Resolve(handle), &form);
    }
    // A stale handle resolves to null and not to a pointer to the destroyed form.
    EXPECT_EQ(handles::Resolve(handle), nullptr);
}

TEST(Forms, SizeSettersKeepTheirOwnValues) {
    TForm form(nullptr);
    form.SetBounds(10, 20, 300, 200);
    // This overload leaves the position at 10, 20.
    form.SetBounds(800, 600);  // outer size only
    // The client height is a value of its own: setting 457 does not alter the outer height of 600,
    // nor is it derived from it.
    form.SetClientHeight(457);
    EXPECT_EQ(form.Left(), 10);
    EXPECT_EQ(form.Top(), 20);
    EXPECT_EQ(form.Width(), 800);
    EXPECT_EQ(form.Height(), 600);
    EXPECT_EQ(form.ClientHeight(), 457);
    EXPECT_FALSE(form.Visible());
}

TEST(Graphics, PatternBitmapsAndColours) {
    // Each string is a row. The marker character takes the given colour and other characters stay
    // 0, fully transparent, as at column 1 of the top row.
    const TBitmap cross = TBitmap::FromPattern({"X.X", ".X.", "X.X"}, 'X', 0xFF000000u);
    EXPECT_EQ(cross.Width(), 3);
    EXPECT_EQ(cross.Pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(cross.Pixel(1, 0), 0u);
    // Columns run from 0 to 2, so 3 is the first one outside.
    EXPECT_THROW(cross.Pixel(3, 0), rtl::EListError);
    // Rows of unequal length are refused, not padded.
    EXPECT_THROW(TBitmap::FromPattern({"XX", "X"}, 'X', 1), rtl::EListError);

    EXPECT_TRUE(IsSystemColor(clInactiveBorder));
    EXPECT_FALSE(IsSystemColor(clBlack));
    // A plain colour passes through unchanged, while a system colour is looked up, so two system
    // colours can be told apart by their results.
    EXPECT_EQ(ColorToRGB(clBlack), 0u);
    EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFFu);
    EXPECT_NE(ColorToRGB(clActiveBorder), ColorToRGB(clInactiveBorder));
}

}  // namespace
