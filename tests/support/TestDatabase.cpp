/*
 * Gives a module test its database and a direct connection beside the module's own. The database
 * is either made here and owned through database_, or an existing one that is only connected to,
 * in which case database_ stays null and nothing is dropped at the end. Exec and Query go through
 * the direct connection, and params_ is kept so that it can be opened again.
 */
#include "tests/support/TestDatabase.h"

#include <stdexcept>

#include "platform/rtl/SysUtils.h"

namespace testing_support {

TestDatabase::TestDatabase(BackendKind kind) : kind_(kind) {
    // Checked here because testdb's Create takes the server's presence for granted.
    if (kind == BackendKind::PostgreSQL && !testdb::PostgresFromEnvironment()) {
        throw std::runtime_error("RRHH_PG_URI is not set: no PostgreSQL server for this run");
    }
    database_ = testdb::TestDatabase::Create(kind, server::DemoSize::Empty);
    params_ = database_->Params();
    direct_ = server::OpenBackend(params_);
}

// Any protocol other than "postgresql" is taken as SQLite.
TestDatabase::TestDatabase(const db::ConnectionParams& existing)
    : kind_(existing.protocol == u"postgresql" ? BackendKind::PostgreSQL : BackendKind::SQLite),
      params_(existing),
      direct_(server::OpenBackend(existing)) {}

TestDatabase::~TestDatabase() {
    // The test's own connection goes before its database.
    direct_.reset();
    database_.reset();
}

void TestDatabase::ReopenAfter(const std::function<void()>& change) {
    direct_.reset();
    // No connection is open while the change runs. If it throws, the connection stays closed and
    // Direct, Exec and Query must not be used.
    change();
    direct_ = server::OpenBackend(params_);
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
