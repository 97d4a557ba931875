// Fresh databases for the server tests: a SQLite file in a temporary folder,
// or a schema of its own on the PostgreSQL server that scripts/pg-start runs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "db/AppServer.h"
#include "server/DemoData.h"

namespace testdb {

enum class Kind { SQLite, PostgreSQL };

const char* KindName(Kind kind);

// RRHH_PG_URI, RRHH_PG_USER and the password of RRHH_PG_PASSWORD_FILE;
// nullopt when RRHH_PG_URI is unset.
std::optional<db::ConnectionParams> PostgresFromEnvironment();

// True when the PostgreSQL cases must run (CI=true) even without a server.
bool PostgresRequired();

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

}  // namespace testdb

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
