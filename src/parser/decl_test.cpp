#include <gtest/gtest.h>

#include "parser/parser_test_util.h"

namespace zvr::testing {
namespace {

struct TreeCase {
  const char* src;
  const char* tree;
};

class DeclarationForms : public ::testing::TestWithParam<TreeCase> {};

TEST_P(DeclarationForms, BuildsTheNode) { EXPECT_EQ(Tree(GetParam().src), GetParam().tree); }

// The value token sits on line 2 where the node's line must be the value's
// (or the closing token's) line, so a wrong line source shows.
INSTANTIATE_TEST_SUITE_P(
    Values, DeclarationForms,
    ::testing::Values(
        TreeCase{
            "let x : int =\n5 ;",
            R"([{"line":2,"meta":{"math":false,"raw_type":"INT"},"type":"let","var_name":"x","var_type":"int","var_value":5}])"},
        TreeCase{
            "declare f : float = 1.5 ;",
            R"([{"line":1,"meta":{"math":false,"raw_type":"FLOAT"},"type":"declare","var_name":"f","var_type":"float","var_value":1.5}])"},
        TreeCase{
            "let n : float = 2.0 ;",
            R"([{"line":1,"meta":{"math":false,"raw_type":"FLOAT"},"type":"let","var_name":"n","var_type":"float","var_value":2}])"},
        TreeCase{
            R"(let s : string = "a<&>b" ;)",
            R"([{"line":1,"meta":{"math":false,"raw_type":"STRING"},"type":"let","var_name":"s","var_type":"string","var_value":"a\u003c\u0026\u003eb"}])"},
        TreeCase{
            "let c : char = 'A' ;",
            R"([{"line":1,"meta":{"math":false,"raw_type":"CHAR"},"type":"let","var_name":"c","var_type":"char","var_value":"A"}])"},
        TreeCase{
            "let b : bool = true ;",
            R"([{"line":1,"meta":{"math":false,"raw_type":"BOOL"},"type":"let","var_name":"b","var_type":"bool","var_value":"true"}])"},
        TreeCase{
            "let y : int = x ;",
            R"([{"line":1,"meta":{"math":false,"raw_type":"IDENTIFIER"},"type":"let","var_name":"y","var_type":"int","var_value":"x"}])"},
        TreeCase{
            "let t : string = blk`one|two` ;",
            R"([{"line":1,"meta":{"math":false,"raw_type":"TXT BLK"},"type":"let","var_name":"t","var_type":"string","var_value":["one","two"]}])"},
        TreeCase{
            "let t : string = blk`` ;",
            R"([{"line":1,"meta":{"math":false,"raw_type":"TXT BLK"},"type":"let","var_name":"t","var_type":"string","var_value":[]}])"},
        TreeCase{
            "let x : int =\nm`5 + 5` ;",
            R"([{"line":2,"meta":{"math":true,"raw_type":"none"},"type":"let","var_name":"x","var_type":"int","var_value":"5 + 5"}])"}));

// Concatenations: every non-separator token up to ";" is a piece, as text;
// the node's line is the ";" line and meta holds raw_type only.
INSTANTIATE_TEST_SUITE_P(
    Concatenation, DeclarationForms,
    ::testing::Values(
        TreeCase{
            "let s : string = \"a\" + b + 3\n;",
            R"([{"line":2,"meta":{"raw_type":"concat"},"type":"let","var_name":"s","var_type":"string","var_value":["a","b","3"]}])"},
        // After the first separator pieces need none; "," works like "+".
        TreeCase{
            "let s : string = \"a\" , b 2.5 m`1 + 2` ;",
            R"([{"line":1,"meta":{"raw_type":"concat"},"type":"let","var_name":"s","var_type":"string","var_value":["a","b","2.5","1 + 2"]}])"},
        TreeCase{
            "let s : string = x + 1000000000000000000000 ;",
            R"([{"line":1,"meta":{"raw_type":"concat"},"type":"let","var_name":"s","var_type":"string","var_value":["x","1e+21"]}])"}));

// Order literals: the first element is never in ord-ref; a repeated name
// keeps its later position; [] is the empty order.
INSTANTIATE_TEST_SUITE_P(
    Order, DeclarationForms,
    ::testing::Values(
        TreeCase{
            "let xs : order = [ a C, 2 C, b\n] ;",
            R"([{"line":2,"meta":{"math":false,"ord-ref":{"b":2},"raw_type":"ORDER"},"type":"let","var_name":"xs","var_type":"order","var_value":["a",2,"b"]}])"},
        TreeCase{
            "let xs : ord = [ 1 C, n C, \"s\" C, n C, 'c' C, true C, 1.5 ] ;",
            R"([{"line":1,"meta":{"math":false,"ord-ref":{"n":3},"raw_type":"ORDER"},"type":"let","var_name":"xs","var_type":"ord","var_value":[1,"n","s","n","c","true",1.5]}])"},
        TreeCase{
            "let xs : order = [ ] ;",
            R"([{"line":1,"meta":{"math":false,"ord-ref":{},"raw_type":"ORDER"},"type":"let","var_name":"xs","var_type":"order","var_value":[]}])"}));

INSTANTIATE_TEST_SUITE_P(
    Read, DeclarationForms,
    ::testing::Values(
        TreeCase{
            "let t : string = read ( \"f.txt\"\n) ;",
            R"([{"line":2,"meta":{"math":false,"raw_type":"FUNC"},"type":"let","var_name":"t","var_type":"string","var_value":{"read":"f.txt"}}])"},
        TreeCase{
            "let t : string = read ( name ) ;",
            R"([{"line":1,"meta":{"math":false,"raw_type":"FUNC"},"type":"let","var_name":"t","var_type":"string","var_value":{"read":"name"}}])"}));

const char* kOutputX =
    R"([{"line":2,"meta":{"print_type":"simple","raw_type":"IDENTIFIER"},"type":"output","value":"x"}])";

// Patterns that end without a node or report, and where parsing goes on.
TEST(Declaration, PassesOverWhatIsNoDeclaration) {
  // A keyword followed by a non-name: it and that token are passed over, so
  // the "output" here begins nothing and the x ; after it builds nothing.
  EXPECT_EQ(Tree("let output x ;"), "[]");
  EXPECT_EQ(Tree("let m`5: int = 1` ;\noutput x ;"), kOutputX);
  // A file word other than read ends the declaration after it.
  EXPECT_EQ(Tree("let t : string = del ;\noutput x ;"), kOutputX);
  // A keyword as the very last token builds nothing.
  EXPECT_EQ(Tree("let"), "[]");
}

// The token after the closing "]" or ")" is passed over unchecked.
TEST(Declaration, TokenAfterClosingIsPassedOver) {
  EXPECT_EQ(
      Tree("let xs : order = [ 1 ] output\nx ;"),
      R"([{"line":1,"meta":{"math":false,"ord-ref":{},"raw_type":"ORDER"},"type":"let","var_name":"xs","var_type":"order","var_value":[1]}])");
  EXPECT_EQ(
      Tree("let t : string = read ( \"f\" ) output\nx ;"),
      R"([{"line":1,"meta":{"math":false,"raw_type":"FUNC"},"type":"let","var_name":"t","var_type":"string","var_value":{"read":"f"}}])");
}

struct ReportCase {
  const char* src;
  std::string box;
};

class DeclarationReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(DeclarationReports, PrintsTheBox) { EXPECT_EQ(ReportOf(Toks(GetParam().src)), GetParam().box); }

const char* kE5Hint = "Did you forget any quotes or accidently put a variable in the statement?";

INSTANTIATE_TEST_SUITE_P(
    E, DeclarationReports,
    ::testing::Values(
        // E1: two pieces without a separator; a MATH value without ";"; a
        // concatenation or a literal that reaches the end of the list.
        ReportCase{"let s : string =\n\"a\" \"b\" ;",
                   Box("MissingBreaker", 2, "let s: string = a <-", "This line is missing a semicolon")},
        ReportCase{"let x : int = m`5+5` output",
                   Box("MissingBreaker", 1, "let x: int = 5+5 <-", "This line is missing a semicolon")},
        ReportCase{"let s : string = \"a\" +\nb",
                   Box("MissingBreaker", 1, "let s: string = a <-", "This line is missing a semicolon")},
        ReportCase{"let x : int = 5",
                   Box("MissingBreaker", 1, "let x: int = 5 <-", "This line is missing a semicolon")},
        // E2, E3, E4: read.
        ReportCase{"let t : string = read ( \"f\"\n;",
                   Box("MalformedSyntax", 2, "let t: string = " RED "read(..." RESET ";",
                       "The following read function was not properly closed",
                       "Add a paranthesis after the string that calls the file (e.g. read(...))")},
        ReportCase{"let t : string = read ( \"f\"",
                   Box("MalformedSyntax", 1, "let t: string = " RED "read(..." RESET ";",
                       "The following read function was not properly closed",
                       "Add a paranthesis after the string that calls the file (e.g. read(...))")},
        ReportCase{"let t : string = read\n\"f\" ) ;",
                   Box("MalformedSyntax", 2, "let t: string = " RED "read...)" RESET ";",
                       "The following read function was not properly closed",
                       "Add a paranthesis before the string that calls the file (e.g. read(...))")},
        ReportCase{"let t : int =\nread ( \"f\" ) ;",
                   Box("TypeMismatch", 2, "let t: " RED "int" RESET " = read(...);",
                       "The wrong type was assigned to read()", "Change the type to \033[1;93mstring" RESET)},
        // E5: a negative literal (an operator), order elements with no rule,
        // and a value or element missing at the end of the list.
        ReportCase{"let x : int =\n- 5 ;", Box("UnknownValue", 2, "let x: int = " RED "-" RESET,
                                               "The following value could not be correctly parsed", kE5Hint)},
        ReportCase{"let xs : order = [ 1 ,\n2 ] ;", Box("UnknownValue", 1, "let xs: order = " RED "," RESET,
                                                        "The following value could not be correctly parsed", kE5Hint)},
        ReportCase{"let xs : order = [ 1 C,\n+ 2 ] ;",
                   Box("UnknownValue", 2, "let xs: order = " RED "+" RESET,
                       "The following value could not be correctly parsed", kE5Hint)},
        ReportCase{"let xs : order = [ 1 m`2+3` ] ;",
                   Box("UnknownValue", 1, "let xs: order = " RED "2+3" RESET,
                       "The following value could not be correctly parsed", kE5Hint)},
        ReportCase{"let xs : order = [ 1 ;\nlet y : int = 2 ;",
                   Box("UnknownValue", 1, "let xs: order = " RED ";" RESET,
                       "The following value could not be correctly parsed", kE5Hint)},
        ReportCase{"let xs : order = [ 1 C,\n2", Box("UnknownValue", 2, "let xs: order = " RED RESET,
                                                     "The following value could not be correctly parsed", kE5Hint)},
        ReportCase{"let xs : order = [", Box("UnknownValue", 1, "let xs: order = " RED RESET,
                                             "The following value could not be correctly parsed", kE5Hint)},
        ReportCase{"let x : int\n=", Box("UnknownValue", 2, "let x: int = " RED RESET,
                                         "The following value could not be correctly parsed", kE5Hint)},
        // E6.
        ReportCase{"let x : int\n5 ;", Box("MalformedSyntax", 2, "let x:int " RED "??" RESET,
                                           "The following statement failed to abide by Zivran's syntax rules",
                                           "The \"??\" is where an \"=\" is expected")},
        ReportCase{"let x :\nint", Box("MalformedSyntax", 2, "let x:int " RED "??" RESET,
                                       "The following statement failed to abide by Zivran's syntax rules",
                                       "The \"??\" is where an \"=\" is expected")},
        // E7: a word that is not a type; a missing type shows an empty text.
        ReportCase{"let x :\nnumber = 1 ;",
                   Box("TypeMismatch", 2, "let x: number <-", "The following line does not include a valid type")},
        ReportCase{"let x\n:",
                   Box("TypeMismatch", 2, "let x:  <-", "The following line does not include a valid type")},
        // E8.
        ReportCase{"let x\n= 1 ;",
                   Box("LexerErr", 2, "let x= <-", "Invalid character on this line", "Did you mean ':'?")},
        ReportCase{"declare x",
                   Box("LexerErr", 1, "declare x <-", "Invalid character on this line", "Did you mean ':'?")}));

}  // namespace
}  // namespace zvr::testing
