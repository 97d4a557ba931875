// The program's batch outputs beyond the report: the check of every split
// against a query of the test's own over the stored rows, the report's data
// as a workbook, and the history of changes of a company.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "module/data/DNmUndie.h"
#include "platform/rtl/SysUtils.h"
#include "tests/shell/ProgramFixture.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Regional.h"
#include "tests/support/Tools.h"

namespace {

using namespace shell_test;
using testing_support::XlsxCell;

// What the check must list of company `company` (0: every one), found
// another way: over the stored rows, the total rounded to 9 decimals.
std::string Incomplete(const std::string& database, int company) {
    // This text ends inside an open WHERE clause tied to the outer row c, so the query below can
    // use it as it stands for "has no split" and can append a further condition for "has a
    // negative part".
    const std::string rows =
        "SELECT 1 FROM NM_UNDIE u WHERE u.COD_EMPR = c.cod_empr AND "
        "u.COD_EMPL = c.cod_empl AND u.NRO_CONT = c.nro_cont";
    // A contract is listed for any of three causes: no split rows, a negative part, or a rounded
    // total other than 100. A single row of 60 is listed for its total; -50 with 150 is listed for
    // its sign although it adds up to 100; 33.4 + 33.3 + 33.3 is not listed, because rounding
    // removes the binary residue of the sum. Keys look like 1/7/TERCIOS and are joined by spaces
    // in company, employee and contract order.
    return SqliteScalar(
        database,
        "SELECT group_concat(k, ' ') FROM (SELECT c.cod_empr || '/' || CAST(c.cod_empl AS "
        "INTEGER) || '/' || c.nro_cont AS k FROM NM_CONTR c WHERE (" +
            std::to_string(company) + " = 0 OR c.cod_empr = " + std::to_string(company) +
            ") AND (NOT EXISTS (" + rows + ") OR EXISTS (" + rows +
            " AND u.POR_UNDI < 0) OR (SELECT ROUND(SUM(u.POR_UNDI), 9) FROM NM_UNDIE u WHERE "
            "u.COD_EMPR = c.cod_empr AND u.COD_EMPL = c.cod_empl AND u.NRO_CONT = c.nro_cont) "
            "<> 100) ORDER BY c.cod_empr, c.cod_empl, c.nro_cont)");
}

// Prepares three known contracts in company 1, then runs the check for that company and for all of
// them. Each run is compared with Incomplete and, row by row, with the stored splits.
TEST_F(Program, TheCheckListsExactlyTheIncompleteContractsAQueryOverTheSplitsFinds) {
    REQUIRE_TOOL("pdftotext");
    // Splits of every kind in company 1: one contract at 60 %, one with a
    // negative unit that still adds up to 100, one typed as 33.4/33.3/33.3.
    const std::string two = Scalar(
        "SELECT CAST(COD_EMPL AS INTEGER) || '|' || NRO_CONT FROM NM_UNDIE WHERE COD_EMPR = 1 "
        "GROUP BY COD_EMPL, NRO_CONT HAVING COUNT(*) >= 2 ORDER BY 1 LIMIT 2");
    ASSERT_FALSE(two.empty());
    // Same grouping and order as the query above, with OFFSET 1 passing over the lowest key, so
    // that the two edits below fall on different contracts.
    const std::string first = Scalar(
        "SELECT CAST(COD_EMPL AS INTEGER) || '|' || NRO_CONT FROM NM_UNDIE WHERE COD_EMPR = 1 "
        "GROUP BY COD_EMPL, NRO_CONT HAVING COUNT(*) >= 2 ORDER BY 1 LIMIT 1 OFFSET 1");
    // Turns a key such as 7|A into a WHERE clause for employee 7 and contract 'A'. It can be used
    // alone or extended with AND, in outer statements and subqueries alike.
    auto where = [](const std::string& key) {
        return " WHERE COD_EMPR = 1 AND COD_EMPL = " + key.substr(0, key.find('|')) +
               " AND NRO_CONT = '" + key.substr(key.find('|') + 1) + "'";
    };
    // The lowest unit gets 60 here and the next statement deletes the others, so the contract is
    // left with one row and a total of 60.
    SqliteExec(database, "UPDATE NM_UNDIE SET POR_UNDI = 60" + where(two) +
                             " AND COD_UNDI = (SELECT MIN(COD_UNDI) FROM NM_UNDIE" + where(two) +
                             ")");
    SqliteExec(database, "DELETE FROM NM_UNDIE" + where(two) +
                             " AND COD_UNDI <> (SELECT MIN(COD_UNDI) FROM NM_UNDIE" + where(two) +
                             ")");
    // The lowest unit gets -50 and the others share 150 equally: with three units, -50 + 75 + 75 =
    // 100. Only the sign is then wrong, not the total. The HAVING clause above guarantees at least
    // two units, so the divisor is at least 1, and 150.0 keeps the division from being an integer
    // one.
    SqliteExec(database,
               "UPDATE NM_UNDIE SET POR_UNDI = CASE WHEN COD_UNDI = (SELECT "
               "MIN(COD_UNDI) FROM NM_UNDIE" +
                   where(first) +
                   ") THEN -50 ELSE 150.0 / (SELECT COUNT(*) - 1 FROM "
                   "NM_UNDIE" +
                   where(first) + ") END" + where(first));
    const std::string employee = Scalar("SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1");
    SqliteExec(database, "INSERT INTO NM_CONTR (cod_empl, cod_empr, nro_cont) VALUES (" + employee +
                             ", 1, 'TERCIOS')");
    int unit = 0;
    // The offset grows with each pass, so the three parts go to three different units of the
    // company. An offset past the last unit would insert nothing and leave the total short of 100.
    for (const char* p : {"33.4", "33.3", "33.3"}) {
        SqliteExec(database,
                   "INSERT INTO NM_UNDIE (COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_UNDI) "
                   "SELECT 1, " +
                       employee + ", 'TERCIOS', cod_unid, " + p +
                       " FROM NM_CUDIS WHERE cod_empr = 1 ORDER BY cod_unid LIMIT 1 OFFSET " +
                       std::to_string(unit++));
    }

    // The edited contracts belong to company 1, which both runs cover, so the expectations on
    // their reasons hold in each. Both runs also use the same output paths.
    for (int company : {1, 0}) {
        SCOPED_TRACE(company);
        const std::string csv = Path("revision.csv");
        const std::string pdf = Path("revision.pdf");
        const Outcome run =
            Rrhh({"--db", database, "--company", std::to_string(company), "--check-report-csv", csv,
                  "--check-report-pdf", pdf, "--csv-format", "plain"});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto rows = CsvRows(csv);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], (std::vector<std::string>{"cod_empr", "cod_empl", "nombre", "nro_cont",
                                                     "total", "unidades", "motivo"}));
        std::string listed;
        std::map<std::string, std::string> reasons;
        // Row 0 is the header. Keys are gathered in file order, so the comparison with Incomplete
        // checks the order of the rows as well as which contracts are there.
        for (size_t r = 1; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), 7u);
            const std::string key = rows[r][0] + "/" + rows[r][1] + "/" + rows[r][3];
            listed += (listed.empty() ? "" : " ") + key;
            reasons[key] = rows[r][6];
            // Gives the total and the row count in one text, such as 60.000000000/1. COALESCE
            // turns the NULL sum of a contract without splits into 0, so that case reads
            // 0.000000000/0.
            const std::string stored = Scalar(
                "SELECT printf('%.9f', COALESCE(SUM(POR_UNDI), 0)) || '/' || COUNT(*) FROM "
                "NM_UNDIE WHERE COD_EMPR = " +
                rows[r][0] + " AND COD_EMPL = " + rows[r][1] + " AND NRO_CONT = '" + rows[r][3] +
                "'");
            const rtl::FormatSettings point{u'.', u','};
            EXPECT_NEAR(static_cast<double>(rtl::StrToFloat(rtl::FromUtf8(rows[r][4]), point)),
                        static_cast<double>(rtl::StrToFloat(
                            rtl::FromUtf8(stored.substr(0, stored.find('/'))), point)),
                        1e-9)
                << key;
            EXPECT_EQ(rows[r][5], stored.substr(stored.find('/') + 1)) << key;
        }
        EXPECT_EQ(listed, Incomplete(database, company));
        auto key = [](const std::string& k) {
            return "1/" + k.substr(0, k.find('|')) + "/" + k.substr(k.find('|') + 1);
        };
        // Indexing a key that is not in the map adds it with an empty reason, so a contract the
        // check missed fails here.
        EXPECT_EQ(reasons[key(two)], "total_distinto");
        EXPECT_EQ(reasons[key(first)], "porcentaje_negativo");
        EXPECT_FALSE(reasons.contains("1/" + employee + "/TERCIOS"));
        EXPECT_TRUE(std::all_of(reasons.begin(), reasons.end(), [](const auto& r) {
            return r.second == "sin_distribucion" || r.second == "total_distinto" ||
                   r.second == "porcentaje_negativo";
        }));
        const std::string text = testing_support::PdfText(pdf);
        EXPECT_TRUE(Contains(text, "Revisión de distribuciones"));
        EXPECT_TRUE(Contains(text, "Contratos por revisar: " + std::to_string(rows.size() - 1)));
    }
}

TEST_F(Program, TheReportsDataAsAWorkbookWithPercentagesAsNumbers) {
    REQUIRE_TOOL("unzip");
    const std::string xlsx = Path("datos.xlsx");
    const std::string csv = Path("datos.csv");
    const Outcome run = Rrhh({"--db", database, "--company", "2", "--report-xlsx", xlsx,
                              "--report-csv", csv, "--csv-format", "plain"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing_support::XlsxSheetNames(xlsx),
              std::vector<std::string>{"Relación unidades y empleados"})
        << "the sheet's name whole";
    const auto cells = testing_support::XlsxSheet(xlsx);
    const auto lines = CsvRows(csv);
    // Both outputs carry a header and the same records, so equal sizes let row r of one be
    // compared with row r of the other.
    ASSERT_EQ(cells.size(), lines.size());
    ASSERT_GT(cells.size(), 1u);
    const rtl::FormatSettings point{u'.', u','};
    for (size_t r = 1; r < cells.size(); ++r) {
        // The last cell must be in column G, the seventh, which is what makes it comparable with
        // index 6 of the CSV line.
        const XlsxCell& percentage = cells[r].back();
        ASSERT_EQ(percentage.ref[0], 'G');
        EXPECT_TRUE(percentage.IsNumber()) << percentage.ref;
        EXPECT_EQ(percentage.format, "0.00%");
        // The workbook stores a fraction and leaves the percent sign to the cell format: 33.3 in
        // the CSV is 0.333 here and is displayed as 33.30%.
        EXPECT_NEAR(static_cast<double>(rtl::StrToFloat(rtl::FromUtf8(percentage.value), point)),
                    static_cast<double>(rtl::StrToFloat(rtl::FromUtf8(lines[r][6]), point)) / 100,
                    1e-12);
        EXPECT_TRUE(cells[r][0].IsNumber());
        EXPECT_EQ(cells[r][0].value, "2");
    }
}

// Makes real history rows by saving through the module, adds one foreign row by hand, and counts
// what the program exports for one company and for all.
TEST_F(Program, TheHistoryOfTheCompanysChangesAsCsv) {
    // A save of company 1 through the module, on the program's database.
    db::ConnectionParams params;
    params.protocol = u"sqlite";
    params.server = rtl::FromUtf8(database);
    const std::string contract = Scalar(
        "SELECT CAST(COD_EMPL AS INTEGER) || '|' || NRO_CONT FROM NM_UNDIE WHERE "
        "COD_EMPR = 1 GROUP BY COD_EMPL, NRO_CONT HAVING COUNT(*) >= 2 ORDER BY 1 LIMIT 1");
    ASSERT_FALSE(contract.empty());
    const std::string employee = contract.substr(0, contract.find('|'));
    const std::string number = contract.substr(contract.find('|') + 1);
    size_t units = 0;
    {
        testing_support::ModuleSession session(params, 1, "ana");
        session.GoToContract(testing_support::CNumber(employee), number);
        std::vector<std::string> percentages = session.Percentages();
        // Every part goes to 0 before the first gets 100, so the split still adds up to 100:
        // 50/30/20 becomes 100/0/0.
        for (std::string& p : percentages) {
            p = "0";
        }
        percentages[0] = "100";
        session.TypePercentages(percentages);
        session.Dm().GuardarEmpleado();
        // Read after the save and in the same session, so it counts the history rows the save
        // produced; the CSV sizes below are measured against it.
        units = session.Dm().HistorialContrato().filas.size();
    }
    ASSERT_GE(units, 2u);
    // A row of company 2 that the export for company 1 must leave out. With 3 rows from the save,
    // company 1 gives 4 CSV lines with the header, and company 0 gives 5.
    SqliteExec(database,
               "INSERT INTO RR_HIST_UNDIE (COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_ANTE, "
               "HIS_TIPO, HIS_USUA, HIS_HORA) VALUES (2, 7, 'OTRA', 1, 100, 'E', 'luis', "
               "'2024-01-02 03:04:05')");
    const std::string csv = Path("historial.csv");
    const Outcome run =
        Rrhh({"--db", database, "--company", "1", "--history-csv", csv, "--csv-format", "plain"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = CsvRows(csv);
    ASSERT_EQ(rows.size(), units + 1);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"cod_empr", "cod_empl", "nro_cont", "cod_undi",
                                        "por_anterior", "por_nuevo", "tipo", "usuario", "hora"}));
    for (size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][0], "1");
        EXPECT_EQ(rows[r][1], employee);
        EXPECT_EQ(rows[r][2], number);
        EXPECT_EQ(rows[r][7], "ana");
        // Nineteen characters is the length of a date and time to the second, as in the row
        // inserted above.
        EXPECT_EQ(rows[r][8].size(), 19u) << rows[r][8];
    }
    const Outcome all =
        Rrhh({"--db", database, "--company", "0", "--history-csv", csv, "--csv-format", "plain"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(CsvRows(csv).size(), units + 2) << "every company's";

    // Asking for a new database together with a batch output must be refused with status 2 and a
    // message naming the conflict.
    const Outcome refused =
        Rrhh({"--db", Path("nueva.db"), "--create-db", "small", "--history-csv", csv});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.starts_with("rrhh: --create-db no va con las salidas sin ventana"))
        << refused.err;
}

}  // namespace
