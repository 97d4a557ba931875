#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

// A finite non-zero number as decimal digits d1 d2 ... dn (no trailing
// zeros) meaning d1.d2...dn x 10^exponent.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Reads "[-]d[.ddd]e[+-]xx" as to_chars writes it in scientific form.
DecimalDigits ParseScientific(const std::string& text) {
    DecimalDigits d;
    size_t i = 0;
    if (text[i] == '-') {
        d.negative = true;
        ++i;
    }
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] != '.') {
            d.digits.push_back(text[i]);
        }
    }
    const char* exponent = text.c_str() + i + 1;
    if (*exponent == '+') {
        ++exponent;  // from_chars takes no plus sign
    }
    std::from_chars(exponent, text.c_str() + text.size(), d.exponent);
    while (d.digits.size() > 1 && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    return d;
}

std::string ExponentForm(const DecimalDigits& d, char decimalPoint) {
    std::string out = d.negative ? "-" : "";
    out.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
        out.push_back(decimalPoint);
        out.append(d.digits, 1, std::string::npos);
    }
    out.push_back('E');
    out += std::to_string(d.exponent);
    return out;
}

std::string PlainForm(const DecimalDigits& d, char decimalPoint) {
    std::string out = d.negative ? "-" : "";
    const int n = static_cast<int>(d.digits.size());
    if (d.exponent < 0) {
        out += '0';
        out.push_back(decimalPoint);
        out.append(static_cast<size_t>(-d.exponent - 1), '0');
        out += d.digits;
    } else if (d.exponent + 1 >= n) {
        out += d.digits;
        out.append(static_cast<size_t>(d.exponent + 1 - n), '0');
    } else {
        out.append(d.digits, 0, static_cast<size_t>(d.exponent + 1));
        out.push_back(decimalPoint);
        out.append(d.digits, static_cast<size_t>(d.exponent + 1), std::string::npos);
    }
    return out;
}

// Non-finite values print the same way everywhere; empty when finite.
std::string NonFiniteText(long double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    return {};
}

// ASCII text with '.' as its only separator, shown with the regional one.
String WithSeparator(const std::string& ascii, char16_t decimalSeparator) {
    String out = FromUtf8(ascii);
    for (char16_t& c : out) {
        if (c == u'.')
            c = decimalSeparator;
    }
    return out;
}

// Fixed-point ASCII with '.', computed without the process's C locale
// (Qt sets it from the environment, and printf would follow it).
std::string PrintFixed(long double value, int decimals) {
    int exponent = 0;
    std::frexp(value, &exponent);
    // Integer digits (at most ~0.302 per binary digit), sign, point, digits.
    const size_t size =
        static_cast<size_t>(std::max(exponent, 1)) * 3 / 10 + 8 + static_cast<size_t>(decimals);
    std::string out(size, '\0');
    const auto result = std::to_chars(out.data(), out.data() + out.size(), value,
                                      std::chars_format::fixed, decimals);
    out.resize(static_cast<size_t>(result.ptr - out.data()));
    return out;
}

// The value rounded to `significant` digits, as digits and an exponent.
DecimalDigits Significant(long double value, int significant) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific, significant - 1);
    return ParseScientific(std::string(buffer, result.ptr));
}

// Adds one unit in the last digit of an ASCII decimal ("9.99" -> "10.00").
void IncrementLastDigit(std::string& number) {
    for (size_t i = number.size(); i-- > 0;) {
        if (number[i] == '.')
            continue;
        if (number[i] != '9') {
            ++number[i];
            return;
        }
        number[i] = '0';
    }
    number.insert(0, 1, '1');
}

// A finite magnitude with `decimals` digits after the point, rounded half
// away from zero on its exact decimal value (12.125 -> "12.13"), as the
// runtime's formatting does; printf would round that tie to even.
std::string RoundedFixed(long double magnitude, int decimals) {
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    // A 64-bit significand times 2^(exponent - 64) needs that many
    // fractional digits to be written exactly.
    const int exactDigits = std::numeric_limits<long double>::digits - exponent;
    if (exactDigits <= decimals) {
        return PrintFixed(magnitude, decimals);
    }
    std::string exact = PrintFixed(magnitude, exactDigits);
    const size_t point = exact.find('.');
    const char firstDropped = exact[point + 1 + static_cast<size_t>(decimals)];
    exact.resize(decimals == 0 ? point : point + 1 + static_cast<size_t>(decimals));
    if (firstDropped >= '5') {
        IncrementLastDigit(exact);
    }
    return exact;
}

bool HasNonZeroDigit(const std::string& number) {
    return number.find_first_of("123456789") != std::string::npos;
}

// Sign, digits and '.', with no sign when every shown digit is zero.
std::string SignedFixed(long double value, int decimals) {
    std::string digits = RoundedFixed(std::fabs(value), decimals);
    return std::signbit(value) && HasNonZeroDigit(digits) ? "-" + digits : digits;
}

[[noreturn]] void ThrowBadFormat(StringView pattern) {
    throw EConvertError(u"El formato '" + String(pattern) +
                        u"' no es válido o no corresponde al argumento");
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Reads a run of decimal digits at `i` (at most 3, which covers any
// sensible width or precision); -1 when there is none.
int ReadCount(StringView pattern, size_t& i) {
    int value = -1;
    int length = 0;
    while (i < pattern.size() && IsDigit(pattern[i])) {
        if (++length > 3) {
            ThrowBadFormat(pattern);
        }
        value = (value < 0 ? 0 : value * 10) + (pattern[i] - u'0');
        ++i;
    }
    return value;
}

String GroupThousands(const String& digits, char16_t separator) {
    String out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) {
            out.push_back(separator);
        }
        out.push_back(digits[i]);
    }
    return out;
}

bool IsMaskPlaceholder(char16_t c) {
    return c == u'#' || c == u'0' || c == u',' || c == u'.';
}

}  // namespace

String FloatToStr(long double value) {
    return FloatToStr(value, RegionalSettings());
}

String FloatToStr(long double value, const FormatSettings& fs) {
    if (const std::string special = NonFiniteText(value); !special.empty()) {
        return FromUtf8(special);
    }
    if (value == 0) {
        return u"0";
    }
    const DecimalDigits d = Significant(value, 15);
    // Decided on the rounded value, so 999999999999999.9 shows as 1E15.
    const bool exponentForm = d.exponent >= 15 || d.exponent < -5;
    return WithSeparator(exponentForm ? ExponentForm(d, '.') : PlainForm(d, '.'),
                         fs.DecimalSeparator);
}

String FloatToStrRoundTrip(double value) {
    return FromUtf8(FloatToSqlLiteral(value));
}

std::string FloatToSqlLiteral(double value) {
    if (const std::string special = NonFiniteText(value); !special.empty()) {
        // SQL has no literal for these; refusing beats sending broken text.
        throw EConvertError(FromUtf8(special) + u" no es un número válido en SQL");
    }
    if (value == 0) {
        return "0";
    }
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const DecimalDigits d = ParseScientific(std::string(buffer, result.ptr));
    const bool plain = d.exponent >= -5 && d.exponent < 17;
    return plain ? PlainForm(d, '.') : ExponentForm(d, '.');
}

String FormatFloatSpec(StringView pattern, long double value) {
    String out;
    bool converted = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != u'%') {
            out.push_back(pattern[i]);
            continue;
        }
        ++i;
        if (i < pattern.size() && pattern[i] == u'%') {
            out.push_back(u'%');
            continue;
        }
        if (converted) {
            ThrowBadFormat(pattern);  // one value, one conversion
        }
        const bool leftAlign = i < pattern.size() && pattern[i] == u'-';
        if (leftAlign)
            ++i;
        const int width = ReadCount(pattern, i);
        int precision = 2;  // the runtime's default for %f
        if (i < pattern.size() && pattern[i] == u'.') {
            ++i;
            precision = ReadCount(pattern, i);
            if (precision < 0)
                precision = 0;
        }
        if (i >= pattern.size() || (pattern[i] != u'f' && pattern[i] != u'F')) {
            ThrowBadFormat(pattern);
        }
        const std::string special = NonFiniteText(value);
        String number = special.empty() ? WithSeparator(SignedFixed(value, precision),
                                                        RegionalSettings().DecimalSeparator)
                                        : FromUtf8(special);
        if (width > 0 && number.size() < static_cast<size_t>(width)) {
            const String padding(static_cast<size_t>(width) - number.size(), u' ');
            number = leftAlign ? number + padding : padding + number;
        }
        out += number;
        converted = true;
    }
    if (!converted) {
        ThrowBadFormat(pattern);
    }
    return out;
}

String FormatFloatMask(StringView mask, long double value) {
    if (mask.empty()) {
        return FloatToStr(value);
    }
    const size_t first = [&] {
        for (size_t i = 0; i < mask.size(); ++i)
            if (IsMaskPlaceholder(mask[i]))
                return i;
        return mask.size();
    }();
    size_t last = first;
    for (size_t i = first; i < mask.size(); ++i) {
        if (IsMaskPlaceholder(mask[i]))
            last = i;
    }
    if (first == mask.size()) {
        return String(mask);  // literal text only
    }
    if (const std::string special = NonFiniteText(value); !special.empty()) {
        return FromUtf8(special);
    }

    // The number section: '0' forces a digit, '#' shows one when needed.
    int minIntegerDigits = 0;
    int decimals = 0;
    int minDecimals = 0;
    bool grouping = false;
    bool inFraction = false;
    for (size_t i = first; i <= last; ++i) {
        const char16_t c = mask[i];
        if (c == u'.') {
            inFraction = true;
        } else if (c == u',') {
            grouping = grouping || !inFraction;
        } else if (c == u'0' || c == u'#') {
            if (inFraction) {
                ++decimals;
                if (c == u'0')
                    minDecimals = decimals;
            } else if (c == u'0') {
                ++minIntegerDigits;
            }
        }
    }

    const std::string fixed = RoundedFixed(std::fabs(value), decimals);
    const size_t point = fixed.find('.');
    std::string integer = fixed.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : fixed.substr(point + 1);
    while (fraction.size() > static_cast<size_t>(minDecimals) && fraction.back() == '0') {
        fraction.pop_back();
    }
    integer.erase(0, integer.find_first_not_of('0'));
    if (integer.size() < static_cast<size_t>(minIntegerDigits)) {
        integer.insert(0, static_cast<size_t>(minIntegerDigits) - integer.size(), '0');
    }

    const FormatSettings& fs = RegionalSettings();
    String out = value < 0 && HasNonZeroDigit(fixed) ? u"-" : u"";
    out += mask.substr(0, first);
    out += grouping ? GroupThousands(FromUtf8(integer), fs.ThousandSeparator) : FromUtf8(integer);
    if (!fraction.empty()) {
        out.push_back(fs.DecimalSeparator);
        out += FromUtf8(fraction);
    }
    out += mask.substr(last + 1);
    return out;
}

String IntToStr(int64_t value) {
    return FromUtf8(std::to_string(value));
}

}  // namespace rtl
