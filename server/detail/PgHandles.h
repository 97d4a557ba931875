// libpq's connection and result handles, closed by their owner on every
// path out, errors included.
#pragma once

#include <libpq-fe.h>

#include <memory>

namespace server::detail {

struct PgFinisher {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
using PgConnection = std::unique_ptr<PGconn, PgFinisher>;

struct PgClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgClearer>;

}  // namespace server::detail
