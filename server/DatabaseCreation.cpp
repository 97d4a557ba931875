/*
 * Creates the schema, the rows and the audit rules of a database in one transaction. A PostgreSQL
 * database or an SQLite file that already exists is filled in place; a missing SQLite file is
 * built under a draft name and renamed once it is complete.
 */
#include "server/DatabaseCreation.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/rtl/Files.h"
#include "server/Backend.h"
#include "server/BackendTransaction.h"
#include "server/Schema.h"
#include "server/detail/ValueConversion.h"

namespace server {
namespace {

namespace fs = std::filesystem;

void Populate(Backend& backend, DemoSize size) {
    CreateDatabaseWith(backend, [size](Backend& b) { FillDemoData(b, size); });
}

void RemoveSqliteFiles(const fs::path& path) {
    // The error code is there to keep the calls from throwing; it is not looked at, so this can
    // run inside a catch block.
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(path.string() + "-wal", ec);
    fs::remove(path.string() + "-shm", ec);
}

bool IsSqlite(const db::ConnectionParams& params) {
    return params.protocol.empty() || detail::SameNameNoCase(params.protocol, u"sqlite");
}

}  // namespace

void CreateDatabaseWith(Backend& backend, const std::function<void(Backend&)>& fill) {
    // FillDemoData opens a BackendTransaction of its own inside this one, which makes it a
    // savepoint: nothing stays until the commit below.
    BackendTransaction transaction(backend);
    CreateSchema(backend);
    fill(backend);
    // The rows stored so far were there before anybody changed them: no
    // history.
    InstallAuditRules(backend);
    transaction.Commit();
}

void CreateDatabase(const db::ConnectionParams& params, DemoSize size) {
    if (!IsSqlite(params)) {
        auto backend = OpenBackend(params);
        Populate(*backend, size);
        return;
    }
    const fs::path path = fs::path(detail::Utf8(params.server));
    std::error_code ec;
    if (fs::exists(path, ec)) {
        auto backend = OpenBackend(params, OpenMode::Existing);
        Populate(*backend, size);
        return;
    }
    if (path.has_parent_path()) {
        rtl::CreatePrivateFolders(path.parent_path().string());
    }
    // A new file is made under another name and put in place whole: a run
    // killed half way leaves no database that looks made but holds nothing.
    const fs::path draft = path.string() + ".nueva-" + std::to_string(getpid());
    RemoveSqliteFiles(draft);
    db::ConnectionParams draftParams = params;
    draftParams.server = detail::Utf16(draft.string());
    try {
        {
            // The inner scope closes this connection before the draft's files are removed and
            // renamed.
            auto backend = OpenBackend(draftParams, OpenMode::Create);
            Populate(*backend, size);
            // Moves the write-ahead log into the main file, since only that file is renamed.
            backend->ExecuteScript("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        fs::remove(draft.string() + "-wal", ec);
        fs::remove(draft.string() + "-shm", ec);
        fs::rename(draft, path);
    } catch (...) {
        RemoveSqliteFiles(draft);
        throw;
    }
}

void CreateFreshSqliteDatabase(const std::string& path, DemoSize size) {
    // With the old file gone, CreateDatabase takes its draft path instead of filling what was
    // there.
    RemoveSqliteFiles(path);
    db::ConnectionParams params;
    params.protocol = u"sqlite";
    params.server = detail::Utf16(path);
    CreateDatabase(params, size);
}

}  // namespace server
