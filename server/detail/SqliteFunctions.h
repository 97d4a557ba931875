// Functions of SQL that PostgreSQL has and SQLite lacks, registered on every
// SQLite connection so that one query text means the same on both.
#pragma once

#include <sqlite3.h>

namespace server::detail {

// translate(text, from, to): every character of `text` found in `from` is
// replaced by the character at the same place in `to`, or removed when
// `to` is shorter; null when any argument is null. Characters are Unicode
// code points, as PostgreSQL counts them in a UTF-8 database.
void RegisterSqlFunctions(sqlite3* db);

}  // namespace server::detail
