// The literals of a statement built as text (the module's changes, removals
// and stored total) as bound parameters: the statement's text is then the
// same for every contract and unit, and the back end prepares it once.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/db/AppServer.h"
#include "platform/rtl/Api.h"
#include "server/Backend.h"

namespace server {

struct RRHH_API BoundLiterals {
    rtl::String text;  // the literals replaced by :L1, :L2 ...
    std::vector<db::ParamValue> params;
};

// Only statements of these shapes, where every literal is compared with or
// assigned to a column (so its type follows the column, as a literal's
// does), with nothing after the last condition:
//   UPDATE t SET c = v [, c = v ...] WHERE c = v [AND c = v ...]
//   DELETE FROM t WHERE c = v [AND c = v ...]
//   SELECT ... FROM t WHERE c = v [AND c = v ...]   (no literal before WHERE)
// where v is a number (an optional minus sign) or a string in single quotes
// (quotes doubled). Anything else: nothing, and the text runs as it is.
// SQLite gets numbers as integers or doubles, as it reads the literals;
// PostgreSQL gets every value as untyped text, whose type it infers from
// the column as it does for a literal.
RRHH_API std::optional<BoundLiterals> BindLiterals(rtl::StringView sql, Dialect dialect);

}  // namespace server
