// The rrhh program run as a user runs it: batch report, database creation
// and the errors it stops with, on real SQLite files and PostgreSQL.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "Process.h"
#include "Regional.h"
#include "ServerTestDatabase.h"
#include "Tools.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"
#include "server/Backend.h"
#include "server/DatabaseCreation.h"

namespace {

namespace fs = std::filesystem;
using shell_test::Lines;
using shell_test::Outcome;
using testing_support::PdfText;

// A query on its own connection to a SQLite file; the first column of the
// first row as text.
std::string SqliteScalar(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr) {
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

void SqliteExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A group header of the report: the label, blanks, then the unit.
bool HasGroup(const std::string& text, const std::string& unit) {
    const std::string label = "Unidad de Negocio:";
    for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
        const size_t start = text.find_first_not_of(' ', at + label.size());
        if (start != std::string::npos && text.compare(start, unit.size(), unit) == 0) {
            return true;
        }
    }
    return false;
}

// A line of the laid-out text that holds every part, in this order.
bool LineWith(const std::string& text, const std::vector<std::string>& parts) {
    for (const std::string& line : Lines(text)) {
        size_t at = 0;
        bool all = true;
        for (const std::string& part : parts) {
            at = line.find(part, at);
            if (at == std::string::npos) {
                all = false;
                break;
            }
            at += part.size();
        }
        if (all) {
            return true;
        }
    }
    return false;
}

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        folder = fs::temp_directory_path() /
                 ("rrhh_program_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        fs::create_directories(folder / "run");
        // Qt wants a private runtime folder; without one it warns on stderr.
        chmod((folder / "run").c_str(), 0700);
        database = (folder / "nomina.db").string();
        server::CreateFreshSqliteDatabase(database, server::DemoSize::Small);
    }
    void TearDown() override { fs::remove_all(folder); }

    // A batch run needs no display: no platform chosen, none to connect to.
    Outcome Rrhh(const std::vector<std::string>& args,
                 std::map<std::string, std::string> env = {}) {
        env.emplace("XDG_RUNTIME_DIR", (folder / "run").string());
        env.emplace("QT_QPA_PLATFORM", "");
        env.emplace("DISPLAY", "");
        env.emplace("WAYLAND_DISPLAY", "");
        return shell_test::RunProgram(RRHH_PROGRAM, args, env);
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    std::string Scalar(const std::string& sql) const { return SqliteScalar(database, sql); }

    fs::path folder;
    std::string database;
};

TEST_F(Program, BatchReportOfEachCompanyReadsBackFromThePdf) {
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
        EXPECT_TRUE(Contains(text, "Número de Registros de Detalle: " + count + "\n")) << count;
        EXPECT_TRUE(Contains(text, "Usuario: ana"));

        // Codes as whole numbers, percentages in the regional format.
        const std::string nit =
            Scalar("SELECT CAST(NIT_EMPR AS INTEGER) FROM GN_EMPRE WHERE COD_EMPR = " + e);
        EXPECT_TRUE(LineWith(text, {"NIT: " + nit + " "})) << nit;
        for (const char* which : {"POR_UNDI <> ROUND(POR_UNDI)", "POR_UNDI = 100"}) {
            const std::string where = " FROM NM_UNDIE WHERE COD_EMPR = " + e + " AND " + which +
                                      " ORDER BY COD_UNDI, COD_EMPL LIMIT 1";
            const std::string code = Scalar("SELECT CAST(COD_EMPL AS INTEGER)" + where);
            const std::string contract = Scalar("SELECT NRO_CONT" + where);
            const std::string percent = testing_support::Localized(
                Scalar("SELECT printf('%.2f', POR_UNDI)" + where) + " %");
            ASSERT_FALSE(code.empty()) << which;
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
            if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) {
                squeezed += c;
            }
        }
        while (!squeezed.empty() && squeezed.back() == ' ') {
            squeezed.pop_back();
        }
        if (!squeezed.empty() && !Contains(squeezed, "Fecha:") && !Contains(squeezed, "Hora:")) {
            lines.insert(squeezed);
        }
    }
    return lines;
}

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
    EXPECT_TRUE(Contains(info, "792 x 612 pts")) << info;
    for (int page : {2, 3}) {
        SCOPED_TRACE("page " + std::to_string(page));
        const std::multiset<std::string> expected = PageLines(PdfText(pdf, page, page));
        const std::multiset<std::string> got = PageLines(PdfText(printed, page - 1, page - 1));
        EXPECT_EQ(got, expected);
        EXPECT_GT(expected.size(), 40u) << "a full page of rows";
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                [](const std::string& l) { return Contains(l, "Usuario:"); }))
            << "the footer";
    }

    // Copies, and a range the report does not have.
    const Outcome copies = Rrhh({"--db", database, "--company", "1", "--print", "--print-to",
                                 printed, "--pages", "1", "--copies", "3"});
    ASSERT_EQ(copies.status, 0) << copies.err;
    EXPECT_TRUE(Contains(testing_support::PdfInfo(printed), "Pages:           3\n"));
    const Outcome outside = Rrhh({"--db", database, "--company", "1", "--print", "--print-to",
                                  Path("fuera.pdf"), "--pages", "900-901"});
    EXPECT_EQ(outside.status, 1);
    EXPECT_EQ(Lines(outside.err).size(), 1u) << outside.err;
    EXPECT_TRUE(outside.err.starts_with("rrhh: El reporte tiene ")) << outside.err;
    EXPECT_FALSE(fs::exists(Path("fuera.pdf")));
}

TEST_F(Program, TheDataAsCsvAddUpPerContractToWhatIsStored) {
    const std::string csv = Path("datos.csv");
    const Outcome run = Rrhh({"--db", database, "--company", "2", "--report-csv", csv});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(csv, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
    const std::vector<std::string> lines = Lines(bytes.substr(3));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Empresa,Unidad,Nombre de la Unidad,Identificación,Nombre del Empleado,"
                        "Nro. Cont.,Porcentaje\r");
    EXPECT_EQ(std::to_string(lines.size() - 1),
              Scalar("SELECT COUNT(*) FROM NM_UNDIE WHERE COD_EMPR = 2"));

    // Per contract: the percentages read back (a point, whatever the
    // locale) add up to the stored sum.
    const rtl::FormatSettings point{u'.', u','};
    std::map<std::string, long double> sums;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        std::string field;
        bool quoted = false;
        for (char c : lines[i]) {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                fields.push_back(field);
                field.clear();
            } else if (c != '\r') {
                field += c;
            }
        }
        fields.push_back(field);
        ASSERT_EQ(fields.size(), 7u) << lines[i];
        EXPECT_EQ(fields[0], "2");
        sums[fields[3] + "/" + fields[5]] += rtl::StrToFloat(rtl::FromUtf8(fields[6]), point);
    }
    const std::string contracts =
        Scalar("SELECT COUNT(*) FROM (SELECT DISTINCT COD_EMPL, NRO_CONT FROM NM_UNDIE WHERE "
               "COD_EMPR = 2)");
    EXPECT_EQ(std::to_string(sums.size()), contracts);
    for (const auto& [key, sum] : sums) {
        const size_t slash = key.find('/');
        const std::string stored = Scalar(
            "SELECT printf('%.9f', SUM(POR_UNDI)) FROM NM_UNDIE WHERE COD_EMPR = 2 AND COD_EMPL = " +
            key.substr(0, slash) + " AND NRO_CONT = '" + key.substr(slash + 1) + "'");
        EXPECT_NEAR(static_cast<double>(sum),
                    static_cast<double>(rtl::StrToFloat(rtl::FromUtf8(stored), point)), 1e-9)
            << key;
    }
}

TEST_F(Program, FirstRunCreatesTheDemoDatabaseInTheDataFolder) {
    const fs::path data = folder / "xdg";
    const std::string pdf = Path("reporte.pdf");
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

TEST_F(Program, WithoutCompanyOneAllCompaniesAreSelected) {
    const std::string db = Path("otra.db");
    ASSERT_EQ(Rrhh({"--db", db, "--create-db", "empty"}).status, 0);
    SqliteExec(db,
               "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) "
               "VALUES (2, 'E2', 'Segunda', 1)");
    EXPECT_EQ(Rrhh({"--db", db, "--report-pdf", Path("r.pdf")}).status, 0);
    const Outcome named = Rrhh({"--db", db, "--company", "1", "--report-pdf", Path("r.pdf")});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "rrhh: La empresa 1 no existe\n");
}

TEST_F(Program, CreateDbFillsANewDatabaseAndRefusesOneThatHasTheTables) {
    const std::string small = Path("nueva/small.db");
    const Outcome created = Rrhh({"--db", small, "--create-db", "small"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_TRUE(Contains(created.out, small));
    EXPECT_EQ(SqliteScalar(small, "SELECT COUNT(*) FROM GN_EMPRE"), "3");
    EXPECT_EQ(SqliteScalar(small, "SELECT COUNT(*) FROM NM_CUDIS"), "40");
    EXPECT_EQ(SqliteScalar(small, "SELECT COUNT(*) FROM NM_CONTR"), "350");

    const std::string rows = SqliteScalar(small, "SELECT COUNT(*) FROM NM_UNDIE");
    const Outcome again = Rrhh({"--db", small, "--create-db", "empty"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.starts_with("rrhh: El esquema ya existe")) << again.err;
    EXPECT_EQ(Lines(again.err).size(), 1u);
    EXPECT_EQ(SqliteScalar(small, "SELECT COUNT(*) FROM NM_UNDIE"), rows) << "nothing lost";

    const std::string empty = Path("empty.db");
    ASSERT_EQ(Rrhh({"--db", empty, "--create-db", "empty"}).status, 0);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Rrhh(c.args);
        EXPECT_EQ(run.status, c.status);
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines[0].starts_with(c.message)) << lines[0];
        if (c.status == 1) {
            EXPECT_EQ(lines.size(), 1u) << run.err;
        } else {
            EXPECT_TRUE(Contains(run.err, "Uso: rrhh")) << "usage errors show the usage";
        }
        EXPECT_FALSE(fs::exists(pdf));
        EXPECT_FALSE(fs::exists(missing)) << "a named database is never created by a run";
    }
}

// ---- PostgreSQL

#define REQUIRE_POSTGRES() REQUIRE_BACKEND(::testdb::Kind::PostgreSQL)

std::string PgText(server::Backend& backend, const std::string& sql) {
    const db::DataPacket packet = backend.Query(rtl::FromUtf8(sql), {});
    return packet.rows.empty() ? std::string() : rtl::ToUtf8(packet.rows[0][0].AsString());
}

TEST_F(Program, PostgresBatchReportAndAWrongPasswordThatIsNeverShown) {
    REQUIRE_POSTGRES();
    auto pg = testdb::TestDatabase::Create(testdb::Kind::PostgreSQL, server::DemoSize::Small);
    const db::ConnectionParams& p = pg->Params();
    const std::string uri = rtl::ToUtf8(p.server);
    const std::string user = rtl::ToUtf8(p.user);
    const std::string pdf = Path("pg.pdf");
    // libpq takes the password from the environment, as a user's session would.
    const std::map<std::string, std::string> goodEnv = {{"PGPASSWORD", rtl::ToUtf8(p.password)},
                                                        {"PGPASSFILE", Path("no-pgpass")}};

    const Outcome run = Rrhh({"--server", uri, "--user", user, "--report-pdf", pdf}, goodEnv);
    ASSERT_EQ(run.status, 0) << run.err;
    auto direct = server::OpenBackend(p);
    const std::string text = PdfText(pdf);
    EXPECT_TRUE(Contains(text, PgText(*direct,
                                      "SELECT TRIM(NOM_EMPR) FROM GN_EMPRE "
                                      "WHERE COD_EMPR = 1")));
    EXPECT_TRUE(Contains(
        text, "Número de Registros de Detalle: " + PgText(*direct,
                                                          "SELECT CAST(COUNT(*) AS TEXT) FROM "
                                                          "NM_UNDIE WHERE COD_EMPR = 1")));

    const Outcome again = Rrhh({"--server", uri, "--user", user, "--create-db", "small"}, goodEnv);
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.starts_with("rrhh: El esquema ya existe")) << again.err;

    const std::string wrong = "Clave-Equivocada-7391";
    fs::remove(pdf);
    const Outcome refused = Rrhh({"--server", uri, "--user", user, "--report-pdf", pdf},
                                 {{"PGPASSWORD", wrong}, {"PGPASSFILE", Path("no-pgpass")}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
    EXPECT_TRUE(refused.err.starts_with("rrhh: No se pudo conectar con PostgreSQL")) << refused.err;
    EXPECT_TRUE(Contains(refused.err, "password authentication failed")) << refused.err;
    EXPECT_FALSE(Contains(refused.err + refused.out, wrong));
    EXPECT_FALSE(fs::exists(pdf));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The clerks' role reads what the module shows and writes only the splits
// and the notes.
TEST_F(Program, ClerkRoleMayReadTheListsAndWriteOnlySplitsAndNotes) {
    REQUIRE_POSTGRES();
    auto pg = testdb::TestDatabase::Create(testdb::Kind::PostgreSQL, server::DemoSize::Small);
    auto admin = server::OpenBackend(pg->Params());
    const std::string script = ReadFile(RRHH_SOURCE_DIR "/scripts/pg-clerk-role.sql");
    ASSERT_FALSE(script.empty());
    admin->ExecuteScript(script);
    admin->ExecuteScript(script);  // a second run changes nothing

    const std::string clerk = "clerk_" + std::to_string(getpid());
    const std::string password = "clave-" + std::to_string(getpid()) + "-" + clerk;
    admin->ExecuteUncached("DROP ROLE IF EXISTS " + clerk);
    admin->ExecuteUncached("CREATE ROLE " + clerk + " LOGIN PASSWORD '" + password +
                           "' IN ROLE rrhh_clerk");
    struct DropRole {
        server::Backend& admin;
        std::string role;
        ~DropRole() {
            try {
                admin.ExecuteUncached("DROP ROLE IF EXISTS " + role);
            } catch (const rtl::Exception&) {
            }
        }
    } dropRole{*admin, clerk};

    db::ConnectionParams asClerk = pg->Params();
    asClerk.user = rtl::FromUtf8(clerk);
    asClerk.password = rtl::FromUtf8(password);
    auto backend = server::OpenBackend(asClerk);
    EXPECT_EQ(PgText(*backend, "SELECT CURRENT_USER"), clerk);

    for (const char* table :
         {"NM_CONTR", "NM_CUDIS", "BI_EMPLE", "GN_EMPRE", "NM_UNDIE", "RR_NOTAS"}) {
        SCOPED_TRACE(table);
        EXPECT_NO_THROW(
            backend->ExecuteUncached(std::string("SELECT * FROM ") + table + " LIMIT 1"));
    }

    // Writes that are allowed: each touches its one row.
    const char* allowed[] = {
        "INSERT INTO NM_UNDIE (ACT_USUA, ACT_ESTA, COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, "
        "POR_UNDI) VALUES ('ana', 'M', 1, 1, 'ROL-1', 1, 100)",
        "UPDATE NM_UNDIE SET POR_UNDI = 50 WHERE NRO_CONT = 'ROL-1'",
        "DELETE FROM NM_UNDIE WHERE NRO_CONT = 'ROL-1'",
        "INSERT INTO RR_NOTAS (NOT_FORM, NOT_CLAV, NOT_USUA, NOT_HORA, NOT_TEXT) "
        "VALUES ('F', 'K', 'ana', CURRENT_TIMESTAMP, 'nota')",
        "UPDATE RR_NOTAS SET NOT_TEXT = 'otra' WHERE NOT_CLAV = 'K'",
        "DELETE FROM RR_NOTAS WHERE NOT_CLAV = 'K'",
    };
    for (const char* sql : allowed) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(backend->ExecuteUncached(sql), 1);
    }

    for (const char* table : {"NM_CONTR", "NM_CUDIS", "BI_EMPLE", "GN_EMPRE"}) {
        const std::string t = table;
        const std::string writes[] = {
            "INSERT INTO " + t + " SELECT * FROM " + t + " LIMIT 1",
            "UPDATE " + t + " SET COD_EMPR = COD_EMPR",
            "DELETE FROM " + t,
            "TRUNCATE " + t,
        };
        for (const std::string& sql : writes) {
            SCOPED_TRACE(sql);
            try {
                backend->ExecuteUncached(sql);
                ADD_FAILURE() << "the clerk could write";
            } catch (const rtl::EDatabaseError& e) {
                EXPECT_TRUE(Contains(rtl::ToUtf8(e.Message()), "permission denied"))
                    << rtl::ToUtf8(e.Message());
            }
        }
    }
    EXPECT_EQ(PgText(*admin, "SELECT CAST(COUNT(*) AS TEXT) FROM GN_EMPRE"), "3");

    // And the program runs on it as the clerk.
    const Outcome run = Rrhh({"--server", rtl::ToUtf8(asClerk.server), "--user", clerk,
                              "--report-pdf", Path("clerk.pdf")},
                             {{"PGPASSWORD", password}, {"PGPASSFILE", Path("no-pgpass")}});
    EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
