/*
 * Trims, compares and quotes text, turns text into integers and floating-point numbers, and words
 * system errors in Spanish. Numbers go through two shared parsers: one checks integers against a
 * limit, the other rewrites the text in a fixed ASCII form and hands it to the C library under the
 * "C" locale. The Try functions return false on bad text, while the StrTo functions raise
 * EConvertError quoting it. The regional separators live in one process-wide object that starts as
 * a copy of the environment's settings and can be replaced and restored.
 */
#include "platform/rtl/SysUtils.h"

#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "platform/rtl/Exceptions.h"

namespace rtl {

namespace {

// Takes in every control character below the space as well, NUL included, but not the no-break
// space U+00A0.
bool IsBlank(char16_t c) {
    return c <= 32;
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

char16_t AsciiUpper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? c - (u'a' - u'A') : c;
}
char16_t AsciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c;
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// One UTF-16 code unit from a locale string, or 0 when it is not exactly one.
char16_t SingleChar(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    // FromUtf8 turns invalid bytes into U+FFFD, so a separator in another encoding counts as
    // unusable, like an empty or longer one.
    const String s = FromUtf8(text);
    return (s.size() == 1 && s[0] != 0xFFFD) ? s[0] : 0;
}

FormatSettings ReadProcessLocale() {
    FormatSettings fs;
    // The environment's locale, as setlocale(LC_NUMERIC, "") would pick it,
    // without touching the process-wide C locale.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    // With no usable locale the defaults of FormatSettings stand: '.' for decimals and ',' for
    // thousands.
    if (loc == static_cast<locale_t>(nullptr)) {
        return fs;
    }
    // Both strings belong to `loc`, so they are reduced to plain characters before freelocale.
    const char16_t decimal = SingleChar(nl_langinfo_l(RADIXCHAR, loc));
    const char16_t thousands = SingleChar(nl_langinfo_l(THOUSEP, loc));
    freelocale(loc);
    if (decimal != 0) {
        fs.DecimalSeparator = decimal;
    }
    // The two separators must differ, or a mask could not tell grouping from decimals. A locale
    // with ',' for decimals and no grouping gets '.' here.
    if (thousands != 0 && thousands != fs.DecimalSeparator) {
        fs.ThousandSeparator = thousands;
    } else {
        // Locales such as "C" group nothing; masks still need a separator.
        fs.ThousandSeparator = fs.DecimalSeparator == u',' ? u'.' : u',';
    }
    return fs;
}

const FormatSettings& ProcessSettings() {
    // Read on first use and kept, so a later change of the environment has no effect and a reset
    // returns to these same values.
    static const FormatSettings settings = ReadProcessLocale();
    return settings;
}

FormatSettings& CurrentSettings() {
    static FormatSettings settings = ProcessSettings();
    return settings;
}

locale_t CLocale() {
    // Created once and kept for the life of the process. The parsers need it because under a
    // locale with a decimal comma strtod would stop at the '.' they write.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

StringView TrimmedView(StringView s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// Parses blanks, sign, then decimal digits or '$'/'0x' hex digits; the
// magnitude may reach `maxPositive` (+1 for negatives).
bool ParseInteger(StringView text, uint64_t maxPositive, int64_t& value) {
    // `value` is written only on success. The sign comes before the hex prefix, so "-$10" is -16.
    StringView s = TrimmedView(text);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    unsigned base = 10;
    if (i < s.size() && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Catches empty text, a lone sign and a bare "$" or "0x".
    if (i >= s.size()) {
        return false;
    }
    // Two's complement has one more negative value than positive ones: for int32 the limit is
    // 2147483647, or 2147483648 after a minus.
    const uint64_t limit = negative ? maxPositive + 1 : maxPositive;
    uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        const int digit = base == 16 ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - u'0' : -1);
        if (digit < 0) {
            return false;
        }
        // Tests before multiplying, so the magnitude cannot overflow. For int32 "2147483648" the
        // magnitude before the last digit is 214748364, above (2147483647 - 8) / 10 = 214748363,
        // so it is refused; with a minus the bound is 214748364 and it passes.
        if (magnitude > (limit - static_cast<uint64_t>(digit)) / base) {
            return false;
        }
        magnitude = magnitude * base + static_cast<uint64_t>(digit);
    }
    // Negates while still unsigned, because a magnitude of 2^63 has no positive int64 to negate.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

[[noreturn]] void ThrowNotInteger(StringView s) {
    throw EConvertError(QuotedValue(s) + u" no es un valor entero válido");
}

[[noreturn]] void ThrowNotFloat(StringView s) {
    throw EConvertError(QuotedValue(s) + u" no es un valor numérico válido");
}

// Checks the number's shape and rewrites it in ASCII with '.' as the
// decimal point, ready for the C-locale parser.
bool NormaliseFloatText(StringView text, char16_t decimalSeparator, std::string& out) {
    // Only characters checked here reach `out`, so forms that strtod would take, such as "inf",
    // "nan" or "0x10", are refused. With ',' as the separator "1,5E-3" becomes "1.5e-3", while
    // "1.234,5" stops at the '.' and fails the final length test.
    StringView s = TrimmedView(text);
    out.clear();
    size_t i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        out.push_back(static_cast<char>(s[i++]));
    }
    int mantissaDigits = 0;
    bool seenSeparator = false;
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i])) {
            out.push_back(static_cast<char>(s[i]));
            ++mantissaDigits;
        } else if (s[i] == decimalSeparator && !seenSeparator) {
            out.push_back('.');
            seenSeparator = true;
        } else {
            break;
        }
    }
    // Digits may stand on either side of the separator, so ",5" and "5," pass with a decimal
    // comma, but a lone separator or sign does not.
    if (mantissaDigits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        out.push_back('e');
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            out.push_back(static_cast<char>(s[i++]));
        }
        int exponentDigits = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            out.push_back(static_cast<char>(s[i]));
            ++exponentDigits;
        }
        // An exponent mark needs at least one digit after it: "1E" and "1E+" are errors.
        if (exponentDigits == 0) {
            return false;
        }
    }
    return i == s.size();
}

template <class T>
bool ParseFloat(StringView text, const FormatSettings& fs, T& value) {
    std::string ascii;
    if (!NormaliseFloatText(text, fs.DecimalSeparator, ascii)) {
        return false;
    }
    char* end = nullptr;
    T parsed;
    // Converts straight to T, so a double is rounded once from the decimal text and not a second
    // time from a long double.
    if constexpr (std::is_same_v<T, double>) {
        parsed = strtod_l(ascii.c_str(), &end, CLocale());
    } else {
        parsed = strtold_l(ascii.c_str(), &end, CLocale());
    }
    // The whole text must be consumed. A number too small for T is no error and comes out as zero
    // or a denormal.
    if (end != ascii.c_str() + ascii.size() || std::isinf(parsed)) {
        return false;  // overflow lands here as infinity
    }
    value = parsed;
    return true;
}

}  // namespace

String Trim(StringView s) {
    return String(TrimmedView(s));
}

String TrimLeft(StringView s) {
    size_t begin = 0;
    while (begin < s.size() && IsBlank(s[begin]))
        ++begin;
    return String(s.substr(begin));
}

String TrimRight(StringView s) {
    size_t end = s.size();
    while (end > 0 && IsBlank(s[end - 1]))
        --end;
    return String(s.substr(0, end));
}

String UpperCase(StringView s) {
    String out(s);
    for (char16_t& c : out)
        c = AsciiUpper(c);
    return out;
}

String LowerCase(StringView s) {
    String out(s);
    for (char16_t& c : out)
        c = AsciiLower(c);
    return out;
}

String QuotedValue(StringView value) {
    size_t cut = 0;
    size_t characters = 0;
    // Counts characters but cuts at code units, so a pair is not split: 80 emoji outside the BMP
    // take 160 units and still fit uncut.
    while (cut < value.size() && characters < kQuotedLength) {
        // A surrogate pair is one character.
        const bool pair = value[cut] >= 0xD800 && value[cut] <= 0xDBFF && cut + 1 < value.size() &&
                          value[cut + 1] >= 0xDC00 && value[cut + 1] <= 0xDFFF;
        cut += pair ? 2 : 1;
        ++characters;
    }
    String out = u"'" + String(value.substr(0, cut));
    if (cut < value.size()) {
        out += u"…";
    }
    return out + u"'";
}

bool SameText(StringView a, StringView b) {
    // Folding ASCII case keeps the length, so different sizes cannot match. Letters outside ASCII
    // must be identical: "ñ" and "Ñ" differ.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) {
            return false;
        }
    }
    return true;
}

int Pos(StringView sub, StringView s) {
    // An empty `sub` counts as absent, although find would report it at the start.
    if (sub.empty()) {
        return 0;
    }
    const size_t at = s.find(sub);
    return at == StringView::npos ? 0 : static_cast<int>(at) + 1;
}

const FormatSettings& RegionalSettings() {
    return CurrentSettings();
}

void OverrideRegionalSettings(const FormatSettings& settings) {
    // Assigns into the shared object, so references already obtained from RegionalSettings see the
    // new values too.
    CurrentSettings() = settings;
}

void ResetRegionalSettings() {
    CurrentSettings() = ProcessSettings();
}

int32_t StrToInt(StringView s) {
    int32_t value;
    if (!TryStrToInt(s, value)) {
        ThrowNotInteger(s);
    }
    return value;
}

int64_t StrToInt64(StringView s) {
    int64_t value;
    if (!TryStrToInt64(s, value)) {
        ThrowNotInteger(s);
    }
    return value;
}

bool TryStrToInt64(StringView s, int64_t& value) {
    return ParseInteger(s, std::numeric_limits<int64_t>::max(), value);
}

bool TryStrToInt(StringView s, int32_t& value) {
    int64_t wide;
    if (!ParseInteger(s, std::numeric_limits<int32_t>::max(), wide)) {
        return false;
    }
    // Cannot lose bits: ParseInteger has already held the value between -2147483648 and
    // 2147483647.
    value = static_cast<int32_t>(wide);
    return true;
}

long double StrToFloat(StringView s) {
    return StrToFloat(s, RegionalSettings());
}

bool TryStrToFloat(StringView s, long double& value) {
    return ParseFloat(s, RegionalSettings(), value);
}

long double StrToFloat(StringView s, const FormatSettings& fs) {
    long double value;
    if (!ParseFloat(s, fs, value)) {
        ThrowNotFloat(s);
    }
    return value;
}

double StrToDouble(StringView s) {
    return StrToDouble(s, RegionalSettings());
}

long double StrToFloat(StringView s, double& nearest) {
    std::string ascii;
    // Checks the text once, then converts the same ASCII form twice, so neither result is derived
    // from the other. `nearest` is left untouched when the text is refused.
    if (NormaliseFloatText(s, RegionalSettings().DecimalSeparator, ascii)) {
        char* end = nullptr;
        const long double value = strtold_l(ascii.c_str(), &end, CLocale());
        if (end == ascii.c_str() + ascii.size() && !std::isinf(value)) {
            nearest = strtod_l(ascii.c_str(), nullptr, CLocale());
            return value;
        }
    }
    ThrowNotFloat(s);
}

double StrToDouble(StringView s, const FormatSettings& fs) {
    double value;
    if (!ParseFloat(s, fs, value)) {
        ThrowNotFloat(s);
    }
    return value;
}

String SysErrorMessage(int code) {
    switch (code) {
        case EPERM:
            return u"Operación no permitida";
        case ENOENT:
            return u"No existe el archivo o la carpeta";
        case EACCES:
            return u"Permiso denegado";
        case EEXIST:
            return u"El archivo ya existe";
        case ENOTDIR:
            return u"Una parte de la ruta no es una carpeta";
        case EISDIR:
            return u"Es una carpeta";
        case EROFS:
            return u"El sistema de archivos es de solo lectura";
        case ENOSPC:
            return u"No queda espacio en el disco";
        case EDQUOT:
            return u"Se agotó la cuota de disco del usuario";
        case EFBIG:
            return u"El archivo es demasiado grande";
        case EIO:
            return u"Error de entrada o salida del disco";
        case ELOOP:
            return u"Demasiados enlaces simbólicos en la ruta";
        case ENAMETOOLONG:
            return u"El nombre del archivo es demasiado largo";
        case EMFILE:
        case ENFILE:
            return u"Hay demasiados archivos abiertos";
        case EPIPE:
            return u"Quien leía la salida la cerró";
        case EBUSY:
            return u"El recurso está ocupado";
        default:
            break;
    }
    // A code without its own case keeps its number in the message, followed by the C library's
    // description.
    return u"Error del sistema " + IntToStr(code) + u" (" + FromUtf8(std::strerror(code)) + u")";
}

}  // namespace rtl
