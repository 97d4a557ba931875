// Preparing pages: band order, page breaks, groups, events, variables,
// growing bands and pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "platform/reportengine/Errors.h"
#include "tests/platform/reportengine/ReportTestSupport.h"

using namespace report;
using namespace report_test;

namespace {

// Prepares small reports and checks what lands on which page, through the page's texts, band spans
// and item positions. Many tests start from GroupedReport, fill it, change its bands or events and
// then call PrepareReport; others build a Report by hand where exact positions or order matter.
// Changes to the design must come before the preparation that should show them. Positions are
// millimetres from the page's edge, so expected values add the 10 mm margin to the designed ones.
// The text helpers match a whole printed text, not a piece of one.
bool Has(const std::vector<rtl::String>& texts, rtl::StringView text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A text printed twice on one page counts twice, so a result of 1 means once in the whole report.
size_t CountAcrossPages(const PreparedReport& prepared, rtl::StringView text) {
    size_t n = 0;
    for (int p = 0; p < prepared.PageCount(); ++p) {
        const auto texts = prepared.PageTexts(p);
        n += static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }
    return n;
}

// The kinds of the bands between the page header and the page footer.
std::vector<BandKind> BodyKinds(const Page& page) {
    // The page's order is kept, so front and back give the first and last body band.
    std::vector<BandKind> kinds;
    for (BandKind k : BandKinds(page)) {
        if (k != BandKind::PageHeader && k != BandKind::PageFooter) {
            kinds.push_back(k);
        }
    }
    return kinds;
}

}  // namespace

TEST(Layout, GroupedListBreaksPagesWithHeadersFootersAndOneHeaderPerGroup) {
    GroupedReport g;
    // Gives three units of 30 rows, with codes E1 to E90, more than one page can hold.
    g.Fill(30);
    const PreparedReport& prepared = g.report.PrepareReport();
    ASSERT_GE(prepared.PageCount(), 2);

    // The footer's top on a Letter page: 279.4 less the 10 mm margin and the footer's 5 mm, so
    // 264.4. The other bands must end above it, with 0.01 for rounding.
    const double footerTop = 279.4 - 10 - 5;
    for (int p = 0; p < prepared.PageCount(); ++p) {
        const Page& page = *prepared.GetPage(p);
        const auto texts = prepared.PageTexts(p);
        SCOPED_TRACE("page " + std::to_string(p + 1));
        EXPECT_EQ(BandKinds(page).front(), BandKind::PageHeader);
        EXPECT_EQ(BandKinds(page).back(), BandKind::PageFooter);
        EXPECT_TRUE(Has(texts, u"Página: " + rtl::IntToStr(p + 1)));
        EXPECT_TRUE(Has(texts, u"Unit list"));
        EXPECT_TRUE(Has(texts, u"Program: Prog"));
        EXPECT_TRUE(Has(texts, u"User: U7"));
        for (const BandSpan& band : page.bands) {
            if (band.kind != BandKind::PageFooter) {
                EXPECT_LE(band.top + band.height, footerTop + 0.01);
            }
        }
        // A group header never stays alone at the bottom of a page.
        EXPECT_NE(BodyKinds(page).back(), BandKind::GroupHeader);
    }
    // Each group header once, none repeated on the page a group continues on.
    for (const char16_t* unit : {u"10 Unit 10", u"20 Unit 20", u"30 Unit 30"}) {
        EXPECT_EQ(CountAcrossPages(prepared, unit), 1u) << U8(unit);
    }
    // The second page opens with a detail: the group goes on across the break, and by default its
    // header is not repeated.
    EXPECT_EQ(BodyKinds(*prepared.GetPage(1)).front(), BandKind::MasterData);
    for (int code = 1; code <= 90; ++code) {
        EXPECT_EQ(CountAcrossPages(prepared, u"E" + rtl::IntToStr(code)), 1u) << code;
    }
    const int last = prepared.PageCount() - 1;
    EXPECT_TRUE(Has(prepared.PageTexts(last), u"Detail rows: 90"));
    EXPECT_EQ(CountAcrossPages(prepared, u"Detail rows: 90"), 1u);
    // Every detail prints the same percentage, so the count equals the number of rows.
    EXPECT_EQ(CountAcrossPages(prepared, rtl::FromUtf8(testing_support::Localized("33.33 %"))),
              90u);
}

TEST(Layout, GroupHeaderRepeatsOnContinuationPageWhenAsked) {
    GroupedReport g;
    g.report.FindBand(u"UnitHeader")->repeatOnNewPage = true;
    g.Fill(30);
    const PreparedReport& prepared = g.report.PrepareReport();
    ASSERT_GE(prepared.PageCount(), 2);
    // The break falls inside unit 20, so its header is printed once where the group starts and
    // again at the top of page 2, which makes the count 2.
    EXPECT_EQ(BodyKinds(*prepared.GetPage(1)).front(), BandKind::GroupHeader);
    EXPECT_TRUE(Has(prepared.PageTexts(1), u"20 Unit 20"));
    EXPECT_EQ(CountAcrossPages(prepared, u"20 Unit 20"), 2u);
}

TEST(Layout, BeforePrintLeavesOutADetailAndItIsNotCounted) {
    GroupedReport g;
    g.Fill(3);
    // The event runs with the data set on the record about to print, so the handler can read that
    // record and drop it by clearing `print`.
    g.report.FindBand(u"Detail")->beforePrint = [&](Band&, bool& print) {
        print = g.rows.Value(u"code").AsString() != u"E2";
    };
    const PreparedReport& prepared = g.report.PrepareReport();
    ASSERT_EQ(prepared.PageCount(), 1);
    const auto texts = prepared.PageTexts(0);
    EXPECT_FALSE(Has(texts, u"E2"));
    EXPECT_TRUE(Has(texts, u"E3"));
    // Nine rows less the one left out: the count follows printed details, not records read.
    EXPECT_TRUE(Has(texts, u"Detail rows: 8"));
}

TEST(Layout, EmptyDataPrintsHeaderSummaryAndFooterOrNoPage) {
    // Without Fill there are no rows, so neither group headers nor details appear, while the
    // summary still prints its count of 0.
    GroupedReport g;
    const PreparedReport& prepared = g.report.PrepareReport();
    ASSERT_EQ(prepared.PageCount(), 1);
    EXPECT_EQ(BandKinds(*prepared.GetPage(0)),
              (std::vector{BandKind::PageHeader, BandKind::ReportSummary, BandKind::PageFooter}));
    EXPECT_TRUE(Has(prepared.PageTexts(0), u"Detail rows: 0"));

    // With this off, an empty report gives no pages at all, instead of one with only header,
    // summary and footer.
    g.report.printIfEmpty = false;
    EXPECT_EQ(g.report.PrepareReport().PageCount(), 0);
}

TEST(Layout, PageNumbersTotalsAndAppendedPreparation) {
    GroupedReport g;
    g.Fill(30);
    auto& footer = *g.report.FindBand(u"PageFooter");
    // Ends exactly at the printable edge, 150 + 45.9 = 195.9, and is still printed.
    footer.AddText(u"Of", {150, 0, 45.9, 4}, u"[Page#] of [TotalPages#]");
    footer.AddText(u"Total", {120, 0, 30, 4}, u"[DetailTotal] rows");
    // Starts at 196, just past the 195.9 edge, so it is left out of every page.
    footer.AddText(u"Beyond", {196, 0, 20, 4}, u"beyond the edge");
    const int pages = g.report.PrepareReport().PageCount();
    // The first page already shows the final page count, which is known only once the last page is
    // laid out. The row total beside it is likewise the whole report's 90, not the count so far.
    EXPECT_TRUE(Has(g.report.Prepared().PageTexts(0), u"1 of " + rtl::IntToStr(pages)));
    EXPECT_TRUE(Has(g.report.Prepared().PageTexts(0), u"90 rows"));
    EXPECT_EQ(CountAcrossPages(g.report.Prepared(), u"beyond the edge"), 0u);
    EXPECT_TRUE(Has(g.report.Prepared().PageTexts(pages - 1),
                    rtl::IntToStr(pages) + u" of " + rtl::IntToStr(pages)));

    // Passing false keeps the earlier pages and adds the new ones after them, and page numbers run
    // on: the first added page, at index `pages`, is number pages + 1. Passing true starts again
    // from none.
    g.report.PrepareReport(false);
    ASSERT_EQ(g.report.Prepared().PageCount(), 2 * pages);
    EXPECT_TRUE(Has(g.report.Prepared().PageTexts(pages), u"Página: " + rtl::IntToStr(pages + 1)));
    EXPECT_EQ(g.report.PrepareReport(true).PageCount(), pages);
}

TEST(Layout, VariablesComeFromTheGetValueEventOrTheirStoredValue) {
    GroupedReport g;
    g.report.AddVariable(u"gStored", u"Globals", rtl::Variant(u"kept"));
    std::vector<rtl::String> asked;
    // A copy of the fixture's handler, taken before it is replaced, so the wrapper can note each
    // name and still answer gProgram.
    auto answer = g.report.onGetValue;
    g.report.onGetValue = [&](const rtl::String& name, rtl::Variant& value) {
        asked.push_back(name);
        answer(name, value);
    };
    auto& footer = *g.report.FindBand(u"PageFooter");
    footer.AddText(u"Stored", {120, 0, 30, 4}, u"[gStored]");
    // The angle brackets make an empty value visible: a variable that neither the event nor a
    // stored value fills prints as "<>".
    footer.AddText(u"Unanswered", {150, 0, 30, 4}, u"<[gUnused]>");
    const auto texts = g.report.PrepareReport().PageTexts(0);
    EXPECT_TRUE(Has(texts, u"Program: Prog"));
    EXPECT_TRUE(Has(texts, u"kept"));
    EXPECT_TRUE(Has(texts, u"<>"));
    EXPECT_TRUE(Has(asked, u"gProgram"));
    EXPECT_TRUE(Has(asked, u"gUnused"));
}

TEST(Layout, DesignErrorsNameWhatIsMissing) {
    struct Case {
        const char16_t* text;
        const char* named;
    };
    // The first text names a variable nobody declared, the second a data set nobody added. Each
    // case takes a new report so that one bad text cannot cause the other's error.
    for (const Case& c : {Case{u"[gMissing]", "gMissing"}, Case{u"[Nope.\"x\"]", "Nope"}}) {
        GroupedReport g;
        g.report.FindBand(u"PageFooter")->AddText(u"Bad", {150, 0, 30, 4}, c.text);
        try {
            // The error belongs to the preparation: adding the text is outside the try, so an
            // exception there would fail the test.
            g.report.PrepareReport();
            ADD_FAILURE() << "no error for " << c.named;
        } catch (const EReportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

TEST(Layout, DateAndTimeAreThoseOfThePreparation) {
    GroupedReport g;
    // A fixed clock makes the expected text exact: day before month, two digits each, and hours up
    // to 24.
    g.report.clock = [] { return rtl::DateTime::FromParts(2024, 3, 5, 14, 7, 9); };
    g.report.FindBand(u"PageHeader")->AddText(u"When", {120, 6, 60, 4}, u"[Date] [Time]");
    EXPECT_TRUE(Has(g.report.PrepareReport().PageTexts(0), u"05/03/2024 14:07:09"));
}

TEST(Layout, GrowingBandStretchesAndShiftsObjects) {
    TableDataSet data(u"D", {u"name"});
    // A run of 60 letters without a blank, wider than the 40 mm box, followed by more words, so
    // the wrapped text needs at least three lines.
    data.AddRow({rtl::Variant(rtl::String(u"word ")
                                  .append(rtl::String(60, u'x'))
                                  .append(u" and a few more words that need another line"))});
    Report report;
    report.AddDataSet(data);
    auto& band = report.AddMasterData(u"Detail", 20, u"D");
    band.canGrow = true;
    auto& name = band.AddText(u"Name", {0, 3, 40, 5}, u"[D.name]");
    name.stretch = StretchMode::ActualHeight;
    // Below spans 10 to 50 mm and so lies under Name, which spans 0 to 40; it must move down as
    // Name grows. Aside starts at 100, under nothing that grows, so the same flag leaves it in
    // place.
    band.AddText(u"Below", {10, 9, 40, 4}, u"below").shiftDown = true;
    band.AddText(u"Aside", {100, 9, 40, 4}, u"aside").shiftDown = true;
    band.AddText(u"Full", {60, 0, 30, 4}, u"full").stretch = StretchMode::MaxHeight;

    const PreparedReport& prepared = report.PrepareReport();
    // A copy, so the item references below do not depend on the report's own pages, which the
    // second preparation replaces.
    const Page page = *prepared.GetPage(0);
    ASSERT_EQ(page.texts.size(), 4u);
    const TextItem& grown = page.texts[0];
    const TextItem& below = page.texts[1];
    const TextItem& aside = page.texts[2];
    const TextItem& full = page.texts[3];
    // The text was designed 5 mm high; what exceeds that is the distance Below has to move.
    const double growth = grown.h - 5;
    const rtl::StringView grownText = page.Text(grown);
    EXPECT_GE(std::count(grownText.begin(), grownText.end(), u'\n'), 2);
    EXPECT_GT(growth, 5);
    EXPECT_NEAR(below.y - 10, 9 + growth, 0.01);
    EXPECT_NEAR(aside.y - 10, 9, 0.01);
    const BandSpan& span = page.bands.at(0);
    EXPECT_NEAR(span.height, below.y - 10 + below.h, 0.01);  // the shifted text's bottom
    // MaxHeight reaches the bottom of the band as grown, so it can be settled only after the other
    // texts have set the band's height.
    EXPECT_NEAR(full.y + full.h, span.top + span.height, 0.01);

    // A band that may not grow overrides its objects' stretch modes: the text keeps its 5 mm and a
    // single line, and the band its 20 mm.
    band.canGrow = false;
    const PreparedReport& fixed = report.PrepareReport();
    const Page fixedPage = *fixed.GetPage(0);
    const TextItem& cut = fixedPage.texts[0];
    EXPECT_EQ(cut.h, 5);
    EXPECT_EQ(fixedPage.Text(cut).find(u'\n'), rtl::StringView::npos);
    EXPECT_EQ(fixedPage.bands.at(0).height, 20);
}

TEST(Layout, PicturesKeepTheirAspectCentredAndAreStoredOnce) {
    GroupedReport g;
    g.Fill(30);
    TableDataSet company(u"Company", {u"logo"});
    // Twice as wide as high, in a box of 40 by 25: the width limits it, so it prints 40 by 20 and
    // the 5 mm left over are split, 2.5 above and 2.5 below.
    company.AddRow({rtl::Variant(MakePng(200, 100))});
    g.report.AddDataSet(company);
    auto& header = *g.report.FindBand(u"PageHeader");
    auto& logo = header.AddPicture(u"Logo", {100, 0, 40, 25});
    logo.dataSet = u"Company";
    logo.field = u"logo";

    const PreparedReport& prepared = g.report.PrepareReport();
    ASSERT_GE(prepared.PageCount(), 2);
    // The header prints the logo on each page, yet all pages share one stored image.
    EXPECT_EQ(prepared.ImageCount(), 1u);
    for (int p = 0; p < prepared.PageCount(); ++p) {
        const Page& page = *prepared.GetPage(p);
        ASSERT_EQ(page.images.size(), 1u);
        const ImageItem& im = page.images[0];
        EXPECT_NEAR(im.x, 110, 0.01);
        EXPECT_NEAR(im.w, 40, 0.01);
        EXPECT_NEAR(im.h, 20, 0.01);
        EXPECT_NEAR(im.y, 10 + 2.5, 0.01);
    }

    // A data set of the same name takes the place of the earlier one. Bytes that are no image
    // leave the picture out without stopping the preparation.
    TableDataSet broken(u"Company", {u"logo"});
    broken.AddRow({rtl::Variant(rtl::Blob{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'})});
    g.report.AddDataSet(broken);
    EXPECT_TRUE(g.report.PrepareReport().GetPage(0)->images.empty());
}

TEST(Layout, GroupFootersPrintTheGroupThatEndedAndTheirEventsSeeItsLastRecord) {
    TableDataSet rows(u"Rows", {u"company", u"unit", u"code"});
    // Unit 20 occurs in both companies, so between E3 and E4 only the company changes. The inner
    // group must end and start again there, although its own value stays the same.
    for (auto [company, unit, code] : {std::tuple{1, 10, u"E1"}, std::tuple{1, 10, u"E2"},
                                       std::tuple{1, 20, u"E3"}, std::tuple{2, 20, u"E4"}}) {
        rows.AddRow({rtl::Variant(int32_t{company}), rtl::Variant(int32_t{unit}),
                     rtl::Variant(rtl::String(code))});
    }
    Report report;
    report.AddDataSet(rows);
    report.AddVariable(u"LastCode", u"Test");
    report.onGetValue = [&rows](const rtl::String& name, rtl::Variant& value) {
        // There is a value to give only while the data set stands on a record.
        if (name == u"LastCode" && !rows.Eof()) {
            value = rows.Value(u"code");
        }
    };
    report.AddGroupHeader(u"CompanyHeader", 5, u"company")
        .AddText(u"Company", {0, 0, 100, 5}, u"Company [Rows.company]");
    report.AddGroupHeader(u"UnitHeader", 5, u"unit")
        .AddText(u"Unit", {0, 0, 100, 5}, u"Unit [Rows.unit]");
    report.AddMasterData(u"Detail", 5, u"Rows").AddText(u"Code", {0, 0, 100, 5}, u"[Rows.code]");
    // Footers are added outer group first, in the same order as the headers, but they print inner
    // first.
    report.AddBand(BandKind::GroupFooter, u"CompanyFooter", 5)
        .AddText(u"CompanyEnd", {0, 0, 100, 5}, u"End of company [Rows.company] at [LastCode]");
    Band& unitFooter = report.AddBand(BandKind::GroupFooter, u"UnitFooter", 5);
    unitFooter.AddText(u"UnitEnd", {0, 0, 100, 5}, u"End of unit [Rows.unit] at [Rows.code]");
    std::vector<rtl::String> seenByEvent;
    // When the event runs, the data set must show the last record of the group that ended, though
    // finding that end took a look at the next one.
    unitFooter.beforePrint = [&rows, &seenByEvent](Band&, bool&) {
        seenByEvent.push_back(rows.Value(u"code").AsString());
    };

    const PreparedReport& prepared = report.PrepareReport();
    ASSERT_EQ(prepared.PageCount(), 1);
    // At E4 the unit's footer prints, then the company's, both with E3's values; only then come
    // the headers for company 2 and its unit 20. The end of the data closes both groups the same
    // way at E4.
    EXPECT_EQ(prepared.PageTexts(0),
              (std::vector<rtl::String>{
                  u"Company 1", u"Unit 10", u"E1", u"E2", u"End of unit 10 at E2", u"Unit 20",
                  u"E3", u"End of unit 20 at E3", u"End of company 1 at E3", u"Company 2",
                  u"Unit 20", u"E4", u"End of unit 20 at E4", u"End of company 2 at E4"}));
    EXPECT_EQ(seenByEvent, (std::vector<rtl::String>{u"E2", u"E3", u"E4"}));
}
