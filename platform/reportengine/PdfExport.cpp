// The PDF writer: pages written one by one as they come from the page
// store, texts as glyphs shaped once per distinct text (HarfBuzz), fonts
// embedded as subsets at the end, streams compressed with zlib. Positions,
// fonts and metrics are those the page painter uses with Qt, so the file
// reads as the printed page does.
#include <zlib.h>

#include <QDateTime>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/Exports.h"
#include "platform/reportengine/detail/Files.h"
#include "platform/reportengine/detail/PdfFile.h"
#include "platform/reportengine/detail/PdfFonts.h"
#include "platform/reportengine/detail/Progress.h"
#include "platform/reportengine/detail/QtBridge.h"

namespace report {

namespace {

using detail::Deflate;
using detail::Num;
using detail::PdfFile;
using detail::SetColor;
using detail::TextString;

// Writes a prepared report as a PDF file, page by page. ExportPdf drives a Writer: the constructor
// reserves the object numbers of the catalog, the page tree and the shared resources, Page writes
// one page that refers to them, and Finish writes those objects once the last page is done. Fonts
// and pictures are entered in maps on first use, so pages share one object for each. Finish has to
// come last because a font's subset, widths and Unicode map depend on the glyphs that the pages
// used.
constexpr double kPtPerMm = 72.0 / detail::kMmPerInch;

// A report font with its Qt metrics at the writer's resolution. Metrics() fills it on first use;
// until then `metrics` is null. The heights are in millimetres because the page items are.
struct FontMetrics {
    double ascentMm = 0;
    double lineHeightMm = 0;
    QFont font;
    std::unique_ptr<QFontMetricsF> metrics;
};

// Object numbers are reserved before the objects are written, so one object can name another that
// follows later in the file. The writer keeps a reference to the report, which must outlive it.
class Writer {
  public:
    Writer(const PreparedReport& report, detail::TargetFile& target, int dpi, int compression)
        : dpi_(dpi),
          report_(report),
          file_(target),
          fonts_(report),
          level_(compression),
          device_(1, 1, QImage::Format_RGB32),
          metrics_(report.Fonts().size()) {
        // Qt takes the resolution in dots per metre: 600 dpi becomes 23622. The one-pixel image is
        // not drawn on; it only carries this resolution to the font metrics.
        const int dotsPerMeter = static_cast<int>(std::lround(dpi_ / 0.0254));
        device_.setDotsPerMeterX(dotsPerMeter);
        device_.setDotsPerMeterY(dotsPerMeter);
        catalog_ = file_.Reserve();
        pages_ = file_.Reserve();
        resources_ = file_.Reserve();
        // The second line is a PDF comment of bytes above 127, the customary sign to other
        // programs that the file is binary.
        file_.Buffer() = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    }

    void Page(const report::Page& page) {
        content_.clear();
        const double height = page.heightMm * kPtPerMm;
        // PDF measures upwards from the bottom-left corner. This moves the origin to the top edge,
        // so the drawing methods write a distance below the top as a negative y: 10 mm down is
        // about -28.35 pt.
        content_ += "1 0 0 1 0 ";
        Num(content_, height);
        content_ += " cm\n";
        // Later items cover earlier ones, so this order keeps lines and texts visible on top of
        // filled boxes and pictures.
        Rects(page);
        Images(page);
        Lines(page);
        Texts(page);
        const int contents = file_.Reserve();
        file_.Stream(contents, "/Filter/FlateDecode",
                     Deflate(content_.data(), content_.size(), level_));
        const int object = file_.Reserve();
        std::string body = "<</Type/Page/Parent " + std::to_string(pages_) + " 0 R/MediaBox [0 0 ";
        Num(body, page.widthMm * kPtPerMm);
        body += ' ';
        Num(body, height);
        body += "]/Resources " + std::to_string(resources_) + " 0 R/Contents " +
                std::to_string(contents) + " 0 R>>";
        file_.Object(object, body);
        // The order of the Page calls becomes the page order in /Kids.
        pageObjects_.push_back(object);
        file_.Flush();
    }

    // Completes the objects whose numbers the pages already refer to, then closes the file with
    // the catalog, the document information and an identifier. Call it once, after the last page.
    void Finish(const rtl::String& title, const PdfExportOptions& options) {
        std::string kids;
        for (int object : pageObjects_) {
            kids += std::to_string(object) + " 0 R ";
        }
        file_.Object(pages_, "<</Type/Pages/Count " + std::to_string(pageObjects_.size()) +
                                 "/Kids [" + kids + "]>>");
        file_.Object(catalog_, "<</Type/Catalog/Pages " + std::to_string(pages_) + " 0 R>>");
        std::string fontRefs;
        for (const auto& [file, object] : fontObjects_) {
            // The number was given out when a page first selected the font; the body is written
            // under that same number. The resource name /F and the file index must match what Line
            // writes before Tf.
            WriteFont(file, object);
            fontRefs += "/F" + std::to_string(file) + " " + std::to_string(object) + " 0 R";
        }
        std::string imageRefs;
        for (const auto& [key, object] : imageObjects_) {
            imageRefs += "/Im" + std::to_string(object) + " " + std::to_string(object) + " 0 R";
        }
        file_.Object(resources_, "<</ProcSet [/PDF/Text/ImageC]/Font <<" + fontRefs +
                                     ">>/XObject <<" + imageRefs + ">>>>");
        const int info = file_.Reserve();
        // UTC, to agree with the Z that ends the creation date.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const std::string created = now.toString("yyyyMMddHHmmss").toStdString();
        file_.Object(
            info, "<</Title " + TextString(title) + "/Author " + TextString(options.author) +
                      "/Subject " + TextString(options.subject) + "/Creator " +
                      TextString(options.creator) + "/Producer " +
                      TextString(u"rrhh report engine") + "/CreationDate (D:" + created + "Z)>>");
        // The identifier comes from the clock: milliseconds in hexadecimal, padded with leading
        // zeros to 32 digits, which is 16 bytes.
        const std::string id =
            QByteArray::number(now.toMSecsSinceEpoch(), 16).rightJustified(32, '0').toStdString();
        file_.Finish(catalog_, info, id);
    }

  private:
    // Creates the metrics on first use. metrics_ gets its full size in the constructor and does
    // not grow, so the reference stays valid; `font` must be an index into the report's fonts.
    FontMetrics& Metrics(uint16_t font) {
        FontMetrics& m = metrics_[font];
        if (!m.metrics) {
            m.font = detail::MakeQFont(report_.Fonts()[font]);
            m.metrics = std::make_unique<QFontMetricsF>(m.font, &device_);
            // At 600 dpi a millimetre is about 23.62 pixels, so an ascent of 150 pixels becomes
            // 6.35 mm.
            const double pxPerMm = dpi_ / detail::kMmPerInch;
            m.ascentMm = m.metrics->ascent() / pxPerMm;
            m.lineHeightMm = m.metrics->lineSpacing() / pxPerMm;
        }
        return m;
    }

    // Gives a font file its object number on first use. The entry is also what makes Finish embed
    // the file, so a font that is selected without this call would be missing from the resources.
    int FontObject(uint16_t file) {
        auto [it, added] = fontObjects_.emplace(file, 0);
        if (added) {
            it->second = file_.Reserve();
        }
        return it->second;
    }

    void Rects(const report::Page& page) {
        for (const RectItem& r : page.rects) {
            // q and Q enclose each rectangle so that its colours and pen do not carry over to
            // whatever is drawn next.
            content_ += "q\n";
            if (r.filled) {
                SetColor(content_, r.fillColor, "rg");
            }
            if (r.penWidth > 0) {
                SetColor(content_, r.penColor, "RG");
                Num(content_, r.penWidth * kPtPerMm);
                content_ += " w 0 j\n";
            }
            Num(content_, r.x * kPtPerMm);
            content_ += ' ';
            // The operator `re` takes the lower-left corner: a box at y = 20 mm, 5 mm high, starts
            // at -25 mm and grows upwards by its height.
            Num(content_, -(r.y + r.h) * kPtPerMm);
            content_ += ' ';
            Num(content_, r.w * kPtPerMm);
            content_ += ' ';
            Num(content_, r.h * kPtPerMm);
            // B paints the fill and then the outline over it; f paints the fill alone, for a
            // filled box without a pen.
            content_ += r.filled ? (r.penWidth > 0 ? " re B\nQ\n" : " re f\nQ\n") : " re S\nQ\n";
        }
    }

    // Returns the object number of a picture and embeds it on first use. 0 means that it does not
    // decode; this is remembered as well, so the attempt is not repeated for each place that shows
    // the picture.
    int ImageObject(uint32_t image, bool transparent) {
        // The low bit separates the two forms of one picture: picture 5 has key 10 when flattened
        // on white and 11 when its transparency is kept. Widening before the shift keeps the top
        // bit of the index.
        const uint64_t key = (static_cast<uint64_t>(image) << 1) | (transparent ? 1 : 0);
        if (auto it = imageObjects_.find(key); it != imageObjects_.end()) {
            return it->second;
        }
        QImage decoded = detail::DecodeImage(report_.Image(image).bytes);
        if (decoded.isNull()) {
            imageObjects_.emplace(key, 0);
            return 0;
        }
        const bool alpha = transparent && decoded.hasAlphaChannel();
        // The colour samples carry no alpha, so without this step the transparent pixels would
        // show whatever colour is stored beneath them. Painting over white settles it before the
        // samples are read.
        if (!transparent && decoded.hasAlphaChannel()) {
            QImage flat(decoded.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter p(&flat);
            p.drawImage(0, 0, decoded);
            p.end();
            decoded = flat;
        }
        // One known layout of 32 bits a pixel, not premultiplied by alpha, whatever the decoder
        // returned; the cast to QRgb below depends on it.
        const QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
        std::string rgb;
        std::string mask;
        rgb.reserve(static_cast<size_t>(argb.width() * argb.height() * 3));
        for (int y = 0; y < argb.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                rgb.push_back(static_cast<char>(qRed(row[x])));
                rgb.push_back(static_cast<char>(qGreen(row[x])));
                rgb.push_back(static_cast<char>(qBlue(row[x])));
                if (alpha) {
                    mask.push_back(static_cast<char>(qAlpha(row[x])));
                }
            }
        }
        const std::string size =
            "/Width " + std::to_string(argb.width()) + "/Height " + std::to_string(argb.height());
        std::string smask;
        // PDF keeps transparency in a separate grey image of the same size, one byte a pixel, with
        // 255 opaque. It is written first because the picture's dictionary names its number.
        if (alpha) {
            const int maskObject = file_.Reserve();
            file_.Stream(maskObject,
                         "/Type/XObject/Subtype/Image" + size +
                             "/ColorSpace/DeviceGray/BitsPerComponent 8/Filter/FlateDecode",
                         Deflate(mask.data(), mask.size(), Z_DEFAULT_COMPRESSION));
            smask = "/SMask " + std::to_string(maskObject) + " 0 R";
        }
        const int object = file_.Reserve();
        file_.Stream(object,
                     "/Type/XObject/Subtype/Image" + size +
                         "/ColorSpace/DeviceRGB/BitsPerComponent 8/Filter/FlateDecode" + smask,
                     Deflate(rgb.data(), rgb.size(), Z_DEFAULT_COMPRESSION));
        imageObjects_.emplace(key, object);
        return object;
    }

    void Images(const report::Page& page) {
        for (const ImageItem& im : page.images) {
            const int object = ImageObject(im.image, im.transparent);
            if (object == 0) {
                continue;
            }
            // PDF draws an image into a unit square, so the matrix stretches that square to w by h
            // and moves its lower-left corner to (x, -(y + h)).
            content_ += "q ";
            Num(content_, im.w * kPtPerMm);
            content_ += " 0 0 ";
            Num(content_, im.h * kPtPerMm);
            content_ += ' ';
            Num(content_, im.x * kPtPerMm);
            content_ += ' ';
            Num(content_, -(im.y + im.h) * kPtPerMm);
            content_ += " cm /Im" + std::to_string(object) + " Do Q\n";
        }
    }

    void Lines(const report::Page& page) {
        for (const LineItem& l : page.lines) {
            // Cap style 0 ends the stroke exactly at its end points, so a thick line does not grow
            // longer.
            content_ += "q 0 J\n";
            SetColor(content_, l.color, "RG");
            Num(content_, l.thickness * kPtPerMm);
            content_ += " w ";
            Num(content_, l.x1 * kPtPerMm);
            content_ += ' ';
            Num(content_, -l.y1 * kPtPerMm);
            content_ += " m ";
            Num(content_, l.x2 * kPtPerMm);
            content_ += ' ';
            Num(content_, -l.y2 * kPtPerMm);
            content_ += " l S Q\n";
        }
    }

    // Two-byte glyph numbers in a literal string.
    void Glyph(uint16_t glyph) {
        // The high byte goes first, as Identity-H reads codes. Parentheses and backslashes would
        // break the string, and a raw carriage return would be read as a line feed, so they are
        // escaped: glyph 0x0128 becomes the byte 01 followed by \(.
        for (const char b : {static_cast<char>(glyph >> 8), static_cast<char>(glyph & 0xFF)}) {
            switch (b) {
                case '(':
                case ')':
                case '\\':
                    content_.push_back('\\');
                    content_.push_back(b);
                    break;
                case '\r':
                    content_ += "\\r";
                    break;
                case '\n':
                    content_ += "\\n";
                    break;
                default:
                    content_.push_back(b);
            }
        }
    }

    // Qt draws a font at a whole number of device pixels and moves from
    // glyph to glyph by its advance and its kerning, each in 1/64 pixel;
    // the file does the same, so that it reads exactly as the painted page.
    void Line(uint16_t font, double x, double baseline, const detail::ShapedLine& shaped) {
        const auto& files = fonts_.Files();
        const double pxPerPt = dpi_ / 72.0;
        // 10 pt at 600 dpi is 83.33 pixels; it is rounded to 83, and the file then states 9.96 pt.
        const double pixelSize = std::round(report_.Fonts()[font].sizePt * pxPerPt);
        const double sizePt = pixelSize / pxPerPt;
        const double pxPerMm = dpi_ / detail::kMmPerInch;
        // Advances cut to 1/64 pixel as FreeType gives them, kerning rounded
        // as HarfBuzz scales it.
        auto round64 = [](double px) { return std::round(px * 64) / 64; };
        // The tiny addition keeps an advance that is a whole number of 64ths, but came out a hair
        // low in floating point, from losing a full step.
        auto floor64 = [](double px) { return std::floor(px * 64 + 1e-6) / 64; };
        size_t i = 0;
        double penPx = 0;  // Qt's pen
        // Each turn writes one TJ array: a run of glyphs from one font file at one vertical
        // offset. A fallback font or a raised mark starts a new run, placed by its own Tm, while
        // penPx goes on across the runs.
        while (i < shaped.count) {
            const uint16_t file = shaped.glyphs[i].file;
            const double scale = pixelSize / files[file]->UnitsPerEm();
            // The selected font lasts from one text to the next, so Tf is written only when the
            // file or the size changes.
            if (file != currentFile_ || sizePt != currentSize_) {
                content_ += "/F" + std::to_string(file) + ' ';
                Num(content_, sizePt);
                content_ += " Tf\n";
                FontObject(file);
                currentFile_ = file;
                currentSize_ = sizePt;
            }
            const detail::PlacedGlyph& start = shaped.glyphs[i];
            // The run starts at its first glyph's own position, offset included. viewerPx starts
            // from the same value, so the first glyph needs no adjustment.
            const double startPx = penPx + round64(start.xOffset * scale);
            content_ += "1 0 0 1 ";
            Num(content_, (x + startPx / pxPerMm) * kPtPerMm);
            content_ += ' ';
            Num(content_, -baseline * kPtPerMm + round64(start.yOffset * scale) / pxPerPt);
            content_ += " Tm [(";
            // Where the viewer puts each glyph by the widths, against where
            // Qt puts it: the difference, in 1/1000 em.
            double viewerPx = startPx;
            for (; i < shaped.count && shaped.glyphs[i].file == file &&
                   shaped.glyphs[i].yOffset == start.yOffset;
                 ++i) {
                const detail::PlacedGlyph& g = shaped.glyphs[i];
                const double atPx = penPx + round64(g.xOffset * scale);
                // TJ subtracts its numbers, so a positive one moves the next glyph to the left,
                // where the viewer would stand too far right. Differences below 0.05 are left out.
                const double adjust = (viewerPx - atPx) / pixelSize * 1000;
                if (std::fabs(adjust) >= 0.05) {
                    content_ += ")";
                    Num(content_, std::round(adjust * 10) / 10);
                    content_ += "(";
                }
                Glyph(g.glyph);
                const double advance = files[file]->Advance(g.glyph) * scale;
                viewerPx = atPx + WidthOf(*files[file], g.glyph) / 1000.0 * pixelSize;
                // With 2048 units an em at 83 pixels, an advance of 1139 is 46.161 pixels, cut to
                // 46.15625. The stated width of 556 takes the viewer only to 46.148, so without
                // kerning or offsets the next glyph gets an adjustment of -0.1.
                penPx += floor64(advance) + round64(g.kern * scale);
            }
            content_ += ")] TJ\n";
        }
    }

    void Texts(const report::Page& page) {
        content_ += "BT\n";
        // Each page's content starts with a fresh graphics state, so the font remembered from the
        // page before must not suppress the first Tf.
        currentFile_ = -1;
        currentSize_ = -1;
        // No 0xRRGGBB colour has its top byte set, so the first visible text of a page sets its
        // colour.
        Color current = 0xFFFFFFFF;
        for (const TextItem& t : page.texts) {
            const rtl::StringView text = rtl::VisibleText(page.Text(t), scratch_);
            if (text.empty()) {
                continue;
            }
            const TextStyle& style = report_.Styles()[t.style];
            if (style.color != current) {
                SetColor(content_, style.color, "rg");
                current = style.color;
            }
            FontMetrics& m = Metrics(style.font);
            int lines = 1;
            for (char16_t c : text) {
                lines += c == u'\n';
            }
            const double x = t.x + style.gapX;
            const double w = t.w - 2 * style.gapX;
            // The count includes empty lines, so they take part in the vertical placement of the
            // block.
            double y = FirstLineTopMm(t, style, lines, m.lineHeightMm);
            size_t start = 0;
            for (int i = 0; i < lines; ++i) {
                size_t end = text.find(u'\n', start);
                if (end == rtl::StringView::npos) {
                    end = text.size();
                }
                const rtl::StringView line = text.substr(start, end - start);
                start = end + 1;
                // An empty line writes nothing but keeps its room, because the baseline below is
                // worked out from i.
                if (line.empty()) {
                    continue;
                }
                double left = x;
                if (style.hAlign != HAlign::Left) {
                    const double advance = m.metrics->horizontalAdvance(detail::ToQString(line)) /
                                           (dpi_ / detail::kMmPerInch);
                    // In a width of 50 mm, a line of 30 mm starts 20 mm in when aligned right and
                    // 10 mm in when centred.
                    left += style.hAlign == HAlign::Right ? w - advance : (w - advance) / 2;
                }
                // PDF places text by its baseline, hence the ascent: with lines of 4 mm and an
                // ascent of 3.2 mm, the third baseline is 11.2 mm below the top of the first line.
                Line(style.font, left, y + i * m.lineHeightMm + m.ascentMm,
                     fonts_.Shape(style.font, line));
            }
        }
        content_ += "ET\n";
    }

    // A glyph's width as the file's /W array states it, in 1/1000 em.
    static long WidthOf(const detail::FontFile& font, uint16_t glyph) {
        // Line works out its adjustments from this same rounded figure. If the two differed,
        // glyphs would drift from where Qt puts them.
        return std::lround(font.Advance(glyph) * 1000.0 / font.UnitsPerEm());
    }

    // Writes one font file as a composite font: the Type0 object under the number the pages use,
    // then its CID font, descriptor, font program and Unicode map under numbers reserved here.
    void WriteFont(uint16_t index, int type0) {
        const detail::FontFile& font = *fonts_.Files()[index];
        const int cid = file_.Reserve();
        const int descriptor = file_.Reserve();
        const int program = file_.Reserve();
        const int toUnicode = file_.Reserve();
        // A subset's name starts with six capitals of its own.
        std::string tag;
        // The letters are base-26 digits of a number made from the file index, lowest digit first:
        // index 0 gives VGSAAA, index 1 gives KZDBAA.
        for (int i = 0, v = index * 7919 + 12345; i < 6; ++i, v /= 26) {
            tag.push_back(static_cast<char>('A' + v % 26));
        }
        const std::string name = tag + "+" + font.PostScriptName();
        const std::string subset = font.Subset();
        // A TrueType program must state its uncompressed length. The branch on IsCff here has to
        // agree with the FontFile key in the descriptor and with the CID font's subtype.
        file_.Stream(program,
                     font.IsCff()
                         ? "/Subtype/OpenType/Filter/FlateDecode"
                         : "/Length1 " + std::to_string(subset.size()) + "/Filter/FlateDecode",
                     Deflate(subset.data(), subset.size(), Z_DEFAULT_COMPRESSION));
        const std::vector<int> box = font.BoundingBox();
        file_.Object(
            descriptor,
            "<</Type/FontDescriptor/FontName /" + name + "/Flags " +
                std::to_string(font.ItalicAngle() != 0 ? 96 : 32) + "/FontBBox [" +
                std::to_string(box[0]) + " " + std::to_string(box[1]) + " " +
                std::to_string(box[2]) + " " + std::to_string(box[3]) + "]/ItalicAngle " +
                std::to_string(font.ItalicAngle()) + "/Ascent " + std::to_string(font.Ascent()) +
                "/Descent " + std::to_string(font.Descent()) + "/CapHeight " +
                std::to_string(font.CapHeight()) + "/StemV 80/" +
                (font.IsCff() ? "FontFile3 " : "FontFile2 ") + std::to_string(program) + " 0 R>>");
        std::string widths;
        std::string cmap;
        int entries = 0;
        std::string block;
        const auto& used = font.Used();
        auto hex4 = [](std::string& out, unsigned v) {
            static const char hex[] = "0123456789ABCDEF";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out.push_back(hex[(v >> shift) & 0xF]);
            }
        };
        // The position in `used` is the glyph number and the entry is the text it stands for; an
        // empty entry is a glyph that was not used. Glyph 36 of width 556 adds "36 [556]" to the
        // widths.
        for (size_t g = 0; g < used.size(); ++g) {
            if (used[g].empty()) {
                continue;
            }
            widths += std::to_string(g) + " [" +
                      std::to_string(WidthOf(font, static_cast<uint16_t>(g))) + "] ";
            // A glyph whose text is a lone NUL keeps its width but gets no Unicode entry, so it
            // adds no character when text is copied or searched.
            if (used[g] == std::u16string(1, u'\0')) {
                continue;
            }
            block += "<";
            hex4(block, static_cast<unsigned>(g));
            block += "> <";
            // One glyph may stand for several characters: a ligature "fi" at glyph 0x00F0 gives
            // <00F0> <00660069>.
            for (char16_t c : used[g]) {
                hex4(block, c);
            }
            block += ">\n";
            // A bfchar block may hold at most 100 entries, so 250 glyphs make blocks of 100, 100
            // and 50; the last is written after the loop.
            if (++entries == 100) {
                cmap += "100 beginbfchar\n" + block + "endbfchar\n";
                block.clear();
                entries = 0;
            }
        }
        if (entries > 0) {
            cmap += std::to_string(entries) + " beginbfchar\n" + block + "endbfchar\n";
        }
        const std::string unicode =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo <</Registry (Adobe)/Ordering (UCS)/Supplement 0>> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
            cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        file_.Stream(toUnicode, "/Filter/FlateDecode",
                     Deflate(unicode.data(), unicode.size(), Z_DEFAULT_COMPRESSION));
        // Codes, CIDs and glyph numbers are one and the same here, so the subset has to keep the
        // numbering that the shaped glyphs came with.
        file_.Object(cid,
                     std::string("<</Type/Font/Subtype/") +
                         (font.IsCff() ? "CIDFontType0" : "CIDFontType2") + "/BaseFont /" + name +
                         "/CIDSystemInfo <</Registry (Adobe)/Ordering (Identity)/Supplement "
                         "0>>/FontDescriptor " +
                         std::to_string(descriptor) + " 0 R" +
                         (font.IsCff() ? "" : "/CIDToGIDMap/Identity") + "/W [" + widths + "]>>");
        file_.Object(type0, "<</Type/Font/Subtype/Type0/BaseFont /" + name +
                                "/Encoding/Identity-H/DescendantFonts [" + std::to_string(cid) +
                                " 0 R]/ToUnicode " + std::to_string(toUnicode) + " 0 R>>");
        file_.Flush();
    }

    int dpi_;
    const PreparedReport& report_;
    PdfFile file_;
    detail::PdfFonts fonts_;
    // The zlib level of the page contents only; pictures, fonts and Unicode maps use zlib's
    // default.
    int level_;
    QImage device_;
    std::vector<FontMetrics> metrics_;
    int catalog_ = 0;
    int pages_ = 0;
    int resources_ = 0;
    std::vector<int> pageObjects_;
    std::map<uint16_t, int> fontObjects_;
    // By the key ImageObject builds; 0 stands for a picture that does not decode.
    std::map<uint64_t, int> imageObjects_;
    std::string content_;
    rtl::String scratch_;
    // -1 matches no file and no size, so the next line written selects its font.
    int currentFile_ = -1;
    double currentSize_ = -1;
};

}  // namespace

bool ExportPdf(const PreparedReport& report, const rtl::String& path,
               const PdfExportOptions& options) {
    // Qt needs a GUI application object before fonts can be used, so this comes before the Writer.
    detail::EnsureGuiApplication();
    // Asked before the target is opened, so declining leaves nothing behind.
    if (!detail::ConfirmTarget(path, options)) {
        return false;
    }
    const rtl::String title = options.title.empty() ? report.title : options.title;
    detail::TargetFile file(path);
    Writer writer(report, file, options.resolutionDpi > 0 ? options.resolutionDpi : 600,
                  Z_BEST_SPEED);
    const int count = report.PageCount();
    detail::PageProgress progress(options.showProgress, title, count, options.progress);
    for (int i = 0; i < count; ++i) {
        // The temporary shared pointer lives to the end of this statement, which keeps the page in
        // memory while it is written.
        writer.Page(*report.GetPage(i));
        progress.PageDone(i + 1);
    }
    writer.Finish(title, options);
    // An exception from a page or from Finish skips this call, so an unfinished file does not
    // replace an existing one.
    file.Commit();
    return true;
}

}  // namespace report
