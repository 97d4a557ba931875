/*
 * Pins down how numbers turn into text and back: which spellings are accepted, how values are
 * rounded, and which decimal and thousands separators apply. Most tests run a table of cases under
 * a RegionalScope, which sets the separators for a block and restores them at its end, so cases do
 * not affect each other. Rejections are compared by their full message through one helper that
 * turns the exception into a string. The last tests run the conversions under the process's own
 * settings and under both formats, to show that the C locale has no influence.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/Regional.h"

using rtl::FromUtf8;
using rtl::S;
using rtl::ToUtf8;
using testing_support::RegionalScope;

namespace {

// Gives back the message of a failed conversion, or "no error" when nothing was thrown, so an
// accepted text shows up as a plain mismatch. Exceptions other than EConvertError pass through and
// fail the test.
std::string ConvertErrorOf(void (*convert)(const rtl::String&), const std::string& text) {
    try {
        convert(S(text));
    } catch (const rtl::EConvertError& e) {
        return e.what();
    }
    return "no error";
}

// This wrapper and the next drop the result, which gives both conversions the one signature that
// ConvertErrorOf takes.
void IntConversion(const rtl::String& s) {
    rtl::StrToInt(s);
}
void FloatConversion(const rtl::String& s) {
    rtl::StrToFloat(s);
}

// Adds from left to right in extended precision. The order of the texts is part of the test, since
// each addition rounds. Reading follows the separators in force at the call.
long double SumOf(std::initializer_list<const char*> texts) {
    long double total = 0;
    for (const char* t : texts) {
        total += rtl::StrToFloat(S(t));
    }
    return total;
}

}  // namespace

// Hexadecimal is accepted after $ or 0x in either letter case, and a sign goes before the prefix:
// "-0X10" is -16. Tabs and line ends count as blanks around the number.
TEST(StrToInt, AcceptsDecimalAndHexWithBlanksAndSign) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0", 0},
        {"  42 ", 42},
        {"+7", 7},
        {"-15", -15},
        {"$FF", 255},
        {"0xff", 255},
        {"-0X10", -16},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"\t12\r\n", 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtl::StrToInt(S(c.text)), c.value) << c.text;
    }
    // Both ends of the 64-bit range are still valid; the next test takes one step past the upper
    // end.
    EXPECT_EQ(rtl::StrToInt64(u"-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(rtl::StrToInt64(u"$7FFFFFFFFFFFFFFF"), INT64_MAX);
}

TEST(StrToInt, RejectsWithMessageNamingTheTextAsGiven) {
    // The limits are tried one step outside: 2147483648, -2147483649, and $100000000, which is 2
    // to the 32nd and must be refused rather than wrap to 0. Blanks inside a number and grouping
    // commas are refused too. The message quotes the text untrimmed.
    for (const char* text : {"", "  ", "abc", "12a", "1 2", "+", "-", "$", "0x", "1.0",
                             "2147483648", "-2147483649", "$100000000", "1,000"}) {
        EXPECT_EQ(ConvertErrorOf(IntConversion, text),
                  "'" + std::string(text) + "' no es un valor entero válido");
    }
    int32_t value = 99;
    EXPECT_FALSE(rtl::TryStrToInt(u"x", value));
    // A failed attempt leaves the caller's variable as it was.
    EXPECT_EQ(value, 99);
    EXPECT_THROW(rtl::StrToInt64(u"9223372036854775808"), rtl::EConvertError);
}

TEST(StrToFloat, ReadsTheRegionalDecimalSeparator) {
    const struct {
        char16_t decimal;
        const char* text;
        long double value;
    } cases[] = {
        {u'.', "1.5", 1.5L},         {u'.', " -2.25 ", -2.25L}, {u'.', "+.5", 0.5L},
        {u'.', "5.", 5.0L},          {u'.', "1e3", 1000.0L},    {u'.', "2.5E-2", 0.025L},
        {u'.', "-0", -0.0L},         {u'.', "0.1", 0.1L},       {u',', "62,5", 62.5L},
        {u',', "-0,125e+1", -1.25L}, {u',', "100", 100.0L},
    };
    for (const auto& c : cases) {
        // The thousands separator is set to the other character, so the two never coincide. The
        // scope ends with each pass of the loop.
        RegionalScope regional(c.decimal, c.decimal == u'.' ? u',' : u'.');
        // Exact comparison: the text has to give the same extended value as the literal. The two
        // zeros compare equal, so the "-0" case does not check the sign.
        EXPECT_EQ(rtl::StrToFloat(S(c.text)), c.value) << c.text;
    }
}

// Found by the fuzzer: through extended precision first, a text can round
// twice and land on the neighbouring double.
TEST(StrToDouble, ReadsTheNearestDoubleWhereExtendedPrecisionRoundsTwice) {
    RegionalScope regional(u',', u'.');
    const double value = testing_support::CNumber("1.50303746885561e-73");
    // Guards the example itself: if going through extended precision gave the right double here,
    // the check below would prove nothing.
    EXPECT_NE(static_cast<double>(rtl::StrToFloat(u"1,50303746885561e-73")), value)
        << "the case no longer rounds twice";
    EXPECT_EQ(rtl::StrToDouble(u"1,50303746885561e-73"), value);
    EXPECT_EQ(rtl::StrToDouble(u" 33,3 "), testing_support::CNumber("33.3"));
    // Under a decimal comma the point is refused, not skipped as a thousands separator, which
    // would read 333.
    EXPECT_THROW(rtl::StrToDouble(u"33.3"), rtl::EConvertError);
    // 1e400 is beyond the range of a double, so it raises an error instead of becoming infinity.
    EXPECT_THROW(rtl::StrToDouble(u"1e400"), rtl::EConvertError);
}

TEST(StrToFloat, RejectsMalformedTextWithMessage) {
    // Covers missing digits in the number or the exponent, grouping separators, and spellings that
    // the C functions would take, such as inf, nan and 0x10. 1e5000 is well formed but too large
    // even for extended precision.
    const struct {
        char16_t decimal;
        const char* text;
    } cases[] = {
        {u'.', ""},       {u'.', "   "},     {u'.', "abc"},     {u'.', "."},   {u'.', "1.2.3"},
        {u'.', "1,5"},    {u'.', "1,000.5"}, {u'.', "1e"},      {u'.', "1e+"}, {u'.', "e5"},
        {u'.', "--1"},    {u'.', "1 %"},     {u'.', "inf"},     {u'.', "nan"}, {u'.', "0x10"},
        {u'.', "1e5000"}, {u',', "1.5"},     {u',', "1.000,5"},
    };
    for (const auto& c : cases) {
        RegionalScope regional(c.decimal, c.decimal == u'.' ? u',' : u'.');
        EXPECT_EQ(ConvertErrorOf(FloatConversion, c.text),
                  "'" + std::string(c.text) + "' no es un valor numérico válido");
    }
}

TEST(StrToFloat, RoundsCorrectlyToTheExtendedSignificand) {
    RegionalScope regional(u'.', u',');
    // 1 + 2^-64 lies exactly halfway between 1 and the next extended value:
    // the tie goes to even (1), anything above it goes up.
    const char* half = "1.0000000000000000000542101086242752217003726400434970855712890625";
    EXPECT_EQ(rtl::StrToFloat(S(half)), 1.0L);
    // One more digit after the exact half breaks the tie, so the reader may not cut off a long
    // text before rounding.
    EXPECT_EQ(rtl::StrToFloat(S(std::string(half) + "1")), std::nextafter(1.0L, 2.0L));
    // This value sits at the very bottom of the double range. A detour through double would lose
    // nearly all its digits.
    EXPECT_EQ(rtl::StrToFloat(u"4.9e-324"), 4.9e-324L);
}

TEST(StrToFloat, PercentageSumsInExtendedPrecision) {
    RegionalScope regional(u'.', u',');
    // The same three numbers fall just short of 100 in this order and reach it exactly in the
    // reverse order below. Code that compares such a total with 100 depends on both the precision
    // and the order of adding.
    const long double refused = SumOf({"99.7", "0.2", "0.1"});
    EXPECT_LT(refused, 100.0L);
    // The missing part lies beyond the 15 digits shown, so a total below 100 still prints as 100.
    EXPECT_EQ(rtl::FloatToStr(refused), u"100");  // what the running total shows
    EXPECT_EQ(SumOf({"0.1", "0.2", "99.7"}), 100.0L);
    EXPECT_EQ(SumOf({"33.4", "33.3", "33.3"}), 100.0L);
    EXPECT_EQ(SumOf({"33.3", "33.3", "33.4"}), 100.0L);
    EXPECT_EQ(SumOf({"150", "-50"}), 100.0L);
}

TEST(FloatToStr, GeneralFormat) {
    // Values are shown with at most 15 significant digits: 999999999999999.9 rounds up to 1E15,
    // while 123456789012345 still fits. The exponent form starts at 1E15 upwards and below 0.00001
    // downwards. Negative zero loses its sign.
    const struct {
        long double value;
        const char* text;
    } cases[] = {
        {0.0L, "0"},
        {-0.0L, "0"},
        {100.0L, "100"},
        {62.5L, "62.5"},
        {-2.25L, "-2.25"},
        {0.1L, "0.1"},
        {1.0L / 3, "0.333333333333333"},
        {2.0L / 3, "0.666666666666667"},
        {123456789012345.0L, "123456789012345"},
        {999999999999999.9L, "1E15"},
        {1e15L, "1E15"},
        {1.5e20L, "1.5E20"},
        {0.00001L, "0.00001"},
        {0.000123L, "0.000123"},
        {1e-6L, "1E-6"},
        {-2.5e-7L, "-2.5E-7"},
        {std::numeric_limits<long double>::infinity(), "INF"},
        {-std::numeric_limits<long double>::infinity(), "-INF"},
        {std::numeric_limits<long double>::quiet_NaN(), "NAN"},
    };
    RegionalScope regional(u'.', u',');
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(rtl::FloatToStr(c.value)), c.text) << c.text;
    }
}

TEST(FloatToStr, UsesTheRegionalSeparator) {
    RegionalScope regional(u',', u'.');
    EXPECT_EQ(rtl::FloatToStr(62.5L), u"62,5");
    EXPECT_EQ(rtl::FloatToStr(1.5e20L), u"1,5E20");
    // Settings passed in the call win over the regional ones.
    EXPECT_EQ(rtl::FloatToStr(62.5L, rtl::FormatSettings{u'.', u','}), u"62.5");
}

TEST(FloatToStrRoundTrip, ShortestTextReadsBackAsTheSameDouble) {
    // The text has as many digits as the double needs and no more: 0.1 stays 0.1, but 0.1 + 0.2
    // takes 17 digits to be told apart from 0.3. The exponent form begins later than in
    // FloatToStr, as 1e16 is still written out.
    const struct {
        double value;
        const char* text;  // nullptr: only the round trip is checked
    } cases[] = {
        {0.1, "0.1"},
        {40, "40"},
        {-50, "-50"},
        {1.0 / 3, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-5, "0.00001"},
        {1e-7, "1E-7"},
        {1e16, "10000000000000000"},
        {123456789012345678.0, "1.2345678901234568E17"},
        {DBL_MAX, "1.7976931348623157E308"},
        {DBL_MIN, nullptr},
        {std::numeric_limits<double>::denorm_min(), "5E-324"},
        {-0.0, "0"},
    };
    RegionalScope regional(u',', u'.');  // never the regional separator
    for (const auto& c : cases) {
        const std::string text = ToUtf8(rtl::FloatToStrRoundTrip(c.value));
        // The text is compared when the table gives one; reading back is checked for each value.
        if (c.text != nullptr) {
            EXPECT_EQ(text, c.text);
        }
        EXPECT_EQ(testing_support::CNumber(text), c.value) << text;
        EXPECT_EQ(rtl::FloatToSqlLiteral(c.value), text);
    }
    // Not-a-number has no SQL literal, so it raises an error before it can reach a statement.
    EXPECT_THROW(rtl::FloatToSqlLiteral(std::numeric_limits<double>::quiet_NaN()),
                 rtl::EConvertError);
}

TEST(FormatFloatSpec, FixedDecimalsWithWidth) {
    // The width is a minimum: "%2.2f" adds nothing to "5.00", while "%6.2f" pads on the left and a
    // minus sign in the pattern pads on the right. A bare "%f" means two decimals, and "%%" prints
    // one percent sign. 1.005 and 0.285 are doubles stored slightly below the tie, hence 1.00 and
    // 0.28. A value that rounds to zero drops its minus sign.
    const struct {
        const char* pattern;
        long double value;
        const char* text;
    } cases[] = {
        {"%2.2f", 12.5L, "12.50"},
        {"%2.2f", 5, "5.00"},
        {"%6.2f", 5, "  5.00"},
        {"%-6.1f", 1, "1.0   "},
        {"%f", 1, "1.00"},
        {"%2.2f %%", -0.5L, "-0.50 %"},
        // Exact ties round away from zero; values just below a tie do not.
        {"%2.2f", 12.125L, "12.13"},
        {"%.1f", -2.25L, "-2.3"},
        {"%.0f", 0.5L, "1"},
        {"%.0f", 99.5L, "100"},
        {"%2.2f", 1.005, "1.00"},
        {"%2.2f", 0.285, "0.28"},
        {"%2.2f", -0.001L, "0.00"},
    };
    RegionalScope regional(u'.', u',');
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(rtl::FormatFloatSpec(S(c.pattern), c.value)), c.text) << c.pattern;
    }
    // A pattern needs exactly one complete f specifier; none, two, another letter or an oversized
    // width is an error.
    for (const char* bad : {"", "abc", "%d", "%2.2", "%f %f", "%1234f"}) {
        EXPECT_THROW(rtl::FormatFloatSpec(S(bad), 1), rtl::EConvertError) << bad;
    }
}

TEST(FormatFloatSpec, UsesTheRegionalSeparator) {
    RegionalScope regional(u',', u'.');
    // The pattern is always written with a point; the comma comes from the regional settings.
    EXPECT_EQ(rtl::FormatFloatSpec(u"%2.2f", 33.3L), u"33,30");
}

TEST(FormatFloatMask, DigitPlaceholdersGroupingAndLiterals) {
    // In a mask, 0 forces a digit and # shows one only if needed: 7 under "000" is 007, and 0.5
    // under "#.##" is .5. Point and comma mark the roles of the separators, and the output uses
    // the regional characters. The percent sign is plain text here, so 12.5 gives 12.50% with no
    // scaling. Rounding comes before grouping: 999.999 becomes 1,000.00.
    const struct {
        char16_t decimal;
        char16_t thousands;
        const char* mask;
        long double value;
        const char* text;
    } cases[] = {
        {u'.', u',', "#,##0.00%", 12.5L, "12.50%"},
        {u'.', u',', "#,##0.00%", 1234.5L, "1,234.50%"},
        {u'.', u',', "#,##0.00%", 1234567.891L, "1,234,567.89%"},
        {u'.', u',', "#,##0.00%", 0, "0.00%"},
        {u'.', u',', "#,##0.00%", -1234.5L, "-1,234.50%"},
        {u'.', u',', "#,##0.00%", -0.001L, "0.00%"},
        {u'.', u',', "#,##0.00%", 999.999L, "1,000.00%"},
        {u'.', u',', "#,##0.00%", 0.125L, "0.13%"},
        {u',', u'.', "#,##0.00%", 1234.5L, "1.234,50%"},
        {u'.', u',', "0.##", 2.5L, "2.5"},
        {u'.', u',', "0.##", 3, "3"},
        {u'.', u',', "000", 7, "007"},
        {u'.', u',', "#.##", 0.5L, ".5"},
        {u'.', u',', "Total: 0.0 pts", 4.25L, "Total: 4.3 pts"},
    };
    for (const auto& c : cases) {
        RegionalScope regional(c.decimal, c.thousands);
        EXPECT_EQ(ToUtf8(rtl::FormatFloatMask(S(c.mask), c.value)), c.text) << c.mask;
    }
}

TEST(IntToStr, Extremes) {
    EXPECT_EQ(rtl::IntToStr(0), u"0");
    EXPECT_EQ(rtl::IntToStr(-50), u"-50");
    // The smallest value has no positive counterpart in 64 bits, so printing it by negating first
    // would overflow.
    EXPECT_EQ(rtl::IntToStr(INT64_MIN), u"-9223372036854775808");
}

TEST(RegionalSettings, ResetReturnsToTheProcessLocale) {
    // A copy taken before the scope changes anything, to compare with after it ends.
    const rtl::FormatSettings process = rtl::RegionalSettings();
    {
        RegionalScope regional(u',', u'.');
        EXPECT_EQ(rtl::RegionalSettings().DecimalSeparator, u',');
    }
    EXPECT_EQ(rtl::RegionalSettings().DecimalSeparator, process.DecimalSeparator);
    EXPECT_EQ(rtl::RegionalSettings().ThousandSeparator, process.ThousandSeparator);
    // With equal separators a text such as 1.234 would have two readings.
    EXPECT_NE(process.DecimalSeparator, process.ThousandSeparator);
}

// Every conversion between numbers and text, in the regional format in
// force and in both formats set explicitly. In the es_CO round the process
// C locale is Spanish (Colombia), as Qt sets it in rrhh: nothing may follow it.
TEST(RegionalFormat, EveryConversionUsesTheRegionalSettingsAndNeverTheCLocale) {
    // The conversions are stored as functions, not results, so they run under the settings in
    // force when check calls them. The SQL literals have the same text in both columns because
    // they must ignore the regional format.
    const struct {
        const char* what;
        rtl::String (*convert)();
        const char* point;  // decimal '.', thousands ','
        const char* comma;  // decimal ',', thousands '.'
    } cases[] = {
        {"whole percentage", [] { return rtl::FloatToStr(60.0L); }, "60", "60"},
        {"one decimal", [] { return rtl::FloatToStr(33.3L); }, "33.3", "33,3"},
        {"a total", [] { return rtl::FloatToStr(100.0L) + u" %"; }, "100 %", "100 %"},
        {"smallest plain value", [] { return rtl::FloatToStr(1e-5L); }, "0.00001", "0,00001"},
        {"exponent form", [] { return rtl::FloatToStr(1.5e-7L); }, "1.5E-7", "1,5E-7"},
        {"employee code", [] { return rtl::FloatToStr(110003354.0L); }, "110003354", "110003354"},
        {"NIT", [] { return rtl::FloatToStr(900123456.0L); }, "900123456", "900123456"},
        {"report percentage", [] { return rtl::FormatFloatSpec(u"%2.2f %%", 33.3333L); }, "33.33 %",
         "33,33 %"},
        {"report percentage, whole", [] { return rtl::FormatFloatSpec(u"%2.2f %%", 100.0L); },
         "100.00 %", "100,00 %"},
        {"second engine's mask", [] { return rtl::FormatFloatMask(u"#,##0.00%", 12.5L); }, "12.50%",
         "12,50%"},
        {"grouping mask", [] { return rtl::FormatFloatMask(u"#,##0.00", 1234.5L); }, "1,234.50",
         "1.234,50"},
        {"integer text", [] { return rtl::IntToStr(110003354); }, "110003354", "110003354"},
        {"SQL literal", [] { return rtl::FloatToStrRoundTrip(33.3); }, "33.3", "33.3"},
        {"SQL literal, exponent", [] { return rtl::FloatToStrRoundTrip(1e-7); }, "1E-7", "1E-7"},
    };
    const auto check = [&](bool comma) {
        for (const auto& c : cases) {
            EXPECT_EQ(ToUtf8(c.convert()), comma ? c.comma : c.point) << c.what;
        }
        const char* typed = comma ? "33,4" : "33.4";
        // The other format's separator has to be refused: read leniently, 33,4 under a decimal
        // point could turn into 334.
        const char* foreign = comma ? "33.4" : "33,4";
        EXPECT_EQ(rtl::StrToFloat(S(typed)), 33.4L);
        EXPECT_EQ(ConvertErrorOf(FloatConversion, foreign),
                  "'" + std::string(foreign) + "' no es un valor numérico válido");
    };
    {
        SCOPED_TRACE("the process's regional settings");
        // Runs before a scope is set, so it sees what the process took from its environment;
        // CommaDecimal picks the column to expect.
        check(testing_support::CommaDecimal());
    }
    for (const bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "decimal comma set" : "decimal point set");
        // Both formats are tried whatever the C locale is, so in each round at least one of them
        // disagrees with it.
        RegionalScope regional(comma ? u',' : u'.', comma ? u'.' : u',');
        check(comma);
    }
}

// The separators follow LC_NUMERIC after LC_ALL, as the program reads them.
TEST(RegionalFormat, SettingsComeFromTheEnvironmentsNumericLocale) {
    const char* all = std::getenv("LC_ALL");
    const std::string locale = all != nullptr ? all : "";
    // rfind with position 0 tests for a prefix, so "es_CO.UTF-8" matches as well. With LC_ALL
    // unset, or naming a locale not listed here, nothing is checked and the test passes.
    if (locale.rfind("es_CO", 0) == 0 || locale.rfind("de_DE", 0) == 0) {
        EXPECT_EQ(rtl::RegionalSettings().DecimalSeparator, u',');
        EXPECT_EQ(rtl::RegionalSettings().ThousandSeparator, u'.');
    } else if (locale == "C" || locale.rfind("C.", 0) == 0 || locale.rfind("en_US", 0) == 0) {
        EXPECT_EQ(rtl::RegionalSettings().DecimalSeparator, u'.');
    }
}
