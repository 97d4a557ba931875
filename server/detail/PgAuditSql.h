// The text of scripts/pg-audit.sql, which the build puts into the server.
#pragma once

namespace server::detail {

const char* PgAuditSql();

}  // namespace server::detail
