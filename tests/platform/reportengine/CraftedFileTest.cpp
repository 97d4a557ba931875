// Prepared-report files made to hurt: what no report of the engine makes
// (a page of 20 metres, a text a million metres to the right, sizes that are
// no number) is refused naming the file, and what the preview then does
// with a file stays within a memory limit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include "platform/reportengine/Errors.h"
#include "tests/platform/reportengine/ReportTestSupport.h"
#include "tests/support/ChildProcess.h"

using namespace report;
using namespace report_test;
namespace fs = std::filesystem;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One Letter page with a line and a text, changed by `change`, saved.
fs::path Crafted(const fs::path& dir, const std::string& name,
                 const std::function<void(PreparedReport&, Page&)>& change) {
    PreparedReport report;
    report.title = u"Reporte";
    TextStyle style;
    style.font = report.InternFont({u"Arial", 10, kRegular});
    const uint16_t styleId = report.InternStyle(style);
    Page page;
    page.widthMm = 215.9f;
    page.heightMm = 279.4f;
    page.texts.push_back(page.AddText(10, 10, 100, 5, u"Texto del reporte", styleId));
    page.lines.push_back({10, 20, 200, 20, 0.5f, kBlack});
    page.AddCell(u"dato");
    report.dataColumns = {u"columna"};
    change(report, page);
    report.AddPage(std::move(page));
    const fs::path file = dir / (name + ".rrhhrep");
    report.Save(rtl::FromUtf8(file.string()));
    return file;
}

struct Case {
    const char* name;
    std::function<void(PreparedReport&, Page&)> change;
    const char* why;  // in the refusal
};

const char* const kPageSize = "tiene una página de más de 2000 mm";
const char* const kOutside = "tiene un objeto fuera de su página";
const char* const kLetters = "tiene letras de más de 1000 puntos";

const Case kCrafted[] = {
    {"page-20000mm", [](PreparedReport&, Page& p) { p.heightMm = 20000; }, kPageSize},
    {"paper-20000mm", [](PreparedReport& r, Page&) { r.pageSettings.paperWidthMm = 20000; },
     kPageSize},
    {"page-nan", [](PreparedReport&, Page& p) { p.widthMm = kNaN; }, kPageSize},
    {"page-1e30", [](PreparedReport&, Page& p) { p.widthMm = 1e30f; }, kPageSize},
    {"paper-infinite",
     [](PreparedReport& r, Page&) {
         r.pageSettings.paperHeightMm = std::numeric_limits<double>::infinity();
     },
     kPageSize},
    {"text-at-1e9", [](PreparedReport&, Page& p) { p.texts[0].x = 1e9f; }, kOutside},
    {"text-width-nan", [](PreparedReport&, Page& p) { p.texts[0].w = kNaN; }, kOutside},
    {"line-to-nan", [](PreparedReport&, Page& p) { p.lines[0].y2 = kNaN; }, kOutside},
    {"margin-nan", [](PreparedReport& r, Page&) { r.pageSettings.marginLeftMm = kNaN; }, kOutside},
    {"letters-nan",
     [](PreparedReport& r, Page&) {
         r.InternFont({u"Arial", kNaN, kRegular});
     },
     kLetters},
    {"letters-5000pt",
     [](PreparedReport& r, Page&) {
         r.InternFont({u"Arial", 5000, kBold});
     },
     kLetters},
};

TEST(CraftedReportFile, WhatNoReportMakesIsRefusedNamingTheFile) {
    const fs::path dir = TempDir();
    for (const Case& c : kCrafted) {
        SCOPED_TRACE(c.name);
        const fs::path file = Crafted(dir, c.name, c.change);
        try {
            PreparedReport::Load(rtl::FromUtf8(file.string()));
            ADD_FAILURE() << "loaded";
        } catch (const EReportError& e) {
            EXPECT_EQ(
                rtl::ToUtf8(e.Message())
                    .rfind("'" + file.string() + "' no es un reporte preparado válido: " + c.why,
                           0),
                0u)
                << rtl::ToUtf8(e.Message());
        }
    }
    // What the engine itself saves still loads.
    const fs::path plain = Crafted(dir, "plain", [](PreparedReport&, Page&) {});
    EXPECT_EQ(PreparedReport::Load(rtl::FromUtf8(plain.string()))->PageCount(), 1);
}

// The largest a file may ask for: the bitmap and the text export bound it.
void Largest(PreparedReport& report, Page& page) {
    page.widthMm = 2000;
    page.heightMm = 2000;
    page.texts[0].x = 3999;
    TextStyle style;
    style.font = report.InternFont({u"Arial", 1000, kRegular});
    page.texts.push_back(page.AddText(0, 0, 4000, 400, u"Grande", report.InternStyle(style)));
    report.pageSettings.paperWidthMm = 2000;
    report.pageSettings.paperHeightMm = 2000;
}

TEST(CraftedReportFile, OpeningAndShowingAnyFileStaysWithinAMemoryLimit) {
    const fs::path dir = TempDir();
    struct Opened {
        fs::path file;
        std::string first;  // the start of the child's first line
    };
    std::vector<Opened> files;
    for (const Case& c : kCrafted) {
        const fs::path file = Crafted(dir, c.name, c.change);
        files.push_back({file, "rechazado: '" + file.string() + "' no es un reporte preparado"});
    }
    files.push_back({Crafted(dir, "largest", Largest), "abierto: 1"});
    files.push_back({Crafted(dir, "plain", [](PreparedReport&, Page&) {}), "abierto: 1"});
    for (const Opened& o : files) {
        SCOPED_TRACE(o.file.string());
        const fs::path out = dir / ("out-" + o.file.stem().string());
        fs::create_directories(out);
        // 1.5 GB of address space (with two malloc arenas, not one per
        // thread): the largest page the engine takes needs a third of it;
        // the page of 20 m, drawn, would need 2 GB.
        testing_support::ChildProcess child(
            REPORT_FILE_CHILD, {o.file.string(), "1536", out.string()},
            {{"QT_QPA_PLATFORM", "offscreen"}, {"MALLOC_ARENA_MAX", "2"}});
        const std::optional<std::string> first = child.ReadLine(std::chrono::seconds(60));
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->rfind(o.first, 0), 0u) << *first;
        EXPECT_EQ(child.ReadLine(std::chrono::seconds(60)), "hecho");
        EXPECT_EQ(child.Wait(), 0);
    }
    // The largest page's text export: no line of millions of blanks.
    const std::string text = ReadFile(dir / "out-largest" / "r.txt");
    EXPECT_NE(text.find("Texto del reporte"), std::string::npos);
    EXPECT_LT(text.size(), 100000u);
}

}  // namespace
