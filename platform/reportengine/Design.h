// The pieces of a band report design: fonts, text contents, the objects a
// band holds and the bands themselves. Positions and sizes are millimetres
// from the top-left corner of the band that holds the object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/rtl/Variant.h"

namespace report {

using Color = uint32_t;  // 0xRRGGBB
inline constexpr Color kBlack = 0x000000;
inline constexpr Color kWhite = 0xFFFFFF;
inline constexpr Color kWindowText = 0x000000;

enum FontStyle : uint8_t { kRegular = 0, kBold = 1, kItalic = 2, kUnderline = 4 };

// A design font. Families are the design's names ("Arial"); the engine maps
// them to installed fonts when it measures and draws (MapFontFamily).
struct RRHH_API Font {
    rtl::String family = u"Arial";
    double sizePt = 10;
    uint8_t style = kRegular;
    Color color = kBlack;
};

// The installed family that stands in for a design family: "Arial" and
// "MS Sans Serif" -> "Liberation Sans", "Times New Roman" -> "Liberation
// Serif", "Courier New" -> "Liberation Mono"; others unchanged.
RRHH_API rtl::String MapFontFamily(rtl::StringView family);

// What the values of a report's data column are, for the outputs that keep
// their kinds (a spreadsheet).
enum class CellKind : uint8_t {
    Text,
    Number,   // as it is
    Integer,  // without decimals
    Percent,  // in percentage points: 33.4 for 33.4 %
    Date,     // without the time of day
    DateTime,
};

enum class HAlign : uint8_t { Left, Center, Right };
enum class VAlign : uint8_t { Top, Center, Bottom };

struct RRHH_API RectMm {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// How a number becomes text: a printf-like format ("%2.2f", rtl::FormatFloatSpec)
// or a display mask ("#,##0.00%", rtl::FormatFloatMask).
struct RRHH_API NumberFormat {
    enum class Kind : uint8_t { None, Printf, Mask };
    Kind kind = Kind::None;
    rtl::String pattern;

    static NumberFormat FloatSpec(rtl::StringView pattern) {
        return {Kind::Printf, rtl::String(pattern)};
    }
    static NumberFormat DisplayMask(rtl::StringView mask) {
        return {Kind::Mask, rtl::String(mask)};
    }
};

// Values the engine itself supplies while it prepares the pages.
enum class SystemValue : uint8_t {
    PageNumber,   // [Page#]
    TotalPages,   // [TotalPages#], filled in once all pages exist
    Date,         // [Date], when the preparation started, Report::dateFormat
    Time,         // [Time], likewise, Report::timeFormat
    DetailCount,  // [Line#] or [DetailCount]: detail rows printed so far
    DetailTotal,  // [DetailTotal]: detail rows of the whole report, filled in at the end
    ReportTitle,  // [ReportTitle]
};

// One piece of a text object's content.
struct RRHH_API TextPart {
    enum class Kind : uint8_t { Literal, Field, Variable, System };
    Kind kind = Kind::Literal;
    rtl::String text;     // the literal text, the field name or the variable name
    rtl::String dataSet;  // the data set of a field, by its layout name
    SystemValue system = SystemValue::PageNumber;
    NumberFormat format;  // fields and variables; None falls back to the object's format

    static TextPart Literal(rtl::StringView text);
    static TextPart Field(rtl::StringView dataSet, rtl::StringView field, NumberFormat format = {});
    static TextPart Variable(rtl::StringView name, NumberFormat format = {});
    static TextPart System(SystemValue value);
};

// Splits a template into parts. Bracketed references: a system value
// ([Page#], [TotalPages#], [Date], [Time], [Line#], [DetailCount],
// [DetailTotal], [ReportTitle]), a field ([DataSet."field"] or [DataSet.field]) or a
// variable ([name]). Text outside brackets, and an unclosed '[', is literal.
RRHH_API std::vector<TextPart> ParseTextTemplate(rtl::StringView text);

enum class ObjectKind : uint8_t { Text, Line, Shape, Picture, Chart };

// An object that starts beyond the band's right edge (the page width less
// the margins) is not printed.
class RRHH_API ReportObject {
  public:
    virtual ~ReportObject();
    ObjectKind Kind() const { return kind_; }

    rtl::String name;
    RectMm frame;
    bool visible = true;

  protected:
    explicit ReportObject(ObjectKind kind) : kind_(kind) {}

  private:
    ObjectKind kind_;
};

enum class StretchMode : uint8_t {
    None,          // keeps its design height; lines that do not fit are cut
    ActualHeight,  // grows to fit its text when the band can grow
    MaxHeight,     // as ActualHeight, then reaches down to the band's bottom
};

class RRHH_API TextObject : public ReportObject {
  public:
    TextObject() : ReportObject(ObjectKind::Text) {}
    // Replaces the content with the parts of a template (ParseTextTemplate).
    TextObject& SetText(rtl::StringView templateText);

    std::vector<TextPart> parts;
    Font font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    StretchMode stretch = StretchMode::None;
    // Moves down by the growth of the objects above it that overlap it
    // horizontally.
    bool shiftDown = false;
    NumberFormat format;  // for field and variable parts without their own
    double gapX = 0;      // inner margins, mm
    double gapY = 0;
};

// A straight line from (left, top) to (left + width, top + height):
// horizontal when height is 0, vertical when width is 0.
class RRHH_API LineObject : public ReportObject {
  public:
    LineObject() : ReportObject(ObjectKind::Line) {}
    double thicknessMm = 0.26;
    Color color = kBlack;
};

class RRHH_API ShapeObject : public ReportObject {
  public:
    enum class Shape : uint8_t { Rectangle };
    ShapeObject() : ReportObject(ObjectKind::Shape) {}
    Shape shape = Shape::Rectangle;
    double penWidthMm = 0.26;
    Color penColor = kBlack;
    bool filled = false;
    Color fillColor = kWhite;
};

// A picture from a blob field (or a fixed blob): BMP, PNG or JPEG. A blob
// that is empty or does not decode prints nothing.
class RRHH_API PictureObject : public ReportObject {
  public:
    enum class Fit : uint8_t { KeepAspect, Stretch };
    PictureObject() : ReportObject(ObjectKind::Picture) {}
    rtl::String dataSet;  // with field: the blob of the current record
    rtl::String field;
    rtl::Blob fixedImage;  // used when no field is given
    Fit fit = Fit::KeepAspect;
    bool center = true;
    bool transparent = false;  // false: transparent pixels print white
};

// One bar of a chart.
struct RRHH_API ChartBar {
    rtl::String label;
    double value = 0;
    Color color = kBlack;
    // Kept whatever the room (a bar the reader must always see).
    bool pinned = false;
    // The bar that adds up those that did not fit (ChartBarsThatFit).
    bool rest = false;
};

// Horizontal bars, one a line: the label, the bar and the value. Lengths are
// in proportion to the largest value but the rest's, which would dwarf the
// others: a bar longer than that (the rest, say) takes the whole width, cut
// by a gap near its end. A value of 0 or less draws no bar.
// Prepared into the page's own texts, rectangles and lines, so the preview,
// the print, the exports and the prepared-report file show it as drawn.
// The frame's height is the most the chart takes: when the bars do not all
// fit, the largest of those not pinned stay, in their order, and the others
// are added up into one bar `restLabel` after them; the pinned ones follow.
// Its height on the page is that of the bars it shows, which a band that
// can grow makes room for.
class RRHH_API ChartObject : public ReportObject {
  public:
    ChartObject() : ReportObject(ObjectKind::Chart) {}
    std::vector<ChartBar> bars;  // set by the band's before-print event, say
    Font font;                   // of the labels and the values
    NumberFormat valueFormat;    // None: the value's general form
    double barPitchMm = 5;       // one line: a bar and its gap
    double labelWidthMm = 60;
    double valueWidthMm = 26;  // after the longest bar
    rtl::String restLabel = u"Otras";
    Color restColor = 0x9E9E9E;
    Color axisColor = 0x616161;
};

// The bars a chart shows in its frame: all of them when they fit, else the
// largest that fit with the rest added up, and the pinned ones.
RRHH_API std::vector<ChartBar> ChartBarsThatFit(const ChartObject& chart);

enum class BandKind : uint8_t {
    PageHeader,
    ColumnHeader,
    GroupHeader,
    MasterData,
    GroupFooter,
    ReportSummary,
    PageFooter,
};

class Band;
// Runs before the band is laid out; setting print to false leaves it out
// (a detail left out is not counted).
using BeforePrintEvent = std::function<void(Band& band, bool& print)>;

class RRHH_API Band {
  public:
    Band(BandKind kind, rtl::StringView name, double heightMm);
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    BandKind kind;
    rtl::String name;
    double height;
    bool canGrow = false;
    BeforePrintEvent beforePrint;

    // Page header and footer only.
    bool printOnFirstPage = true;
    bool printOnLastPage = true;
    // Master data only: the layout name of the data set it runs over.
    rtl::String dataSet;
    // Group header only: the field of the master data set whose change
    // starts a new group, and whether the header repeats at the top of a
    // page the group continues on. A header that would be left alone at the
    // bottom of a page moves to the next page with its first detail.
    rtl::String groupField;
    bool repeatOnNewPage = false;

    TextObject& AddText(rtl::StringView name, RectMm frame, rtl::StringView templateText = {});
    LineObject& AddLine(rtl::StringView name, RectMm frame, double thicknessMm = 0.26,
                        Color color = kBlack);
    ShapeObject& AddShape(rtl::StringView name, RectMm frame);
    PictureObject& AddPicture(rtl::StringView name, RectMm frame);
    ChartObject& AddChart(rtl::StringView name, RectMm frame);

    const std::vector<std::unique_ptr<ReportObject>>& Objects() const { return objects_; }
    // By name, case-insensitive; nullptr when absent.
    ReportObject* FindObject(rtl::StringView name) const;

  private:
    std::vector<std::unique_ptr<ReportObject>> objects_;
};

}  // namespace report
