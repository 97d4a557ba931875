/*
 * Paints prepared pages through Qt onto a printer, into a PDF file or into a bitmap. Print and
 * PrintOn reduce their choices to one list of 0-based page indexes, with copies, collation and
 * reversal already spelled out, and PrintSequenceOn paints that list entry by entry. Guard objects
 * there put the printer's settings back and hold the PDF back until the printing has ended.
 * RenderPageBitmap shares only the page painter with them.
 */
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/Exports.h"
#include "platform/reportengine/QtPrinting.h"
#include "platform/reportengine/detail/Files.h"
#include "platform/reportengine/detail/Painter.h"
#include "platform/reportengine/detail/Progress.h"
#include "platform/reportengine/detail/QtBridge.h"
#include "platform/rtl/SysUtils.h"

namespace report {

namespace {

// Pages 0, 1, 2 in two copies give 0 1 2 0 1 2 when collated and 0 0 1 1 2 2 when not; reversed
// and collated they give 2 1 0 2 1 0.
std::vector<int> Sequence(std::vector<int> range, int copies, bool collate, bool reverse) {
    if (reverse) {
        std::reverse(range.begin(), range.end());
    }
    // A count of zero or less prints one copy; it also keeps a negative number out of the size_t
    // casts below.
    copies = std::max(1, copies);
    std::vector<int> sequence;
    sequence.reserve(range.size() * static_cast<size_t>(copies));
    if (collate) {
        for (int c = 0; c < copies; ++c) {
            sequence.insert(sequence.end(), range.begin(), range.end());
        }
    } else {
        for (int p : range) {
            sequence.insert(sequence.end(), static_cast<size_t>(copies), p);
        }
    }
    return sequence;
}

}  // namespace

std::vector<int> PrintSequence(int firstPage, int lastPage, int copies, bool collate,
                               bool reverse) {
    // Both ends are included; a first page after the last gives an empty list, which
    // PrintSequenceOn refuses.
    std::vector<int> range;
    for (int p = firstPage; p <= lastPage; ++p) {
        range.push_back(p);
    }
    return Sequence(std::move(range), copies, collate, reverse);
}

namespace {

// Puts back what printing changes on a caller's printer.
class PrinterChoices {
  public:
    // Reads the settings when built, so it must exist before the first setter runs.
    explicit PrinterChoices(QPrinter& printer)
        : printer_(printer),
          copies_(printer.copyCount()),
          order_(printer.pageOrder()),
          fullPage_(printer.fullPage()) {}
    ~PrinterChoices() {
        printer_.setCopyCount(copies_);
        printer_.setPageOrder(order_);
        printer_.setFullPage(fullPage_);
    }
    PrinterChoices(const PrinterChoices&) = delete;
    PrinterChoices& operator=(const PrinterChoices&) = delete;

  private:
    QPrinter& printer_;
    int copies_;
    QPrinter::PageOrder order_;
    bool fullPage_;
};

// A printer into a PDF file writes it by the rule of every output
// (rtl::OutputFile): Qt opens the new file by a name of its own, and the
// file takes the target's place once the printing is over.
class PrintFile {
  public:
    explicit PrintFile(QPrinter& printer) : printer_(printer), name_(printer.outputFileName()) {
        // For any other output file_ stays empty, and then Commit and the destructor do nothing.
        if (printer.outputFormat() != QPrinter::PdfFormat || name_.isEmpty()) {
            return;
        }
        file_.emplace(detail::FromQString(name_));
        printer_.setOutputFileName(QString::fromStdString(file_->DescriptorPath()));
    }
    ~PrintFile() {
        // The caller's printer gets its own file name back, whether or not the printing succeeded.
        if (file_) {
            printer_.setOutputFileName(name_);
        }
    }
    PrintFile(const PrintFile&) = delete;
    PrintFile& operator=(const PrintFile&) = delete;
    void Commit() {
        if (file_) {
            file_->Commit();
        }
    }

  private:
    QPrinter& printer_;
    QString name_;
    std::optional<detail::TargetFile> file_;
};

// Copies and page order are made here, page by page: every printer and
// the PDF file then get the same sequence.
void PrintSequenceOn(const PreparedReport& report, QPrinter& printer,
                     const std::vector<int>& sequence, bool showProgress,
                     const ProgressCallback& callback) {
    // Checked before the printer is changed or a target file is opened.
    if (sequence.empty()) {
        throw EReportError(u"No hay páginas que imprimir");
    }
    PrinterChoices restore(printer);
    PrintFile file(printer);
    // The sequence already holds the copies and the order. A printer left at two copies would
    // print a doubled sequence twice, four sheets of each page.
    printer.setCopyCount(1);
    printer.setPageOrder(QPrinter::FirstPageFirst);
    // Puts the origin at the paper's corner instead of the printable area's, as page positions are
    // measured from the corner.
    printer.setFullPage(true);
    // Declared after both guards, so on an exception it is destroyed first: the print job ends
    // before the file name and the settings are put back.
    QPainter painter;
    if (!painter.begin(&printer)) {
        throw EReportError(u"La impresora no pudo empezar a imprimir");
    }
    detail::PagePainter pages(report);
    const double dpi = printer.resolution();
    const QRectF sheet = printer.paperRect(QPrinter::DevicePixel);
    const int count = static_cast<int>(sequence.size());
    detail::PageProgress progress(showProgress, report.title, count, callback);
    for (int i = 0; i < count; ++i) {
        // Beginning the painter already opened the first sheet; a new page before entry 0 would
        // leave a blank one.
        if (i > 0 && !printer.newPage()) {
            throw EReportError(u"La impresora no aceptó otra página");
        }
        const int index = sequence[static_cast<size_t>(i)];
        const std::shared_ptr<const Page> page = report.GetPage(index);
        // Millimetres to device dots: 254 mm at 600 dpi is 10 inches, 6000 dots.
        const double w = page->widthMm / detail::kMmPerInch * dpi;
        const double h = page->heightMm / detail::kMmPerInch * dpi;
        // The 1.0 lets a page shrink but never grow, and the smaller ratio keeps its proportions.
        // A 300 x 200 mm page on a 150 x 200 mm sheet has ratios 0.5 and 1, so it prints at 0.5,
        // as 150 x 100 mm, with 50 mm free above and below.
        const double scale = std::min({1.0, sheet.width() / w, sheet.height() / h});
        painter.save();
        // Translating before scaling keeps the centring offset in sheet dots. Save and restore
        // keep one page's transform from adding to the next.
        painter.translate((sheet.width() - w * scale) / 2, (sheet.height() - h * scale) / 2);
        painter.scale(scale, scale);
        pages.Paint(painter, index, dpi);
        painter.restore();
        progress.PageDone(i + 1);
    }
    // Ending the painter finishes the PDF, so the commit must come after it. An exception anywhere
    // earlier skips the commit.
    if (!painter.end()) {
        throw EReportError(u"La impresora no terminó la impresión");
    }
    file.Commit();
}

}  // namespace

void PrintOn(const PreparedReport& report, QPrinter& printer, int currentPage, bool showProgress,
             const ProgressCallback& progress) {
    detail::EnsureGuiApplication();
    const int count = report.PageCount();
    std::vector<int> range;
    switch (printer.printRange()) {
        case QPrinter::CurrentPage:
            // The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp does not allow. An empty report yields index 0 here, and the count check
            // below removes it.
            range.push_back(std::clamp(currentPage, 0, std::max(0, count - 1)));
            break;
        case QPrinter::PageRange: {
            const QPageRanges ranges = printer.pageRanges();
            for (int p = 0; p < count; ++p) {
                // Qt counts pages from 1: a range of 2-3 selects indexes 1 and 2. Ranges past the
                // last page select nothing, and no ranges at all select every page.
                if (ranges.isEmpty() || ranges.contains(p + 1)) {
                    range.push_back(p);
                }
            }
            break;
        }
        default:
            for (int p = 0; p < count; ++p) {
                range.push_back(p);
            }
            break;
    }
    if (count == 0) {
        range.clear();
    }
    // Copies, collation and order must be read here, before PrintSequenceOn sets the printer to
    // one copy, first page first.
    const std::vector<int> sequence =
        Sequence(std::move(range), printer.copyCount(), printer.collateCopies(),
                 printer.pageOrder() == QPrinter::LastPageFirst);
    PrintSequenceOn(report, printer, sequence, showProgress, progress);
}

void Print(const PreparedReport& report, const PrintOptions& options) {
    detail::EnsureGuiApplication();
    const int count = report.PageCount();
    // Zero or less leaves an end open: from 3 to 0 in a ten-page report prints 3 to 10. An empty
    // report gives 1 to 0 and raises the error below.
    const int first = options.fromPage > 0 ? options.fromPage : 1;
    const int last = options.toPage > 0 ? options.toPage : count;
    if (first > last || last > count) {
        throw EReportError(u"El reporte tiene " + rtl::IntToStr(count) +
                           u" páginas: no se pueden imprimir las páginas " + rtl::IntToStr(first) +
                           u" a " + rtl::IntToStr(last));
    }
    QPrinter printer(QPrinter::HighResolution);
    // The paper is chosen in steps, the later winning: the report's size, then a real printer's
    // default, then a size in the options if both sides are positive. A PDF skips the second step.
    QPageSize paper(QSizeF(report.pageSettings.paperWidthMm, report.pageSettings.paperHeightMm),
                    QPageSize::Millimeter);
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
        if (info.defaultPageSize().isValid()) {
            paper = info.defaultPageSize();
        }
    }
    if (options.paperWidthMm > 0 && options.paperHeightMm > 0) {
        paper =
            QPageSize(QSizeF(options.paperWidthMm, options.paperHeightMm), QPageSize::Millimeter);
    }
    const Orientation orientation = options.orientation.value_or(report.pageSettings.orientation);
    // The paper is given unrotated and the layout turns it. Its margins are zero because items are
    // already placed from the page's corner.
    printer.setPageLayout(QPageLayout(
        paper,
        orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(0, 0, 0, 0)));
    printer.setDocName(
        detail::ToQString(options.documentName.empty() ? report.title : options.documentName));
    PrintSequenceOn(
        report, printer,
        PrintSequence(first - 1, last - 1, options.copies, options.collate, options.reverse),
        options.showProgress, options.progress);
}

PageBitmap RenderPageBitmap(const PreparedReport& report, int pageIndex, double dpi) {
    detail::EnsureGuiApplication();
    if (pageIndex < 0 || pageIndex >= report.PageCount() || dpi <= 0) {
        throw EReportError(u"No se puede dibujar la página " + rtl::IntToStr(pageIndex + 1));
    }
    const std::shared_ptr<const Page> page = report.GetPage(pageIndex);
    const double area = page->widthMm * page->heightMm * std::pow(dpi / detail::kMmPerInch, 2);
    // A NaN would pass the limit test below, since comparing it is always false, and then reach
    // the integer casts.
    if (!std::isfinite(area)) {
        throw EReportError(u"No se puede dibujar la página " + rtl::IntToStr(pageIndex + 1) +
                           u": su tamaño no es un número");
    }
    if (area > kMaxBitmapPixels) {
        // Pixels grow with the square of the resolution, hence the root: an area four times the
        // limit halves the dpi. The bitmap reports this lowered value.
        dpi *= std::sqrt(kMaxBitmapPixels / area);
    }
    const double k = dpi / detail::kMmPerInch;
    // Rounds to the nearest pixel and keeps at least one, so that a tiny page still gives an
    // image.
    QImage image(std::max(1, static_cast<int>(page->widthMm * k + 0.5)),
                 std::max(1, static_cast<int>(page->heightMm * k + 0.5)), QImage::Format_ARGB32);
    if (image.isNull()) {
        throw EReportError(u"No hay memoria para dibujar la página " +
                           rtl::IntToStr(pageIndex + 1));
    }
    // An inch is 0.0254 m: 96 dpi becomes 3779.5, rounded to 3780 dots per metre.
    const int dotsPerMeter = static_cast<int>(dpi / 0.0254 + 0.5);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        detail::PagePainter(report).Paint(painter, pageIndex, dpi);
    }
    PageBitmap bitmap;
    bitmap.width = image.width();
    bitmap.height = image.height();
    bitmap.dpi = dpi;
    bitmap.pixels.resize(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height));
    for (int row = 0; row < bitmap.height; ++row) {
        // Copied row by row because QImage sets its own row stride; ARGB32 takes four bytes a
        // pixel.
        std::memcpy(&bitmap.pixels[static_cast<size_t>(row) * static_cast<size_t>(bitmap.width)],
                    image.constScanLine(row), static_cast<size_t>(bitmap.width) * 4);
    }
    return bitmap;
}

}  // namespace report
