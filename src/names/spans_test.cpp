// Names inside tokens and where their bytes stand.
#include "names/spans.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lexer/lexer.h"

namespace zvr::names {
namespace {

std::string Show(const NameSpan& n) {
  std::string s = n.name;
  s.append("@").append(std::to_string(n.pos.line)).append(":").append(std::to_string(n.pos.column));
  return s.append("+").append(std::to_string(n.pos.length));
}

using Finder = std::function<std::vector<NameSpan>(const Token&, const LineIndex&)>;

// The names `find` gives for every token of type `type` in `src`.
std::vector<std::string> Names(std::string_view src, TokType type, const Finder& find) {
  LineIndex lines(src);
  std::vector<std::string> out;
  for (const Token& t : Scan(src)) {
    if (t.Type != type) continue;
    for (const NameSpan& n : find(t, lines)) out.push_back(Show(n));
  }
  return out;
}

std::vector<NameSpan> Repeat(const Token& t, const LineIndex& lines, bool iteratorForm) {
  RepeatNames r = RepeatHeaderNames(t, iteratorForm, lines);
  std::vector<NameSpan> out;
  if (r.iterator) out.push_back(*r.iterator);
  out.insert(out.end(), r.count.begin(), r.count.end());
  return out;
}

std::vector<NameSpan> Quoted(const Token& t, const LineIndex& lines) {
  std::vector<NameSpan> out = QuotedReferenceNames(t, lines);
  if (out.empty()) {
    if (auto q = QuotedText(t, lines)) out.push_back(*q);
  }
  return out;
}

struct Case {
  std::string src;
  TokType type;
  Finder find;
  std::vector<std::string> want;
};

TEST(NameSpans, Table) {
  const Finder cond = ConditionNames, ref = NameTokenNames, math = MathNames, quoted = Quoted;
  const Finder iter = [](const Token& t, const LineIndex& l) { return Repeat(t, l, true); };
  const Finder plain = [](const Token& t, const LineIndex& l) { return Repeat(t, l, false); };
  const std::vector<Case> cases = {
      {"if count > lim && ok {", TokType::Logic, cond, {"count@1:4+5", "lim@1:12+3", "ok@1:19+2"}},
      // A string, true and the word operators are no names.
      {"} else if flag == \"x\" || not true {", TokType::Logic, cond, {"flag@1:11+4"}},
      {"\twhile\tn < 3 {", TokType::Logic, cond, {"n@1:8+1"}},
      // An "é" takes two bytes in UTF-8, one in Latin-1.
      {"if \"\xc3\xa9\" == s {", TokType::Logic, cond, {"s@1:12+1"}},
      {"if \"\xe9\" == s {", TokType::Logic, cond, {"s@1:11+1"}},
      {"// a comment line\n  if a {", TokType::Logic, cond, {"a@2:6+1"}},
      // The iterator a repeat declares, then the names of its count.
      {"repeat i -> n + 1 {", TokType::Logic, iter, {"i@1:8+1", "n@1:13+1"}},
      {"repeat   times {", TokType::Logic, plain, {"times@1:10+5"}},
      {"output 2 * width + height;", TokType::Math, math, {"width@1:12+5", "height@1:20+6"}},
      {"output 1 + \"\xe9\" + y;", TokType::Math, math, {"y@1:18+1"}},
      // The evaluator reads no "é" in a name: the names before it count.
      {"let x: int = 1 + caf\xe9 + y;", TokType::Math, math, {"caf@1:18+3"}},
      // A name token: whole, or the names of the element reference it spells.
      {"output xs[i];", TokType::Identifier, ref, {"xs@1:8+2", "i@1:11+1"}},
      {"output xs[idx];", TokType::Identifier, ref, {}},  // no reference: the index is one character or digits
      {"output caf\xe9;", TokType::Identifier, ref, {"caf\xc3\xa9@1:8+4"}},
      // Quoted: the text between the quotes, or a reference's names.
      {"output \"a\", \"xs[0]\", '\xc3\xa9';", TokType::String, quoted, {"a@1:9+1", "xs@1:14+2"}},
      {"output \"a\", \"xs[0]\", '\xc3\xa9';", TokType::Char, quoted, {"\xc3\xa9@1:23+2"}},
      {"output \"\", 1;", TokType::String, quoted, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("script: " + c.src);
    EXPECT_EQ(Names(c.src, c.type, c.find), c.want);
  }
}

// Tokens without a position (read back from a cache file) give nothing.
TEST(NameSpans, NoPositionNoNames) {
  Token t;
  t.Type = TokType::Math;
  t.Val = Value::Str("1 + x");
  LineIndex lines("output 1 + x;");
  EXPECT_TRUE(MathNames(t, lines).empty());
  t.Type = TokType::Identifier;
  t.Val = Value::Str("x");
  EXPECT_TRUE(NameTokenNames(t, lines).empty());
}

}  // namespace
}  // namespace zvr::names
