// Outputs of a prepared report: PDF, the printer, plain text, HTML, CSV and
// page bitmaps. Every file output, a printer's PDF file included, follows
// the program's rule for files (rtl::OutputFile): a new private file beside
// the target replaces it only when complete, and a link is never written
// through.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/reportengine/PreparedReport.h"
#include "platform/rtl/Api.h"
#include "platform/rtl/Csv.h"

namespace report {

// Asked before an existing file is replaced, when the export prompts.
class RRHH_API IOverwrite {
  public:
    virtual ~IOverwrite() = default;
    virtual bool ConfirmOverwrite(const rtl::String& path) = 0;
};

// Called after each page is written: pages done so far and the page count.
using ProgressCallback = std::function<void(int pagesDone, int pageCount)>;

struct RRHH_API FileExportOptions {
    // Off: an existing file is replaced silently. On: `overwrite` decides,
    // and an export that prompts without one is an error.
    bool overwritePrompt = false;
    IOverwrite* overwrite = nullptr;
    // Steps the application's progress indicator (vcl::Services().Progress())
    // once per page, titled with the report's title.
    bool showProgress = true;
    ProgressCallback progress;
};

struct RRHH_API PdfExportOptions : FileExportOptions {
    rtl::String title;  // empty: the report's title
    rtl::String creator = u"FastReport";
    rtl::String author = u"FastReport";
    rtl::String subject = u"FastReport PDF export";
    // Texts are placed as Qt paints them at this resolution.
    int resolutionDpi = 600;
    // Kept for the design's sake: images are embedded losslessly, never
    // below this quality.
    int imageQuality = 95;
};

enum class TextEncoding : uint8_t { Utf8, Latin1 };

struct RRHH_API TextExportOptions : FileExportOptions {
    TextEncoding encoding = TextEncoding::Utf8;
    double charWidthMm = 2.0;     // one text column
    double rowToleranceMm = 1.0;  // texts whose tops differ less share a line
    bool pageBreaks = true;       // a form feed between pages
};

// The report's data (PreparedReport::dataColumns): a line of column titles,
// then one line per detail row; lines end in CR LF.
struct RRHH_API CsvExportOptions : FileExportOptions {
    TextEncoding encoding = TextEncoding::Utf8;
    // The separators: by default those a spreadsheet of the regional
    // setting reads; Plain for programs.
    rtl::CsvStyle style = rtl::CsvStyle::Regional;
    // UTF-8 only: lets spreadsheets know the encoding.
    bool byteOrderMark = true;
};

// The report's data as a workbook: one sheet named after the report, a row
// of column titles, then a row per detail; each column's cells of its kind
// (PreparedReport::dataKinds).
struct RRHH_API XlsxExportOptions : FileExportOptions {
    // Empty: the report's title, cut between words to the 31 characters a
    // sheet's name may have.
    rtl::String sheetName;
};

// One document holding every page; characters outside the encoding are
// written as character references.
struct RRHH_API HtmlExportOptions : FileExportOptions {
    TextEncoding encoding = TextEncoding::Latin1;
    rtl::String linkFontFamily = u"Arial";
    int linkFontSizePt = 12;
};

// Writes the report as PDF. Returns false when the overwrite prompt was
// declined (nothing written); raises EReportError when writing fails.
RRHH_API bool ExportPdf(const PreparedReport& report, const rtl::String& path,
                        const PdfExportOptions& options = {});

RRHH_API bool ExportText(const PreparedReport& report, const rtl::String& path,
                         const TextExportOptions& options = {});
RRHH_API bool ExportCsv(const PreparedReport& report, const rtl::String& path,
                        const CsvExportOptions& options = {});
RRHH_API bool ExportHtml(const PreparedReport& report, const rtl::String& path,
                         const HtmlExportOptions& options = {});
RRHH_API bool ExportXlsx(const PreparedReport& report, const rtl::String& path,
                         const XlsxExportOptions& options = {});

// The encoded document the file exports write.
RRHH_API std::string RenderText(const PreparedReport& report,
                                const TextExportOptions& options = {});
RRHH_API std::string RenderCsv(const PreparedReport& report, const CsvExportOptions& options = {});
RRHH_API std::string RenderHtml(const PreparedReport& report,
                                const HtmlExportOptions& options = {});

// The pages keep the size the report laid them out in and print scaled
// down, centred, when the sheet is smaller in either direction.
struct RRHH_API PrintOptions {
    rtl::String printerName;                 // empty: the default printer
    std::optional<Orientation> orientation;  // of the sheet; empty: the report's
    // The sheet, upright; 0: the printer's default paper (for a file, the
    // report's paper).
    double paperWidthMm = 0;
    double paperHeightMm = 0;
    int fromPage = 0;  // 1-based, inclusive; 0: from the first
    int toPage = 0;    // 0: to the last
    int copies = 1;
    bool collate = true;       // whole copies one after the other
    bool reverse = false;      // last page first
    rtl::String documentName;  // empty: the report's title
    // When set, the printer writes a PDF file here instead of printing.
    rtl::String outputFile;
    bool showProgress = true;
    ProgressCallback progress;
};

// Prints through the platform printer. Raises EReportError for an unknown
// printer, a page range outside the report, or when the printer cannot start.
RRHH_API void Print(const PreparedReport& report, const PrintOptions& options = {});

// The sequence of pages (0-based) a print sends: the range, in order or
// reversed, each copy whole (collated) or each page repeated.
RRHH_API std::vector<int> PrintSequence(int firstPage, int lastPage, int copies, bool collate,
                                        bool reverse);

// A page drawn as 32-bit ARGB pixels (0xAARRGGBB, rows top to bottom), at
// `dpi`: the resolution asked for, or a lower one that keeps the picture
// within kMaxBitmapPixels.
struct RRHH_API PageBitmap {
    int width = 0;
    int height = 0;
    double dpi = 0;
    std::vector<uint32_t> pixels;
};
inline constexpr double kMaxBitmapPixels = 32.0 * 1024 * 1024;
RRHH_API PageBitmap RenderPageBitmap(const PreparedReport& report, int pageIndex, double dpi = 96);

// An export a report offers in its preview (its save formats).
struct RRHH_API ExportFilter {
    enum class Format : uint8_t { Pdf, Text, Html, Csv, Xlsx };
    Format format = Format::Pdf;
    rtl::String name;
    PdfExportOptions pdf;
    TextExportOptions text;
    HtmlExportOptions html;
    CsvExportOptions csv;
    XlsxExportOptions xlsx;
};
RRHH_API bool RunExport(const ExportFilter& filter, const PreparedReport& report,
                        const rtl::String& path);
// The export of `format` among those a report offers, or one of that
// format with the default settings when it offers none.
RRHH_API ExportFilter OfferedExport(const std::vector<ExportFilter>& offered,
                                    ExportFilter::Format format);

}  // namespace report
