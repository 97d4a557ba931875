// Outputs read back as their reader sees them: PDF through poppler, the
// printer's PDF, text, CSV, HTML, page bitmaps and the preview.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/reportengine/Errors.h"
#include "platform/vcl/Services.h"
#include "tests/platform/reportengine/ReportTestSupport.h"
#include "tests/support/Regional.h"

using namespace report;
using namespace report_test;
namespace fs = std::filesystem;

namespace {

// Prepares one grouped report and sends it through each output, then reads the result back with
// outside tools or by parsing the bytes and compares it with the data that went in. The fixture
// fills the report, adds a logo from a one-row data set and makes a folder to write in; the tests
// change rows, bands or columns first and prepare afterwards, since an output shows the report as
// it was when prepared. Regional settings and the vcl services are shared by the whole process, so
// they are set before each test and put back after it.
class Outputs : public ::testing::Test {
  protected:
    void SetUp() override {
        // Decimal point and thousands comma are fixed here, so that expected numbers such as
        // "33.33 %" don't depend on the settings of the machine.
        rtl::OverrideRegionalSettings({u'.', u','});
        g.Fill(30);
        // The pixel size, 200 by 100, is what the PDF test later expects from pdfimages: the
        // embedded picture keeps its own pixels whatever its frame of 40 by 12 mm.
        company.AddRow({rtl::Variant(MakePng(200, 100))});
        g.report.AddDataSet(company);
        auto& logo = g.report.FindBand(u"PageHeader")->AddPicture(u"Logo", {100, 0, 40, 12});
        logo.dataSet = u"Company";
        logo.field = u"logo";
        dir = TempDir();
        // Clears what earlier tests left in the services; the preview test counts on finding
        // exactly one shown report.
        vcl::Services().Reset();
    }
    void TearDown() override {
        rtl::ResetRegionalSettings();
        vcl::Services().Reset();
    }

    // Each call prepares the report again, so changes to the data, an event or the columns count
    // from the next call on. The CSV test relies on this when it sets dataColumns between two
    // calls.
    const PreparedReport& Prepared() { return g.report.PrepareReport(); }
    std::string PdfText(const fs::path& pdf) { return testing_support::PdfText(pdf.string()); }

    GroupedReport g;
    TableDataSet company{u"Company", {u"logo"}};
    fs::path dir;
};

// Answers the overwrite question with a fixed answer, no unless a test changes it, and keeps the
// paths it was asked about, so a test can check both that the question came and for which file.
class Declining : public IOverwrite {
  public:
    bool ConfirmOverwrite(const rtl::String& path) override {
        asked.push_back(path);
        return answer;
    }
    bool answer = false;
    std::vector<rtl::String> asked;
};

void WriteText(const fs::path& path, const std::string& text) {
    // Binary mode keeps the bytes as given, so a later comparison with the file's content is
    // exact.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST_F(Outputs, PdfShowsTextsMetadataAndOneSharedLogo) {
    REQUIRE_TOOL("pdftotext");
    REQUIRE_TOOL("pdfinfo");
    REQUIRE_TOOL("pdfimages");
    const PreparedReport& prepared = Prepared();
    const fs::path pdf = dir / "list.pdf";
    ASSERT_TRUE(ExportPdf(prepared, rtl::FromUtf8(pdf.string())));

    const std::string text = PdfText(pdf);
    for (const char* expected : {"Unit list", "Página: 1", "Página: 2", "10 Unit 10", "Employee 45",
                                 "33.33 %", "Detail rows: 90", "Program: Prog", "User: U7"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
    // A second match would mean that the group's heading was printed again.
    EXPECT_EQ(CountOf(text, "20 Unit 20"), 1u);
    // pdftotext ends every page with a form feed, the last one too, so their number is the page
    // count.
    EXPECT_EQ(CountOf(text, "\f"), static_cast<size_t>(prepared.PageCount()));

    const std::string info = testing_support::PdfInfo(pdf.string());
    // pdfinfo pads its labels to a fixed column, so the spaces belong to the expected text; the
    // line end makes sure nothing follows the value.
    EXPECT_NE(info.find("Author:          FastReport\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Subject:         FastReport PDF export\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Unit list\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         FastReport\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           " + std::to_string(prepared.PageCount()) + "\n"),
              std::string::npos);
    EXPECT_NE(info.find("Encrypted:       no"), std::string::npos);

    // One image per page, all the same embedded object.
    std::istringstream images(testing_support::RunTool({"pdfimages", "-list", pdf.string()}));
    std::string line;
    // The list starts with two heading lines, the column titles and a rule of dashes; both are
    // dropped before the rows are counted.
    std::getline(images, line);
    std::getline(images, line);
    std::set<std::string> objects;
    int listed = 0;
    while (std::getline(images, line)) {
        std::istringstream fields(line);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
        // The columns are read in order to reach the eleventh, the object number. Rows with the
        // same number draw the same embedded image, which is why the set must end with one element
        // however many pages there are.
        fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >>
            object;
        EXPECT_EQ(width, "200");
        EXPECT_EQ(height, "100");
        objects.insert(object);
        ++listed;
    }
    EXPECT_EQ(listed, prepared.PageCount());
    EXPECT_EQ(objects.size(), 1u);
}

TEST_F(Outputs, OverwriteRuleAndFailuresLeaveExistingFiles) {
    const PreparedReport& prepared = Prepared();
    const fs::path pdf = dir / "old.pdf";
    const rtl::String path = rtl::FromUtf8(pdf.string());
    WriteText(pdf, "old");

    Declining declining;
    PdfExportOptions prompt;
    prompt.overwritePrompt = true;
    prompt.overwrite = &declining;
    // Declined: the export returns false instead of throwing, asks once, and the old content
    // stays.
    EXPECT_FALSE(ExportPdf(prepared, path, prompt));
    EXPECT_EQ(declining.asked, std::vector<rtl::String>{path});
    EXPECT_EQ(ReadFile(pdf), "old");

    prompt.overwrite = nullptr;
    // A prompt is wanted but there is nobody to ask. That is an error, not a silent yes, and the
    // file is still untouched.
    EXPECT_THROW(ExportPdf(prepared, path, prompt), EReportError);
    EXPECT_EQ(ReadFile(pdf), "old");

    declining.answer = true;
    prompt.overwrite = &declining;
    // With the answer yes, the text export follows the same prompt settings and replaces the file.
    // It writes text under a .pdf name: the function called sets the format, not the extension.
    EXPECT_TRUE(ExportText(prepared, path, {prompt}));
    EXPECT_NE(ReadFile(pdf).find("Unit list"), std::string::npos);

    WriteText(pdf, "old");
    EXPECT_TRUE(ExportPdf(prepared, path));  // no prompt: replaced silently
    EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");

    // Two targets that can't be opened for writing, a file in a folder that doesn't exist and a
    // path that is itself a folder, are both reported as EReportError.
    EXPECT_THROW(ExportPdf(prepared, rtl::FromUtf8((dir / "missing" / "x.pdf").string())),
                 EReportError);
    EXPECT_THROW(ExportCsv(prepared, rtl::FromUtf8(dir.string())), EReportError);
}

TEST_F(Outputs, PrintingOnLandscapePaperKeepsEveryRowAndFooter) {
    REQUIRE_TOOL("pdftotext");
    REQUIRE_TOOL("pdfinfo");
    const PreparedReport& prepared = Prepared();
    const fs::path pdf = dir / "landscape.pdf";
    PrintOptions options;
    options.outputFile = rtl::FromUtf8(pdf.string());
    options.orientation = Orientation::Landscape;
    int lastProgress = 0;
    // The callback keeps the last count it was given, which must be the full page count once
    // printing is over.
    options.progress = [&](int done, int) { lastProgress = done; };
    Print(prepared, options);
    EXPECT_EQ(lastProgress, prepared.PageCount());

    const std::string info = testing_support::PdfInfo(pdf.string());
    // Letter paper on its side: 11 by 8.5 inches at 72 points each gives 792 by 612.
    EXPECT_NE(info.find("Page size:       792 x 612 pts (letter)"), std::string::npos) << info;
    const std::string text = PdfText(pdf);
    for (int row = 1; row <= 90; ++row) {
        // The name is counted with the character after it, a line end or a space, because
        // "Employee 1" alone would also match "Employee 10". The two counts together must be one:
        // zero is a lost row, two a repeated one.
        EXPECT_EQ(CountOf(text, "Employee " + std::to_string(row) + "\n") +
                      CountOf(text, "Employee " + std::to_string(row) + " "),
                  1u)
            << row;
    }
    EXPECT_EQ(CountOf(text, "Program: Prog"), static_cast<size_t>(prepared.PageCount()));
    EXPECT_NE(text.find("Detail rows: 90"), std::string::npos);

    // With the output file cleared the job goes to the named printer, and a name that no printer
    // has must throw.
    options.outputFile.clear();
    options.printerName = u"No Such Printer 42";
    EXPECT_THROW(Print(prepared, options), EReportError);
}

TEST_F(Outputs, PrintingSendsTheRangeCopiesCollationAndOrderAskedFor) {
    REQUIRE_TOOL("pdftotext");
    const PreparedReport& prepared = Prepared();
    // The range below is pages 2 to 3, so the report needs at least three pages for the cases to
    // mean anything.
    ASSERT_GE(prepared.PageCount(), 3);
    struct Case {
        bool collate;
        bool reverse;
        std::vector<int> pages;
    };
    // Pages 2 and 3 in two copies: collated gives whole sets, 2 3 2 3; uncollated repeats each
    // page, 2 2 3 3; collated and reversed turns each set round, 3 2 3 2.
    const Case cases[] = {
        {true, false, {2, 3, 2, 3}}, {false, false, {2, 2, 3, 3}}, {true, true, {3, 2, 3, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.collate) + std::to_string(c.reverse));
        const fs::path pdf = dir / "range.pdf";
        PrintOptions options;
        options.outputFile = rtl::FromUtf8(pdf.string());
        options.fromPage = 2;
        options.toPage = 3;
        options.copies = 2;
        options.collate = c.collate;
        options.reverse = c.reverse;
        Print(prepared, options);
        EXPECT_EQ(CountOf(PdfText(pdf), "\f"), c.pages.size());
        for (size_t i = 0; i < c.pages.size(); ++i) {
            const int sheet = static_cast<int>(i) + 1;
            // Each sheet is read alone and known by the page number printed on it. That number is
            // the report's own, so the first sheet of this range says 2, not 1.
            EXPECT_NE(testing_support::PdfText(pdf.string(), sheet, sheet)
                          .find("Página: " + std::to_string(c.pages[i])),
                      std::string::npos)
                << "sheet " << sheet;
        }
    }
    // PrintSequence counts pages from 0 and includes the last one, while the options' fromPage and
    // toPage count from 1.
    EXPECT_EQ(PrintSequence(0, 1, 1, true, false), (std::vector<int>{0, 1}));

    PrintOptions outside;
    outside.outputFile = rtl::FromUtf8((dir / "outside.pdf").string());
    outside.fromPage = 2;
    // One page past the end. The range is refused before any output is made, so no file may be
    // left behind.
    outside.toPage = prepared.PageCount() + 1;
    EXPECT_THROW(Print(prepared, outside), EReportError);
    EXPECT_FALSE(fs::exists(dir / "outside.pdf"));
}

TEST_F(Outputs, TextPlacesTextsInLinesByPosition) {
    const PreparedReport& prepared = Prepared();
    const std::string text = RenderText(prepared);
    // Here the form feed stands between pages, hence one fewer than the pages, unlike in
    // pdftotext's output.
    EXPECT_EQ(CountOf(text, "\f"), static_cast<size_t>(prepared.PageCount() - 1));
    std::istringstream lines(text);
    std::string line;
    bool detailSeen = false;
    bool headerSeen = false;
    while (std::getline(lines, line)) {
        // The space after the code keeps E10 to E19 from matching.
        if (line.find("E1 ") == 0) {
            detailSeen = true;
            const size_t name = line.find("Employee 1");
            const size_t pct = line.find("33.33 %");
            ASSERT_NE(name, std::string::npos) << line;
            ASSERT_NE(pct, std::string::npos) << line;
            EXPECT_EQ(name, 15u);     // 30 mm at 2 mm per column
            // "33.33 %" has seven characters, so it starts at column 91 and ends at 98, which is
            // 196 mm at 2 mm per column.
            EXPECT_EQ(pct + 7, 98u);  // right-aligned to the 196 mm edge
        }
        if (line.find("Unit list") == 0) {
            headerSeen = true;
            EXPECT_NE(line.find("Página: 1"), std::string::npos) << line;
        }
    }
    // The checks inside the loop run just for matching lines; without these flags a text lacking
    // those lines would pass.
    EXPECT_TRUE(detailSeen);
    EXPECT_TRUE(headerSeen);
}

TEST_F(Outputs, CsvIsTheDataOneLinePerDetailWithoutPageFurniture) {
    // One row with a quote, a comma and accented letters tries the quoting and the encoding
    // together.
    g.rows.AddRow({rtl::Variant(int32_t{30}), rtl::Variant(u"Unit 30"), rtl::Variant(u"E\"91"),
                   rtl::Variant(u"Núñez, Ana"), rtl::Variant(12.5)});
    // A detail left out by its event is no row of the data either.
    g.report.FindBand(u"Detail")->beforePrint = [&](Band&, bool& print) {
        print = g.rows.Value(u"code").AsString() != u"E2";
    };
    CsvExportOptions plain;
    plain.style = rtl::CsvStyle::Plain;
    const std::string csv = RenderCsv(Prepared(), plain);
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    std::vector<std::string> lines;
    // Starts at 3 to skip the UTF-8 mark and cuts at each CR LF; a last line without its ending
    // fails the assertion.
    for (size_t at = 3; at < csv.size();) {
        const size_t end = csv.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(csv.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 1u + 90u);  // 91 rows, one left out
    EXPECT_EQ(lines[0], "unit,unitName,code,name,pct");
    // The percentage is the full value of 100 / 3 as a double, not the rounded "33.33 %" printed
    // on the page.
    EXPECT_EQ(lines[1], "10,Unit 10,E1,Employee 1,33.333333333333336");
    EXPECT_EQ(lines[2], "10,Unit 10,E3,Employee 3,33.333333333333336");
    // Quotes inside a field are doubled and the field is quoted. The literal is split before "ez"
    // because a hex escape takes in every hex digit that follows, and e is one.
    EXPECT_EQ(lines.back(),
              "30,Unit 30,\"E\"\"91\",\"N\xC3\xBA\xC3\xB1"
              "ez, Ana\",12.5");
    EXPECT_EQ(csv.find("Página"), std::string::npos);
    EXPECT_EQ(csv.find("Detail rows"), std::string::npos);

    // The design's own columns and their kinds. The regional form, the
    // default, is the plain one where the decimal separator is a point;
    // where it is a comma, ';' between fields and the decimal comma in the
    // number columns. Latin-1 takes no mark.
    g.report.dataColumns = {{u"Código", u"Rows", u"code"},
                            {u"Nombre", u"Rows", u"name"},
                            {u"Porcentaje", u"Rows", u"pct", CellKind::Percent}};
    const std::string columns = RenderCsv(Prepared(), plain);
    EXPECT_NE(columns.find("\r\nE1,Employee 1,33.333333333333336\r\n"), std::string::npos);
    {
        // Ends with its block, so the comma settings that follow don't overlap with it.
        const testing_support::RegionalScope point(u'.', u',');
        EXPECT_EQ(RenderCsv(Prepared()), columns);
    }
    // Lasts to the end of the test, so the Latin-1 output below also has ';' between fields and
    // the decimal comma.
    const testing_support::RegionalScope comma(u',', u'.');
    const std::string regional = RenderCsv(Prepared());
    EXPECT_TRUE(
        regional.starts_with("\xEF\xBB\xBF"
                             "C\xC3\xB3"
                             "digo;Nombre;Porcentaje\r\nE1;Employee 1;33,333333333333336\r\n"));
    EXPECT_NE(regional.find("\r\n\"E\"\"91\";N\xC3\xBA\xC3\xB1"
                            "ez, Ana;12,5\r\n"),
              std::string::npos)
        << "a comma is no separator there";
    CsvExportOptions options;
    options.encoding = TextEncoding::Latin1;
    const std::string latin = RenderCsv(Prepared(), options);
    EXPECT_TRUE(
        latin.starts_with("C\xF3"
                          "digo;Nombre;Porcentaje\r\nE1;Employee 1;33,33"));
    const fs::path file = dir / "data.csv";
    // Prepared() here gives the report from the last preparation without running it again, and the
    // file must hold the same bytes as the rendered string.
    ASSERT_TRUE(ExportCsv(g.report.Prepared(), rtl::FromUtf8(file.string()), options));
    EXPECT_EQ(ReadFile(file), latin);
}

TEST_F(Outputs, HtmlIsOneLatin1DocumentWithEveryPage) {
    g.rows.AddRow({rtl::Variant(int32_t{30}), rtl::Variant(u"Unit 30"), rtl::Variant(u"E91"),
                   rtl::Variant(u"Ana <b> & € Núñez"), rtl::Variant(1.0)});
    const PreparedReport& prepared = Prepared();
    const std::string html = RenderHtml(prepared);
    EXPECT_NE(html.find("charset=ISO-8859-1"), std::string::npos);
    EXPECT_EQ(CountOf(html, "<div class=\"page\""), static_cast<size_t>(prepared.PageCount()));
    EXPECT_NE(html.find("P\xE1gina: 1"), std::string::npos);
    // Markup characters are escaped, and the euro sign, which Latin-1 lacks, becomes the numeric
    // reference 8364, its code point U+20AC. The accented letters do exist in Latin-1 and stay
    // single bytes.
    EXPECT_NE(html.find("Ana &lt;b&gt; &amp; &#8364; N\xFA\xF1"
                        "ez"),
              std::string::npos);
    EXPECT_NE(html.find("a{font-family:'Arial';font-size:12pt}"), std::string::npos);
    // The logo is on every page, but its data is embedded once.
    EXPECT_EQ(CountOf(html, "data:image/png;base64,"), 1u);
    EXPECT_EQ(html.find("href="), std::string::npos);

    const fs::path file = dir / "list.html";
    ASSERT_TRUE(ExportHtml(prepared, rtl::FromUtf8(file.string())));
    EXPECT_EQ(ReadFile(file), html);
}

// NUL and a right-to-left override (which would show "Ana" + "exe.gnp" as
// "Anapng.exe") are left out of a name the same way in every output.
TEST_F(Outputs, HiddenControlsInANameAreLeftOutOfEveryOutput) {
    REQUIRE_TOOL("pdftotext");
    REQUIRE_TOOL("unzip");
    // The length, 13, is given because a NUL would otherwise end the text after "Ana". Without the
    // two hidden characters 11 remain: "Anaxexe.gnp".
    g.rows.AddRow({rtl::Variant(int32_t{30}), rtl::Variant(u"Unit 30"), rtl::Variant(u"E91"),
                   rtl::Variant(rtl::String(u"Ana\0x\u202Eexe.gnp", 13)), rtl::Variant(1.0)});
    const PreparedReport& prepared = Prepared();
    const fs::path pdf = dir / "list.pdf";
    ASSERT_TRUE(ExportPdf(prepared, rtl::FromUtf8(pdf.string())));
    const fs::path xlsx = dir / "list.xlsx";
    ASSERT_TRUE(ExportXlsx(prepared, rtl::FromUtf8(xlsx.string())));
    std::string cells;
    for (const auto& row : testing_support::XlsxSheet(xlsx.string())) {
        for (const auto& cell : row) {
            // The line end keeps neighbouring cells apart, so the name can't be found by joining
            // two of them.
            cells += cell.value + "\n";
        }
    }
    HtmlExportOptions utf8;
    // In UTF-8 a leftover override would appear as its own bytes, which the search below looks
    // for; in Latin-1 it could hide as a numeric reference.
    utf8.encoding = TextEncoding::Utf8;
    const std::pair<const char*, std::string> outputs[] = {
        {"pdf", PdfText(pdf)},
        {"text", RenderText(prepared)},
        {"html", RenderHtml(prepared, utf8)},
        {"csv", RenderCsv(prepared)},
        {"xlsx", cells},
    };
    for (const auto& [what, text] : outputs) {
        SCOPED_TRACE(what);
        EXPECT_NE(text.find("Anaxexe.gnp"), std::string::npos);
        EXPECT_EQ(text.find('\0'), std::string::npos);
        EXPECT_EQ(text.find("\u202E"), std::string::npos);
    }
}

TEST_F(Outputs, PageBitmapDrawsTheLogo) {
    const PreparedReport& prepared = Prepared();
    const ImageItem im = prepared.GetPage(0)->images.at(0);
    const PageBitmap bitmap = RenderPageBitmap(prepared, 0, 96);
    // Positions are in millimetres: at 96 dots per inch one is about 3.78 pixels, so the logo's
    // half width of 20 mm is some 75 pixels.
    const double k = 96 / 25.4;
    const int x = static_cast<int>((im.x + im.w / 2) * k);
    const int y = static_cast<int>((im.y + im.h / 2) * k);
    // Pixels are stored row after row, so the index is y times the width plus x. The mask then
    // drops the top byte and compares the colour alone.
    const uint32_t pixel = bitmap.pixels.at(static_cast<size_t>(y * bitmap.width + x));
    EXPECT_EQ(pixel & 0xFFFFFF, 0xC81E1Eu);
    // Pixel (5, 5), little more than a millimetre from the corner, is bare paper and must be
    // white.
    EXPECT_EQ(bitmap.pixels.at(static_cast<size_t>(5 * bitmap.width + 5)) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(Outputs, PreviewGetsThePagesCommandsAndExports) {
    ExportFilter pdf;
    pdf.name = u"PDF";
    g.report.exports.push_back(pdf);
    g.report.preview.commands = kAllPreviewCommands & ~static_cast<uint32_t>(PreviewCommand::Edit);

    // No preview window has been set, so the report goes to the default preview service, which
    // records what it was shown.
    g.report.ShowReport();
    const auto& shown = vcl::Services().DefaultReportPreview().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, u"Unit list");
    EXPECT_EQ(shown[0].pageCount, g.report.Prepared().PageCount());
    EXPECT_EQ(shown[0].commands.size(), 11u);
    EXPECT_EQ(shown[0].commands.front(), u"print");
    EXPECT_EQ(shown[0].commands.back(), u"quick export");

    HeadlessPreview headless;
    // The headless window is a local object set by address, so it is taken out again right after
    // the call; otherwise later reports would go to an object that no longer exists.
    SetPreviewWindow(&headless);
    g.report.ShowReport();
    SetPreviewWindow(nullptr);
    EXPECT_EQ(headless.ShowCount(), 1);
    EXPECT_EQ(headless.PageCount(), g.report.Prepared().PageCount());
    EXPECT_EQ(headless.ZoomPercent(), 100);
    EXPECT_TRUE(headless.Offers(PreviewCommand::QuickExport));
    EXPECT_FALSE(headless.Offers(PreviewCommand::Edit));
    EXPECT_EQ(headless.PageTexts(0).at(1), u"Página: 1");

    // Cleared so that the title and position checked below come from this export.
    vcl::Services().DefaultProgress().Reset();
    const fs::path file = dir / "preview.pdf";
    // The index refers to the report's list of exports, which holds just the PDF filter; index 1
    // is past its end and throws below.
    ASSERT_TRUE(headless.Export(0, rtl::FromUtf8(file.string())));
    EXPECT_TRUE(fs::file_size(file) > 0);
    const auto& progress = vcl::Services().DefaultProgress();
    // When the export is over, the progress is closed but still has its title and last position,
    // which equals the page count.
    EXPECT_FALSE(progress.Active());
    EXPECT_EQ(progress.Title(), u"Unit list");
    EXPECT_EQ(progress.Position(), headless.PageCount());
    EXPECT_THROW(headless.Export(1, u"x.pdf"), EReportError);
}
