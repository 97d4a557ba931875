// Fresh databases for the server tests: a SQLite file in a temporary folder,
// or a schema of its own on the PostgreSQL server that scripts/pg-start runs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/db/AppServer.h"
#include "server/DemoData.h"

namespace testdb {

enum class Kind { SQLite, PostgreSQL };

const char* KindName(Kind kind);

// RRHH_PG_URI, RRHH_PG_USER and the password of RRHH_PG_PASSWORD_FILE;
// nullopt when RRHH_PG_URI is unset.
std::optional<db::ConnectionParams> PostgresFromEnvironment();

// True when the PostgreSQL cases must run (CI=true) even without a server.
bool PostgresRequired();

// The TLS endpoint of the private server (scripts/pg-start --tls):
// RRHH_PG_TLS_HOST, _PORT, _ROOT (the authority that signed the server's
// certificate) and _OTHER_ROOT (one that did not); nullopt when unset.
struct TlsEndpoint {
    std::string host;
    std::string port;
    std::string root;
    std::string otherRoot;
};
std::optional<TlsEndpoint> TlsFromEnvironment();

class TestDatabase {
  public:
    // Schema plus the demo data of `size`.
    static std::unique_ptr<TestDatabase> Create(Kind kind, server::DemoSize size);
    ~TestDatabase();

    Kind GetKind() const { return kind_; }
    const db::ConnectionParams& Params() const { return params_; }

  private:
    TestDatabase() = default;
    Kind kind_ = Kind::SQLite;
    db::ConnectionParams params_;
    std::string folder_;  // SQLite
    std::string schema_;  // PostgreSQL
    db::ConnectionParams admin_;
};

// The test process as a user who may only read `file`: the file (with its
// -wal and -shm) and its folder lose their write bits and may be read by
// anyone (as on a read-only mount shared with the user), and a test run as
// root, who could write anyway, checks files as the user nobody (setfsuid,
// this thread) until the scope ends.
class ReadOnlyAccess {
  public:
    explicit ReadOnlyAccess(const std::string& file);
    ~ReadOnlyAccess();
    ReadOnlyAccess(const ReadOnlyAccess&) = delete;
    ReadOnlyAccess& operator=(const ReadOnlyAccess&) = delete;

  private:
    std::string file_;
    std::string folder_;
    bool asNobody_ = false;
};

}  // namespace testdb

// Skips a TLS case when the server has no TLS endpoint, except on CI,
// where it is a failure.
#define REQUIRE_TLS()                                                                  \
    do {                                                                               \
        if (!::testdb::TlsFromEnvironment().has_value()) {                             \
            if (::testdb::PostgresRequired()) {                                        \
                FAIL() << "CI=true but RRHH_PG_TLS_PORT is not set (scripts/pg-start " \
                          "--tls)";                                                    \
            }                                                                          \
            GTEST_SKIP() << "RRHH_PG_TLS_PORT is not set";                             \
        }                                                                              \
    } while (false)

// Skips a PostgreSQL case when no server is configured, except on CI,
// where a missing server is a failure.
#define REQUIRE_BACKEND(kind)                                                          \
    do {                                                                               \
        if ((kind) == ::testdb::Kind::PostgreSQL &&                                    \
            !::testdb::PostgresFromEnvironment().has_value()) {                        \
            if (::testdb::PostgresRequired()) {                                        \
                FAIL() << "CI=true but RRHH_PG_URI is not set (run scripts/pg-start)"; \
            }                                                                          \
            GTEST_SKIP() << "RRHH_PG_URI is not set";                                  \
        }                                                                              \
    } while (false)
