/*
 * Breaks texts into lines for a width in millimetres and gives line heights, measuring with Qt at
 * a fixed resolution. Wrap settles the cheap cases first, then looks in the cache, and only then
 * splits the text into paragraphs and has Qt lay out those that are too wide. Font metrics and
 * wrapped texts are kept in the object and filled by the calls themselves, so one object must not
 * be used by two threads at once. Qt's font classes need a QGuiApplication before the first
 * measurement.
 */
#include "platform/reportengine/detail/TextMeasurer.h"

#include <QTextLayout>
#include <cmath>

#include "platform/reportengine/detail/QtBridge.h"

namespace report::detail {

namespace {

// Measuring at print resolution keeps hinting and pixel rounding out of
// the widths.
constexpr int kMeasureDpi = 600;
// Counts entries, not bytes; on reaching it, Wrap empties the whole cache.
constexpr size_t kMaxCachedWraps = 20000;

// The text as Qt measures it: the same length, deferred marks as digits.
QString MeasurableText(rtl::StringView text) {
    // Each mark is replaced by exactly one character, so positions Qt reports also hold in the
    // original text. BreakParagraph relies on this.
    QString q = ToQString(text);
    q.replace(QChar(kTotalPagesMark), QChar(u'0'));
    q.replace(QChar(kDetailTotalMark), QChar(u'0'));
    return q;
}

}  // namespace

// The one-pixel image is never drawn on; it only carries the resolution for Qt. 600 dpi gives
// about 23.62 pixels per millimetre and 23622 dots per metre. The report is held by reference and
// must outlive the measurer.
TextMeasurer::TextMeasurer(const PreparedReport& report)
    : report_(report), device_(1, 1, QImage::Format_RGB32), pxPerMm_(kMeasureDpi / kMmPerInch) {
    const int dotsPerMeter = static_cast<int>(std::lround(kMeasureDpi / 0.0254));
    device_.setDotsPerMeterX(dotsPerMeter);
    device_.setDotsPerMeterY(dotsPerMeter);
}

TextMeasurer::~TextMeasurer() = default;

// Builds a font's data on first use; font must be a valid index into the report's fonts. The slots
// are pointers, so a returned reference stays valid when fonts_ grows for a higher index.
TextMeasurer::FontData& TextMeasurer::Data(uint16_t font) {
    if (font >= fonts_.size()) {
        fonts_.resize(font + 1u);
    }
    auto& slot = fonts_[font];
    if (!slot) {
        slot = std::make_unique<FontData>();
        slot->font = MakeQFont(report_.Fonts()[font]);
        slot->metrics = std::make_unique<QFontMetricsF>(slot->font, &device_);
        slot->lineHeightMm = slot->metrics->lineSpacing() / pxPerMm_;
        // Control characters stay unknown (-1): asking for them sends the
        // font machinery looking for fallback fonts.
        for (int c = 0; c < 256; ++c) {
            const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
            slot->latin1Advance[c] =
                control ? -1.0f : static_cast<float>(slot->metrics->horizontalAdvance(QChar(c)));
        }
    }
    return *slot;
}

double TextMeasurer::LineHeightMm(uint16_t font) {
    return Data(font).lineHeightMm;
}

bool TextMeasurer::FitsOnOneLine(FontData& data, rtl::StringView text, double widthPx) {
    // Most texts are far narrower than their frame: a sum of character
    // advances with room for kerning settles them without shaping.
    double estimate = 0;
    bool latin1 = true;
    for (char16_t c : text) {
        // The marks lie above 0xFF and would force the slow path; counted as a digit, like in
        // MeasurableText, they keep the estimate usable.
        if (IsDeferredMark(c)) {
            c = u'0';
        }
        if (c > 0xFF || data.latin1Advance[c] < 0) {
            latin1 = false;
            break;
        }
        estimate += data.latin1Advance[c];
    }
    // The margin is 2% plus one pixel. In a frame of 50 mm, about 1181 pixels, an estimate of 1150
    // becomes 1174 and is accepted, while 1160 becomes 1184.2 and is measured exactly below. A
    // failed estimate never means "too wide" by itself.
    if (latin1 && estimate * 1.02 + 1 <= widthPx) {
        return true;
    }
    return data.metrics->horizontalAdvance(MeasurableText(text)) <= widthPx;
}

int TextMeasurer::BreakParagraph(FontData& data, rtl::StringView text, double widthPx,
                                 rtl::String& out) {
    const QString qtext = MeasurableText(text);
    QTextLayout layout(qtext, data.font, &device_);
    QTextOption option;
    // A word wider than the whole line is broken inside the word.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // Qt needs the width of each line before it can tell where the next one starts.
        line.setLineWidth(widthPx);
    }
    layout.endLayout();
    const int count = layout.lineCount();
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout.lineAt(i);
        // Pieces are cut from the original text, not from qtext, so deferred marks survive for the
        // later replacement.
        rtl::StringView piece = text.substr(static_cast<size_t>(line.textStart()),
                                            static_cast<size_t>(line.textLength()));
        while (!piece.empty() && (piece.back() == u' ' || piece.back() == u'\t')) {
            piece.remove_suffix(1);
        }
        if (i > 0) {
            out.push_back(u'\n');
        }
        out.append(piece);
    }
    return count > 0 ? count : 1;
}

int TextMeasurer::Wrap(uint16_t font, rtl::StringView text, double widthMm, bool wordWrap,
                       rtl::String& out) {
    out.clear();
    const bool multiParagraph = text.find(u'\n') != rtl::StringView::npos;
    if (!multiParagraph && !wordWrap) {
        out.assign(text);
        return 1;
    }
    FontData& data = Data(font);
    const double widthPx = std::max(widthMm, 0.0) * pxPerMm_;
    if (!multiParagraph && FitsOnOneLine(data, text, widthPx)) {
        out.assign(text);
        return 1;
    }

    // Width counts in hundredths of a millimetre: 190.5 mm becomes 19050, and 50 and 50.004 mm
    // share an entry. Font, two halves of the width and the wrap flag always fill four units, so
    // the text starts at a fixed place and keys cannot run into each other.
    const auto widthKey = static_cast<uint32_t>(std::lround(widthMm * 100));
    rtl::String key;
    key.reserve(text.size() + 4);
    key.push_back(static_cast<char16_t>(font));
    key.push_back(static_cast<char16_t>(widthKey >> 16));
    key.push_back(static_cast<char16_t>(widthKey & 0xFFFF));
    key.push_back(wordWrap ? u'w' : u'n');
    key.append(text);
    if (auto it = wrapCache_.find(key); it != wrapCache_.end()) {
        out = it->second.first;
        return it->second.second;
    }

    int lines = 0;
    size_t start = 0;
    // The <= lets a final line feed open one more, empty line: "a\n" counts as 2 lines.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == rtl::StringView::npos) {
            end = text.size();
        }
        rtl::StringView paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == u'\r') {
            paragraph.remove_suffix(1);
        }
        if (lines > 0) {
            out.push_back(u'\n');
        }
        if (!wordWrap || paragraph.empty() || FitsOnOneLine(data, paragraph, widthPx)) {
            out.append(paragraph);
            ++lines;
        } else {
            rtl::String broken;
            lines += BreakParagraph(data, paragraph, widthPx, broken);
            out.append(broken);
        }
        start = end + 1;
    }
    if (wrapCache_.size() >= kMaxCachedWraps) {
        wrapCache_.clear();
    }
    wrapCache_.emplace(std::move(key), std::make_pair(out, lines));
    return lines;
}

}  // namespace report::detail
