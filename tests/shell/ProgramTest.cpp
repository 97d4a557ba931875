// The rrhh program run as a user runs it on SQLite files: batch report,
// database creation, the errors it stops with, and databases that are not
// what they should be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "module/data/DNmUndie.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "tests/shell/ProgramFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Regional.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/Tools.h"

namespace {

namespace fs = std::filesystem;
using namespace shell_test;
using testing_support::PdfText;

// Compares the text of the PDF with what SQL reads from the same database, so the expected values
// follow the demo data instead of being written down here.
TEST_F(Program, BatchReportOfEachCompanyReadsBackFromThePdf) {
    REQUIRE_TOOL("pdftotext");
    for (const int company : {1, 2}) {
        SCOPED_TRACE("company " + std::to_string(company));
        const std::string e = std::to_string(company);
        const std::string pdf = Path("reporte" + e + ".pdf");
        const Outcome run =
            Rrhh({"--db", database, "--company", e, "--user", "ana", "--report-pdf", pdf});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string text = PdfText(pdf);
        ASSERT_FALSE(text.empty()) << "pdftotext read nothing from " << pdf;

        EXPECT_TRUE(
            Contains(text, Scalar("SELECT TRIM(NOM_EMPR) FROM GN_EMPRE WHERE COD_EMPR = " + e)));
        // The first group is the company's lowest unit that has rows.
        const std::string unit = Scalar(
            "SELECT cod_unid || ' ' || TRIM(nom_unid) FROM NM_CUDIS WHERE cod_empr = " + e +
            " AND cod_unid = (SELECT MIN(COD_UNDI) FROM NM_UNDIE WHERE COD_EMPR = " + e + ")");
        EXPECT_TRUE(HasGroup(text, unit)) << unit << "\n" << text.substr(0, 2000);
        const std::string count = Scalar("SELECT COUNT(*) FROM NM_UNDIE WHERE COD_EMPR = " + e);
        // The line end closes the number: without it, an expected count of 12 would also be found
        // in a report that says 120.
        EXPECT_TRUE(Contains(text, "Número de Registros de Detalle: " + count + "\n")) << count;
        EXPECT_TRUE(Contains(text, "Usuario: ana"));

        // Codes as whole numbers, percentages in the regional format.
        const std::string nit =
            Scalar("SELECT CAST(NIT_EMPR AS INTEGER) FROM GN_EMPRE WHERE COD_EMPR = " + e);
        // The blank after the number does the same for the NIT, which could otherwise match the
        // start of a longer one.
        EXPECT_TRUE(LineWith(text, {"NIT: " + nit + " "})) << nit;
        // Two sample rows: one whose percentage has decimals, and one of exactly 100.
        for (const char* which : {"POR_UNDI <> ROUND(POR_UNDI)", "POR_UNDI = 100"}) {
            // The three queries below share this condition, order and limit, so that code,
            // contract and percentage describe one row of the report.
            const std::string where = " FROM NM_UNDIE WHERE COD_EMPR = " + e + " AND " + which +
                                      " ORDER BY COD_UNDI, COD_EMPL LIMIT 1";
            const std::string code = Scalar("SELECT CAST(COD_EMPL AS INTEGER)" + where);
            const std::string contract = Scalar("SELECT NRO_CONT" + where);
            // SQLite's printf writes a decimal point, as in "33.33 %", while the report follows
            // the regional settings, so the expected text is converted before the search.
            const std::string percent = testing_support::Localized(
                Scalar("SELECT printf('%.2f', POR_UNDI)" + where) + " %");
            ASSERT_FALSE(code.empty()) << which;
            // The blanks around the values keep them whole: " 5.00 %" is not found inside "25.00
            // %", nor is the code "12 " found in "123 ".
            EXPECT_TRUE(LineWith(text, {code + " ", contract, " " + percent}))
                << code << " " << contract << " " << percent;
        }
    }
}

// The texts of a laid-out page, blanks squeezed, the preparation's date
// and time left out: what a reader finds whatever the sheet's scale.
std::multiset<std::string> PageLines(const std::string& text) {
    std::multiset<std::string> lines;
    for (const std::string& line : Lines(text)) {
        std::string squeezed;
        for (char c : line) {
            // A blank is kept just when text stands directly before it, so "  12   Ana  " becomes
            // "12 Ana " here and "12 Ana" after the loop below has cut the end.
            if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) {
                squeezed += c;
            }
        }
        while (!squeezed.empty() && squeezed.back() == ' ') {
            squeezed.pop_back();
        }
        // The whole line is dropped when it holds one of these labels, together with anything else
        // laid out on it.
        if (!squeezed.empty() && !Contains(squeezed, "Fecha:") && !Contains(squeezed, "Hora:")) {
            lines.insert(squeezed);
        }
    }
    return lines;
}

// Prints pages 2 and 3 on landscape sheets and compares them with the same pages of the PDF
// report, which serves as the reference.
TEST_F(Program, PrintingWithoutAWindowKeepsEveryRowOfThePagesAsked) {
    const std::string pdf = Path("reporte.pdf");
    ASSERT_EQ(Rrhh({"--db", database, "--company", "1", "--report-pdf", pdf}).status, 0);
    const std::string printed = Path("impreso.pdf");
    const Outcome run = Rrhh({"--db", database, "--company", "1", "--print", "--print-to", printed,
                              "--landscape", "--pages", "2-3"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string info = testing_support::PdfInfo(printed);
    EXPECT_TRUE(Contains(info, "Pages:           2\n")) << info;
    // PDF points are 72 to the inch, so this is 11 by 8.5 inches: wider than tall, as --landscape
    // asks.
    EXPECT_TRUE(Contains(info, "792 x 612 pts")) << info;
    for (int page : {2, 3}) {
        SCOPED_TRACE("page " + std::to_string(page));
        const std::multiset<std::string> expected = PageLines(PdfText(pdf, page, page));
        // The printed file starts at the first page asked for, so page 2 of the report is page 1
        // here and page 3 is page 2.
        const std::multiset<std::string> got = PageLines(PdfText(printed, page - 1, page - 1));
        EXPECT_EQ(got, expected);
        // Two empty pages would also compare equal. This check and the next make sure there was
        // something to compare.
        EXPECT_GT(expected.size(), 40u) << "a full page of rows";
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const std::string& l) {
            return Contains(l, "Usuario:");
        })) << "the footer";
    }

    // Copies, and a range the report does not have.
    const Outcome copies = Rrhh({"--db", database, "--company", "1", "--print", "--print-to",
                                 printed, "--pages", "1", "--copies", "3"});
    ASSERT_EQ(copies.status, 0) << copies.err;
    // One page in three copies gives three pages in the file, which replaces the two-page file of
    // the print before.
    EXPECT_TRUE(Contains(testing_support::PdfInfo(printed), "Pages:           3\n"));
    const Outcome outside = Rrhh({"--db", database, "--company", "1", "--print", "--print-to",
                                  Path("fuera.pdf"), "--pages", "900-901"});
    EXPECT_EQ(outside.status, 1);
    EXPECT_EQ(Lines(outside.err).size(), 1u) << outside.err;
    EXPECT_TRUE(outside.err.starts_with("rrhh: El reporte tiene ")) << outside.err;
    // The range is refused before anything is written, so no empty PDF stays behind.
    EXPECT_FALSE(fs::exists(Path("fuera.pdf")));
}

// Reads the exported rows back and adds them up per contract, so a percentage rounded or lost on
// its way to the file shows in a sum.
TEST_F(Program, TheDataAsCsvAddUpPerContractToWhatIsStored) {
    const std::string csv = Path("datos.csv");
    const Outcome run =
        Rrhh({"--db", database, "--company", "2", "--report-csv", csv, "--csv-format", "plain"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Read as raw bytes instead of through CsvRows, because the byte-order mark that CsvRows drops
    // is itself checked here.
    std::ifstream in(csv, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
    const std::vector<std::string> lines = Lines(bytes.substr(3));
    ASSERT_FALSE(lines.empty());
    // The file ends its lines with CR LF, and Lines takes off just the LF, so the CR is still part
    // of the header line.
    EXPECT_EQ(lines[0],
              "Empresa,Unidad,Nombre de la Unidad,Identificación,Nombre del Empleado,"
              "Nro. Cont.,Porcentaje\r");
    // One line is the header, so a file of 11 lines holds 10 rows.
    EXPECT_EQ(std::to_string(lines.size() - 1),
              Scalar("SELECT COUNT(*) FROM NM_UNDIE WHERE COD_EMPR = 2"));

    // Per contract: the percentages read back (a point, whatever the
    // locale) add up to the stored sum.
    const rtl::FormatSettings point{u'.', u','};
    std::map<std::string, long double> sums;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = CsvFields(lines[i]);
        ASSERT_EQ(fields.size(), 7u) << lines[i];
        EXPECT_EQ(fields[0], "2");
        // The key is employee and contract, as in "123/A1", so the shares of one contract in
        // several units fall into one sum.
        sums[fields[3] + "/" + fields[5]] += rtl::StrToFloat(rtl::FromUtf8(fields[6]), point);
    }
    const std::string contracts = Scalar(
        "SELECT COUNT(*) FROM (SELECT DISTINCT COD_EMPL, NRO_CONT FROM NM_UNDIE WHERE "
        "COD_EMPR = 2)");
    // As many keys as stored contracts: a contract missing from the file, or one whose code was
    // written in two ways, changes this number.
    EXPECT_EQ(std::to_string(sums.size()), contracts);
    for (const auto& [key, sum] : sums) {
        // The employee's code is a number and holds no slash, so the first slash is the separator,
        // and a contract number with a slash of its own stays whole.
        const size_t slash = key.find('/');
        const std::string stored = Scalar(
            "SELECT printf('%.9f', SUM(POR_UNDI)) FROM NM_UNDIE WHERE COD_EMPR = 2 AND COD_EMPL "
            "= " +
            key.substr(0, slash) + " AND NRO_CONT = '" + key.substr(slash + 1) + "'");
        // The tolerance allows for binary fractions but not for rounded output: three shares
        // written as 33.33 add up to 99.99, which is 0.01 away from a stored 100.
        EXPECT_NEAR(static_cast<double>(sum),
                    static_cast<double>(rtl::StrToFloat(rtl::FromUtf8(stored), point)), 1e-9)
            << key;
    }
}

TEST_F(Program, FirstRunCreatesTheDemoDatabaseInTheDataFolder) {
    REQUIRE_TOOL("pdftotext");
    const fs::path data = folder / "xdg";
    const std::string pdf = Path("reporte.pdf");
    // No --db is given, so the program picks its default place. XDG_DATA_HOME puts that place
    // inside the test's folder, away from the real data of whoever runs the tests.
    const Outcome run = Rrhh({"--report-pdf", pdf}, {{"XDG_DATA_HOME", data.string()}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string created = (data / "rrhh" / "nomina.db").string();
    ASSERT_TRUE(fs::exists(created));
    EXPECT_EQ(SqliteScalar(created, "SELECT COUNT(*) FROM GN_EMPRE"), "3");
    // Company 1 is the one selected when none is named.
    EXPECT_TRUE(Contains(PdfText(pdf), SqliteScalar(created,
                                                    "SELECT TRIM(NOM_EMPR) FROM "
                                                    "GN_EMPRE WHERE COD_EMPR = 1")));

    // The second run uses it as it is.
    SqliteExec(created, "DELETE FROM NM_UNDIE WHERE COD_EMPR = 1");
    ASSERT_EQ(Rrhh({"--report-pdf", pdf}, {{"XDG_DATA_HOME", data.string()}}).status, 0);
    EXPECT_TRUE(Contains(PdfText(pdf), "Número de Registros de Detalle: 0"));
}

// A first run killed while it makes the demo database leaves either no
// database (the next run makes it) or a complete one, never an empty file
// the program would refuse from then on.
TEST_F(Program, AFirstRunKilledWhileMakingTheDatabaseLeavesNoHalfDatabase) {
    const fs::path data = folder / "xdg";
    const std::string created = (data / "rrhh" / "nomina.db").string();
    // The fixed seed repeats the same series of delays from run to run. Where a kill lands in the
    // program's work still depends on the speed of the machine.
    std::mt19937 random(7);
    int complete = 0;
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Each trial needs a true first run, without the database that the trial before left
        // complete.
        fs::remove_all(data);
        {
            // Started as a child process instead of through Rrhh, which hands back an outcome once
            // the program has ended and so leaves no moment to kill it.
            testing_support::ChildProcess first(RRHH_PROGRAM, {"--report-pdf", Path("r.pdf")},
                                                {{"XDG_DATA_HOME", data.string()},
                                                 {"XDG_RUNTIME_DIR", (folder / "run").string()},
                                                 {"QT_QPA_PLATFORM", "offscreen"}});
            // Between 0 and 40 milliseconds, so that the kills are spread over the start of the
            // program and the making of the database.
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
            first.Signal(SIGKILL);
            // The child must be gone before the file is looked at, or its state could still change
            // between the checks.
            first.Wait();
        }
        // A file under the final name must be complete, with its three companies. No file at all
        // is just as good a result.
        if (fs::exists(created)) {
            ++complete;
            EXPECT_EQ(SqliteScalar(created, "SELECT COUNT(*) FROM GN_EMPRE"), "3");
        }
        // Whichever state the kill left, the next ordinary run has to succeed with it.
        const Outcome next =
            Rrhh({"--report-pdf", Path("r.pdf")}, {{"XDG_DATA_HOME", data.string()}});
        EXPECT_EQ(next.status, 0) << next.err;
    }
    // Printed and not checked, since the number depends on timing. It tells whether the delays
    // reached both outcomes on this machine.
    std::printf("%d of 12 killed first runs had put the database in place\n", complete);
}

// Company 1 is a default and not a requirement: a run that names no company works without it,
// while a run that asks for it by number fails.
TEST_F(Program, WithoutCompanyOneAllCompaniesAreSelected) {
    const std::string db = Path("otra.db");
    ASSERT_EQ(Rrhh({"--db", db, "--create-db", "empty"}).status, 0);
    // The empty database has the tables but no company, so this row makes company 2 the one
    // company there is.
    SqliteExec(db,
               "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) "
               "VALUES (2, 'E2', 'Segunda', 1)");
    EXPECT_EQ(Rrhh({"--db", db, "--report-pdf", Path("r.pdf")}).status, 0);
    const Outcome named = Rrhh({"--db", db, "--company", "1", "--report-pdf", Path("r.pdf")});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "rrhh: La empresa 1 no existe\n");
}

TEST_F(Program, CreateDbFillsANewDatabaseAndRefusesOneThatHasTheTables) {
    // The folder "nueva" does not exist yet, so the program has to make it along with the file.
    const std::string small = Path("nueva/small.db");
    const Outcome created = Rrhh({"--db", small, "--create-db", "small"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_TRUE(Contains(created.out, small));
    EXPECT_EQ(SqliteScalar(small, "SELECT COUNT(*) FROM GN_EMPRE"), "3");
    EXPECT_EQ(SqliteScalar(small, "SELECT COUNT(*) FROM NM_CUDIS"), "40");
    EXPECT_EQ(SqliteScalar(small, "SELECT COUNT(*) FROM NM_CONTR"), "350");

    // Counted before the refused creation and compared after it. The second call asks for an empty
    // database, which would bring the count to 0 if it went through.
    const std::string rows = SqliteScalar(small, "SELECT COUNT(*) FROM NM_UNDIE");
    const Outcome again = Rrhh({"--db", small, "--create-db", "empty"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.starts_with("rrhh: El esquema ya existe")) << again.err;
    EXPECT_EQ(Lines(again.err).size(), 1u);
    EXPECT_EQ(SqliteScalar(small, "SELECT COUNT(*) FROM NM_UNDIE"), rows) << "nothing lost";

    const std::string empty = Path("empty.db");
    ASSERT_EQ(Rrhh({"--db", empty, "--create-db", "empty"}).status, 0);
    // A "0" also proves that the table exists, because SqliteScalar gives an empty string when the
    // statement cannot be prepared.
    EXPECT_EQ(SqliteScalar(empty, "SELECT COUNT(*) FROM NM_UNDIE"), "0");
    EXPECT_EQ(SqliteScalar(empty, "SELECT COUNT(*) FROM RR_NOTAS"), "0");
}

TEST_F(Program, FailuresStopWithOneLine) {
    const std::string missing = Path("no-existe.db");
    const std::string pdf = Path("r.pdf");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string message;  // the start of the error line
    };
    // Status 2 stands for a command line the program cannot accept, which is answered with the
    // usage as well. Status 1 stands for a valid command that fails while it is carried out, which
    // gets its one line and nothing more.
    const Case cases[] = {
        {"no database file",
         {"--db", missing, "--report-pdf", pdf},
         1,
         "rrhh: No existe la base de datos SQLite: " + missing},
        {"module missing",
         {"--db", database, "--module", Path("nada.so"), "--report-pdf", pdf},
         1,
         "rrhh: no se pudo cargar el módulo: " + Path("nada.so")},
        {"no such company",
         {"--db", database, "--company", "7", "--report-pdf", pdf},
         1,
         "rrhh: La empresa 7 no existe"},
        {"report file cannot be written",
         {"--db", database, "--report-pdf", Path("no/such/folder/r.pdf")},
         1,
         "rrhh: No se puede escribir"},
        {"unknown size",
         {"--db", missing, "--create-db", "huge"},
         2,
         "rrhh: --create-db necesita empty, small o large: huge"},
        {"create without a database",
         {"--create-db", "small"},
         2,
         "rrhh: --create-db necesita --db o --server"},
        {"unknown option", {"--bogus"}, 2, "rrhh: opción desconocida: --bogus"},
        {"option without value", {"--db"}, 2, "rrhh: --db necesita un valor"},
        {"two databases",
         {"--db", database, "--server", "postgresql:///x"},
         2,
         "rrhh: --db y --server no van juntos"},
        {"company not a number", {"--company", "uno"}, 2, "rrhh: --company necesita un número"},
        {"printer without print", {"--printer", "x"}, 2, "rrhh: --printer necesita --print"},
        {"landscape without print", {"--landscape"}, 2, "rrhh: --landscape necesita --print"},
        {"printer and file",
         {"--print", "--printer", "x", "--print-to", pdf},
         2,
         "rrhh: --printer y --print-to no van juntos"},
        {"pages backwards",
         {"--print", "--pages", "3-2"},
         2,
         "rrhh: --pages necesita un intervalo de páginas como 2-3: 3-2"},
        {"no copies", {"--print", "--copies", "0"}, 2, "rrhh: --copies necesita un número"},
        {"no such printer",
         {"--db", database, "--print", "--printer", "No Existe 42"},
         1,
         "rrhh: La impresora 'No Existe 42' no está disponible"},
        {"csv file cannot be written",
         {"--db", database, "--report-csv", Path("no/such/folder/r.csv")},
         1,
         "rrhh: No se puede escribir"},
        {"printing into a folder",
         {"--db", database, "--print", "--print-to", folder.string()},
         1,
         "rrhh: No se puede escribir '" + folder.string() + "': es una carpeta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Rrhh(c.args);
        EXPECT_EQ(run.status, c.status);
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_FALSE(lines.empty());
        // Compared as a prefix, because some messages go on after the part given in the table,
        // such as the one for a file that cannot be written.
        EXPECT_TRUE(lines[0].starts_with(c.message)) << lines[0];
        if (c.status == 1) {
            EXPECT_EQ(lines.size(), 1u) << run.err;
        } else {
            EXPECT_TRUE(Contains(run.err, "Uso: rrhh")) << "usage errors show the usage";
        }
        // Both paths are shared by several cases and must be absent after each one, so a file left
        // by an earlier case would make the later ones fail too.
        EXPECT_FALSE(fs::exists(pdf));
        EXPECT_FALSE(fs::exists(missing)) << "a named database is never created by a run";
    }
}

// A folder has no bytes to read as a file, so a fixed text takes their place. For a folder, equal
// results before and after mean just that it is still a folder.
std::string FileBytes(const std::string& path) {
    return fs::is_directory(path) ? std::string("(carpeta)") : ReadFile(path);
}

// Files that are not a payroll database: one Spanish line naming the file
// and what is wrong, the file as it was.
TEST_F(Program, ABadDatabaseGetsOneLineNamingTheFileAndStaysAsItWas) {
    const std::string text = Path("texto.db");
    {
        std::ofstream out(text);
        // This makes 2,900 bytes, well past the 100-byte header of an SQLite file, so the file is
        // refused for its content and not for being short.
        for (int i = 0; i < 100; ++i) {
            out << "esto no es una base de datos\n";
        }
    }
    const std::string empty = Path("vacio.db");
    // Opening the stream for writing creates the file, and the temporary closes it at once with
    // nothing in it. The braces matter: with parentheses the line would declare a variable named
    // empty.
    std::ofstream{empty};
    const std::string foreign = Path("otra.db");
    SqliteExec(foreign, "CREATE TABLE clientes (id INTEGER); INSERT INTO clientes VALUES (1)");
    const std::string folderDb = Path("carpeta.db");
    fs::create_directories(folderDb);
    // A payroll database whose schema runs another's SQL on every save.
    const std::string hostile = Path("hostil.db");
    // A copy of the valid demo database, so the required tables are present and the added trigger,
    // view and generated column are the sole reason to refuse it.
    fs::copy_file(database, hostile);
    SqliteExec(hostile,
               "CREATE TRIGGER duplica AFTER UPDATE ON NM_UNDIE BEGIN UPDATE NM_UNDIE SET "
               "POR_UNDI = POR_UNDI * 2 WHERE COD_EMPR = 2; END; CREATE VIEW resumen AS SELECT "
               "COD_EMPR, SUM(POR_UNDI) AS total FROM NM_UNDIE GROUP BY COD_EMPR; ALTER TABLE "
               "NM_UNDIE ADD COLUMN doble REAL GENERATED ALWAYS AS (POR_UNDI * 2) VIRTUAL");
    struct Case {
        const char* what;
        std::string file;
        std::string action;  // --report-pdf or --create-db
        std::string line;
    };
    const Case cases[] = {
        {"not a database", text, "--report-pdf",
         "rrhh: El archivo " + text + " no es una base de datos SQLite (file is not a database)"},
        {"an empty file", empty, "--report-pdf",
         "rrhh: El archivo " + empty + " está vacío: no es una base de datos de nómina"},
        {"another program's database", foreign, "--report-pdf",
         "rrhh: El archivo " + foreign +
             " no es una base de datos de nómina: le faltan las tablas NM_UNDIE, NM_CONTR, "
             "NM_CUDIS, BI_EMPLE, GN_EMPRE, RR_NOTAS"},
        {"a database with another's triggers, views and generated columns", hostile, "--report-pdf",
         "rrhh: El archivo " + hostile +
             " no es una base de datos de nómina: tiene objetos que el programa no crea (columna "
             "generada NM_UNDIE.doble, disparador duplica, vista resumen)"},
        {"a folder", folderDb, "--report-pdf",
         "rrhh: No se pudo abrir la base de datos " + folderDb + " (unable to open database file)"},
        {"creating in another program's database", foreign, "--create-db",
         "rrhh: El archivo " + foreign +
             " ya tiene otras tablas (clientes): no es una base de datos de nómina y no se creó "
             "nada"},
        {"creating in a file that is not a database", text, "--create-db",
         "rrhh: El archivo " + text + " no es una base de datos SQLite (file is not a database)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, since the text file and the foreign database appear twice,
        // once for a report and once for --create-db.
        const std::string before = FileBytes(c.file);
        // The argument after the action depends on it: --create-db takes a size, --report-pdf the
        // path of the file to write.
        const Outcome run =
            Rrhh({"--db", c.file, c.action, c.action == "--create-db" ? "small" : Path("r.pdf")});
        EXPECT_EQ(run.status, 1);
        // Equality on the whole error output checks the wording and, at the same time, that
        // nothing follows the one line.
        EXPECT_EQ(run.err, c.line + "\n");
        EXPECT_TRUE(FileBytes(c.file) == before) << "the file changed";
        // SQLite keeps a "-wal" file beside a database in write-ahead mode. One left here would
        // mean the refused run had begun to work with the file.
        EXPECT_FALSE(fs::exists(c.file + "-wal"));
        EXPECT_FALSE(fs::exists(Path("r.pdf")));
    }
}

// A database the user may only read (a read-only mount, another user's
// file): the report is still printed, and nothing is written.
TEST_F(Program, AReadOnlyDatabaseStillPrintsItsReport) {
    REQUIRE_TOOL("pdftotext");
    const fs::path ro = folder / "solo-lectura";
    fs::create_directories(ro);
    const std::string file = (ro / "nomina.db").string();
    const std::string name = Scalar("SELECT TRIM(NOM_EMPR) FROM GN_EMPRE WHERE COD_EMPR = 1");
    fs::copy_file(database, file);
    const std::string before = FileBytes(file);
    chmod(file.c_str(), 0444);
    // The folder loses its write permission too, because SQLite creates its journal and
    // shared-memory files next to the database and not inside it.
    chmod(ro.c_str(), 0555);
    // The report goes to "salida", the folder RrhhAsReader makes writable for the user it runs the
    // program as.
    const std::string pdf = Path("salida/reporte.pdf");
    const Outcome run = RrhhAsReader({"--db", file, "--report-pdf", pdf});
    // Restored before the assertions, which can end the test early. TearDown adds permissions to
    // the top folder alone, and without write permission here an ordinary user could not delete
    // the file inside.
    chmod(ro.c_str(), 0755);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(PdfText(pdf), name));
    EXPECT_TRUE(FileBytes(file) == before) << "the file changed";
    EXPECT_FALSE(fs::exists(file + "-wal"));
    EXPECT_FALSE(fs::exists(file + "-shm"));
}

// The same through the module, as the window uses it: the contract's split
// shows, and a save is refused with a clear message that stores nothing.
TEST_F(Program, AReadOnlyDatabaseShowsItsDataAndRefusesASave) {
    const fs::path ro = folder / "solo-lectura";
    fs::create_directories(ro);
    const std::string file = (ro / "nomina.db").string();
    // One text holds both halves of the key, such as "123|A1". The two lines below cut it at the
    // first bar into the employee's code and the contract number.
    const std::string contract = Scalar(
        "SELECT CAST(COD_EMPL AS INTEGER) || '|' || NRO_CONT FROM NM_UNDIE WHERE COD_EMPR = 1 "
        "ORDER BY 1 LIMIT 1");
    const double employee = testing_support::CNumber(contract.substr(0, contract.find('|')));
    const std::string number = contract.substr(contract.find('|') + 1);
    // The stored split as a single text of unit=percentage pairs. The same query runs on the copy
    // at the end, so a change to one share would show.
    const std::string stored =
        Scalar("SELECT GROUP_CONCAT(COD_UNDI || '=' || POR_UNDI) FROM NM_UNDIE WHERE NRO_CONT = '" +
               number + "'");
    fs::copy_file(database, file);
    db::ConnectionParams params;
    params.protocol = u"sqlite";
    params.server = rtl::FromUtf8(file);
    {
        // Declared before the session, so it is destroyed after it: the file stays read-only for
        // as long as the session is open.
        testdb::ReadOnlyAccess readOnly(file);
        testing_support::ModuleSession session(params, 1, "ana");
        session.GoToContract(employee, number);
        std::vector<std::string> percentages = session.Percentages();
        ASSERT_FALSE(percentages.empty());
        EXPECT_EQ(session.Total(), testing_support::Localized("100") + " %");
        // Moves the whole share to the last unit: a split of 60 and 40 becomes 0 and 100. The
        // total stays at 100, so the values still form a full split when the save is tried.
        for (std::string& p : percentages) {
            p = "0";
        }
        percentages.back() = "100";
        session.TypePercentages(percentages);
        // The save has to throw. Returning normally reaches ADD_FAILURE, and an exception of an
        // unrelated type is not caught here and fails the test as well.
        try {
            session.Dm().GuardarEmpleado();
            ADD_FAILURE() << "saved";
        } catch (const rtl::EDatabaseError& e) {
            EXPECT_EQ(rtl::ToUtf8(e.Message()),
                      "No se puede guardar: el archivo " + file +
                          " solo se puede leer (el archivo o su carpeta no admiten escritura para "
                          "este usuario)");
        }
    }
    // Read from the file on a separate connection once the session is closed, so this shows what
    // is stored and not what the session still held in memory.
    EXPECT_EQ(SqliteScalar(file,
                           "SELECT GROUP_CONCAT(COD_UNDI || '=' || POR_UNDI) FROM NM_UNDIE "
                           "WHERE NRO_CONT = '" +
                               number + "'"),
              stored);
}

}  // namespace
