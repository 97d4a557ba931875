// Named parameters (":CODEMPR") to PostgreSQL's positional ones ($1, $2 ...).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Api.h"

namespace server {

struct RRHH_API PositionalSql {
    std::string text;
    // names[k] is the parameter written as $(k+1); a name used again maps to
    // the same number (names compare ignoring ASCII case).
    std::vector<std::string> names;
};

// Rewrites every ":name" outside string literals ('...', E'...', $tag$...$tag$),
// quoted identifiers, comments (-- and nested /* */) and "::" casts.
RRHH_API PositionalSql RewriteNamedParameters(std::string_view sql);

}  // namespace server
