// Creating a database for the module: schema plus demo data.
#pragma once

#include <functional>
#include <string>

#include "platform/db/AppServer.h"
#include "platform/rtl/Api.h"
#include "server/Backend.h"
#include "server/DemoData.h"

namespace server {

// Creates the schema and the demo data of `size` in the database that the
// parameters name, then on PostgreSQL the database's own rules
// (InstallAuditRules), all in one transaction. For SQLite the file (and its
// folder) is created when missing, and removed again when creation fails.
// Refuses with rtl::EDatabaseError when the schema's tables already exist.
RRHH_API void CreateDatabase(const db::ConnectionParams& params, DemoSize size);

// What CreateDatabase does in the database `backend` reaches, with the rows
// `fill` stores in place of the demo data: the schema, those rows (which
// leave no history), then the database's own rules, in one transaction.
RRHH_API void CreateDatabaseWith(Backend& backend, const std::function<void(Backend&)>& fill);

// For tests and benchmarks: replaces whatever is at `path` with a fresh
// SQLite database holding the schema and the demo data of `size`.
RRHH_API void CreateFreshSqliteDatabase(const std::string& path, DemoSize size = DemoSize::Empty);

}  // namespace server
