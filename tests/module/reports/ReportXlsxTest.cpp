// The unit-employee report's data as a workbook, from the form's tool bar
// and from the preview's export command, read back as a spreadsheet reads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/reportengine/Exports.h"
#include "platform/reportengine/Preview.h"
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

// Company 1: units 5 "Ventas" and 9 "Bodega"; contract C-1 split 33.3333 /
// 66.6667, C-2 all in unit 5.
class ReportXlsxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vcl::Services().Reset();
        report::SetPreviewWindow(&preview);
        fs::create_directories(folder);
        AddCompany(db, 1, "Industrias Andinas");
        AddUnit(db, 1, 5, "Ventas");
        AddUnit(db, 1, 9, "Bodega");
        AddEmployee(db, 1, 1001, "ANA MARIA", "PEREZ");
        AddContract(db, 1, 1001, "C-1");
        AddContract(db, 1, 1001, "C-2");
        AddSplit(db, 1, 1001, "C-1", 5, 33.3333);
        AddSplit(db, 1, 1001, "C-1", 9, 66.6667);
        AddSplit(db, 1, 1001, "C-2", 5, 100.0);
    }
    void TearDown() override {
        report::SetPreviewWindow(nullptr);
        vcl::Services().Reset();
        fs::remove_all(folder);
    }

    // The cells of the rows below the title row, as value (and "%" for a
    // percentage format) in the columns' order; numbers must be numbers.
    static std::vector<std::vector<std::string>> Data(const std::string& path) {
        std::vector<std::vector<std::string>> out;
        const auto rows = XlsxSheet(path);
        for (size_t r = 1; r < rows.size(); ++r) {
            std::vector<std::string>& line = out.emplace_back();
            for (const XlsxCell& c : rows[r]) {
                line.push_back(c.value + (c.format == "0.00%" ? "%" : "") +
                               (c.IsNumber() ? "" : "'"));
            }
        }
        return out;
    }

    TestDatabase db{BackendKind::SQLite};
    report::HeadlessPreview preview;
    fs::path folder = fs::temp_directory_path() / ("rrhh_xlsx_" + std::to_string(getpid()));
};

// Numbers marked bare, texts with a quote after them, percentages with a
// "%" after their value: 33.3333 % is the number 0.333333.
const std::vector<std::vector<std::string>> kExpected = {
    {"1", "5", "Ventas'", "1001", "ANA MARIA PEREZ'", "C-1'", "0.333333%"},
    {"1", "5", "Ventas'", "1001", "ANA MARIA PEREZ'", "C-2'", "1%"},
    {"1", "9", "Bodega'", "1001", "ANA MARIA PEREZ'", "C-1'", "0.666667%"},
};

TEST_F(ReportXlsxTest, FromTheToolBarAndTheMenuWithPercentagesAsNumbers) {
    REQUIRE_TOOL("unzip");
    ModuleSession session(db, 1);
    const std::string path = (folder / "reporte.xlsx").string();
    vcl::Services().DefaultSaveDialog().Script([&](rtl::String& chosen) {
        chosen = rtl::FromUtf8(path);
        return true;
    });
    ASSERT_TRUE(vcl::Click(session.Form().spbExportarReporte));
    EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
    EXPECT_EQ(preview.ShowCount(), 0) << "no preview on the way";
    EXPECT_FALSE(session.Dm().QrUndieRpt->Active());
    const auto rows = XlsxSheet(path);
    ASSERT_FALSE(rows.empty());
    std::vector<std::string> titles;
    for (const XlsxCell& c : rows[0]) {
        titles.push_back(c.value);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Empresa", "Unidad", "Nombre de la Unidad",
                                                "Identificación", "Nombre del Empleado",
                                                "Nro. Cont.", "Porcentaje"}));
    EXPECT_EQ(Data(path), kExpected);
    EXPECT_EQ(XlsxSheetNames(path), std::vector<std::string>{"Relación unidades y empleados"});

    // The menu's entry writes the same; the list's filter narrows it.
    fs::remove(path);
    session.Form().EdtBuscar->SetText(u"C-2");
    vcl::TComponent* item = session.Form().FindComponent(u"ExportarReporte1");
    ASSERT_TRUE(vcl::Click(dynamic_cast<vcl::TMenuItem*>(item)));
    EXPECT_EQ(Data(path), (std::vector<std::vector<std::string>>{kExpected[1]}));
}

TEST_F(ReportXlsxTest, FromThePreviewsExportCommand) {
    REQUIRE_TOOL("unzip");
    ModuleSession session(db, 1);
    ASSERT_TRUE(vcl::Click(session.Form().spbReporte));
    const std::string path = (folder / "desde-la-vista.xlsx").string();
    report::ExportFilter xlsx;
    xlsx.format = report::ExportFilter::Format::Xlsx;
    ASSERT_TRUE(report::RunExport(xlsx, preview.Report(), rtl::FromUtf8(path)));
    EXPECT_EQ(Data(path), kExpected);

    // The engine's own file of the report keeps the kinds.
    const std::string saved = (folder / "reporte.rrhhrep").string();
    preview.Report().Save(rtl::FromUtf8(saved));
    const auto loaded = report::PreparedReport::Load(rtl::FromUtf8(saved));
    ASSERT_TRUE(report::RunExport(xlsx, *loaded, rtl::FromUtf8(path)));
    EXPECT_EQ(Data(path), kExpected);
}

}  // namespace
