// The language server's model of a document: protocol positions against
// the text, ranged edits, and what an analysis knows of a text that parses
// and of one that does not.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "lsp/model.h"
#include "lsp/text.h"

namespace zvr::lsp {
namespace {

TEST(Text, PositionsCountUtf16UnitsOnLinesSplitAtLineFeeds) {
  // An emoji is two UTF-16 units, an accented letter one, a byte that is
  // no UTF-8 one; a carriage return before a line feed ends the line.
  Text t(
      "a\xF0\x9F\x98\x80"
      "b\r\n\xC3\xA9\xFFx\n");
  ASSERT_EQ(t.lineCount(), 3u);  // the empty line after the last line feed counts
  EXPECT_EQ(t.line(0),
            "a\xF0\x9F\x98\x80"
            "b");
  EXPECT_EQ(t.Offset({0, 3}), 5u);   // "b", after the four bytes of the emoji
  EXPECT_EQ(t.Offset({0, 2}), 1u);   // inside the pair: the emoji's start
  EXPECT_EQ(t.Offset({0, 4}), 6u);   // the line's end
  EXPECT_EQ(t.Offset({1, 2}), 11u);  // "x", after the accent and the bad byte
  EXPECT_EQ(t.Offset({2, 0}), 13u);
  // Past a line's end, past the last line, negative: nowhere.
  EXPECT_EQ(t.Offset({0, 5}), std::nullopt);
  EXPECT_EQ(t.Offset({3, 0}), std::nullopt);
  EXPECT_EQ(t.Offset({-1, 0}), std::nullopt);
  EXPECT_EQ(t.Offset({0, -1}), std::nullopt);
  // Edits clamp instead.
  EXPECT_EQ(t.ClampedOffset({0, 99}), 6u);
  EXPECT_EQ(t.ClampedOffset({99, 0}), t.str().size());
  // Script places (1-based line and byte column) back to the protocol's.
  Range r = t.RangeOf(SourcePos{2, 4, 1});
  EXPECT_EQ(std::tie(r.start.line, r.start.character, r.end.line, r.end.character), std::make_tuple(1, 2, 1, 3));
  Position p = t.PositionOf(5);
  EXPECT_EQ(std::tie(p.line, p.character), std::make_tuple(0, 3));
}

TEST(Text, EditsApplyInTurn) {
  Text t("let x: int = 5;\noutput x;\n");
  t.Edit({{1, 7}, {1, 8}}, "\xF0\x9F\x98\x80");
  t.Edit({{1, 9}, {1, 9}}, "y");  // after the emoji's two units
  t.Edit({{0, 0}, {1, 0}}, "");   // across a line end
  EXPECT_EQ(t.str(), "output \xF0\x9F\x98\x80y;\n");
  t.Edit({{5, 0}, {7, 3}}, "end\n");  // past the end: at the end
  t.Edit({{0, 3}, {0, 0}}, "");       // a reversed range
  EXPECT_EQ(t.str(), "put \xF0\x9F\x98\x80y;\nend\n");
}

// Edits keep the lines as a text made afresh would find them.
TEST(Text, EditsKeepTheLines) {
  std::mt19937 random(7);
  const std::string pieces[] = {"", "a", "\n", "\r\n", "xy\nz", "\n\n", "\xF0\x9F\x98\x80", "\xC3\xA9\n"};
  Text t("one\ntwo\n\nthree");
  for (int n = 0; n < 2000; ++n) {
    auto pick = [&](int64_t below) { return static_cast<int64_t>(random() % static_cast<uint32_t>(below)); };
    Position from{pick(static_cast<int64_t>(t.lineCount()) + 1), pick(6)};
    Position to{from.line + pick(3), pick(6)};
    t.Edit({from, to}, pieces[pick(8)]);
    Text fresh(t.str());
    ASSERT_EQ(t.lineCount(), fresh.lineCount()) << n;
    for (size_t i = 0; i < t.lineCount(); ++i) ASSERT_EQ(t.lineStart(i), fresh.lineStart(i)) << n;
  }
}

// (name, role, the line of its declaration or 0) of each occurrence.
std::vector<std::tuple<std::string, names::Role, uint32_t>> Occurrences(const names::NameIndex& index) {
  std::vector<std::tuple<std::string, names::Role, uint32_t>> out;
  for (const names::Occurrence& o : index.occurrences)
    out.emplace_back(o.name, o.role, o.decl == names::kNone ? 0 : index.occurrences[o.decl].pos.line);
  return out;
}

TEST(Model, NamesOfATextThatDoesNotParse) {
  // The while has no "}", and line 5 holds an unclosed text the lexer
  // refuses: the other lines keep their tokens and names.
  std::string text =
      "let a: int = 1;\n"
      "while a < 3 {\n"
      "    let b: int = a + 1;\n"
      "    repeat i -> b {\n"
      "        output \"open\n"
      "        a += i;\n";
  auto an = Build(text, "/nonexistent-folder");
  EXPECT_FALSE(an->parsed);
  EXPECT_EQ(an->refused, std::vector<int64_t>{5});
  using names::Role;
  EXPECT_EQ(Occurrences(an->names), (std::vector<std::tuple<std::string, Role, uint32_t>>{
                                        {"a", Role::Declaration, 1},
                                        {"a", Role::Use, 1},
                                        {"a", Role::Use, 1},  // read before b is declared
                                        {"b", Role::Declaration, 3},
                                        {"b", Role::Use, 3},  // the count before the counter
                                        {"i", Role::Declaration, 4},
                                        {"a", Role::Use, 1},
                                        {"i", Role::Use, 4},
                                    }));
  EXPECT_EQ(an->decls[3].type, "int");
  EXPECT_EQ(an->decls[5].type, "int");
  // The blocks are there even without their "}".
  ASSERT_EQ(an->blocks.size(), 2u);
  EXPECT_EQ(an->blocks[0].label, "while a < 3");
  EXPECT_EQ(an->blocks[1].parent, 0u);
  EXPECT_FALSE(an->blocks[1].close);
}

TEST(Model, ALineTooLongLeavesTheOthers) {
  auto an = Build("let a: int = 1;\noutput " + std::string(70000, 'x') + ";\noutput a;\n", "/nonexistent-folder");
  EXPECT_EQ(an->refused, std::vector<int64_t>{2});
  ASSERT_EQ(an->names.occurrences.size(), 2u);
  EXPECT_EQ(an->names.occurrences[1].pos.line, 3u);
  EXPECT_EQ(an->names.occurrences[1].decl, 0u);
}

TEST(Model, ValuesOfDeclarations) {
  auto an = Build(
      "let big: int = 1000000;\n"
      "let f: float = 1000000;\n"
      "let s: string = \"a\" + \"b\";\n"
      "let n: int = 2 * 3;\n"
      "let m: int = 1;\n"
      "let m: int = m + 1;\n"
      "let c: char = 'z';\n",
      "/nonexistent-folder");
  ASSERT_TRUE(an->parsed);
  std::vector<std::pair<std::string, std::string>> values;
  for (size_t i : an->declarations)
    values.emplace_back(an->names.occurrences[i].name, an->decls[i].value.value_or("(none)"));
  EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{
                        {"big", "1000000"},  // as output prints the int
                        {"f", "1e+06"},      // and the float
                        {"s", "\"ab\""},     // as the check joins it
                        {"n", "6"},
                        {"m", "1"},       // a literal is its own value
                        {"m", "(none)"},  // a computed one, with two declarations, is not known here
                        {"c", "'z'"},
                    }));
}

}  // namespace
}  // namespace zvr::lsp
