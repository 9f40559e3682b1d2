#include <gtest/gtest.h>

#include "parser/parser_test_util.h"

namespace zvr::testing {
namespace {

struct TreeCase {
  const char* src;
  const char* tree;
};

class OutputForms : public ::testing::TestWithParam<TreeCase> {};

TEST_P(OutputForms, BuildsTheNode) { EXPECT_EQ(Tree(GetParam().src), GetParam().tree); }

INSTANTIATE_TEST_SUITE_P(
    Simple, OutputForms,
    ::testing::Values(
        TreeCase{"output x ;",
                 R"([{"line":1,"meta":{"print_type":"simple","raw_type":"IDENTIFIER"},"type":"output","value":"x"}])"},
        TreeCase{"output \"hi\" ;",
                 R"([{"line":1,"meta":{"print_type":"simple","raw_type":"STRING"},"type":"output","value":"hi"}])"},
        TreeCase{"output 3.5 ;",
                 R"([{"line":1,"meta":{"print_type":"simple","raw_type":"FLOAT"},"type":"output","value":3.5}])"},
        TreeCase{"output\n7 ;",
                 R"([{"line":2,"meta":{"print_type":"simple","raw_type":"INT"},"type":"output","value":7}])"},
        TreeCase{"output false ;",
                 R"([{"line":1,"meta":{"print_type":"simple","raw_type":"BOOL"},"type":"output","value":"false"}])"},
        TreeCase{"output 'c' ;",
                 R"([{"line":1,"meta":{"print_type":"simple","raw_type":"CHAR"},"type":"output","value":"c"}])"},
        TreeCase{
            "output m`5 + 5` ;",
            R"([{"line":1,"meta":{"print_type":"mathematics","raw_type":"none"},"type":"output","value":"5 + 5"}])"},
        // A "[" after the value ends it like ";"; the bracket and the rest
        // begin no statement.
        TreeCase{"output xs [ 0 ] ;",
                 R"([{"line":1,"meta":{"print_type":"simple","raw_type":"IDENTIFIER"},"type":"output","value":"xs"}])"},
        // A text block (or a file word) as the value prints nothing.
        TreeCase{"output blk`a` ;\noutput read ;", "[]"}));

INSTANTIATE_TEST_SUITE_P(
    Mixed, OutputForms,
    ::testing::Values(
        // Elements keep their token values; the line is the ";" line.
        TreeCase{"output \"a\" , b , 2\n;",
                 R"([{"line":2,"meta":{"print_type":"mixed","raw_type":"none"},"type":"output","value":["a","b",2]}])"},
        TreeCase{"output \"a\" , b 2 ;",
                 R"([{"line":1,"meta":{"print_type":"mixed","raw_type":"none"},"type":"output","value":["a","b",2]}])"},
        TreeCase{
            "output \"a\" , b + 1 ;",
            R"([{"line":1,"meta":{"print_type":"mixed","raw_type":"none"},"type":"output","value":["a","b","+",1]}])"},
        TreeCase{
            "output xs C, 1 C, 2.5 ;",
            R"([{"line":1,"meta":{"print_type":"mixed","raw_type":"none"},"type":"output","value":["xs",1,2.5]}])"},
        // A trailing comma is accepted and the next statement stays apart.
        TreeCase{"output \"a\" , b , ;\noutput c ;",
                 R"([{"line":1,"meta":{"print_type":"mixed","raw_type":"none"},"type":"output","value":["a","b"]},)"
                 R"({"line":2,"meta":{"print_type":"simple","raw_type":"IDENTIFIER"},"type":"output","value":"c"}])"},
        TreeCase{"output \"a\" , ;",
                 R"([{"line":1,"meta":{"print_type":"mixed","raw_type":"none"},"type":"output","value":["a"]}])"}));

TEST(Output, MissingSemicolonReportsO1) {
  // Arithmetic that does not begin with a digit is no output form.
  EXPECT_EQ(ReportOf(Toks("output x + 1 ;")), Box("MissingBreaker", 1, "output x <-", "Missing semicolon"));
  // At the end of the list: no value; a mixed list without its ";".
  EXPECT_EQ(ReportOf(Toks("output x ;\noutput")), Box("MissingBreaker", 2, "output  <-", "Missing semicolon"));
  EXPECT_EQ(ReportOf(Toks("output \"a\" ,\nb")), Box("MissingBreaker", 1, "output a <-", "Missing semicolon"));
  EXPECT_EQ(ReportOf(Toks("output 5")), Box("MissingBreaker", 1, "output 5 <-", "Missing semicolon"));
}

}  // namespace
}  // namespace zvr::testing
