// String utilities and the locale-dependent conversions of the runtime.
#pragma once

#include <cstdint>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"

namespace rtl {

// Removes leading and trailing characters whose code is 32 or less.
RRHH_API String Trim(StringView s);
RRHH_API String TrimLeft(StringView s);
RRHH_API String TrimRight(StringView s);
// Upper-cases ASCII a-z only.
RRHH_API String UpperCase(StringView s);
RRHH_API String LowerCase(StringView s);
RRHH_API bool SameText(StringView a, StringView b);  // ASCII case-insensitive
// 1-based position of `sub` in `s`, 0 when absent (case-sensitive).
RRHH_API int Pos(StringView sub, StringView s);
// A value as a message quotes it: in single quotes, cut after its first
// kQuotedLength characters with "…" (a pasted page is not repeated whole).
inline constexpr size_t kQuotedLength = 80;
RRHH_API String QuotedValue(StringView value);

// Regional number settings. By default they come from the process locale
// (LC_NUMERIC, read once); tests may override them.
struct RRHH_API FormatSettings {
    char16_t DecimalSeparator = u'.';
    char16_t ThousandSeparator = u',';
};
RRHH_API const FormatSettings& RegionalSettings();
RRHH_API void OverrideRegionalSettings(const FormatSettings& settings);
RRHH_API void ResetRegionalSettings();  // back to the process locale

// Text to integer: optional blanks around, optional sign, decimal digits or
// '$'/'0x' hexadecimal. Anything else raises EConvertError naming the text.
RRHH_API int32_t StrToInt(StringView s);
RRHH_API int64_t StrToInt64(StringView s);
RRHH_API bool TryStrToInt(StringView s, int32_t& value);
RRHH_API bool TryStrToInt64(StringView s, int64_t& value);

// Text to extended precision (64-bit significand), correctly rounded.
// Uses the regional decimal separator; no thousands separators; optional
// exponent; blanks around are allowed. Empty text is an error.
RRHH_API long double StrToFloat(StringView s);
RRHH_API bool TryStrToFloat(StringView s, long double& value);
RRHH_API long double StrToFloat(StringView s, const FormatSettings& fs);
// The same text to the nearest double, for a value stored or sent as one:
// going through extended precision first can round twice and miss it.
RRHH_API double StrToDouble(StringView s);
RRHH_API double StrToDouble(StringView s, const FormatSettings& fs);
// Both from one reading of the text: the extended value, and in `nearest`
// the double nearest to the text.
RRHH_API long double StrToFloat(StringView s, double& nearest);

// The general format: up to 15 significant digits, no trailing zeros, the
// regional separator; exponent form ("1E20", "1E-6") for exponents >= 15
// or values below 0.00001.
RRHH_API String FloatToStr(long double value);
RRHH_API String FloatToStr(long double value, const FormatSettings& fs);

// The shortest text that reads back as the same double, always with '.'
// as the separator; whole numbers carry no point ("40", "-50", "0.1").
RRHH_API String FloatToStrRoundTrip(double value);
RRHH_API std::string FloatToSqlLiteral(double value);  // same text, UTF-8

// printf-like numeric format for one value: supports "%W.Pf" (e.g. "%2.2f"),
// no other conversions; uses the regional decimal separator.
RRHH_API String FormatFloatSpec(StringView pattern, long double value);
// Display mask with '#', '0', ',', '.' and literal tail (e.g. "#,##0.00%").
// '%' in the mask is a literal here (no scaling), as the report masks use.
RRHH_API String FormatFloatMask(StringView mask, long double value);

RRHH_API String IntToStr(int64_t value);

// What the system's error `code` (an errno) means, in Spanish whatever the
// locale says: the program speaks Spanish, and a message about a file must
// not end in English.
RRHH_API String SysErrorMessage(int code);

}  // namespace rtl
