// The PostgreSQL server of a test or benchmark run, as scripts/pg-start
// tells it in the environment.
#pragma once

#include <optional>

#include "platform/db/AppServer.h"

namespace testdb {

// RRHH_PG_URI, RRHH_PG_USER and the password of RRHH_PG_PASSWORD_FILE;
// nullopt when RRHH_PG_URI is unset.
std::optional<db::ConnectionParams> PostgresFromEnvironment();

}  // namespace testdb
