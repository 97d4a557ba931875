#include "server/detail/ValueConversion.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <variant>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace server::detail {

// Copies the leading ASCII units one to one and hands the rest to the full converter. The split
// cannot fall inside a surrogate pair, since everything before it is below 0x80.
void AppendUtf8(std::string& out, rtl::StringView text) {
    size_t i = 0;
    const size_t n = text.size();
    for (; i < n && text[i] < 0x80; ++i) {
    }
    if (i == n) {
        out.append(text.begin(), text.end());
        return;
    }
    out.append(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i));
    out += rtl::ToUtf8(text.substr(i));
}

std::string Utf8(rtl::StringView text) {
    std::string out;
    out.reserve(text.size());
    AppendUtf8(out, text);
    return out;
}

// The mirror of AppendUtf8. The first byte at or above 0x80 starts a character in valid UTF-8, so
// the tail can be decoded on its own. The cast to unsigned char matters where char is signed: such
// bytes would be negative and pass as ASCII.
rtl::String Utf16(std::string_view utf8) {
    size_t i = 0;
    const size_t n = utf8.size();
    for (; i < n && static_cast<unsigned char>(utf8[i]) < 0x80; ++i) {
    }
    if (i == n) {
        return rtl::String(utf8.begin(), utf8.end());
    }
    rtl::String out(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(i));
    out += rtl::FromUtf8(utf8.substr(i));
    return out;
}

// Letters a to z are folded by subtracting 32 ('a' 97 becomes 'A' 65). Other characters must be
// identical, so "ñ" and "Ñ" differ. Comparing sizes first is enough, as this folding does not
// change a length.
bool SameNameNoCase(rtl::StringView a, rtl::StringView b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x == y) {
            continue;
        }
        if (x >= u'a' && x <= u'z') {
            x = static_cast<char16_t>(x - 32);
        }
        if (y >= u'a' && y <= u'z') {
            y = static_cast<char16_t>(y - 32);
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void ThrowDatabaseError(std::string_view utf8) {
    throw rtl::EDatabaseError(rtl::FromUtf8(utf8));
}

void ThrowConnectionError(std::string_view utf8) {
    throw rtl::EConnectionError(rtl::FromUtf8(utf8));
}

namespace {

// Blanks here are all bytes up to 32, so tabs, line breaks and other control characters go as
// well. Without the cast to unsigned char, the bytes of accented letters would be negative where
// char is signed and would be cut off too. The result is a view into the caller's text.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) {
        s.remove_prefix(1);
    }
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) {
        s.remove_suffix(1);
    }
    return s;
}

// What is being bound: a parameter, or a column of a bulk load.
struct Source {
    // Both fields refer to the caller's data, so a Source must not outlive the call it was made
    // for.
    rtl::StringView name;
    const rtl::Variant& value;
};

// Puts the name, the complaint and the quoted value in that order, as in: El valor del parámetro X
// no es un número entero: '3.5'.
[[noreturn]] void ParamError(const Source& p, std::string_view what, std::string_view value) {
    std::string msg = "El valor del parámetro ";
    AppendUtf8(msg, p.name);
    msg += ' ';
    msg += what;
    msg += ": ";
    msg += QuotedUtf8(value);
    ThrowDatabaseError(msg);
}

// Serves both the error messages and BindValue, which binds this text when a value is not of the
// kind asked for. Nulls, blobs and lists have no text here and give an empty string, so callers
// that must tell them apart do so beforehand.
std::string ValueText(const rtl::Variant& v) {
    const auto& raw = v.Raw();
    if (const auto* s = std::get_if<rtl::String>(&raw)) {
        return Utf8(*s);
    }
    if (const auto* i = std::get_if<int32_t>(&raw)) {
        return std::to_string(*i);
    }
    if (const auto* i = std::get_if<int64_t>(&raw)) {
        return std::to_string(*i);
    }
    if (const auto* b = std::get_if<bool>(&raw)) {
        return *b ? "1" : "0";
    }
    if (const auto* d = std::get_if<double>(&raw)) {
        std::string out;
        AppendDouble(out, *d);
        return out;
    }
    if (const auto* dt = std::get_if<rtl::DateTime>(&raw)) {
        return FormatDateTime(*dt);
    }
    return std::string();
}

// Accepts integers, booleans, doubles without a fraction, and text holding an integer; the rest
// raises an error naming the parameter. Narrower limits are left to CheckRange.
int64_t ToInt64(const Source& p) {
    const auto& raw = p.value.Raw();
    if (const auto* i = std::get_if<int32_t>(&raw)) {
        return *i;
    }
    if (const auto* i = std::get_if<int64_t>(&raw)) {
        return *i;
    }
    if (const auto* b = std::get_if<bool>(&raw)) {
        return *b ? 1 : 0;
    }
    if (const auto* d = std::get_if<double>(&raw)) {
        // 2^63 is exactly representable; anything at or beyond it is out.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9223372036854775808.0 &&
            *d < 9223372036854775808.0) {
            return static_cast<int64_t>(*d);
        }
        ParamError(p, "no es un número entero", ValueText(p.value));
    }
    if (const auto* s = std::get_if<rtl::String>(&raw)) {
        int64_t v = 0;
        std::string text = Utf8(*s);
        // Text is stricter than a double: the number 12.0 passes above, but the text "12.0" is
        // refused because the parser stops at the point.
        if (ParseInt64(text, v)) {
            return v;
        }
        ParamError(p, "no es un número entero", text);
    }
    ParamError(p, "no es un número entero", ValueText(p.value));
}

double ToDouble(const Source& p) {
    const auto& raw = p.value.Raw();
    if (const auto* d = std::get_if<double>(&raw)) {
        return *d;
    }
    if (const auto* i = std::get_if<int32_t>(&raw)) {
        return *i;
    }
    if (const auto* i = std::get_if<int64_t>(&raw)) {
        // Integers beyond 2^53 may be rounded to the nearest double: 9007199254740993 becomes
        // 9007199254740992.
        return static_cast<double>(*i);
    }
    if (const auto* b = std::get_if<bool>(&raw)) {
        return *b ? 1 : 0;
    }
    if (const auto* s = std::get_if<rtl::String>(&raw)) {
        double v = 0;
        std::string text = Utf8(*s);
        if (ParseDouble(text, v)) {
            return v;
        }
        ParamError(p, "no es un número", text);
    }
    ParamError(p, "no es un número", ValueText(p.value));
}

// Used when the parameter names no type of its own. What is not listed falls to String, strings
// included.
db::FieldType TypeOfValue(const rtl::Variant& v) {
    const auto& raw = v.Raw();
    if (std::holds_alternative<bool>(raw)) {
        return db::FieldType::Boolean;
    }
    if (std::holds_alternative<int32_t>(raw)) {
        return db::FieldType::Integer;
    }
    if (std::holds_alternative<int64_t>(raw)) {
        return db::FieldType::LargeInt;
    }
    if (std::holds_alternative<double>(raw)) {
        return db::FieldType::Float;
    }
    if (std::holds_alternative<rtl::DateTime>(raw)) {
        return db::FieldType::DateTime;
    }
    if (std::holds_alternative<rtl::Blob>(raw)) {
        return db::FieldType::Blob;
    }
    return db::FieldType::String;
}

// Both limits are inclusive: for 16 bits, 32767 passes and 32768 raises the error.
void CheckRange(const Source& p, int64_t v, int64_t lo, int64_t hi, std::string_view kind) {
    if (v < lo || v > hi) {
        std::string msg = "Valor fuera de rango para el parámetro ";
        AppendUtf8(msg, p.name);
        msg += " (";
        msg += kind;
        msg += "): ";
        msg += std::to_string(v);
        ThrowDatabaseError(msg);
    }
}

}  // namespace

void BindParam(const db::ParamValue& param, BoundValue& out) {
    BindValue(param.name, param.type, param.value, out);
}

// `out` may be reused from one value to the next: kind, type and blob are set anew, but i, d and
// text can keep old contents, so read just the field that kind points to. When a conversion raises
// an error, `out` is left partly filled.
void BindValue(rtl::StringView name, db::FieldType declared, const rtl::Variant& value,
               BoundValue& out) {
    using Kind = BoundValue::Kind;
    const Source p{name, value};
    out.blob = nullptr;
    if (p.value.IsArray()) {
        ParamError(p, "no puede ser una lista", "");
    }
    // A declared type wins over the value's own. An empty value with no declared type stays
    // Unknown, since it has nothing to derive a type from.
    const db::FieldType type =
        declared != db::FieldType::Unknown || value.IsEmpty() ? declared : TypeOfValue(value);
    out.type = type;
    // Tested before the conversions, which have no case for an empty value and would raise an
    // error.
    if (p.value.IsEmpty()) {
        out.kind = Kind::Null;
        return;
    }
    switch (type) {
        case db::FieldType::SmallInt:
            out.kind = Kind::Int;
            out.i = ToInt64(p);
            CheckRange(p, out.i, INT16_MIN, INT16_MAX, "entero de 16 bits");
            return;
        case db::FieldType::Integer:
            out.kind = Kind::Int;
            out.i = ToInt64(p);
            CheckRange(p, out.i, INT32_MIN, INT32_MAX, "entero de 32 bits");
            return;
        case db::FieldType::LargeInt:
            out.kind = Kind::Int;
            out.i = ToInt64(p);
            return;
        case db::FieldType::Float:
            out.kind = Kind::Double;
            out.d = ToDouble(p);
            return;
        case db::FieldType::Boolean: {
            out.kind = Kind::Bool;
            if (const auto* b = std::get_if<bool>(&p.value.Raw())) {
                out.i = *b ? 1 : 0;
            } else {
                // Numbers other than zero count as true, so 5 is bound as 1; text must hold an
                // integer.
                out.i = ToInt64(p) != 0 ? 1 : 0;
            }
            return;
        }
        case db::FieldType::DateTime: {
            out.kind = Kind::DateTime;
            const auto& raw = p.value.Raw();
            rtl::DateTime dt;
            if (const auto* d = std::get_if<rtl::DateTime>(&raw)) {
                dt = *d;
            } else if (const auto* f = std::get_if<double>(&raw)) {
                // A plain double is taken as the date's internal value, without conversion.
                // Integers are not accepted and end in the error below.
                dt.value = *f;
            } else if (const auto* s = std::get_if<rtl::String>(&raw)) {
                std::string text = Utf8(*s);
                if (!ParseDateTime(text, dt)) {
                    ParamError(p, "no es una fecha válida", text);
                }
            } else {
                ParamError(p, "no es una fecha válida", ValueText(p.value));
            }
            // Text input is parsed and written again, so the database gets one layout:
            // "2024-03-05T07:08" is bound as "2024-03-05 07:08:00.000".
            out.text = FormatDateTime(dt);
            return;
        }
        case db::FieldType::Blob: {
            out.kind = Kind::Blob;
            if (const auto* b = std::get_if<rtl::Blob>(&p.value.Raw())) {
                // Points at the caller's blob instead of copying it, so the value must stay alive
                // and unchanged until the statement has used it. When blob is null under this
                // kind, the bytes are in text.
                out.blob = b;
            } else {
                out.text = ValueText(p.value);
            }
            return;
        }
        case db::FieldType::String:
        case db::FieldType::FixedChar:
        case db::FieldType::Unknown:
            break;
    }
    out.kind = Kind::Text;
    if (const auto* s = std::get_if<rtl::String>(&p.value.Raw())) {
        out.text.clear();
        AppendUtf8(out.text, *s);
    } else if (std::holds_alternative<rtl::Blob>(p.value.Raw())) {
        // ValueText would give an empty string for a blob, so binding it would silently lose the
        // data; it is refused instead.
        ParamError(p, "es binario y se esperaba un texto", "");
    } else {
        out.text = ValueText(p.value);
    }
}

void AppendDouble(std::string& out, double value) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 are enough. to_chars writes no terminating zero; res.ptr marks the end.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

// The plus sign is removed by hand because from_chars does not accept one. The parse must reach
// the end of the text, so "12x" fails, and so does 9223372036854775808, which is one too large.
// After a failure `value` may hold the part already read (12 for "12x"), so use it after true
// alone.
bool ParseInt64(std::string_view text, int64_t& value) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

bool ParseDouble(std::string_view text, double& value) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    // PostgreSQL spells the special values out.
    if (text == "NaN") {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (text == "Infinity") {
        value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (text == "-Infinity") {
        value = -std::numeric_limits<double>::infinity();
        return true;
    }
    // The decimal sign is a point whatever the locale: "1,5" stops at the comma and fails. A
    // number too large for a double, such as "1e400", fails as well.
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

namespace {

// Reads exactly `count` digits and checks the bounds itself, so callers may pass a position past
// the end. On failure `value` may hold the digits read so far.
bool Digits(std::string_view s, size_t pos, size_t count, int& value) {
    if (pos + count > s.size()) {
        return false;
    }
    value = 0;
    for (size_t k = 0; k < count; ++k) {
        char c = s[pos + k];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

// Works by fixed positions: year at 0, month at 5, day at 8, hour at 11, minute at 14, second at
// 17. Each later part is read only if the one before it was there. `value` is written just before
// returning true, so a failed parse leaves it as it was.
bool ParseDateTime(std::string_view s, rtl::DateTime& value) {
    s = TrimBlanks(s);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    // The length test stands before s[4] and s[7] are read; the order of these conditions keeps
    // the reads inside the text.
    if (!Digits(s, 0, 4, year) || s.size() < 10 || s[4] != '-' || !Digits(s, 5, 2, month) ||
        s[7] != '-' || !Digits(s, 8, 2, day)) {
        return false;
    }
    size_t i = 10;
    if (i < s.size() && (s[i] == ' ' || s[i] == 'T')) {
        if (!Digits(s, i + 1, 2, hour) || i + 3 >= s.size() || s[i + 3] != ':' ||
            !Digits(s, i + 4, 2, minute)) {
            return false;
        }
        // From 10 to 16, just past the minutes, where a colon announces the seconds.
        i += 6;
        if (i < s.size() && s[i] == ':') {
            if (!Digits(s, i + 1, 2, second)) {
                return false;
            }
            i += 3;
            if (i < s.size() && s[i] == '.') {
                ++i;
                // Up to microseconds; rounded to milliseconds.
                int64_t frac = 0;
                int digits = 0;
                while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                    // Digits after the sixth are skipped without rounding, which also keeps `frac`
                    // below one million.
                    if (digits < 6) {
                        frac = frac * 10 + (s[i] - '0');
                        ++digits;
                    }
                    ++i;
                }
                if (digits == 0) {
                    return false;
                }
                // Pads to six places, so ".5" becomes 500000 microseconds, that is 500 ms.
                for (; digits < 6; ++digits) {
                    frac *= 10;
                }
                // Rounds half up: 123456 gives 123 and 123500 gives 124.
                msec = static_cast<int>((frac + 500) / 1000);
                // From .9995 on the rounding reaches 1000. It is held at 999 so that no carry into
                // seconds, minutes or the date is needed.
                if (msec == 1000) {
                    msec = 999;
                }
            }
        }
    }
    // A zone suffix ("+00", "Z") is allowed and ignored.
    if (i < s.size() && s[i] != '+' && s[i] != '-' && s[i] != 'Z') {
        return false;
    }
    // Hour, minute and second need no lower limit, as Digits cannot give a negative number. Second
    // 60 is let through, as in a leap second.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return false;
    }
    value = rtl::DateTime::FromParts(year, month, day, hour, minute, second, msec);
    return true;
}

std::string FormatDateTime(rtl::DateTime value) {
    int y, mo, d, h, mi, sec, ms;
    value.ToParts(y, mo, d, h, mi, sec, ms);
    // "YYYY-MM-DD HH:MM:SS.mmm", written by hand: this runs for every
    // date of a bulk load.
    std::string out = "0000-00-00 00:00:00.000";
    // Writes `v` at position `at` from the last digit to the first, with leading zeros: 45 in
    // width 3 becomes "045". Digits beyond the width are dropped, so the value has to fit.
    auto put = [&](size_t at, int v, int width) {
        for (int k = width - 1; k >= 0; --k) {
            out[at + static_cast<size_t>(k)] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
    };
    // Years that do not fit four digits take the slower path; put would turn 12024 into 2024.
    if (y < 0 || y > 9999) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, sec,
                      ms);
        return buf;
    }
    put(0, y, 4);
    put(5, mo, 2);
    put(8, d, 2);
    put(11, h, 2);
    put(14, mi, 2);
    put(17, sec, 2);
    put(20, ms, 3);
    return out;
}

namespace {

// substr stops at the end of `s`, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// Reads the digits right after the first parenthesis and stops at the first other character:
// "VARCHAR(12)" gives 12. Without a parenthesis, or without a digit behind it, the result is 0.
int SizeInParens(std::string_view s) {
    size_t open = s.find('(');
    if (open == std::string_view::npos) {
        return 0;
    }
    int v = 0;
    for (size_t i = open + 1; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

}  // namespace

// Compares prefixes in upper case, so "double precision" and "NUMERIC(10,2)" both become Float.
// The order of the tests matters: the more specific names come before the general ones that would
// also match them.
DeclaredType MapDeclaredType(std::string_view declared) {
    std::string t(TrimBlanks(declared));
    for (char& c : t) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    using FT = db::FieldType;
    if (t.empty()) {
        return {};
    }
    if (StartsWith(t, "SMALLINT") || StartsWith(t, "INT2") || StartsWith(t, "TINYINT")) {
        return {FT::SmallInt, 0};
    }
    if (StartsWith(t, "BIGINT") || StartsWith(t, "INT8")) {
        return {FT::LargeInt, 0};
    }
    // Catches INTEGER, MEDIUMINT and the like anywhere in the name. SMALLINT, BIGINT, INT2 and
    // INT8 contain INT too, so they have to be sorted out above.
    if (t.find("INT") != std::string::npos) {
        return {FT::Integer, 0};
    }
    if (StartsWith(t, "DOUBLE") || StartsWith(t, "FLOAT") || StartsWith(t, "REAL") ||
        StartsWith(t, "NUMERIC") || StartsWith(t, "DECIMAL")) {
        return {FT::Float, 0};
    }
    // Must precede the CHAR test, which would take "CHARACTER VARYING(20)" for a fixed-length
    // column. A size of 0 means that none was declared.
    if (StartsWith(t, "VARCHAR") || StartsWith(t, "NVARCHAR") ||
        StartsWith(t, "CHARACTER VARYING") || StartsWith(t, "VARYING CHARACTER") ||
        StartsWith(t, "TEXT") || StartsWith(t, "CLOB")) {
        return {FT::String, SizeInParens(t)};
    }
    if (StartsWith(t, "CHAR") || StartsWith(t, "NCHAR") || StartsWith(t, "BPCHAR")) {
        int n = SizeInParens(t);
        // CHAR without a length means one character in SQL.
        return {FT::FixedChar, n > 0 ? n : 1};
    }
    if (StartsWith(t, "TIMESTAMP") || StartsWith(t, "DATETIME") || StartsWith(t, "DATE")) {
        return {FT::DateTime, 0};
    }
    if (StartsWith(t, "BLOB") || StartsWith(t, "BYTEA")) {
        return {FT::Blob, 0};
    }
    if (StartsWith(t, "BOOL")) {
        return {FT::Boolean, 0};
    }
    return {};
}

// SmallInt and Integer both come back as int32_t, other types as int64_t. A stored 40000 in a
// SmallInt column raises an error instead of being cut to 16 bits.
rtl::Variant IntegerValue(db::FieldType type, int64_t value, rtl::StringView column) {
    int64_t lo = INT64_MIN;
    int64_t hi = INT64_MAX;
    if (type == db::FieldType::SmallInt) {
        lo = INT16_MIN;
        hi = INT16_MAX;
    } else if (type == db::FieldType::Integer) {
        lo = INT32_MIN;
        hi = INT32_MAX;
    } else {
        return rtl::Variant(value);
    }
    if (value < lo || value > hi) {
        std::string msg = "Valor fuera de rango en la columna ";
        AppendUtf8(msg, column);
        msg += ": ";
        msg += std::to_string(value);
        ThrowDatabaseError(msg);
    }
    return rtl::Variant(static_cast<int32_t>(value));
}

std::string ColumnList(std::span<const std::string_view> columns) {
    std::string out;
    for (size_t k = 0; k < columns.size(); ++k) {
        out += k > 0 ? ", " : "";
        out += columns[k];
    }
    return out;
}

// Counts characters rather than bytes, so the cut does not split a character: "ñ" takes two bytes
// but counts once. The ellipsis is added when something was left out; a value of exactly the limit
// is quoted whole.
std::string QuotedUtf8(std::string_view value) {
    size_t cut = 0;
    size_t characters = 0;
    while (cut < value.size() && characters < rtl::kQuotedLength) {
        ++cut;
        // Continuation bytes belong to the character before them.
        while (cut < value.size() && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) {
            ++cut;
        }
        ++characters;
    }
    std::string out = "'";
    out.append(value.substr(0, cut));
    if (cut < value.size()) {
        out += "…";
    }
    return out + "'";
}

std::string Scrub(std::string message, std::string_view secret) {
    // An empty text is found at every position, so without this test the loop would go on
    // inserting asterisks without end.
    if (secret.empty()) {
        return message;
    }
    size_t pos = 0;
    while ((pos = message.find(secret, pos)) != std::string::npos) {
        message.replace(pos, secret.size(), "********");
        // Steps over the eight asterisks just written, so they are not searched again; this must
        // match the length of the mask. With "abc" as the secret, "pw=abc" becomes "pw=********"
        // and the search resumes at 11. The mask has a fixed length and does not show how long the
        // secret was.
        pos += 8;
    }
    return message;
}

}  // namespace server::detail
