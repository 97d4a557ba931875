/*
 * Turns the values of the current SQLite row into runtime variants. A column with a declared type
 * goes through ReadTyped, which checks the stored value against that type and raises an error
 * naming the column when it does not fit. A column without one is read with ReadUntyped, and
 * SettleUntyped then goes over the filled packet to give the whole column one type. Parsing, range
 * checks and the raising of errors come from ValueConversion.
 */
#include "server/detail/SqliteValues.h"

#include <cmath>
#include <string>
#include <variant>

namespace server::detail {

using db::FieldType;

namespace {

// The text is fetched before its length: sqlite3_column_text may convert the value to UTF-8, and
// sqlite3_column_bytes then counts the converted bytes. A null pointer gives an empty string.
rtl::String ColumnText(sqlite3_stmt* s, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    int n = sqlite3_column_bytes(s, col);
    return Utf16(std::string_view(text == nullptr ? "" : text, static_cast<size_t>(n)));
}

rtl::Blob ColumnBlob(sqlite3_stmt* s, int col) {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(s, col));
    int n = sqlite3_column_bytes(s, col);
    // SQLite returns a null pointer for a zero-length blob, so this yields an empty blob, not a
    // null value.
    return data == nullptr ? rtl::Blob() : rtl::Blob(data, data + n);
}

[[noreturn]] void BadValue(const SqliteColumn& c, sqlite3_stmt* s, int col) {
    std::string msg = "Valor no válido en la columna ";
    AppendUtf8(msg, c.name);
    msg += ": ";
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    msg += QuotedUtf8(text == nullptr ? "" : text);
    ThrowDatabaseError(msg);
}

}  // namespace

rtl::Variant ReadTyped(sqlite3_stmt* s, int col, const SqliteColumn& c) {
    // Read before any other access, because sqlite3_column_text may convert the value and leave
    // its reported type undefined.
    const int storage = sqlite3_column_type(s, col);
    if (storage == SQLITE_NULL) {
        return rtl::Variant(rtl::Null{});
    }
    switch (c.declared.type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::LargeInt: {
            int64_t v = 0;
            if (storage == SQLITE_INTEGER) {
                v = sqlite3_column_int64(s, col);
            } else {
                double d = 0;
                bool whole = false;
                if (storage == SQLITE_FLOAT) {
                    d = sqlite3_column_double(s, col);
                    // SQLite may hold a whole number as a real: 3.0 is read as 3, while 3.5 is
                    // refused. The limit lies just below 2^63 (about 9.223e18), so the cast
                    // further down cannot overflow; NaN and infinities fail the test too.
                    whole = std::trunc(d) == d && std::fabs(d) < 9.2e18;
                } else if (storage == SQLITE_TEXT) {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
                    if (ParseInt64(t, v)) {
                        return IntegerValue(c.declared.type, v, c.name);
                    }
                }
                // Also reached by text that did not parse and by blobs, for which `whole` was left
                // false.
                if (!whole) {
                    BadValue(c, s, col);
                }
                v = static_cast<int64_t>(d);
            }
            return IntegerValue(c.declared.type, v, c.name);
        }
        case FieldType::Float: {
            if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
                return rtl::Variant(sqlite3_column_double(s, col));
            }
            double d = 0;
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
            // The storage test comes first, so the parser sees `t` only when it is real text.
            if (storage != SQLITE_TEXT || !ParseDouble(t, d)) {
                BadValue(c, s, col);
            }
            return rtl::Variant(d);
        }
        case FieldType::DateTime: {
            rtl::DateTime dt;
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
            if (storage != SQLITE_TEXT || !ParseDateTime(t, dt)) {
                BadValue(c, s, col);
            }
            return rtl::Variant(dt);
        }
        case FieldType::Blob:
            return rtl::Variant(ColumnBlob(s, col));
        case FieldType::Boolean:
            return rtl::Variant(sqlite3_column_int64(s, col) != 0);
        case FieldType::String:
        case FieldType::FixedChar:
        case FieldType::Unknown:
            break;
    }
    // Numbers stored in a text column arrive here too; SQLite converts them to text.
    return rtl::Variant(ColumnText(s, col));
}

rtl::Variant ReadUntyped(sqlite3_stmt* s, int col) {
    switch (sqlite3_column_type(s, col)) {
        case SQLITE_INTEGER:
            // Integers come out as int64_t whatever their size; SettleUntyped tests for that type
            // alone.
            return rtl::Variant(static_cast<int64_t>(sqlite3_column_int64(s, col)));
        case SQLITE_FLOAT:
            return rtl::Variant(sqlite3_column_double(s, col));
        case SQLITE_BLOB:
            return rtl::Variant(ColumnBlob(s, col));
        case SQLITE_NULL:
            return rtl::Variant(rtl::Null{});
        default:
            return rtl::Variant(ColumnText(s, col));
    }
}

// Works in two passes: the first finds the type, the second converts the rows. For 1, 2.5 and 'x'
// the type goes from LargeInt to Float to String, and the rows become "1", "2.5" and "x".
FieldType SettleUntyped(db::DataPacket& packet, size_t col) {
    FieldType type = FieldType::Unknown;
    bool sawReal = false;
    bool sawText = false;
    for (const auto& row : packet.rows) {
        const auto& raw = row[col].Raw();
        FieldType t = FieldType::Unknown;
        if (std::holds_alternative<int64_t>(raw)) {
            t = FieldType::LargeInt;
        } else if (std::holds_alternative<double>(raw)) {
            t = FieldType::Float;
            sawReal = true;
        } else if (std::holds_alternative<rtl::String>(raw)) {
            t = FieldType::String;
            sawText = true;
        } else if (std::holds_alternative<rtl::Blob>(raw)) {
            t = FieldType::Blob;
        }
        // Nulls leave `t` Unknown, so the first non-null value decides; later rows still count
        // through the two flags.
        if (type == FieldType::Unknown) {
            type = t;
        }
    }
    // No row, or nothing but nulls: there is nothing to convert.
    if (type == FieldType::Unknown) {
        return FieldType::Float;
    }
    if (type == FieldType::LargeInt && sawReal) {
        type = FieldType::Float;
    }
    if (type != FieldType::String && type != FieldType::Blob && sawText) {
        type = FieldType::String;
    }
    packet.rows.Rewrite([&](db::PackedRows::Row& row) {
        rtl::Variant& v = row[col];
        const auto& raw = v.Raw();
        if (type == FieldType::Float) {
            if (const auto* i = std::get_if<int64_t>(&raw)) {
                v = rtl::Variant(static_cast<double>(*i));
            }
        } else if (type == FieldType::String && !v.IsNull() &&
                   !std::holds_alternative<rtl::String>(raw)) {
            std::string text;
            if (const auto* i = std::get_if<int64_t>(&raw)) {
                text = std::to_string(*i);
            } else if (const auto* d = std::get_if<double>(&raw)) {
                AppendDouble(text, *d);
            } else if (const auto* b = std::get_if<rtl::Blob>(&raw)) {
                text.assign(b->begin(), b->end());
            }
            v = rtl::Variant(Utf16(text));
        }
    });
    return type;
}

}  // namespace server::detail
