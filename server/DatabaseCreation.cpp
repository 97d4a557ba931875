#include "server/DatabaseCreation.h"

#include <filesystem>

#include "server/Backend.h"
#include "server/Schema.h"
#include "server/Transaction.h"
#include "server/detail/ValueConversion.h"

namespace server {
namespace {

namespace fs = std::filesystem;

void Populate(Backend& backend, DemoSize size) {
    Transaction transaction(backend);
    CreateSchema(backend);
    FillDemoData(backend, size);
    transaction.Commit();
}

void RemoveSqliteFiles(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(path.string() + "-wal", ec);
    fs::remove(path.string() + "-shm", ec);
}

bool IsSqlite(const db::ConnectionParams& params) {
    return params.protocol.empty() || detail::SameNameNoCase(params.protocol, u"sqlite");
}

}  // namespace

void CreateDatabase(const db::ConnectionParams& params, DemoSize size) {
    if (!IsSqlite(params)) {
        auto backend = OpenBackend(params);
        Populate(*backend, size);
        return;
    }
    const fs::path path = fs::path(detail::Utf8(params.server));
    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    if (!existed && path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
    }
    try {
        auto backend = OpenBackend(params, OpenMode::Create);
        Populate(*backend, size);
    } catch (...) {
        if (!existed) {
            RemoveSqliteFiles(path);
        }
        throw;
    }
}

void CreateFreshSqliteDatabase(const std::string& path, DemoSize size) {
    RemoveSqliteFiles(path);
    db::ConnectionParams params;
    params.protocol = u"sqlite";
    params.server = detail::Utf16(path);
    CreateDatabase(params, size);
}

}  // namespace server
