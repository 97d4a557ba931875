// Prepared pages beyond the few kept in memory, and the engine's own file
// of a prepared report: what comes back is what was prepared, page for page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/reportengine/Errors.h"
#include "platform/reportengine/Exports.h"
#include "tests/platform/reportengine/ReportTestSupport.h"

using namespace report;
using namespace report_test;
namespace fs = std::filesystem;

namespace {

// Texts stay grouped by page, so a text that moved to the neighbouring page counts as a
// difference.
std::vector<std::vector<rtl::String>> AllTexts(const PreparedReport& prepared) {
    std::vector<std::vector<rtl::String>> out;
    for (int p = 0; p < prepared.PageCount(); ++p) {
        out.push_back(prepared.PageTexts(p));
    }
    return out;
}

// Compares two reports part by part. The counts are asserted before the loops that index both
// sides, so a shorter report stops the comparison instead of being read past its end. A failed
// assertion returns from this helper only; the calling test continues.
void ExpectSameReport(const PreparedReport& a, const PreparedReport& b) {
    ASSERT_EQ(a.PageCount(), b.PageCount());
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.Fonts(), b.Fonts());
    EXPECT_EQ(a.Styles(), b.Styles());
    EXPECT_EQ(a.dataColumns, b.dataColumns);
    ASSERT_EQ(a.ImageCount(), b.ImageCount());
    for (uint32_t i = 0; i < a.ImageCount(); ++i) {
        EXPECT_EQ(a.Image(i).bytes, b.Image(i).bytes);
    }
    ASSERT_EQ(a.Outline().size(), b.Outline().size());
    for (size_t i = 0; i < a.Outline().size(); ++i) {
        EXPECT_EQ(a.Outline()[i].page, b.Outline()[i].page);
        EXPECT_EQ(a.Outline()[i].text, b.Outline()[i].text);
    }
    for (int p = 0; p < a.PageCount(); ++p) {
        const Page& x = *a.GetPage(p);
        const Page& y = *b.GetPage(p);
        SCOPED_TRACE("page " + std::to_string(p + 1));
        EXPECT_EQ(x.Texts(), y.Texts());
        ASSERT_EQ(x.texts.size(), y.texts.size());
        for (size_t t = 0; t < x.texts.size(); ++t) {
            // Positions and sizes are compared exactly, without a tolerance: a file format that
            // rounded them would fail here.
            EXPECT_EQ(x.texts[t].x, y.texts[t].x);
            EXPECT_EQ(x.texts[t].y, y.texts[t].y);
            EXPECT_EQ(x.texts[t].w, y.texts[t].w);
            EXPECT_EQ(x.texts[t].h, y.texts[t].h);
            EXPECT_EQ(x.texts[t].style, y.texts[t].style);
        }
        // Lines, pictures and band spans are compared by number, not by content.
        EXPECT_EQ(x.lines.size(), y.lines.size());
        EXPECT_EQ(x.images.size(), y.images.size());
        EXPECT_EQ(x.bands.size(), y.bands.size());
        EXPECT_EQ(x.CellCount(), y.CellCount());
    }
}

}  // namespace

// Three units of 1000 rows give 3000 details over more than 20 pages, while at most 8 pages may
// stay in memory. Most pages therefore have to be read back from the store.
TEST(PageStore, ALongReportKeepsFewPagesInMemoryAndReadsEveryOneBack) {
    GroupedReport g;
    g.Fill(1000);
    const PreparedReport& prepared = g.report.PrepareReport();
    ASSERT_GT(prepared.PageCount(), 20);
    EXPECT_LE(prepared.PagesInMemory(), 8);

    // Every detail comes back in order, from memory or from the file.
    int next = 1;
    for (int p = 0; p < prepared.PageCount(); ++p) {
        for (const rtl::String& text : prepared.PageTexts(p)) {
            // The prefix picks out the name column; the code cells, such as E1, do not match it.
            // The running number then shows a lost, repeated or misplaced row at once.
            if (text.starts_with(u"Employee ")) {
                EXPECT_EQ(text, u"Employee " + rtl::IntToStr(next));
                ++next;
            }
        }
        // Checked after each page, because reading back must not let the pages in memory pile up
        // either.
        EXPECT_LE(prepared.PagesInMemory(), 8);
    }
    // The counter stands one past the last of the 3000 employees.
    EXPECT_EQ(next, 3001);
    ASSERT_EQ(prepared.Outline().size(), 3u);
    // There is one outline entry for each unit, and its text joins the group header's two boxes:
    // "Unit:" and "20 Unit 20".
    EXPECT_EQ(prepared.Outline()[1].text, u"Unit: 20 Unit 20");
    EXPECT_EQ(prepared.Outline()[0].page, 0);
    EXPECT_GT(prepared.Outline()[2].page, prepared.Outline()[1].page);
}

// An edit has to survive two trips: the page being pushed out of memory and fetched again, and the
// whole report being saved and loaded.
TEST(PageStore, AnEditedPageStaysEditedOutOfMemoryAndInTheFile) {
    GroupedReport g;
    g.Fill(40);
    const PreparedReport& prepared = g.report.PrepareReport();
    PreparedReport& store = const_cast<PreparedReport&>(prepared);
    // With a limit of 2, walking the other pages is enough to push the edited one out.
    store.SetPagesInMemory(2);
    // Works on a copy, which ReplacePage then hands back to the store. The new text takes over the
    // position, size and style of the old one, so the string is what changes.
    Page page = *store.GetPage(0);
    page.texts[0] = page.AddText(page.texts[0].x, page.texts[0].y, page.texts[0].w, page.texts[0].h,
                                 u"Edited title", page.texts[0].style);
    store.ReplacePage(0, std::move(page));
    for (int p = 1; p < store.PageCount(); ++p) {
        store.GetPage(p);  // pushes page 1 out of memory
    }
    EXPECT_LE(store.PagesInMemory(), 2);
    // The title is the first text of the page because the page header places it first.
    EXPECT_EQ(store.PageTexts(0).at(0), u"Edited title");

    const fs::path file = TempDir() / "edited.rrhhrep";
    store.Save(rtl::FromUtf8(file.string()));
    const auto loaded = PreparedReport::Load(rtl::FromUtf8(file.string()));
    EXPECT_EQ(loaded->PageTexts(0).at(0), u"Edited title");
    ExpectSameReport(store, *loaded);
}

// The report carries what a file could easily lose: a picture from a second data set, an outline,
// and text outside ASCII, including a character that takes two UTF-16 units.
TEST(ReportFile, SaveAndLoadGivePageForPageTheSameReport) {
    GroupedReport g;
    g.Fill(30);
    TableDataSet company(u"Company", {u"logo"});
    company.AddRow({rtl::Variant(MakePng(60, 30))});
    g.report.AddDataSet(company);
    auto& logo = g.report.FindBand(u"PageHeader")->AddPicture(u"Logo", {100, 0, 40, 12});
    logo.dataSet = u"Company";
    logo.field = u"logo";
    // Fill(30) ends at E90, so E91 goes on with the numbering and extends the last group, unit 30.
    g.rows.AddRow({rtl::Variant(int32_t{30}), rtl::Variant(u"Unit 30"), rtl::Variant(u"E91"),
                   rtl::Variant(u"Ana Núñez 日本 \U0001F600"), rtl::Variant(1.0)});
    const PreparedReport& prepared = g.report.PrepareReport();

    const fs::path dir = TempDir();
    const rtl::String path = rtl::FromUtf8((dir / "list.rrhhrep").string());
    prepared.Save(path);
    const auto loaded = PreparedReport::Load(path);
    ExpectSameReport(prepared, *loaded);
    EXPECT_EQ(AllTexts(*loaded), AllTexts(prepared));
    // 215.9 mm is 8.5 inches, the width of Letter paper; the comparison is exact.
    EXPECT_EQ(loaded->pageSettings.paperWidthMm, 215.9);
    EXPECT_EQ(RenderCsv(*loaded), RenderCsv(prepared));
    EXPECT_EQ(RenderText(*loaded), RenderText(prepared));

    // Saved again from the loaded one: the same bytes.
    const rtl::String again = rtl::FromUtf8((dir / "again.rrhhrep").string());
    // This holds only while the format stores nothing that changes between saves, such as a time
    // of writing or an unstable order of its tables.
    loaded->Save(again);
    EXPECT_EQ(ReadFile(dir / "again.rrhhrep"), ReadFile(dir / "list.rrhhrep"));
}

TEST(ReportFile, WhatIsNotAPreparedReportIsRefused) {
    GroupedReport g;
    g.Fill(5);
    const fs::path dir = TempDir();
    const fs::path good = dir / "good.rrhhrep";
    g.report.PrepareReport().Save(rtl::FromUtf8(good.string()));
    const std::string bytes = ReadFile(good);

    // The truncated case loses its last three bytes. The last case keeps the first and last 8
    // bytes of a good file around 40 zero bytes, so both ends look right and the loader has to
    // check what lies between them.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "Unidad;Empleado\n10;E1\n"},
        {"truncated", bytes.substr(0, bytes.size() - 3)},
        {"no tables", bytes.substr(0, 8) + std::string(40, '\0') + bytes.substr(bytes.size() - 8)},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        const fs::path file = dir / (std::string(name) + ".rrhhrep");
        std::ofstream(file, std::ios::binary) << content;
        // The message is checked as well as the type, hence the try block. An exception of another
        // type leaves the test and fails it.
        try {
            PreparedReport::Load(rtl::FromUtf8(file.string()));
            ADD_FAILURE() << "loaded";
        } catch (const EReportError& e) {
            EXPECT_NE(rtl::ToUtf8(e.Message()).find("no es un reporte preparado"),
                      std::string::npos)
                << rtl::ToUtf8(e.Message());
        }
    }
    // A file that does not exist raises the same error type; its message is not checked here.
    EXPECT_THROW(PreparedReport::Load(rtl::FromUtf8((dir / "missing").string())), EReportError);
}
