/*
 * Checks how SepararParametros splits a parameter text. The items land in the global list
 * gSlParams, and the text passed in is overwritten with the first item that starts with AND, in
 * either case, or emptied if there is none. Each table row holds an input, the expected list and
 * the text expected back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/Ugnnorma.h"
#include "module/exports/DLLUFORM.h"

namespace {

struct Case {
    const char16_t* input;
    std::vector<rtl::String> items;
    const char16_t* hpv;
};

class SepararParametrosTable : public ::testing::TestWithParam<Case> {};

TEST_P(SepararParametrosTable, SplitsItemsAndKeepsTheFirstAndItem) {
    const Case& c = GetParam();
    rtl::String text = c.input;
    SepararParametros(text);
    ASSERT_NE(gSlParams, nullptr);
    EXPECT_EQ(gSlParams->Items(), c.items);
    EXPECT_EQ(text, rtl::String(c.hpv));
}

// Only the prefix counts, so ANDAMIO is taken for a condition and leaves the list empty. A second
// AND item ends up in neither place, and leading blanks or an unclosed quote yield one empty item
// first.
INSTANTIATE_TEST_SUITE_P(
    Items, SepararParametrosTable,
    ::testing::Values(
        Case{u"ALFA BETA", {u"ALFA", u"BETA"}, u""}, Case{u"ALFA   BETA ", {u"ALFA", u"BETA"}, u""},
        Case{u"ALFA \"AND COD_CCOS = 10\" BETA", {u"ALFA", u"BETA"}, u"AND COD_CCOS = 10"},
        Case{u"\"uno dos\"tres", {u"uno dos", u"tres"}, u""}, Case{u"\" uno \"", {u"uno"}, u""},
        Case{u"\"and x = 1\" \"AND y = 2\" Z", {u"Z"}, u"and x = 1"},
        Case{u"ANDAMIO", {}, u"ANDAMIO"}, Case{u"  ALFA", {u"", u"ALFA"}, u""},
        Case{u"\"sin cierre", {u"", u"sin", u"cierre"}, u""}, Case{u"\"\"", {u""}, u""},
        Case{u"A\tB C", {u"A\tB", u"C"}, u""}, Case{u"ALFA\t", {u"ALFA"}, u""}));

TEST(SepararParametros, EachParseMakesANewList) {
    rtl::String first = u"UNO";
    SepararParametros(first);
    rtl::StringList* previous = gSlParams;
    ASSERT_EQ(previous->Count(), 1);
    rtl::String second = u"DOS TRES";
    SepararParametros(second);
    EXPECT_EQ(gSlParams->Items(), (std::vector<rtl::String>{u"DOS", u"TRES"}));
}

}  // namespace
