#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstring>

#include "reportengine/Errors.h"
#include "reportengine/Exports.h"
#include "reportengine/detail/Painter.h"
#include "reportengine/detail/Progress.h"
#include "reportengine/detail/QtBridge.h"
#include "rtl/SysUtils.h"

namespace report {

void Print(const PreparedReport& report, const PrintOptions& options) {
    detail::EnsureGuiApplication();
    QPrinter printer(QPrinter::HighResolution);
    if (!options.outputFile.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(detail::ToQString(options.outputFile));
    } else {
        const QPrinterInfo info =
            options.printerName.empty()
                ? QPrinterInfo::defaultPrinter()
                : QPrinterInfo::printerInfo(detail::ToQString(options.printerName));
        if (info.isNull()) {
            throw EReportError(options.printerName.empty()
                                   ? rtl::String(u"No hay ninguna impresora disponible")
                                   : u"La impresora '" + options.printerName +
                                         u"' no está disponible");
        }
        printer.setPrinterName(info.printerName());
    }
    printer.setDocName(
        detail::ToQString(options.documentName.empty() ? report.title : options.documentName));
    printer.setCopyCount(options.copies > 0 ? options.copies : 1);
    printer.setFullPage(true);

    auto layoutFor = [&](int page) {
        QPageLayout layout = detail::PageLayoutFor(report, page);
        if (options.orientation) {
            layout.setOrientation(*options.orientation == Orientation::Landscape
                                      ? QPageLayout::Landscape
                                      : QPageLayout::Portrait);
        }
        return layout;
    };
    printer.setPageLayout(layoutFor(0));
    QPainter painter;
    if (!painter.begin(&printer)) {
        throw EReportError(u"La impresora no pudo empezar a imprimir");
    }
    detail::PagePainter pages(report);
    const double dpi = printer.resolution();
    const int count = report.PageCount();
    detail::PageProgress progress(options.showProgress, report.title, count, options.progress);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            printer.setPageLayout(layoutFor(i));
            printer.newPage();
        }
        pages.Paint(painter, i, dpi);
        progress.PageDone(i + 1);
    }
    painter.end();
}

PageBitmap RenderPageBitmap(const PreparedReport& report, int pageIndex, double dpi) {
    detail::EnsureGuiApplication();
    if (pageIndex < 0 || pageIndex >= report.PageCount() || dpi <= 0) {
        throw EReportError(u"No se puede dibujar la página " + rtl::IntToStr(pageIndex + 1));
    }
    const Page& page = report.pages[static_cast<size_t>(pageIndex)];
    const double k = dpi / detail::kMmPerInch;
    QImage image(static_cast<int>(page.widthMm * k + 0.5),
                 static_cast<int>(page.heightMm * k + 0.5), QImage::Format_ARGB32);
    const int dotsPerMeter = static_cast<int>(dpi / 0.0254 + 0.5);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        detail::PagePainter(report).Paint(painter, pageIndex, dpi);
    }
    PageBitmap bitmap;
    bitmap.width = image.width();
    bitmap.height = image.height();
    bitmap.pixels.resize(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height));
    for (int row = 0; row < bitmap.height; ++row) {
        std::memcpy(&bitmap.pixels[static_cast<size_t>(row) * static_cast<size_t>(bitmap.width)],
                    image.constScanLine(row), static_cast<size_t>(bitmap.width) * 4);
    }
    return bitmap;
}

}  // namespace report
