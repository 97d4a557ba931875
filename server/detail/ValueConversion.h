// Conversions shared by both back ends: parameter values to what a database
// binds, database text back to the runtime's types.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/db/AppServer.h"

namespace server::detail {

// UTF-16 <-> UTF-8 with a fast path for ASCII.
void AppendUtf8(std::string& out, rtl::StringView text);
std::string Utf8(rtl::StringView text);
rtl::String Utf16(std::string_view utf8);

bool SameNameNoCase(rtl::StringView a, rtl::StringView b);  // ASCII case only

// The value of a hexadecimal digit, either case; -1 for anything else.
int HexDigit(char c);

// A parameter ready for binding.
struct BoundValue {
    enum class Kind : uint8_t { Null, Int, Double, Text, DateTime, Blob, Bool };
    Kind kind = Kind::Null;
    db::FieldType type = db::FieldType::Unknown;  // the SQL type asked for
    int64_t i = 0;
    double d = 0;
    std::string text;  // Text and DateTime (ISO), and Blob given as text
    const rtl::Blob* blob = nullptr;
};

// Converts `param` to the SQL type it asks for (its own value type when the
// type is Unknown). Out-of-range integers and values that do not convert
// raise rtl::EDatabaseError naming the parameter.
void BindParam(const db::ParamValue& param, BoundValue& out);
void BindValue(rtl::StringView name, db::FieldType type, const rtl::Variant& value,
               BoundValue& out);

// The shortest text that reads back as the same double.
void AppendDouble(std::string& out, double value);

// Strict whole-text parsers (blanks around allowed).
bool ParseInt64(std::string_view text, int64_t& value);
bool ParseDouble(std::string_view text, double& value);
// "YYYY-MM-DD[ HH:MM[:SS[.fraction]]]" with an optional zone suffix, which
// is ignored; the fraction is rounded to milliseconds.
bool ParseDateTime(std::string_view text, rtl::DateTime& value);
std::string FormatDateTime(rtl::DateTime value);

// Field type and size of a declared SQL type ("VARCHAR(12)", "SMALLINT").
// Unknown for an empty or unrecognised name.
struct DeclaredType {
    db::FieldType type = db::FieldType::Unknown;
    int size = 0;
};
DeclaredType MapDeclaredType(std::string_view declared);

// Range checks when a stored integer is read into a narrower field.
rtl::Variant IntegerValue(db::FieldType type, int64_t value, rtl::StringView column);

// "a, b, c": our own column names for a statement of our own.
std::string ColumnList(std::span<const std::string_view> columns);

// A value as a message quotes it: in single quotes, cut after its first 80
// characters with "…".
std::string QuotedUtf8(std::string_view value);

// Removes `secret` from a message wherever it appears.
std::string Scrub(std::string message, std::string_view secret);

[[noreturn]] void ThrowDatabaseError(std::string_view utf8);
[[noreturn]] void ThrowConnectionError(std::string_view utf8);

}  // namespace server::detail
