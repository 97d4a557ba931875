// Design pieces: text templates, font mapping and how values become text.
#include <gtest/gtest.h>

#include "platform/reportengine/Errors.h"
#include "tests/platform/reportengine/ReportTestSupport.h"

using namespace report;
using namespace report_test;

// Checks three steps between a design and its printed text: splitting a template into parts,
// choosing an installed font family, and turning values into text. The template and font tests
// call their functions directly, while the value tests go through PrintedText, which prepares a
// report of one row and reads back the page's first text. Those tests set a RegionalScope first
// because the separators come from it: 1234.5 through the same mask gives 1,234.50% under one
// scope and 1.234,50% under the other.
TEST(TextTemplate, SplitsLiteralsAndReferences) {
    const auto parts = ParseTextTemplate(u"Página: [Page#] de [TotalPages#]");
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].kind, TextPart::Kind::Literal);
    EXPECT_EQ(parts[0].text, u"Página: ");
    EXPECT_EQ(parts[1].kind, TextPart::Kind::System);
    EXPECT_EQ(parts[1].system, SystemValue::PageNumber);
    EXPECT_EQ(parts[2].text, u" de ");
    EXPECT_EQ(parts[3].system, SystemValue::TotalPages);
}

// Each template must parse to exactly one part. Quotes around a field's name and blanks inside the
// brackets are dropped, and a bracket that never closes leaves the whole template a literal.
TEST(TextTemplate, ReferenceKinds) {
    struct Case {
        const char16_t* text;
        TextPart::Kind kind;
        const char16_t* dataSet;
        const char16_t* name;
    };
    const Case cases[] = {
        {u"[Data.\"cod_undi\"]", TextPart::Kind::Field, u"Data", u"cod_undi"},
        {u"[ Data.name ]", TextPart::Kind::Field, u"Data", u"name"},
        {u"[gStNomProg]", TextPart::Kind::Variable, u"", u"gStNomProg"},
        {u"[date]", TextPart::Kind::System, u"", u""},
        {u"open [bracket", TextPart::Kind::Literal, u"", u"open [bracket"},
    };
    for (const Case& c : cases) {
        const auto parts = ParseTextTemplate(c.text);
        ASSERT_EQ(parts.size(), 1u) << U8(c.text);
        EXPECT_EQ(parts[0].kind, c.kind) << U8(c.text);
        EXPECT_EQ(parts[0].dataSet, c.dataSet) << U8(c.text);
        // A system part is told by its kind, so the empty name in its row is only a filler and is
        // not compared.
        if (c.kind != TextPart::Kind::System) {
            EXPECT_EQ(parts[0].text, c.name) << U8(c.text);
        }
    }
}

// The lookup ignores case, and a family without a mapping, such as DejaVu Sans, comes back
// unchanged.
TEST(Fonts, DesignFamiliesMapToInstalledOnes) {
    EXPECT_EQ(MapFontFamily(u"Arial"), u"Liberation Sans");
    EXPECT_EQ(MapFontFamily(u"arial"), u"Liberation Sans");
    EXPECT_EQ(MapFontFamily(u"MS Sans Serif"), u"Liberation Sans");
    EXPECT_EQ(MapFontFamily(u"Times New Roman"), u"Liberation Serif");
    EXPECT_EQ(MapFontFamily(u"Courier New"), u"Liberation Mono");
    EXPECT_EQ(MapFontFamily(u"DejaVu Sans"), u"DejaVu Sans");
}

namespace {

// The one text a single detail prints for `value` through `parts`.
rtl::String PrintedText(const rtl::Variant& value, std::vector<TextPart> parts,
                        NumberFormat objectFormat = {}) {
    TableDataSet data(u"D", {u"v"});
    data.AddRow({value});
    Report report;
    report.AddDataSet(data);
    auto& detail = report.AddMasterData(u"Detail", 5, u"D");
    auto& text = detail.AddText(u"T", {0, 0, 100, 5});
    // The parts are set directly, not parsed from a template, so that each can carry its own
    // format.
    text.parts = std::move(parts);
    text.format = objectFormat;
    return report.PrepareReport().PageTexts(0).at(0);
}

}  // namespace

TEST(ValueText, FormatsAndMasks) {
    RegionalScope regional(u'.', u',');
    const auto twoDecimals = NumberFormat::FloatSpec(u"%2.2f");
    const auto mask = NumberFormat::DisplayMask(u"#,##0.00%");
    struct Case {
        rtl::Variant value;
        NumberFormat format;
        const char16_t* suffix;
        const char16_t* expected;
    };
    // "%6.2f" pads 5.0 to six characters, hence the two blanks. The mask's % is printed without
    // scaling, so 12.5 gives 12.50%. A null prints as nothing, but the literal after it stays.
    const Case cases[] = {
        {33.3333, twoDecimals, u" %", u"33.33 %"},
        {5.0, NumberFormat::FloatSpec(u"%6.2f"), u" %", u"  5.00 %"},
        {12.5, mask, u"", u"12.50%"},
        {1234.5, mask, u"", u"1,234.50%"},
        {rtl::Variant(rtl::Null{}), twoDecimals, u" %", u" %"},
        {rtl::Variant(u"E-17"), NumberFormat{}, u"", u"E-17"},
        {rtl::Variant(int32_t{42}), NumberFormat{}, u"", u"42"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintedText(c.value,
                              {TextPart::Field(u"D", u"v", c.format), TextPart::Literal(c.suffix)}),
                  c.expected)
            << U8(c.expected);
    }
}

// The field part is made without a format, so it takes the one of the text object that holds it.
TEST(ValueText, ObjectFormatAppliesToPartsWithoutTheirOwn) {
    RegionalScope regional(u',', u'.');
    EXPECT_EQ(
        PrintedText(1234.5, {TextPart::Field(u"D", u"v")}, NumberFormat::DisplayMask(u"#,##0.00%")),
        u"1.234,50%");
}
