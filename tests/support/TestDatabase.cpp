#include "TestDatabase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "ServerTestDatabase.h"
#include "rtl/SysUtils.h"
#include "server/Schema.h"

namespace testing_support {
namespace {

std::string UniqueSuffix() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    return std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(rd() % 100000);
}

}  // namespace

std::string BackendName(BackendKind kind) {
    return kind == BackendKind::SQLite ? "sqlite" : "postgresql";
}

bool PostgresConfigured() {
    return testdb::PostgresFromEnvironment().has_value();
}

std::vector<BackendKind> AvailableBackends() {
    return {BackendKind::SQLite, BackendKind::PostgreSQL};
}

bool PostgresRequired() {
    return testdb::PostgresRequired();
}

TestDatabase::TestDatabase(BackendKind kind) : kind_(kind) {
    if (kind == BackendKind::SQLite) {
        folder_ =
            (std::filesystem::temp_directory_path() / ("rrhh_test_" + UniqueSuffix())).string();
        std::filesystem::create_directories(folder_);
        params_.protocol = u"sqlite";
        params_.server = rtl::FromUtf8(folder_ + "/nomina.db");
        direct_ = server::OpenBackend(params_, server::OpenMode::Create);
        server::CreateSchema(*direct_);
        return;
    }
    const auto pg = testdb::PostgresFromEnvironment();
    if (!pg) {
        throw std::runtime_error("RRHH_PG_URI is not set: no PostgreSQL server for this run");
    }
    const db::ConnectionParams& admin = *pg;
    const std::string uri = rtl::ToUtf8(admin.server);
    schema_ = "t_" + UniqueSuffix();
    {
        auto setup = server::OpenBackend(admin);
        setup->ExecuteScript("CREATE SCHEMA " + schema_);
    }
    // Every connection of this test sees only its own schema.
    params_ = admin;
    const char sep = uri.find('?') == std::string::npos ? '?' : '&';
    params_.server = rtl::FromUtf8(uri + sep + "options=-csearch_path%3D" + schema_);
    direct_ = server::OpenBackend(params_);
    server::CreateSchema(*direct_);
}

TestDatabase::~TestDatabase() {
    direct_.reset();
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    if (!schema_.empty()) {
        try {
            server::OpenBackend(*testdb::PostgresFromEnvironment())
                ->ExecuteScript("DROP SCHEMA " + schema_ + " CASCADE");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "could not drop test schema: " << e.what();
        }
    }
}

void TestDatabase::Exec(const std::string& sql) {
    direct_->ExecuteScript(sql);
}

void TestDatabase::Exec(const std::string& sql, const std::vector<db::ParamValue>& params) {
    direct_->Execute(rtl::FromUtf8(sql), params);
}

db::DataPacket TestDatabase::Query(const std::string& sql,
                                   const std::vector<db::ParamValue>& params) {
    return direct_->Query(rtl::FromUtf8(sql), params);
}

db::ParamValue P(const char* name, rtl::Variant value) {
    db::ParamValue p;
    p.name = rtl::FromUtf8(name);
    p.value = std::move(value);
    return p;
}

}  // namespace testing_support
