// Fields of the CSV files the program writes, as spreadsheets read them.
// Outside text (names, contract numbers, what a file said) must arrive as
// data: a text that a spreadsheet would evaluate as a formula (it begins
// with =, +, -, @, a tab or a carriage return) is written with a leading
// ' inside quotes, which spreadsheets show as text; numbers of a number
// column stay plain numbers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"

namespace rtl {

// How a file separates its fields, and the decimal separator of its
// numbers.
struct RRHH_API CsvFormat {
    char16_t separator = u',';
    char16_t decimal = u'.';
};

// The two forms of the program's CSV files.
enum class CsvStyle : uint8_t {
    // As a spreadsheet of the regional setting opens it: where the decimal
    // separator is a comma (es_CO, de_DE), ';' between fields and numbers
    // with the decimal comma; elsewhere (C, en_US) ',' and the point.
    Regional,
    // For programs (RFC 4180): ',' and the point, whatever the setting.
    Plain,
};
RRHH_API CsvFormat CsvFormatOf(CsvStyle style);
// "regional" or "plain"; false for anything else.
RRHH_API bool ParseCsvStyle(std::string_view text, CsvStyle& style);

// What a UTF-8 CSV begins with, so that spreadsheets know the encoding.
inline constexpr std::string_view kCsvByteOrderMark = "\xEF\xBB\xBF";

// What a column holds: a Number field that reads as a number (digits, a
// point, an exponent, a leading minus) is written as it is; anything else
// is text.
enum class CsvValue : uint8_t { Text, Number };

// Appends one field to `line`: hidden controls dropped (IsHiddenControl),
// line feeds as blanks (a record is one line), formulas neutralised, and
// quoted when it holds the separator, a quote or a carriage return (quotes
// doubled). A number is given with a point and written with the format's
// decimal separator.
RRHH_API void AppendCsvField(String& line, StringView value, CsvValue kind = CsvValue::Text,
                             const CsvFormat& format = {});

// Appends a record to `out`: the fields, each as AppendCsvField writes it
// (of kinds[i], or text where `kinds` has none), between the format's
// separators, and CR LF.
RRHH_API void AppendCsvRecord(String& out, std::span<const StringView> fields,
                              std::span<const CsvValue> kinds, const CsvFormat& format);

}  // namespace rtl
