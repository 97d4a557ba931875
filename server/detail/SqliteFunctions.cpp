/*
 * Adds a three-argument `translate` function to an SQLite connection, which replaces or deletes
 * single characters of a text. Each call builds a map from the second and third arguments, then
 * decodes the first one code point at a time, looks each up and encodes the result. Nothing is
 * kept between calls.
 */
#include "server/detail/SqliteFunctions.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace server::detail {

namespace {

// A byte that is no part of a UTF-8 sequence: it matches nothing and is
// written back as it came.
constexpr char32_t kRawByte = 0x80000000;

// Decodes one UTF-8 sequence at `i`.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    // Callers must pass `i` below `s.size()`; it moves forward by at least one, so their loops
    // end.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    // A stray or cut-off lead consumes one byte only, so the bytes after it are decoded afresh.
    if (length == 0 || i + static_cast<size_t>(length) > s.size()) {
        ++i;
        return kRawByte | lead;
    }
    // The mask strips the length bits: for C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives
    // 0xE9.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + static_cast<size_t>(k)) & 0xC0) != 0x80) {
            ++i;
            return kRawByte | lead;
        }
        cp = (cp << 6) | (byte(i + static_cast<size_t>(k)) & 0x3F);
    }
    i += static_cast<size_t>(length);
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Must be tested first, since a tagged byte is larger than the other bounds and would end up
    // in the four-byte branch.
    if ((cp & kRawByte) != 0) {
        out += static_cast<char>(cp & 0xFF);
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string_view Text(sqlite3_value* value) {
    // The text call comes before the byte count because it may convert the value, which changes
    // its length. The view borrows SQLite's memory.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return {text, static_cast<size_t>(sqlite3_value_bytes(value))};
}

void Translate(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
    for (int k = 0; k < 3; ++k) {
        // NULL in any argument makes the result NULL.
        if (sqlite3_value_type(argv[k]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    const std::string_view text = Text(argv[0]);
    const std::string_view from = Text(argv[1]);
    const std::string_view to = Text(argv[2]);
    // The first place of a character in `from` decides, as in PostgreSQL.
    constexpr char32_t kRemove = 0xFFFFFFFF;
    std::unordered_map<char32_t, char32_t> map;
    // Both strings advance together, even on a duplicate, so pairs stay aligned: 'aab' with 'xyz'
    // maps a to x and b to z. Once `to` runs out, the remaining characters are marked for removal,
    // so 'banana' with 'an' and 'o' becomes 'booo'.
    for (size_t i = 0, j = 0; i < from.size();) {
        const char32_t source = NextCodePoint(from, i);
        const char32_t target = j < to.size() ? NextCodePoint(to, j) : kRemove;
        map.emplace(source, target);
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, i);
        const auto it = map.find(cp);
        if (it == map.end()) {
            AppendUtf8(out, cp);
        } else if (it->second != kRemove) {
            AppendUtf8(out, it->second);
        }
    }
    // `out` dies on return, so SQLite has to take its own copy.
    sqlite3_result_text(context, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

void RegisterSqlFunctions(sqlite3* db) {
    // Registration holds for this connection only. SQLITE_DETERMINISTIC requires that equal
    // arguments give equal results.
    sqlite3_create_function_v2(db, "translate", 3,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               Translate, nullptr, nullptr, nullptr);
}

}  // namespace server::detail
