/*
 * Builds CSV text by appending to the caller's string. AppendCsvRecord puts separators between the
 * fields and ends the record, leaving each field to AppendCsvField, which writes plain numbers
 * bare and decides on quotes for the rest. The separator and decimal sign come from a CsvFormat,
 * which CsvFormatOf derives from the style and the regional setting.
 */
#include "platform/rtl/Csv.h"

#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// -?D+(.D+)?([eE][+-]?D+)?
bool IsPlainNumber(StringView s) {
    size_t i = 0;
    // Skips digits and reports whether there was at least one, which is why "5.", ".5" and "1e"
    // are refused.
    auto digits = [&] {
        const size_t from = i;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
        }
        return i > from;
    };
    if (i < s.size() && s[i] == u'-') {
        ++i;
    }
    if (!digits()) {
        return false;
    }
    if (i < s.size() && s[i] == u'.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == s.size();
}

// What spreadsheets take as the start of a formula.
bool StartsFormula(StringView s) {
    return !s.empty() && StringView(u"=+-@\t\r").find(s.front()) != StringView::npos;
}

}  // namespace

CsvFormat CsvFormatOf(CsvStyle style) {
    // With a comma as decimal sign the separator has to be another character. A regional setting
    // with any other decimal sign gets the plain format.
    if (style == CsvStyle::Regional && RegionalSettings().DecimalSeparator == u',') {
        return {u';', u','};
    }
    return {u',', u'.'};
}

// Matches exact lower case; style stays unchanged when the result is false.
bool ParseCsvStyle(std::string_view text, CsvStyle& style) {
    if (text == "regional") {
        style = CsvStyle::Regional;
    } else if (text == "plain") {
        style = CsvStyle::Plain;
    } else {
        return false;
    }
    return true;
}

void AppendCsvField(String& line, StringView value, CsvValue kind, const CsvFormat& format) {
    String scratch;
    const StringView text = VisibleText(value, scratch);
    // Only a Number column spares a leading minus: -5 is written as -5 there, but as "'-5" with
    // its quotes in a Text column.
    if (kind == CsvValue::Number && IsPlainNumber(text)) {
        for (char16_t c : text) {
            line.push_back(c == u'.' ? format.decimal : c);
        }
        return;
    }
    const bool formula = StartsFormula(text);
    // Line feeds are not in the set because they are written as blanks. A comma needs no quotes
    // when the separator is a semicolon.
    const bool quote =
        formula || text.find_first_of(String{format.separator, u'"', u'\r'}) != StringView::npos;
    if (!quote) {
        for (char16_t c : text) {
            line.push_back(c == u'\n' ? u' ' : c);
        }
        return;
    }
    line.push_back(u'"');
    if (formula) {
        line.push_back(u'\'');
    }
    for (char16_t c : text) {
        if (c == u'"') {
            line.push_back(u'"');
        }
        line.push_back(c == u'\n' ? u' ' : c);
    }
    line.push_back(u'"');
}

void AppendCsvRecord(String& out, std::span<const StringView> fields,
                     std::span<const CsvValue> kinds, const CsvFormat& format) {
    for (size_t f = 0; f < fields.size(); ++f) {
        if (f > 0) {
            out.push_back(format.separator);
        }
        // kinds may be shorter than fields; the fields beyond it are text.
        AppendCsvField(out, fields[f], f < kinds.size() ? kinds[f] : CsvValue::Text, format);
    }
    out += u"\r\n";
}

}  // namespace rtl
