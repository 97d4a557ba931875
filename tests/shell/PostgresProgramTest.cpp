// The rrhh program on the private PostgreSQL server: the batch report, the
// passwords it never repeats, and the clerks' role.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ModuleSession.h"
#include "ProgramFixture.h"
#include "Regional.h"
#include "ServerTestDatabase.h"
#include "Tools.h"
#include "data/DNmUndie.h"
#include "forms/UNmUndie.h"
#include "host/QComponentes.h"
#include "host/QHistorial.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

namespace {

namespace fs = std::filesystem;
using namespace shell_test;
using testing_support::PdfText;

#define REQUIRE_POSTGRES() REQUIRE_BACKEND(::testdb::Kind::PostgreSQL)

// Whether `text` shows `secret` or a good part of it (a server may cut what
// it repeats).
bool Shows(const std::string& text, const std::string& secret) {
    const size_t part = std::min<size_t>(secret.size(), 10);
    for (size_t at = 0; at + part <= secret.size(); ++at) {
        if (text.find(secret.substr(at, part)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(Program, PostgresBatchReportAndAWrongPasswordThatIsNeverShown) {
    REQUIRE_POSTGRES();
    REQUIRE_TOOL("pdftotext");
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

// Wherever a password comes from, and whatever libpq or the server says
// about the connection, the program's output never holds it.
TEST_F(Program, NoPasswordEverAppearsInWhatTheProgramSays) {
    REQUIRE_POSTGRES();
    const db::ConnectionParams p = *testdb::PostgresFromEnvironment();
    const std::string uri = rtl::ToUtf8(p.server);  // postgresql:///db?host=/socket
    const std::string user = rtl::ToUtf8(p.user);
    const std::string right = rtl::ToUtf8(p.password);
    const std::string query = uri.substr(uri.find('?'));
    const std::string refusal =
        "rrhh: La dirección del servidor PostgreSQL lleva una contraseña y no se usó";
    // A ~/.pgpass that holds the right password for every database.
    const std::string pgpass = Path("pgpass");
    {
        std::ofstream out(pgpass);
        out << "*:*:*:" << user << ":" << right << "\n";
    }
    fs::permissions(pgpass, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        const char* what;
        std::string uri;
        std::map<std::string, std::string> env;
        std::vector<std::string> secrets;  // none of them may appear
        std::string starts;                // the error line
    };
    const std::map<std::string, std::string> noPass = {{"PGPASSFILE", Path("no-pgpass")}};
    auto with = [&](std::map<std::string, std::string> env) {
        env.emplace("PGPASSFILE", Path("no-pgpass"));
        return env;
    };
    const Case cases[] = {
        {"malformed percent-encoding",
         "postgresql://" + user + ":Top%ZZSecret@/rrhh_test" + query,
         noPass,
         {"Top%ZZSecret"},
         refusal},
        {"percent-encoded password",
         "postgresql://" + user + ":Top%41Secret@/rrhh_test" + query,
         noPass,
         {"Top%41Secret", "TopASecret"},
         refusal},
        {"password as a query parameter",
         uri + "&password=TopSecret",
         noPass,
         {"TopSecret"},
         refusal},
        {"password in key=value form",
         "dbname=rrhh_test password='Top Secret' " + query.substr(1),
         noPass,
         {"Top Secret"},
         refusal},
        {"wrong host, password from PGPASSWORD",
         "postgresql:///rrhh_test?host=" + Path("nada"),
         with({{"PGPASSWORD", right}}),
         {right},
         "rrhh: No se pudo conectar con PostgreSQL"},
        {"wrong password from PGPASSWORD",
         uri,
         with({{"PGPASSWORD", "Equivocada-4711"}}),
         {"Equivocada-4711"},
         "rrhh: No se pudo conectar con PostgreSQL"},
        // The server repeats the database's name, which here is the
        // password: masked by its value, whatever the message.
        {"the server repeating PGPASSWORD's value",
         "postgresql:///" + right + query,
         with({{"PGPASSWORD", right}}),
         {right},
         "rrhh: No se pudo conectar con PostgreSQL"},
        {"the server repeating ~/.pgpass's value",
         "postgresql:///" + right + query,
         {{"PGPASSFILE", pgpass}},
         {right},
         "rrhh: No se pudo conectar con PostgreSQL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run =
            Rrhh({"--server", c.uri, "--user", user, "--report-pdf", Path("r.pdf")}, c.env);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(run.err.starts_with(c.starts)) << run.err;
        for (const std::string& secret : c.secrets) {
            EXPECT_FALSE(Shows(run.err + run.out, secret)) << run.err;
        }
        EXPECT_FALSE(fs::exists(Path("r.pdf")));
    }
}

// ---- The clerks' role

struct Refusal {
    std::string sql;
    const char* says;  // a part of the server's refusal
};

// Runs `sql` as the clerk inside a transaction of its own (LOCK needs
// one); the refusal's text, or empty when it ran.
std::string Refused(server::Backend& clerk, const std::string& sql) {
    std::string message;
    clerk.Begin();
    try {
        clerk.ExecuteUncached(sql);
    } catch (const rtl::EDatabaseError& e) {
        message = rtl::ToUtf8(e.Message());
    }
    clerk.Rollback();
    return message;
}

// The clerks' role may do what the module does and no more; the module's
// every path works as a clerk.
TEST_F(Program, ClerkRoleMayDoWhatTheModuleDoesAndNoMore) {
    REQUIRE_POSTGRES();
    REQUIRE_TOOL("pdftotext");
    auto pg = testdb::TestDatabase::Create(testdb::Kind::PostgreSQL, server::DemoSize::Small);
    auto admin = server::OpenBackend(pg->Params());
    const std::string schema = PgText(*admin, "SELECT current_schema()");
    const std::string views = schema + "_clerk";
    // As a database made before PostgreSQL 15: everybody may create here.
    admin->ExecuteUncached("GRANT CREATE ON SCHEMA " + schema + " TO PUBLIC");
    // And before the history of changes: the script makes its table.
    admin->ExecuteUncached("DROP TABLE RR_HIST_UNDIE");
    const std::string script = ReadFile(RRHH_SOURCE_DIR "/scripts/pg-clerk-role.sql");
    ASSERT_FALSE(script.empty());
    admin->ExecuteScript(script);

    // Short: the module writes the user's code into CHAR(8) columns.
    const std::string clerk = "of" + std::to_string(getpid() % 1000000);
    const std::string password = "clave-" + std::to_string(getpid()) + "-" + clerk;
    // Other runs of this test set up their clerks in the same database: the
    // script's own lock keeps them apart while this clerk is made.
    admin->ExecuteUncached("SELECT pg_advisory_lock(hashtext('rrhh_clerk'))");
    admin->ExecuteUncached("DROP ROLE IF EXISTS " + clerk);
    admin->ExecuteUncached("CREATE ROLE " + clerk + " LOGIN PASSWORD '" + password +
                           "' IN ROLE rrhh_clerk");
    struct CleanUp {
        server::Backend& admin;
        std::string role;
        std::string views;
        ~CleanUp() {
            try {
                admin.ExecuteUncached("DROP ROLE IF EXISTS " + role);
                admin.ExecuteUncached("DROP SCHEMA IF EXISTS " + views + " CASCADE");
            } catch (const rtl::Exception&) {
            }
        }
    } cleanUp{*admin, clerk, views};
    admin->ExecuteScript(script);  // again: the new clerk's settings; nothing else changes
    admin->ExecuteUncached("SELECT pg_advisory_unlock(hashtext('rrhh_clerk'))");

    // The clerk connects as a clerk would, with no search path of the test's.
    db::ConnectionParams asClerk = *testdb::PostgresFromEnvironment();
    asClerk.user = rtl::FromUtf8(clerk);
    asClerk.password = rtl::FromUtf8(password);
    auto backend = server::OpenBackend(asClerk);
    EXPECT_EQ(PgText(*backend, "SELECT CURRENT_USER"), clerk);
    EXPECT_EQ(PgText(*backend, "SELECT current_setting('search_path')"), views + ", " + schema);
    // The session's own defaults, before the program sets its waits.
    EXPECT_EQ(PgText(*backend, "SELECT reset_val FROM pg_settings WHERE name = 'lock_timeout'"),
              "5000");
    EXPECT_EQ(
        PgText(*backend, "SELECT reset_val FROM pg_settings WHERE name = 'statement_timeout'"),
        "60000");

    for (const char* table : {"NM_CONTR", "NM_CUDIS", "BI_EMPLE", "GN_EMPRE", "NM_UNDIE",
                              "RR_NOTAS", "RR_HIST_UNDIE"}) {
        SCOPED_TRACE(table);
        EXPECT_NO_THROW(
            backend->ExecuteUncached(std::string("SELECT * FROM ") + table + " LIMIT 1"));
    }
    // What the module writes, each touching its one row.
    const std::string allowed[] = {
        "INSERT INTO NM_UNDIE (ACT_USUA, ACT_ESTA, COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, "
        "POR_UNDI) VALUES ('ana', 'M', 1, 1, 'ROL-1', 1, 100)",
        "UPDATE NM_UNDIE SET POR_UNDI = 50 WHERE NRO_CONT = 'ROL-1'",
        "DELETE FROM NM_UNDIE WHERE NRO_CONT = 'ROL-1'",
        "INSERT INTO RR_NOTAS (NOT_FORM, NOT_CLAV, NOT_USUA, NOT_HORA, NOT_TEXT) VALUES ('F', "
        "'K', '" +
            clerk + "', CURRENT_TIMESTAMP, 'nota')",
        "INSERT INTO RR_HIST_UNDIE (COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_ANTE, POR_NUEV, "
        "HIS_TIPO, HIS_USUA, HIS_HORA) VALUES (1, 1, 'ROL-1', 1, NULL, 100, 'A', '" +
            clerk + "', CURRENT_TIMESTAMP)",
    };
    for (const std::string& sql : allowed) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(backend->ExecuteUncached(sql), 1);
    }

    // What the tables a refused statement could touch hold, in one line.
    const char* const everything =
        "SELECT CONCAT_WS('/', (SELECT COUNT(*) FROM NM_UNDIE), "
        "(SELECT SUM(POR_UNDI) FROM NM_UNDIE), (SELECT "
        "string_agg(ACT_USUA || ACT_ESTA, '') FROM NM_UNDIE), "
        "(SELECT COUNT(*) FROM RR_NOTAS), (SELECT COUNT(*) FROM "
        "GN_EMPRE), (SELECT COUNT(*) FROM NM_CONTR), (SELECT "
        "string_agg(CONCAT_WS(' ', HIS_SECU, POR_NUEV, HIS_TIPO, "
        "HIS_USUA), ',') FROM RR_HIST_UNDIE))";
    const std::string before = PgText(*admin, everything);
    std::vector<Refusal> refusals;
    for (const char* table : {"NM_CONTR", "NM_CUDIS", "BI_EMPLE", "GN_EMPRE"}) {
        const std::string t = table;
        refusals.push_back(
            {"INSERT INTO " + t + " SELECT * FROM " + t + " LIMIT 1", "permission denied"});
        refusals.push_back({"UPDATE " + t + " SET COD_EMPR = COD_EMPR", "permission denied"});
        refusals.push_back({"DELETE FROM " + t, "permission denied"});
        refusals.push_back({"TRUNCATE " + t, "permission denied"});
        refusals.push_back({"LOCK TABLE " + t + " IN SHARE MODE", "permission denied"});
        refusals.push_back({"SELECT * FROM " + t + " LIMIT 1 FOR UPDATE", "permission denied"});
    }
    const std::vector<Refusal> more = {
        // The splits: only the percentage changes, only the module's locks.
        {"UPDATE NM_UNDIE SET ACT_USUA = 'otro'", "permission denied"},
        {"UPDATE NM_UNDIE SET ACT_HORA = CURRENT_TIMESTAMP", "permission denied"},
        {"UPDATE NM_UNDIE SET ACT_ESTA = 'X'", "permission denied"},
        {"UPDATE NM_UNDIE SET COD_UNDI = COD_UNDI + 1", "permission denied"},
        {"TRUNCATE NM_UNDIE", "is not a table"},
        {"TRUNCATE " + schema + ".NM_UNDIE", "permission denied"},
        {"DELETE FROM " + schema + ".NM_UNDIE", "permission denied"},
        {"LOCK TABLE NM_UNDIE IN ACCESS EXCLUSIVE MODE", "permission denied"},
        {"LOCK TABLE NM_UNDIE IN EXCLUSIVE MODE", "permission denied"},
        {"LOCK TABLE NM_UNDIE IN SHARE MODE", "permission denied"},
        {"LOCK TABLE " + schema + ".NM_UNDIE IN ACCESS EXCLUSIVE MODE", "permission denied"},
        // The notes: read all, add only in one's own name.
        {"INSERT INTO RR_NOTAS (NOT_FORM, NOT_CLAV, NOT_USUA, NOT_HORA, NOT_TEXT) VALUES ('F', "
         "'K', 'otro', CURRENT_TIMESTAMP, 'ajena')",
         "row-level security"},
        {"UPDATE RR_NOTAS SET NOT_TEXT = 'cambiada'", "permission denied"},
        {"DELETE FROM RR_NOTAS WHERE NOT_USUA = '" + clerk + "'", "permission denied"},
        {"LOCK TABLE RR_NOTAS IN SHARE MODE", "permission denied"},
        // The history: read and add, never change, remove or number a row.
        {"UPDATE RR_HIST_UNDIE SET POR_NUEV = 0", "permission denied"},
        {"UPDATE RR_HIST_UNDIE SET HIS_USUA = 'otro' WHERE HIS_USUA = '" + clerk + "'",
         "permission denied"},
        {"DELETE FROM RR_HIST_UNDIE", "permission denied"},
        {"DELETE FROM RR_HIST_UNDIE WHERE HIS_USUA = '" + clerk + "'", "permission denied"},
        {"TRUNCATE RR_HIST_UNDIE", "permission denied"},
        {"LOCK TABLE RR_HIST_UNDIE IN SHARE MODE", "permission denied"},
        {"INSERT INTO RR_HIST_UNDIE (HIS_SECU, COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, HIS_TIPO, "
         "HIS_USUA, HIS_HORA) VALUES (1, 1, 1, 'ROL-1', 1, 'E', 'otro', CURRENT_TIMESTAMP)",
         "cannot insert a non-DEFAULT value"},
        {"ALTER TABLE RR_HIST_UNDIE DROP COLUMN HIS_USUA", "must be owner"},
        {"DROP TABLE RR_HIST_UNDIE", "must be owner"},
        // No objects of the clerk's own, in either schema.
        {"CREATE TABLE " + schema + ".propia (x INTEGER)", "permission denied"},
        {"CREATE TABLE " + views + ".propia (x INTEGER)", "permission denied"},
        {"CREATE VIEW propia AS SELECT 1 AS x", "permission denied"},
        {"CREATE FUNCTION " + schema + ".propia() RETURNS INTEGER LANGUAGE sql AS 'SELECT 1'",
         "permission denied"},
        {"ALTER TABLE NM_CONTR ADD COLUMN propia INTEGER", "must be owner"},
        {"DROP TABLE GN_EMPRE", "must be owner"},
        {"DROP VIEW NM_UNDIE", "must be owner"},
    };
    refusals.insert(refusals.end(), more.begin(), more.end());
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.sql);
        const std::string message = Refused(*backend, r.sql);
        EXPECT_TRUE(Contains(message, r.says)) << (message.empty() ? "it ran" : message);
    }
    EXPECT_EQ(PgText(*admin, everything), before) << "a refused statement changed something";

    // The module's every path as the clerk: load, save, notes...
    const std::string contract = PgText(
        *admin,
        "SELECT CONCAT(CAST(COD_EMPL AS BIGINT), '|', NRO_CONT) FROM NM_UNDIE WHERE COD_EMPR = 1 "
        "GROUP BY COD_EMPL, NRO_CONT HAVING COUNT(*) >= 2 ORDER BY 1 LIMIT 1");
    ASSERT_FALSE(contract.empty());
    const double employee = testing_support::CNumber(contract.substr(0, contract.find('|')));
    const std::string number = contract.substr(contract.find('|') + 1);
    {
        testing_support::ModuleSession session(asClerk, 1, clerk);
        session.GoToContract(employee, number);
        std::vector<std::string> percentages = session.Percentages();
        ASSERT_GE(percentages.size(), 3u);
        // The first unit takes everything: a change or an insertion, and
        // removals of the rest.
        for (std::string& p : percentages) {
            p = "0";
        }
        percentages[0] = "100";
        session.TypePercentages(percentages);
        ASSERT_NO_THROW(session.Dm().GuardarEmpleado());
        // Its history, in the clerk's name, read back through the module.
        const THistorial historial = session.Dm().HistorialContrato();
        EXPECT_GE(historial.filas.size(), 2u);
        for (size_t f = 0; f < historial.filas.size(); ++f) {
            EXPECT_EQ(historial.Texto(f, 1), rtl::FromUtf8(clerk));
        }
        session.Form().QNotas1->AgregarNota(u"Revisada por el oficinista");
        bool found = false;
        for (const TQNotas::Nota& n : session.Form().QNotas1->Notas()) {
            found = found ||
                    (n.texto == u"Revisada por el oficinista" && n.usuario == rtl::FromUtf8(clerk));
        }
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(
        PgText(*admin,
               "SELECT CONCAT(COUNT(*), '/', SUM(POR_UNDI)) FROM NM_UNDIE WHERE "
               "COD_EMPL = " +
                   contract.substr(0, contract.find('|')) + " AND NRO_CONT = '" + number + "'"),
        "1/100");
    // ... and the report.
    const std::string pdf = Path("clerk.pdf");
    const Outcome run =
        Rrhh({"--server", rtl::ToUtf8(asClerk.server), "--user", clerk, "--report-pdf", pdf},
             {{"PGPASSWORD", password}, {"PGPASSFILE", Path("no-pgpass")}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(PdfText(pdf), PgText(*admin,
                                              "SELECT TRIM(NOM_EMPR) FROM GN_EMPRE "
                                              "WHERE COD_EMPR = 1")));

    // Without the history's table a clerk's save is refused whole, with a
    // message that says why and who can mend it: a clerk creates nothing.
    admin->ExecuteUncached("DROP TABLE RR_HIST_UNDIE");
    const std::string stored = PgText(*admin,
                                      "SELECT string_agg(CONCAT_WS(' ', COD_EMPL, "
                                      "NRO_CONT, COD_UNDI, POR_UNDI), ',' ORDER BY 1) "
                                      "FROM NM_UNDIE");
    {
        testing_support::ModuleSession session(asClerk, 1, clerk);
        session.GoToContract(employee, number);
        std::vector<std::string> percentages = session.Percentages();
        std::swap(percentages[0], percentages[1]);
        session.TypePercentages(percentages);
        try {
            session.Dm().GuardarEmpleado();
            ADD_FAILURE() << "saved without a history";
        } catch (const rtl::Exception& e) {
            const std::string message = rtl::ToUtf8(e.Message());
            EXPECT_TRUE(Contains(message,
                                 "no tiene la tabla RR_HIST_UNDIE y este usuario no la "
                                 "puede crear"))
                << message;
            EXPECT_TRUE(Contains(message, "scripts/pg-clerk-role.sql")) << message;
        }
    }
    EXPECT_EQ(PgText(*admin,
                     "SELECT string_agg(CONCAT_WS(' ', COD_EMPL, NRO_CONT, COD_UNDI, "
                     "POR_UNDI), ',' ORDER BY 1) FROM NM_UNDIE"),
              stored);
    EXPECT_EQ(PgText(*admin, "SELECT CAST(to_regclass('rr_hist_undie') IS NULL AS TEXT)"), "true");
}

}  // namespace
