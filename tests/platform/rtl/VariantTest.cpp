/*
 * Checks how Variant converts between its types, when it refuses, and what counts as equal.
 * Conversions go through the As methods; one that would lose or invent a value throws
 * EConvertError. Number text depends on the regional separators, which is why the conversion tests
 * set them through a RegionalScope before converting anything.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"
#include "tests/support/Regional.h"

using rtl::Variant;
using testing_support::RegionalScope;

TEST(Variant, ConvertsBetweenNumbersAndText) {
    // The first separator is the decimal one, so 62.5 is written "62,5" and "33,3" reads as 33.3.
    // Dates ignore it and use the ISO form.
    RegionalScope regional(u',', u'.');
    EXPECT_EQ(Variant(62.5).AsString(), u"62,5");
    EXPECT_EQ(Variant(int64_t{-7}).AsString(), u"-7");
    EXPECT_EQ(Variant(true).AsString(), u"True");
    EXPECT_EQ(Variant(rtl::DateTime::FromParts(2024, 1, 2, 3, 4, 5)).AsString(),
              u"2024-01-02 03:04:05.000");
    EXPECT_EQ(Variant().AsString(), u"");
    EXPECT_EQ(Variant(rtl::Null{}).AsString(), u"");

    EXPECT_EQ(Variant(u"33,3").AsDouble(), 33.3);
    EXPECT_EQ(Variant(int32_t{5}).AsDouble(), 5.0);
    EXPECT_EQ(Variant(u" 12 ").AsInt32(), 12);
    // Integer conversion accepts any number text with a whole value, exponent included, and
    // ignores blanks around it.
    EXPECT_EQ(Variant(u"1E3").AsInt32(), 1000);
    EXPECT_EQ(Variant(40.0).AsInt32(), 40);
    EXPECT_EQ(Variant(int64_t{1} << 40).AsInt64(), int64_t{1} << 40);
    EXPECT_EQ(Variant(int16_t{3}).AsInt64(), 3);
    EXPECT_TRUE(Variant(u"true").AsBool());
    EXPECT_FALSE(Variant(int32_t{0}).AsBool());

    rtl::DateTime parsed = Variant(u"2024-01-02").AsDateTime();
    EXPECT_EQ(parsed, rtl::DateTime::FromParts(2024, 1, 2));
}

TEST(Variant, BadConversionsRaiseConvertError) {
    RegionalScope regional(u'.', u',');
    // Each is refused for its own reason: 40.5 and "1.5" are numbers but not whole, 3e9 and 2^40
    // exceed the 32-bit maximum of 2147483647, "x" is no number, and Null, a blob and an array
    // have no integer value.
    const Variant bad[] = {
        Variant(40.5),
        Variant(3e9),
        Variant(int64_t{1} << 40),
        Variant(u"x"),
        Variant(u"1.5"),
        Variant(rtl::Null{}),
        Variant(rtl::Blob{1, 2}),
        Variant::Array({Variant(1)}),
    };
    for (const Variant& v : bad) {
        EXPECT_THROW(v.AsInt32(), rtl::EConvertError);
    }
    try {
        // The decimal separator is the point here, so the comma must be refused and not skipped,
        // which would read 15.
        Variant(u"1,5").AsDouble();
        FAIL();
    } catch (const rtl::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'1,5' no es un valor numérico válido");
    }
    EXPECT_THROW(Variant(u"no date").AsDateTime(), rtl::EConvertError);
    EXPECT_THROW(Variant(u"maybe").AsBool(), rtl::EConvertError);
    EXPECT_THROW(Variant(1.0).AsBlob(), rtl::EConvertError);
    EXPECT_THROW(Variant(1.0).AsArray(), rtl::EConvertError);
    EXPECT_THROW(Variant(rtl::Blob{}).AsString(), rtl::EConvertError);
    EXPECT_THROW(Variant(1e300).AsInt64(), rtl::EConvertError);
}

TEST(Variant, EqualityComparesTypeAndValueWithNumbersAcrossTypes) {
    EXPECT_EQ(Variant(int32_t{100}), Variant(int64_t{100}));
    EXPECT_EQ(Variant(int64_t{100}), Variant(100.0));
    // 2^53 + 1 has no exact double and rounds to 2^53. Comparing both sides as doubles would call
    // them equal, so the integer's exact value has to count.
    EXPECT_NE(Variant(int64_t{(int64_t{1} << 53) + 1}), Variant(9007199254740992.0));
    // Only numeric types compare across types; a boolean or a text that converts to the same
    // number is still different.
    EXPECT_NE(Variant(int32_t{1}), Variant(true));
    EXPECT_NE(Variant(int32_t{1}), Variant(u"1"));
    EXPECT_EQ(Variant(), Variant());
    // Empty and Null differ here although AsString gives the same text for both.
    EXPECT_NE(Variant(), Variant(rtl::Null{}));
    EXPECT_EQ(Variant(u"a"), Variant(rtl::String(u"a")));
    // Arrays are compared item by item under the same rules, so 2.0 matches the integer 2.
    EXPECT_EQ(Variant::Array({Variant(u"x"), Variant(2.0)}),
              Variant::Array({Variant(u"x"), Variant(int32_t{2})}));
    EXPECT_NE(Variant::Array({Variant(1)}), Variant::Array({}));

    // The array is shared between copies.
    Variant a = Variant::Array({Variant(1)});
    Variant b = a;
    // Writing through b is seen through a, so code that needs an independent array has to build a
    // new one.
    b.AsArray()[0] = Variant(2);
    EXPECT_EQ(a.AsArray()[0], Variant(2));
}
