/*
 * Supplies the pictures and tooltips that go with glyph names, and converts model bitmaps to Qt
 * images. A name is looked up in one static table, which yields a glyph value and a Spanish tip.
 * For the icon, the glyph is first mapped to a standard pixmap of the given style; when there is
 * no mapping, no style or no icon from the style, a 16 by 16 picture is painted instead. Unknown
 * names give a null icon and a null string. Nothing is cached, so each request looks the name up
 * and produces its icon again.
 */
#include "shell/ui/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <tuple>

#include "platform/rtl/SysUtils.h"

namespace shell::ui {

// Copies the bitmap pixel by pixel; an empty one gives a null QImage, which callers can detect
// with isNull().
QImage ToQImage(const vcl::TBitmap& bitmap) {
    if (bitmap.Empty()) {
        return QImage();
    }
    // A QImage built from a size starts with undefined contents. No fill is needed because the
    // loops below write every pixel.
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            // The value is stored unconverted, so it has to be laid out as Format_ARGB32 expects:
            // 0xAARRGGBB with colour not premultiplied by alpha.
            line[x] = bitmap.Pixel(x, y);
        }
    }
    return image;
}

namespace {

// A new value needs a row in kGlyphs to be reachable by name, and a case in DrawnIcon, since even
// a glyph with a standard pixmap can end up there.
enum class Glyph {
    None,
    First,
    Prior,
    Next,
    Last,
    Refresh,
    Print,
    Preview,
    Notes,
    Check,
    Cross,
    Filter,
    History,
    Review,
    Cost,
    Spreadsheet,
    Export,
    Pdf,
    ZoomIn,
    ZoomOut,
    ZoomActual,
    ZoomFit,
    Edit,
};

struct GlyphName {
    // UTF-16, the form in which FindGlyph compares it with the requested name.
    const char16_t* name;
    Glyph glyph;
    // UTF-8 text shown to the user; GlyphToolTip decodes it.
    const char* tip;
};

// The names are lookup keys, so renaming one makes requests under the old name come back empty.
// The order matters only if two rows match the same name, as the first one wins.
constexpr GlyphName kGlyphs[] = {
    {u"first", Glyph::First, "Primer registro"},
    {u"prior", Glyph::Prior, "Registro anterior"},
    {u"next", Glyph::Next, "Registro siguiente"},
    {u"last", Glyph::Last, "Último registro"},
    {u"refresh", Glyph::Refresh, "Actualizar datos"},
    {u"imprimir", Glyph::Print, "Imprimir"},
    {u"vista-previa", Glyph::Preview, "Vista previa"},
    {u"notas", Glyph::Notes, "Notas"},
    {u"filtro", Glyph::Filter, "Consulta por ejemplo"},
    {u"check", Glyph::Check, "Aceptar"},
    {u"cross", Glyph::Cross, "Cancelar"},
    {u"historial", Glyph::History, "Historial de cambios"},
    {u"revisar", Glyph::Review, "Revisar distribuciones"},
    {u"costo", Glyph::Cost, "Costo por unidad"},
    {u"hoja-calculo", Glyph::Spreadsheet, "Exportar a hoja de cálculo"},
    {u"exportar", Glyph::Export, "Exportar"},
    {u"pdf", Glyph::Pdf, "Exportar a PDF"},
    {u"acercar", Glyph::ZoomIn, "Acercar"},
    {u"alejar", Glyph::ZoomOut, "Alejar"},
    {u"tamano-real", Glyph::ZoomActual, "100%"},
    {u"ajustar-ancho", Glyph::ZoomFit, "Ajustar al ancho"},
    {u"editar", Glyph::Edit, "Editar"},
};

// Linear search of the table. The result points into static storage, so it stays valid and must
// not be freed; nullptr means the name is unknown.
const GlyphName* FindGlyph(rtl::StringView name) {
    for (const GlyphName& g : kGlyphs) {
        if (rtl::SameText(name, g.name)) {
            return &g;
        }
    }
    return nullptr;
}

// The return value means something only when found comes back true.
QStyle::StandardPixmap StandardPixmapOf(Glyph glyph, bool& found) {
    found = true;
    switch (glyph) {
        case Glyph::First:
            return QStyle::SP_MediaSkipBackward;
        case Glyph::Prior:
            return QStyle::SP_MediaSeekBackward;
        case Glyph::Next:
            return QStyle::SP_MediaSeekForward;
        case Glyph::Last:
            return QStyle::SP_MediaSkipForward;
        case Glyph::Refresh:
            return QStyle::SP_BrowserReload;
        case Glyph::Check:
            return QStyle::SP_DialogApplyButton;
        case Glyph::Cross:
            return QStyle::SP_DialogCancelButton;
        default:
            found = false;
            // Merely a filler to return with found set to false; it must not be passed to a style.
            return QStyle::SP_CustomBase;
    }
}

// Small pictures for the glyphs no style offers: a printer, a magnifier
// over a page, a note, a clock, a page with a warning mark, a sheet of
// cells, a page with an arrow out of it, a page marked PDF, magnifiers for
// the zoom, arrows to the page's edges, a pencil.
QIcon DrawnIcon(Glyph glyph) {
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents, so it is cleared before the painter opens on it.
    // Whatever a case leaves unpainted stays transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    p.setPen(QPen(ink, 1));
    switch (glyph) {
        case Glyph::Print:
            p.setBrush(Qt::white);
            // Coordinates ending in .5 keep one-pixel outlines sharp under antialiasing: a line
            // centred on x = 4.5 covers exactly the column from 4 to 5. On whole numbers it would
            // smear over two columns.
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.setBrush(QColor(150, 150, 150));
            // Painting order makes the overlap: the grey body covers the lower edge of the sheet
            // above it, and the white sheet painted next lies over the body.
            p.drawRect(QRectF(1.5, 6.5, 13, 6));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 10.5, 7, 4));
            break;
        case Glyph::Preview:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 1.5, 9, 12));
            p.setBrush(QColor(200, 225, 255));
            p.drawEllipse(QRectF(6.5, 6.5, 6, 6));
            p.setPen(QPen(ink, 2));
            p.drawLine(QPointF(12, 12), QPointF(15, 15));
            break;
        case Glyph::Filter: {
            // A funnel.
            QPainterPath funnel;
            funnel.moveTo(1.5, 2.5);
            funnel.lineTo(14.5, 2.5);
            funnel.lineTo(9.5, 8.5);
            funnel.lineTo(9.5, 14);
            funnel.lineTo(6.5, 12.5);
            funnel.lineTo(6.5, 8.5);
            funnel.closeSubpath();
            p.setBrush(QColor(200, 225, 255));
            p.drawPath(funnel);
            break;
        }
        case Glyph::Notes:
            p.setBrush(QColor(255, 240, 150));
            p.drawRect(QRectF(2.5, 1.5, 11, 13));
            p.drawLine(QPointF(4.5, 5.5), QPointF(11.5, 5.5));
            p.drawLine(QPointF(4.5, 8.5), QPointF(11.5, 8.5));
            p.drawLine(QPointF(4.5, 11.5), QPointF(9.5, 11.5));
            break;
        // These four, like Refresh, Check and Cross below, have a standard pixmap too, so they are
        // drawn only when the style is missing or returns a null icon.
        case Glyph::First:
        case Glyph::Prior:
        case Glyph::Next:
        case Glyph::Last: {
            const bool back = glyph == Glyph::First || glyph == Glyph::Prior;
            QPainterPath arrow;
            // The backward arrow has its base at x = 11 and its tip at x = 5; the forward one
            // swaps the two.
            arrow.moveTo(back ? 11 : 5, 3);
            arrow.lineTo(back ? 5 : 11, 8);
            arrow.lineTo(back ? 11 : 5, 13);
            arrow.closeSubpath();
            p.fillPath(arrow, ink);
            if (glyph == Glyph::First || glyph == Glyph::Last) {
                // The bar touches the arrow's tip: it spans x 3 to 5 for First and 11 to 13 for
                // Last.
                p.fillRect(QRectF(back ? 3 : 11, 3, 2, 10), ink);
            }
            break;
        }
        case Glyph::Refresh:
            p.setPen(QPen(ink, 2));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // The arc runs from 30 to 330 degrees, leaving a 60 degree gap on the right.
            p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 300 * 16);
            break;
        case Glyph::History:
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setPen(QPen(ink, 1.5));
            p.drawLine(QPointF(8, 8), QPointF(8, 3.5));
            p.drawLine(QPointF(8, 8), QPointF(11.5, 10));
            break;
        case Glyph::Review:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 1.5, 10, 13));
            p.drawLine(QPointF(3.5, 4.5), QPointF(9.5, 4.5));
            p.drawLine(QPointF(3.5, 7.5), QPointF(9.5, 7.5));
            // The badge comes after the page and its text lines so that it covers their corner;
            // the white stroke and dot then form the exclamation mark.
            p.setBrush(QColor(230, 60, 40));
            p.setPen(QPen(QColor(160, 30, 20), 1));
            p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
            p.setPen(QPen(Qt::white, 1.5));
            p.drawLine(QPointF(12, 10), QPointF(12, 12.5));
            p.drawPoint(QPointF(12, 14));
            break;
        case Glyph::Cost:
            p.drawLine(QPointF(2.5, 1.5), QPointF(2.5, 14.5));
            p.setPen(Qt::NoPen);
            // Each tuple is top, width and colour. The bars are 3 high and 4 apart, which leaves a
            // gap of 1, and start at x = 3, where the axis line centred on 2.5 ends.
            for (auto [y, w, color] : {std::tuple{2.5, 11.0, QColor(46, 109, 180)},
                                       std::tuple{6.5, 7.0, QColor(46, 109, 180)},
                                       std::tuple{10.5, 4.0, QColor(217, 84, 30)}}) {
                p.fillRect(QRectF(3, y, w, 3), color);
            }
            break;
        case Glyph::Spreadsheet:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 2.5, 13, 11));
            // The header band fits just inside the outline, which covers x 1 to 2 and y 2 to 3. It
            // is filled before the grid lines so that the column lines stay visible across it.
            p.fillRect(QRectF(2, 3, 12, 3), QColor(60, 140, 80));
            for (const double x : {5.5, 10.0}) {
                p.drawLine(QPointF(x, 2.5), QPointF(x, 13.5));
            }
            for (const double y : {6.5, 10.0}) {
                p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
            }
            break;
        case Glyph::Export:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 1.5, 9, 13));
            p.setPen(QPen(QColor(30, 120, 60), 2));
            p.drawLine(QPointF(6, 8), QPointF(14, 8));
            p.drawLine(QPointF(11, 5), QPointF(14, 8));
            p.drawLine(QPointF(11, 11), QPointF(14, 8));
            break;
        case Glyph::Pdf:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(2.5, 1.5, 11, 13));
            // The band is wider than the page on both sides; the letters are stroked in white
            // between y = 9 and 12, inside its 8 to 13.
            p.fillRect(QRectF(1, 8, 14, 5), QColor(200, 30, 30));
            p.setPen(QPen(Qt::white, 1));
            p.drawLine(QPointF(3.5, 9), QPointF(3.5, 12));  // P
            p.drawLine(QPointF(3.5, 9), QPointF(5, 9));
            p.drawLine(QPointF(5, 9), QPointF(5, 10.5));
            p.drawLine(QPointF(3.5, 10.5), QPointF(5, 10.5));
            p.drawLine(QPointF(7, 9), QPointF(7, 12));  // D
            p.drawLine(QPointF(7, 9), QPointF(8.5, 10));
            p.drawLine(QPointF(8.5, 10), QPointF(8.5, 11));
            p.drawLine(QPointF(7, 12), QPointF(8.5, 11));
            p.drawLine(QPointF(10.5, 9), QPointF(10.5, 12));  // F
            p.drawLine(QPointF(10.5, 9), QPointF(12.5, 9));
            p.drawLine(QPointF(10.5, 10.5), QPointF(12, 10.5));
            break;
        // The three share the lens, centred on (6.5, 6.5), and the handle. ZoomActual then draws a
        // figure 1, ZoomOut a minus, and ZoomIn the same minus plus an upright stroke.
        case Glyph::ZoomIn:
        case Glyph::ZoomOut:
        case Glyph::ZoomActual:
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(1.5, 1.5, 10, 10));
            p.setPen(QPen(ink, 2));
            p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
            p.setPen(QPen(ink, 1.5));
            if (glyph == Glyph::ZoomActual) {
                p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
                p.drawLine(QPointF(5, 5.5), QPointF(6.5, 4));
            } else {
                p.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
                if (glyph == Glyph::ZoomIn) {
                    p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
                }
            }
            break;
        case Glyph::ZoomFit:
            p.fillRect(QRectF(1, 2, 1.5, 12), ink);
            p.fillRect(QRectF(13.5, 2, 1.5, 12), ink);
            p.setPen(QPen(ink, 1.5));
            p.drawLine(QPointF(4, 8), QPointF(12, 8));
            p.drawLine(QPointF(4, 8), QPointF(6.5, 5.5));
            p.drawLine(QPointF(4, 8), QPointF(6.5, 10.5));
            p.drawLine(QPointF(12, 8), QPointF(9.5, 5.5));
            p.drawLine(QPointF(12, 8), QPointF(9.5, 10.5));
            break;
        case Glyph::Edit: {
            // A pencil across the box.
            QPainterPath pencil;
            pencil.moveTo(2, 14);
            pencil.lineTo(3, 10.5);
            pencil.lineTo(11.5, 2);
            pencil.lineTo(14, 4.5);
            pencil.lineTo(5.5, 13);
            pencil.closeSubpath();
            p.setBrush(QColor(240, 190, 60));
            p.drawPath(pencil);
            // Cuts the sharpened tip off from the shaft, along the two points where the outline
            // starts to narrow.
            p.drawLine(QPointF(3, 10.5), QPointF(5.5, 13));
            break;
        }
        case Glyph::Check:
            p.setPen(QPen(QColor(0, 128, 0), 2));
            p.drawLine(QPointF(3, 8), QPointF(7, 12));
            p.drawLine(QPointF(7, 12), QPointF(13, 4));
            break;
        case Glyph::Cross:
            p.setPen(QPen(QColor(200, 0, 0), 2));
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
        // No table row carries None. With every value listed and no default, a compiler can warn
        // when a new glyph has no case here.
        case Glyph::None:
            break;
    }
    // Painting has to finish before the pixmap is copied into the icon, since the painter still
    // holds it until then.
    p.end();
    return QIcon(pixmap);
}

}  // namespace

// Prefers the style's own icon so that buttons match the desktop, and falls back to DrawnIcon.
// With a style, "refresh" asks for SP_BrowserReload, while "pdf" has no standard pixmap and is
// drawn straight away. A null style is allowed and means everything is drawn.
QIcon GlyphIcon(rtl::StringView name, const QStyle* style) {
    const GlyphName* known = FindGlyph(name);
    if (known == nullptr) {
        return QIcon();
    }
    bool hasStandard = false;
    const QStyle::StandardPixmap standard = StandardPixmapOf(known->glyph, hasStandard);
    if (hasStandard && style != nullptr) {
        QIcon icon = style->standardIcon(standard);
        // A style may have no picture for a standard pixmap; returning its null icon would leave
        // the button blank.
        if (!icon.isNull()) {
            return icon;
        }
    }
    return DrawnIcon(known->glyph);
}

QString GlyphToolTip(rtl::StringView name) {
    const GlyphName* known = FindGlyph(name);
    // Decoding as UTF-8 keeps accented letters intact, as in "Último registro" for "last".
    return known != nullptr ? QString::fromUtf8(known->tip) : QString();
}

}  // namespace shell::ui
