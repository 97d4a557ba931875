// Searching the prepared pages, and where a match is drawn.
#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <cmath>

#include "platform/reportengine/Preview.h"
#include "platform/reportengine/detail/QtBridge.h"

namespace report {

namespace {

// Searches a prepared report's texts without regard to case and works out, in millimetres, the box
// in which a match is drawn. FindText goes through the pages in order, starts again from the first
// after the last, and hands the first hit to MatchRect, which measures it with font metrics at
// this resolution. To step to the next match, the caller passes the previous one back as `after`.
constexpr int kDpi = 600;

// The match's box as the page painter draws its line: the line's left
// edge after alignment, the advance of the text before the match.
RectMm MatchRect(const PreparedReport& report, const Page& page, const TextItem& item,
                 uint32_t offset, uint32_t length) {
    const TextStyle& style = report.Styles()[item.style];
    // Nothing is drawn on this image; it only gives the font metrics their resolution, which Qt
    // takes in dots per metre (23622 for 600 dpi).
    QImage device(1, 1, QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(std::lround(kDpi / 0.0254));
    device.setDotsPerMeterX(dotsPerMeter);
    device.setDotsPerMeterY(dotsPerMeter);
    const QFontMetricsF metrics(detail::MakeQFont(report.Fonts()[style.font]), &device);
    const double k = kDpi / detail::kMmPerInch;
    const rtl::StringView text = page.Text(item);
    int lines = 1;
    int line = 0;
    size_t lineStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            ++lines;
            if (i < offset) {
                ++line;
                lineStart = i + 1;
            }
        }
    }
    size_t lineEnd = text.find(u'\n', lineStart);
    if (lineEnd == rtl::StringView::npos) {
        lineEnd = text.size();
    }
    const QString whole = detail::ToQString(text.substr(lineStart, lineEnd - lineStart));
    const double lineHeight = metrics.lineSpacing() / k;
    const double width = item.w - 2 * style.gapX;
    double left = item.x + style.gapX;
    if (style.hAlign != HAlign::Left) {
        const double advance = metrics.horizontalAdvance(whole) / k;
        left += style.hAlign == HAlign::Right ? width - advance : (width - advance) / 2;
    }
    const auto before = static_cast<qsizetype>(offset - lineStart);
    const double x0 = metrics.horizontalAdvance(whole.left(before)) / k;
    // left() stops at the end of the string, so a match that runs over a line break gets a box
    // that ends with its first line.
    const double x1 = metrics.horizontalAdvance(whole.left(before + length)) / k;
    const double top = FirstLineTopMm(item, style, lines, lineHeight);
    return {left + x0, top + line * lineHeight, x1 - x0, lineHeight};
}

}  // namespace

TextMatch FindText(const PreparedReport& report, rtl::StringView text, const TextMatch& after) {
    const int count = report.PageCount();
    if (text.empty() || count == 0) {
        return {};
    }
    const QString needle = detail::ToQString(text).toCaseFolded();
    const int startPage = after.Found() ? std::min(after.page, count - 1) : 0;
    // The start page twice: after the match first, then, once round the
    // report, from its top.
    for (int step = 0; step <= (after.Found() ? count : count - 1); ++step) {
        const int p = (startPage + step) % count;
        const std::shared_ptr<const Page> page = report.GetPage(p);
        for (uint32_t i = 0; i < page->texts.size(); ++i) {
            const TextItem& item = page->texts[i];
            const QString hay = detail::ToQString(page->Text(item)).toCaseFolded();
            qsizetype from = 0;
            if (after.Found() && step == 0) {
                if (i < after.item) {
                    continue;
                }
                if (i == after.item) {
                    // One character on, not one match on, so overlapping matches are found too:
                    // "aa" in "aaa" at 0, then at 1. The second visit to the start page has no
                    // such limit, so a lone match is found again.
                    from = after.offset + 1;
                }
            }
            // Folding keeps the length of these texts; a text it would
            // change is searched as it stands.
            const bool sameLength = hay.size() == static_cast<qsizetype>(item.length);
            const QString& in = sameLength ? hay : detail::ToQString(page->Text(item));
            // Both sides are folded or neither is: an offset in folded text points into the item's
            // own text only while the lengths agree.
            const qsizetype at = in.indexOf(sameLength ? needle : detail::ToQString(text), from,
                                            sameLength ? Qt::CaseSensitive : Qt::CaseInsensitive);
            if (at < 0) {
                continue;
            }
            TextMatch match;
            match.page = p;
            match.item = i;
            match.offset = static_cast<uint32_t>(at);
            match.length = static_cast<uint32_t>(needle.size());
            match.rect = MatchRect(report, *page, item, match.offset, match.length);
            return match;
        }
    }
    return {};
}

}  // namespace report
