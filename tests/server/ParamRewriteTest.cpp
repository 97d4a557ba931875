/*
 * Checks how :name parameters become PostgreSQL's $1, $2 and so on, and that a colon elsewhere in
 * the SQL is left as it stands. Each case gives a text, the text expected from it and the list of
 * names found, and one test body runs them all.
 */
#include <gtest/gtest.h>

#include "server/ParamRewrite.h"
#include "tests/support/Tools.h"

namespace {

struct RewriteCase {
    const char* what;
    const char* in;
    const char* out;
    // In order of first use, without the colon and spelled as first met: element 0 belongs to $1.
    // :X, :x and :Y give X and Y.
    std::vector<std::string> names;
};

// How CTest lists a case.
void PrintTo(const RewriteCase& c, std::ostream* os) {
    *os << c.what;
}

class ParamRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(ParamRewrite, RewritesOnlyRealParameters) {
    const auto& c = GetParam();
    auto r = server::RewriteNamedParameters(c.in);
    EXPECT_EQ(r.text, c.out);
    // The list is what ties a number back to a value, so a right text with names in the wrong
    // order would still bind wrongly.
    EXPECT_EQ(r.names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamRewrite,
    ::testing::Values(RewriteCase{"two names in order",
                                  "SELECT * FROM T WHERE A = :A AND B = :B_2",
                                  "SELECT * FROM T WHERE A = $1 AND B = $2",
                                  {"A", "B_2"}},
                      RewriteCase{"the same name in any case is one parameter",
                                  "WHERE A = :X OR B = :x OR C = :Y",
                                  "WHERE A = $1 OR B = $1 OR C = $2",
                                  {"X", "Y"}},
                      RewriteCase{"none inside string literals",
                                  "WHERE A = ':NOT' AND B = 'it''s :no' AND C = :YES",
                                  "WHERE A = ':NOT' AND B = 'it''s :no' AND C = $1",
                                  {"YES"}},
                      RewriteCase{"none inside an escape string",
                                  "WHERE A = E'\\' :no' AND B = :P",
                                  "WHERE A = E'\\' :no' AND B = $1",
                                  {"P"}},
                      RewriteCase{"none inside quoted identifiers",
                                  "SELECT \":col\" FROM T WHERE X = :P",
                                  "SELECT \":col\" FROM T WHERE X = $1",
                                  {"P"}},
                      RewriteCase{"none inside a line comment",
                                  "SELECT 1 -- :no\r\nWHERE X = :P",
                                  "SELECT 1 -- :no\r\nWHERE X = $1",
                                  {"P"}},
                      RewriteCase{"none inside nested block comments",
                                  "SELECT /* :no /* nested :no */ :no */ :P",
                                  "SELECT /* :no /* nested :no */ :no */ $1",
                                  {"P"}},
                      RewriteCase{"casts and dollar quotes are no parameters",
                                  "SELECT :P::int, X::text, $$ :no $$, $t$ :no $t$",
                                  "SELECT $1::int, X::text, $$ :no $$, $t$ :no $t$",
                                  {"P"}},
                      RewriteCase{"an array slice is no parameter",
                                  "SELECT a[1:2], :P",
                                  "SELECT a[1:2], $1",
                                  {"P"}},
                      RewriteCase{"an unterminated literal hides the rest",
                                  "SELECT 'unterminated :no",
                                  "SELECT 'unterminated :no",
                                  {}}),
    [](const ::testing::TestParamInfo<RewriteCase>& info) {
        return testing_support::CaseName(info.param.what);
    });

}  // namespace
