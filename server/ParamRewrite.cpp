/*
 * Scans the SQL once from left to right and copies it, replacing parameters by numbers. Runs where
 * a colon has another meaning are recognised by their opening characters and copied whole by the
 * Skip helpers, which return the offset just past the run. A run that is never closed reaches to
 * the end of the text, so malformed SQL is copied on rather than refused here.
 */
#include "server/ParamRewrite.h"

#include <cstddef>

namespace server {
namespace {

// Bytes from 0x80 up count as letters, which keeps a UTF-8 name whole without decoding it. The
// cast is needed where char is signed.
bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// Bytes outside a to z and A to Z must match exactly, accented letters included.
bool SameAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') {
            x = static_cast<char>(x - 32);
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<char>(y - 32);
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// End (one past) of a quoted run starting at `i` with quote `q`; a doubled
// quote stays inside. With `backslash`, "\x" escapes too (E'...').
size_t SkipQuoted(std::string_view s, size_t i, char q, bool backslash) {
    // A backslash as the last character takes i past the end; the loop then stops and the size is
    // returned.
    ++i;
    while (i < s.size()) {
        char c = s[i];
        if (backslash && c == '\\') {
            i += 2;
            continue;
        }
        if (c == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

size_t SkipBlockComment(std::string_view s, size_t i) {
    int depth = 0;
    while (i < s.size()) {
        if (s.compare(i, 2, "/*") == 0) {
            ++depth;
            i += 2;
        } else if (s.compare(i, 2, "*/") == 0) {
            i += 2;
            if (--depth == 0) {
                return i;
            }
        } else {
            ++i;
        }
    }
    return s.size();
}

// A dollar quote "$tag$" at `i`: returns the end of the quoted body, or
// `i` when the dollar does not open one.
size_t SkipDollarQuote(std::string_view s, size_t i) {
    // The tag may be empty ("$$") but cannot start with a digit, so "$1" is not an opening.
    // IsIdentChar accepts a dollar, hence the separate test that stops the tag there.
    size_t j = i + 1;
    if (j < s.size() && IsIdentStart(s[j])) {
        while (j < s.size() && IsIdentChar(s[j]) && s[j] != '$') {
            ++j;
        }
    }
    if (j >= s.size() || s[j] != '$') {
        return i;
    }
    // The tag keeps both its dollars, so inside a $fn$ body a "$$" does not close it.
    std::string_view tag = s.substr(i, j - i + 1);
    size_t close = s.find(tag, j + 1);
    return close == std::string_view::npos ? s.size() : close + tag.size();
}

}  // namespace

PositionalSql RewriteNamedParameters(std::string_view s) {
    PositionalSql out;
    out.text.reserve(s.size() + 8);
    size_t i = 0;
    // Copies up to `end` and moves i there, so a branch that uses it must not advance i itself.
    auto copyTo = [&](size_t end) {
        out.text.append(s.substr(i, end - i));
        i = end;
    };
    while (i < s.size()) {
        const char c = s[i];
        const char prev = i > 0 ? s[i - 1] : '\0';
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        if (c == '\'') {
            // An E counts as a prefix only when it is a word by itself: in E'a\'b' the backslash
            // escapes the quote, but after a longer word ending in E it would not.
            const bool escaped = (prev == 'E' || prev == 'e') && (i < 2 || !IsIdentChar(s[i - 2]));
            copyTo(SkipQuoted(s, i, '\'', escaped));
        } else if (c == '"') {
            copyTo(SkipQuoted(s, i, '"', false));
        } else if (c == '-' && next == '-') {
            size_t eol = s.find('\n', i);
            copyTo(eol == std::string_view::npos ? s.size() : eol);
        } else if (c == '/' && next == '*') {
            copyTo(SkipBlockComment(s, i));
        } else if (c == '$' && !IsIdentChar(prev)) {
            size_t end = SkipDollarQuote(s, i);
            // With no dollar quote, the dollar alone is copied and the scan goes on right after
            // it.
            copyTo(end == i ? i + 1 : end);
        } else if (c == ':' && next == ':') {
            // Both colons go together; if just one were copied, the second in "x::int" would start
            // a parameter named int.
            copyTo(i + 2);
        } else if (c == ':' && IsIdentStart(next)) {
            size_t j = i + 1;
            while (j < s.size() && IsIdentChar(s[j]) && s[j] != '$') {
                ++j;
            }
            std::string_view name = s.substr(i + 1, j - i - 1);
            // ":A, :b, :a" becomes "$1, $2, $1" with the names A and b: the first spelling is the
            // one kept.
            size_t number = 0;
            while (number < out.names.size() && !SameAsciiNoCase(out.names[number], name)) {
                ++number;
            }
            if (number == out.names.size()) {
                out.names.emplace_back(name);
            }
            out.text += '$';
            out.text += std::to_string(number + 1);
            i = j;
        } else {
            // Identifiers and keywords go whole so that a ':' inside none of
            // them is missed and "a$b" never starts a dollar quote.
            size_t j = i + 1;
            if (IsIdentChar(c)) {
                while (j < s.size() && IsIdentChar(s[j])) {
                    ++j;
                }
            }
            copyTo(j);
        }
    }
    return out;
}

}  // namespace server
