/*
 * Makes a database for one test and removes it afterwards: a SQLite file in its own folder, or a
 * schema on the shared PostgreSQL server. TestDatabase keeps two sets of connection values for
 * PostgreSQL, the server's own to create and drop the schema, and a copy bound to that schema for
 * the test. The environment readers tell whether a server is there to be used. ReadOnlyAccess is
 * independent of them and takes write access to a database file away for one scope.
 */
#include "tests/support/ServerTestDatabase.h"

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/rtl/Exceptions.h"
#include "server/Backend.h"
#include "server/DatabaseCreation.h"
#include "tests/support/Tools.h"

namespace testdb {

const char* KindName(Kind kind) {
    return kind == Kind::SQLite ? "sqlite" : "postgresql";
}

std::optional<db::ConnectionParams> PostgresFromEnvironment() {
    const char* uri = std::getenv("RRHH_PG_URI");
    if (uri == nullptr || *uri == '\0') {
        return std::nullopt;
    }
    db::ConnectionParams p;
    p.protocol = u"postgresql";
    p.server = rtl::FromUtf8(uri);
    if (const char* user = std::getenv("RRHH_PG_USER")) {
        p.user = rtl::FromUtf8(user);
    }
    if (const char* file = std::getenv("RRHH_PG_PASSWORD_FILE")) {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        p.password = rtl::FromUtf8(line);
    }
    return p;
}

std::optional<TlsEndpoint> TlsFromEnvironment() {
    const char* host = std::getenv("RRHH_PG_TLS_HOST");
    const char* port = std::getenv("RRHH_PG_TLS_PORT");
    const char* root = std::getenv("RRHH_PG_TLS_ROOT");
    const char* other = std::getenv("RRHH_PG_TLS_OTHER_ROOT");
    // All four variables are needed, and an empty port also means that there is no endpoint.
    if (host == nullptr || port == nullptr || root == nullptr || other == nullptr ||
        *port == '\0') {
        return std::nullopt;
    }
    return TlsEndpoint{host, port, root, other};
}

bool PostgresRequired() {
    return testing_support::OnCi();
}

std::unique_ptr<TestDatabase> TestDatabase::Create(Kind kind, server::DemoSize size) {
    // The process id separates programs running at once, the atomic counter the databases of one
    // program: the second one of process 4711 is rrhh_server_test_4711_2 or rrhh_t_4711_2.
    static std::atomic<int> counter{0};
    const std::string unique = std::to_string(getpid()) + "_" + std::to_string(++counter);
    std::unique_ptr<TestDatabase> t(new TestDatabase());
    t->kind_ = kind;
    if (kind == Kind::SQLite) {
        auto folder = std::filesystem::temp_directory_path() / ("rrhh_server_test_" + unique);
        std::filesystem::create_directories(folder);
        t->folder_ = folder.string();
        const std::string file = (folder / "rrhh.db").string();
        server::CreateFreshSqliteDatabase(file, size);
        t->params_.protocol = u"sqlite";
        t->params_.server = rtl::FromUtf8(file);
        return t;
    }
    // RRHH_PG_URI must be set by now, which REQUIRE_BACKEND checks at the start of a case.
    t->admin_ = *PostgresFromEnvironment();
    t->schema_ = "rrhh_t_" + unique;
    // The schema has to exist before CreateDatabase connects with params_, whose search path names
    // it.
    server::OpenBackend(t->admin_)->ExecuteUncached("CREATE SCHEMA " + t->schema_);
    t->params_ = t->admin_;
    const std::string uri = rtl::ToUtf8(t->admin_.server);
    // Adds to the URI's query or begins one: "...?a=b" continues with
    // "&options=-c%20search_path%3Drrhh_t_4711_2", which decodes to "-c
    // search_path=rrhh_t_4711_2". Connections opened from params_ thus find their tables in this
    // schema without naming it.
    const char* glue = uri.find('?') == std::string::npos ? "?" : "&";
    t->params_.server = rtl::FromUtf8(uri + glue + "options=-c%20search_path%3D" + t->schema_);
    server::CreateDatabase(t->params_, size);
    return t;
}

TestDatabase::~TestDatabase() {
    try {
        if (kind_ == Kind::SQLite) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        } else if (!schema_.empty()) {
            server::OpenBackend(admin_)->ExecuteUncached("DROP SCHEMA " + schema_ + " CASCADE");
        }
    } catch (const rtl::Exception&) {
        // A schema left behind is dropped with the test server.
    }
}

ReadOnlyAccess::ReadOnlyAccess(const std::string& file)
    : file_(file), folder_(std::filesystem::path(file).parent_path().string()) {
    // The modes change before the switch to nobody, who may not chmod files of another owner.
    chmod(file_.c_str(), 0444);
    for (const char* suffix : {"-wal", "-shm"}) {
        // Either file may be absent; chmod then fails without effect.
        chmod((file_ + suffix).c_str(), 0444);
    }
    // Without write permission on the folder, SQLite cannot create a journal, -wal or -shm file
    // beside the database either.
    chmod(folder_.c_str(), 0555);
    if (geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        // Only the ids used for file checks change. The effective user stays root, which lets the
        // destructor switch back.
        setfsgid(kNobody);
        setfsuid(kNobody);
        asNobody_ = true;
    }
}

ReadOnlyAccess::~ReadOnlyAccess() {
    // Root's identity returns first, since the chmod calls below need it. They set fixed modes,
    // not the ones found at the start.
    if (asNobody_) {
        setfsuid(0);
        setfsgid(0);
    }
    chmod(folder_.c_str(), 0755);
    chmod(file_.c_str(), 0600);
    for (const char* suffix : {"-wal", "-shm"}) {
        chmod((file_ + suffix).c_str(), 0600);
    }
}

}  // namespace testdb
