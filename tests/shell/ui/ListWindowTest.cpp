// The contract list at the window: a click on a real column title sorts it
// (the names too), the title shows the order, Ctrl+End goes to the last
// contract, and an active query by example shows with its way out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "framework/QConsultaEjemplo.h"
#include "framework/QRejilla.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/QtServices.h"
#include "tests/support/ModuleSession.h"

namespace {

using namespace testing_support;
using Contracts = std::vector<std::string>;

// Keeps the database, the session and the window as members because the list under test needs all
// three alive, and each is built upon the one before.
class ListWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vcl::Services().Reset();
        AddCompany(db, 1, "Industrias Andinas");
        AddUnit(db, 1, 5, "Ventas");
        // Codes, names and contracts run in different orders, so sorting by employee or by name
        // cannot pass for the order of entry. Capitals and accents are mixed in for the name sort:
        // compared by plain character codes, "Ángela" would come after "Sofía".
        const struct {
            double code;
            const char* names;
            const char* surnames;
            const char* contract;
        } people[] = {{1003, "Sofía", "Martín", "A-1"},
                      {1001, "José", "Zapata", "B-1"},
                      {1002, "Ángela", "Pérez", "C-1"},
                      {1004, "ANDRÉS", "Ruiz", "D-1"}};
        for (const auto& p : people) {
            AddEmployee(db, 1, p.code, p.names, p.surnames);
            AddContract(db, 1, p.code, p.contract);
        }
        // Goes before the session and the window are made, and is undone in TearDown once both are
        // gone.
        shell::ui::InstallQtServices(nullptr);
        session = std::make_unique<ModuleSession>(db, 1);
        window = std::make_unique<shell::ui::MainWindow>(session->Form(), nullptr);
        window->show();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use `window`
        // and `list` without checking them again.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        list = qobject_cast<QTableView*>(window->WidgetFor(session->Form().DBGFrm));
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        // The window shows the session's form, so it has to go first. The session follows while
        // the database is still open, since `db` is a member and outlives TearDown.
        window.reset();
        session.reset();
        shell::ui::UninstallQtServices();
        vcl::Services().Reset();
    }

    // Clicks the title of the list's column `section` where a user would.
    void ClickTitle(int section) {
        QHeaderView* header = list->horizontalHeader();
        // Brings the column on screen before its position is read, because the position in the
        // viewport changes with scrolling.
        list->scrollTo(list->model()->index(0, section));
        // Aims at the middle of the title, since a press near the edge of a section can start a
        // column resize instead of a click.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // Names each row by its contract in column 2. Reading from the model covers rows that are
    // scrolled out of sight as well.
    Contracts Shown() {
        Contracts out;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            out.push_back(list->model()->index(row, 2).data().toString().trimmed().toStdString());
        }
        return out;
    }

    TestDatabase db{BackendKind::SQLite};
    std::unique_ptr<ModuleSession> session;
    std::unique_ptr<shell::ui::MainWindow> window;
    QTableView* list = nullptr;
};

TEST_F(ListWindowTest, AClickOnATitleSortsTheListAndMarksTheTitle) {
    QHeaderView* header = list->horizontalHeader();
    // The clicks run one after another on the same window, so each row of the table depends on the
    // one before it: the same title again turns the order round, and another title starts
    // ascending.
    const struct {
        int section;
        Contracts shown;
        Qt::SortOrder order;
    } clicks[] = {
        {1, {"D-1", "C-1", "B-1", "A-1"}, Qt::AscendingOrder},   // ANDRÉS, Ángela, José, Sofía
        {1, {"A-1", "B-1", "C-1", "D-1"}, Qt::DescendingOrder},  // the same title again
        {0, {"B-1", "C-1", "A-1", "D-1"}, Qt::AscendingOrder},   // employees 1001 to 1004
        {2, {"A-1", "B-1", "C-1", "D-1"}, Qt::AscendingOrder},
        {2, {"D-1", "C-1", "B-1", "A-1"}, Qt::DescendingOrder},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.section);
        ClickTitle(c.section);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(header->sortIndicatorSection(), c.section);
        EXPECT_EQ(header->sortIndicatorOrder(), c.order);
    }
    // The header of the contract the list stands on follows the new order.
    EXPECT_EQ(rtl::ToUtf8(session->Form().DBEdit2->Text()), "D-1");
    // Lifting the filters through the menu item drops the order as well. Qt reports a header
    // without a sort mark as section -1.
    ASSERT_TRUE(vcl::Click(session->Form().QuitarFiltros1));
    EXPECT_EQ(header->sortIndicatorSection(), -1) << "no order, no mark";
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
}

TEST_F(ListWindowTest, CtrlEndGoesToTheLastContractInTheSameColumn) {
    list->setFocus();
    // Starts in a middle column, so a jump that also moved to the first or last column would be
    // noticed.
    list->setCurrentIndex(list->model()->index(0, 1));
    QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(list->currentIndex().row(), 3);
    EXPECT_EQ(list->currentIndex().column(), 1);
    // The view's row 3 is record 4, so the dataset has moved together with the view.
    EXPECT_EQ(session->Dm().QryEmpleados->RecNo(), 4);
    QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(list->currentIndex().column(), 1);
}

TEST_F(ListWindowTest, AQueryByExampleShowsWhatItAsksAndItsButtonLiftsIt) {
    TFrmNmUndie& form = session->Form();
    auto* label = qobject_cast<QLabel*>(window->WidgetFor(form.LblConsulta));
    auto* lift = qobject_cast<QToolButton*>(window->WidgetFor(form.spbQuitarConsulta));
    ASSERT_TRUE(label != nullptr && lift != nullptr);
    EXPECT_FALSE(label->isVisible());
    EXPECT_FALSE(lift->isVisible());
    // Written without capital or accent, yet it has to find "Ángela" and leave her contract, C-1,
    // as the one row.
    form.QSDBQbe->SetValor(u"DtfNmbEmpleado", u"angela");
    EXPECT_EQ(Shown(), Contracts{"C-1"});
    EXPECT_TRUE(label->isVisible());
    // The label repeats the value as it was asked for, "angela", and not as it is stored.
    EXPECT_EQ(label->text(), "Consulta por ejemplo: Nombres contiene angela");
    ASSERT_TRUE(lift->isVisible());
    QTest::mouseClick(lift, Qt::LeftButton);
    // All four contracts are back, and the label and its button must hide again, as they stand for
    // an active query.
    EXPECT_EQ(Shown().size(), 4u);
    EXPECT_FALSE(label->isVisible());
    EXPECT_FALSE(lift->isVisible());
}

}  // namespace
