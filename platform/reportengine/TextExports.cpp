// Plain text, CSV and HTML renderings of prepared pages.
#include <QByteArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/Exports.h"
#include "platform/reportengine/detail/Files.h"
#include "platform/reportengine/detail/Progress.h"
#include "platform/reportengine/detail/QtBridge.h"
#include "platform/rtl/Csv.h"
#include "platform/rtl/SysUtils.h"

namespace report {

namespace {

// Line height of a font as the text outputs estimate it (no font files).
double EstimatedLineHeightMm(const PreparedFont& font) {
    // The factor 1.15 is also the line-height that AppendStyles gives the .t class, so the heights
    // computed for HTML agree with what the browser draws; change both together. A 10 pt font
    // gives about 4.06 mm.
    return font.sizePt * 1.15 * detail::kMmPerInch / 72.0;
}

// Gives views into `text`, which must outlive them. There is at least one line: an empty text
// gives one empty line, and a newline at the end adds an empty last line.
std::vector<rtl::StringView> SplitLines(rtl::StringView text) {
    std::vector<rtl::StringView> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u'\n', start);
        // On the last line `end` is npos and the length is far too big; substr cuts it to what is
        // left.
        lines.push_back(text.substr(start, end - start));
        if (end == rtl::StringView::npos) {
            return lines;
        }
        start = end + 1;
    }
}

// The code point at `i` of UTF-16 text, advancing `i` past it.
char32_t NextCodePoint(rtl::StringView s, size_t& i) {
    // `i` must be inside the text on entry. A high surrogate followed by a low one makes one code
    // point, so D83D DE00 gives 1F600; a surrogate without its partner is returned as it stands,
    // and the loop still moves on.
    const char16_t c = s[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < s.size() && s[i] >= 0xDC00 && s[i] < 0xE000) {
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i++] - 0xDC00);
    }
    return c;
}

std::string Encode(rtl::StringView text, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8) {
        return rtl::ToUtf8(text);
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        // Latin-1 bytes equal the first 256 code points, so those are copied as they are. Anything
        // else becomes one question mark, also when it took two UTF-16 units.
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    }
    return out;
}

// A text starts at most this far right: the widest page this engine makes
// holds half as many columns, and a text placed far beyond it does not make
// a line of millions of blanks.
constexpr int kMaxTextColumn = 4000;

// Clamping comes before the rounding so that a huge position cannot overflow the int. Values that
// are not finite are sorted out first, because clamp would let a NaN through. Positions left of
// the margin go to column 0.
int TextColumn(double column) {
    return std::isfinite(column)
               ? static_cast<int>(std::lround(std::clamp(column, 0.0, double{kMaxTextColumn})))
               : 0;
}

// One line of one text, placed on the page. `text` is a view into the page or into the cleaned
// copies of AppendPageText, so a fragment must not outlive that call.
struct Fragment {
    double y;
    int column;
    rtl::StringView text;
};

// Lays the page out on a grid of characters: each text is split into lines, each line gets a
// column from its position and alignment, lines of about the same height are joined into one row,
// and the rows are written from top to bottom. Empty stretches of the page add no blank lines.
void AppendPageText(const PreparedReport& report, const Page& page,
                    const TextExportOptions& options, rtl::String& out) {
    const double cw = options.charWidthMm > 0 ? options.charWidthMm : 2.0;
    const double left0 = report.pageSettings.marginLeftMm;
    std::vector<Fragment> fragments;
    // A deque does not move its elements when it grows, so the fragments' views into them stay
    // valid; in a vector, short strings would move with their characters.
    std::deque<rtl::String> cleaned;  // texts with hidden controls, without them
    for (const TextItem& item : page.texts) {
        rtl::String scratch;
        rtl::StringView text = rtl::VisibleText(page.Text(item), scratch);
        // `text` may be a view of `scratch`, which ends with this turn of the loop. The characters
        // are moved to `cleaned` and the view is set on them there.
        if (!scratch.empty()) {
            text = cleaned.emplace_back(std::move(scratch));
        }
        if (text.empty()) {
            continue;
        }
        const TextStyle& style = report.Styles()[item.style];
        const double lineHeight = EstimatedLineHeightMm(report.Fonts()[style.font]);
        // Measured from the left margin, so that a text at the margin starts in column 0 and the
        // margin does not come out as blanks.
        const double left = item.x + style.gapX - left0;
        const double width = item.w - 2 * style.gapX;
        const auto lines = SplitLines(text);
        for (size_t i = 0; i < lines.size(); ++i) {
            const double length = static_cast<double>(lines[i].size());
            // The alignment is worked out in characters. With 2 mm per character, a box from 100
            // to 130 mm and the text "1234": left starts at 50, right at 65 - 4 = 61, and center
            // at 57.5 - 2 = 55.5, rounded to 56.
            double column = left / cw;
            if (style.hAlign == HAlign::Right) {
                column = (left + width) / cw - length;
            } else if (style.hAlign == HAlign::Center) {
                column = (left + width / 2) / cw - length / 2;
            }
            fragments.push_back({item.y + style.gapY + static_cast<double>(i) * lineHeight,
                                 TextColumn(column), lines[i]});
        }
    }
    // Stable, so that texts at the same height keep the order they have on the page.
    std::stable_sort(fragments.begin(), fragments.end(),
                     [](const Fragment& a, const Fragment& b) { return a.y < b.y; });
    size_t i = 0;
    while (i < fragments.size()) {
        size_t end = i + 1;
        // The distance is taken from the first fragment of the row, not from the one before, so a
        // row cannot creep down the page. With a tolerance of 1 mm, heights 10, 10.6 and 11.2 give
        // a row of the first two, and the third starts the next.
        while (end < fragments.size() &&
               fragments[end].y - fragments[i].y < options.rowToleranceMm) {
            ++end;
        }
        // Within the row only the column counts from here on; fragments in the same column stay in
        // order of height.
        std::stable_sort(fragments.begin() + static_cast<std::ptrdiff_t>(i),
                         fragments.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const Fragment& a, const Fragment& b) { return a.column < b.column; });
        rtl::String line;
        for (size_t f = i; f < end; ++f) {
            const auto column = static_cast<size_t>(fragments[f].column);
            // Blanks fill the line up to the column. When earlier text already reaches it, one
            // blank keeps the two apart and the new text moves right: "Total" at 0 and "12" at 3
            // give "Total 12". No text is overwritten or cut.
            if (line.size() < column) {
                line.append(column - line.size(), u' ');
            } else if (!line.empty()) {
                line.push_back(u' ');
            }
            line.append(fragments[f].text);
        }
        out += rtl::TrimRight(line);
        out.push_back(u'\n');
        i = end;
    }
}

// For code points from 0x80 up only; AppendHtmlText writes the smaller ones itself. The branches
// write the leading bytes, and the last byte is the same for all lengths: U+20AC gives E2 82 AC.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

// HTML text in the document's encoding: markup characters escaped,
// characters the encoding lacks as references, hidden controls left out.
void AppendHtmlText(rtl::StringView text, TextEncoding encoding, std::string& out) {
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        // The test takes a single UTF-16 unit, so code points beyond that range are kept from it:
        // the cast would cut them down to some unrelated character.
        if (c < 0x10000 && rtl::IsHiddenControl(static_cast<char16_t>(c))) {
            continue;
        }
        switch (c) {
            case U'&':
                out += "&amp;";
                // Each `continue` here goes on with the loop over the text, past the encoding step
                // below.
                continue;
            case U'<':
                out += "&lt;";
                continue;
            case U'>':
                out += "&gt;";
                continue;
            case U'"':
                out += "&quot;";
                continue;
            case U'\n':
                out += "<br>";
                continue;
            default:
                break;
        }
        // In a Latin-1 document U+00E9 is the single byte E9, while U+20AC, which Latin-1 lacks,
        // becomes the reference &#8364; and is not lost as it is in Encode.
        if (c < 0x80 || (encoding == TextEncoding::Latin1 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
        } else if (encoding == TextEncoding::Utf8) {
            AppendUtf8(c, out);
        } else {
            out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
        }
    }
}

// CSS numbers take a point whatever the process locale says.
std::string Fixed(double v, int decimals) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    return std::string(buffer, result.ptr);
}

std::string Mm(double v) {
    return Fixed(v, 2) + "mm";
}

std::string CssColor(Color c) {
    char buffer[8];
    // The mask leaves six hex digits at most, so with the # and the final zero the text just fits
    // the 8 bytes. The highest of the three bytes is written first, where CSS expects red.
    std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
    return buffer;
}

// Tells the type from the first bytes of the image, checking the size before it looks at them.
// Data it does not recognize gets the general binary type.
const char* ImageMimeType(const rtl::Blob& bytes) {
    if (bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N') {
        return "image/png";
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        return "image/jpeg";
    }
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        return "image/bmp";
    }
    return "application/octet-stream";
}

// Writes one class per text style (.s0, .s1 and so on) and one per image (.i0, .i1). Their numbers
// are the indexes that the page items carry, and AppendHtmlPage builds its class names from the
// same indexes, so both must count alike.
void AppendStyles(const PreparedReport& report, const HtmlExportOptions& options,
                  std::string& out) {
    out += "<style>\n";
    out += "body{background:#d0d0d0;margin:0}\n";
    out += ".page{position:relative;background:#ffffff;margin:8px auto;overflow:hidden}\n";
    out += ".t{position:absolute;overflow:hidden;white-space:pre;line-height:1.15}\n";
    out += ".g{position:absolute;box-sizing:border-box}\n";
    out += "a{font-family:'";
    AppendHtmlText(options.linkFontFamily, options.encoding, out);
    out += "';font-size:" + std::to_string(options.linkFontSizePt) + "pt}\n";
    for (size_t i = 0; i < report.Styles().size(); ++i) {
        const TextStyle& style = report.Styles()[i];
        const PreparedFont& font = report.Fonts()[style.font];
        out += ".s" + std::to_string(i) + "{font-family:'";
        // The browser tries the design's font first, then the one MapFontFamily gives for it, then
        // any sans-serif.
        AppendHtmlText(font.family, options.encoding, out);
        out += "','";
        AppendHtmlText(MapFontFamily(font.family), options.encoding, out);
        out += "',sans-serif;font-size:" + Fixed(font.sizePt, 1) + "pt";
        out += (font.style & kBold) ? ";font-weight:bold" : "";
        out += (font.style & kItalic) ? ";font-style:italic" : "";
        out += (font.style & kUnderline) ? ";text-decoration:underline" : "";
        out += ";color:" + CssColor(style.color);
        out += style.hAlign == HAlign::Right    ? ";text-align:right"
               : style.hAlign == HAlign::Center ? ";text-align:center"
                                                : "";
        out += "}\n";
    }
    for (size_t i = 0; i < report.ImageCount(); ++i) {
        // Images are embedded in the style sheet as base64, so the document needs no other files,
        // and an image used on many pages is written once.
        const rtl::Blob& bytes = report.Image(static_cast<uint32_t>(i)).bytes;
        const QByteArray base64 = QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<qsizetype>(bytes.size()))
                                      .toBase64();
        // The size of 100% both ways stretches the image to its box without keeping its
        // proportions.
        out += ".i" + std::to_string(i) + "{background:url(data:" + ImageMimeType(bytes) +
               ";base64," + base64.toStdString() + ") center/100% 100% no-repeat}\n";
    }
    out += "</style>\n";
}

// The order of the loops is the order of painting: the elements are all positioned and have no
// z-index, so later ones cover earlier ones. Rectangles lie at the back, then images, then lines,
// with the texts on top.
void AppendHtmlPage(const PreparedReport& report, const Page& page,
                    const HtmlExportOptions& options, std::string& out) {
    out += "<div class=\"page\" style=\"width:" + Mm(page.widthMm) +
           ";height:" + Mm(page.heightMm) + "\">\n";
    auto box = [](double x, double y, double w, double h) {
        return "left:" + Mm(x) + ";top:" + Mm(y) + ";width:" + Mm(w) + ";height:" + Mm(h);
    };
    for (const RectItem& r : page.rects) {
        out += "<div class=\"g\" style=\"" + box(r.x, r.y, r.w, r.h) + ";border:" + Mm(r.penWidth) +
               " solid " + CssColor(r.penColor) +
               (r.filled ? ";background:" + CssColor(r.fillColor) : std::string()) + "\"></div>\n";
    }
    for (const ImageItem& im : page.images) {
        // An image that is not transparent gets a white ground, so that what lies under it does
        // not show through.
        out += "<div class=\"g i" + std::to_string(im.image) + "\" style=\"" +
               box(im.x, im.y, im.w, im.h) + (im.transparent ? "" : ";background-color:#ffffff") +
               "\"></div>\n";
    }
    for (const LineItem& l : page.lines) {
        // The ends of a line may come in either order, while a CSS box needs its left and top
        // corner.
        const double x = std::min(l.x1, l.x2);
        const double y = std::min(l.y1, l.y2);
        const std::string pen = Mm(l.thickness) + " solid " + CssColor(l.color);
        // A level line is a box without height whose top border is the pen. Moving it up by half
        // the thickness centers the border on the line: at y 50 with a pen of 0.5 mm the top is
        // 49.75. Upright lines do the same with the left border.
        if (l.y1 == l.y2) {
            out += "<div class=\"g\" style=\"" +
                   box(x, y - l.thickness / 2, std::fabs(l.x2 - l.x1), 0) + ";border-top:" + pen +
                   "\"></div>\n";
        } else if (l.x1 == l.x2) {
            out += "<div class=\"g\" style=\"" +
                   box(x - l.thickness / 2, y, 0, std::fabs(l.y2 - l.y1)) + ";border-left:" + pen +
                   "\"></div>\n";
        }
    }
    for (const TextItem& t : page.texts) {
        const rtl::StringView text = page.Text(t);
        if (text.empty()) {
            continue;
        }
        const TextStyle& style = report.Styles()[t.style];
        const double lineHeight = EstimatedLineHeightMm(report.Fonts()[style.font]);
        // Counts as SplitLines does: one more than the newlines.
        const int lines = static_cast<int>(std::count(text.begin(), text.end(), u'\n') + 1);
        const double top = FirstLineTopMm(t, style, lines, lineHeight);
        const double room = t.h - 2 * style.gapY;
        // The .t class hides what overflows, so the box is made at least as high as its lines. Two
        // 10 pt lines need about 8.11 mm and get that height even in a box of 4 mm.
        out +=
            "<div class=\"t s" + std::to_string(t.style) + "\" style=\"" +
            box(t.x + style.gapX, top, t.w - 2 * style.gapX, std::max(room, lines * lineHeight)) +
            "\">";
        AppendHtmlText(text, options.encoding, out);
        out += "</div>\n";
    }
    out += "</div>\n";
}

// Collects an export's bytes and hands them to the file page by page, so
// that a long report is never held whole; without a file it keeps them.
class Output {
  public:
    explicit Output(detail::TargetFile* file) : file_(file) {}
    std::string& Buffer() { return buffer_; }
    void PageDone() {
        // Looked at only between pages, so the buffer can grow past 64 KB by as much as the last
        // page added. Small pages are gathered into fewer writes.
        if (file_ != nullptr && buffer_.size() >= (1u << 16)) {
            Flush();
        }
    }
    // Must be called once more after the last page, since PageDone leaves anything below its limit
    // in the buffer. Without a file it does nothing, and the bytes wait for Take.
    void Flush() {
        if (file_ == nullptr || buffer_.empty()) {
            return;
        }
        file_->Write(buffer_);
        buffer_.clear();
    }
    // Hands the buffer over without copying it, so it is for the end, when no more will be
    // written.
    std::string Take() { return std::move(buffer_); }

  private:
    detail::TargetFile* file_;
    std::string buffer_;
};

// Pages are laid out in UTF-16 and encoded one by one. With pageBreaks a form feed goes before
// each page but the first, so none follows the last page.
void WriteText(const PreparedReport& report, const TextExportOptions& options, Output& out) {
    detail::PageProgress progress(options.showProgress, report.title, report.PageCount(),
                                  options.progress);
    rtl::String text;
    for (int i = 0; i < report.PageCount(); ++i) {
        text.clear();
        if (i > 0 && options.pageBreaks) {
            text.push_back(u'\f');
        }
        AppendPageText(report, *report.GetPage(i), options, text);
        out.Buffer() += Encode(text, options.encoding);
        out.PageDone();
        progress.PageDone(i + 1);
    }
}

// Dates and texts both count as text; only the three numeric kinds are passed on as numbers.
rtl::CsvValue CsvKindOf(CellKind kind) {
    switch (kind) {
        case CellKind::Number:
        case CellKind::Integer:
        case CellKind::Percent:
            return rtl::CsvValue::Number;
        default:
            return rtl::CsvValue::Text;
    }
}

void AppendCsvLine(const std::vector<rtl::StringView>& fields,
                   const std::vector<rtl::CsvValue>& kinds, const rtl::CsvFormat& format,
                   TextEncoding encoding, Output& out) {
    rtl::String line;
    rtl::AppendCsvRecord(line, fields, kinds, format);
    out.Buffer() += Encode(line, encoding);
}

// The report's data: a header line with the column titles, then one line
// per detail printed.
void WriteCsv(const PreparedReport& report, const CsvExportOptions& options, Output& out) {
    // The mark is a UTF-8 sequence, so a Latin-1 file goes without it even when the option is set.
    if (options.byteOrderMark && options.encoding == TextEncoding::Utf8) {
        out.Buffer() += rtl::kCsvByteOrderMark;
    }
    const rtl::CsvFormat format = rtl::CsvFormatOf(options.style);
    const size_t width = report.dataColumns.size();
    // Holds the titles for the header line and is then used again for each data line. The views
    // point into the page, which `page` keeps alive until its lines are written.
    std::vector<rtl::StringView> fields(report.dataColumns.begin(), report.dataColumns.end());
    // The titles are written without kinds, so the header does not depend on the kinds of the
    // columns.
    AppendCsvLine(fields, {}, format, options.encoding, out);
    std::vector<rtl::CsvValue> kinds;
    for (CellKind kind : report.dataKinds) {
        kinds.push_back(CsvKindOf(kind));
    }
    detail::PageProgress progress(options.showProgress, report.title, report.PageCount(),
                                  options.progress);
    for (int i = 0; i < report.PageCount(); ++i) {
        const std::shared_ptr<const Page> page = report.GetPage(i);
        // The cells of a page lie one after another, `width` to a line, as in ExportXlsx. A report
        // without data columns gets no data lines, and the test on `width` keeps the loop from
        // standing still.
        for (size_t c = 0; width > 0 && c + width <= page->CellCount(); c += width) {
            for (size_t f = 0; f < width; ++f) {
                fields[f] = page->Cell(c + f);
            }
            AppendCsvLine(fields, kinds, format, options.encoding, out);
        }
        out.PageDone();
        progress.PageDone(i + 1);
    }
}

// Writes head, styles, pages and closing tags in that order. `b` refers to the output's own
// buffer, so what is added through it and through out.Buffer() lands in the same place.
void WriteHtml(const PreparedReport& report, const HtmlExportOptions& options, Output& out) {
    std::string& b = out.Buffer();
    b += "<!DOCTYPE html>\n<html>\n<head>\n";
    b += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    // The charset named here must match what AppendHtmlText is told to write, as the browser
    // decodes the bytes by it.
    b += options.encoding == TextEncoding::Latin1 ? "ISO-8859-1" : "UTF-8";
    b += "\">\n<title>";
    AppendHtmlText(report.title, options.encoding, b);
    b += "</title>\n";
    AppendStyles(report, options, b);
    b += "</head>\n<body>\n";
    detail::PageProgress progress(options.showProgress, report.title, report.PageCount(),
                                  options.progress);
    for (int i = 0; i < report.PageCount(); ++i) {
        AppendHtmlPage(report, *report.GetPage(i), options, out.Buffer());
        out.PageDone();
        progress.PageDone(i + 1);
    }
    // Added after the last PageDone, so in a file export these bytes go out with the Flush in
    // ExportFile.
    out.Buffer() += "</body>\n</html>\n";
}

// The steps shared by the exports to a file; `write` is WriteText, WriteCsv or WriteHtml. False
// means that ConfirmTarget said no and nothing was written. An exception from the writing skips
// Commit.
template <class Options, class Write>
bool ExportFile(const PreparedReport& report, const rtl::String& path, const Options& options,
                Write write) {
    if (!detail::ConfirmTarget(path, options)) {
        return false;
    }
    detail::TargetFile file(path);
    Output out(&file);
    write(report, options, out);
    // Without this the end of the document, up to 64 KB and more, would still be in the buffer
    // when the file is committed.
    out.Flush();
    file.Commit();
    return true;
}

}  // namespace

// With no file behind it the output keeps every page, so the whole rendering is in memory at the
// end. The CSV and HTML versions below work the same way.
std::string RenderText(const PreparedReport& report, const TextExportOptions& options) {
    Output out(nullptr);
    WriteText(report, options, out);
    return out.Take();
}

std::string RenderCsv(const PreparedReport& report, const CsvExportOptions& options) {
    Output out(nullptr);
    WriteCsv(report, options, out);
    return out.Take();
}

std::string RenderHtml(const PreparedReport& report, const HtmlExportOptions& options) {
    Output out(nullptr);
    WriteHtml(report, options, out);
    return out.Take();
}

bool ExportText(const PreparedReport& report, const rtl::String& path,
                const TextExportOptions& options) {
    return ExportFile(report, path, options, WriteText);
}

bool ExportCsv(const PreparedReport& report, const rtl::String& path,
               const CsvExportOptions& options) {
    return ExportFile(report, path, options, WriteCsv);
}

bool ExportHtml(const PreparedReport& report, const rtl::String& path,
                const HtmlExportOptions& options) {
    return ExportFile(report, path, options, WriteHtml);
}

// Gives a copy of the first offered filter of that format, with the settings it carries. When none
// is offered, the filter is built with the default options of the format.
ExportFilter OfferedExport(const std::vector<ExportFilter>& offered, ExportFormat format) {
    for (const ExportFilter& filter : offered) {
        if (filter.Format() == format) {
            return filter;
        }
    }
    ExportFilter filter;
    switch (format) {
        case ExportFormat::Pdf:
            filter.options.emplace<PdfExportOptions>();
            break;
        case ExportFormat::Text:
            filter.options.emplace<TextExportOptions>();
            break;
        case ExportFormat::Html:
            filter.options.emplace<HtmlExportOptions>();
            break;
        case ExportFormat::Csv:
            filter.options.emplace<CsvExportOptions>();
            break;
        case ExportFormat::Xlsx:
            filter.options.emplace<XlsxExportOptions>();
            break;
    }
    return filter;
}

namespace {

// One overload per type of options, so that RunExport can call the same name for whatever a filter
// holds. A new type of options needs its overload here as well as a case in OfferedExport.
bool Export(const PreparedReport& r, const rtl::String& path, const PdfExportOptions& o) {
    return ExportPdf(r, path, o);
}
bool Export(const PreparedReport& r, const rtl::String& path, const TextExportOptions& o) {
    return ExportText(r, path, o);
}
bool Export(const PreparedReport& r, const rtl::String& path, const HtmlExportOptions& o) {
    return ExportHtml(r, path, o);
}
bool Export(const PreparedReport& r, const rtl::String& path, const CsvExportOptions& o) {
    return ExportCsv(r, path, o);
}
bool Export(const PreparedReport& r, const rtl::String& path, const XlsxExportOptions& o) {
    return ExportXlsx(r, path, o);
}

}  // namespace

bool RunExport(const ExportFilter& filter, const PreparedReport& report, const rtl::String& path) {
    // The type of options held by the filter picks the overload, and so the format written. The
    // result is that of the export called: false when the target was not confirmed in the text,
    // CSV, HTML and XLSX exports.
    return std::visit([&](const auto& options) { return Export(report, path, options); },
                      filter.options);
}

}  // namespace report
