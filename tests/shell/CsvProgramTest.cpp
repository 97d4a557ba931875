// The CSV files of a batch run as the clerks' spreadsheet opens them, and
// '-' for standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "tests/shell/ProgramFixture.h"
#include "tests/support/Tools.h"

namespace {

namespace fs = std::filesystem;
using namespace shell_test;
using testing_support::XlsxCell;

const std::map<std::string, std::string> kColombia = {{"LC_ALL", "es_CO.UTF-8"}};

double PointNumber(const std::string& text) {
    return static_cast<double>(
        rtl::StrToFloat(rtl::FromUtf8(text), rtl::FormatSettings{u'.', u','}));
}

// A sheet's cells as text, to compare two workbooks.
std::vector<std::string> CellsOf(const std::string& path) {
    std::vector<std::string> cells;
    for (const auto& row : testing_support::XlsxSheet(path)) {
        for (const XlsxCell& c : row) {
            cells.push_back(c.ref + " " + c.type + " " + c.value + " " + c.format);
        }
    }
    return cells;
}

// The cell of column `column` (0-based) in a row of the sheet.
const XlsxCell* CellOf(const std::vector<XlsxCell>& row, size_t column) {
    const std::string letter(1, static_cast<char>('A' + column));
    for (const XlsxCell& cell : row) {
        if (cell.ref.starts_with(letter) && cell.ref.size() > 1 && cell.ref[1] >= '0' &&
            cell.ref[1] <= '9') {
            return &cell;
        }
    }
    return nullptr;
}

// LibreOffice under es_CO opens the regional CSV as its clerks do (';'
// between fields, the language of Colombia) and every percentage of the
// three files is a number cell holding the number stored, which the plain
// form writes with a point. Without the regional form 16 of the report's
// percentages were texts that no sum counts.
TEST_F(Program, LibreOfficeUnderEsCoReadsEveryPercentageOfEachCsvAsTheNumberStored) {
    REQUIRE_TOOL("soffice");
    REQUIRE_TOOL("unzip");
    // Decimals in each file: the report's own (37.5 and 62.5 in the demo
    // data), a split whose total is not 100, and the history of changes.
    SqliteExec(database,
               "UPDATE NM_UNDIE SET POR_UNDI = 37.25 WHERE rowid = "
               "(SELECT MIN(rowid) FROM NM_UNDIE WHERE COD_EMPR = 1 AND POR_UNDI = 100)");
    SqliteExec(database,
               "INSERT INTO RR_HIST_UNDIE (COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_ANTE, "
               "POR_NUEV, HIS_TIPO, HIS_USUA, HIS_HORA) VALUES "
               "(1, 1001, 'C-1', 5, NULL, 33.4, 'A', 'ana', '2024-01-02 03:04:05'), "
               "(1, 1001, 'C-1', 7, 66.6, 12.125, 'M', 'ana', '2024-01-03 10:00:00'), "
               "(1, 1001, 'C-1', 9, 0.5, NULL, 'E', 'luis', '2024-01-04 11:00:00')");
    struct File {
        const char* option;
        const char* name;
        std::vector<size_t> percentages;  // the columns that hold them
    };
    const File files[] = {{"--report-csv", "reporte", {6}},
                          {"--check-report-csv", "revision", {4}},
                          {"--history-csv", "historial", {4, 5}}};
    std::vector<std::string> regional = {"--db", database, "--company", "1"};
    std::vector<std::string> plain = regional;
    plain.insert(plain.end(), {"--csv-format", "plain"});
    for (const File& f : files) {
        regional.insert(regional.end(), {f.option, Path(std::string(f.name) + ".csv")});
        plain.insert(plain.end(), {f.option, Path(std::string(f.name) + "-plain.csv")});
    }
    const Outcome made = Rrhh(regional, kColombia);
    ASSERT_EQ(made.status, 0) << made.err;
    const Outcome madePlain = Rrhh(plain, kColombia);
    ASSERT_EQ(madePlain.status, 0) << madePlain.err;

    // The profile of its own: the other locale's round runs at the same time.
    std::vector<std::string> convert = {
        "soffice",      "-env:UserInstallation=file://" + Path("libreoffice"),
        "--headless",   "--infilter=Text - txt - csv (StarCalc):59,34,76,1,,9226,false,true",
        "--convert-to", "xlsx",
        "--outdir",     Path("calc")};
    for (const File& f : files) {
        convert.push_back(Path(std::string(f.name) + ".csv"));
    }
    const Outcome converted =
        RunProgram("/usr/bin/env", convert, {{"LC_ALL", "es_CO.UTF-8"}, {"HOME", folder.string()}});
    ASSERT_EQ(converted.status, 0) << converted.err;

    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const auto stored = CsvRows(Path(std::string(f.name) + "-plain.csv"));
        const auto sheet =
            testing_support::XlsxSheet(Path("calc/" + std::string(f.name) + ".xlsx"));
        ASSERT_EQ(sheet.size(), stored.size());
        ASSERT_GT(stored.size(), 1u);
        int decimals = 0;
        for (size_t r = 1; r < stored.size(); ++r) {
            for (size_t column : f.percentages) {
                const std::string& text = stored[r].at(column);
                const XlsxCell* cell = CellOf(sheet[r], column);
                if (text.empty()) {
                    EXPECT_EQ(cell, nullptr) << "row " << r;
                    continue;
                }
                ASSERT_NE(cell, nullptr) << "row " << r << ": " << text;
                EXPECT_TRUE(cell->IsNumber()) << cell->ref << " holds " << text << " as text";
                EXPECT_DOUBLE_EQ(PointNumber(cell->value), PointNumber(text)) << cell->ref;
                decimals += text.find('.') != std::string::npos ? 1 : 0;
            }
        }
        EXPECT_GT(decimals, 0) << "no percentage with decimals to read";
    }
}

// '-' names standard output for any output of a batch run: the same bytes
// as the file, and nothing at all, nor a file called "-", when the run
// fails.
TEST_F(Program, ADashWritesTheOutputToStandardOutput) {
    REQUIRE_TOOL("unzip");
    struct Case {
        const char* option;
        const char* extension;
    };
    for (const Case& c : {Case{"--report-csv", "csv"}, Case{"--check-report-csv", "csv"},
                          Case{"--history-csv", "csv"}, Case{"--report-pdf", "pdf"},
                          Case{"--report-xlsx", "xlsx"}, Case{"--check-report-pdf", "pdf"}}) {
        SCOPED_TRACE(c.option);
        const std::string file = Path(std::string("salida.") + c.extension);
        const Outcome toFile = Rrhh({"--db", database, c.option, file});
        ASSERT_EQ(toFile.status, 0) << toFile.err;
        const Outcome toOut = Rrhh({"--db", database, c.option, "-"});
        ASSERT_EQ(toOut.status, 0) << toOut.err;
        EXPECT_EQ(toOut.err, "");
        EXPECT_FALSE(fs::exists("-"));
        if (std::string(c.extension) == "csv") {
            EXPECT_EQ(toOut.out, ReadFile(file));
        } else if (std::string(c.extension) == "pdf") {
            EXPECT_TRUE(toOut.out.starts_with("%PDF-"));
            EXPECT_NE(toOut.out.find("%%EOF", toOut.out.size() - 16), std::string::npos);
        } else {
            const std::string copy = Path("copia.xlsx");
            std::ofstream(copy, std::ios::binary) << toOut.out;
            EXPECT_EQ(CellsOf(copy), CellsOf(file));
            EXPECT_FALSE(CellsOf(file).empty());
        }
    }
    const Outcome printed = Rrhh({"--db", database, "--print", "--print-to", "-", "--pages", "1"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_TRUE(printed.out.starts_with("%PDF-"));

    const Outcome failed = Rrhh({"--db", database, "--company", "7", "--report-csv", "-"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_FALSE(fs::exists("-"));
}

}  // namespace
