/*
 * Pairs each statement parameter with a pointer into the caller's values, so `out` is usable only
 * while those values stay in place.
 */
#include "server/detail/ParamMatch.h"

#include <string>

#include "server/detail/ValueConversion.h"

namespace server::detail {

void MatchParameters(std::span<const rtl::String> names, std::span<const db::ParamValue> params,
                     std::vector<const db::ParamValue*>& out) {
    // One unnamed value puts the whole call in positional mode, where names are ignored: for
    // parameters B, A, the values A=1 and an unnamed 2 give B=1, A=2.
    bool positional = false;
    for (const auto& p : params) {
        positional = positional || p.name.empty();
    }
    out.assign(names.size(), nullptr);
    for (size_t k = 0; k < names.size(); ++k) {
        if (positional) {
            out[k] = k < params.size() ? &params[k] : nullptr;
        } else {
            // The first match wins, so a later duplicate name is ignored, as are values that match
            // no parameter.
            for (const auto& p : params) {
                rtl::StringView name = p.name;
                if (!name.empty() && name.front() == u':') {
                    name.remove_prefix(1);
                }
                if (SameNameNoCase(name, names[k])) {
                    out[k] = &p;
                    break;
                }
            }
        }
        // An unnamed parameter is reported by its position counted from 1.
        if (out[k] == nullptr) {
            ThrowDatabaseError("Falta el valor del parámetro " +
                               (names[k].empty() ? std::to_string(k + 1) : Utf8(names[k])));
        }
    }
}

}  // namespace server::detail
