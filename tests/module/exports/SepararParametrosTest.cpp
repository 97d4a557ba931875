#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Ugnnorma.h"
#include "module/exports/DLLUFORM.h"

namespace {

struct Case {
    const char* name;
    const char16_t* input;
    std::vector<rtl::String> items;
    const char16_t* hpv;
};

// How CTest lists a case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SepararParametrosTable : public ::testing::TestWithParam<Case> {};

TEST_P(SepararParametrosTable, SplitsItemsAndKeepsTheFirstAndItem) {
    const Case& c = GetParam();
    rtl::String text = c.input;
    SepararParametros(text);
    ASSERT_NE(gSlParams, nullptr);
    EXPECT_EQ(gSlParams->Items(), c.items);
    EXPECT_EQ(text, rtl::String(c.hpv));
}

INSTANTIATE_TEST_SUITE_P(
    Items, SepararParametrosTable,
    ::testing::Values(
        Case{"TwoWords", u"ALFA BETA", {u"ALFA", u"BETA"}, u""},
        Case{"RunsOfBlanks", u"ALFA   BETA ", {u"ALFA", u"BETA"}, u""},
        Case{"AQuotedAndItemStaysInTheText",
             u"ALFA \"AND COD_CCOS = 10\" BETA",
             {u"ALFA", u"BETA"},
             u"AND COD_CCOS = 10"},
        Case{"QuotesKeepBlanks", u"\"uno dos\"tres", {u"uno dos", u"tres"}, u""},
        Case{"AQuotedItemIsTrimmed", u"\" uno \"", {u"uno"}, u""},
        Case{"OnlyTheFirstAndItemStays", u"\"and x = 1\" \"AND y = 2\" Z", {u"Z"}, u"and x = 1"},
        Case{"AWordBeginningWithAnd", u"ANDAMIO", {}, u"ANDAMIO"},
        Case{"LeadingBlanksMakeAnEmptyItem", u"  ALFA", {u"", u"ALFA"}, u""},
        Case{"AnUnclosedQuote", u"\"sin cierre", {u"", u"sin", u"cierre"}, u""},
        Case{"AnEmptyQuotedItem", u"\"\"", {u""}, u""},
        Case{"ATabIsNoSeparator", u"A\tB C", {u"A\tB", u"C"}, u""},
        Case{"ATrailingTab", u"ALFA\t", {u"ALFA"}, u""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A second parse starts from nothing: no item of the first one is left.
TEST(SepararParametros, ASecondParseKeepsNothingOfTheFirst) {
    rtl::String first = u"UNO \"AND X = 1\"";
    SepararParametros(first);
    ASSERT_EQ(gSlParams->Items(), (std::vector<rtl::String>{u"UNO"}));
    rtl::String second = u"DOS TRES";
    SepararParametros(second);
    EXPECT_EQ(gSlParams->Items(), (std::vector<rtl::String>{u"DOS", u"TRES"}));
    EXPECT_EQ(second, u"");
}

}  // namespace
