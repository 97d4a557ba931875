// Literals for SQL text built by the client itself: the only way values
// reach a statement as text (everything else travels as bound parameters).
#pragma once

#include "platform/rtl/String.h"

namespace db {

// A string literal: in single quotes, each quote inside doubled.
inline rtl::String SqlStringLiteral(rtl::StringView text) {
    rtl::String out = u"'";
    for (char16_t c : text) {
        out += c;
        if (c == u'\'') {
            out += u'\'';
        }
    }
    out += u'\'';
    return out;
}

}  // namespace db
