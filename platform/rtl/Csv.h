// Fields of the CSV files the program writes, as spreadsheets read them.
// Outside text (names, contract numbers, what a file said) must arrive as
// data: a text that a spreadsheet would evaluate as a formula (it begins
// with =, +, -, @, a tab or a carriage return) is written with a leading
// ' inside quotes, which spreadsheets show as text; numbers of a number
// column stay plain numbers.
#pragma once

#include <cstdint>

#include "rtl/Api.h"
#include "rtl/String.h"

namespace rtl {

// How a file separates its fields.
struct RRHH_API CsvFormat {
    char16_t separator = u',';
};

// What a column holds: a Number field that reads as a number (digits, a
// point, an exponent, a leading minus) is written as it is; anything else
// is text.
enum class CsvValue : uint8_t { Text, Number };

// Appends one field to `line`: hidden controls dropped (IsHiddenControl),
// line feeds as blanks (a record is one line), formulas neutralised, and
// quoted when it holds the separator, a quote or a carriage return (quotes
// doubled).
RRHH_API void AppendCsvField(String& line, StringView value, CsvValue kind = CsvValue::Text,
                             const CsvFormat& format = {});

}  // namespace rtl
