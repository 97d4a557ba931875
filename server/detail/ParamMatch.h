// Which of the client's values each parameter of a statement takes: the
// same rule for both back ends.
#pragma once

#include <span>
#include <vector>

#include "platform/db/AppServer.h"

namespace server::detail {

// By name (ASCII case ignored, a leading ':' on the value's name allowed),
// or by position when any value comes without a name. `names` are the
// statement's parameters in order, without the ':'; an unnamed one ("?")
// is empty. Raises rtl::EDatabaseError naming the first parameter without
// a value.
void MatchParameters(std::span<const rtl::String> names, std::span<const db::ParamValue> params,
                     std::vector<const db::ParamValue*>& out);

}  // namespace server::detail
