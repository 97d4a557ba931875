// Spreadsheet workbooks (XLSX): sheets of a title row and typed cells, so
// that a spreadsheet gets numbers as numbers, percentages as percentages
// and dates as dates. The file follows the program's rule for files
// (rtl::OutputFile): written beside the target, put in place only when
// complete.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/reportengine/Design.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/rtl/Variant.h"

namespace report {

// Numbers in the spreadsheet's general format, integers without decimals,
// percentages (given in percentage points) as 33.40 %, dates as dd/mm/yyyy,
// date and time as dd/mm/yyyy hh:mm:ss.
struct RRHH_API SheetColumn {
    using Kind = CellKind;
    rtl::String title;
    Kind kind = Kind::Text;
    double width = 0;  // in characters; 0: from the title and the kind
};

// Writes one workbook, sheet after sheet and row after row, holding only the
// row being written in memory. Cells take the column's kind: a number, or a
// text that reads as one with a point (a data export's cell), for the
// numeric kinds; a date and time, or its ISO text, for the dates; a value
// that is not of its column's kind is written as text, and no value leaves
// the cell empty.
class RRHH_API XlsxWriter {
  public:
    // Raises EReportError when the file cannot be begun.
    explicit XlsxWriter(const rtl::String& path);
    // A writer not committed leaves the target as it was.
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Begins a sheet with its title row (bold, kept in view, with filters).
    // A name a spreadsheet cannot take is made into one. A sheet that fills
    // goes on in another of the same name and columns.
    void AddSheet(rtl::StringView name, std::vector<SheetColumn> columns);
    void AddRow(std::span<const rtl::Variant> values);
    // Finishes the workbook and puts it in place; raises EReportError.
    void Commit();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// A sheet held whole in memory.
struct RRHH_API Sheet {
    rtl::String name;
    std::vector<SheetColumn> columns;
    std::vector<std::vector<rtl::Variant>> rows;
};
RRHH_API void WriteXlsx(const rtl::String& path, const std::vector<Sheet>& sheets);

}  // namespace report
