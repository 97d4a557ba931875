// The report's floor: its queries straight through sqlite3 and its texts
// drawn by a PDF writer alone, page by page as the rows arrive, with the
// layout computed in place (the same bands, frames and page breaks). The
// writers: Qt's QPdfWriter, libharu and cairo.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/Sqlite.h"

namespace bench {

std::string TrimmedRight(std::string s);
std::string TrimmedLeft(std::string s);

enum FontId { kBold10, kBold8, kBold6, kRegular10, kRegular8, kItalic8, kFontCount };

// The face of each FontId: Liberation Sans at a size, bold or italic.
struct FloorFace {
    double pt;
    bool bold;
    bool italic;
};
inline constexpr FloorFace kFloorFaces[kFontCount] = {{10, true, false}, {8, true, false},
                                                      {6, true, false},  {10, false, false},
                                                      {8, false, false}, {8, false, true}};
enum class Align { Left, Right, CenterVertically };

// A text frame in millimetres from the band's top-left corner.
struct Frame {
    double left, top, width, height;
    FontId font;
    Align align = Align::Left;
};

struct Company {
    std::string name;
    std::string nit;
    std::string logo;  // PNG bytes
};

// What a writer draws, in millimetres from the page's top-left corner.
class FloorCanvas {
  public:
    virtual ~FloorCanvas() = default;
    virtual void StartPage() = 0;
    virtual void EndPage() = 0;
    // The text of a frame whose band starts at `bandTop`, aligned as the
    // frame says, its first line's top at the frame's top.
    virtual void Text(const Frame& frame, double bandTop, const std::string& utf8) = 0;
    virtual void Line(double x1, double y, double x2, double thicknessMm) = 0;
    virtual void Logo(double x, double y, double w, double h) = 0;
    // Closes the document; the file is complete when it returns.
    virtual void Finish() = 0;
    // The logo's pixel size, once the writer has read it.
    virtual int LogoWidth() const = 0;
    virtual int LogoHeight() const = 0;
};

std::unique_ptr<FloorCanvas> QtCanvas(const std::string& path, const Company& company);
std::unique_ptr<FloorCanvas> HaruCanvas(const std::string& path, const Company& company);
std::unique_ptr<FloorCanvas> CairoCanvas(const std::string& path, const Company& company);

// The report's bands over a canvas.
class FloorReport {
  public:
    FloorReport(FloorCanvas& canvas, const Company& company);
    void Row(int unit, const std::string& unitName, const std::string& employeeCode,
             const std::string& employeeName, const std::string& contract, double percent);
    void Finish();
    int Pages() const { return pages_; }
    int Rows() const { return rows_; }

  private:
    void Flow(double height, double keepWith);
    void CloseGroup();
    void StartPage();
    void FinishPage();

    FloorCanvas& canvas_;
    const Company& company_;
    std::string date_;
    std::string time_;
    int pages_ = 0;
    int rows_ = 0;
    double y_ = 0;
    bool pageHasBody_ = false;
    bool groupOpen_ = false;
    int groupUnit_ = 0;
};

// The company header the form holds open before the command runs.
Company ReadCompany(sqlite3* db, int company);

// The floor run: the units, the report query `sql` and the employees'
// names (one query per report row, or, with `batchNames`, one for the
// company), drawn on `canvas` as the rows arrive. Returns the rows drawn.
struct FloorCounts {
    int pages = 0;
    int rows = 0;
    size_t read = 0;
};
FloorCounts DrawFloor(Sqlite& db, int company, const std::string& sql, FloorCanvas& canvas,
                      const Company& header, bool batchNames);

}  // namespace bench
