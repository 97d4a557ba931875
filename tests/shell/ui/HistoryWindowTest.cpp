// The history through the window: a split typed into the grid and saved
// with the button leaves its rows, and the history button shows them newest
// first in the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "module/forms/UNmUndie.h"
#include "platform/vcl/Services.h"
#include "shell/ui/HistoryDialog.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/QtServices.h"
#include "shell/ui/StringGridView.h"
#include "tests/shell/ui/TestSupport.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Regional.h"

namespace {

using namespace testing_support;

// Follows one save from the keyboard to the stored rows and on to the dialog, so the same two
// changes are checked twice: as raw columns in the database and as the text the user reads.
TEST(HistoryWindowTest, ASaveThroughTheWindowLeavesItsRowsAndTheButtonShowsThem) {
    // The services are shared by the whole process. They are reset here and again at the end, so
    // nothing carries over between tests.
    vcl::Services().Reset();
    TestDatabase db(BackendKind::SQLite);
    AddCompany(db, 1, "Industrias Andinas");
    AddUnit(db, 1, 5, "Ventas");
    AddUnit(db, 1, 7, "Bodega");
    AddEmployee(db, 1, 1001, "ANA MARIA", "PEREZ GOMEZ");
    AddContract(db, 1, 1001, "C-1");
    // The contract starts with its full 100 on unit 5 and nothing on unit 7. Saving a split
    // therefore changes one existing row and adds one new one, which covers two kinds of history
    // entry.
    AddSplit(db, 1, 1001, "C-1", 5, 100.0);
    shell::ui::InstallQtServices(nullptr);
    {
        // The user given here is the one expected in HIS_USUA and in the dialog's lines.
        ModuleSession session(db, 1, "ana");
        TFrmNmUndie& form = session.Form();
        shell::ui::MainWindow window(form, {});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        auto* grid = dynamic_cast<shell::ui::StringGridView*>(window.WidgetFor(form.SGUnidad));
        ASSERT_NE(grid, nullptr);
        // Column 2 holds the percentage, and row 1 is the first unit below the titles.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 1).center());
        // Typed through the same helper that later builds the expected dialog text, while the
        // stored values are compared as plain numbers.
        QTest::keyClicks(grid, QString::fromStdString(Localized("33.4")));
        // Moves on to the same column of the second unit. The two values, 33.4 and 66.6, make up
        // 100 again.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClicks(grid, QString::fromStdString(Localized("66.6")));
        QTest::keyClick(grid, Qt::Key_Return);
        QTest::mouseClick(qobject_cast<QPushButton*>(window.WidgetFor(form.BitBtnGuardar)),
                          Qt::LeftButton);
        // Read in the order of HIS_SECU, so the change to unit 5 comes first and the addition of
        // unit 7 second.
        const auto stored = db.Query(
                                  "SELECT COD_UNDI, POR_ANTE, POR_NUEV, HIS_TIPO, HIS_USUA FROM "
                                  "RR_HIST_UNDIE ORDER BY HIS_SECU")
                                .rows;
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0][0].AsInt32(), 5);
        EXPECT_EQ(stored[0][1].AsDouble(), 100.0);
        EXPECT_EQ(stored[0][2].AsDouble(), 33.4);
        EXPECT_EQ(rtl::ToUtf8(stored[0][3].AsString()), "M");
        EXPECT_EQ(stored[1][0].AsInt32(), 7);
        // Unit 7 had no percentage before, which is stored as null and not as 0.
        EXPECT_TRUE(stored[1][1].IsNull());
        EXPECT_EQ(rtl::ToUtf8(stored[1][3].AsString()), "A");
        EXPECT_EQ(rtl::ToUtf8(stored[1][4].AsString()), "ana");

        auto* button = qobject_cast<QToolButton*>(window.WidgetFor(form.spbHistorial));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible()) << "the module keeps a history";
        std::vector<QStringList> shown;
        // Must be set up before the click further down: the dialog is modal, so that click does
        // not return until this callback has read the table and dismissed it.
        shell_ui_test::OnNextModal([&](QWidget* modal) {
            auto* dialog = dynamic_cast<shell::ui::HistoryDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            QTableWidget* table = dialog->Table();
            // Every column shows whole at the opening size: its title and values.
            QHeaderView* header = table->horizontalHeader();
            for (int c = 0; c < table->columnCount(); ++c) {
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
            }
            const int last = table->columnCount() - 1;
            // Adds the width the last column needs to its left edge, and the sum must lie inside
            // the viewport. With a left edge at 500 and a need of 80, a viewport of 600 is enough
            // and one of 570 cuts the column.
            EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSizeHint(last),
                      table->viewport()->width())
                << "\"" << table->horizontalHeaderItem(last)->text().toStdString() << "\" cut";
            for (int r = 0; r < table->rowCount(); ++r) {
                QStringList line;
                // Starts at 1, leaving column 0 out of the comparison, so each collected line
                // begins with the user.
                for (int c = 1; c < table->columnCount(); ++c) {
                    line << table->item(r, c)->text();
                }
                shown.push_back(line);
            }
            // Ends the modal loop, which lets the mouse click that opened the dialog return.
            dialog->reject();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        const QString p334 = QString::fromStdString(Localized("33.4"));
        const QString p666 = QString::fromStdString(Localized("66.6"));
        // The reverse of the stored order. The codes read as words here, "A" as "Alta" and "M" as
        // "Modificación", and the null percentage shows as empty text.
        EXPECT_EQ(shown,
                  (std::vector<QStringList>{{"ana", "7", "Bodega", "Alta", "", p666},
                                            {"ana", "5", "Ventas", "Modificación", "100", p334}}));
        EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
    }
    // Comes after the inner block, so the window and the session are already gone when the
    // services they ran with are removed.
    shell::ui::UninstallQtServices();
    vcl::Services().Reset();
}

}  // namespace
