// A process of its own that opens a prepared-report file as the preview's
// load command does and then does with it what the preview does (each
// page's picture at the preview's resolution, the text, CSV, HTML and PDF
// exports), with its address space capped: a crafted file must be refused
// or bounded, not take the machine's memory.
//   report_file_child FILE MEGABYTES OUTPUT_FOLDER
// Prints "rechazado: <message>" or "abierto: <pages>", then "hecho".
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/Exports.h"
#include "platform/rtl/SysUtils.h"

#if defined(__SANITIZE_ADDRESS__)
#define RRHH_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RRHH_ADDRESS_SANITIZER 1
#endif
#endif

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "uso: report_file_child ARCHIVO MEGABYTES CARPETA\n");
        return 2;
    }
    const rtl::String path = rtl::FromUtf8(argv[1]);
    const std::string out = argv[3];
    // The address sanitizer reserves terabytes of address space up front:
    // under it the limit cannot be set, and the sanitizer watches instead.
#ifndef RRHH_ADDRESS_SANITIZER
    const rlim_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        std::perror("setrlimit");
        return 2;
    }
#endif
    try {
        std::shared_ptr<report::PreparedReport> loaded;
        try {
            loaded = report::PreparedReport::Load(path);
        } catch (const report::EReportError& e) {
            std::printf("rechazado: %s\nhecho\n", e.what());
            return 0;
        }
        const report::PreparedReport& r = *loaded;
        std::printf("abierto: %d\n", r.PageCount());
        for (int p = 0; p < r.PageCount(); ++p) {
            report::RenderPageBitmap(r, p, 96 * 2.0);  // 100 % on a screen at twice the size
        }
        report::TextExportOptions text;
        text.showProgress = false;
        report::ExportText(r, rtl::FromUtf8(out + "/r.txt"), text);
        report::CsvExportOptions csv;
        csv.showProgress = false;
        report::ExportCsv(r, rtl::FromUtf8(out + "/r.csv"), csv);
        report::HtmlExportOptions html;
        html.showProgress = false;
        report::ExportHtml(r, rtl::FromUtf8(out + "/r.html"), html);
        report::PdfExportOptions pdf;
        pdf.showProgress = false;
        report::ExportPdf(r, rtl::FromUtf8(out + "/r.pdf"), pdf);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    std::printf("hecho\n");
    return 0;
}
