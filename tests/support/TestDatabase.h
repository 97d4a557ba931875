// A fresh database for one test: a SQLite file in a temporary folder, or a
// schema of its own on the PostgreSQL server that the test run started.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/AppServer.h"
#include "server/Backend.h"

namespace testing_support {

enum class BackendKind { SQLite, PostgreSQL };
std::string BackendName(BackendKind kind);

// The back ends a test suite runs on. The PostgreSQL cases need the server
// that scripts/pg-start runs (RRHH_PG_URI); see SKIP_UNLESS_BACKEND.
std::vector<BackendKind> AvailableBackends();
bool PostgresConfigured();
// On CI (CI=true) a missing PostgreSQL server is a failure, not a skip.
bool PostgresRequired();

class TestDatabase {
  public:
    // Creates the schema (empty tables) in a new database.
    explicit TestDatabase(BackendKind kind);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    BackendKind Kind() const { return kind_; }
    // How the module connects to it (login values).
    const db::ConnectionParams& Params() const { return params_; }
    // A separate connection for fixtures and checks.
    server::Backend& Direct() { return *direct_; }

    // Runs a statement of the test's own.
    void Exec(const std::string& sql);
    void Exec(const std::string& sql, const std::vector<db::ParamValue>& params);
    db::DataPacket Query(const std::string& sql, const std::vector<db::ParamValue>& params = {});

  private:
    BackendKind kind_;
    db::ConnectionParams params_;
    std::string folder_;  // SQLite
    std::string schema_;  // PostgreSQL
    std::unique_ptr<server::Backend> direct_;
};

db::ParamValue P(const char* name, rtl::Variant value);

}  // namespace testing_support

#define SKIP_UNLESS_BACKEND(kind)                                                      \
    do {                                                                               \
        if ((kind) == ::testing_support::BackendKind::PostgreSQL &&                    \
            !::testing_support::PostgresConfigured()) {                                \
            if (::testing_support::PostgresRequired()) {                               \
                FAIL() << "CI=true but RRHH_PG_URI is not set (run scripts/pg-start)"; \
            }                                                                          \
            GTEST_SKIP() << "RRHH_PG_URI is not set";                                  \
        }                                                                              \
    } while (false)
