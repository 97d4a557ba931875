// SQLite's values read into the runtime's: by the column's declared type,
// or, for a column without one (an expression), by the values it holds.
#pragma once

#include <sqlite3.h>

#include "platform/db/AppServer.h"
#include "server/detail/ValueConversion.h"

namespace server::detail {

struct SqliteColumn {
    rtl::String name;
    DeclaredType declared;  // Unknown: typed by the first non-null value
};

// The value of column `col` of the current row as the column declares it;
// raises rtl::EDatabaseError naming the column for a value that does not
// fit.
rtl::Variant ReadTyped(sqlite3_stmt* s, int col, const SqliteColumn& c);
// The value as SQLite stores it.
rtl::Variant ReadUntyped(sqlite3_stmt* s, int col);
// A column without a declared type takes the type of its first non-null
// value; integers mixed with reals become reals, anything mixed with text
// becomes text. Converts the packet's values and returns the type.
db::FieldType SettleUntyped(db::DataPacket& packet, size_t col);

}  // namespace server::detail
