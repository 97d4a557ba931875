// Prepared pages: what a report prints, positioned in millimetres from the
// page's top-left corner, free of any toolkit. Fonts, styles and images are
// kept once in the report's tables and referenced by index; each page holds
// its own texts. Only a bounded number of pages stays in memory: the rest
// wait in a private file beside the process (the engine's prepared-report
// format, which Save writes and Load reads back), so a long report costs
// disk, not memory.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/reportengine/Design.h"
#include "platform/rtl/Api.h"

namespace report {

enum class Orientation : uint8_t { Portrait, Landscape };

// Paper as designed (portrait width and height) and the orientation it
// prints in; margins apply to the page as printed.
struct RRHH_API PageSettings {
    double paperWidthMm = 215.9;
    double paperHeightMm = 279.4;
    Orientation orientation = Orientation::Portrait;
    double marginLeftMm = 10;
    double marginTopMm = 10;
    double marginRightMm = 10;
    double marginBottomMm = 10;

    double PageWidthMm() const;  // as printed, after orientation
    double PageHeightMm() const;
};

struct RRHH_API PreparedFont {
    rtl::String family;  // the design family, unmapped
    float sizePt = 10;
    uint8_t style = kRegular;
    friend RRHH_API bool operator==(const PreparedFont&, const PreparedFont&) = default;
};

struct RRHH_API TextStyle {
    uint16_t font = 0;  // index into PreparedReport::Fonts()
    Color color = kBlack;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    float gapX = 0;
    float gapY = 0;
    friend RRHH_API bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A text frame; its text (Page::Text) holds the laid-out lines separated
// by '\n'.
struct RRHH_API TextItem {
    float x, y, w, h;
    uint32_t start;   // into Page::chars
    uint32_t length;  // characters
    uint16_t style;   // PreparedReport::Styles()
};

// The top of the first of `lines` lines, `lineHeightMm` each, in a text
// frame: after the style's gap, aligned as the style says.
RRHH_API double FirstLineTopMm(const TextItem& item, const TextStyle& style, int lines,
                               double lineHeightMm);

struct RRHH_API LineItem {
    float x1, y1, x2, y2;
    float thickness;
    Color color;
};

struct RRHH_API RectItem {
    float x, y, w, h;
    float penWidth;
    Color penColor;
    Color fillColor;
    bool filled;
};

// An image drawn into (x, y, w, h), already fitted into its frame.
struct RRHH_API ImageItem {
    float x, y, w, h;
    uint32_t image;  // PreparedReport::Image()
    bool transparent;
};

// One printed band: its kind and the range of the page's texts it holds.
struct RRHH_API BandSpan {
    BandKind kind;
    uint32_t firstText;
    uint32_t textCount;
    float top;
    float height;
};

struct RRHH_API Page {
    float widthMm = 0;
    float heightMm = 0;
    std::vector<TextItem> texts;
    std::vector<LineItem> lines;
    std::vector<RectItem> rects;
    std::vector<ImageItem> images;
    std::vector<BandSpan> bands;
    // The characters of the texts and of the data cells.
    std::u16string chars;
    // The report's data on this page (PreparedReport::DataColumns): one row
    // per detail printed here, row after row, as (start, length) into chars.
    std::vector<uint32_t> cells;

    rtl::StringView Text(const TextItem& item) const {
        return rtl::StringView(chars).substr(item.start, item.length);
    }
    rtl::StringView Cell(size_t index) const {
        return rtl::StringView(chars).substr(cells[2 * index], cells[2 * index + 1]);
    }
    size_t CellCount() const { return cells.size() / 2; }
    // Appends text to chars and returns the item that shows it.
    TextItem AddText(float x, float y, float w, float h, rtl::StringView text, uint16_t style);
    void AddCell(rtl::StringView text);
    std::vector<rtl::String> Texts() const;
};

// An image as stored in the data: encoded bytes and the pixel size they decode to.
struct RRHH_API EncodedImage {
    rtl::Blob bytes;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

// A group header as the outline lists it.
struct RRHH_API OutlineEntry {
    int page = 0;  // 0-based
    rtl::String text;
};

class RRHH_API PreparedReport {
  public:
    PreparedReport();
    ~PreparedReport();
    PreparedReport(const PreparedReport&) = delete;
    PreparedReport& operator=(const PreparedReport&) = delete;

    rtl::String title;
    PageSettings pageSettings;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    // The page, read back from the report's file when it is not in memory.
    // Raises EReportError for a page that does not exist or cannot be read.
    std::shared_ptr<const Page> GetPage(int index) const;
    void AddPage(Page page);
    void ReplacePage(int index, Page page);
    // Drops the pages from `count` on (a preparation that failed).
    void TruncatePages(int count);

    const std::vector<PreparedFont>& Fonts() const { return fonts_; }
    const std::vector<TextStyle>& Styles() const { return styles_; }
    const EncodedImage& Image(uint32_t id) const { return images_[id]; }
    size_t ImageCount() const { return images_.size(); }

    // Each call returns the index of an equal entry when there is one.
    uint16_t InternFont(const PreparedFont& font);
    uint16_t InternStyle(const TextStyle& style);
    uint32_t InternImage(const rtl::Blob& bytes, int pixelWidth, int pixelHeight);

    // The titles of the report's data columns; Page::cells holds their values.
    std::vector<rtl::String> dataColumns;
    // Their kinds, one per column; none: all of them texts.
    std::vector<CellKind> dataKinds;

    // The group headers, page by page.
    const std::vector<OutlineEntry>& Outline() const { return outline_; }

    // The texts of a page in the order they were placed (bands top to bottom).
    std::vector<rtl::String> PageTexts(int pageIndex) const;

    // The engine's own file of a prepared report. Save replaces `path` only
    // once the new file is complete; Load raises EReportError for a file
    // that is not one.
    void Save(const rtl::String& path) const;
    static std::shared_ptr<PreparedReport> Load(const rtl::String& path);

    // How many pages at most stay in memory (at least 2).
    void SetPagesInMemory(int count);
    int PagesInMemory() const { return static_cast<int>(cache_.size()); }

  private:
    struct Slot {
        int64_t offset = -1;  // of its record, -1: none yet
        uint32_t size = 0;
        bool inLoadedFile = false;
        bool cached = false;
        std::shared_ptr<const Page> page;  // when in memory
        std::list<int>::iterator lru;
    };
    void Remember(int index, std::shared_ptr<const Page> page) const;
    void Evict() const;
    void WriteRecord(int index) const;
    std::shared_ptr<const Page> ReadRecord(int index) const;
    int SpillFile() const;
    void NoteOutline(int index, const Page& page);

    std::vector<PreparedFont> fonts_;
    std::vector<TextStyle> styles_;
    std::vector<EncodedImage> images_;
    std::unordered_multimap<uint64_t, uint32_t> imageIndex_;  // content hash -> image
    std::vector<OutlineEntry> outline_;

    mutable std::vector<Slot> pages_;
    mutable std::list<int> cache_;  // most recently used first
    int cacheLimit_ = 8;
    // Records of pages out of memory: the private spill file, or the file
    // a loaded report came from (read only; new records go to the spill).
    mutable int spillFd_ = -1;
    mutable int64_t spillEnd_ = 0;
    int loadedFd_ = -1;
    mutable std::string scratch_;
};

}  // namespace report
