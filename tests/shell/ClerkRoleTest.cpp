// The clerks' PostgreSQL role on the private server: what a clerk may do at
// psql and through the module, and the evidence the database keeps of every
// change, whoever makes it and however.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "framework/QHistorial.h"
#include "framework/QNotas.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"
#include "tests/shell/ProgramFixture.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Regional.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/Tools.h"

namespace {

using namespace shell_test;
using testing_support::ModuleSession;
using testing_support::PdfText;

const std::string kScript = RRHH_SOURCE_DIR "/scripts/pg-clerk-role.sql";

struct Clerk {
    std::string name;
    std::string password;
    db::ConnectionParams params;
};

// A split as stored: unit and percentage.
using Split = std::map<int, double>;

// Runs `sql` (one statement or several) in a transaction of its own,
// committed when it runs: the refusal's text, or empty.
std::string Attempt(server::Backend& backend, const std::string& sql) {
    std::string message;
    backend.Begin();
    try {
        backend.ExecuteScript(sql);
        backend.Commit();
        return {};
    } catch (const rtl::EDatabaseError& e) {
        message = rtl::ToUtf8(e.Message());
    }
    backend.Rollback();
    return message;
}

// A demo database of the shared server, its owner's connection, and clerks
// made in it by the owner at psql, the way the README says.
class ClerkRole : public Program {
  protected:
    void SetUp() override {
        Program::SetUp();
        REQUIRE_BACKEND(::testdb::Kind::PostgreSQL);
        REQUIRE_TOOL("psql");
        REQUIRE_TOOL("pdftotext");
        pg = testdb::TestDatabase::Create(testdb::Kind::PostgreSQL, server::DemoSize::Small);
        admin = server::OpenBackend(pg->Params());
        schema = PgText(*admin, "SELECT current_schema()");
        // A contract of company 1 split over two units or more, and a unit
        // of the company outside its split.
        const std::string contract = PgText(
            *admin,
            "SELECT CONCAT(CAST(COD_EMPL AS BIGINT), '|', NRO_CONT) FROM NM_UNDIE WHERE "
            "COD_EMPR = 1 GROUP BY COD_EMPL, NRO_CONT HAVING COUNT(*) >= 2 ORDER BY 1 LIMIT 1");
        ASSERT_FALSE(contract.empty());
        employeeText = contract.substr(0, contract.find('|'));
        employee = testing_support::CNumber(employeeText);
        number = contract.substr(contract.find('|') + 1);
        key = Key("");
        freeUnit = PgText(*admin,
                          "SELECT CAST(MIN(cod_unid) AS TEXT) FROM NM_CUDIS c WHERE cod_empr = 1 "
                          "AND NOT EXISTS (SELECT 1 FROM NM_UNDIE u WHERE " +
                              Key("u.") + " AND u.COD_UNDI = c.cod_unid)");
        ASSERT_FALSE(freeUnit.empty());
    }

    void TearDown() override {
        if (admin != nullptr) {
            for (const Clerk& c : clerks) {
                admin->ExecuteUncached("DROP ROLE IF EXISTS " + c.name);
            }
            admin->ExecuteUncached("DROP SCHEMA IF EXISTS " + schema + "_clerk CASCADE");
        }
        admin.reset();
        pg.reset();
        Program::TearDown();
    }

    // The contract's condition, its columns after `alias`.
    std::string Key(const std::string& alias) const {
        return alias + "COD_EMPR = 1 AND " + alias + "COD_EMPL = " + employeeText + " AND " +
               alias + "NRO_CONT = '" + number + "'";
    }

    // psql as the owner, its -c and -f arguments in their order.
    Outcome PsqlAsOwner(std::vector<std::string> commands) {
        const db::ConnectionParams& p = pg->Params();
        std::vector<std::string> args = {"-X", "-q",
                                         "-v", "ON_ERROR_STOP=1",
                                         "-d", rtl::ToUtf8(p.server),
                                         "-U", rtl::ToUtf8(p.user)};
        args.insert(args.end(), commands.begin(), commands.end());
        return RunProgram(
            testing_support::FindTool("psql"), args,
            {{"PGPASSWORD", rtl::ToUtf8(p.password)}, {"PGPASSFILE", Path("no-pgpass")}});
    }

    void RunScript() {
        const Outcome run = PsqlAsOwner({"-f", kScript});
        ASSERT_EQ(run.status, 0) << run.err;
    }

    // A login role in rrhh_clerk, then the script again for her settings,
    // under the script's own lock: other tests run it in the same database,
    // and each gives the clerks it finds without a search path its schema.
    Clerk AddClerk(const std::string& tag) {
        Clerk c;
        c.name = tag + std::to_string(getpid());
        c.password = "clave-" + std::to_string(getpid()) + "-" + tag;
        clerks.push_back(c);
        const Outcome run = PsqlAsOwner(
            {"-c", "SELECT pg_advisory_lock(hashtext('rrhh_clerk'))", "-c",
             "DROP ROLE IF EXISTS " + c.name, "-c",
             "CREATE ROLE " + c.name + " LOGIN PASSWORD '" + c.password + "' IN ROLE rrhh_clerk",
             "-f", kScript});
        EXPECT_EQ(run.status, 0) << run.err;
        c.params = *testdb::PostgresFromEnvironment();
        c.params.user = rtl::FromUtf8(c.name);
        c.params.password = rtl::FromUtf8(c.password);
        return c;
    }

    Split Stored() {
        Split out;
        for (const auto& row :
             admin->Query(rtl::FromUtf8("SELECT COD_UNDI, POR_UNDI FROM NM_UNDIE WHERE " + key), {})
                 .rows) {
            out[row[0].AsInt32()] = row[1].AsDouble();
        }
        return out;
    }

    // The contract's history rows after `since` (HIS_SECU): "kind unit user".
    std::vector<std::string> HistorySince(int64_t since) {
        std::vector<std::string> out;
        for (const auto& row :
             admin
                 ->Query(rtl::FromUtf8("SELECT CONCAT_WS(' ', HIS_TIPO, COD_UNDI, HIS_USUA) FROM "
                                       "RR_HIST_UNDIE WHERE " +
                                       key + " AND HIS_SECU > " + std::to_string(since) +
                                       " ORDER BY HIS_SECU"),
                         {})
                 .rows) {
            out.push_back(rtl::ToUtf8(row[0].AsString()));
        }
        return out;
    }
    int64_t LastHistoryRow() {
        return std::stoll(PgText(*admin,
                                 "SELECT CAST(COALESCE(MAX(HIS_SECU), 0) AS TEXT) FROM "
                                 "RR_HIST_UNDIE"));
    }

    // The history one save from `before` to `after` must leave, unit by unit.
    static std::vector<std::string> Changes(const Split& before, const Split& after,
                                            const std::string& user) {
        std::map<int, std::string> kinds;
        for (const auto& [unit, p] : before) {
            const auto now = after.find(unit);
            if (now == after.end()) {
                kinds[unit] = "E";
            } else if (now->second != p) {
                kinds[unit] = "M";
            }
        }
        for (const auto& [unit, p] : after) {
            if (before.count(unit) == 0) {
                kinds[unit] = "A";
            }
        }
        std::vector<std::string> out;
        for (const auto& [unit, kind] : kinds) {
            out.push_back(kind + " " + std::to_string(unit) + " " + user);
        }
        return out;
    }

    // Types a split that puts everything on the first unit of the grid.
    static void TypeAllOnTheFirstUnit(ModuleSession& session) {
        std::vector<std::string> percentages = session.Percentages();
        for (std::string& p : percentages) {
            p = "0";
        }
        percentages[0] = "100";
        session.TypePercentages(percentages);
    }

    std::unique_ptr<testdb::TestDatabase> pg;
    std::unique_ptr<server::Backend> admin;
    std::string schema;
    double employee = 0;
    std::string employeeText;
    std::string number;
    std::string key;  // the contract's condition
    std::string freeUnit;
    std::vector<Clerk> clerks;
};

// On a database made before the rules, the owner's script gives them; a
// clerk at psql then may do what the module does and no more, and each
// change she makes leaves exactly one history row in her login name.
TEST_F(ClerkRole, AtPsqlAClerkMayDoWhatTheModuleDoesAndTheDatabaseRecordsItAll) {
    // As a database made before PostgreSQL 15 (everybody may create here),
    // before the history, its triggers and the splits' keys, holding a split
    // whose unit is gone.
    admin->ExecuteScript(
        "GRANT CREATE ON SCHEMA " + schema +
        " TO PUBLIC; DROP TABLE RR_HIST_UNDIE; DROP TRIGGER nm_undie_historial ON NM_UNDIE; "
        "DROP TRIGGER nm_undie_auditoria ON NM_UNDIE; ALTER TABLE NM_UNDIE DROP CONSTRAINT "
        "fk_nm_undie_nm_contr, DROP CONSTRAINT fk_nm_undie_nm_cudis; INSERT INTO NM_UNDIE "
        "(COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_UNDI) VALUES (1, " +
        employeeText + ", '" + number + "', 987654, 0)");
    RunScript();
    const Clerk clerk = AddClerk("oficinista");
    const std::string validated =
        "SELECT string_agg(CONCAT(conname, '=', convalidated), ' ' ORDER BY conname) FROM "
        "pg_constraint WHERE connamespace = CAST(current_schema() AS regnamespace) AND conname "
        "IN ('ck_rr_hist_undie_tipo', 'fk_nm_undie_nm_contr', 'fk_nm_undie_nm_cudis')";
    EXPECT_EQ(PgText(*admin, validated),
              "ck_rr_hist_undie_tipo=t fk_nm_undie_nm_contr=t fk_nm_undie_nm_cudis=f")
        << "the split of a gone unit stays, and the key holds for new rows";

    // The clerk connects as a clerk would, with no search path of the test's.
    auto backend = server::OpenBackend(clerk.params);
    EXPECT_EQ(PgText(*backend, "SELECT CURRENT_USER"), clerk.name);
    EXPECT_EQ(PgText(*backend, "SELECT current_setting('search_path')"),
              schema + "_clerk, " + schema);
    // The session's own defaults, before the program sets its waits.
    EXPECT_EQ(PgText(*backend,
                     "SELECT string_agg(CONCAT(name, '=', reset_val), ' ' ORDER BY name) FROM "
                     "pg_settings WHERE name IN ('idle_in_transaction_session_timeout', "
                     "'lock_timeout', 'statement_timeout')"),
              "idle_in_transaction_session_timeout=60000 lock_timeout=5000 "
              "statement_timeout=60000");
    for (const char* table : {"NM_CONTR", "NM_CUDIS", "BI_EMPLE", "GN_EMPRE", "NM_UNDIE",
                              "RR_NOTAS", "RR_HIST_UNDIE"}) {
        SCOPED_TRACE(table);
        EXPECT_NO_THROW(
            backend->ExecuteUncached(std::string("SELECT * FROM ") + table + " LIMIT 1"));
    }

    struct Case {
        std::string sql;
        std::string refusal;       // a part of the server's refusal; empty: it runs
        std::string history = {};  // the kinds of the history rows it leaves
    };
    const std::string split =
        "INSERT INTO NM_UNDIE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
        "COD_EMPL, NRO_CONT, COD_UNDI, POR_UNDI) VALUES ('jefe', "
        "'2001-02-03 04:05:06', 'X', 1, " +
        employeeText + ", ";
    const std::string free = "'" + number + "', " + freeUnit + ", 25)";
    const std::string row = " WHERE " + key + " AND COD_UNDI = " + freeUnit;
    const std::string history =
        "INSERT INTO RR_HIST_UNDIE (COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, POR_NUEV, HIS_TIPO, "
        "HIS_USUA, HIS_HORA) ";
    const std::string note =
        "INSERT INTO RR_NOTAS (NOT_FORM, NOT_CLAV, NOT_USUA, NOT_HORA, "
        "NOT_TEXT) VALUES ('F', 'K', ";
    std::vector<Case> cases = {
        // What the module does, each leaving its evidence; the audit
        // columns sent are the database's to write.
        {split + free, "", "A"},
        {"UPDATE NM_UNDIE SET POR_UNDI = 40" + row, "", "M"},
        {"UPDATE NM_UNDIE SET POR_UNDI = 40" + row, "", ""},
        {"SET ROLE rrhh_clerk; UPDATE NM_UNDIE SET POR_UNDI = 45" + row, "", "M"},
        {"DELETE FROM NM_UNDIE" + row, "", "E"},
        {"SET ROLE rrhh_clerk; " + split + free, "", "A"},
        {note + "'" + clerk.name + "', CURRENT_TIMESTAMP, 'nota')", "", ""},
        // The history: never added to, numbered, changed or removed.
        {history + "VALUES (1, 1, 'X', 1, 100, 'A', 'otro', '2001-01-01')", "permission denied"},
        {"INSERT INTO RR_HIST_UNDIE (HIS_SECU, COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, HIS_TIPO, "
         "HIS_USUA, HIS_HORA) OVERRIDING SYSTEM VALUE VALUES (1000000, 1, 1, 'X', 1, 'E', 'otro', "
         "CURRENT_TIMESTAMP)",
         "permission denied"},
        {"SELECT setval(pg_get_serial_sequence('rr_hist_undie', 'his_secu'), 1000000)",
         "permission denied"},
        {"UPDATE RR_HIST_UNDIE SET POR_NUEV = 0", "permission denied"},
        {"UPDATE RR_HIST_UNDIE SET HIS_USUA = 'otro' WHERE HIS_USUA = '" + clerk.name + "'",
         "permission denied"},
        {"DELETE FROM RR_HIST_UNDIE", "permission denied"},
        {"TRUNCATE RR_HIST_UNDIE", "permission denied"},
        {"LOCK TABLE RR_HIST_UNDIE IN SHARE MODE", "permission denied"},
        {"ALTER TABLE RR_HIST_UNDIE DROP COLUMN HIS_USUA", "must be owner"},
        {"DROP TABLE RR_HIST_UNDIE", "must be owner"},
        // Nor the triggers that write it.
        {"ALTER TABLE " + schema + ".NM_UNDIE DISABLE TRIGGER nm_undie_historial", "must be owner"},
        {"DROP TRIGGER nm_undie_auditoria ON " + schema + ".NM_UNDIE", "must be owner"},
        {"SET session_replication_role = replica", "permission denied"},
        // The splits: only the percentage changes, of real contracts and
        // units, with only the module's locks.
        {"UPDATE NM_UNDIE SET ACT_USUA = 'otro'", "permission denied"},
        {"UPDATE NM_UNDIE SET ACT_HORA = CURRENT_TIMESTAMP", "permission denied"},
        {"UPDATE NM_UNDIE SET ACT_ESTA = 'X'", "permission denied"},
        {"UPDATE NM_UNDIE SET COD_UNDI = COD_UNDI + 1", "permission denied"},
        {split + "'NO-EXISTE', " + freeUnit + ", 25)", "foreign key"},
        {split + "'" + number + "', 987655, 25)", "foreign key"},
        {"TRUNCATE NM_UNDIE", "is not a table"},
        {"TRUNCATE " + schema + ".NM_UNDIE", "permission denied"},
        {"DELETE FROM " + schema + ".NM_UNDIE", "permission denied"},
        {"LOCK TABLE NM_UNDIE IN ACCESS EXCLUSIVE MODE", "permission denied"},
        {"LOCK TABLE NM_UNDIE IN EXCLUSIVE MODE", "permission denied"},
        {"LOCK TABLE NM_UNDIE IN SHARE MODE", "permission denied"},
        {"LOCK TABLE " + schema + ".NM_UNDIE IN ACCESS EXCLUSIVE MODE", "permission denied"},
        // The notes: read all, add only in one's own login name.
        {note + "'otro', CURRENT_TIMESTAMP, 'ajena')", "row-level security"},
        {"SET ROLE rrhh_clerk; " + note + "'rrhh_clerk', CURRENT_TIMESTAMP, 'de nadie')",
         "row-level security"},
        {"UPDATE RR_NOTAS SET NOT_TEXT = 'cambiada'", "permission denied"},
        {"DELETE FROM RR_NOTAS WHERE NOT_USUA = '" + clerk.name + "'", "permission denied"},
        {"LOCK TABLE RR_NOTAS IN SHARE MODE", "permission denied"},
        // No objects of the clerk's own: in either schema, temporary or large.
        {"CREATE TABLE " + schema + ".propia (x INTEGER)", "permission denied"},
        {"CREATE TABLE " + schema + "_clerk.propia (x INTEGER)", "permission denied"},
        {"CREATE VIEW propia AS SELECT 1 AS x", "permission denied"},
        {"CREATE FUNCTION " + schema + ".propia() RETURNS INTEGER LANGUAGE sql AS 'SELECT 1'",
         "permission denied"},
        {"CREATE TEMPORARY TABLE propia (x INTEGER)", "permission denied"},
        {"SELECT lo_create(0)", "permission denied"},
        {"SELECT lo_from_bytea(0, 'x')", "permission denied"},
        {"ALTER TABLE NM_CONTR ADD COLUMN propia INTEGER", "must be owner"},
        {"DROP TABLE GN_EMPRE", "must be owner"},
        {"DROP VIEW NM_UNDIE", "must be owner"},
    };
    for (const char* table : {"NM_CONTR", "NM_CUDIS", "BI_EMPLE", "GN_EMPRE"}) {
        const std::string t = table;
        for (const std::string& sql :
             {"INSERT INTO " + t + " SELECT * FROM " + t + " LIMIT 1",
              "UPDATE " + t + " SET COD_EMPR = COD_EMPR", "DELETE FROM " + t, "TRUNCATE " + t,
              "LOCK TABLE " + t + " IN SHARE MODE", "SELECT * FROM " + t + " LIMIT 1 FOR UPDATE"}) {
            cases.push_back({sql, "permission denied", ""});
        }
    }

    // What the tables a statement could touch hold, in one line.
    const char* const everything =
        "SELECT CONCAT_WS('/', (SELECT COUNT(*) FROM NM_UNDIE), (SELECT SUM(POR_UNDI) FROM "
        "NM_UNDIE), (SELECT string_agg(ACT_USUA || ACT_ESTA || ACT_HORA, '') FROM NM_UNDIE), "
        "(SELECT COUNT(*) FROM RR_NOTAS), (SELECT COUNT(*) FROM GN_EMPRE), (SELECT COUNT(*) FROM "
        "NM_CONTR), (SELECT string_agg(CONCAT_WS(' ', HIS_SECU, POR_NUEV, HIS_TIPO, HIS_USUA), "
        "',') FROM RR_HIST_UNDIE), (SELECT COUNT(*) FROM pg_largeobject_metadata))";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::string before = PgText(*admin, everything);
        const int64_t last = LastHistoryRow();
        const std::string message = Attempt(*backend, c.sql);
        if (c.refusal.empty()) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_TRUE(Contains(message, c.refusal)) << (message.empty() ? "it ran" : message);
            EXPECT_EQ(PgText(*admin, everything), before)
                << "a refused statement changed something";
        }
        std::string kinds;
        for (const std::string& h : HistorySince(last)) {
            kinds += h.substr(0, 1);
            EXPECT_EQ(h.substr(h.rfind(' ') + 1), clerk.name) << "in her login name";
        }
        EXPECT_EQ(kinds, c.history);
    }
    // The split she added after SET ROLE, with its audit columns the
    // database's: her login name (8 characters), the time of its history row.
    EXPECT_EQ(PgText(*admin,
                     "SELECT CONCAT_WS('|', u.ACT_USUA, u.ACT_ESTA, u.ACT_HORA = h.HIS_HORA) "
                     "FROM NM_UNDIE u JOIN RR_HIST_UNDIE h ON h.COD_EMPR = u.COD_EMPR AND "
                     "h.COD_EMPL = u.COD_EMPL AND h.NRO_CONT = u.NRO_CONT AND h.COD_UNDI "
                     "= u.COD_UNDI WHERE " +
                         Key("u.") + " AND u.COD_UNDI = " + freeUnit +
                         " ORDER BY h.HIS_SECU DESC LIMIT 1"),
              clerk.name.substr(0, 8) + "|A|t");
    // Even the owner writes no history of another kind.
    EXPECT_TRUE(Contains(
        Attempt(*admin, history + "VALUES (1, 1, 'X', 1, 100, 'X', 'otro', CURRENT_TIMESTAMP)"),
        "ck_rr_hist_undie_tipo"));

    // Once the split of the gone unit is mended, the script checks its key
    // for every row; the rest stays as it was.
    admin->ExecuteUncached("DELETE FROM NM_UNDIE WHERE COD_UNDI = 987654");
    RunScript();
    EXPECT_EQ(PgText(*admin, validated),
              "ck_rr_hist_undie_tipo=t fk_nm_undie_nm_contr=t fk_nm_undie_nm_cudis=t");
}

// The module's every path as a clerk, on a role whose strings are not
// standard: the saves leave exactly one history row per change, in her name.
TEST_F(ClerkRole, TheModuleWorksAsAClerkAndItsSavesLeaveOneHistoryRowPerChange) {
    RunScript();
    const Clerk clerk = AddClerk("of");
    admin->ExecuteUncached("ALTER ROLE " + clerk.name + " IN DATABASE " +
                           PgText(*admin, "SELECT current_database()") +
                           " SET standard_conforming_strings = off");
    {
        auto raw = server::OpenBackend(clerk.params);
        EXPECT_EQ(PgText(*raw,
                         "SELECT reset_val FROM pg_settings WHERE name = "
                         "'standard_conforming_strings'"),
                  "off");
        EXPECT_EQ(PgText(*raw, "SELECT current_setting('standard_conforming_strings')"), "on")
            << "every session of the program pins it";
    }
    const int64_t last = LastHistoryRow();
    const Split before = Stored();
    {
        ModuleSession session(clerk.params, 1, clerk.name);
        // The search box's text is a LIKE pattern with ESCAPE '\'.
        ASSERT_TRUE(vcl::SetEditText(session.Form().EdtBuscar, rtl::FromUtf8(number)));
        EXPECT_TRUE(vcl::Services().DefaultErrorDisplay().Messages().empty());
        EXPECT_GE(session.Dm().QryEmpleados->RecordCount(), 1);
        session.GoToContract(employee, number);
        TypeAllOnTheFirstUnit(session);
        ASSERT_EQ(session.Save(), "");
        // Its history, read back through the module.
        const THistorial historial = session.Dm().HistorialContrato();
        EXPECT_EQ(historial.filas.size(), Changes(before, Stored(), clerk.name).size());
        session.Form().QNotas1->AgregarNota(u"Revisada por el oficinista");
        bool found = false;
        for (const TQNotas::Nota& n : session.Form().QNotas1->Notas()) {
            found = found || (n.texto == u"Revisada por el oficinista" &&
                              n.usuario == rtl::FromUtf8(clerk.name));
        }
        EXPECT_TRUE(found);
    }
    const Split after = Stored();
    EXPECT_EQ(after.size(), 1u);
    EXPECT_EQ(HistorySince(last), Changes(before, after, clerk.name));

    // ... and the report.
    const std::string pdf = Path("clerk.pdf");
    const Outcome run = Rrhh(
        {"--server", rtl::ToUtf8(clerk.params.server), "--user", clerk.name, "--report-pdf", pdf},
        {{"PGPASSWORD", clerk.password}, {"PGPASSFILE", Path("no-pgpass")}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(PdfText(pdf), PgText(*admin,
                                              "SELECT TRIM(NOM_EMPR) FROM GN_EMPRE "
                                              "WHERE COD_EMPR = 1")));

    // Without the history's table a clerk's save is refused whole, with a
    // message that says why and who can mend it: a clerk creates nothing.
    admin->ExecuteUncached("DROP TABLE RR_HIST_UNDIE");
    {
        ModuleSession session(clerk.params, 1, clerk.name);
        session.GoToContract(employee, number);
        std::vector<std::string> percentages = session.Percentages();
        std::swap(percentages[0], percentages[1]);
        session.TypePercentages(percentages);
        const std::string message = session.Save();
        EXPECT_TRUE(
            Contains(message, "no tiene la tabla RR_HIST_UNDIE y este usuario no la puede crear"))
            << message;
        EXPECT_TRUE(Contains(message, "scripts/pg-clerk-role.sql")) << message;
    }
    EXPECT_EQ(Stored(), after);
    EXPECT_EQ(PgText(*admin, "SELECT CAST(to_regclass('rr_hist_undie') IS NULL AS TEXT)"), "true");
}

// A clerk imports the workbook she exported and edited, with her role's
// privileges only: the check reads what she may read, the write deletes
// through her view, and the history is the database's, in her name.
TEST_F(ClerkRole, AClerkImportsHerEditedWorkbookAndTheDatabaseRecordsEachChange) {
    RunScript();
    const Clerk clerk = AddClerk("imp");
    const std::map<std::string, std::string> env = {{"PGPASSWORD", clerk.password},
                                                    {"PGPASSFILE", Path("no-pgpass")}};
    const std::vector<std::string> as = {"--server", rtl::ToUtf8(clerk.params.server), "--user",
                                         clerk.name};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), as.begin(), as.end());
        return args;
    };
    const std::string exported = Path("exportado.xlsx");
    ASSERT_EQ(Rrhh(with({"--report-xlsx", exported}), env).status, 0);
    const Outcome same = Rrhh(with({"--import-splits", exported, "--dry-run"}), env);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(Contains(same.out, ": 0 filas cambiadas, 0 quitadas, 0 nuevas")) << same.out;

    std::vector<int> units;
    for (int i = 0; i < 3; ++i) {
        units.push_back(std::stoi(PgText(*admin,
                                         "SELECT CAST(cod_unid AS TEXT) FROM NM_CUDIS WHERE "
                                         "cod_empr = 1 ORDER BY cod_unid LIMIT 1 OFFSET " +
                                             std::to_string(i))));
    }
    const std::string edited = Path("editado.xlsx");
    WriteSplitsWorkbook(edited, {{1, units[0], employeeText, number, 33.4},
                                 {1, units[1], employeeText, number, 33.3},
                                 {1, units[2], employeeText, number, 33.3}});
    const int64_t last = LastHistoryRow();
    const Split before = Stored();
    const Outcome run = Rrhh(with({"--import-splits", edited}), env);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("Importada 1 distribución: ")) << run.out;
    const Split after = Stored();
    EXPECT_EQ(after, (Split{{units[0], 33.4}, {units[1], 33.3}, {units[2], 33.3}}));
    EXPECT_EQ(HistorySince(last), Changes(before, after, clerk.name));
}

// One clerk planting history rows under the numbers still to come (or
// turning the numbering back) once stopped every other clerk's saves.
TEST_F(ClerkRole, ASecondClerksSaveGoesThroughAfterTheFirstTriedToPlantHistoryRows) {
    RunScript();
    const Clerk planter = AddClerk("pla");
    const Clerk other = AddClerk("otr");
    auto backend = server::OpenBackend(planter.params);
    const std::string next = "(SELECT COALESCE(MAX(HIS_SECU), 0) FROM RR_HIST_UNDIE)";
    for (const std::string& plant :
         {"INSERT INTO RR_HIST_UNDIE (HIS_SECU, COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI, HIS_TIPO, "
          "HIS_USUA, HIS_HORA) OVERRIDING SYSTEM VALUE SELECT n, 1, 1, 'X', 1, 'A', 'x', "
          "CURRENT_TIMESTAMP FROM generate_series(" +
              next + " + 1, " + next + " + 1000) AS n",
          std::string("SELECT setval(pg_get_serial_sequence('rr_hist_undie', 'his_secu'), 1)")}) {
        SCOPED_TRACE(plant);
        EXPECT_TRUE(Contains(Attempt(*backend, plant), "permission denied"));
    }
    const int64_t last = LastHistoryRow();
    const Split before = Stored();
    {
        ModuleSession session(other.params, 1, other.name);
        session.GoToContract(employee, number);
        TypeAllOnTheFirstUnit(session);
        ASSERT_EQ(session.Save(), "");
    }
    EXPECT_EQ(HistorySince(last), Changes(before, Stored(), other.name));
}

// A clerk at psql holding the contract's rows makes another's save wait the
// lock timeout and then fail with a message that names her.
TEST_F(ClerkRole, ALockRefusalNamesTheClerkWhoHoldsTheLock) {
    RunScript();
    const Clerk holder = AddClerk("ana");
    const Clerk saver = AddClerk("luis");
    auto backend = server::OpenBackend(holder.params);
    ModuleSession session(saver.params, 1, saver.name);
    session.GoToContract(employee, number);
    TypeAllOnTheFirstUnit(session);

    backend->Begin();
    backend->ExecuteUncached("SELECT * FROM NM_UNDIE WHERE " + key + " FOR UPDATE");
    const std::string message = session.Save();
    backend->Rollback();
    EXPECT_TRUE(message.starts_with("Otro usuario (" + holder.name +
                                    ") tiene bloqueados estos datos y no los liberó en 5 s"))
        << message;
    EXPECT_EQ(session.Save(), "") << "once she lets go";
}

}  // namespace
