// Reading a workbook (XLSX) a user brings: the cells of its first sheet as
// the file holds them. A file from outside is checked against bounds before
// and while it is read (its size, each part's unpacked size, the number of
// cells and strings), so that a damaged or hostile file is refused with a
// message instead of filling the memory.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"

namespace report {

struct RRHH_API WorkbookCell {
    enum class Kind : uint8_t { Number, Text };
    uint32_t column = 0;  // 0 for A
    Kind kind = Kind::Text;
    // A text as it is; a number as the file writes it (a point, perhaps an
    // exponent: "0.334", "1E-3").
    rtl::String text;
    // A number shown with a percentage format: the file holds the fraction
    // (33,4 % is 0.334).
    bool percent = false;
};

struct RRHH_API WorkbookRow {
    uint32_t number = 0;              // 1 for the first row
    std::vector<WorkbookCell> cells;  // by column; empty cells are left out
};

struct RRHH_API WorkbookLimits {
    uint64_t fileBytes = 64ull << 20;   // the file as it lies on the disk
    uint64_t partBytes = 256ull << 20;  // one part of it unpacked
    uint64_t cells = 4'000'000;         // cells and shared strings, each
};

// The first sheet's rows that hold a cell, in order. Raises EReportError
// with a message that names the file and what is wrong with it.
RRHH_API std::vector<WorkbookRow> ReadWorkbook(const rtl::String& path,
                                               const WorkbookLimits& limits = {});

// Whether the bytes begin as a zip file does (a workbook, not a text file).
RRHH_API bool LooksLikeWorkbook(std::string_view firstBytes);

}  // namespace report
