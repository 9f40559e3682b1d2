// Token tables: what Scan makes of script lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/output.h"
#include "core/session_test_util.h"
#include "lexer/lexer.h"

namespace zvr {
namespace {

// One token as "TYPE(sub) value @line": strings in single quotes, integers
// bare, floats with an "f", text blocks as a list of quoted lines.
std::string Show(const Token& t) {
  std::string s(t.typeText());
  if (!t.SubType().empty()) s.append("(").append(t.SubType()).append(")");
  s += ' ';
  switch (t.Val.kind()) {
    case Kind::Str: s.append("'").append(t.Val.str()).append("'"); break;
    case Kind::Int: s += std::to_string(t.Val.asInt()); break;
    case Kind::Float: s.append(TextForm(t.Val)).append("f"); break;
    case Kind::List:
      s += '[';
      for (size_t i = 0; i < t.Val.list().size(); ++i)
        s.append(i ? ",'" : "'").append(TextForm(t.Val.list()[i])).append("'");
      s += ']';
      break;
    default: s.append("?").append(TextForm(t.Val));
  }
  return s.append(" @").append(std::to_string(t.Line));
}

std::vector<std::string> Lex(std::string_view src) {
  std::string out, err;
  out::SetCapture(&out, &err);
  std::vector<std::string> shown;
  try {
    for (const Token& t : Scan(src)) shown.push_back(Show(t));
  } catch (const ErrorReport& e) {
    testing_util::DrawInto(e, out, err);
    shown.push_back("exit " + std::to_string(e.status));
  }
  out::SetCapture(nullptr);
  return shown;
}

struct Case {
  std::string src;
  std::vector<std::string> want;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE("script: " + c.src);
    EXPECT_EQ(Lex(c.src), c.want);
  }
}

TEST(Scan, StatementEndsAndNumberTexts) {
  const std::vector<std::string> decl = {"KEYWORD 'let' @1", "IDENTIFIER 'x' @1", "SYMBOL ':' @1", "TYPESYS 'int' @1",
                                         "OPERATOR '=' @1",  "INT 5 @1",          "SYMBOL ';' @1"};
  RunCases({
      // The ";" after a number is swallowed and put back by the end-of-line rule.
      {"let x: int = 5", decl},
      {"let x: int = 5;", decl},
      {"let x: int = 5;\r\n", decl},
      // A number takes the rest of its line.
      {"output 5 + 5;", {"KEYWORD 'output' @1", "MATH '5 + 5' @1", "SYMBOL ';' @1"}},
      {"output x + 5;", {"KEYWORD 'output' @1", "IDENTIFIER 'x' @1", "OPERATOR '+' @1", "INT 5 @1", "SYMBOL ';' @1"}},
      {"x = 5 % 2", {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "MATH '5 % 2' @1", "SYMBOL ';' @1"}},
      // A "." makes a float when the text reads as one, else arithmetic.
      {"let f: float = 2.0",
       {"KEYWORD 'let' @1", "IDENTIFIER 'f' @1", "SYMBOL ':' @1", "TYPESYS 'float' @1", "OPERATOR '=' @1",
        "FLOAT 2f @1", "SYMBOL ';' @1"}},
      {"output 0.25;", {"KEYWORD 'output' @1", "FLOAT 0.25f @1", "SYMBOL ';' @1"}},
      {"output 2.5 * 2;", {"KEYWORD 'output' @1", "MATH '2.5 * 2' @1", "SYMBOL ';' @1"}},
      {"y = 2.5 + 1;", {"IDENTIFIER 'y' @1", "OPERATOR '=' @1", "MATH '2.5 + 1' @1", "SYMBOL ';' @1"}},
      {"y = 1.5e999", {"IDENTIFIER 'y' @1", "OPERATOR '=' @1", "MATH '1.5e999' @1", "SYMBOL ';' @1"}},
      // 64-bit limits.
      {"output 9223372036854775807", {"KEYWORD 'output' @1", "INT 9223372036854775807 @1", "SYMBOL ';' @1"}},
      {"output 9223372036854775808", {"KEYWORD 'output' @1", "MATH '9223372036854775808' @1", "SYMBOL ';' @1"}},
      // A stopper ends the text after the character before it, even a "." or ";".
      {"output 10 * (2 + 3);", {"KEYWORD 'output' @1", "MATH '10 * (2 + 3' @1", "PARA ')' @1", "SYMBOL ';' @1"}},
      {"x = [5.]",
       {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "LBRACKET '[' @1", "MATH '5.' @1", "RBRACKET ']' @1", "SYMBOL ';' @1"}},
      {"x = [2;]",
       {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "LBRACKET '[' @1", "MATH '2;' @1", "RBRACKET ']' @1", "SYMBOL ';' @1"}},
      // Lines ending in "=", "{", "}" or ";" get no extra ";"; others do.
      {"x =\n5", {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "INT 5 @2", "SYMBOL ';' @2"}},
      {"}", {"RCURL '}' @1"}},
      {"output \"}\"", {"KEYWORD 'output' @1", "STRING '}' @1", "SYMBOL ';' @1"}},
      {"output \";\"", {"KEYWORD 'output' @1", "STRING ';' @1", "SYMBOL ';' @1"}},
      {"x ==", {"IDENTIFIER 'x' @1", "OPERATOR '==' @1", "SYMBOL ';' @1"}},
      // Empty, blank and comment-only lines give nothing at all.
      {"", {}},
      {"\n  \t\n// only a comment\n", {}},
      {"a;\n\n// c\nb", {"IDENTIFIER 'a' @1", "SYMBOL ';' @1", "IDENTIFIER 'b' @4", "SYMBOL ';' @4"}},
  });
}

TEST(Scan, OperatorsAndSeparators) {
  RunCases({
      {"a >= b <= c == d += e -= f *= g /= h && i || j -> k",
       {"IDENTIFIER 'a' @1", "OPERATOR '>=' @1",  "IDENTIFIER 'b' @1", "OPERATOR '<=' @1",  "IDENTIFIER 'c' @1",
        "OPERATOR '==' @1",  "IDENTIFIER 'd' @1", "OPERATOR '+=' @1",  "IDENTIFIER 'e' @1", "OPERATOR '-=' @1",
        "IDENTIFIER 'f' @1", "OPERATOR '*=' @1",  "IDENTIFIER 'g' @1", "OPERATOR '/=' @1",  "IDENTIFIER 'h' @1",
        "OPERATOR '&&' @1",  "IDENTIFIER 'i' @1", "OPERATOR '||' @1",  "IDENTIFIER 'j' @1", "ARROW '->' @1",
        "IDENTIFIER 'k' @1", "SYMBOL ';' @1"}},
      // No signed literals: the minus is an operator.
      {"x=-3", {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "OPERATOR '-' @1", "INT 3 @1", "SYMBOL ';' @1"}},
      {"a+b*c/d>e<f",
       {"IDENTIFIER 'a' @1", "OPERATOR '+' @1", "IDENTIFIER 'b' @1", "OPERATOR '*' @1", "IDENTIFIER 'c' @1",
        "OPERATOR '/' @1", "IDENTIFIER 'd' @1", "OPERATOR '>' @1", "IDENTIFIER 'e' @1", "OPERATOR '<' @1",
        "IDENTIFIER 'f' @1", "SYMBOL ';' @1"}},
      {"write(\"f\", x)",
       {"FUNC 'write' @1", "PARA '(' @1", "STRING 'f' @1", "SYMBOL ',' @1", "IDENTIFIER 'x' @1", "PARA ')' @1",
        "SYMBOL ';' @1"}},
  });
}

TEST(Scan, CommaNeedsAnEarlierBracketOnItsLine) {
  RunCases({
      {"let xs: order = [1, 2]",
       {"KEYWORD 'let' @1", "IDENTIFIER 'xs' @1", "SYMBOL ':' @1", "TYPESYS 'order' @1", "OPERATOR '=' @1",
        "LBRACKET '[' @1", "INT 1 @1", "COMMA ',' @1", "INT 2 @1", "RBRACKET ']' @1", "SYMBOL ';' @1"}},
      {"output a, b",
       {"KEYWORD 'output' @1", "IDENTIFIER 'a' @1", "SYMBOL ',' @1", "IDENTIFIER 'b' @1", "SYMBOL ';' @1"}},
      // The bracket must not be the token right before the comma...
      {"[,", {"LBRACKET '[' @1", "SYMBOL ',' @1", "SYMBOL ';' @1"}},
      // ...unless another bracket stands earlier on the line.
      {"[ [, a]]",
       {"LBRACKET '[' @1", "LBRACKET '[' @1", "COMMA ',' @1", "IDENTIFIER 'a' @1", "RBRACKET ']' @1", "RBRACKET ']' @1",
        "SYMBOL ';' @1"}},
      // A bracket on an earlier line does not count.
      {"x = [\na, b]",
       {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "LBRACKET '[' @1", "SYMBOL ';' @1", "IDENTIFIER 'a' @2",
        "SYMBOL ',' @2", "IDENTIFIER 'b' @2", "RBRACKET ']' @2", "SYMBOL ';' @2"}},
      {"[a]\n[\n, b",
       {"LBRACKET '[' @1", "IDENTIFIER 'a' @1", "RBRACKET ']' @1", "SYMBOL ';' @1", "LBRACKET '[' @2", "SYMBOL ';' @2",
        "SYMBOL ',' @3", "IDENTIFIER 'b' @3", "SYMBOL ';' @3"}},
  });
}

TEST(Scan, OrderReferencesAndDigitsInNames) {
  RunCases({
      {"output xs[0];", {"KEYWORD 'output' @1", "IDENTIFIER 'xs[0]' @1", "SYMBOL ';' @1"}},
      // On a line with a reference, names may hold digits.
      {"let v2: int = xs[i2]",
       {"KEYWORD 'let' @1", "IDENTIFIER 'v2' @1", "SYMBOL ':' @1", "TYPESYS 'int' @1", "OPERATOR '=' @1",
        "IDENTIFIER 'xs[i2]' @1", "SYMBOL ';' @1"}},
      {"my_list[12] += 1", {"IDENTIFIER 'my_list[12]' @1", "OPERATOR '+=' @1", "INT 1 @1", "SYMBOL ';' @1"}},
      // A reference anywhere on the line counts, even inside a string.
      {"output \"a[0]\", v2",
       {"KEYWORD 'output' @1", "STRING 'a[0]' @1", "SYMBOL ',' @1", "IDENTIFIER 'v2' @1", "SYMBOL ';' @1"}},
      // Elsewhere a digit ends a name and starts a number text.
      {"let v2: int = 5", {"KEYWORD 'let' @1", "IDENTIFIER 'v' @1", "MATH '2: int = 5' @1", "SYMBOL ';' @1"}},
      {"output xs [0]",
       {"KEYWORD 'output' @1", "IDENTIFIER 'xs' @1", "LBRACKET '[' @1", "INT 0 @1", "RBRACKET ']' @1",
        "SYMBOL ';' @1"}},
      {"a_b_", {"IDENTIFIER 'a_b_' @1", "SYMBOL ';' @1"}},
  });
}

TEST(Scan, WordClasses) {
  RunCases({
      {"declare b: bool = true",
       {"KEYWORD 'declare' @1", "IDENTIFIER 'b' @1", "SYMBOL ':' @1", "TYPESYS 'bool' @1", "OPERATOR '=' @1",
        "BOOL 'true' @1", "SYMBOL ';' @1"}},
      {"read append del remove string char ord false Output",
       {"FUNC 'read' @1", "FUNC 'append' @1", "FUNC 'del' @1", "FUNC 'remove' @1", "TYPESYS 'string' @1",
        "TYPESYS 'char' @1", "TYPESYS 'ord' @1", "BOOL 'false' @1", "IDENTIFIER 'Output' @1", "SYMBOL ';' @1"}},
  });
}

TEST(Scan, BlockHeaders) {
  RunCases({
      {"while i < 10 {", {"LOGIC(while) 'i < 10' @1", "LCURL '{' @1"}},
      {"repeat i -> 5 {", {"LOGIC(repeat) 'i -> 5' @1", "LCURL '{' @1"}},
      {"repeat 3{", {"LOGIC(repeat) '3' @1", "LCURL '{' @1"}},
      {"} else {", {"RCURL '}' @1", "LOGIC(if) '' @1", "LCURL '{' @1"}},
      {"} else if x > 1 {", {"RCURL '}' @1", "LOGIC(if) 'x > 1' @1", "LCURL '{' @1"}},
      {"or if x > 1 {", {"IDENTIFIER 'or' @1", "LOGIC(if) 'x > 1' @1", "LCURL '{' @1"}},
      // Without a brace the condition runs to the end of the line.
      {"if x > 1", {"LOGIC(if) 'x > 1' @1", "SYMBOL ';' @1"}},
      // Anything goes inside a condition; it is the evaluator's text.
      {"while a != b && c % 2 == 0 {", {"LOGIC(while) 'a != b && c % 2 == 0' @1", "LCURL '{' @1"}},
      {"if s == \"x\" { // why", {"LOGIC(if) 's == \"x\"' @1", "LCURL '{' @1"}},
      // Only a leading "if " is dropped: a name ending in "if" stays whole.
      {"if motif == 1 {", {"LOGIC(if) 'motif == 1' @1", "LCURL '{' @1"}},
      {"else if gif {", {"LOGIC(if) 'gif' @1", "LCURL '{' @1"}},
      // The rest of the line after the "{" is scanned as usual.
      {"if x > 1 { output x; }",
       {"LOGIC(if) 'x > 1' @1", "LCURL '{' @1", "KEYWORD 'output' @1", "IDENTIFIER 'x' @1", "SYMBOL ';' @1",
        "RCURL '}' @1"}},
  });
}

TEST(Scan, TextBlocksAndBlockCommentsMoveTheLine) {
  RunCases({
      {"let t: string = [[[\nline one\n  indented \n]]]\noutput t",
       {"KEYWORD 'let' @1", "IDENTIFIER 't' @1", "SYMBOL ':' @1", "TYPESYS 'string' @1", "OPERATOR '=' @1",
        "TXT BLK ['line one','  indented '] @4", "SYMBOL ';' @4", "KEYWORD 'output' @5", "IDENTIFIER 't' @5",
        "SYMBOL ';' @5"}},
      // Only "]]]" in the first column closes; block lines are not cut at "//".
      {"x = [[[\n ]]]\n// kept\n]]]",
       {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "TXT BLK [' ]]]','// kept'] @4", "SYMBOL ';' @4"}},
      {"x = [[[\n]]]", {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "TXT BLK [] @2", "SYMBOL ';' @2"}},
      // Never closed: every remaining line, on the line after the last.
      {"x = [[[\na\nb", {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "TXT BLK ['a','b'] @4", "SYMBOL ';' @4"}},
      // The rest of the opening line counts on the closing line; the rest of
      // the closing line is ignored.
      {"x = [[[ y\na\n]]] ignored\nz",
       {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "TXT BLK ['a'] @3", "IDENTIFIER 'y' @3", "SYMBOL ';' @3",
        "IDENTIFIER 'z' @4", "SYMBOL ';' @4"}},
      {"output 1;\n/*\nanything \" 'x\n  */  \noutput 2;",
       {"KEYWORD 'output' @1", "INT 1 @1", "SYMBOL ';' @1", "KEYWORD 'output' @5", "INT 2 @5", "SYMBOL ';' @5"}},
      {"output x /* tail\nskipped\n*/\ny",
       {"KEYWORD 'output' @1", "IDENTIFIER 'x' @1", "IDENTIFIER 'tail' @3", "SYMBOL ';' @3", "IDENTIFIER 'y' @4",
        "SYMBOL ';' @4"}},
      {"a\n/*\nb\nc", {"IDENTIFIER 'a' @1", "SYMBOL ';' @1"}},
      {"/* x\nb", {"IDENTIFIER 'x' @3", "SYMBOL ';' @3"}},
  });
}

TEST(Scan, LineEndsAndLineCount) {
  // An unclosed text block shows the line count (its LINE is one past it)
  // and keeps its lines as read.
  RunCases({
      {"[[[\r\na \r\nb\r\n]]]\r\n", {"TXT BLK ['a ','b'] @4", "SYMBOL ';' @4"}},
      {"[[[\na\r", {"TXT BLK ['a'] @3", "SYMBOL ';' @3"}},
      {"[[[\na\r\r\n", {"TXT BLK ['a\r'] @3", "SYMBOL ';' @3"}},
      {"[[[\na\n", {"TXT BLK ['a'] @3", "SYMBOL ';' @3"}},
      {"[[[\na\n\n", {"TXT BLK ['a',''] @4", "SYMBOL ';' @4"}},
      {"[[[\na\n\r", {"TXT BLK ['a',''] @4", "SYMBOL ';' @4"}},
  });
}

TEST(Scan, CharAndStringLiterals) {
  RunCases({
      {"let c: char = 'A'",
       {"KEYWORD 'let' @1", "IDENTIFIER 'c' @1", "SYMBOL ':' @1", "TYPESYS 'char' @1", "OPERATOR '=' @1", "CHAR 'A' @1",
        "SYMBOL ';' @1"}},
      {"c = ''';", {"IDENTIFIER 'c' @1", "OPERATOR '=' @1", "CHAR ''' @1", "SYMBOL ';' @1"}},
      {"c = ' '", {"IDENTIFIER 'c' @1", "OPERATOR '=' @1", "CHAR ' ' @1", "SYMBOL ';' @1"}},
      {"c = '\"' // note", {"IDENTIFIER 'c' @1", "OPERATOR '=' @1", "CHAR '\"' @1", "SYMBOL ';' @1"}},
      // A "//" between double quotes is text.
      {"output \"http://example.org\"; // c",
       {"KEYWORD 'output' @1", "STRING 'http://example.org' @1", "SYMBOL ';' @1"}},
      {"output \"a//b\", \"c\" // d",
       {"KEYWORD 'output' @1", "STRING 'a//b' @1", "SYMBOL ',' @1", "STRING 'c' @1", "SYMBOL ';' @1"}},
      {"output \"\"", {"KEYWORD 'output' @1", "STRING '' @1", "SYMBOL ';' @1"}},
      {"output \"a\\b 'q' \\t\"", {"KEYWORD 'output' @1", "STRING 'a\\b 'q' \\t' @1", "SYMBOL ';' @1"}},
      {"output \"  spaced  \"", {"KEYWORD 'output' @1", "STRING '  spaced  ' @1", "SYMBOL ';' @1"}},
  });
}

TEST(Scan, NonAsciiBytes) {
  RunCases({
      // UTF-8 text stays as it is; a byte that is not UTF-8 is read as
      // ISO 8859-1 and comes out as UTF-8.
      {"output \"héllo ✓\"", {"KEYWORD 'output' @1", "STRING 'héllo ✓' @1", "SYMBOL ';' @1"}},
      {"output \"h\xE9llo\"", {"KEYWORD 'output' @1", "STRING 'héllo' @1", "SYMBOL ';' @1"}},
      {"output \"é\xE9\xC3\"", {"KEYWORD 'output' @1", "STRING 'ééÃ' @1", "SYMBOL ';' @1"}},
      {"c = 'é'", {"IDENTIFIER 'c' @1", "OPERATOR '=' @1", "CHAR 'é' @1", "SYMBOL ';' @1"}},
      {"c = '€'", {"IDENTIFIER 'c' @1", "OPERATOR '=' @1", "CHAR '€' @1", "SYMBOL ';' @1"}},
      {"c = '\xE9'", {"IDENTIFIER 'c' @1", "OPERATOR '=' @1", "CHAR 'é' @1", "SYMBOL ';' @1"}},
      {"if s == \"é\" {", {"LOGIC(if) 's == \"é\"' @1", "LCURL '{' @1"}},
      {"while s != \"\xE9\" {", {"LOGIC(while) 's != \"é\"' @1", "LCURL '{' @1"}},
      {"output 1 + \"é\"", {"KEYWORD 'output' @1", "MATH '1 + \"é\"' @1", "SYMBOL ';' @1"}},
      // Names are read byte by byte as ISO 8859-1 letters.
      {"let \xE9t\xE9: int = 1",
       {"KEYWORD 'let' @1", "IDENTIFIER 'été' @1", "SYMBOL ':' @1", "TYPESYS 'int' @1", "OPERATOR '=' @1", "INT 1 @1",
        "SYMBOL ';' @1"}},
      {"output \xB5s\xAA\xBA", {"KEYWORD 'output' @1", "IDENTIFIER 'µsªº' @1", "SYMBOL ';' @1"}},
      // So a UTF-8 "é" (C3 A9) in a name is the letter Ã and then a byte
      // that is no letter: a report.
      {"output \xC3\xA9t\xC3\xA9", {"exit 1"}},
      // 0x85 and 0xA0 are blanks between tokens.
      {"output\xA0x\x85;", {"KEYWORD 'output' @1", "IDENTIFIER 'x' @1", "SYMBOL ';' @1"}},
      // Trimming: a UTF-8 or Latin-1 no-break space at the ends goes, the
      // last byte of a UTF-8 letter does not.
      {"\xC2\xA0x = 1\xC2\xA0", {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "INT 1 @1", "SYMBOL ';' @1"}},
      {"\xA0x = 1\xA0\xA0", {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "INT 1 @1", "SYMBOL ';' @1"}},
      {"x = y\xE2\x80\x83", {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "IDENTIFIER 'y' @1", "SYMBOL ';' @1"}},
      {"x = 1 + \"à\" + à", {"IDENTIFIER 'x' @1", "OPERATOR '=' @1", "MATH '1 + \"à\" + à' @1", "SYMBOL ';' @1"}},
      // NUL is a character like any other inside a string.
      {std::string("output \"a\0b\"", 12),
       {"KEYWORD 'output' @1", std::string("STRING 'a\0b' @1", 15), "SYMBOL ';' @1"}},
  });
}

}  // namespace
}  // namespace zvr
