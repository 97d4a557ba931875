/*
 * Checks that BindLiterals moves the literals of a statement into numbered parameters, and that it
 * returns nothing for a text outside the shapes it knows. One test compares the new text and the
 * values taken out, for SQLite and for PostgreSQL; the other goes through texts that must be
 * refused.
 */
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "server/LiteralParams.h"

namespace {

using server::BindLiterals;
using server::Dialect;

// The module's own statements: one text for every contract and unit, the
// values as SQLite reads the literals.
TEST(LiteralParams, TheModulesStatementsBindEveryLiteral) {
    // Numbers run from left to right and a minus sign belongs to its literal, so -0.25 becomes
    // :L1.
    const auto update = BindLiterals(
        u"UPDATE NM_UNDIE SET POR_UNDI = -0.25 WHERE COD_EMPR = 2 AND COD_EMPL = 110000000 AND "
        u"NRO_CONT = 'O''Hara' AND COD_UNDI = 30",
        Dialect::SQLite);
    ASSERT_TRUE(update);
    EXPECT_EQ(rtl::ToUtf8(update->text),
              "UPDATE NM_UNDIE SET POR_UNDI = :L1 WHERE COD_EMPR = :L2 AND COD_EMPL = :L3 AND "
              "NRO_CONT = :L4 AND COD_UNDI = :L5");
    ASSERT_EQ(update->params.size(), 5u);
    EXPECT_EQ(update->params[0].value, rtl::Variant(-0.25));
    EXPECT_EQ(update->params[1].value, rtl::Variant(int64_t{2}));
    EXPECT_EQ(update->params[2].value, rtl::Variant(int64_t{110000000}));
    // The doubled quote is undone, since a bound value needs no escaping.
    EXPECT_EQ(update->params[3].value, rtl::Variant(rtl::String(u"O'Hara")));

    const auto total = BindLiterals(
        u"SELECT SUM(POR_UNDI) AS POR_UNDI FROM NM_UNDIE WHERE COD_EMPR = 1 AND COD_EMPL = "
        u"1.5e+20 AND NRO_CONT = ''",
        Dialect::SQLite);
    ASSERT_TRUE(total);
    EXPECT_EQ(total->params[1].value, rtl::Variant(1.5e20));
    // The empty literal stays an empty string.
    EXPECT_EQ(total->params[2].value, rtl::Variant(rtl::String()));

    // PostgreSQL infers each value's type from its column, as for a literal.
    const auto removal = BindLiterals(u"DELETE FROM NM_UNDIE WHERE COD_EMPR = 2 AND COD_UNDI = 30",
                                      Dialect::PostgreSQL);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->params[0].type, db::FieldType::String);
    EXPECT_EQ(removal->params[1].value, rtl::Variant(rtl::String(u"30")));
}

// Anything else runs as it was written.
TEST(LiteralParams, OtherTextsAreLeftAlone) {
    // Each text is close to an accepted one. In PostgreSQL's E'a\'b', for example, the backslash
    // keeps the second quote from closing the literal, so plain quote matching would cut the value
    // short.
    for (const char16_t* text : {
             u"UPDATE NM_UNDIE SET POR_UNDI = POR_UNDI + 1 WHERE COD_EMPR = 2",
             u"DELETE FROM NM_UNDIE WHERE COD_EMPR = 2 OR COD_EMPR = 3",
             u"DELETE FROM NM_UNDIE WHERE COD_EMPR = 2; DROP TABLE NM_UNDIE",
             u"DELETE FROM NM_UNDIE WHERE COD_EMPR = 2 -- a comment",
             u"DELETE FROM NM_UNDIE WHERE NRO_CONT = E'a\\'b'",
             u"DELETE FROM NM_UNDIE WHERE NRO_CONT = 'open",
             u"DELETE FROM NM_UNDIE WHERE COD_EMPR = :P",
             u"SELECT 'x' FROM NM_UNDIE WHERE COD_EMPR = 2",
             u"SELECT * FROM NM_UNDIE WHERE 1 = 0",
             u"SELECT * FROM NM_UNDIE WHERE COD_EMPR = 2 ORDER BY COD_UNDI",
             u"CREATE TABLE T (A INTEGER DEFAULT 0)",
         }) {
        EXPECT_FALSE(BindLiterals(text, Dialect::SQLite)) << rtl::ToUtf8(text);
    }
}

}  // namespace
