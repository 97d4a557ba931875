// pdf_text_<n>_chars_s: the PDF export of one page holding one text of n
// characters on one line (100,000 in the full run, 10,000 and 100,000 with
// --quick; the text of PdfWriter.AHundredThousandCharactersOnOneLineReadBack),
// the median of three. pdf_text_10x_chars_ratio divides the time of the
// longer text by that of the text a tenth as long: a writer linear in the
// text's length gives about 10.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "platform/reportengine/Exports.h"
#include "platform/rtl/SysUtils.h"

namespace bench {
namespace {

double ExportSeconds(const Context& ctx, size_t length) {
    report::PreparedReport report;
    report::TextStyle style;
    style.font = report.InternFont({u"Arial", 0.15f, report::kRegular});
    const uint16_t styleId = report.InternStyle(style);
    std::string line;
    for (int i = 0; line.size() < length; ++i) {
        line += "il" + std::to_string(i) + " ";
    }
    line.resize(length);
    report::Page page;
    page.widthMm = 2000;
    page.heightMm = 20;
    page.texts.push_back(page.AddText(1, 5, 1998, 5, rtl::FromUtf8(line), styleId));
    report.AddPage(std::move(page));
    report::PdfExportOptions options;
    options.showProgress = false;
    const rtl::String path = rtl::FromUtf8(ctx.workDir + "/long-text.pdf");
    report::ExportPdf(report, path, options);  // fonts found and loaded
    std::vector<double> runs;
    for (int r = 0; r < 3; ++r) {
        const auto start = std::chrono::steady_clock::now();
        report::ExportPdf(report, path, options);
        runs.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

void LongText(Context& ctx) {
    const size_t longer = ctx.quick ? 100000 : 1000000;
    const double shortSeconds = ExportSeconds(ctx, longer / 10);
    const double longSeconds = ExportSeconds(ctx, longer / 1);
    const std::string name = longer == 100000 ? "100k" : "1m";
    const std::string shorter = longer == 100000 ? "10k" : "100k";
    ctx.Print("pdf_text_" + shorter + "_chars_s", shortSeconds);
    ctx.Print("pdf_text_" + name + "_chars_s", longSeconds);
    ctx.Print("pdf_text_10x_chars_ratio", longSeconds / shortSeconds);
}

const RegisterFigure kLongText("pdf_long_text", LongText);

}  // namespace
}  // namespace bench
