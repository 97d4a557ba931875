#include <gtest/gtest.h>

#include "server/ParamRewrite.h"

namespace {

struct RewriteCase {
    const char* in;
    const char* out;
    std::vector<std::string> names;
};

class ParamRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(ParamRewrite, RewritesOnlyRealParameters) {
    const auto& c = GetParam();
    auto r = server::RewriteNamedParameters(c.in);
    EXPECT_EQ(r.text, c.out);
    EXPECT_EQ(r.names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamRewrite,
    ::testing::Values(
        RewriteCase{"SELECT * FROM T WHERE A = :A AND B = :B_2",
                    "SELECT * FROM T WHERE A = $1 AND B = $2",
                    {"A", "B_2"}},
        // The same name, in any case, is the same parameter.
        RewriteCase{
            "WHERE A = :X OR B = :x OR C = :Y", "WHERE A = $1 OR B = $1 OR C = $2", {"X", "Y"}},
        RewriteCase{"WHERE A = ':NOT' AND B = 'it''s :no' AND C = :YES",
                    "WHERE A = ':NOT' AND B = 'it''s :no' AND C = $1",
                    {"YES"}},
        RewriteCase{"WHERE A = E'\\' :no' AND B = :P", "WHERE A = E'\\' :no' AND B = $1", {"P"}},
        RewriteCase{
            "SELECT \":col\" FROM T WHERE X = :P", "SELECT \":col\" FROM T WHERE X = $1", {"P"}},
        RewriteCase{"SELECT 1 -- :no\r\nWHERE X = :P", "SELECT 1 -- :no\r\nWHERE X = $1", {"P"}},
        RewriteCase{"SELECT /* :no /* nested :no */ :no */ :P",
                    "SELECT /* :no /* nested :no */ :no */ $1",
                    {"P"}},
        RewriteCase{"SELECT :P::int, X::text, $$ :no $$, $t$ :no $t$",
                    "SELECT $1::int, X::text, $$ :no $$, $t$ :no $t$",
                    {"P"}},
        RewriteCase{"SELECT a[1:2], :P", "SELECT a[1:2], $1", {"P"}},
        RewriteCase{"SELECT 'unterminated :no", "SELECT 'unterminated :no", {}}));

}  // namespace
