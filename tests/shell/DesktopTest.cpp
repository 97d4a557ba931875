// The interactive program end to end: the module loaded from its library on
// a fresh demo database, its window presented by the shell offscreen, and
// the user's clicks and keys sent to the Qt widgets.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "platform/db/DataAwareControls.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Menus.h"
#include "server/DatabaseCreation.h"
#include "shell/Desktop.h"
#include "shell/Login.h"
#include "shell/LoginDialog.h"
#include "shell/ModuleHost.h"
#include "shell/ui/FormPresenter.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/StringGridView.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Regional.h"
#include "tests/support/ServerTestDatabase.h"

namespace {

namespace fs = std::filesystem;

// The defaulted comparison is exact, percentage included, and vectors of splits compare in order.
// A test that compares two splits thus demands the very same doubles, with no tolerance.
struct Split {
    int unit;
    double percentage;
    bool operator==(const Split&) const = default;
};

// The contract's stored split, read on a connection of the test's own.
std::vector<Split> StoredSplit(const std::string& path, double employee,
                               const std::string& contract) {
    // A failed open or prepare leaves this empty, which looks the same to the caller as a contract
    // with no rows.
    std::vector<Split> out;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT COD_UNDI, POR_UNDI FROM NM_UNDIE WHERE COD_EMPL = ? AND "
                           "NRO_CONT = ? ORDER BY COD_UNDI",
                           -1, &st, nullptr) == SQLITE_OK) {
        // Parameters are bound counting from 1, while the result columns below are read counting
        // from 0.
        sqlite3_bind_double(st, 1, employee);
        sqlite3_bind_text(st, 2, contract.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            out.push_back({sqlite3_column_int(st, 0), sqlite3_column_double(st, 1)});
        }
    }
    // Both calls run whatever happened above: finalizing a null statement does nothing, and SQLite
    // usually hands out a connection to close even when the open fails.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

std::string Utf8(const rtl::String& text) {
    return rtl::ToUtf8(text);
}

// Gives each test its own folder, database, loaded module and shown window, so that no saved split
// leaks into another test. The helpers find things by the form's component names: Component()
// returns the component of the model, Widget() the Qt widget that presents it.
class Desktop : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps apart test programs that run at the same time, such as the child of
        // the scaled screen test; the counter keeps apart the tests of one process.
        static int counter = 0;
        folder = fs::temp_directory_path() /
                 ("rrhh_desktop_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        fs::create_directories(folder);
        database = (folder / "nomina.db").string();
        // The database has to exist before PrepareLogin gets the options that name it. The module
        // is loaded next, then the form from it, and the desktop last, as it is built on both.
        server::CreateFreshSqliteDatabase(database, server::DemoSize::Small);

        shell::Options options;
        options.db = database;
        options.module = VEDAZUDU_MODULE_PATH;
        options.user = "ana";
        const shell::Login login = shell::PrepareLogin(options);
        module = std::make_unique<shell::ModuleHost>(options.module);
        form = &module->LoadForm(login);
        desktop = std::make_unique<shell::Desktop>(*form, *module);
        Window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));

        // A message box nobody expected would wait for a click forever.
        QObject::connect(&unexpectedBoxes, &QTimer::timeout, [this] {
            // A modal box runs an event loop of its own, in which this timer still fires. That is
            // how the box can be closed while the click that opened it has not yet returned.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && !expectingBox) {
                ADD_FAILURE() << "unexpected message box: " << box->text().toStdString();
                box->close();
            }
        });
        unexpectedBoxes.start(100);
    }
    // Takes things down in the reverse order of SetUp: the timer, whose slot reads the fixture,
    // then the desktop built on the form and the module, then the module, and the folder with the
    // database last. It also runs when SetUp stops at a failed assertion; resetting an empty
    // pointer is harmless.
    void TearDown() override {
        unexpectedBoxes.stop();
        desktop.reset();
        module.reset();
        fs::remove_all(folder);
    }

    shell::ui::MainWindow& Window() { return desktop->Window(); }
    template <class T>
    T* Component(const char16_t* name) {
        // The cast gives null both for an unknown name and for a component of another type, so one
        // check reports either. It is an EXPECT because gtest's ASSERT macros return without a
        // value, which a function that returns a pointer can't do.
        auto* c = dynamic_cast<T*>(form->FindComponent(name));
        EXPECT_NE(c, nullptr) << Utf8(name);
        return c;
    }
    template <class W>
    W* Widget(const char16_t* name) {
        auto* w = dynamic_cast<W*>(Window().WidgetFor(form->FindComponent(name)));
        EXPECT_NE(w, nullptr) << Utf8(name);
        return w;
    }

    // Clicks a row of the contract list; returns its employee and contract
    // as the form's header shows them.
    std::pair<double, std::string> PickContract(int row) {
        auto* list = Widget<QTableView>(u"DBGFrm");
        const QModelIndex index = list->model()->index(row, 0);
        // A row outside the view has no place in the viewport to click on, so it is scrolled into
        // view before its rectangle is asked for. Rows count from 0 here, unlike the unit grid,
        // whose row 0 is the fixed one.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        const std::string employee = Utf8(Component<db::TDBEdit>(u"DBEdit1")->Text());
        const std::string contract = Utf8(Component<db::TDBEdit>(u"DBEdit2")->Text());
        EXPECT_EQ(list->model()->data(index).toString().toStdString(), employee)
            << "the header follows the clicked row";
        return {testing_support::CNumber(employee), contract};
    }

    // Types one text per unit row into the grid's percentage column, moving
    // down with the arrow key.
    void TypePercentages(const std::vector<std::string>& texts) {
        // Cells are named column first, then row: (2, 1) is the percentage of the first unit. The
        // first text needs no arrow key, so three texts take two Downs and fill rows 1, 2 and 3.
        auto* grid = Widget<shell::ui::StringGridView>(u"SGUnidad");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 1).center());
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i > 0) {
                QTest::keyClick(grid, Qt::Key_Down);
            }
            QTest::keyClicks(grid, QString::fromStdString(texts[i]));
        }
        QTest::keyClick(grid, Qt::Key_Return);
    }
    std::vector<std::string> PercentagesFor(double firstRow, double secondRow) {
        // Every other unit gets an explicit "0", so the total depends on the two arguments alone
        // and not on what the contract had stored. QString::number ignores the regional format,
        // which does no harm to whole numbers such as 60; decimals go through Localized() in the
        // test that types them.
        std::vector<std::string> texts(UnitRows(), "0");
        texts.at(0) = QString::number(firstRow).toStdString();
        texts.at(1) = QString::number(secondRow).toStdString();
        return texts;
    }
    size_t UnitRows() {
        // The fixed row with the titles is counted by RowCount, hence the one less.
        return static_cast<size_t>(Component<vcl::TStringGrid>(u"SGUnidad")->RowCount() - 1);
    }
    // Takes a grid row, so 1 is the first unit. Column 0 holds the unit's code as text, and
    // std::stoi throws if that text doesn't start with a number.
    int UnitOfRow(int row) {
        return std::stoi(Utf8(Component<vcl::TStringGrid>(u"SGUnidad")->Cell(0, row)));
    }

    fs::path folder;
    std::string database;
    QTimer unexpectedBoxes;
    // Set by a test just around the action that opens a box it will close itself. At other times
    // the timer of SetUp closes a message box and fails the test.
    bool expectingBox = false;
    std::unique_ptr<shell::ModuleHost> module;
    // Not owned: it points to the form that the module loaded, and is not to be used once the
    // module is reset.
    vcl::TCustomForm* form = nullptr;
    std::unique_ptr<shell::Desktop> desktop;
};

// Types 60 and 40 and zeros for the other units, then saves with the mouse. The stored split must
// hold exactly two rows, so a unit at 0 leaves no row behind. The rows are read in order of unit
// code, which the first two rows of the grid must follow too.
TEST_F(Desktop, TypedSplitOfOneHundredIsSaved) {
    const auto [employee, contract] = PickContract(2);
    TypePercentages(PercentagesFor(60, 40));

    auto* grid = Widget<shell::ui::StringGridView>(u"SGUnidad");
    EXPECT_EQ(grid->ShownText(0, 0).toStdString(), "Código") << "the fixed row stays in place";
    // Typing went down through all the units and may have scrolled the first one away; Ctrl+Home
    // brings it back before its shown text is read.
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid->ShownText(2, 1).toStdString(), "60") << "the widget shows the model's cell";
    EXPECT_EQ(Utf8(Component<vcl::TStringGrid>(u"SGUnidad")->Cell(2, 2)), "40");
    EXPECT_EQ(Utf8(Component<vcl::TPanel>(u"PnlTotal")->Caption()), "100 %");
    auto* save = Widget<QPushButton>(u"BitBtnGuardar");
    ASSERT_TRUE(save->isEnabled()) << "typing enables the save button";
    QTest::mouseClick(save, Qt::LeftButton);

    EXPECT_EQ(StoredSplit(database, employee, contract),
              (std::vector<Split>{{UnitOfRow(1), 60}, {UnitOfRow(2), 40}}));
    EXPECT_FALSE(save->isEnabled()) << "a saved split has nothing left to save";
}

// Decimals as the clerk's regional format writes them, typed key by key.
TEST_F(Desktop, DecimalsTypedInTheRegionalFormatAreSavedExactly) {
    const auto [employee, contract] = PickContract(4);
    std::vector<std::string> texts(UnitRows(), "0");
    // The localized text is kept, as the grid must show the same characters after typing and again
    // after the save.
    texts.at(0) = testing_support::Localized("33.4");
    texts.at(1) = testing_support::Localized("66.6");
    TypePercentages(texts);

    auto* grid = Widget<shell::ui::StringGridView>(u"SGUnidad");
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid->ShownText(2, 1).toStdString(), texts[0]);
    EXPECT_EQ(Utf8(Component<vcl::TPanel>(u"PnlTotal")->Caption()), "100 %");
    QTest::mouseClick(Widget<QPushButton>(u"BitBtnGuardar"), Qt::LeftButton);

    // The literals are the doubles nearest to 33.4 and 66.6, and the comparison is exact, so a
    // rounding step anywhere between the keys and the database would fail here.
    EXPECT_EQ(StoredSplit(database, employee, contract),
              (std::vector<Split>{{UnitOfRow(1), 33.4}, {UnitOfRow(2), 66.6}}));
    EXPECT_EQ(grid->ShownText(2, 1).toStdString(), texts[0]) << "reloaded as stored";
    EXPECT_EQ(grid->ShownText(2, 2).toStdString(), texts[1]);
}

// The split adds up to 90, so the save must be refused. The stored rows are read before and after
// to show that the refusal came before any write.
TEST_F(Desktop, SplitBelowOneHundredIsRefusedInAMessageBox) {
    const auto [employee, contract] = PickContract(3);
    const std::vector<Split> before = StoredSplit(database, employee, contract);
    TypePercentages(PercentagesFor(90, 0));

    // The message box is modal: read and close it from inside its loop.
    QString shown;
    QTimer poll;
    // The mouse click below returns only once the box is closed, so its text has to be copied from
    // this timer, inside the box's loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    poll.start(50);
    // Without this the fixture's own timer could reach the box first and count it as a failure.
    expectingBox = true;
    auto* save = Widget<QPushButton>(u"BitBtnGuardar");
    QTest::mouseClick(save, Qt::LeftButton);
    poll.stop();
    expectingBox = false;

    EXPECT_EQ(shown.toStdString(), "La Suma Porcentual De Las Unidades No Puede Ser Menor el 100%");
    EXPECT_EQ(StoredSplit(database, employee, contract), before) << "nothing stored";
    EXPECT_TRUE(save->isEnabled()) << "the user may correct and save again";
}

// Keys as a keyboard sends them: to whichever widget has the focus.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    // The focus is looked up for every key, since the key before may have moved it. A failed
    // ASSERT leaves only this helper; the test that called it goes on.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no widget has the focus";
    QTest::keyClick(focus, key, modifiers);
}
void Type(const QString& text) {
    // One character at a time, so that each goes to the widget that has the focus at that moment,
    // even if the character before it moved the focus.
    for (QChar c : text) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, QString(c));
    }
}

// Goes the whole way without a mouse: list, notes button, grid, save. The keys go through Key()
// and Type(), so a wrong tab order sends them to the wrong widget and shows up in the focus checks
// along the way.
TEST_F(Desktop, AClerkLoadsTypesAndSavesASplitWithTheKeyboardOnly) {
    auto* list = Widget<QTableView>(u"DBGFrm");
    auto* grid = Widget<shell::ui::StringGridView>(u"SGUnidad");
    auto* units = Component<vcl::TStringGrid>(u"SGUnidad");
    ASSERT_EQ(QApplication::focusWidget(), list) << "the list has the focus at start";
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    const double employee =
        testing_support::CNumber(Utf8(Component<db::TDBEdit>(u"DBEdit1")->Text()));
    const std::string contract = Utf8(Component<db::TDBEdit>(u"DBEdit2")->Text());
    // The list starts on row 0, so two Downs end on row 2.
    EXPECT_EQ(list->currentIndex().row(), 2);

    // From the list to the header's notes button, then into the grid.
    Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Widget<QWidget>(u"QNotas1"));
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(units->Col(), 2);
    EXPECT_EQ(units->Row(), 1);

    // The editor's caret: "10", Left, "5" is 150; then what the split needs.
    Type("10");
    // The caret goes from after "10" to between its digits, where the 5 makes "150". Home and
    // Delete then take away the leading 1, which leaves the 50 that the split needs.
    Key(Qt::Key_Left);
    Type("5");
    EXPECT_EQ(Utf8(units->Cell(2, 1)), "150");
    EXPECT_LT(grid->CaretRect().left(), grid->CellRect(2, 1).right());
    Key(Qt::Key_Home);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Utf8(units->Cell(2, 1)), "50");
    Key(Qt::Key_Down);
    Type("50");
    // Rows 1 and 2 hold 50 each; the rest are set to 0 so that whatever the contract had stored
    // doesn't count towards the total.
    for (int row = 3; row < units->RowCount(); ++row) {
        Key(Qt::Key_Down);
        Type("0");
    }
    EXPECT_EQ(Utf8(Component<vcl::TPanel>(u"PnlTotal")->Caption()), "100 %");

    // The last unit in view, the fixed row still on top; Ctrl+Home goes back.
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(units->Row(), units->RowCount() - 1);
    // CellRect is null for a cell that is out of view. The check on the first unit further down
    // relies on the same rule, and on the demo data having more units than the grid can show at
    // once.
    EXPECT_FALSE(grid->CellRect(2, units->RowCount() - 1).isNull());
    EXPECT_EQ(grid->CellRect(0, 0).top(), 0);
    EXPECT_EQ(grid->ShownText(2, 0), "Porcentaje");
    EXPECT_TRUE(grid->CellRect(2, 1).isNull()) << "the first unit scrolled away";
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid->ShownText(2, 1), "50");

    // Tab moves from cell to cell; Ctrl+Tab leaves the grid and comes back.
    Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), Widget<QPushButton>(u"BitBtnCancelar"));
    // On the button a plain Shift+Tab walks back into the grid. Inside the grid the same keys move
    // between cells, so leaving it backwards takes Ctrl as well.
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    Key(Qt::Key_Tab, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), Widget<QWidget>(u"QNotas1"));
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), grid);

    // Ctrl+S saves, as the button's hint says.
    auto* save = Widget<QPushButton>(u"BitBtnGuardar");
    EXPECT_TRUE(save->toolTip().contains("Ctrl+S")) << save->toolTip().toStdString();
    ASSERT_TRUE(save->isEnabled());
    // Sent to the grid and not to the button: the shortcut has to work from where the clerk is
    // typing, and must leave the focus there.
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(StoredSplit(database, employee, contract),
              (std::vector<Split>{{UnitOfRow(1), 50}, {UnitOfRow(2), 50}}));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), grid)
        << "the keys are still in the grid, not in "
        << QApplication::focusWidget()->objectName().toStdString();
}

// An empty percentage raises an error box, and Enter closes it on the key press. The release
// arrives after the box has gone and lands in the grid, where it must not validate the cell again
// and open a second box.
TEST_F(Desktop, TheKeyThatClosesAnErrorBoxOpensNoOtherOne) {
    PickContract(1);
    auto* grid = Widget<shell::ui::StringGridView>(u"SGUnidad");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 1).center());
    ASSERT_EQ(QApplication::focusWidget(), grid);

    // Each box is closed as a clerk does: Enter pressed on the box; its
    // release then reaches the grid, which has the focus again.
    std::vector<QString> boxes;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer can fire again while the same box is up. The mark is kept on the box itself,
        // so one box is answered once and another box would still be counted.
        if (box == nullptr || box->property("seen").toBool()) {
            return;
        }
        box->setProperty("seen", true);
        boxes.push_back(box->text());
        QWidget* focus = box->focusWidget() != nullptr ? box->focusWidget() : box;
        // Only the press is sent; keyClick would add the release to the box and miss the case
        // under test.
        QTest::keyPress(focus, Qt::Key_Return);

        if (box->isVisible()) {
            ADD_FAILURE() << "Enter did not close the box";
            box->close();
        }
        // Queued, so that the release is delivered after this slot has returned. With the grid as
        // context the call is dropped if the grid is destroyed first. sendEvent doesn't take
        // ownership, so the event can live on the stack.
        QTimer::singleShot(0, grid, [grid] {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
            QApplication::sendEvent(grid, &release);
        });
    });
    poll.start(20);
    expectingBox = true;
    QTest::keyClick(grid, Qt::Key_Backspace);  // an empty cell: no number
    // At one poll every 20 ms this leaves room for about twenty, enough for a second box to be
    // seen and counted.
    QTest::qWait(400);
    poll.stop();
    expectingBox = false;
    ASSERT_EQ(boxes.size(), 1u) << "one error, one box";
    EXPECT_FALSE(boxes[0].isEmpty());
}

TEST_F(Desktop, HeaderFieldsShowTheirValuesWholeAndReadable) {
    PickContract(0);
    auto* code = Widget<QLineEdit>(u"DBEdit1");
    auto* contract = Widget<QLineEdit>(u"DBEdit2");
    auto* label = Widget<QLabel>(u"Lbel1");
    // The label ends before the next one starts (65 design pixels on).
    const double scale = Window().Presenter().Scale();
    const int labelWidth = label->fontMetrics().horizontalAdvance(label->text());
    EXPECT_LE(labelWidth, 65 * scale) << "Identificación: " << labelWidth;
    for (QLineEdit* edit : {code, contract, Widget<QLineEdit>(u"DBEDtfCodInte")}) {
        // Asks the style for the area left to the text inside the frame; the widget's full width
        // would let a text pass whose last digit is cut off.
        QStyleOptionFrame option;
        option.initFrom(edit);
        const QRect text =
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const int needed = edit->fontMetrics().horizontalAdvance(edit->text());
        EXPECT_LE(needed, text.width()) << edit->text().toStdString() << " needs " << needed;
        // A line edit scrolls to keep its cursor in view, so with the cursor at the end a long
        // value would hide its first characters.
        EXPECT_EQ(edit->cursorPosition(), 0) << "shown from its start";
    }
    EXPECT_EQ(code->text().size(), 9) << "a nine-digit code";

    // Dark text on the light grey of a disabled field: contrast of the
    // darkest pixel against the most common one.
    for (QLineEdit* edit : {code, contract}) {
        ASSERT_FALSE(edit->isEnabled());
        const QImage image = edit->grab().toImage();
        std::map<QRgb, int> counts;
        QRgb darkest = qRgb(255, 255, 255);
        // The relative luminance of WCAG: each channel is made linear, then weighted by how bright
        // the eye sees it. The weights add up to 1, so white gives 1 and black 0.
        auto luminance = [](QRgb c) {
            auto channel = [](int v) {
                const double s = v / 255.0;
                return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) +
                   0.0722 * channel(qBlue(c));
        };
        // Leaves out three pixels on each side, as a dark frame line would otherwise pass for the
        // darkest pixel of the text.
        const QRect inner = image.rect().adjusted(3, 3, -3, -3);
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            for (int x = inner.left(); x <= inner.right(); ++x) {
                // The alpha is forced to opaque so that equal colours fall on one key of the map.
                const QRgb c = image.pixel(x, y) | 0xFF000000u;
                ++counts[c];
                if (luminance(c) < luminance(darkest)) {
                    darkest = c;
                }
            }
        }
        const QRgb background =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                return a.second < b.second;
            })->first;
        // Black on white gives 1.05 / 0.05 = 21, and equal colours give 1. WCAG asks for at least
        // 4.5 for normal text. A field with no text drawn fails too, as its darkest pixel is then
        // close to the background.
        const double ratio = (luminance(background) + 0.05) / (luminance(darkest) + 0.05);
        EXPECT_GE(ratio, 4.5) << edit->objectName().toStdString() << ": " << ratio;
    }
}

// Narrows the list in two ways, by the query dialog and by the quick search, and checks each time
// that the full list comes back. It ends with the width of the contract column, which must survive
// a refresh.
TEST_F(Desktop, QueryByExampleFromItsButtonNarrowsTheList) {
    auto* list = Widget<QTableView>(u"DBGFrm");
    const int all = list->model()->rowCount();
    const std::string contract = Utf8(Component<db::TDBEdit>(u"DBEdit2")->Text());
    QTimer answer;
    // The dialog is modal, so the click on the query button doesn't return until this timer has
    // typed the contract and pressed Enter. The object name keeps it from typing into some other
    // dialog.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != "QueryDialog") {
            return;
        }
        auto* value = dialog->findChild<QLineEdit*>("nro_cont");
        ASSERT_NE(value, nullptr);
        QTest::keyClicks(value, QString::fromStdString(contract));
        QTest::keyClick(value, Qt::Key_Return);
    });
    answer.start(30);
    QTest::mouseClick(Widget<QToolButton>(u"spbConsulta"), Qt::LeftButton);
    answer.stop();
    EXPECT_EQ(list->model()->rowCount(), 1) << "of " << all;
    EXPECT_EQ(Utf8(Component<db::TDBEdit>(u"DBEdit2")->Text()), contract);

    // The quick search: typed into its box, a contract number or a name.
    vcl::TComponent* filters = form->FindComponent(u"QuitarFiltros1");
    ASSERT_NE(filters, nullptr);
    ASSERT_TRUE(vcl::Click(dynamic_cast<vcl::TMenuItem*>(filters)));
    EXPECT_EQ(list->model()->rowCount(), all);
    auto* search = Widget<QLineEdit>(u"EdtBuscar");
    QTest::keyClicks(search, QString::fromStdString(contract));
    EXPECT_EQ(list->model()->rowCount(), 1);
    search->clear();
    // clear() is a change made by the program, for which Qt emits no textEdited. Typing a
    // character and deleting it empties the box by keys, as a user would.
    QTest::keyClicks(search, "x");
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(list->model()->rowCount(), all);

    // The contract column fits its values, and keeps that width when the
    // list is read again (the navigator's Refresh). At the designed width
    // (the test's screen is narrower) the list has its designed room.
    Window().resize(Window().Presenter().Scaled(1104), Window().height());
    // The resize reaches the form through the event loop, so the test waits for the form's own
    // width, in design pixels, before it measures columns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ClientWidth() >= 1104; }, 5000));
    const int contractColumn = 2;
    const QString shown = list->model()->index(0, contractColumn).data().toString();
    const int width = list->columnWidth(contractColumn);
    EXPECT_GT(width, list->fontMetrics().horizontalAdvance(shown)) << shown.toStdString();
    EXPECT_LE(list->columnViewportPosition(contractColumn) + width, list->viewport()->width())
        << "the contract number shows whole beside the employee, without scrolling";
    auto* navigator = Component<db::TDBNavigator>(u"QNvgdrFrm");
    ASSERT_TRUE(vcl::Click(navigator->Button(db::nbRefresh)));
    EXPECT_EQ(list->columnWidth(contractColumn), width);
}

// Whether `widget` shows whole inside the window's visible area.
bool ShownWhole(QWidget* widget, QWidget* window) {
    // Three things must hold: the widget lies inside the window, some of it is visible, and what
    // is visible spans its whole rectangle. The last catches a widget cut off by a parent, such as
    // a scroll area. In a window 100 wide, a widget 20 wide at x = 90 fails the first.
    const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->rect().contains(inWindow) && !widget->visibleRegion().isEmpty() &&
           widget->visibleRegion().boundingRect() == widget->rect();
}

// The window as the clerk first sees it: the unit grid with its percentage
// column, the total and the save buttons, and every tool of the tool bar.
void ExpectTheToolsAndTheUnitGridShowWhole(shell::ui::MainWindow& window, vcl::TCustomForm& form) {
    for (const char16_t* name : {u"SGUnidad", u"PnlTotal", u"BitBtnGuardar", u"BitBtnCancelar"}) {
        EXPECT_TRUE(ShownWhole(window.WidgetFor(form.FindComponent(name)), &window)) << Utf8(name);
    }
    auto* menu = dynamic_cast<vcl::TControl*>(form.FindComponent(u"PnlMenu"));
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < menu->ControlCount(); ++i) {
        QWidget* tool = window.WidgetFor(menu->Control(i));
        // Tools with no widget, or hidden on purpose, are passed over; isHidden() stays false for
        // a tool that merely has no room, so that one is still checked.
        if (tool != nullptr && !tool->isHidden()) {
            EXPECT_TRUE(ShownWhole(tool, &window)) << Utf8(menu->Control(i)->Name());
        }
    }
}

// The contract list and the unit grid take what a larger window gives.
void ExpectDockedPanelsGrow(shell::ui::MainWindow& window, vcl::TCustomForm& form) {
    auto* list = dynamic_cast<QTableView*>(window.WidgetFor(form.FindComponent(u"DBGFrm")));
    auto* grid =
        dynamic_cast<shell::ui::StringGridView*>(window.WidgetFor(form.FindComponent(u"SGUnidad")));
    auto* units = dynamic_cast<vcl::TStringGrid*>(form.FindComponent(u"SGUnidad"));
    QWidget* detail = window.WidgetFor(form.FindComponent(u"ScBFrm"));
    ASSERT_TRUE(list != nullptr && grid != nullptr && units != nullptr && detail != nullptr);
    // The sizes are copied before the resize, since the same widgets are measured again after it.
    const QSize listBefore = list->size();
    const QSize gridBefore = grid->size();
    const int detailBefore = detail->width();
    const int rowsBefore = units->VisibleRowCount();
    const double scale = window.Presenter().Scale();
    // 150 design pixels in widget pixels: 150 at scale 1, 225 at 1.5. The tolerances below grow
    // with the scale as well, to allow for rounding.
    const int more = static_cast<int>(std::lround(150 * scale));
    window.resize(window.width() + more, window.height() + more);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->height() > listBefore.height(); }, 5000));
    EXPECT_NEAR(list->height() - listBefore.height(), more, 2 * scale);
    EXPECT_GT(list->width(), listBefore.width()) << "the list widens with the window";
    EXPECT_GE(detail->width(), detailBefore) << "and the detail keeps its room";
    EXPECT_NEAR(grid->height() - gridBefore.height(), more, 2 * scale);
    // 150 / 18 is 8.3, so eight more whole rows are due; asking for seven leaves one for rounding.
    EXPECT_GE(units->VisibleRowCount(), rowsBefore + 7) << "about 150 pixels of rows of 18";
    const QRect groupBox = window.WidgetFor(form.FindComponent(u"GroupBox3"))->geometry();
    // 193 - 24 - 113 leaves 56 design pixels under the grid, 84 at a scale of 1.5. The + 1 is
    // there because QRect::bottom() is the last row of pixels inside the rectangle, not the edge
    // after it.
    EXPECT_EQ(grid->geometry().bottom() + 1 + window.Presenter().Scaled(193 - 24 - 113),
              groupBox.height())
        << "the buttons and the total stay below the grid";
}

TEST_F(Desktop, DockedPanelsGrowWithTheWindow) {
    ExpectDockedPanelsGrow(Window(), *form);
}

// At 1.5 times the design size (144 dpi) on a 1366 x 768 screen: run again
// in a child with such a screen.
TEST_F(Desktop, AtOneAndAHalfTheWindowFitsTheScreenAndGrows) {
    // The variable is set only for the child started below, which runs this same test. Its SetUp
    // has by then already built the window on the scaled screen.
    if (qEnvironmentVariableIsSet("RRHH_SCALED_SCREEN")) {
        // Qt scales the device pixels itself, or the presenter the design.
        const double scale = Window().devicePixelRatioF() * Window().Presenter().Scale();
        EXPECT_DOUBLE_EQ(scale, 1.5);
        const QSize screen = Window().screen()->size() * Window().devicePixelRatioF();
        const QSize shown = Window().frameGeometry().size() * Window().devicePixelRatioF();
        EXPECT_NEAR(screen.width(), 1366, 1);
        EXPECT_NEAR(screen.height(), 768, 1);
        EXPECT_LE(shown.width(), screen.width());
        EXPECT_LE(shown.height(), screen.height());
        // The parent looks for this line, as an exit code of 0 alone doesn't prove that the child
        // took this branch: a filter that matches no test can also end in 0.
        std::printf("scaled window %d x %d screen pixels\n", shown.width(), shown.height());
        ExpectTheToolsAndTheUnitGridShowWhole(Window(), *form);
        ExpectDockedPanelsGrow(Window(), *form);
        return;
    }
    const fs::path config = folder / "screen.json";
    {
        // The inner block closes the stream, so the file is complete on disk before the child
        // reads it. 144 over a base of 96 dpi is the scale of 1.5.
        std::ofstream out(config);
        out << R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": 1366, "height": 768,)"
            << R"( "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1}]})";
    }
    testing_support::ChildProcess child(
        "/proc/self/exe", {"--gtest_filter=Desktop.AtOneAndAHalfTheWindowFitsTheScreenAndGrows"},
        {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config.string()},
         {"RRHH_SCALED_SCREEN", "1"}});
    std::string output;
    while (auto line = child.ReadLine(std::chrono::seconds(60))) {
        output += *line + "\n";
    }
    EXPECT_EQ(child.Wait(), 0) << output;
    EXPECT_NE(output.find("scaled window"), std::string::npos) << output;
}

// On a 1920 pixels wide window the list takes what the detail leaves.
TEST_F(Desktop, AWideWindowGoesToTheList) {
    Window().resize(1920, 1000);
    auto* list = Widget<QTableView>(u"DBGFrm");
    QWidget* detail = Widget<QWidget>(u"ScBFrm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->width() > 1000; }, 5000));
    EXPECT_NEAR(detail->width(), Window().Presenter().Scaled(702), 4)
        << "the detail keeps its designed width";
    // The two panels must fill the window between them; the 8 pixels allow for what lies between
    // and around them.
    EXPECT_NEAR(list->width() + detail->width(), Window().width(), 8);
    ExpectTheToolsAndTheUnitGridShowWhole(Window(), *form);
}

TEST_F(Desktop, WindowResizingReachesTheFormThroughTheModule) {
    const int width = form->Width();
    Window().resize(Window().width() + 120, Window().height() + 60);
    // The resize event comes through the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Width() > width; }, 5000));
}

TEST_F(Desktop, ScreenshotsOfTheWindowAndTheReportPreview) {
    const std::string main = (folder / "main.png").string();
    const std::string preview = (folder / "preview.png").string();
    EXPECT_EQ(desktop->RunScreenshots(main, preview), 0);
    const QImage mainImage(QString::fromStdString(main));
    const QImage previewImage(QString::fromStdString(preview));
    // A file that is missing or can't be read gives a null image of width 0, so this also checks
    // that the screenshots were written.
    EXPECT_GE(mainImage.width(), 400);
    EXPECT_GE(previewImage.width(), 300);
    EXPECT_NE(mainImage.size(), previewImage.size()) << "two different windows";
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform when it is built. A value already
    // set is kept, since the scaled screen test passes its screen to the child this way.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const bool localeSet = testing_support::SetProcessLocaleFromEnvironment();
    // Built before gtest reads the arguments, and takes out the ones that are Qt's own. It must
    // outlive every test, as the fixture creates widgets and timers.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::RequireProcessLocale(localeSet);
    return RUN_ALL_TESTS();
}
