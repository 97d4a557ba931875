// Prepared pages: what a report prints, positioned in millimetres from the
// page's top-left corner, free of any toolkit. Texts, fonts, styles and
// images are kept once in the report's tables and referenced by index, so
// that a long report stays small.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reportengine/Design.h"
#include "rtl/Api.h"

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

struct RRHH_API FontSpec {
    rtl::String family;  // the design family, unmapped
    float sizePt = 10;
    uint8_t style = kRegular;
    friend RRHH_API bool operator==(const FontSpec&, const FontSpec&) = default;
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

// A text frame; its text holds the laid-out lines separated by '\n'.
struct RRHH_API TextItem {
    float x, y, w, h;
    uint32_t text;   // PreparedReport::Text()
    uint16_t style;  // PreparedReport::Styles()
};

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
};

// An image as stored in the data: encoded bytes and the pixel size they decode to.
struct RRHH_API EncodedImage {
    rtl::Blob bytes;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

class RRHH_API PreparedReport {
  public:
    PreparedReport() = default;
    PreparedReport(const PreparedReport&) = delete;
    PreparedReport& operator=(const PreparedReport&) = delete;
    PreparedReport(PreparedReport&&) = default;
    PreparedReport& operator=(PreparedReport&&) = default;

    rtl::String title;
    PageSettings pageSettings;
    std::vector<Page> pages;

    int PageCount() const { return static_cast<int>(pages.size()); }

    const rtl::String& Text(uint32_t id) const { return texts_[id]; }
    const std::vector<FontSpec>& Fonts() const { return fonts_; }
    const std::vector<TextStyle>& Styles() const { return styles_; }
    const EncodedImage& Image(uint32_t id) const { return images_[id]; }
    size_t ImageCount() const { return images_.size(); }

    // Each call returns the index of an equal entry when there is one.
    uint32_t InternText(rtl::StringView text);
    uint16_t InternFont(const FontSpec& font);
    uint16_t InternStyle(const TextStyle& style);
    uint32_t InternImage(const rtl::Blob& bytes, int pixelWidth, int pixelHeight);

    // The texts of a page in the order they were placed (bands top to bottom).
    std::vector<rtl::String> PageTexts(int pageIndex) const;

  private:
    std::deque<rtl::String> texts_;  // a deque keeps the views below valid
    std::unordered_map<rtl::StringView, uint32_t> textIndex_;
    std::vector<FontSpec> fonts_;
    std::vector<TextStyle> styles_;
    std::vector<EncodedImage> images_;
    std::unordered_multimap<uint64_t, uint32_t> imageIndex_;  // content hash -> image
};

}  // namespace report
