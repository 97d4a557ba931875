// The PostgreSQL server a benchmark run may have (scripts/pg-start), and a
// schema of its own there for each figure.
#pragma once

#include <optional>
#include <string>

#include "platform/db/AppServer.h"

namespace bench {

// RRHH_PG_URI, RRHH_PG_USER and the password in RRHH_PG_PASSWORD_FILE;
// nothing when no server is configured.
std::optional<db::ConnectionParams> PostgresFromEnvironment();

// A schema created for the figure and dropped afterwards; Params() reach it.
class PgSchema {
  public:
    PgSchema(const db::ConnectionParams& admin, const std::string& prefix);
    ~PgSchema();
    PgSchema(const PgSchema&) = delete;
    PgSchema& operator=(const PgSchema&) = delete;
    const db::ConnectionParams& Params() const { return params_; }

  private:
    db::ConnectionParams admin_;
    db::ConnectionParams params_;
    std::string name_;
};

}  // namespace bench
