// A PostgreSQL server of one test's own (scripts/pg-start in a folder of the
// test's), which the test may restart, stop, stall or lose without touching
// the server the other tests share.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "platform/db/AppServer.h"
#include "tests/support/ServerTestDatabase.h"

namespace testdb {

class PrivateServer {
  public:
    // Runs scripts/pg-start with `options` (e.g. "--standby") in `folder`,
    // which must not exist or be empty. Running() tells whether it started.
    explicit PrivateServer(std::string folder, const std::vector<std::string>& options = {});
    // Stops what still runs (scripts/pg-stop) and removes the folder.
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool Running() const { return running_; }
    // What pg-start said when it failed.
    const std::string& Failure() const { return failure_; }
    // One of pg-start's export lines ("RRHH_PG_URI"); empty when absent.
    std::string Export(const std::string& name) const;
    // The owner's connection to the server's database (RRHH_PG_URI).
    db::ConnectionParams Owner() const;
    // The same login on another connection text (a two-host URI).
    db::ConnectionParams Owner(const std::string& uri) const;
    std::string Password() const;

    // pg_ctl on a data folder of the server (RRHH_PG_DATA or
    // RRHH_PG_STANDBY_DATA), run as the folder's owner, a server it starts
    // logging into the server's log folder: its exit status.
    int Ctl(const std::string& dataFolder, const std::vector<std::string>& args) const;
    // The postmaster of a data folder and every process it started, killed
    // at once with SIGKILL, as when its machine goes.
    void Kill(const std::string& dataFolder) const;
    // scripts/pg-stop: both servers of a pair.
    void Stop();

  private:
    std::string folder_;
    std::map<std::string, std::string> exports_;
    std::string failure_;
    bool running_ = false;
};

}  // namespace testdb

// Skips a case that needs a server of its own when pg-start cannot make one,
// except on CI, where it is a failure.
#define REQUIRE_PRIVATE_SERVER(server)                                                   \
    do {                                                                                 \
        if (!(server).Running()) {                                                       \
            if (::testdb::PostgresRequired()) {                                          \
                FAIL() << "CI=true but scripts/pg-start failed: " << (server).Failure(); \
            }                                                                            \
            GTEST_SKIP() << "no PostgreSQL server of its own: " << (server).Failure();   \
        }                                                                                \
    } while (false)
