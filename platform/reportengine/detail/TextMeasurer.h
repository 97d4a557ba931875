// Line breaking and line heights measured with Qt's font metrics on the
// installed fonts, in millimetres. Private to the engine.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/reportengine/PreparedReport.h"

namespace report::detail {

// Stand in a text for values known only once every page exists (the page
// count, the detail total); measured as digits.
inline constexpr char16_t kTotalPagesMark = u'\uE000';
inline constexpr char16_t kDetailTotalMark = u'\uE001';
inline bool IsDeferredMark(char16_t c) {
    return c == kTotalPagesMark || c == kDetailTotalMark;
}

class TextMeasurer {
  public:
    explicit TextMeasurer(const PreparedReport& report);
    ~TextMeasurer();

    double LineHeightMm(uint16_t font);
    // Breaks `text` into lines no wider than widthMm (a '\n' always breaks;
    // without wordWrap only '\n' does) and writes them to `out` joined by
    // '\n'. Returns the number of lines, at least 1.
    int Wrap(uint16_t font, rtl::StringView text, double widthMm, bool wordWrap, rtl::String& out);

  private:
    struct FontData {
        QFont font;
        std::unique_ptr<QFontMetricsF> metrics;
        double lineHeightMm = 0;
        std::array<float, 256> latin1Advance{};  // device pixels; -1 unknown
    };
    FontData& Data(uint16_t font);
    bool FitsOnOneLine(FontData& data, rtl::StringView text, double widthPx);
    int BreakParagraph(FontData& data, rtl::StringView text, double widthPx, rtl::String& out);

    const PreparedReport& report_;
    QImage device_;
    double pxPerMm_;
    std::vector<std::unique_ptr<FontData>> fonts_;
    // Only texts that need breaking are cached: font, width and text.
    std::unordered_map<rtl::String, std::pair<rtl::String, int>> wrapCache_;
};

}  // namespace report::detail
