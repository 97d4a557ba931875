// The presenter over a small form: what it builds, how model changes reach
// the widgets and how user input reaches the model.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <string>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/ui/FormPresenter.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/QtText.h"
#include "shell/ui/StringGridView.h"

namespace {

using shell::ui::FormPresenter;
using shell::ui::StringGridView;
using shell::ui::ToQString;

// Owner and parent are separate on purpose: the owner goes to the constructor, while the parent
// decides where the control sits and what its left and top are measured from. The speed button,
// for example, is owned by the form but placed on the panel.
template <class T>
T* Make(vcl::TComponent* owner, vcl::TControl* parent, const char16_t* name, int left, int top,
        int width, int height) {
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// A form with a docked tool panel and a control of each common kind.
struct SmallForm {
    // Comes first because the constructor passes its address as owner and parent of the controls.
    vcl::TForm form{nullptr};
    vcl::TPanel* panel;
    vcl::TSpeedButton* print;
    vcl::TLabel* label;
    vcl::TEdit* edit;
    vcl::TButton* button;
    vcl::TStringGrid* grid;
    vcl::TComboBox* combo;
    vcl::TMainMenu* menu;
    vcl::TMenuItem* file;
    vcl::TMenuItem* exit;

    // Raised by the handlers set in the constructor, so a test can tell that an event arrived and
    // also how many times.
    int clicks = 0;
    int keyPresses = 0;
    int keyUps = 0;
    int editChanges = 0;
    int comboChanges = 0;
    int exits = 0;

    SmallForm() {
        form.SetName(u"FrmPrueba");
        form.SetCaption(u"Unidades de distribución");
        form.SetClientWidth(500);
        form.SetClientHeight(300);
        panel = Make<vcl::TPanel>(&form, &form, u"PnlMenu", 0, 0, 500, 32);
        panel->SetAlign(vcl::TAlign::alTop);
        panel->SetCaption(u"");
        print = Make<vcl::TSpeedButton>(&form, panel, u"spbImprimir", 4, 3, 25, 25);
        print->SetGlyphName(u"imprimir");
        print->SetFlat(true);
        label = Make<vcl::TLabel>(&form, &form, u"LblNombre", 10, 44, 60, 13);
        label->SetCaption(u"&Nombre");
        edit = Make<vcl::TEdit>(&form, &form, u"EdtNombre", 80, 40, 150, 21);
        // The tab orders differ from the order of creation: the button is made before the grid but
        // comes after it with 2 against 1. A presenter that just followed creation would fail the
        // focus check.
        edit->SetTabOrder(0);
        edit->OnChange = [this](vcl::TComponent*) { ++editChanges; };
        button = Make<vcl::TButton>(&form, &form, u"BtnGuardar", 240, 38, 75, 25);
        button->SetCaption(u"&Guardar");
        button->SetTabOrder(2);
        button->OnClick = [this](vcl::TComponent*) { ++clicks; };
        grid = Make<vcl::TStringGrid>(&form, &form, u"SGUnidad", 10, 80, 300, 120);
        grid->SetColCount(3);
        grid->SetRowCount(4);
        // Column 0 becomes a fixed column, so the first cell that can be edited is column 1, row
        // 1. The typing test relies on starting there.
        grid->SetFixedCols(1);
        grid->SetColWidth(0, 40);
        grid->SetColWidth(1, 150);
        grid->SetDefaultRowHeight(20);
        // Without goEditing the grid would have no editor for typed keys to open.
        grid->SetOptions({vcl::goVertLine, vcl::goHorzLine, vcl::goEditing});
        // Cells are addressed by column, then row: this is the title above column 1, and the next
        // call fills the fixed cell at the left of row 1.
        grid->SetCell(1, 0, u"Unidad");
        grid->SetCell(0, 1, u"1");
        grid->SetTabOrder(1);
        grid->OnKeyPress = [this](vcl::TComponent*, char16_t&) { ++keyPresses; };
        grid->OnKeyUp = [this](vcl::TComponent*, uint16_t&, vcl::TShiftState) { ++keyUps; };
        combo = Make<vcl::TComboBox>(&form, &form, u"CmbEmpresa", 330, 40, 150, 21);
        combo->AddItem(u"Empresa uno", 1);
        combo->AddItem(u"Empresa dos", 2);
        combo->SetItemIndex(0);
        // Attached after the items and the first selection, so that filling the combo cannot count
        // as a change.
        combo->OnChange = [this](vcl::TComponent*) { ++comboChanges; };

        menu = new vcl::TMainMenu(&form);
        file = new vcl::TMenuItem(&form);
        file->SetName(u"Archivo1");
        file->SetCaption(u"&Archivo");
        menu->Items()->Add(file);
        exit = new vcl::TMenuItem(&form);
        exit->SetName(u"Salir1");
        exit->SetCaption(u"&Salir");
        exit->OnClick = [this](vcl::TComponent*) { ++exits; };
        file->Add(exit);
        // Set once the menu tree is complete, with the exit item under the file item and that one
        // under the menu's root.
        form.SetMenu(menu);
    }
};

class FormPresenterTest : public ::testing::Test {
  protected:
    // Must stay ahead of the presenter, which is built over its form. Members are destroyed in
    // reverse order, so the presenter also goes before the form it refers to.
    SmallForm f;
    FormPresenter presenter{f.form};

    // Showing the root and handling the pending events lets layout and visibility settle before a
    // test measures or clicks anything.
    void SetUp() override {
        presenter.Root()->show();
        QApplication::processEvents();
    }
    // A missing widget or one of another class is reported as a failure and comes back as null.
    // ASSERT cannot be used here, since it needs a function that returns void.
    template <class W>
    W* Widget(vcl::TComponent* component) {
        W* widget = dynamic_cast<W*>(presenter.WidgetFor(component));
        EXPECT_NE(widget, nullptr) << "no widget of the expected kind";
        return widget;
    }
    // Scales the width and height themselves instead of the right and bottom edges, so rounding
    // falls as the expected geometry needs it. At a scale of 1.5, (10, 80, 300, 120) becomes (15,
    // 120, 450, 180).
    QRect Scaled(int left, int top, int width, int height) const {
        return QRect(presenter.Scaled(left), presenter.Scaled(top), presenter.Scaled(width),
                     presenter.Scaled(height));
    }
    StringGridView* Table() { return Widget<StringGridView>(f.grid); }
};

TEST_F(FormPresenterTest, BuildsEveryControlAtItsScaledPlaceWithItsCaption) {
    // Model measures are taken at 96 dots per inch: a screen of 96 gives a scale of 1, one of 120
    // gives 1.25.
    EXPECT_DOUBLE_EQ(presenter.Scale(), QApplication::primaryScreen()->logicalDotsPerInch() / 96);
    EXPECT_EQ(presenter.Root()->size(), QSize(presenter.Scaled(500), presenter.Scaled(300)));

    // The docked panel spans the form's width whatever its own width says.
    QFrame* panel = Widget<QFrame>(f.panel);
    EXPECT_EQ(panel->geometry(), Scaled(0, 0, 500, 32));
    auto* print = Widget<QToolButton>(f.print);
    EXPECT_EQ(print->parentWidget(), panel);
    EXPECT_EQ(print->geometry(), Scaled(4, 3, 25, 25));
    EXPECT_FALSE(print->icon().isNull());
    EXPECT_TRUE(print->autoRaise());
    EXPECT_EQ(print->toolTip(), "Imprimir") << "a glyph-only button says what it does";

    QLabel* label = Widget<QLabel>(f.label);
    // The model's caption is "&Nombre", and the label must show it without the ampersand. The push
    // button below keeps its own, because Qt turns it into the mnemonic.
    EXPECT_EQ(label->text(), "Nombre");
    // Compares the position alone, leaving the label's size open.
    EXPECT_EQ(label->pos(), QPoint(presenter.Scaled(10), presenter.Scaled(44)));
    EXPECT_EQ(Widget<QLineEdit>(f.edit)->geometry(), Scaled(80, 40, 150, 21));
    auto* button = Widget<QPushButton>(f.button);
    EXPECT_EQ(button->text(), "&Guardar");
    EXPECT_EQ(button->geometry(), Scaled(240, 38, 75, 25));
    auto* combo = Widget<QComboBox>(f.combo);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), "Empresa uno");

    StringGridView* table = Table();
    EXPECT_EQ(table->geometry(), Scaled(10, 80, 300, 120));
    // CellRect takes column and row like the model's cells, and the width set in the model comes
    // back scaled.
    EXPECT_EQ(table->CellRect(1, 0).width(), presenter.Scaled(150));
    EXPECT_EQ(table->CellRect(0, 0).topLeft(), QPoint(0, 0));
    EXPECT_EQ(table->ShownText(1, 0), "Unidad");
    EXPECT_EQ(table->ShownText(0, 1), "1");
    // Four rows of 20 take about 80 of the grid's 120, so the last cell must have a place on
    // screen. A null rectangle stands for a cell that is not shown.
    EXPECT_FALSE(table->CellRect(2, 3).isNull()) << "every row fits";

    // Tab order follows the model's: edit, grid, button.
    QWidget* edit = presenter.WidgetFor(f.edit);
    EXPECT_EQ(edit->nextInFocusChain(), table);
    QWidget* afterTable = table;
    // The table's own inner widgets may sit in the focus chain behind it. The walk passes over
    // them, and over the table itself, until it meets another direct child of the root. The chain
    // is a ring, so it ends at the edit at the latest.
    while (afterTable->parentWidget() != presenter.Root() || afterTable == table) {
        afterTable = afterTable->nextInFocusChain();
    }
    EXPECT_EQ(afterTable, button);
}

TEST_F(FormPresenterTest, ModelChangesReachOnlyTheirWidget) {
    f.label->SetCaption(u"Apellidos");
    EXPECT_EQ(Widget<QLabel>(f.label)->text(), "Apellidos");
    // Column 2, row 3 was empty until now, so the text can only come from this change.
    f.grid->SetCell(2, 3, u"45,50");
    EXPECT_EQ(Table()->ShownText(2, 3), "45,50");
    f.button->SetEnabled(false);
    EXPECT_FALSE(presenter.WidgetFor(f.button)->isEnabled());
    f.edit->SetText(u"Pérez");
    EXPECT_EQ(Widget<QLineEdit>(f.edit)->text(), "Pérez");
    f.edit->SetReadOnly(true);
    EXPECT_TRUE(Widget<QLineEdit>(f.edit)->isReadOnly());
    f.combo->SetItemIndex(1);
    EXPECT_EQ(Widget<QComboBox>(f.combo)->currentIndex(), 1);
    f.combo->AddItem(u"Empresa tres", 3);
    EXPECT_EQ(Widget<QComboBox>(f.combo)->count(), 3);
    f.edit->SetBounds(90, 50, 100, 21);
    EXPECT_EQ(presenter.WidgetFor(f.edit)->geometry(), Scaled(90, 50, 100, 21));
    // Nine rows of 20 need 180 in a grid 120 high. Beside the fixed row at most five others fit,
    // so bringing row 8 into view puts the top row at 4 or later, and row 1 off the screen.
    f.grid->SetRowCount(9);
    f.grid->SetRow(8);
    // The model decides the scroll position and the view has to agree with it, or clicks would
    // land on other rows than those drawn.
    EXPECT_EQ(Table()->FirstScrolledRow(), f.grid->TopRow());
    EXPECT_GT(f.grid->TopRow(), 1) << "the current row scrolled into view";
    EXPECT_FALSE(Table()->CellRect(1, 8).isNull());
    EXPECT_TRUE(Table()->CellRect(1, 1).isNull()) << "scrolled away";
    EXPECT_EQ(Table()->CellRect(1, 0).top(), 0) << "the fixed row stays";
    f.label->SetVisible(false);
    EXPECT_TRUE(presenter.WidgetFor(f.label)->isHidden());

    // A control added later is shown; a freed one goes.
    auto* late = Make<vcl::TLabel>(&f.form, f.panel, u"LblTarde", 100, 8, 40, 13);
    late->SetCaption(u"Tarde");
    ASSERT_NE(presenter.WidgetFor(late), nullptr);
    EXPECT_EQ(presenter.WidgetFor(late)->parentWidget(), presenter.WidgetFor(f.panel));
    vcl::TComponent::Free(late);
    EXPECT_EQ(presenter.WidgetFor(late), nullptr);
    // The speed button is owned by the form but sits on the panel, so its widget has to go with
    // the parent and not wait for the owner.
    vcl::TComponent::Free(f.panel);
    EXPECT_EQ(presenter.WidgetFor(f.print), nullptr) << "children go with their parent";
}

TEST_F(FormPresenterTest, KeysTypedIntoTheGridGoThroughTheModelsEditor) {
    StringGridView* table = Table();
    // No cell is picked first: typing starts in column 1, row 1. The first key both opens the
    // editor and lands in it, so the "4" must not be lost.
    QTest::keyClicks(table, "42");
    EXPECT_EQ(f.keyPresses, 2);
    EXPECT_EQ(f.keyUps, 2);
    EXPECT_EQ(f.grid->Cell(1, 1), u"42");
    EXPECT_TRUE(f.grid->EditorMode());
    EXPECT_EQ(table->ShownText(1, 1), "42") << "the view shows the model's cell";
    EXPECT_FALSE(table->CaretRect().isNull()) << "an open editor shows its caret";

    // Backspace has to reach the open editor as an edit, taking "42" to "4", and not be used as a
    // navigation key.
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_EQ(f.grid->Cell(1, 1), u"4");
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_FALSE(f.grid->EditorMode());
    EXPECT_TRUE(table->CaretRect().isNull());
    EXPECT_EQ(f.grid->Row(), 2) << "Enter ends the edit and goes down a row";
    // With the editor closed, the arrow moves the current cell again, from row 2 back to 1.
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(f.grid->Row(), 1);

    // A click moves the model's current cell; a fixed cell is refused.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->CellRect(2, 3).center());
    EXPECT_EQ(f.grid->Col(), 2);
    EXPECT_EQ(f.grid->Row(), 3);
    // Sent to the viewport, because the cell rectangles are measured from its corner. Column 0 is
    // fixed, so the current cell must stay at column 2, row 3.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->CellRect(0, 1).center());
    EXPECT_EQ(f.grid->Col(), 2);
    EXPECT_EQ(f.grid->Row(), 3);
    // A double click, as the platform sends it: a click, then the second press.
    const QPoint cell = table->CellRect(2, 3).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    // The cell was already the current one, and still a single click must not open its editor.
    EXPECT_FALSE(f.grid->EditorMode());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_TRUE(f.grid->EditorMode()) << "a double click opens the editor";
}

TEST_F(FormPresenterTest, ClicksEditsAndPicksReachTheModel) {
    auto* button = Widget<QPushButton>(f.button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(f.clicks, 1);
    // Disabled through the model, not the widget, so the second click also shows that the state
    // arrived. The count has to stay at 1.
    f.button->SetEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(f.clicks, 1);

    auto* edit = Widget<QLineEdit>(f.edit);
    QTest::keyClicks(edit, "Ana");
    EXPECT_EQ(f.edit->Text(), u"Ana");
    // One change for each typed letter, so three for "Ana".
    EXPECT_EQ(f.editChanges, 3);
    // "Ana" leaves room for one more letter out of 4, so "lia" adds its "l" and the rest is
    // refused. Model and widget must both end at "Anal", or the two would drift apart.
    f.edit->SetMaxLength(4);
    QTest::keyClicks(edit, "lia");  // one more than fits
    EXPECT_EQ(f.edit->Text(), u"Anal");
    EXPECT_EQ(edit->text(), "Anal");

    auto* combo = Widget<QComboBox>(f.combo);
    // QComboBox emits this signal when the user picks an item, not when code sets the index.
    // Emitting it directly takes the user's path without opening the list.
    emit combo->activated(1);
    EXPECT_EQ(f.combo->ItemIndex(), 1);
    EXPECT_EQ(f.comboChanges, 1);
}

TEST(MainWindowTest, FrameFollowsTheFormAndItsMenu) {
    SmallForm f;
    f.form.Show();
    std::vector<QSize> sizes;
    // Declared after the form and the list of sizes, so it is destroyed before both. Its callback
    // holds a reference to the list.
    shell::ui::MainWindow window(f.form, [&](int w, int h) { sizes.emplace_back(w, h); });
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.windowTitle(), "Unidades de distribución");
    ASSERT_EQ(window.menuBar()->actions().size(), 1);
    EXPECT_EQ(window.menuBar()->actions()[0]->text(), "&Archivo");
    QAction* exit = window.ActionFor(f.exit);
    ASSERT_NE(exit, nullptr);
    // Runs the action as a pick from the menu would, without having to open the menu.
    exit->trigger();
    EXPECT_EQ(f.exits, 1);
    f.exit->SetEnabled(false);
    EXPECT_FALSE(exit->isEnabled());
    f.form.SetCaption(u"Otro título");
    EXPECT_EQ(window.windowTitle(), "Otro título");
    EXPECT_TRUE(window.windowIcon().isNull());
    f.form.SetIcon(vcl::TBitmap::FromPattern({"##", "##"}, '#', 0xFF0000FF));
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_NE(window.WidgetFor(f.grid), nullptr);

    // Showing the window may already have reported sizes; clearing them makes sure that what
    // follows comes from the resize.
    sizes.clear();
    window.resize(800, 600);
    QApplication::processEvents();
    ASSERT_FALSE(sizes.empty());
    const FormPresenter& presenter = window.Presenter();
    // Measured on the central widget, since the menu bar may take part of the 800 by 600. The
    // callback receives form units, so at a scale of 1.25 a width of 800 is reported as 640.
    EXPECT_EQ(sizes.back(), QSize(presenter.Unscaled(window.centralWidget()->width()),
                                  presenter.Unscaled(window.centralWidget()->height())));
    EXPECT_EQ(window.WidgetFor(f.panel)->width(), window.centralWidget()->width())
        << "the docked panel follows the window";

    // Closing runs the form's close sequence, which may refuse.
    bool allow = false;
    // The handler reads `allow` by reference, so the same one refuses the first close and accepts
    // the second.
    f.form.OnCloseQuery = [&](vcl::TComponent*, bool& canClose) { canClose = allow; };
    window.close();
    // After a refusal the window and the form must agree: still visible and not closed.
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(f.form.Closed());
    allow = true;
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(f.form.Closed());
}

}  // namespace
