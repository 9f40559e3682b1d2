// The name index: every name of a script with its place, its role and
// the declaration it belongs to; UTF-16 columns; finding a text on a line.
#include "names/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/output.h"
#include "lexer/lexer.h"
#include "names/columns.h"

namespace zvr::names {
namespace {

// Gives line:column without the length, the form the expected strings use both for an occurrence's
// place and for the declaration it points to.
std::string Place(const SourcePos& p) { return std::to_string(p.line) + ":" + std::to_string(p.column); }

// "name line:column+length role declaration": "@N" after the place when
// reports show another line; the declaration's place, or "-" for none.
std::vector<std::string> Show(std::string_view src) {
  NameIndex index = IndexScript(src);
  // Each case also runs the position check, so an occurrence off its name's bytes or tied to a
  // wrong declaration fails even when the listing matches.
  EXPECT_EQ(CheckNamePositions(src, index), "");
  std::vector<std::string> out;
  for (const Occurrence& o : index.occurrences) {
    std::string s = o.name + " " + Place(o.pos);
    s.append("+").append(std::to_string(o.pos.length));
    // In the text-block case the use of t stands at 1:30 but reports the block's closing line, so
    // it shows as "t 1:30+1@3".
    if (o.line != o.pos.line) s.append("@").append(std::to_string(o.line));
    if (o.role == Role::Declaration) {
      s.append(" decl");
    } else {
      // Any role but Declaration and Use prints as "text", as for who in the joined string "hi " +
      // who.
      s.append(o.role == Role::Use ? " use " : " text ");
      // kNone prints "-", as for path in del(path) or for k read by a while condition before any
      // let of k.
      s.append(o.decl == kNone ? "-" : Place(index.occurrences[o.decl].pos));
    }
    out.push_back(s);
  }
  return out;
}

struct Case {
  std::string what;
  std::string src;
  std::vector<std::string> want;
};

TEST(NameIndex, Table) {
  // Expected lines follow the index's order, not the text's: a declaration's value comes before
  // its name (x 2:18 before x 2:5), as an order literal's elements come before xs. A tab counts as
  // one column (x at 3:6), and the Latin-1 name is listed in UTF-8 with a length of 5.
  const std::vector<Case> cases = {
      {"conditions and arithmetic",
       "let limit: int = 10;\n"
       "let n: int = 2 * limit;\n"
       "if n > limit && n != 0 {\n"
       "  output n;\n"
       "}\n",
       {"limit 1:5+5 decl", "limit 2:18+5 use 1:5", "n 2:5+1 decl", "n 3:4+1 use 2:5", "limit 3:8+5 use 1:5",
        "n 3:17+1 use 2:5", "n 4:10+1 use 2:5"}},
      {"a value reads the declaration before its own",
       "let x: int = 1;\n"
       "let x: int = 1 + x;\n"
       "output x;\n",
       {"x 1:5+1 decl", "x 2:18+1 use 1:5", "x 2:5+1 decl", "x 3:8+1 use 2:5"}},
      {"repeat headers: the count before the iterator",
       "let n: int = 3;\n"
       "repeat i -> n {\n"
       "  output i;\n"
       "}\n"
       "repeat n {\n"
       "}\n",
       {"n 1:5+1 decl", "n 2:13+1 use 1:5", "i 2:8+1 decl", "i 3:10+1 use 2:8", "n 5:8+1 use 1:5"}},
      {"order literals: names, and quoted names of declared variables",
       "let a: int = 1;\n"
       "let b: string = \"x\";\n"
       "let xs: order = [a, 2, b, \"a\", \"zz\"];\n"
       "output xs[0];\n",
       {"a 1:5+1 decl", "b 2:5+1 decl", "a 3:18+1 use 1:5", "b 3:24+1 use 2:5", "a 3:28+1 use 1:5", "xs 3:5+2 decl",
        "xs 4:8+2 use 3:5"}},
      {"output with commas: bare and quoted names",
       "output \"name\", \"!\";\n"
       "let name: string = \"Ada\";\n"
       "output \"name\", \", \", name, \"nobody\";\n",
       {"name 2:5+4 decl", "name 3:9+4 use 2:5", "name 3:22+4 use 2:5"}},
      {"joined pieces: a name is its own text, a reference is read",
       "let who: string = \"Bo\";\n"
       "let xs: order = [1, 2];\n"
       "let s: string = \"hi \" + who + xs[1];\n",
       {"who 1:5+3 decl", "xs 2:5+2 decl", "who 3:25+3 text 1:5", "xs 3:31+2 use 2:5", "s 3:5+1 decl"}},
      {"after a text block's opening: true place, the closing line for reports",
       "let t: string = [[[ ; output t;\n"
       " t and n are text here\n"
       "]]]\n"
       "let n: int = 2;\n"
       "output n;\n",
       {"t 1:5+1 decl", "t 1:30+1@3 use 1:5", "n 4:5+1 decl", "n 5:8+1 use 4:5"}},
      {"after a #! line, tabs and non-ASCII text; a Latin-1 name",
       "#!/usr/bin/env -S ZVR-CLI run\n"
       "let gr\xf6\xdf"
       "e: int = 1;\n"
       "\tlet x: int = 2;\n"
       "\toutput \"\xc3\xa9\", x, gr\xf6\xdf"
       "e;\n",
       {"gr\xc3\xb6\xc3\x9f"
        "e 2:5+5 decl",
        "x 3:6+1 decl", "x 4:15+1 use 3:6",
        "gr\xc3\xb6\xc3\x9f"
        "e 4:18+5 use 2:5"}},
      {"file statements and increments",
       "let data: string = \"d\";\n"
       "let step: int = 2;\n"
       "let count: int = 0;\n"
       "write(\"f.txt\", data);\n"
       "count += step;\n"
       "count += \"step\";\n"
       "del(path);\n",
       {"data 1:5+4 decl", "step 2:5+4 decl", "count 3:5+5 decl", "data 4:16+4 use 1:5", "count 5:1+5 use 3:5",
        "step 5:10+4 use 2:5", "count 6:1+5 use 3:5", "step 6:11+4 use 2:5", "path 7:5+4 use -"}},
      {"a condition before any declaration of its name",
       "while k < 3 {\n"
       "  let k: int = 1;\n"
       "}\n"
       "output k;\n",
       {"k 1:7+1 use -", "k 2:7+1 decl", "k 4:8+1 use 2:7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Show(c.src), c.want);
  }
}

TEST(NameIndex, ReferencesAndLookupByPlace) {
  NameIndex index = IndexScript("let x: int = 1;\nlet y: int = 2 + x;\nlet x: int = 3;\noutput x;\n");
  std::vector<std::string> refs;
  // References gives indices into occurrences: both declarations of x and the use between them.
  for (size_t i : index.References("x")) refs.push_back(Place(index.occurrences[i].pos));
  EXPECT_EQ(refs, (std::vector<std::string>{"1:5", "2:18", "3:5", "4:8"}));
  EXPECT_TRUE(index.References("z").empty());
  size_t at = index.At(2, 18);
  ASSERT_NE(at, kNone);
  EXPECT_EQ(index.occurrences[at].name, "x");
  EXPECT_EQ(index.At(2, 19), at);  // just past the name
  EXPECT_EQ(index.At(2, 17), kNone);
  EXPECT_EQ(index.At(9, 1), kNone);
}

// The index follows the tree it is given: a tree that does not match its
// ranges gives nothing rather than names in wrong places.
TEST(NameIndex, MismatchedRangesGiveNothing) {
  std::string src = "let x: int = 1;\noutput x;\n";
  std::vector<Token> tokens = Scan(src);
  std::vector<StatementTokens> ranges;
  NodeList tree = ParseTokensWithRanges(tokens, ranges);
  ASSERT_EQ(ranges.size(), 2u);
  // With one range per statement, the two statements give two occurrences: the declaration of x
  // and its use.
  EXPECT_EQ(IndexNames(src, tokens, tree, ranges).occurrences.size(), 2u);
  ranges.pop_back();
  // Dropping the last range leaves the tree with more statements than ranges, and the whole index
  // comes out empty.
  EXPECT_TRUE(IndexNames(src, tokens, tree, ranges).occurrences.empty());
}

TEST(NameIndex, ScriptErrorsEndIndexingAsTheyEndParsing) {
  std::string out, err;
  // Capturing into out and err keeps whatever the failing parse writes out of the test log; the
  // capture ends before the test returns.
  out::SetCapture(&out, &err);
  EXPECT_THROW(IndexScript("let x int = 1;\n"), ErrorReport);
  out::SetCapture(nullptr);
}

// The check finds an occurrence off its bytes or tied to a wrong place.
TEST(NameIndex, CheckFindsBadOccurrences) {
  std::string src = "let x: int = 1;\noutput x;\n";
  NameIndex index = IndexScript(src);
  ASSERT_EQ(CheckNamePositions(src, index), "");
  NameIndex bad = index;
  bad.occurrences[1].pos.column = 1;
  EXPECT_NE(CheckNamePositions(src, bad), "");
  bad = index;
  // A declaration linked to occurrence 1, a use, is reported as well.
  bad.occurrences[0].decl = 1;
  EXPECT_NE(CheckNamePositions(src, bad), "");
}

TEST(Columns, Utf16) {
  // "a", tab, "é" (2 bytes), "€" (3 bytes), a 4-byte emoji, a Latin-1 byte, "b"
  const std::string line =
      "a\t\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xe9"
      "b";
  // Offsets in the 13-byte line: the two-byte é and three-byte € take one unit each, the emoji two
  // (bytes 7 to 11 give units 4 to 6), the lone Latin-1 byte one, and an offset past the end
  // clamps to 8.
  const std::vector<std::pair<uint32_t, uint32_t>> bytesToUnits = {{0, 0},  {1, 1},  {2, 2},  {4, 3}, {7, 4},
                                                                   {11, 6}, {12, 7}, {13, 8}, {99, 8}};
  for (auto [bytes, units] : bytesToUnits) {
    EXPECT_EQ(ByteToUtf16(line, bytes), units) << bytes;
    // The reverse is checked only for offsets inside the line, since unit 8 maps back to the
    // line's size, 13, not to 99.
    if (bytes <= line.size()) {
      EXPECT_EQ(Utf16ToByte(line, units), bytes) << units;
    }
  }
  EXPECT_EQ(Utf16ToByte(line, 5), 7u);    // between the two halves of the emoji: its start
  EXPECT_EQ(Utf16ToByte(line, 50), 13u);  // past the end: the line's size
}

TEST(Columns, FindOnLine) {
  LineIndex lines(
      "output \"x\", x;\n"
      "let xx: int = x;\n"
      "let ab: int = 5.5;\n"
      "output caf\xe9;\n"
      "output \"\xc3\xa9t\xe9\";\n");
  struct Want {
    uint32_t line;
    std::string text;
    std::string found;  // "column+length" or "none"
  };
  const std::vector<Want> cases = {
      {1, "x", "13+1"},                 // outside the quotes
      {2, "x", "15+1"},                 // a whole word, not inside "xx"
      {3, "5.5", "15+3"},               //
      {3, "ab:", "5+3"},                //
      {4, "caf\xc3\xa9", "8+4"},        // the name as the lexer reads Latin-1
      {5, "\xc3\xa9t\xc3\xa9", "9+4"},  // a literal: UTF-8 kept, Latin-1 read
      {2, "y", "none"},
      {2, "", "none"},
      {9, "x", "none"},
  };
  for (const Want& w : cases) {
    std::optional<SourcePos> p = FindOnLine(lines, w.line, w.text);
    std::string got = p ? std::to_string(p->column) + "+" + std::to_string(p->length) : "none";
    EXPECT_EQ(got, w.found) << w.line << " " << w.text;
    if (p) {
      EXPECT_EQ(p->line, w.line);
    }
  }
}

}  // namespace
}  // namespace zvr::names
