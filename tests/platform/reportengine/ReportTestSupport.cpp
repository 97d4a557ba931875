/*
 * Builds the small grouped report that the engine tests prepare, and reads back what comes out of
 * it. The constructor lays out bands over one in-memory table, and Fill then gives that table its
 * rows, so a test fills it before it prepares the report. Values reach the layout in two ways:
 * fields come from the table's current row, and variables come from a handler that reads members
 * of the fixture. The free functions provide files, pictures and counts for checking the output.
 */
#include "tests/platform/reportengine/ReportTestSupport.h"

#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/reportengine/Errors.h"

namespace report_test {

using report::BandKind;
using report::HAlign;
using report::RectMm;

rtl::Variant TableDataSet::Value(const rtl::String& field) const {
    // The first column whose name matches wins. The checked at() calls throw std::out_of_range
    // when the cursor is past the last row or a row is shorter than the column list; an unknown
    // name ends in the engine's own error.
    for (size_t c = 0; c < columns_.size(); ++c) {
        if (rtl::SameText(columns_[c], field)) {
            return rows_.at(current_).at(c);
        }
    }
    throw report::EReportError(u"No field " + field);
}

GroupedReport::GroupedReport() {
    report.title = u"Unit list";
    report.AddDataSet(rows);
    report.AddVariable(u"gProgram", u"Globals");
    report.AddVariable(u"gUser", u"Globals");
    report.AddVariable(u"gUnused", u"Globals");
    // The handler reads program and user at the moment it is called, so a test may change them
    // after construction. It captures this, so a copied fixture would still answer from the
    // original. Other names, gUnused among them, leave value as it came.
    report.onGetValue = [this](const rtl::String& name, rtl::Variant& value) {
        if (name == u"gProgram") {
            value = program;
        } else if (name == u"gUser") {
            value = user;
        }
    };

    auto& header = report.AddBand(BandKind::PageHeader, u"PageHeader", 20);
    header.AddText(u"Title", {0, 0, 120, 6}, u"[ReportTitle]").font.sizePt = 12;
    // Right-aligned boxes end where the rule ends: 150 + 45.9 and 160 + 35.9 both give 195.9.
    auto& page = header.AddText(u"PageNo", {150, 0, 45.9, 5}, u"Página: [Page#]");
    page.hAlign = HAlign::Right;
    header.AddLine(u"Rule", {0, 12, 195.9, 0}, 0.53);
    header.AddText(u"ColCode", {0, 14, 30, 5}, u"Code");
    header.AddText(u"ColName", {30, 14, 110, 5}, u"Name");
    header.AddText(u"ColPct", {160, 14, 35.9, 5}, u"Share").hAlign = HAlign::Right;

    auto& group = report.AddGroupHeader(u"UnitHeader", 6, u"unit");
    group.AddText(u"UnitLabel", {0, 0, 30, 5}, u"Unit:").font.style = report::kBold;
    group.AddText(u"UnitValue", {30, 0, 150, 5}, u"[Rows.\"unit\"] [Rows.\"unitName\"]")
        .font.style = report::kBold;

    auto& detail = report.AddMasterData(u"Detail", 5, u"Rows");
    detail.AddText(u"Code", {0, 0, 30, 5}, u"[Rows.code]");
    detail.AddText(u"Name", {30, 0, 110, 5}, u"[Rows.name]");
    auto& pct = detail.AddText(u"Pct", {160, 0, 35.9, 5});
    // The percent sign is a separate literal, so the number format applies to the field alone.
    pct.parts = {
        report::TextPart::Field(u"Rows", u"pct", report::NumberFormat::FloatSpec(u"%2.2f")),
        report::TextPart::Literal(u" %")};
    pct.hAlign = HAlign::Right;

    report.AddBand(BandKind::GroupFooter, u"UnitFooter", 0);

    auto& summary = report.AddBand(BandKind::ReportSummary, u"Summary", 6);
    summary.AddText(u"Count", {0, 0, 195.9, 5}, u"Detail rows: [Line#]").hAlign = HAlign::Right;

    auto& footer = report.AddBand(BandKind::PageFooter, u"PageFooter", 5);
    footer.AddText(u"Program", {0, 0, 60, 4}, u"Program: [gProgram]");
    footer.AddText(u"User", {60, 0, 60, 4}, u"User: [gUser]");
}

void GroupedReport::Fill(int perGroup) {
    const int units[] = {10, 20, 30};
    int code = 1;
    for (int unit : units) {
        // Codes run on across the units: Fill(2) gives E1 and E2 to unit 10, E3 and E4 to unit 20,
        // E5 and E6 to unit 30. Rows of one unit stay together, which the grouping on unit relies
        // on.
        for (int i = 0; i < perGroup; ++i, ++code) {
            rows.AddRow({rtl::Variant(int32_t{unit}), rtl::Variant(u"Unit " + rtl::IntToStr(unit)),
                         rtl::Variant(u"E" + rtl::IntToStr(code)),
                         rtl::Variant(u"Employee " + rtl::IntToStr(code)),
                         rtl::Variant(100.0 / 3)});
        }
    }
}

std::filesystem::path TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per process: the same case runs in both locale rounds at once.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "rrhh-report-tests" /
                                (std::string(info->test_suite_name()) + "." + info->name() + "." +
                                 std::to_string(getpid()));
    // Clears what an earlier process with the same id left behind. A second call within one test
    // would also delete the files of the first, so keep the returned path.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string, not an error.
    s << in.rdbuf();
    return s.str();
}

// Matches do not overlap: "aa" occurs once in "aaa", because the search resumes after the whole
// match. The needle must hold at least one character for the search to advance.
size_t CountOf(const std::string& haystack, const std::string& needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

rtl::Blob MakePng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return rtl::Blob(bytes.begin(), bytes.end());
}

std::vector<BandKind> BandKinds(const report::Page& page) {
    std::vector<BandKind> kinds;
    for (const auto& band : page.bands) {
        kinds.push_back(band.kind);
    }
    return kinds;
}

}  // namespace report_test
