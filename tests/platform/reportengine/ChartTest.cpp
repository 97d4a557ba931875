// The chart of bars: which bars fit its frame, and how it prepares into the
// page's texts, rectangles and axis, which the prepared-report file keeps.
#include <gtest/gtest.h>

#include "tests/platform/reportengine/ReportTestSupport.h"

using namespace report;
using namespace report_test;

namespace {

constexpr Color kBlue = 0x2E6DB4;
constexpr Color kRed = 0xD9541E;

std::vector<std::pair<std::string, double>> Shown(const std::vector<ChartBar>& bars) {
    std::vector<std::pair<std::string, double>> out;
    for (const ChartBar& b : bars) {
        out.emplace_back(U8(b.label), b.value);
    }
    return out;
}

TEST(Chart, TheLargestBarsThatFitStayInTheirOrderAndTheRestAddUp) {
    ChartObject chart;
    chart.frame = {0, 0, 190, 20};  // four lines of 5 mm
    chart.bars = {
        {u"a", 5, kBlue}, {u"b", 40, kBlue}, {u"c", 1, kBlue}, {u"d", 30, kBlue}, {u"e", 2, kBlue}};
    struct Case {
        double heightMm;
        std::vector<std::pair<std::string, double>> shown;
    };
    const Case cases[] = {
        // Room for all: as given.
        {25, {{"a", 5}, {"b", 40}, {"c", 1}, {"d", 30}, {"e", 2}}},
        // Four lines: the three largest in their order, the rest added up.
        {20, {{"a", 5}, {"b", 40}, {"d", 30}, {"Otras", 3}}},
        {6, {{"Otras", 78}}},
    };
    for (const Case& c : cases) {
        chart.frame.height = c.heightMm;
        EXPECT_EQ(Shown(ChartBarsThatFit(chart)), c.shown) << c.heightMm;
    }
    // A pinned bar is always shown, after the rest's.
    chart.bars.push_back({u"fijo", 0.5, kRed, true});
    chart.frame.height = 20;
    EXPECT_EQ(Shown(ChartBarsThatFit(chart)),
              (std::vector<std::pair<std::string, double>>{
                  {"b", 40}, {"d", 30}, {"Otras", 8}, {"fijo", 0.5}}));
}

TEST(Chart, PreparesIntoBarsLabelsAndValuesThatTheFileKeeps) {
    Report report;
    TableDataSet rows(u"Rows", {u"x"});
    rows.AddRow({rtl::Variant(1)});
    report.AddDataSet(rows);
    report.AddMasterData(u"Data", 5, u"Rows");
    Band& summary = report.AddBand(BandKind::ReportSummary, u"Summary", 2);
    summary.canGrow = true;
    ChartObject& chart = summary.AddChart(u"Chart", {10, 2, 180, 100});
    chart.labelWidthMm = 50;
    chart.valueWidthMm = 30;
    chart.valueFormat = NumberFormat::FloatSpec(u"%.2f");
    chart.bars = {{u"Ventas", 200, kBlue}, {u"Bodega", 50, kBlue}, {u"Sin distribuir", 0, kRed}};
    const PreparedReport& prepared = report.PrepareReport();
    ASSERT_EQ(prepared.PageCount(), 1);
    const Page& page = *prepared.GetPage(0);

    // The summary grows by three lines, after the detail.
    const BandSpan& band = page.bands.back();
    EXPECT_EQ(band.kind, BandKind::ReportSummary);
    EXPECT_NEAR(band.height, 2 + 3 * 5, 1e-4);
    const float top = band.top + 2;
    // Bars from the axis, 100 mm for the largest; none for a value of 0.
    ASSERT_EQ(page.rects.size(), 2U);
    const float left = 10 + 10 + 50;
    EXPECT_NEAR(page.rects[0].x, left, 1e-4);
    EXPECT_NEAR(page.rects[0].w, 100, 1e-4);
    EXPECT_NEAR(page.rects[1].w, 25, 1e-4);
    EXPECT_NEAR(page.rects[1].y - page.rects[0].y, 5, 1e-4);
    EXPECT_GT(page.rects[0].y, top);
    EXPECT_LT(page.rects[0].y + page.rects[0].h, top + 5);
    EXPECT_TRUE(page.rects[0].filled);
    EXPECT_EQ(page.rects[0].fillColor, kBlue);
    ASSERT_EQ(page.lines.size(), 1U);
    EXPECT_NEAR(page.lines[0].y2 - page.lines[0].y1, 15, 1e-4);
    const std::vector<rtl::String> texts = prepared.PageTexts(0);
    const std::vector<rtl::String> chartTexts(texts.end() - 6, texts.end());
    EXPECT_EQ(chartTexts,
              (std::vector<rtl::String>{
                  u"Ventas", rtl::FromUtf8(testing_support::Localized("200.00")), u"Bodega",
                  rtl::FromUtf8(testing_support::Localized("50.00")), u"Sin distribuir",
                  rtl::FromUtf8(testing_support::Localized("0.00"))}));

    const rtl::String path = rtl::FromUtf8((TempDir() / "chart.rrhhrep").string());
    prepared.Save(path);
    const auto loaded = PreparedReport::Load(path);
    const Page& back = *loaded->GetPage(0);
    ASSERT_EQ(back.rects.size(), page.rects.size());
    for (size_t i = 0; i < page.rects.size(); ++i) {
        EXPECT_EQ(back.rects[i].x, page.rects[i].x);
        EXPECT_EQ(back.rects[i].y, page.rects[i].y);
        EXPECT_EQ(back.rects[i].w, page.rects[i].w);
        EXPECT_EQ(back.rects[i].fillColor, page.rects[i].fillColor);
    }
    EXPECT_EQ(loaded->PageTexts(0), texts);
}

// The rest of many small bars would dwarf the others: the scale is theirs,
// and the rest takes the whole width, cut near its end.
TEST(Chart, ARestLongerThanTheBarsTakesTheWholeWidthCut) {
    Report report;
    Band& summary = report.AddBand(BandKind::ReportSummary, u"Summary", 1);
    summary.canGrow = true;
    ChartObject& chart = summary.AddChart(u"Chart", {0, 0, 180, 10});
    chart.labelWidthMm = 50;
    chart.valueWidthMm = 30;
    chart.bars = {{u"a", 10, kBlue}, {u"b", 9, kBlue}, {u"c", 8, kBlue}};
    const Page& page = *report.PrepareReport().GetPage(0);
    ASSERT_EQ(page.rects.size(), 3U);
    EXPECT_NEAR(page.rects[0].w, 100, 1e-4);  // "a", the largest
    const RectItem& before = page.rects[1];
    const RectItem& after = page.rects[2];
    EXPECT_EQ(before.fillColor, chart.restColor);
    EXPECT_EQ(before.x, page.rects[0].x);
    EXPECT_GT(after.x, before.x + before.w);
    EXPECT_NEAR(after.x + after.w - before.x, 100, 1e-4);
}

}  // namespace
