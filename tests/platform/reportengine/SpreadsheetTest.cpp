// Workbooks read back as a spreadsheet reads them: the cells' types, values
// and number formats, the sheets, and files that are never left half made.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/Spreadsheet.h"
#include "tests/platform/reportengine/ReportTestSupport.h"
#include "tests/support/Regional.h"
#include "tests/support/Tools.h"

using namespace report;
namespace fs = std::filesystem;
using testing_support::XlsxCell;
using testing_support::XlsxSheet;

namespace {

using Kind = SheetColumn::Kind;

// Binary mode keeps the bytes as they are. A missing file reads as an empty string.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes three rows under six column kinds: native values, the same kinds as texts, and values
// that are absent or do not fit. The file is then read back, so the expectations describe the
// stored cells and not the writer's input.
TEST(Spreadsheet, CellsKeepTheirKindsAndFormats) {
    REQUIRE_TOOL("unzip");
    const fs::path dir = report_test::TempDir();
    const fs::path file = dir / "libro.xlsx";
    Sheet sheet;
    sheet.name = u"Unidades: [1/2]";  // characters a sheet's name cannot hold
    sheet.columns = {{u"Nombre", Kind::Text},   {u"Código", Kind::Integer},
                     {u"Sueldo", Kind::Number}, {u"Porcentaje", Kind::Percent},
                     {u"Fecha", Kind::Date},    {u"Hora", Kind::DateTime}};
    const rtl::DateTime day = rtl::DateTime::FromParts(2024, 1, 2);
    const rtl::DateTime moment = rtl::DateTime::FromParts(2024, 1, 2, 15, 30, 0);
    sheet.rows = {
        {rtl::String(u"Peña \"Ñ\" <&>"), int32_t{1001}, 1234.5, 33.4, day, moment},
        // The data exports' cells are texts: numbers with a point, ISO times.
        {rtl::String(u"texto\x01"), rtl::String(u"7"), rtl::String(u"-0.25"), rtl::String(u"33.33"),
         rtl::String(u"2024-01-02"), rtl::String(u"2024-01-02 15:30:00")},
        // No value, and values that are not of their column's kind.
        {rtl::Variant(rtl::Null{}), rtl::String(u"siete"), rtl::Variant(), rtl::String(u"n/a"),
         rtl::String(u"ayer"), rtl::Variant()},
    };
    WriteXlsx(rtl::FromUtf8(file.string()), {sheet});

    // The colon, both brackets and the slash each become one underscore, while the space stays.
    EXPECT_EQ(testing_support::XlsxSheetNames(file.string()),
              std::vector<std::string>{"Unidades_ _1_2_"});
    const auto rows = XlsxSheet(file.string());
    // The title row comes first, then the three data rows.
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> titles;
    for (const XlsxCell& c : rows[0]) {
        EXPECT_FALSE(c.IsNumber()) << c.ref;
        titles.push_back(c.value);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Nombre", "Código", "Sueldo", "Porcentaje", "Fecha",
                                                "Hora"}));
    struct Expected {
        bool number;
        std::string value;
        std::string format;
    };
    // Numbers are compared as numbers, because a time such as 45293.645833333333 may be spelled
    // with more or fewer digits. A wrong cell count leaves this lambda before any indexing, but
    // the test itself goes on with the next row.
    auto expectRow = [](const std::vector<XlsxCell>& row, const std::vector<Expected>& want) {
        ASSERT_EQ(row.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(row[i].ref);
            EXPECT_EQ(row[i].IsNumber(), want[i].number);
            if (want[i].number) {
                EXPECT_DOUBLE_EQ(testing_support::CNumber(row[i].value),
                                 testing_support::CNumber(want[i].value));
            } else {
                EXPECT_EQ(row[i].value, want[i].value);
            }
            EXPECT_EQ(row[i].format, want[i].format);
        }
    };
    // 2024-01-02 is day 45293 of the spreadsheet's calendar.
    expectRow(rows[1], {{false, "Peña \"Ñ\" <&>", "General"},
                        {true, "1001", "0"},
                        {true, "1234.5", "General"},
                        {true, "0.334", "0.00%"},
                        {true, "45293", "dd/mm/yyyy"},
                        {true, "45293.645833333333", "dd/mm/yyyy hh:mm:ss"}});
    // Texts that fit their column become real numbers: the percentage "33.33" is stored as the
    // fraction 0.3333, and 15:30 adds 15.5 / 24 = 0.645833 to the day. The control character is
    // dropped, since XML 1.0 cannot hold it.
    expectRow(rows[2], {{false, "texto", "General"},
                        {true, "7", "0"},
                        {true, "-0.25", "General"},
                        {true, "0.3333", "0.00%"},
                        {true, "45293", "dd/mm/yyyy"},
                        {true, "45293.645833333333", "dd/mm/yyyy hh:mm:ss"}});
    // Six columns give three cells here: null and empty values write no cell, and the reader
    // returns the others side by side, so positions in this row no longer match the columns. A
    // text that does not convert is kept as text in the General format.
    expectRow(rows[3],
              {{false, "siete", "General"}, {false, "n/a", "General"}, {false, "ayer", "General"}});
    fs::remove_all(dir);
}

// Covers the writer's life cycle: leaving scope without Commit keeps the old file, Commit puts the
// new one in its place, and a target that cannot be created raises an error.
TEST(Spreadsheet, AFileIsReplacedOnlyWhenTheNewOneIsComplete) {
    REQUIRE_TOOL("unzip");
    const fs::path dir = report_test::TempDir();
    const fs::path file = dir / "libro.xlsx";
    { std::ofstream(file) << "antes"; }
    {
        XlsxWriter writer(rtl::FromUtf8(file.string()));
        writer.AddSheet(u"Hoja", {{u"A", Kind::Number}});
        // Rows go to the sheet added last, so AddSheet has to come before AddRow.
        writer.AddRow(std::vector<rtl::Variant>{1.0});
        // Left without a commit: a failure on the way.
    }
    EXPECT_EQ(Slurp(file), "antes");
    // The one entry allowed is libro.xlsx itself; a leftover working file in the same folder would
    // make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "no temporary file left";

    // Two sheets of one name are told apart.
    XlsxWriter writer(rtl::FromUtf8(file.string()));
    for (int i = 0; i < 2; ++i) {
        writer.AddSheet(u"Hoja", {{u"A", Kind::Number}});
        // The sheets hold 1 and 2, so a mix-up between them would show in the check below.
        writer.AddRow(std::vector<rtl::Variant>{1.0 + i});
    }
    writer.Commit();
    EXPECT_EQ(testing_support::XlsxSheetNames(file.string()),
              (std::vector<std::string>{"Hoja", "Hoja (2)"}));
    // Sheets count from 1 here, while rows and cells count from 0: row 0 holds the title, so at(1)
    // is the first data row.
    EXPECT_EQ(XlsxSheet(file.string(), 2).at(1).at(0).value, "2");

    const fs::path nowhere = dir / "no-existe" / "libro.xlsx";
    // The parent folder is absent. The call has to report that and must not create the folder on
    // the way.
    EXPECT_THROW(WriteXlsx(rtl::FromUtf8(nowhere.string()), {}), EReportError);
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
    fs::remove_all(dir);
}

}  // namespace
