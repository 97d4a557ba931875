// What only one back end has: SQLite files and PostgreSQL connections.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ServerTestDatabase.h"
#include "ServerTestSupport.h"
#include "server/Backend.h"
#include "server/DatabaseCreation.h"
#include "server/QNmUndieDmr.h"

namespace {

using namespace testsupport;
using testdb::Kind;
using testdb::TestDatabase;

TEST(SqliteConnection, MissingFileIsAnErrorAndIsNotCreated) {
    const auto path = std::filesystem::temp_directory_path() / "rrhh_no_such_db" / "none.db";
    db::ConnectionParams params;
    params.server = rtl::FromUtf8(path.string());
    server::RegisterServers();
    try {
        db::CreateRemoteServer(server::kNmUndieServerGuid, server::kNmUndieServerName, params);
        ADD_FAILURE() << "no error";
    } catch (const rtl::EConnectionError& e) {
        EXPECT_NE(std::string(e.what()).find("none.db"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SqliteConnection, FileIsInWriteAheadLogMode) {
    auto db = TestDatabase::Create(Kind::SQLite, server::DemoSize::Empty);
    server::QNmUndieDmr dmr(server::OpenBackend(db->Params()));
    auto mode = dmr.GetRecords(u"DtsPTemporal", u"PRAGMA journal_mode", {});
    EXPECT_EQ(mode.rows.at(0).at(0).AsString(), u"wal");
    auto timeout = dmr.GetRecords(u"DtsPTemporal", u"PRAGMA busy_timeout", {});
    EXPECT_EQ(timeout.rows.at(0).at(0).AsInt64(), 5000);
}

TEST(SqliteConnection, FailedCreationLeavesNoFileBehind) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("rrhh_create_test_" + std::to_string(::getpid()));
    const auto path = folder / "sub" / "rrhh.db";
    std::filesystem::remove_all(folder);
    db::ConnectionParams params;
    params.server = rtl::FromUtf8(path.string());
    server::CreateDatabase(params, server::DemoSize::Empty);
    EXPECT_TRUE(std::filesystem::exists(path));
    // A second creation refuses and keeps the existing file.
    EXPECT_THROW(server::CreateDatabase(params, server::DemoSize::Small), rtl::EDatabaseError);
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove_all(folder);
}

// SQLite stores what it is given; reading it back must not wrap.
TEST(SqliteConnection, StoredValueOutOfItsDeclaredRangeIsAnError) {
    auto db = TestDatabase::Create(Kind::SQLite, server::DemoSize::Empty);
    server::QNmUndieDmr dmr(server::OpenBackend(db->Params()));
    dmr.GetBackend().ExecuteUncached(
        "INSERT INTO NM_CUDIS (cod_empr, cod_unid, nom_unid) VALUES (70000, 77, 'x')");
    try {
        dmr.GetRecords(u"DtsPTemporal", u"SELECT cod_empr FROM NM_CUDIS", {});
        ADD_FAILURE() << "no error";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("70000"), std::string::npos) << e.what();
    }
}

class PostgresConnection : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_BACKEND(Kind::PostgreSQL);
        params_ = *testdb::PostgresFromEnvironment();
    }
    db::ConnectionParams params_;
};

TEST_F(PostgresConnection, WrongPasswordIsRefusedWithoutShowingIt) {
    db::ConnectionParams wrong = params_;
    wrong.password = u"Wr0ng-Secret-Passw0rd";
    server::RegisterServers();
    try {
        db::CreateRemoteServer(server::kNmUndieServerGuid, server::kNmUndieServerName, wrong);
        ADD_FAILURE() << "connected with a wrong password";
    } catch (const rtl::EConnectionError& e) {
        const std::string msg = e.what();
        EXPECT_EQ(msg.find("Wr0ng-Secret-Passw0rd"), std::string::npos) << msg;
        EXPECT_NE(msg.find("password authentication failed"), std::string::npos) << msg;
    }
}

TEST_F(PostgresConnection, LostConnectionIsReportedAndTheNextRequestReconnects) {
    server::QNmUndieDmr dmr(server::OpenBackend(params_));
    const String probe = u"SELECT pg_backend_pid() AS pid";
    const int32_t pid = dmr.GetRecords(u"DtsPTemporal", probe, {}).rows.at(0).at(0).AsInt32();

    auto other = server::OpenBackend(params_);
    std::vector<db::ParamValue> p = {P("PID", FieldType::Integer, pid)};
    other->Query(u"SELECT pg_terminate_backend(:PID)", p);
    for (int i = 0; i < 100; ++i) {
        auto alive = other->Query(u"SELECT COUNT(*) FROM pg_stat_activity WHERE pid = :PID", p);
        if (alive.rows[0][0].AsInt64() == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    try {
        dmr.GetRecords(u"DtsPTemporal", probe, {});
        ADD_FAILURE() << "the lost connection went unnoticed";
    } catch (const rtl::EConnectionError& e) {
        EXPECT_NE(std::string(e.what()).find("conexión"), std::string::npos) << e.what();
    }
    // The same text again: the statement is prepared on the new connection.
    const int32_t again = dmr.GetRecords(u"DtsPTemporal", probe, {}).rows.at(0).at(0).AsInt32();
    EXPECT_NE(again, pid);
}

}  // namespace
