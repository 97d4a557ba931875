// The detail lines of prepared pages: a page's n-th master data band holds
// its n-th row of the report's data.
#include "platform/reportengine/Preview.h"
#include "platform/rtl/SysUtils.h"

namespace report {

// Turns a point or a row number on a prepared page into a DetailLine with the column names and the
// cells of that row. Both lookups check the page index, gather the page's master data bands, and
// use a band's place in that list to pick its run of the page's cells. A default DetailLine comes
// back when no row matches.
rtl::String DetailLine::Cell(rtl::StringView column) const {
    for (size_t c = 0; c < columns.size() && c < cells.size(); ++c) {
        if (rtl::SameText(columns[c], column)) {
            return cells[c];
        }
    }
    return {};
}

namespace {

// The page's master data bands, when there is one per data row.
std::vector<const BandSpan*> DetailBands(const PreparedReport& report, const Page& page) {
    // These point into page.bands, so the caller must keep the page alive while it uses them.
    std::vector<const BandSpan*> bands;
    for (const BandSpan& b : page.bands) {
        if (b.kind == BandKind::MasterData) {
            bands.push_back(&b);
        }
    }
    const size_t width = report.dataColumns.size();
    // Bands and rows can be paired only when the counts agree: 3 bands of 4 columns need 12 cells.
    // Otherwise no line is reported, rather than a wrong one.
    if (width == 0 || bands.size() * width != page.CellCount()) {
        bands.clear();
    }
    return bands;
}

DetailLine Line(const PreparedReport& report, const Page& page, int pageIndex,
                const std::vector<const BandSpan*>& bands, size_t row) {
    DetailLine line;
    line.page = pageIndex;
    line.row = static_cast<int>(row);
    line.rect = {0, bands[row]->top, page.widthMm, bands[row]->height};
    line.columns = report.dataColumns;
    const size_t width = report.dataColumns.size();
    for (size_t c = 0; c < width; ++c) {
        // Cells lie row after row: with 4 columns, column 1 of row 2 is cell 9.
        line.cells.emplace_back(page.Cell(row * width + c));
    }
    return line;
}

}  // namespace

DetailLine DetailLineAt(const PreparedReport& report, int pageIndex, double xMm, double yMm) {
    if (pageIndex < 0 || pageIndex >= report.PageCount()) {
        return {};
    }
    const std::shared_ptr<const Page> page = report.GetPage(pageIndex);
    if (xMm < 0 || xMm > page->widthMm) {
        return {};
    }
    const std::vector<const BandSpan*> bands = DetailBands(report, *page);
    for (size_t row = 0; row < bands.size(); ++row) {
        // The bottom edge is excluded, so a point where two bands meet belongs to the lower one.
        if (yMm >= bands[row]->top && yMm < bands[row]->top + bands[row]->height) {
            return Line(report, *page, pageIndex, bands, row);
        }
    }
    return {};
}

DetailLine DetailLineOf(const PreparedReport& report, int pageIndex, int row) {
    if (pageIndex < 0 || pageIndex >= report.PageCount() || row < 0) {
        return {};
    }
    const std::shared_ptr<const Page> page = report.GetPage(pageIndex);
    const std::vector<const BandSpan*> bands = DetailBands(report, *page);
    if (static_cast<size_t>(row) >= bands.size()) {
        return {};
    }
    return Line(report, *page, pageIndex, bands, static_cast<size_t>(row));
}

}  // namespace report
