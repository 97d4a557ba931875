// Reorganisations through the window: a file imported from Registros with
// its "Revisar" step, a split copied to the contracts a search leaves in the
// list, and a split restored from the history dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <map>

#include "module/forms/UNmUndie.h"
#include "platform/vcl/Services.h"
#include "shell/ui/HistoryDialog.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/QtServices.h"
#include "shell/ui/ReportPreviewWindow.h"
#include "tests/shell/ui/TestSupport.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Regional.h"

namespace {

using namespace testing_support;
using shell_ui_test::OnNextModal;
using Split = std::map<int, double>;

// Company 1 with units 5 and 7; employee 1001 with contracts C-1, C-2 and
// C-3, employee 1002 with D-1; C-1 stored at 40 / 60.
class ReorganizationWindowTest : public ::testing::Test {
  protected:
    // The order matters: the data is stored before the session opens on it, the Qt services are in
    // place before the form and window that use them, and the window is built on the session's
    // form. Contract C-1 is the current one when a test begins, and the only one with a split.
    void SetUp() override {
        vcl::Services().Reset();
        db = std::make_unique<TestDatabase>(BackendKind::SQLite);
        AddCompany(*db, 1, "Industrias Andinas");
        AddUnit(*db, 1, 5, "Ventas");
        AddUnit(*db, 1, 7, "Bodega");
        AddEmployee(*db, 1, 1001, "ANA MARIA", "PEREZ GOMEZ");
        AddEmployee(*db, 1, 1002, "BETO", "RUIZ");
        for (const char* c : {"C-1", "C-2", "C-3"}) {
            AddContract(*db, 1, 1001, c);
        }
        AddContract(*db, 1, 1002, "D-1");
        AddSplit(*db, 1, 1001, "C-1", 5, 40.0);
        AddSplit(*db, 1, 1001, "C-1", 7, 60.0);
        shell::ui::InstallQtServices(nullptr);
        session = std::make_unique<ModuleSession>(*db, 1, "ana");
        session->GoToContract(1001, "C-1");
        window = std::make_unique<shell::ui::MainWindow>(session->Form(), nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Undone in reverse: the window goes before the session whose form it shows, and the session
    // before the database, which is released last with the fixture.
    void TearDown() override {
        window.reset();
        session.reset();
        shell::ui::UninstallQtServices();
        vcl::Services().Reset();
    }

    // Reads the database and not the grid, giving percentage by unit; a contract without a split
    // gives an empty map.
    Split Stored(double employee, const std::string& contract) {
        Split out;
        for (const StoredSplit& s : StoredSplits(*db, 1, employee, contract)) {
            out[s.unit] = s.percentage.AsDouble();
        }
        return out;
    }

    // Answers the next message box with the button `answer`, after
    // keeping its text.
    void Answer(const QString& answer, QString* text = nullptr,
                std::function<void()> then = nullptr) {
        // Captured by value because Answer returns before the box opens. `text` is only a pointer,
        // so the caller's string must still exist when the handler runs.
        OnNextModal([answer, text, then](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            if (text != nullptr) {
                *text = box->text();
            }
            // Runs before the click, since the click may open the next modal window at once and
            // the handler for it has to be waiting by then.
            if (then) {
                then();
            }
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == answer) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
            }
            // Rejecting the box lets a test with a wrong button name fail instead of hanging in
            // the modal loop.
            ADD_FAILURE() << "no button " << answer.toStdString();
            box->reject();
        });
    }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ModuleSession> session;
    std::unique_ptr<shell::ui::MainWindow> window;
};

TEST_F(ReorganizationWindowTest, AFileIsImportedAfterItsRevisarStepShowsTheCheck) {
    // The process id in the name keeps test runs going on at the same time from sharing the file.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("reorganizacion-" + std::to_string(getpid()) + ".csv"))
                                 .string();
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // import. Against the stored 40 / 60, C-1 has two rows that change to 50, and C-2, which has
    // no split, gets one new row: the 2, 0 and 1 of the messages.
    std::ofstream(file) << "Empresa,Unidad,Identificación,Nro. Cont.,Porcentaje\n"
                           "1,5,1001,C-1,50\n1,7,1001,C-1,50\n1,5,1001,C-2,100\n";
    vcl::HeadlessOpenDialog chooser;
    // Stands in for the file dialog: it hands over the path and reports that a file was chosen.
    chooser.Script([&](rtl::String& path) {
        path = rtl::FromUtf8(file);
        return true;
    });
    vcl::Services().SetOpenDialog(&chooser);

    QString asked;
    QString done;
    QString listed;
    // The question, its "Revisar" (the check in the preview), the question
    // again, "Guardar", and what was saved.
    Answer("Revisar", &asked, [&] {
        OnNextModal([&](QWidget* modal) {
            auto* preview = dynamic_cast<shell::ui::ReportPreviewWindow*>(modal);
            ASSERT_NE(preview, nullptr);
            // A bar after each text lets the checks below match neighbouring cells of one line, as
            // in C-1|Cambia|2|0|0|.
            for (const rtl::String& t : preview->Report()->PageTexts(0)) {
                listed += QString::fromStdString(rtl::ToUtf8(t)) + "|";
            }
            // Set before the preview is rejected, because closing it brings the question back.
            Answer("Guardar", nullptr, [&] { Answer("Aceptar", &done); });
            preview->reject();
        });
    });
    // The whole chain of windows runs inside this call, so the three texts are filled when it
    // returns.
    window->ActionFor(session->Form().ImportarDistribuciones1)->trigger();
    EXPECT_EQ(asked.toStdString(),
              "Revisadas 2 distribuciones, sin guardar nada: 2 filas cambiadas, 0 quitadas, 1 "
              "nueva. ¿Guardar las distribuciones del archivo?");
    // A line per contract with what the check made of it.
    EXPECT_TRUE(listed.contains("C-1|Cambia|2|0|0|")) << listed.toStdString();
    EXPECT_TRUE(listed.contains("C-2|Cambia|0|0|1|")) << listed.toStdString();
    EXPECT_EQ(done.toStdString(),
              "Importadas 2 distribuciones: 2 filas cambiadas, 0 quitadas, 1 nueva");
    EXPECT_EQ(Stored(1001, "C-1"), (Split{{5, 50}, {7, 50}}));
    EXPECT_EQ(Stored(1001, "C-2"), (Split{{5, 100}}));
    EXPECT_EQ(session->Percentages(), Localized(std::vector<std::string>{"50", "50"}))
        << "the grid shows what is stored";
    std::filesystem::remove(file);
}

TEST_F(ReorganizationWindowTest, ASplitIsCopiedToTheContractsTheSearchLeavesInTheList) {
    auto* search = qobject_cast<QLineEdit*>(window->WidgetFor(session->Form().EdtBuscar));
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, "C-");
    // Typing in the search changes the list, so the contract to copy from is made current again
    // afterwards.
    session->GoToContract(1001, "C-1");
    QString asked;
    QString done;
    Answer("Copiar", &asked, [&] { Answer("Aceptar", &done); });
    window->ActionFor(session->Form().CopiarALaLista1)->trigger();
    // The list holds C-1, C-2 and C-3; the source is not counted, which leaves 2 contracts.
    // Neither had a split, so two units for each make the 4 new rows.
    EXPECT_EQ(asked.toStdString(),
              "¿Copiar la distribución del contrato C-1 del empleado 1001 (2 unidades) a los 2 "
              "contratos de la lista? Cada uno queda con exactamente esas unidades.");
    EXPECT_EQ(done.toStdString(),
              "Distribución copiada a 2 contratos: 0 filas cambiadas, 0 quitadas, 4 nuevas");
    EXPECT_EQ(Stored(1001, "C-2"), (Split{{5, 40}, {7, 60}}));
    EXPECT_EQ(Stored(1001, "C-3"), (Split{{5, 40}, {7, 60}}));
    EXPECT_TRUE(Stored(1002, "D-1").empty()) << "the search left it out of the list";
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
}

TEST_F(ReorganizationWindowTest, TheHistoryDialogRestoresTheSplitOfAChosenMoment) {
    // Each save writes two history rows, one per unit: first 40 to 100 and 60 to 0, then 100 to 30
    // and 0 to 70. That makes the four rows the dialog shows.
    session->TypePercentages(Localized(std::vector<std::string>{"100", "0"}));
    ASSERT_EQ(session->Save(), "");
    session->TypePercentages(Localized(std::vector<std::string>{"30", "70"}));
    ASSERT_EQ(session->Save(), "");
    // Newest first: the save to 30 / 70 (two rows), the one to 100 / 0.
    auto* button = qobject_cast<QToolButton*>(window->WidgetFor(session->Form().spbHistorial));
    ASSERT_NE(button, nullptr);
    OnNextModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<shell::ui::HistoryDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        QPushButton* restore = dialog->RestoreButton();
        ASSERT_NE(restore, nullptr);
        EXPECT_FALSE(restore->isEnabled()) << "no moment chosen yet";
        QTableWidget* table = dialog->Table();
        ASSERT_EQ(table->rowCount(), 4);
        // Rows 0 and 1 belong to the newest save, so row 2 is part of the one to 100 / 0. The
        // item's rectangle is in the viewport's coordinates, so the click goes to the viewport and
        // not to the table.
        const QRect cell = table->visualItemRect(table->item(2, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(restore->isEnabled());
        QTest::mouseClick(restore, Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // The unit at 0 has no stored row, although the grid still shows it.
    EXPECT_EQ(Stored(1001, "C-1"), (Split{{5, 100}}));
    EXPECT_EQ(session->Percentages(), Localized(std::vector<std::string>{"100", "0"}));
    // Four rows from the two saves and two more from the restore, which changes both units again.
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM RR_HIST_UNDIE").rows[0][0].AsInt32(), 6)
        << "the restore is a save with its history";
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
}

}  // namespace
