// The PDF writer against the page Qt paints: the same report printed at the
// writer's resolution through Qt's PDF printer reads back the same, with
// the layout kept and without; and names in any script.
#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/reportengine/QtPrinting.h"
#include "tests/platform/reportengine/ReportTestSupport.h"

using namespace report;
using namespace report_test;
namespace fs = std::filesystem;

namespace {

std::string Text(const fs::path& pdf, bool layout) {
    std::vector<std::string> args = {"pdftotext"};
    if (layout) {
        args.push_back("-layout");
    }
    args.insert(args.end(), {pdf.string(), "-"});
    return testing_support::RunTool(args);
}

}  // namespace

TEST(PdfWriter, ReadsAsThePageQtPaints) {
    REQUIRE_TOOL("pdftotext");
    GroupedReport g;
    g.Fill(25);
    // Kerning pairs, accents, a right-aligned and a centred text, a text
    // wrapped in its frame.
    for (const char16_t* name : {u"AVATAR Tyler, \"Wolf\" Ñoño Pérez", u"ÁLVAREZ Ýves Ŧwo",
                                 u"fi fl ff ffi: Rafael Ifigenia Wolff"}) {
        g.rows.AddRow({rtl::Variant(int32_t{30}), rtl::Variant(u"Unit 30"), rtl::Variant(u"E99"),
                       rtl::Variant(name), rtl::Variant(12.345)});
    }
    auto& header = *g.report.FindBand(u"PageHeader");
    auto& centred = header.AddText(u"Centred", {60, 5, 60, 6}, u"Relación AV Ty");
    centred.vAlign = VAlign::Center;
    centred.hAlign = HAlign::Center;
    auto& wrapped =
        header.AddText(u"Wrapped", {130, 5, 18, 12}, u"Texto que no cabe en una sola línea");
    wrapped.wordWrap = true;
    const PreparedReport& prepared = g.report.PrepareReport();

    const fs::path dir = TempDir();
    const fs::path written = dir / "written.pdf";
    ASSERT_TRUE(ExportPdf(prepared, rtl::FromUtf8(written.string())));
    const fs::path painted = dir / "painted.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(600);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(painted.string()));
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    PrintOn(prepared, printer, 0, false);

    for (bool layout : {false, true}) {
        SCOPED_TRACE(layout ? "layout" : "plain");
        const std::string expected = Text(painted, layout);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Text(written, layout), expected);
    }
    EXPECT_NE(Text(written, false).find("AVATAR Tyler, \"Wolf\" Ñoño Pérez"), std::string::npos);

    if (testing_support::HaveTool("pdffonts")) {
        const std::string fonts = testing_support::RunTool({"pdffonts", written.string()});
        EXPECT_NE(fonts.find("+LiberationSans"), std::string::npos) << fonts;
        EXPECT_EQ(fonts.find(" no "), std::string::npos) << "every font embedded, a subset\n"
                                                         << fonts;
    }
}

TEST(PdfWriter, NamesInAnyScriptReadBack) {
    REQUIRE_TOOL("pdftotext");
    GroupedReport g;
    g.Fill(1);
    const std::string names[] = {"Ωμέγα Ψυχή", "Дмитрий Иванов", "Nguyễn Thị Hương",
                                 "Zoë Ångström-Øre", "日本 花子"};
    for (const std::string& name : names) {
        g.rows.AddRow({rtl::Variant(int32_t{30}), rtl::Variant(u"Unit 30"), rtl::Variant(u"E9"),
                       rtl::Variant(rtl::FromUtf8(name)), rtl::Variant(1.0)});
    }
    const fs::path pdf = TempDir() / "scripts.pdf";
    ASSERT_TRUE(ExportPdf(g.report.PrepareReport(), rtl::FromUtf8(pdf.string())));
    const std::string text = Text(pdf, false);
    for (const std::string& name : names) {
        EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
    }
}

// One text of 100,000 characters on one line (small letters on a wide
// page, so that every one of them is on the page): the writer shapes it as
// one run, and it reads back from its start to its end. (pdftotext reads at
// most 50,000 characters of a page: the end is read from the page's last
// quarter alone.)
TEST(PdfWriter, AHundredThousandCharactersOnOneLineReadBack) {
    REQUIRE_TOOL("pdftotext");
    PreparedReport report;
    TextStyle style;
    style.font = report.InternFont({u"Arial", 0.15f, kRegular});
    const uint16_t styleId = report.InternStyle(style);
    std::string line;
    for (int i = 0; line.size() < 100000; ++i) {
        line += "il" + std::to_string(i) + " ";
    }
    line.resize(100000);
    Page page;
    page.widthMm = 2000;
    page.heightMm = 20;
    page.texts.push_back(page.AddText(1, 5, 1998, 5, rtl::FromUtf8(line), styleId));
    report.AddPage(std::move(page));
    const fs::path pdf = TempDir() / "long.pdf";
    PdfExportOptions options;
    options.showProgress = false;
    ASSERT_TRUE(ExportPdf(report, rtl::FromUtf8(pdf.string()), options));

    auto words = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string w; in >> w;) {
            out.push_back(w);
        }
        return out;
    };
    const std::vector<std::string> all = words(line);
    std::vector<std::string> start = words(Text(pdf, false));
    ASSERT_GT(start.size(), 5000u);
    start.pop_back();  // where the reader stopped
    EXPECT_TRUE(std::equal(start.begin(), start.end(), all.begin()));
    std::vector<std::string> end = words(testing_support::RunTool(
        {"pdftotext", "-x", "4000", "-y", "0", "-W", "1670", "-H", "57", pdf.string(), "-"}));
    ASSERT_GT(end.size(), 1000u);
    end.erase(end.begin());  // cut by the edge of the quarter
    EXPECT_TRUE(std::equal(end.rbegin(), end.rend(), all.rbegin()));
}
