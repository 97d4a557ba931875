// Reading CSV text a user brings (RFC 4180: fields between separators,
// quoted where they hold one, a quote or a line break, quotes doubled), as
// spreadsheets and the program write it.
#pragma once

#include <string_view>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"

namespace rtl {

struct RRHH_API CsvRecord {
    size_t line = 0;  // the line of the text it begins on, 1 for the first
    std::vector<String> fields;
};

// The records of UTF-8 text: a byte-order mark at the start is skipped,
// lines end in CR LF or LF, blank lines are left out, bytes that are not
// UTF-8 read as U+FFFD. Raises EConvertError for a quote left open, naming
// the line it opened on.
RRHH_API std::vector<CsvRecord> ReadCsv(std::string_view utf8, char16_t separator);

// The separator of a file whose first line is `header`: ';' when it holds
// more semicolons than commas outside quotes, ',' otherwise.
RRHH_API char16_t CsvSeparatorOf(std::string_view header);

}  // namespace rtl
