// A fresh database for one module test (a SQLite file, or a schema of its
// own on the private PostgreSQL server), with a connection of the test's
// own for fixtures and checks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/AppServer.h"
#include "server/Backend.h"
#include "tests/support/ServerTestDatabase.h"

namespace testing_support {

using BackendKind = testdb::Kind;
inline std::string BackendName(BackendKind kind) {
    return testdb::KindName(kind);
}
// The back ends a suite runs on; PostgreSQL cases start with REQUIRE_BACKEND.
inline std::vector<BackendKind> AvailableBackends() {
    return {BackendKind::SQLite, BackendKind::PostgreSQL};
}

class TestDatabase {
  public:
    // Creates the schema (empty tables) in a new database.
    explicit TestDatabase(BackendKind kind);
    // A database made already (a server of the test's own), kept afterwards.
    explicit TestDatabase(const db::ConnectionParams& existing);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    BackendKind Kind() const { return kind_; }
    // How the module connects to it (login values).
    const db::ConnectionParams& Params() const { return params_; }
    // A separate connection for fixtures and checks.
    server::Backend& Direct() { return *direct_; }
    // Closes that connection, runs `change` on the database's files (they are
    // replaced, say, by what a power cut leaves) and opens it again.
    void ReopenAfter(const std::function<void()>& change);

    // Runs a statement of the test's own.
    void Exec(const std::string& sql);
    void Exec(const std::string& sql, const std::vector<db::ParamValue>& params);
    db::DataPacket Query(const std::string& sql, const std::vector<db::ParamValue>& params = {});

  private:
    BackendKind kind_;
    std::unique_ptr<testdb::TestDatabase> database_;  // made for the test; none when existing
    db::ConnectionParams params_;
    std::unique_ptr<server::Backend> direct_;
};

db::ParamValue P(const char* name, rtl::Variant value);

}  // namespace testing_support
