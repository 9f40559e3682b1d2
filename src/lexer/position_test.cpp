// Where tokens stand in the script: line, byte column and length, next to
// the line reports show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexer/lexer.h"
#include "lexer/positions.h"

namespace zvr {
namespace {

// "TYPE line:column+length", then "@N" when reports show another line.
std::vector<std::string> Positions(std::string_view src) {
  std::vector<std::string> out;
  for (const Token& t : Scan(src)) {
    std::string s(t.typeText());
    s.append(" ").append(std::to_string(t.Pos.line)).append(":").append(std::to_string(t.Pos.column));
    s.append("+").append(std::to_string(t.Pos.length));
    if (t.Line != t.Pos.line) s.append(" @").append(std::to_string(t.Line));
    out.push_back(s);
  }
  return out;
}

struct Case {
  std::string src;
  std::vector<std::string> want;
};

TEST(TokenPositions, Table) {
  const std::vector<Case> cases = {
      // The number takes its ";", and the ";" the line end adds stands there.
      {"let x: int = 5;",
       {"KEYWORD 1:1+3", "IDENTIFIER 1:5+1", "SYMBOL 1:6+1", "TYPESYS 1:8+3", "OPERATOR 1:12+1", "INT 1:14+1",
        "SYMBOL 1:15+1"}},
      // Without a ";" the added one has no bytes: it stands past the line.
      {"output 5 + 5", {"KEYWORD 1:1+6", "MATH 1:8+5", "SYMBOL 1:13+0"}},
      // Columns count bytes: a tab and the blanks before the trimmed text,
      // two bytes for an "é" in UTF-8.
      {"\tlet  y: string = \"\xc3\xa9\";",
       {"KEYWORD 1:2+3", "IDENTIFIER 1:7+1", "SYMBOL 1:8+1", "TYPESYS 1:10+6", "OPERATOR 1:17+1", "STRING 1:19+4",
        "SYMBOL 1:23+1"}},
      // A Latin-1 byte is one byte of the source, two in the name's text.
      {"let caf\xe9: int = 1;",
       {"KEYWORD 1:1+3", "IDENTIFIER 1:5+4", "SYMBOL 1:9+1", "TYPESYS 1:11+3", "OPERATOR 1:15+1", "INT 1:17+1",
        "SYMBOL 1:18+1"}},
      // A Latin-1 no-break space is trimmed off the number text.
      {"output 5 + 5\xa0;", {"KEYWORD 1:1+6", "MATH 1:8+5", "SYMBOL 1:14+1"}},
      // "#!" is line 1; carriage returns are not part of a line.
      {"#!/usr/bin/env -S ZVR-CLI run\r\noutput x;\r\n", {"KEYWORD 2:1+6", "IDENTIFIER 2:8+1", "SYMBOL 2:9+1"}},
      // Headers run from their word to the end of the condition.
      {"if x > 1 {\n} else if y {\n} else {\n}",
       {"LOGIC 1:1+8", "LCURL 1:10+1", "RCURL 2:1+1", "LOGIC 2:3+9", "LCURL 2:13+1", "RCURL 3:1+1", "LOGIC 3:3+4",
        "LCURL 3:8+1", "RCURL 4:1+1"}},
      {"while  n < 3{\nrepeat i -> 10 {", {"LOGIC 1:1+12", "LCURL 1:13+1", "LOGIC 2:1+14", "LCURL 2:16+1"}},
      {"if x > \xe9 {", {"LOGIC 1:1+8", "LCURL 1:10+1"}},
      {"output 'a', '\xc3\xa9';", {"KEYWORD 1:1+6", "CHAR 1:8+3", "SYMBOL 1:11+1", "CHAR 1:13+4", "SYMBOL 1:17+1"}},
      // A text block stands at its "[[["; what follows it on that line
      // stands there too, while reports show the closing line.
      {"let t: string = [[[ ;\nA\n]]]\noutput t;",
       {"KEYWORD 1:1+3", "IDENTIFIER 1:5+1", "SYMBOL 1:6+1", "TYPESYS 1:8+6", "OPERATOR 1:15+1", "TXT BLK 1:17+3 @3",
        "SYMBOL 1:21+1 @3", "KEYWORD 4:1+6", "IDENTIFIER 4:8+1", "SYMBOL 4:9+1"}},
      // A second block on the line takes the lines after the first one's end.
      {"output [[[ [[[\nA\n]]]\nB\n]]]",
       {"KEYWORD 1:1+6", "TXT BLK 1:8+3 @3", "TXT BLK 1:12+3 @5", "SYMBOL 1:15+0 @5"}},
      // An unclosed block takes the lines to the end.
      {"output [[[\nA\n", {"KEYWORD 1:1+6", "TXT BLK 1:8+3 @3", "SYMBOL 1:11+0 @3"}},
      // The same after "/*": the text after it on its line stays in place.
      {"output a; /* c\nignored\n*/\noutput b;",
       {"KEYWORD 1:1+6", "IDENTIFIER 1:8+1", "SYMBOL 1:9+1", "IDENTIFIER 1:14+1 @3", "SYMBOL 1:15+0 @3",
        "KEYWORD 4:1+6", "IDENTIFIER 4:8+1", "SYMBOL 4:9+1"}},
      // A whole element reference is one name on its line; a list's commas.
      {"output xs[0]; let l: order = [1, 2];",
       {"KEYWORD 1:1+6", "IDENTIFIER 1:8+5", "SYMBOL 1:13+1", "KEYWORD 1:15+3", "IDENTIFIER 1:19+1", "SYMBOL 1:20+1",
        "TYPESYS 1:22+5", "OPERATOR 1:28+1", "LBRACKET 1:30+1", "INT 1:31+1", "COMMA 1:32+1", "INT 1:34+1",
        "RBRACKET 1:35+1", "SYMBOL 1:36+1"}},
      // A number that stops before a ")" keeps the ")" as its own token.
      {"x += 2 * (3)", {"IDENTIFIER 1:1+1", "OPERATOR 1:3+2", "MATH 1:6+6", "PARA 1:12+1", "SYMBOL 1:13+0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("script: " + c.src);
    EXPECT_EQ(Positions(c.src), c.want);
    EXPECT_EQ(CheckTokenPositions(c.src, Scan(c.src)), "");
  }
}

// The check itself finds a token that does not stand on its bytes.
TEST(TokenPositions, CheckFindsMisplacedTokens) {
  std::string src = "let x: int = 5;\noutput x;";
  std::vector<Token> tokens = Scan(src);
  ASSERT_EQ(CheckTokenPositions(src, tokens), "");
  std::vector<Token> moved = tokens;
  moved[1].Pos.column += 1;  // "x" now points at ":"
  EXPECT_NE(CheckTokenPositions(src, moved), "");
  moved = tokens;
  moved.back().Pos.line = 3;  // past the last line
  EXPECT_NE(CheckTokenPositions(src, moved), "");
  moved = tokens;
  moved[6].Pos.length = 2;  // the ";" of line 1 runs past its line
  EXPECT_NE(CheckTokenPositions(src, moved), "");
}

TEST(LineIndex, SplitsAsTheLexerDoes) {
  LineIndex lines("a\r\nbb\n\nccc\r");
  EXPECT_EQ(lines.count(), 4u);
  EXPECT_EQ(lines.line(1), "a");
  EXPECT_EQ(lines.line(2), "bb");
  EXPECT_EQ(lines.line(3), "");
  EXPECT_EQ(lines.line(4), "ccc");
  EXPECT_EQ(lines.line(5), "");
  EXPECT_EQ(lines.line(0), "");
  EXPECT_TRUE(lines.inside({4, 4, 0}));
  EXPECT_FALSE(lines.inside({4, 4, 1}));
  EXPECT_FALSE(lines.inside({4, 5, 0}));
  EXPECT_EQ(lines.bytes({2, 2, 1}), "b");
  EXPECT_EQ(LineIndex("a\n").count(), 1u);
  EXPECT_EQ(LineIndex("a\nb\r\n").line(2), "b");
}

}  // namespace
}  // namespace zvr
