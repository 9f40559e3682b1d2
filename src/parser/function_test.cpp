/*
 * Checks the parsing of the file statements with two parameterized suites. FileStatements parses
 * each source and compares the text form of the resulting tree with the expected string.
 * FileReports turns each source into tokens, passes them to ReportOf and compares its output with
 * a box built by Box. The report cases go through the parser's checks one at a time, including
 * sources that stop early. In those, the report names the last line and the red-marked text can be
 * empty, as in "write(f, data, " RED RESET ");".
 */
#include <gtest/gtest.h>

#include "parser/parser_test_util.h"

namespace zvr::testing {
namespace {

// Pairs a source text with the exact tree text it must produce, so key order, spacing and quoting
// all have to match.
struct TreeCase {
  const char* src;
  // Expected tree text. "[]" means the source built no node.
  const char* tree;
};

// Holds no state; each case comes from the Forms instantiation below.
class FileStatements : public ::testing::TestWithParam<TreeCase> {};

TEST_P(FileStatements, BuildsTheNode) { EXPECT_EQ(Tree(GetParam().src), GetParam().tree); }

// The node's line is the ")" line; after the ")" of the forms without
// permissions the next token is passed over unchecked (here an "output").
INSTANTIATE_TEST_SUITE_P(
    Forms, FileStatements,
    ::testing::Values(
        TreeCase{
            "write ( \"f.txt\" , data\n) output x ;",
            R"([{"call":"write","line":2,"meta":{"input":"data","perms":666,"target":"f.txt"},"type":"function"}])"},
        TreeCase{"write ( \"f\" , data , 644 ) ;\noutput x ;",
                 R"([{"call":"write","line":1,"meta":{"input":"data","perms":644,"target":"f"},"type":"function"},)"
                 R"({"line":2,"meta":{"print_type":"simple","raw_type":"IDENTIFIER"},"type":"output","value":"x"}])"},
        TreeCase{"append ( \"f\" , data ) output x ;",
                 R"([{"call":"append","line":1,"meta":{"input":"data","perms":0,"target":"f"},"type":"function"}])"},
        TreeCase{"del ( \"f\" ) output x ;",
                 R"([{"call":"del","line":1,"meta":{"raw":"STRING","target":"f"},"type":"function"}])"},
        TreeCase{"remove ( f ) ;",
                 R"([{"call":"del","line":1,"meta":{"raw":"IDENTIFIER","target":"f"},"type":"function"}])"},
        // read begins no statement; its tokens build nothing.
        TreeCase{"read ( \"f\" ) ;", "[]"}));

// Pairs a source with the full report box it must print.
struct ReportCase {
  const char* src;
  // Held as std::string because Box builds it at run time from its parts.
  std::string box;
};

class FileReports : public ::testing::TestWithParam<ReportCase> {};

// The whole returned text must match, so the heading, line number, colored context and both
// messages are all checked.
TEST_P(FileReports, PrintsTheBox) { EXPECT_EQ(ReportOf(Toks(GetParam().src)), GetParam().box); }

// Shared messages, which must match the parser's text byte for byte, including the spelling
// "paranthesis".
const char* kNotClosed = "The following function was not properly closed";
// The Append suite also expects this text, so its mention of write holds for both statements.
const char* kComma = "A comma was missing in the write function";
const char* kCommaHint = "The " RED "\"???\"" RESET " indicates where to insert the comma";
const char* kWriteAfter = "Add a paranthesis after the string that inputs to the file (e.g. write(..., ...))";
// This text differs from kWriteAfter only in the statement word inside the example.
const char* kAppendAfter = "Add a paranthesis after the string that inputs to the file (e.g. append(..., ...))";

INSTANTIATE_TEST_SUITE_P(
    Write, FileReports,
    ::testing::Values(
        ReportCase{"write ( \"f\" , data ,\n\"g\" ) ;",
                   Box("TypeMismatch", 2, "write(f, data, " RED "g" RESET ");", "The permission input was not a number",
                       "Write the permission number as you'd do for Linux's chmod. Example: 644.")},
        ReportCase{"write ( \"f\" , data\n;",
                   Box("MalformedSyntax", 2, "write(..., ..." RED "???" RESET ";", kNotClosed, kWriteAfter)},
        // Permissions without the closing ")": W2 on the token found instead.
        ReportCase{"write ( \"f\" , data , 644\n;",
                   Box("MalformedSyntax", 2, "write(..., ..." RED "???" RESET ";", kNotClosed, kWriteAfter)},
        ReportCase{
            "write ( \"f\" ,\n\"g\" ) ;",
            Box("MalformedSyntax", 2, "write(f, " RED "g" RESET ");", "A variable was not used for the input argument",
                "Literals are not allowed in write() besides for the file call argument")},
        ReportCase{"write ( \"f\"\ndata ) ;",
                   Box("MalformedSyntax", 2, "write(f" RED "???" RESET "...);", kComma, kCommaHint)},
        ReportCase{"write (\npath , data ) ;", Box("TypeMismatch", 2, "write(" RED "path" RESET ", ...);",
                                                   "The value for the file was not a string")},
        ReportCase{"write\n\"f\" , data ) ;",
                   Box("MalformedSyntax", 2, "write" RED "???" RESET "..., ...);", kNotClosed,
                       "Add a paranthesis before the string that calls the file (e.g. write(..., ...))")},
        // Missing tokens at the end of the list, each at its own position.
        ReportCase{"write", Box("MalformedSyntax", 1, "write" RED "???" RESET "..., ...);", kNotClosed,
                                "Add a paranthesis before the string that calls the file (e.g. write(..., ...))")},
        ReportCase{"write ( \"f\" , data ,",
                   Box("TypeMismatch", 1, "write(f, data, " RED RESET ");", "The permission input was not a number",
                       "Write the permission number as you'd do for Linux's chmod. Example: 644.")},
        ReportCase{"write ( \"f\" , data , 644",
                   Box("MalformedSyntax", 1, "write(..., ..." RED "???" RESET ";", kNotClosed, kWriteAfter)},
        ReportCase{"write ( \"f\" , data",
                   Box("MalformedSyntax", 1, "write(..., ..." RED "???" RESET ";", kNotClosed, kWriteAfter)}));

// append accepts no permissions, so a "," after the name reports the missing ")". Its line is 2,
// where that comma sits.
INSTANTIATE_TEST_SUITE_P(
    Append, FileReports,
    ::testing::Values(
        ReportCase{"append ( \"f\" , data\n, 644 ) ;",
                   Box("MalformedSyntax", 2, "append(..., ..." RED "???" RESET ";", kNotClosed, kAppendAfter)},
        ReportCase{"append ( \"f\" , data",
                   Box("MalformedSyntax", 1, "append(..., ..." RED "???" RESET ";", kNotClosed, kAppendAfter)},
        ReportCase{
            "append ( \"f\" , 5 ) ;",
            Box("MalformedSyntax", 1, "append(f, " RED "5" RESET ");", "A variable was not used for the input argument",
                "Literals are not allowed in append() besides for the file call argument")},
        ReportCase{"append ( \"f\" data ) ;",
                   Box("MalformedSyntax", 1, "append(f" RED "???" RESET "...);", kComma, kCommaHint)},
        ReportCase{"append ( f , data ) ;", Box("TypeMismatch", 1, "append(" RED "f" RESET ", ...);",
                                                "The value for the file was not a string")},
        ReportCase{"append \"f\" , data ) ;",
                   Box("MalformedSyntax", 1, "append" RED "???" RESET "..., ...);", kNotClosed,
                       "Add a paranthesis before the string that calls the file (e.g. append(..., ...))")}));

// The D reports show the word as written.
INSTANTIATE_TEST_SUITE_P(
    Del, FileReports,
    ::testing::Values(
        ReportCase{"del ( \"f\"\n;", Box("MalformedSyntax", 2, "del(..." RED "???" RESET ";", kNotClosed,
                                         "Add a paranthesis after the string that calls the file (e.g. del(...))")},
        ReportCase{"remove ( f", Box("MalformedSyntax", 1, "remove(..." RED "???" RESET ";", kNotClosed,
                                     "Add a paranthesis after the string that calls the file (e.g. del(...))")},
        ReportCase{"del ( 5 ) ;", Box("TypeMismatch", 1, "del(" RED "5" RESET ");",
                                      "The value for the file was either not a string or variable")},
        ReportCase{"remove\nf ) ;", Box("MalformedSyntax", 2, "remove" RED "???" RESET "...);", kNotClosed,
                                        "Add a paranthesis before the string that calls the file (e.g. del(...))")}));

}  // namespace
}  // namespace zvr::testing
