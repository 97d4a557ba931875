// The batch outputs of the cost per unit on the demo database: the CSV
// against a query of the test's own over the stored splits, the workbook's
// number cells, and the chart as the PDF shows it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "tests/shell/ProgramFixture.h"
#include "tests/support/Tools.h"

namespace {

using namespace shell_test;

using Rows = std::vector<std::vector<std::string>>;

// Runs one query on the file, opened read-only so that a check cannot change the data under test,
// and gives back each row as text in the order SQLite returns it.
Rows SqliteRows(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    Rows rows;
    char* error = nullptr;
    // The callback captures nothing, so it converts to the plain function pointer SQLite takes;
    // the rows therefore travel through the void pointer. Its zero return tells SQLite to go on,
    // as any other value would stop the query.
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int n, char** values, char**) {
            std::vector<std::string> row;
            for (int i = 0; i < n; ++i) {
                // SQL NULL arrives as a null pointer, from which a string must not be built, so
                // NULL and the empty text both become "".
                row.emplace_back(values[i] != nullptr ? values[i] : "");
            }
            static_cast<Rows*>(out)->push_back(row);
            return 0;
        },
        &rows, &error);
    EXPECT_EQ(error, nullptr) << error;
    sqlite3_free(error);
    sqlite3_close(db);
    return rows;
}

// A number with a point, whatever the process locale.
double PointNumber(const std::string& text) {
    return static_cast<double>(
        rtl::StrToFloat(rtl::FromUtf8(text), rtl::FormatSettings{u'.', u','}));
}

// Two decimals with a point, as whole hundredths.
int64_t Hundredths(const std::string& text) {
    const size_t point = text.find('.');
    EXPECT_EQ(point, text.size() - 3) << text;
    // The sign is read from the text and put back at the end, because the whole part alone loses
    // it: "-0.05" gives whole 0 and value 5, then -5.
    const bool negative = text.starts_with('-');
    const int64_t whole = std::stoll(text.substr(negative ? 1 : 0, point - (negative ? 1 : 0)));
    const int64_t value = whole * 100 + std::stoll(text.substr(point + 1));
    return negative ? -value : value;
}

// The test's own reading of the stored splits: a split is complete when it
// has rows, none negative, and they add up to 100 at 9 decimals.
const char kCompletos[] =
    "WITH s AS (SELECT c.cod_empr, c.cod_empl, c.nro_cont, COALESCE(c.sue_basi, 0) AS sueldo, "
    "(SELECT COUNT(*) FROM NM_UNDIE u WHERE u.COD_EMPR = c.cod_empr AND u.COD_EMPL = c.cod_empl "
    "AND u.NRO_CONT = c.nro_cont) AS filas, "
    "(SELECT MIN(POR_UNDI) FROM NM_UNDIE u WHERE u.COD_EMPR = c.cod_empr AND u.COD_EMPL = "
    "c.cod_empl AND u.NRO_CONT = c.nro_cont) AS minimo, "
    "(SELECT TOTAL(POR_UNDI) FROM NM_UNDIE u WHERE u.COD_EMPR = c.cod_empr AND u.COD_EMPL = "
    "c.cod_empl AND u.NRO_CONT = c.nro_cont) AS suma FROM NM_CONTR c), "
    "k AS (SELECT *, NOT (filas > 0 AND minimo >= 0 AND ROUND(suma, 9) = 100) AS incompleto "
    "FROM s) ";

// What one unit of one company should show: contracts with a share in it, the sum of those shares
// as fractions of a contract, and the salary they carry, unrounded.
struct Expected {
    int64_t contracts = 0;
    double equivalents = 0;
    double salary = 0;
};

// company -> unit ("" for "Sin distribuir") -> figures.
std::map<std::string, std::map<std::string, Expected>> Independent(const std::string& db,
                                                                   const std::string& where) {
    std::map<std::string, std::map<std::string, Expected>> out;
    // Naming the entry is enough to create it with zeros, so a unit without any contract is still
    // expected to have its line in the CSV.
    for (const auto& r : SqliteRows(db, "SELECT cod_empr, cod_unid FROM NM_CUDIS " + where)) {
        out[r[0]][r[1]];
    }
    // Complete splits only. A contract shared 60 and 40 counts once in each of its two units and
    // adds 0.6 and 0.4 to their equivalents; a share of zero does not count as a contract. A
    // filter in `where` stands for company 1 here, as the number is written into this query and
    // the next.
    for (const auto& r : SqliteRows(db, std::string(kCompletos) +
                                            "SELECT u.COD_EMPR, u.COD_UNDI, COUNT(*), "
                                            "SUM(u.POR_UNDI) / 100, SUM(k.sueldo * u.POR_UNDI / "
                                            "100) FROM k JOIN NM_UNDIE u ON u.COD_EMPR = "
                                            "k.cod_empr AND u.COD_EMPL = k.cod_empl AND "
                                            "u.NRO_CONT = k.nro_cont WHERE NOT k.incompleto AND "
                                            "u.POR_UNDI <> 0 " +
                                            (where.empty() ? "" : "AND u.COD_EMPR = 1 ") +
                                            "GROUP BY u.COD_EMPR, u.COD_UNDI")) {
        out[r[0]][r[1]] = {std::stoll(r[2]), PointNumber(r[3]), PointNumber(r[4])};
    }
    // A contract with an incomplete split goes undivided to the "" unit, so its equivalents equal
    // its count. Shares of 60 and 39 send the whole salary there, not just the missing hundredth.
    // A company with none gets no entry from this query.
    for (const auto& r :
         SqliteRows(db, std::string(kCompletos) +
                            "SELECT cod_empr, COUNT(*), TOTAL(sueldo) FROM k WHERE incompleto " +
                            (where.empty() ? "" : "AND cod_empr = 1 ") + "GROUP BY cod_empr")) {
        out[r[0]][""] = {std::stoll(r[1]), static_cast<double>(std::stoll(r[1])),
                         PointNumber(r[2])};
    }
    return out;
}

// Adds two awkward contracts of company 1 to the base fixture, so that rounding and the
// undistributed line are put to the test whatever the demo data hold.
class CostReport : public Program {
  protected:
    void SetUp() override {
        Program::SetUp();
        // A contract whose shares do not round to its salary, and a split
        // that is incomplete.
        SqliteExec(database,
                   "UPDATE NM_CONTR SET sue_basi = 1000.01 WHERE rowid = (SELECT MIN(c.rowid) "
                   "FROM NM_CONTR c JOIN NM_UNDIE u ON u.COD_EMPR = c.cod_empr AND u.COD_EMPL = "
                   "c.cod_empl AND u.NRO_CONT = c.nro_cont WHERE c.cod_empr = 1)");
        // Shares that added up to 100 now add up to 99, which moves that contract to the
        // undistributed line. The PDF test relies on this when it asks for an undistributed amount
        // above zero.
        SqliteExec(database,
                   "UPDATE NM_UNDIE SET POR_UNDI = POR_UNDI - 1 WHERE rowid = (SELECT MAX(rowid) "
                   "FROM NM_UNDIE WHERE COD_EMPR = 1)");
    }

    // Checks the CSV's lines against the independent figures, and each
    // company's lines against its contracts' basic salaries to the cent.
    void Agrees(const Rows& csv, const std::string& where) {
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_FALSE(csv.empty());
        EXPECT_EQ(csv[0], (std::vector<std::string>{"cod_empr", "cod_undi", "nom_undi", "contratos",
                                                    "equivalentes", "sueldo_distribuido"}));
        auto expected = Independent(database, where);
        std::map<std::string, int64_t> cents;
        std::set<std::pair<std::string, std::string>> seen;
        for (size_t i = 1; i < csv.size(); ++i) {
            const auto& line = csv[i];
            ASSERT_EQ(line.size(), 6U);
            const Expected& e = expected[line[0]][line[1]];
            EXPECT_EQ(std::stoll(line[3]), e.contracts) << line[0] << "/" << line[1];
            // One hundredth of slack, plus a little for binary fractions. Rounding each share by
            // itself could break the exact company total checked below: 500.005 twice would become
            // 1000.02, so one of the lines has to give way.
            EXPECT_LE(std::abs(Hundredths(line[4]) - e.equivalents * 100), 1.0 + 1e-6) << line[4];
            EXPECT_LE(std::abs(Hundredths(line[5]) - e.salary * 100), 1.0 + 1e-6) << line[5];
            if (line[1].empty()) {
                EXPECT_EQ(line[2], "Sin distribuir");
            }
            // Summed as whole cents, so the total carries no floating-point error and can be
            // compared exactly.
            cents[line[0]] += Hundredths(line[5]);
            seen.insert({line[0], line[1]});
        }
        size_t lines = 0;
        // Each expected unit must have appeared in the CSV, also those whose figures are all zero.
        for (const auto& [company, units] : expected) {
            for (const auto& [unit, figures] : units) {
                EXPECT_TRUE(seen.contains({company, unit})) << company << "/" << unit;
                ++lines;
            }
        }
        EXPECT_EQ(seen.size(), lines);
        // ROUND comes before CAST because CAST cuts off the decimals: a product a hair under
        // 100001 would lose a cent. It also yields plain digits for stoll.
        for (const auto& r :
             SqliteRows(database,
                        "SELECT cod_empr, CAST(ROUND(TOTAL(sue_basi) * 100) AS INTEGER) "
                        "FROM NM_CONTR " +
                            where + " GROUP BY cod_empr")) {
            EXPECT_EQ(cents[r[0]], std::stoll(r[1])) << "company " << r[0];
        }
    }
};

TEST_F(CostReport, TheCsvAgreesWithTheStoredSplitsForOneCompanyAndForAll) {
    const Outcome one = Rrhh({"--db", database, "--company", "1", "--csv-format=plain",
                              "--cost-report-csv", Path("uno.csv")});
    ASSERT_EQ(one.status, 0) << one.err;
    Agrees(CsvRows(Path("uno.csv")), "WHERE cod_empr = 1");

    // Company 0 asks for all companies, hence the empty filter when the lines are checked.
    const Outcome all =
        Rrhh({"--db", database, "--company", "0", "--csv-format=plain", "--cost-report-csv",
              Path("todas.csv"), "--cost-report-xlsx", Path("todas.xlsx")});
    ASSERT_EQ(all.status, 0) << all.err;
    const Rows csv = CsvRows(Path("todas.csv"));
    Agrees(csv, "");

    // The workbook: the same lines, the figures in number cells.
    const auto sheet = testing_support::XlsxSheet(Path("todas.xlsx"));
    ASSERT_EQ(sheet.size(), csv.size());
    for (size_t i = 1; i < sheet.size(); ++i) {
        const auto& row = sheet[i];
        ASSERT_GE(row.size(), 5U) << i;
        // The salary is taken from the end and known by its column F, since a row may hold five
        // cells instead of six and positions counted from the start would then shift.
        const auto& salary = row.back();
        EXPECT_TRUE(salary.ref.starts_with("F") && salary.IsNumber()) << salary.ref;
        EXPECT_EQ(std::llround(PointNumber(salary.value) * 100), Hundredths(csv[i][5])) << i;
    }
}

// The page image: the colour of the bars where the first unit's bar and the
// undistributed one must be, found by their labels in the chart.
TEST_F(CostReport, ThePdfShowsTheChartsBars) {
    REQUIRE_TOOL("pdftoppm");
    REQUIRE_TOOL("pdftotext");
    const Outcome run =
        Rrhh({"--db", database, "--company", "1", "--cost-report-pdf", Path("costo.pdf"),
              "--cost-report-csv", Path("costo.csv"), "--csv-format=plain"});
    ASSERT_EQ(run.status, 0) << run.err;

    // Words with their boxes, in points: the chart's title, then its labels.
    const std::string words =
        testing_support::RunTool({"pdftotext", "-bbox", Path("costo.pdf"), "-"});
    // A word of the PDF with its page, counted from 1, and its upper and lower edges, measured
    // down from the top of the page.
    struct Word {
        int page;
        double yMin, yMax;
        std::string text;
    };
    std::vector<Word> list;
    int page = 0;
    for (const std::string& line : Lines(words)) {
        if (line.find("<page ") != std::string::npos) {
            ++page;
        }
        const size_t start = line.find("<word ");
        if (start == std::string::npos) {
            continue;
        }
        auto attribute = [&](const std::string& name) {
            // The search starts at the word's own tag; the 2 skips the equals sign and the opening
            // quote, leaving the position at the first digit.
            const size_t at = line.find(name + "=\"", start) + name.size() + 2;
            return PointNumber(line.substr(at, line.find('"', at) - at));
        };
        const size_t open = line.find('>', start) + 1;
        list.push_back({page, attribute("yMin"), attribute("yMax"),
                        line.substr(open, line.find("</word>") - open)});
    }
    size_t title = 0;
    // The title is known by its first and fourth words together, as "Sueldo" alone may stand
    // elsewhere. The bound keeps title + 3 inside the list, also when the list is empty, and the
    // ASSERT below catches a search that ran out.
    while (title + 3 < list.size() &&
           !(list[title].text == "Sueldo" && list[title + 3].text == "unidad")) {
        ++title;
    }
    ASSERT_LT(title + 3, list.size()) << "no chart in\n" << words;
    // The first bar's label (its unit's code): the first word under the title.
    size_t label = title;
    while (label < list.size() && list[label].yMin < list[title].yMax) {
        ++label;
    }
    ASSERT_LT(label, list.size());
    const Word& first = list[label];
    size_t sin = label;
    while (sin < list.size() && list[sin].text != "Sin") {
        ++sin;
    }
    ASSERT_LT(sin, list.size());

    // The first bar is the largest unit's; bars in proportion to the largest
    // of them and the undistributed one, from the CSV.
    const Rows csv = CsvRows(Path("costo.csv"));
    int64_t firstUnit = 0;
    // Leaves out the header and the last line, which is the undistributed one because the run
    // covers a single company.
    for (size_t i = 1; i + 1 < csv.size(); ++i) {
        firstUnit = std::max(firstUnit, Hundredths(csv[i][5]));
    }
    const int64_t undistributed = Hundredths(csv.back()[5]);
    ASSERT_GT(undistributed, 0);
    // Both bars share this scale, so the larger amount fills the full width and the other is drawn
    // in proportion.
    const auto largest = static_cast<double>(std::max(firstUnit, undistributed));
    // Bars start 70 mm from the left edge and the longest measures 109.79 mm. These figures must
    // follow the chart's layout; if that moves, the points sampled below miss the bars.
    const double barsLeftMm = 10 + 60;
    const double barsWidthMm = 195.79 - 60 - 26;

    testing_support::RunTool({"pdftoppm", "-r", "100", "-f", std::to_string(first.page), "-l",
                              std::to_string(first.page), Path("costo.pdf"), Path("pagina")});
    std::string ppm;
    // Found by its prefix because pdftoppm adds the page number to the name, with a width that
    // depends on the document. Only one page was asked for, so one image matches.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("pagina")) {
            ppm = ReadFile(entry.path().string());
        }
    }
    ASSERT_TRUE(ppm.starts_with("P6\n")) << "pdftoppm wrote no image";
    size_t at = 3;
    // Reads one number of the PPM header and steps over the single blank after it. All three calls
    // are needed, the unused one too: after them `at` stands on the first byte of the pixels.
    auto next = [&] {
        const size_t end = ppm.find_first_of(" \n", at);
        const int value = std::stoi(ppm.substr(at, end - at));
        at = end + 1;
        return value;
    };
    const int width = next();
    const int height = next();
    next();  // 255
    // Colour at a point given in mm across and points down, on an image of 100 dots per inch: 72
    // mm falls in column 283. Image rows and word boxes both run from the top, so y needs no
    // flipping.
    auto pixel = [&](double xMm, double yPt) {
        const int x = static_cast<int>(xMm / 25.4 * 100);
        const int y = static_cast<int>(yPt / 72 * 100);
        EXPECT_TRUE(x >= 0 && x < width && y >= 0 && y < height);
        const size_t offset = at + 3 * (static_cast<size_t>(y) * width + x);
        // Through unsigned char, because a signed char would turn a value of 180 into -76.
        return std::array<int, 3>{static_cast<unsigned char>(ppm[offset]),
                                  static_cast<unsigned char>(ppm[offset + 1]),
                                  static_cast<unsigned char>(ppm[offset + 2])};
    };
    auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        for (int c = 0; c < 3; ++c) {
            // Up to 16 steps per channel are let pass, so the rendered shade need not be exact:
            // 217 accepts 201 to 233.
            if (std::abs(got[c] - want[c]) > 16) {
                return false;
            }
        }
        return true;
    };
    // The label's middle height serves as the bar's. Sampling 2 mm inside each end checks the
    // length as well as the colour, since a bar more than 2 mm short fails at the second point.
    const double firstY = (first.yMin + first.yMax) / 2;
    const double firstLength = barsWidthMm * static_cast<double>(firstUnit) / largest;
    EXPECT_TRUE(near(pixel(barsLeftMm + 2, firstY), {46, 109, 180}));
    EXPECT_TRUE(near(pixel(barsLeftMm + firstLength - 2, firstY), {46, 109, 180}));
    // Past the bar and its value: the page.
    EXPECT_TRUE(near(pixel(barsLeftMm + firstLength + 24, firstY), {255, 255, 255}));
    // The undistributed bar has a colour of its own and is sampled halfway along, at the height of
    // the word "Sin".
    const double sinLength = barsWidthMm * static_cast<double>(undistributed) / largest;
    EXPECT_TRUE(near(pixel(barsLeftMm + sinLength / 2, (list[sin].yMin + list[sin].yMax) / 2),
                     {217, 84, 30}));
}

}  // namespace
