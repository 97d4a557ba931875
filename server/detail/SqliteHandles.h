// SQLite's connection and statement handles, closed by their owner on every
// path out, errors included.
#pragma once

#include <sqlite3.h>

#include <memory>

namespace server::detail {

struct SqliteCloser {
    // _v2: statements still open keep the connection until they finish.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

struct SqliteFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

}  // namespace server::detail
