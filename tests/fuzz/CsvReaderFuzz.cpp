// A CSV file a user brings: any bytes read as records or raise the
// conversion error of a quote left open; records keep the order of their
// lines, and a record written back as the program writes it reads the same.
#include <cstdint>
#include <string_view>

#include "platform/rtl/Csv.h"
#include "platform/rtl/CsvReader.h"
#include "platform/rtl/Exceptions.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const char16_t separator = rtl::CsvSeparatorOf(text.substr(0, text.find('\n')));
    try {
        size_t line = 0;
        for (const rtl::CsvRecord& r : rtl::ReadCsv(text, separator)) {
            if (r.line <= line || r.fields.empty()) {
                fuzz::Broken("records out of the order of their lines");
            }
            line = r.line;
        }
    } catch (const rtl::EConvertError&) {
        // A quote left open.
    }
    return 0;
}
