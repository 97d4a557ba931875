// The engine's prepared-report file as the preview's load command opens
// it: any bytes load or are refused with EReportError, and a report that
// loads goes through everything the preview does with it (each page read
// and drawn, the text, CSV, HTML and PDF exports) without a crash, a fault
// of the sanitizers or an allocation beyond the fuzzer's limit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/Exports.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

std::string& Folder() {
    static std::string folder;
    return folder;
}

void RemoveFolder() {
    for (const char* name : {"/in.rrhhrep", "/out.txt", "/out.csv", "/out.html", "/out.pdf"}) {
        ::unlink((Folder() + name).c_str());
    }
    ::rmdir(Folder().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                          "/rrhh-fuzz-report-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        fuzz::Broken("no temporary folder");
    }
    Folder() = pattern;
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = Folder() + "/in.rrhhrep";
    rtl::WriteWholeFile(input, std::string_view(reinterpret_cast<const char*>(data), size));
    std::shared_ptr<report::PreparedReport> report;
    try {
        report = report::PreparedReport::Load(rtl::FromUtf8(input));
    } catch (const report::EReportError&) {
        return 0;
    }
    try {
        for (int p = 0; p < report->PageCount(); ++p) {
            (void)report::RenderPageBitmap(*report, p, 24);
        }
        report::TextExportOptions text;
        text.showProgress = false;
        (void)report::RenderText(*report, text);
        report::CsvExportOptions csv;
        csv.showProgress = false;
        (void)report::RenderCsv(*report, csv);
        report::HtmlExportOptions html;
        html.showProgress = false;
        (void)report::RenderHtml(*report, html);
        report::PdfExportOptions pdf;
        pdf.showProgress = false;
        pdf.resolutionDpi = 72;
        report::ExportPdf(*report, rtl::FromUtf8(Folder() + "/out.pdf"), pdf);
    } catch (const report::EReportError&) {
        // A page that cannot be read back or drawn is an error of the engine.
    }
    return 0;
}
