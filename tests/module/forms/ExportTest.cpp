// The base form's export tool: the contract list as the clerk sees it, read
// back from the workbook a spreadsheet opens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "framework/QRejilla.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/db/DataAwareControls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Services.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Regional.h"
#include "tests/support/Tools.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Both tests share one folder name within a process, so TearDown must remove the folder: the
// cancel test expects to find it empty. The services are global as well, and resetting them on
// both sides keeps a scripted dialog or a shown error from reaching the next test.
class ExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vcl::Services().Reset();
        fs::create_directories(folder);
        AddCompany(db, 1, "Industrias Andinas");
        AddUnit(db, 1, 5, "Ventas");
        AddEmployee(db, 1, 1001, "ANA MARIA", "PEREZ GOMEZ");
        AddEmployee(db, 1, 1002, "LUIS", "TORRES");
        AddContract(db, 1, 1001, "C-1");
        AddContract(db, 1, 1002, "C-3");
        // Gives C-1 a known date and a salary with a fraction, which the first data row of the
        // workbook is compared with.
        db.Exec(
            "UPDATE NM_CONTR SET fec_cont = '2024-03-01', sue_basi = 1234567.5, "
            "act_hora = '2024-03-02 08:15:30' WHERE nro_cont = 'C-1'");
    }
    void TearDown() override {
        vcl::Services().Reset();
        fs::remove_all(folder);
    }

    // Answers the save dialog with `name` in the test's folder.
    std::string Answer(const std::string& name) {
        const std::string path = (folder / name).string();
        // The script runs later, when the export button is clicked, so it captures the path by
        // value; a reference to the local would dangle by then.
        vcl::Services().DefaultSaveDialog().Script([path](rtl::String& chosen) {
            chosen = rtl::FromUtf8(path);
            return true;
        });
        return path;
    }

    TestDatabase db{BackendKind::SQLite};
    // The process id keeps test processes that run side by side out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("rrhh_export_" + std::to_string(getpid()));
};

// Drops the row number from a cell reference: "B12" gives "B", which is how a value is matched to
// its title.
std::string ColumnOf(const std::string& ref) {
    return ref.substr(0, ref.find_first_of("0123456789"));
}

// The cell of a row under a title; an empty cell is not in the file.
const XlsxCell& Cell(const std::vector<std::vector<XlsxCell>>& rows, size_t row,
                     const std::string& title) {
    // Static, because the function returns a reference to it. The other results point into the
    // caller's rows, which must therefore outlive them.
    static const XlsxCell none;
    for (const XlsxCell& head : rows.at(0)) {
        if (head.value == title) {
            for (const XlsxCell& cell : rows.at(row)) {
                if (ColumnOf(cell.ref) == ColumnOf(head.ref)) {
                    return cell;
                }
            }
            return none;
        }
    }
    ADD_FAILURE() << "no column " << title;
    return none;
}

TEST_F(ExportTest, TheListAsTheClerkSeesItWithNumbersAndDatesAsCells) {
    // The workbook is a zip archive, so reading it back needs this tool.
    REQUIRE_TOOL("unzip");
    ModuleSession session(db, 1);
    TFrmNmUndie& form = session.Form();
    // A column the clerk hid stays out.
    form.DBGFrm->Columns()[3].SetVisible(false);
    const std::string path = Answer("lista");  // the ending is added
    ASSERT_TRUE(vcl::Click(form.spbExportar));
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
    const auto rows = XlsxSheet(path + ".xlsx");
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> titles;
    for (const XlsxCell& c : rows[0]) {
        titles.push_back(c.value);
    }
    // The expected titles come from the grid itself, in its order, so the check still holds when
    // columns are added or moved.
    std::vector<std::string> shown;
    for (int i = 0; i < form.DBGFrm->Columns().Count(); ++i) {
        if (form.DBGFrm->Columns()[i].Visible()) {
            shown.push_back(rtl::ToUtf8(form.DBGFrm->Columns()[i].Title()));
        }
    }
    EXPECT_EQ(titles, shown);
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Tipo Contrato"), titles.end());

    const XlsxCell& employee = Cell(rows, 1, "Identificación");
    EXPECT_TRUE(employee.IsNumber());
    EXPECT_EQ(employee.value, "1001");
    const XlsxCell& name = Cell(rows, 1, "Nombres");
    EXPECT_FALSE(name.IsNumber());
    EXPECT_EQ(name.value, "ANA MARIA PEREZ GOMEZ") << "a calculated column as shown";
    EXPECT_EQ(Cell(rows, 1, "Nro. Contrato").value, "C-1");
    const XlsxCell& salary = Cell(rows, 1, "Sueldo Básico");
    EXPECT_TRUE(salary.IsNumber());
    EXPECT_DOUBLE_EQ(CNumber(salary.value), 1234567.5);
    // 2024-03-01 is day 45352 of the spreadsheet's calendar.
    const XlsxCell& date = Cell(rows, 1, "Fecha Contrato");
    EXPECT_TRUE(date.IsNumber());
    EXPECT_EQ(date.value, "45352");
    EXPECT_EQ(date.format, "dd/mm/yyyy");
    EXPECT_EQ(Cell(rows, 2, "Identificación").value, "1002");

    // The list narrowed by the quick search: the export follows it.
    form.EdtBuscar->SetText(u"TORRES");
    // Makes sure the search has taken effect before the export; otherwise a wrong row count in the
    // workbook could come from either of the two.
    ASSERT_EQ(session.Dm().QryEmpleados->RecordCount(), 1);
    // The menu item is a second way into the same export. The save dialog is still scripted with
    // the same path, so this workbook replaces the first one.
    vcl::TComponent* item = form.FindComponent(u"ExportarLista1");
    ASSERT_TRUE(vcl::Click(dynamic_cast<vcl::TMenuItem*>(item)));
    const auto narrowed = XlsxSheet(path + ".xlsx");
    // One title row and the one contract that is left.
    ASSERT_EQ(narrowed.size(), 2u);
    EXPECT_EQ(Cell(narrowed, 1, "Nro. Contrato").value, "C-3");
}

TEST_F(ExportTest, ACancelledDialogWritesNothing) {
    ModuleSession session(db, 1);
    // No answer is scripted, so the dialog counts as cancelled. The click still succeeds, and the
    // recorded title proves that the dialog was really asked and the export did not stop earlier.
    ASSERT_TRUE(vcl::Click(session.Form().spbExportar));
    EXPECT_EQ(vcl::Services().DefaultSaveDialog().Titles(),
              std::vector<rtl::String>{u"Exportar la lista a hoja de cálculo"});
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
}

}  // namespace
