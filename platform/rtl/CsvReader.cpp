/*
 * Splits UTF-8 CSV text into records in one pass over its bytes, with a flag for being inside
 * quotes. Fields gather as bytes and are converted when complete, so no character is cut in two.
 * CsvSeparatorOf can supply the separator from the header beforehand.
 */
#include "platform/rtl/CsvReader.h"

#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

std::vector<CsvRecord> ReadCsv(std::string_view text, char16_t separator) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    // Bytes are compared, so the separator must be an ASCII character; these never occur inside a
    // multi-byte UTF-8 character.
    const char sep = static_cast<char>(separator);
    std::vector<CsvRecord> records;
    CsvRecord record;
    std::string field;
    bool quoted = false;    // inside quotes
    bool anything = false;  // the record has a field or a separator
    size_t line = 1;
    size_t quoteLine = 0;
    auto endField = [&] {
        record.fields.push_back(FromUtf8(field));
        field.clear();
    };
    auto endRecord = [&] {
        // An empty line yields no record, but a line holding just "" yields one with a single
        // empty field, since the quote set anything.
        if (anything || !field.empty()) {
            endField();
            records.push_back(std::move(record));
        }
        record = CsvRecord{};
        anything = false;
    };
    record.line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote stands for one: "a""b" reads as a"b.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A line feed inside quotes belongs to the field, yet still counts, so later
                // records keep their true line numbers.
                if (c == '\n') {
                    ++line;
                }
                field.push_back(c);
            }
        } else if (c == '"') {
            // Quotes may open in the middle of a field too: with a semicolon as separator, ab"c;d"
            // reads as abc;d.
            quoted = true;
            anything = true;
            quoteLine = line;
        } else if (c == sep) {
            endField();
            anything = true;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;  // the LF ends the record
        } else if (c == '\n') {
            endRecord();
            ++line;
            record.line = line;
        } else {
            field.push_back(c);
        }
    }
    if (quoted) {
        throw EConvertError(u"Las comillas abiertas en la línea " +
                            IntToStr(static_cast<int64_t>(quoteLine)) + u" no se cierran");
    }
    // Closes a last record without a line feed; after a final line feed nothing is pending and
    // none is added.
    endRecord();
    return records;
}

// Counts over everything passed in, so pass only the header line. Separators inside quotes are
// ignored, and a tie gives the comma.
char16_t CsvSeparatorOf(std::string_view header) {
    size_t commas = 0;
    size_t semicolons = 0;
    bool quoted = false;
    for (char c : header) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            ++commas;
        } else if (!quoted && c == ';') {
            ++semicolons;
        }
    }
    return semicolons > commas ? u';' : u',';
}

}  // namespace rtl
