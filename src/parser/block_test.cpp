#include <gtest/gtest.h>

#include "core/session.h"
#include "parser/parser_test_util.h"

namespace zvr::testing {
namespace {

struct TreeCase {
  const char* src;
  const char* tree;
};

class Blocks : public ::testing::TestWithParam<TreeCase> {};

TEST_P(Blocks, BuildTheTree) { EXPECT_EQ(Tree(GetParam().src), GetParam().tree); }

#define OUT(line, name)                                                                                           \
  R"({"line":)" #line R"(,"meta":{"print_type":"simple","raw_type":"IDENTIFIER"},"type":"output","value":")" name \
  R"("})"

INSTANTIATE_TEST_SUITE_P(
    Headers, Blocks,
    ::testing::Values(
        // Parsing goes on after the "}".
        TreeCase{
            "if`x > 1` { output x ; }\noutput y ;",
            R"([{"body":[)" OUT(
                1,
                "x") R"(],"condition":"x \u003e 1","line":1,"meta":{"sub_type":"if"},"type":"logic"},)" OUT(2,
                                                                                                            "y") "]"},
        // else (empty header) always runs; else if keeps its condition;
        // neither is tied to an earlier if.
        TreeCase{"else {\n}", R"([{"body":[],"condition":true,"line":1,"meta":{"sub_type":"if"},"type":"logic"}])"},
        TreeCase{"else`c` { }", R"([{"body":[],"condition":"c","line":1,"meta":{"sub_type":"if"},"type":"logic"}])"},
        // A while keeps an empty condition as text.
        TreeCase{"while { }", R"([{"body":[],"condition":"","line":1,"meta":{"sub_type":"while"},"type":"logic"}])"},
        TreeCase{
            "while`n < 3` { n += 1 ; }\noutput n ;",
            R"([{"body":[{"line":1,"meta":{"incr_type":"+=","new_val":1,"target":"n"},"sub_type":"incr","type":"expr"}],)"
            R"("condition":"n \u003c 3","line":1,"meta":{"sub_type":"while"},"type":"logic"},)" OUT(2, "n") "]"},
        TreeCase{
            "repeat`i -> 10` { }",
            R"([{"body":[],"line":1,"meta":{"iterator_var":"i","sub_type":"repeat","times":"10"},"type":"logic"}])"},
        TreeCase{
            "repeat`x_1 -> (n + 1)` { }",
            R"j([{"body":[],"line":1,"meta":{"iterator_var":"x_1","sub_type":"repeat","times":"(n + 1)"},"type":"logic"}])j"},
        TreeCase{
            "repeat`3` { }",
            R"([{"body":[],"line":1,"meta":{"iterator_var":null,"sub_type":"repeat","times":"3"},"type":"logic"}])"},
        // No blanks around the arrow: the plain form with the whole text.
        TreeCase{
            "repeat`i->10` { }",
            R"([{"body":[],"line":1,"meta":{"iterator_var":null,"sub_type":"repeat","times":"i-\u003e10"},"type":"logic"}])"},
        // Any other header is the plain form too; its body stays a body.
        TreeCase{
            "repeat`forever` { output x ; }",
            R"([{"body":[)" OUT(
                1,
                "x") R"(],"line":1,"meta":{"iterator_var":null,"sub_type":"repeat","times":"forever"},"type":"logic"}])"},
        TreeCase{
            "repeat`n` { }",
            R"([{"body":[],"line":1,"meta":{"iterator_var":null,"sub_type":"repeat","times":"n"},"type":"logic"}])"}));

// Every body is exactly what stands between its "{" and the matching "}":
// statements after a nested block stay in the outer body, at every level
// and for every kind of block.
INSTANTIATE_TEST_SUITE_P(
    Nesting, Blocks,
    ::testing::Values(
        TreeCase{
            "repeat`2` {\n"
            " while`c` {\n"
            "  if`d` {\n"
            "   if`e` { }\n"
            "   output a ;\n"
            "  }\n"
            "  output b ;\n"
            " }\n"
            " output c ;\n"
            "}\n"
            "output d ;",
            R"([{"body":[{"body":[{"body":[{"body":[],"condition":"e","line":4,"meta":{"sub_type":"if"},"type":"logic"},)" OUT(
                5,
                "a") R"(],"condition":"d","line":3,"meta":{"sub_type":"if"},"type":"logic"},)" OUT(7,
                                                                                                   "b") R"(],"condition":"c","line":2,"meta":{"sub_type":"while"},"type":"logic"},)" OUT(9,
                                                                                                                                                                                         "c") R"(],"line":1,"meta":{"iterator_var":null,"sub_type":"repeat","times":"2"},"type":"logic"},)" OUT(11,
                                                                                                                                                                                                                                                                                                "d") "]"},
        TreeCase{
            "if`a` {\n while`b` { repeat`i -> 2` { } }\n output x ;\n}",
            R"([{"body":[{"body":[{"body":[],"line":2,"meta":{"iterator_var":"i","sub_type":"repeat","times":"2"},"type":"logic"}],)"
            R"("condition":"b","line":2,"meta":{"sub_type":"while"},"type":"logic"},)" OUT(
                3, "x") R"(],"condition":"a","line":1,"meta":{"sub_type":"if"},"type":"logic"}])"}));

// Statements that begin with a name.
INSTANTIATE_TEST_SUITE_P(
    Increments, Blocks,
    ::testing::Values(
        TreeCase{"x += 1 ;",
                 R"([{"line":1,"meta":{"incr_type":"+=","new_val":1,"target":"x"},"sub_type":"incr","type":"expr"}])"},
        TreeCase{
            "x -= y ;",
            R"([{"line":1,"meta":{"incr_type":"-=","new_val":"y","target":"x"},"sub_type":"incr","type":"expr"}])"},
        TreeCase{
            "x *= m`1 + 2` ;",
            R"([{"line":1,"meta":{"incr_type":"*=","new_val":"1 + 2","target":"x"},"sub_type":"incr","type":"expr"}])"},
        TreeCase{
            "x /= 2.5\n;",
            R"([{"line":2,"meta":{"incr_type":"/=","new_val":2.5,"target":"x"},"sub_type":"incr","type":"expr"}])"},
        // A name followed by no operator: the token after it is passed over.
        TreeCase{"x output y ;", "[]"},
        // Another operator: likewise, and parsing goes on right after it.
        TreeCase{"x < output y ;", "[" OUT(1, "y") "]"}, TreeCase{"x", "[]"},
        // "or if" is an if block of its own, like "else if".
        TreeCase{"or if`c` { output x ; }",
                 R"([{"body":[)" OUT(1, "x") R"(],"condition":"c","line":1,"meta":{"sub_type":"if"},"type":"logic"}])"},
        // Loop-control words build nothing at the top level.
        TreeCase{"break ; stop ; continue ; skip ;", "[]"}));

TEST(Blocks, LoopControlInBodies) {
  // The last word stands directly before the "}" with no ";" after it.
  EXPECT_EQ(Tree("while`c` {\nbreak ; stop ;\ncontinue ; skip }"),
            R"([{"body":[{"line":2,"statement":"break"},{"line":2,"statement":"break"},)"
            R"({"line":3,"statement":"continue"},{"line":3,"statement":"continue"}],)"
            R"("condition":"c","line":1,"meta":{"sub_type":"while"},"type":"logic"}])");
  // The nested parser on its own treats its list as a body.
  EXPECT_EQ(Tree("break ;", true), R"([{"line":1,"statement":"break"}])");
  EXPECT_EQ(Tree("x += 1 ; output x ;", true), Tree("x += 1 ; output x ;"));
}

struct ReportCase {
  const char* src;
  std::string box;
};

class BlockReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(BlockReports, PrintsTheBox) { EXPECT_EQ(ReportOf(Toks(GetParam().src)), GetParam().box); }

const char* kIncrDesc = "An unknown value or known misplaced value is in this line";
const char* kIncrHint = "self-incr can only have a single value to be added to itself";

INSTANTIATE_TEST_SUITE_P(
    B, BlockReports,
    ::testing::Values(
        ReportCase{"if`x > 1` ;", Box("MalformedSyntax", 1, "if x > 1 " RED "???" RESET " \n ... }",
                                      "This if-statement is missing a left-standing curly brace")},
        ReportCase{"output x ;\nelse", Box("MalformedSyntax", 2, "if true " RED "???" RESET " \n ... }",
                                           "This if-statement is missing a left-standing curly brace")},
        // The if shows the last line read; the loops show their header line.
        ReportCase{"if`a` {\noutput x ;", Box("MalformedSyntax", 2, "if a { \n ... " RED "???" RESET,
                                              "This if-statement is missing a right-standing curly brace")},
        ReportCase{"while`n < 3`\noutput n ; }", Box("MalformedSyntax", 1, "while n < 3 " RED "???" RESET " \n ... }",
                                                     "This while loop is missing a left-standing curly brace")},
        ReportCase{"while`n < 3` {\nif`a` { }", Box("MalformedSyntax", 1, "while n < 3 { \n ... " RED "???" RESET,
                                                    "This while loop is missing a right-standing curly brace")},
        ReportCase{"repeat`i -> 3` ;", Box("MalformedSyntax", 1, "repeat i -> 3 " RED "???" RESET " \n ... }",
                                           "This repeat loop is missing a left-standing curly brace")},
        ReportCase{"repeat`i -> 3` {\n{ }", Box("MalformedSyntax", 1, "repeat i -> 3 { \n ... " RED "???" RESET,
                                                "This repeat loop is missing a right-standing curly brace")},
        ReportCase{"repeat`3`", Box("MalformedSyntax", 1, "repeat 3 " RED "???" RESET " \n ... }",
                                    "This repeat loop is missing a left-standing curly brace")},
        ReportCase{"repeat`3` {\noutput x ;", Box("MalformedSyntax", 1, "repeat 3 { \n ... " RED "???" RESET,
                                                  "This repeat loop is missing a right-standing curly brace")}));

INSTANTIATE_TEST_SUITE_P(
    Identifier, BlockReports,
    ::testing::Values(
        // An increment takes exactly one value token; the line is the one
        // of the token where ";" was expected.
        ReportCase{"x += y\n+ 1 ;", Box("UnknownValue", 2, "x += y " RED "<--" RESET, kIncrDesc, kIncrHint)},
        ReportCase{"x +=\n1", Box("UnknownValue", 2, "x += 1 " RED "<--" RESET, kIncrDesc, kIncrHint)},
        ReportCase{"x\n+=", Box("UnknownValue", 2, "x +=  " RED "<--" RESET, kIncrDesc, kIncrHint)},
        ReportCase{"if`c` { x += 1 }", Box("UnknownValue", 1, "x += 1 " RED "<--" RESET, kIncrDesc, kIncrHint)},
        // Plain assignment: reported at the top level and in bodies alike.
        ReportCase{"x\n= 5 ;",
                   Box("PKGError", 2, "x = ...", "The \"expression\" pkg was not included", "Upgrade to v0.9!")},
        ReportCase{"while`c` {\nrepeat`2` { y = 1 ; }\n}",
                   Box("PKGError", 2, "y = ...", "The \"expression\" pkg was not included", "Upgrade to v0.9!")}));

// `depth` blocks nested inside each other, one header per line.
std::vector<Token> Nested(int depth, const char* header) {
  std::string src;
  for (int i = 0; i < depth; ++i) src += std::string(header) + " {\n";
  src += "output x ;\n";
  for (int i = 0; i < depth; ++i) src += "}\n";
  return Toks(src);
}

TEST(Blocks, NestingUpToTheLimitParses) {
  NodeList tree = ParseTokens(Nested(kMaxNesting, "while`c`"));
  int levels = 0;
  const NodeList* body = &tree;
  while (body->size() == 1 && (*body)[0].logic()) {
    ++levels;
    body = &(*body)[0].logic()->body;
  }
  EXPECT_EQ(levels, kMaxNesting);
  ASSERT_EQ(body->size(), 1u);
  EXPECT_TRUE((*body)[0].output());
}

TEST(Blocks, NestingBeyondTheLimitIsReported) {
  const char* desc = "Blocks are nested too deeply (the limit is 1000 levels)";
  EXPECT_EQ(ReportOf(Nested(kMaxNesting + 1, "if`c`")), Box("NestingTooDeep", 1001, "if c { ...", desc));
  EXPECT_EQ(ReportOf(Nested(kMaxNesting + 1, "repeat`i -> 2`")),
            Box("NestingTooDeep", 1001, "repeat i -> 2 { ...", desc));
  // Far deeper than any stack would allow if each level recursed.
  EXPECT_EQ(ReportOf(Nested(100000, "if`c`")), Box("NestingTooDeep", 1001, "if c { ...", desc));
}

}  // namespace
}  // namespace zvr::testing
