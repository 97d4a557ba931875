/*
 * Checks the string layer from the raw block upwards: BSTR allocation and its length prefix,
 * WideString as the owner of such a block, conversion between UTF-8 and UTF-16, the text helpers,
 * exception messages and StringList. A null BSTR counts as an empty string throughout. Conversion
 * does not fail on malformed input but puts in U+FFFD, whereas a bad list index throws EListError.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/String.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

using rtl::S;

TEST(Bstr, BlockHoldsByteLengthTextAndNul) {
    rtl::BSTR s = rtl::SysAllocString(u"Nómina");
    uint32_t bytes;
    // The byte count sits in the four bytes just before the first character. It is copied out with
    // memcpy, which avoids reading the character block through a pointer of another type.
    std::memcpy(&bytes, reinterpret_cast<const char*>(s) - sizeof bytes, sizeof bytes);
    // The prefix counts bytes, not characters: 6 UTF-16 units of 2 bytes make 12, without the
    // closing NUL.
    EXPECT_EQ(bytes, 12u);
    EXPECT_EQ(rtl::SysStringLen(s), 6u);
    EXPECT_EQ(s[6], u'\0');
    EXPECT_EQ(rtl::BstrView(s), u"Nómina");
    rtl::SysFreeString(s);

    // Embedded NULs count: the length comes from the prefix.
    rtl::BSTR withNul = rtl::SysAllocString(rtl::StringView(u"a\0b", 3));
    EXPECT_EQ(rtl::BstrView(withNul).size(), 3u);
    // CStrView stops at the first NUL, so the two views of one block differ: 3 units by prefix, 1
    // by terminator.
    EXPECT_EQ(rtl::CStrView(withNul), u"a");
    rtl::SysFreeString(withNul);
}

TEST(Bstr, NullReadsAsEmpty) {
    rtl::SysFreeString(nullptr);
    EXPECT_EQ(rtl::SysStringLen(nullptr), 0u);
    EXPECT_TRUE(rtl::BstrView(nullptr).empty());
    EXPECT_TRUE(rtl::CStrView(nullptr).empty());
    rtl::WideString none;
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.Str(), u"");
    // Copying an empty WideString keeps the null pointer and allocates no empty block.
    rtl::WideString copy(none);
    EXPECT_EQ(copy.Get(), nullptr);
}

TEST(WideString, OwnsItsBlockThroughCopyMoveAndAssignment) {
    rtl::WideString a(u"uno");
    rtl::WideString b(a);
    // Different pointers mean that the copy has its own block; a shared one would be freed twice.
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(b.View(), u"uno");

    rtl::WideString c(std::move(a));
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(c.View(), u"uno");

    // The source lies inside the block being replaced, so assignment must copy the text before it
    // frees the old block.
    c = c.View().substr(1);  // assigning a view of its own block
    EXPECT_EQ(c.View(), u"no");
    b = c;
    EXPECT_EQ(b.View(), u"no");

    // Detach hands the block to the caller and leaves b null; Attach gives the same block back
    // without copying it, which the pointer comparison below proves.
    rtl::BSTR raw = b.Detach();
    EXPECT_EQ(b.Get(), nullptr);
    b.Attach(raw);
    EXPECT_EQ(b.Get(), raw);
    b.Attach(rtl::SysAllocString(u"dos"));
    EXPECT_EQ(b.View(), u"dos");
}

TEST(Utf, RoundTripsAccentsAndSurrogatePairs) {
    const std::string nomina = "N\xC3\xB3mina";
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
    EXPECT_EQ(rtl::FromUtf8(nomina), u"N\u00F3mina");
    EXPECT_EQ(rtl::ToUtf8(rtl::FromUtf8(nomina)), nomina);
    const rtl::String wide = rtl::FromUtf8(emoji);
    ASSERT_EQ(wide.size(), 2u);
    // 0x1F600 - 0x10000 = 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give 0xD83D; its lower
    // ten, 0x200, added to 0xDC00 give 0xDE00.
    EXPECT_EQ(wide[0], 0xD83D);
    EXPECT_EQ(wide[1], 0xDE00);
    EXPECT_EQ(rtl::ToUtf8(wide), emoji);
}

TEST(Utf, InvalidInputBecomesReplacementCharacters) {
    const struct {
        // The first literal is split because a hex escape would take the following b as another
        // digit. A sequence that starts validly and breaks off becomes one U+FFFD, as with E2 82.
        // Bytes that cannot belong to a valid sequence become one each, so the encoded surrogate
        // gives three.
        std::string utf8;
        rtl::String utf16;
    } cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xC3", u"\uFFFD"},                                // truncated at the end
        {"\xC3(", u"\uFFFD("},                              // broken: the next byte is kept
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE2\x82", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtl::FromUtf8(c.utf8), c.utf16);
    }
    // EF BF BD is U+FFFD in UTF-8; a surrogate without its partner is not encoded as it stands.
    EXPECT_EQ(rtl::ToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");  // lone high surrogate
    EXPECT_EQ(rtl::ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");      // lone low surrogate
}

TEST(SysUtils, TrimCaseAndSearch) {
    const rtl::String padded = u"\t\r\n  a b \x1F";
    // Trimming removes characters up to and including the blank (32), so control characters such
    // as 0x1F go too, while inner blanks stay.
    EXPECT_EQ(rtl::Trim(padded), u"a b");
    EXPECT_EQ(rtl::TrimLeft(padded), u"a b \x1F");
    EXPECT_EQ(rtl::TrimRight(padded), u"\t\r\n  a b");
    EXPECT_EQ(rtl::Trim(u" \x7F "), u"\x7F");  // DEL is above 32
    EXPECT_EQ(rtl::Trim(u"   "), u"");

    EXPECT_EQ(rtl::UpperCase(u"and \u00F1o"), u"AND \u00F1O");  // ASCII only
    EXPECT_EQ(rtl::LowerCase(u"ABC\u00D1"), u"abc\u00D1");
    EXPECT_TRUE(rtl::SameText(u"Select", u"SELECT"));
    EXPECT_FALSE(rtl::SameText(u"a", u"ab"));

    // Positions count from 1 and 0 means not found: "where " takes six characters, so the match is
    // at 7. The search is case-sensitive, unlike SameText.
    EXPECT_EQ(rtl::Pos(u"cod_empr", u"where cod_empr = 1"), 7);
    EXPECT_EQ(rtl::Pos(u"COD_EMPR", u"where cod_empr = 1"), 0);
    EXPECT_EQ(rtl::Pos(u"", u"abc"), 0);
}

TEST(Exception, KeepsMessageAndItsUtf8) {
    const rtl::EConvertError e(u"'N\u00F3mina' no es un valor entero válido");
    EXPECT_EQ(e.Message(), u"'N\u00F3mina' no es un valor entero válido");
    EXPECT_STREQ(e.what(), "'N\xC3\xB3mina' no es un valor entero válido");
}

TEST(StringList, TextJoinsWithCrLfAndSetTextSplitsAnyBreak) {
    rtl::StringList list;
    EXPECT_EQ(list.Text(), u"");
    list.Add(u"uno");
    list.Add(u"");
    list.Add(u"dos");
    // The break follows each item, the last included, so an empty item still shows as a line of
    // its own.
    EXPECT_EQ(list.Text(), u"uno\r\n\r\ndos\r\n");

    // CR LF counts as one break, and so does a lone LF or CR. The break at the end closes "d" and
    // adds no empty fifth item.
    list.SetText(u"a\r\nb\nc\rd\r\n");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[3], u"d");
    list.SetText(u"x\n\n");
    EXPECT_EQ(list.Items(), (std::vector<rtl::String>{u"x", u""}));
    list.SetText(u"");
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, EditsAndIndexErrors) {
    rtl::StringList list;
    EXPECT_EQ(list.Add(u"b"), 0);
    list.Insert(0, u"a");
    // Inserting at Count appends; the list is now a, b, a, and IndexOf reports the first of the
    // two equal items.
    list.Insert(2, u"a");
    EXPECT_EQ(list.IndexOf(u"a"), 0);
    EXPECT_EQ(list.IndexOf(u"z"), -1);
    list.Delete(0);
    EXPECT_EQ(list.Items(), (std::vector<rtl::String>{u"b", u"a"}));
    list[1] = rtl::String(u"c");
    EXPECT_EQ(list[1], u"c");

    // With two items the valid indexes are 0 and 1, while Insert also takes 2. That is why 3 is
    // the first position it refuses.
    EXPECT_THROW(list[2], rtl::EListError);
    EXPECT_THROW(list[-1], rtl::EListError);
    EXPECT_THROW(list.Insert(3, u"x"), rtl::EListError);
    EXPECT_THROW(list.Delete(2), rtl::EListError);
    const rtl::StringList& constList = list;
    EXPECT_THROW(constList[5], rtl::EListError);
    // The refused calls have left the list unchanged.
    EXPECT_EQ(list.Count(), 2);
}
