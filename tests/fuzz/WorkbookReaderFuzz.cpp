// A workbook a user brings: any bytes read as the first sheet's rows or are
// refused with the engine's error, within the reader's bounds; rows come in
// order and each row's cells by column.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/WorkbookReader.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz-workbook-" + std::to_string(getpid()) + ".xlsx";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    report::WorkbookLimits limits;
    limits.partBytes = 8 << 20;
    limits.cells = 100'000;
    try {
        uint32_t row = 0;
        for (const report::WorkbookRow& r : report::ReadWorkbook(rtl::FromUtf8(path), limits)) {
            if (r.number <= row) {
                fuzz::Broken("rows out of order");
            }
            row = r.number;
            for (size_t i = 1; i < r.cells.size(); ++i) {
                if (r.cells[i].column <= r.cells[i - 1].column) {
                    fuzz::Broken("cells out of order");
                }
            }
        }
    } catch (const report::EReportError&) {
        // Refused with a message.
    }
    return 0;
}
