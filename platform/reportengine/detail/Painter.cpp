/*
 * Draws a prepared page's rectangles, images, lines and texts with a QPainter, turning millimetres
 * into device pixels by one factor. Paint fetches the page and takes its fonts and images from two
 * caches indexed like the report's own lists, so repeated use across pages costs one conversion or
 * decoding while the entry stays cached. The PageLayoutFor functions stand apart from the
 * painting: they turn a page's size into a QPageLayout without margins.
 */
#include "platform/reportengine/detail/Painter.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <algorithm>
#include <optional>

#include "platform/reportengine/detail/QtBridge.h"

namespace report::detail {

PagePainter::PagePainter(const PreparedReport& report)
    : report_(report),
      fonts_(report.Fonts().size()),
      fontReady_(report.Fonts().size(), false),
      images_(report.ImageCount()),
      imageReady_(report.ImageCount(), false) {}

const QFont& PagePainter::FontAt(uint16_t index) {
    if (!fontReady_[index]) {
        fonts_[index] = MakeQFont(report_.Fonts()[index]);
        fontReady_[index] = true;
    }
    return fonts_[index];
}

// The returned reference holds only until the next call, which may empty the cache. An image that
// cannot be decoded is stored as a null QImage and marked ready too, so it is not decoded again,
// and Paint skips it.
const QImage& PagePainter::ImageAt(uint32_t index, bool transparent) {
    if (!imageReady_[index]) {
        QImage image = DecodeImage(report_.Image(index).bytes);
        // Many large images do not all stay: the cache starts afresh.
        if (cachedBytes_ + image.sizeInBytes() > kMaxCachedImageBytes) {
            std::fill(images_.begin(), images_.end(), QImage());
            // Flags, images and byte count must be reset together: a flag left set would hand out
            // the emptied image as if it were ready.
            std::fill(imageReady_.begin(), imageReady_.end(), false);
            cachedBytes_ = 0;
        }
        cachedBytes_ += image.sizeInBytes();
        // An image meant to be opaque has its alpha laid over white, so its clear parts come out
        // as white instead of showing the rectangles painted beneath.
        if (!transparent && image.hasAlphaChannel()) {
            QImage flat(image.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter p(&flat);
            p.drawImage(0, 0, image);
            p.end();
            image = flat;
        }
        images_[index] = image;
        imageReady_[index] = true;
    }
    return images_[index];
}

void PagePainter::Paint(QPainter& painter, int pageIndex, double dpi) {
    // The shared pointer keeps the page alive while its items are being read.
    const std::shared_ptr<const Page> held = report_.GetPage(pageIndex);
    const Page& page = *held;
    const double k = dpi / kMmPerInch;  // pixels per millimetre

    // The order of the loops is the stacking order: rectangles lie at the bottom, then images,
    // then lines, with text on top.
    for (const RectItem& r : page.rects) {
        QPen pen(ToQColor(r.penColor), r.penWidth * k);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(r.penWidth > 0 ? pen : QPen(Qt::NoPen));
        painter.setBrush(r.filled ? QBrush(ToQColor(r.fillColor)) : QBrush(Qt::NoBrush));
        painter.drawRect(QRectF(r.x * k, r.y * k, r.w * k, r.h * k));
    }
    for (const ImageItem& im : page.images) {
        const QImage& image = ImageAt(im.image, im.transparent);
        if (!image.isNull()) {
            painter.drawImage(QRectF(im.x * k, im.y * k, im.w * k, im.h * k), image);
        }
    }
    for (const LineItem& l : page.lines) {
        painter.setPen(QPen(ToQColor(l.color), l.thickness * k, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(l.x1 * k, l.y1 * k), QPointF(l.x2 * k, l.y2 * k));
    }

    // Font and pen are set again only when the style changes them. The index -1 matches no font,
    // so the first visible text sets one and fills the metrics used below.
    int currentFont = -1;
    Color currentColor = 0xFFFFFFFF;
    double lineHeight = 0;
    std::optional<QFontMetricsF> metrics;
    rtl::String scratch;
    for (const TextItem& t : page.texts) {
        const rtl::StringView text = rtl::VisibleText(page.Text(t), scratch);
        if (text.empty()) {
            continue;
        }
        const TextStyle& style = report_.Styles()[t.style];
        if (style.font != currentFont) {
            painter.setFont(FontAt(style.font));
            // Measured against the painter's own device, so the heights and widths are in its
            // pixels and fit the resolution in use.
            metrics.emplace(painter.font(), painter.device());
            lineHeight = metrics->lineSpacing();
            currentFont = style.font;
        }
        if (style.color != currentColor) {
            painter.setPen(ToQColor(style.color));
            currentColor = style.color;
        }
        int lines = 1;
        for (char16_t c : text) {
            lines += c == u'\n';
        }
        const double x = (t.x + style.gapX) * k;
        const double w = (t.w - 2 * style.gapX) * k;
        // FirstLineTopMm works in millimetres, so the line height goes in divided by k and the
        // result comes back multiplied by it.
        double y = FirstLineTopMm(t, style, lines, lineHeight / k) * k;
        size_t start = 0;
        for (int i = 0; i < lines; ++i) {
            size_t end = text.find(u'\n', start);
            if (end == rtl::StringView::npos) {
                end = text.size();
            }
            const QString line = ToQString(text.substr(start, end - start));
            // Drawing at a baseline point skips the layout a rectangle needs.
            double left = x;
            if (style.hAlign != HAlign::Left) {
                const double advance = metrics->horizontalAdvance(line);
                // With a width of 100 and an advance of 60, right alignment moves the line by 40
                // and centring by 20. A line wider than its box gives a negative shift and sticks
                // out on the left, or on both sides when centred.
                left += style.hAlign == HAlign::Right ? w - advance : (w - advance) / 2;
            }
            painter.drawText(QPointF(left, y + i * lineHeight + metrics->ascent()), line);
            start = end + 1;
        }
    }
}

QPageLayout PageLayoutFor(const PreparedReport& report, int pageIndex) {
    // A report without pages fails this test for every index, so GetPage is called only for a page
    // that exists.
    if (pageIndex < 0 || pageIndex >= report.PageCount()) {
        return PageLayoutFor(report.pageSettings.PageWidthMm(), report.pageSettings.PageHeightMm());
    }
    const std::shared_ptr<const Page> page = report.GetPage(pageIndex);
    return PageLayoutFor(page->widthMm, page->heightMm);
}

QPageLayout PageLayoutFor(double widthMm, double heightMm) {
    const bool landscape = widthMm > heightMm;
    // The paper size is given upright and the orientation separately: 297 x 210 becomes 210 x 297
    // with Landscape. A square page counts as portrait.
    const QSizeF portrait = landscape ? QSizeF(heightMm, widthMm) : QSizeF(widthMm, heightMm);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

}  // namespace report::detail
