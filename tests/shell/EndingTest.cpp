// How rrhh ends when it is told to: a child rrhh with a dialog open gets a
// terminating signal and must be gone within 2 s, having unloaded the module
// and closed its database; also with its PostgreSQL server stopped or not
// answering, and when its X server dies.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/Backend.h"
#include "server/DatabaseCreation.h"
#include "tests/shell/Process.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/Tools.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;

constexpr auto kLimit = 2s;     // from the signal to the end of the process
constexpr auto kStartUp = 60s;  // a loaded machine under the sanitizers

// Reads the child's lines until one starts with `prefix` and holds `part`.
std::optional<std::string> LineStartingWith(ChildProcess& child, const std::string& prefix,
                                            const std::string& part = {},
                                            std::chrono::milliseconds timeout = kStartUp) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        std::optional<std::string> line = child.ReadLine(left);
        if (!line) {
            return std::nullopt;
        }
        if (line->starts_with(prefix) && line->find(part) != std::string::npos) {
            return line;
        }
    }
}

// Another connection can take the writer's lock at once.
bool SqliteWritable(const std::string& path) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A query's first value on a connection of the test's own.
std::string SqliteText(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr) {
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Ending : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        folder = fs::temp_directory_path() /
                 ("rrhh_ending_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all);
        database = (folder / "nomina.db").string();
        env = {{"QT_QPA_PLATFORM", "offscreen"},
               {"XDG_RUNTIME_DIR", (folder / "run").string()},
               {"XDG_DATA_HOME", folder.string()},
               {"PGPASSFILE", (folder / "no-pgpass").string()},
               {"PGPASSWORD", ""}};
    }
    void TearDown() override { fs::remove_all(folder); }

    void CreateSqlite() { server::CreateFreshSqliteDatabase(database, server::DemoSize::Small); }
    std::unique_ptr<ChildProcess> Rrhh(std::vector<std::string> args,
                                       const std::map<std::string, std::string>& more = {}) {
        std::map<std::string, std::string> all = env;
        for (const auto& [name, value] : more) {
            all[name] = value;
        }
        // The user is ana unless the test names one.
        if (std::find(args.begin(), args.end(), "--user") == args.end()) {
            args.insert(args.begin(), {"--user", "ana"});
        }
        return std::make_unique<ChildProcess>(RRHH_PROGRAM, args, all, Errors());
    }
    std::string Errors() const { return (folder / "errors.txt").string(); }
    // What the last child said on standard error in its own name.
    std::string RrhhLines() const {
        std::string out;
        for (const std::string& line : shell_test::Lines(ReadFile(Errors()))) {
            if (line.starts_with("rrhh:")) {
                out += line + "\n";
            }
        }
        return out;
    }

    // Signals the child and waits at most kLimit for its end: its status.
    static std::optional<int> EndWith(ChildProcess& child, int signal) {
        child.Signal(signal);
        return child.WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kLimit));
    }

    fs::path folder;
    std::string database;
    std::map<std::string, std::string> env;
};

struct Case {
    const char* dialog;  // --test-action
    const char* shows;   // part of the line that tells it is open
    int signal;
};

class EndingWithADialog : public Ending, public ::testing::WithParamInterface<Case> {};

// Whatever is open, the signal leaves its loop (and the preview's under the
// print and file dialogs), the module is unloaded, the SQLite file is closed
// (its -wal file goes with the last connection) and the exit status tells
// the signal.
TEST_P(EndingWithADialog, EndsWithinTwoSecondsAndLeavesTheDatabaseFree) {
    const Case c = GetParam();
    CreateSqlite();
    auto child = Rrhh({"--db", database, "--test-action", c.dialog});
    ASSERT_TRUE(LineStartingWith(*child, "ventana: ")) << ReadFile(Errors());
    if (std::string(c.dialog) != "none") {
        ASSERT_TRUE(LineStartingWith(*child, "diálogo: ", c.shows)) << ReadFile(Errors());
    }
    EXPECT_EQ(EndWith(*child, c.signal), 128 + c.signal) << "still running, or another status";
    EXPECT_EQ(child->ReadLine(1s), "módulo descargado");
    EXPECT_FALSE(fs::exists(database + "-wal")) << "the connection was not closed";
    EXPECT_TRUE(SqliteWritable(database));
    EXPECT_EQ(RrhhLines(), "");
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.dialog;
}

INSTANTIATE_TEST_SUITE_P(Dialogs, EndingWithADialog,
                         ::testing::Values(Case{"refusal", "QMessageBox", SIGTERM},
                                           Case{"preview", "Vista previa", SIGTERM},
                                           Case{"notes", "Notas", SIGTERM},
                                           Case{"page-setup", "QPageSetupDialog", SIGTERM},
                                           Case{"export", "QFileDialog", SIGTERM},
                                           Case{"print", "QPrintDialog", SIGHUP},
                                           Case{"none", "", SIGINT}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.dialog;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace

namespace {

// Work outside the event loop: a save that waits for the writer's lock,
// which another connection holds, does not end on its own within the time;
// the watchdog ends the process, and the save's transaction goes with it.
TEST_F(Ending, ASaveWaitingForALockEndsWithinTwoSecondsAndStoresNothing) {
    CreateSqlite();
    const std::string splits =
        "SELECT group_concat(COD_EMPL || ' ' || NRO_CONT || ' ' || COD_UNDI || ' ' || POR_UNDI, "
        "';') FROM (SELECT * FROM NM_UNDIE ORDER BY COD_EMPR, COD_EMPL, NRO_CONT, COD_UNDI)";
    const std::string before = SqliteText(database, splits);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    auto child = Rrhh({"--db", database, "--test-action", "save"});
    ASSERT_TRUE(LineStartingWith(*child, "guardando")) << ReadFile(Errors());
    EXPECT_EQ(EndWith(*child, SIGTERM), 128 + SIGTERM);
    EXPECT_EQ(RrhhLines(),
              "rrhh: el cierre no terminó a tiempo; el programa termina sin esperar\n");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(SqliteText(database, splits), before);
    EXPECT_EQ(SqliteText(database, "PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(SqliteWritable(database));
}

std::string Scalar(server::Backend& backend, const std::string& sql) {
    const db::DataPacket packet = backend.Query(rtl::FromUtf8(sql), {});
    return packet.rows.empty() ? std::string() : rtl::ToUtf8(packet.rows[0][0].AsString());
}

// The sessions of one application name on the server, waiting up to
// `patience` for them to go.
int Sessions(const db::ConnectionParams& admin, const std::string& application,
             std::chrono::milliseconds patience = 0ms) {
    auto backend = server::OpenBackend(admin);
    const std::string sql =
        "SELECT CAST(COUNT(*) AS TEXT) FROM pg_stat_activity WHERE application_name = '" +
        application + "'";
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int count = std::stoi(Scalar(*backend, sql));
    while (count > 0 && std::chrono::steady_clock::now() < deadline) {
        usleep(50'000);
        count = std::stoi(Scalar(*backend, sql));
    }
    return count;
}

// The login dialog, open while the server waits for a password, is left
// like any other dialog.
TEST_F(Ending, TheLoginDialogIsLeftOnASignal) {
    REQUIRE_BACKEND(testdb::Kind::PostgreSQL);
    auto pg = testdb::TestDatabase::Create(testdb::Kind::PostgreSQL, server::DemoSize::Empty);
    const db::ConnectionParams& p = pg->Params();
    const std::string application = "rrhh_ending_login_" + std::to_string(getpid());
    auto child = Rrhh(
        {"--server", rtl::ToUtf8(p.server), "--user", rtl::ToUtf8(p.user), "--test-action", "none"},
        {{"PGAPPNAME", application}});
    ASSERT_TRUE(LineStartingWith(*child, "diálogo: ", "Iniciar sesión")) << ReadFile(Errors());
    EXPECT_EQ(EndWith(*child, SIGTERM), 128 + SIGTERM);
    EXPECT_FALSE(LineStartingWith(*child, "", "", 1s)) << "nothing was loaded";
    EXPECT_EQ(RrhhLines(), "");
    EXPECT_EQ(Sessions(*testdb::PostgresFromEnvironment(), application), 0);
}

// A private server of the test's own, which it may stop.
class EndingOnPostgres : public Ending {
  protected:
    void SetUp() override {
        Ending::SetUp();
        server = std::make_unique<testdb::PrivateServer>((folder / "pg").string());
        REQUIRE_PRIVATE_SERVER(*server);
        admin = server->Owner();
        env["PGPASSWORD"] = server->Password();
        const shell_test::Outcome created = shell_test::RunProgram(
            RRHH_PROGRAM, {"--server", Uri(), "--user", User(), "--create-db", "small"}, env);
        ASSERT_EQ(created.status, 0) << created.err;
    }
    void TearDown() override {
        server.reset();
        Ending::TearDown();
    }
    std::string Uri() const { return rtl::ToUtf8(admin.server); }
    std::string User() const { return rtl::ToUtf8(admin.user); }
    // A clerk's rrhh with the refusal of a save on screen.
    std::unique_ptr<ChildProcess> Clerk(const std::string& application) {
        auto child = Rrhh({"--server", Uri(), "--user", User(), "--test-action", "refusal"},
                          {{"PGAPPNAME", application}});
        EXPECT_TRUE(LineStartingWith(*child, "diálogo: ", "QMessageBox")) << ReadFile(Errors());
        return child;
    }

    std::unique_ptr<testdb::PrivateServer> server;
    db::ConnectionParams admin;
};

// The clean way out leaves no session behind, does not wait for a server
// that has stopped answering, and does not trip over one that is gone.
TEST_F(EndingOnPostgres, EndsWithinTwoSecondsWhenTheServerAnswersStallsOrIsGone) {
    {
        SCOPED_TRACE("the server answers");
        auto child = Clerk("rrhh_answers");
        EXPECT_EQ(EndWith(*child, SIGTERM), 128 + SIGTERM);
        EXPECT_EQ(child->ReadLine(1s), "módulo descargado");
        EXPECT_EQ(Sessions(admin, "rrhh_answers", 5s), 0);
        EXPECT_EQ(RrhhLines(), "");
    }
    {
        SCOPED_TRACE("the server's process for this clerk stops answering");
        auto child = Clerk("rrhh_stalls");
        const pid_t backend = std::stoi(Scalar(*server::OpenBackend(admin),
                                               "SELECT CAST(pid AS TEXT) FROM pg_stat_activity "
                                               "WHERE application_name = 'rrhh_stalls'"));
        ASSERT_EQ(kill(backend, SIGSTOP), 0);
        const std::optional<int> status = EndWith(*child, SIGTERM);
        kill(backend, SIGCONT);
        EXPECT_EQ(status, 128 + SIGTERM);
        EXPECT_EQ(child->ReadLine(1s), "módulo descargado");
        EXPECT_EQ(Sessions(admin, "rrhh_stalls", 5s), 0);
        EXPECT_EQ(RrhhLines(), "");
    }
    {
        SCOPED_TRACE("the server is stopped");
        auto child = Clerk("rrhh_gone");
        server->Stop();
        EXPECT_EQ(EndWith(*child, SIGTERM), 128 + SIGTERM);
        EXPECT_EQ(child->ReadLine(1s), "módulo descargado");
        EXPECT_EQ(RrhhLines(), "");
    }
}

}  // namespace

namespace {

std::string FindProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const fs::path path = fs::path(dir) / name;
        if (fs::exists(path)) {
            return path.string();
        }
    }
    return {};
}

// The X server dies under a running rrhh: one line on standard error and
// status 1, from an idle window through the same way out as a close (the
// module unloaded, the file closed); with a module's dialog waiting, within
// the same time.
TEST_F(Ending, ALostDisplayEndsTheProgramWithOneLine) {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) {
        if (testing_support::OnCi()) {
            FAIL() << "Xvfb is missing (scripts/install-deps installs xvfb)";
        }
        GTEST_SKIP() << "Xvfb is missing";
    }
    CreateSqlite();
    // The display the test command chose (scripts/test), or the lowest
    // free one.
    std::vector<std::string> arguments = {"-displayfd", "1", "-nolisten",   "tcp",
                                          "-screen",    "0", "1280x1024x24"};
    if (const char* chosen = std::getenv("RRHH_TEST_DISPLAY"); chosen != nullptr && *chosen) {
        arguments.insert(arguments.begin(), std::string(":") + chosen);
    }
    for (const std::string dialog : {"none", "refusal"}) {
        SCOPED_TRACE(dialog);
        ChildProcess display(xvfb, arguments, {}, (folder / "xvfb.txt").string());
        const std::optional<std::string> number = display.ReadLine(30s);
        ASSERT_TRUE(number) << ReadFile((folder / "xvfb.txt").string());
        auto child = Rrhh({"--db", database, "--test-action", dialog},
                          {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":" + *number}});
        ASSERT_TRUE(LineStartingWith(*child, "ventana: ")) << ReadFile(Errors());
        if (dialog == "refusal") {
            ASSERT_TRUE(LineStartingWith(*child, "diálogo: ", "QMessageBox"));
        }
        display.Signal(SIGKILL);
        EXPECT_EQ(child->WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kLimit)), 1);
        EXPECT_EQ(RrhhLines(), "rrhh: se perdió la conexión con la pantalla; el programa termina\n")
            << ReadFile(Errors());
        if (dialog == "none") {
            EXPECT_EQ(child->ReadLine(1s), "módulo descargado");
            EXPECT_FALSE(fs::exists(database + "-wal")) << "the connection was not closed";
        }
        EXPECT_TRUE(SqliteWritable(database));
    }
}

}  // namespace
