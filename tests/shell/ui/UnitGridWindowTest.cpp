// The unit grid at the window, as a clerk types into it: one message per
// wrong entry, Ctrl+Z in the editor, the total and the buttons after a
// refused save and after a move, the status line after a good one, and two
// clerks saving one contract (the second keeps what she typed).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "framework/QRejilla.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/db/DataAwareControls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Services.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/QtServices.h"
#include "shell/ui/StringGridView.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Regional.h"

namespace {

using namespace testing_support;

// Answers every message box that opens: records its text and presses the
// button whose text starts with `answer` (the escape button when empty).
class Boxes {
  public:
    Boxes() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            shown.push_back(box->text().toStdString());
            QAbstractButton* press = box->escapeButton();
            for (QAbstractButton* b : box->buttons()) {
                if (!answer.isEmpty() && b->text().remove('&').startsWith(answer)) {
                    press = b;
                }
            }
            if (press != nullptr) {
                press->click();
            } else {
                box->reject();
            }
        });
        timer_.start(10);
    }
    std::vector<std::string> shown;
    QString answer;

  private:
    QTimer timer_;
};

// Company 1 with units 5 and 7; C-1 of employee 1001 stored at 5: 100, and
// C-2 of employee 1002 with nothing stored.
class UnitGridWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vcl::Services().Reset();
        AddCompany(db, 1, "Industrias Andinas");
        AddUnit(db, 1, 5, "Ventas");
        AddUnit(db, 1, 7, "Bodega");
        AddEmployee(db, 1, 1001, "ANA MARIA", "PEREZ GOMEZ");
        AddEmployee(db, 1, 1002, "LUIS", "TORRES");
        AddContract(db, 1, 1001, "C-1");
        AddContract(db, 1, 1002, "C-2");
        AddSplit(db, 1, 1001, "C-1", 5, 100.0);
    }
    void TearDown() override {
        window.reset();
        session.reset();
        shell::ui::UninstallQtServices();
        vcl::Services().Reset();
    }

    void Show(const std::string& user = "ana") {
        shell::ui::InstallQtServices(nullptr);
        session = std::make_unique<ModuleSession>(db, 1, user);
        window = std::make_unique<shell::ui::MainWindow>(session->Form(), nullptr);
        window->show();
        Activate();
        grid = dynamic_cast<shell::ui::StringGridView*>(window->WidgetFor(F().SGUnidad));
        ASSERT_NE(grid, nullptr);
    }
    TFrmNmUndie& F() { return session->Form(); }
    void Activate() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Types `text` into the percentage of `row` as a clerk does: a click on
    // the cell, the keys, Enter.
    void Type(int row, const std::string& text) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, row).center());
        QTest::keyClicks(grid, QString::fromStdString(Localized(text)));
        QTest::keyClick(grid, Qt::Key_Return);
    }
    void ClickSave() {
        QTest::mouseClick(qobject_cast<QPushButton*>(window->WidgetFor(F().BitBtnGuardar)),
                          Qt::LeftButton);
    }
    std::string Shown(vcl::TControl* control) {
        auto* label = qobject_cast<QLabel*>(window->WidgetFor(control));
        if (label == nullptr) {
            label = window->WidgetFor(control)->findChild<QLabel*>();
        }
        return label != nullptr ? label->text().toStdString() : "?";
    }
    bool ButtonsEnabled() {
        const bool save = window->WidgetFor(F().BitBtnGuardar)->isEnabled();
        EXPECT_EQ(window->WidgetFor(F().BitBtnCancelar)->isEnabled(), save);
        return save;
    }
    std::map<int, double> Stored(const std::string& contract = "C-1") {
        std::map<int, double> out;
        for (const StoredSplit& s : StoredSplits(db, 1, 1001, contract)) {
            out[s.unit] = s.percentage.AsDouble();
        }
        return out;
    }

    TestDatabase db{BackendKind::SQLite};
    std::unique_ptr<ModuleSession> session;
    std::unique_ptr<shell::ui::MainWindow> window;
    shell::ui::StringGridView* grid = nullptr;
};

TEST_F(UnitGridWindowTest, AWrongEntryIsToldOnceAndCtrlZUndoesOnlyTheEditorsText) {
    Show();
    Boxes boxes;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 2).center());
    QTest::keyClicks(grid, "a");
    QTest::keyClick(grid, Qt::Key_Backspace);  // mending it leaves the cell empty a moment
    QTest::keyClicks(grid, "5");
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"'a' no es un valor numérico válido"});
    EXPECT_EQ(rtl::ToUtf8(F().SGUnidad->Cell(2, 2)), "5");
    EXPECT_EQ(Shown(F().PnlTotal), "105 %");

    // Ctrl+Z in the editor puts back the cell's text; the rest stays typed.
    // (The menu's keys need the window active again after the message.)
    Activate();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 1).center());
    QTest::keyClicks(grid, "9");
    QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(F().SGUnidad->EditorMode());
    EXPECT_EQ(rtl::ToUtf8(F().SGUnidad->Cell(2, 1)), "100");
    EXPECT_EQ(rtl::ToUtf8(F().SGUnidad->Cell(2, 2)), "5") << "not the whole split's cancel";
    EXPECT_TRUE(ButtonsEnabled());
    QTest::keyClick(grid, Qt::Key_Escape);
    // Outside the editor Ctrl+Z is the menu's: the whole split goes back.
    QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rtl::ToUtf8(F().SGUnidad->Cell(2, 2)), "0");
    EXPECT_FALSE(ButtonsEnabled());
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(UnitGridWindowTest, ARefusedSaveLeavesTheGridsTotalAndAGoodOneSaysSo) {
    Show();
    // The server refuses the new row of unit 7 after the save has read the
    // stored total inside its transaction (a trigger made while the program
    // runs: a file that holds one is refused at open).
    db.Exec(
        "CREATE TRIGGER rechazo BEFORE INSERT ON NM_UNDIE WHEN NEW.COD_UNDI = 7 BEGIN SELECT "
        "RAISE(ABORT, 'unidad 7 rechazada'); END");
    Boxes boxes;
    Type(1, "40");
    Type(2, "60");
    EXPECT_EQ(Shown(F().PnlTotal), "100 %");
    ClickSave();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find("unidad 7 rechazada"), std::string::npos) << boxes.shown[0];
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 100.0}}));
    EXPECT_EQ(Shown(F().PnlTotal), "100 %") << "the grid's total, not one rolled back";
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_EQ(Shown(F().LblEstado), "");

    db.Exec("DROP TRIGGER rechazo");
    ClickSave();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 40.0}, {7, 60.0}}));
    EXPECT_FALSE(ButtonsEnabled());
    EXPECT_EQ(Shown(F().LblEstado), "Distribución guardada: 2 unidades, 100 %");

    // Typed and not saved, then another contract: the grid is that one's,
    // clean, and so are the buttons; the status line has gone.
    Type(1, "10");
    EXPECT_TRUE(ButtonsEnabled());
    auto* list = qobject_cast<QTableView*>(window->WidgetFor(F().DBGFrm));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(rtl::ToUtf8(F().DBEdit2->Text()), "C-2");
    EXPECT_EQ(session->Percentages(), (std::vector<std::string>{"0", "0"}));
    EXPECT_FALSE(ButtonsEnabled());
    EXPECT_EQ(Shown(F().LblEstado), "");
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// The other clerk: a module of its own in another process, which saves
// C-1 as 30 / 70 under the user "beto".
constexpr char kOtherClerk[] = "RRHH_TEST_OTHER_CLERK_DB";

TEST_F(UnitGridWindowTest, TheSecondClerkKeepsHerValuesAndStoresThemWithOneMoreSave) {
    if (const char* other = std::getenv(kOtherClerk)) {
        db::ConnectionParams params;
        params.protocol = u"sqlite";
        params.server = rtl::FromUtf8(other);
        ModuleSession beto(params, 1, "beto");
        beto.GoToContract(1001, "C-1");
        beto.TypePercentages({"30", "70"});
        std::printf("saved [%s]\n", beto.Save().c_str());
        return;
    }
    Show("ana");
    Boxes boxes;
    Type(1, "45");
    Type(2, "55");
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        ChildProcess beto(
            "/proc/self/exe",
            {"--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name()},
            {{kOtherClerk, rtl::ToUtf8(db.Params().server)}});
        std::string output;
        while (auto line = beto.ReadLine(std::chrono::seconds(60))) {
            output += *line + "\n";
        }
        ASSERT_EQ(beto.Wait(), 0) << output;
        ASSERT_NE(output.find("saved []"), std::string::npos) << output;
    }
    ASSERT_EQ(Stored(), (std::map<int, double>{{5, 30.0}, {7, 70.0}}));

    // Her save is refused, names who saved, and she keeps what she typed.
    boxes.answer = "Conservar lo escrito";
    ClickSave();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].starts_with(
        "Otro usuario cambió la distribución del contrato C-1 del empleado 1001 desde que se "
        "cargó (beto la guardó el "))
        << boxes.shown[0];
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 30.0}, {7, 70.0}})) << "nothing saved";
    EXPECT_EQ(session->Percentages(), Localized(std::vector<std::string>{"45", "55"}));
    EXPECT_EQ(grid->ShownText(3, 0).trimmed(), "Guardado ahora");
    EXPECT_EQ(grid->ShownText(3, 1).trimmed(), "30");
    EXPECT_EQ(grid->ShownText(3, 2).trimmed(), "70");
    EXPECT_EQ(Shown(F().PnlTotal), "100 %");
    EXPECT_TRUE(ButtonsEnabled());

    // The stored split's column takes no edit: a click there stays put, Tab
    // goes past it to the next row.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 1).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(3, 1).center());
    EXPECT_EQ(F().SGUnidad->Col(), 2);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(F().SGUnidad->Col(), 2);
    EXPECT_EQ(F().SGUnidad->Row(), 2);
    // One more save stores hers.
    ClickSave();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Stored(), (std::map<int, double>{{5, 45.0}, {7, 55.0}}));
    EXPECT_EQ(F().SGUnidad->ColCount(), 3);
    EXPECT_FALSE(ButtonsEnabled());
}

}  // namespace
