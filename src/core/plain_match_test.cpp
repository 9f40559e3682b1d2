// The plain matchers against the patterns they stand for, compiled as the
// program compiles them: every string of up to a few pieces over an
// alphabet of the pieces each pattern reacts to (its letters, keywords,
// blanks, line ends, brackets, a stray byte and a two-byte character),
// then random longer strings of the same pieces.
#include "core/plain_match.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/session.h"

namespace zvr {
namespace {

// Calls `f` on every text of up to two bytes, on every concatenation of at most `maxPieces` pieces, then on
// `randomCount` random ones of up to 12 pieces.
void ForEachText(const std::vector<std::string>& pieces, int maxPieces, int randomCount,
                 const std::function<void(const std::string&)>& f) {
  // Every text of up to two bytes.
  f("");
  for (int a = 0; a < 256; ++a) {
    f(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) f(std::string{static_cast<char>(a), static_cast<char>(b)});
  }
  std::vector<std::string> level{""};
  for (int n = 1; n <= maxPieces; ++n) {
    std::vector<std::string> next;
    for (const std::string& s : level)
      for (const std::string& p : pieces) {
        next.push_back(s + p);
        f(next.back());
      }
    level.swap(next);
  }
  std::mt19937 rng(15);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1), len(1, 12);
  for (int k = 0; k < randomCount; ++k) {
    std::string s;
    for (size_t n = len(rng); n > 0; --n) s += pieces[pick(rng)];
    f(s);
  }
}

constexpr std::string_view kBadName =
    R"(((write|read|append|input)\((|.+)\)|declare|ouput|[\+|\-|\*|\\|\+\=|\-\=|\\\=|\*\=]))";

struct PatternCase {
  std::string_view pattern;
  std::vector<std::string> pieces;
  int maxPieces;
};

TEST(PlainMatch, EqualsThePatternOnEveryInputClass) {
  const std::string stray = "\xff", accented = "\xc3\xa9";
  const PatternCase cases[] = {
      // The literal test of simple output.
      {R"((true|false|[0-9]|^\[|\.))",
       {"t", "ru", "e", "true", "fals", "false", "[", "]", "5", ".", "x", " ", "\n", stray, accented},
       4},
      // The variable-name check of declarations.
      {kBadName,
       {"write(", "read(", "append(", "input(", "write", "(", ")", "\n", "x", "declare", "decl", "ouput", "output", "+",
        stray, accented},
       4},
      {kBadName, {"+", "|", "-", "*", "\\", "=", "/", "x", "(", ")", "&", "\n"}, 3},
      // The iterator form of repeat.
      {R"(([A-Za-z]|\_|\d+)+\s->\s\(?.+\)?)",
       {"i", "_", "7", " ", "\t", "\n", "\r", "\f", "\v", "->", "-", ">", "(", ")", "#", stray, accented},
       4},
      // The order element reference.
      {pat2, {"a", "Z", "_", "b_", "[", "]", "0", "12", "x", "ii", ";", " ", "\n", "-", stray, accented}, 4},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern));
    RE2 re(re2::StringPiece(c.pattern.data(), c.pattern.size()), RE2::Quiet);
    ASSERT_TRUE(re.ok());
    int plain = 0, mismatches = 0;
    ForEachText(c.pieces, c.maxPieces, 20000, [&](const std::string& text) {
      const bool want = RE2::PartialMatch(text, re);
      std::optional<bool> got = PlainMatch(text, c.pattern);
      bool ascii = true;
      for (unsigned char ch : text) ascii = ascii && ch < 0x80;
      if (ascii && !got) ADD_FAILURE() << "no plain answer for ASCII text \"" << text << "\"";
      if (got) ++plain;
      if (got && *got != want && ++mismatches <= 5)
        ADD_FAILURE() << "\"" << text << "\": pattern " << want << ", plain " << *got;
      if (c.pattern == pat2 && IsOrderRef(text) != want && ++mismatches <= 5)
        ADD_FAILURE() << "IsOrderRef(\"" << text << "\") != " << want;
    });
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(plain, 1000);
  }
}

// Texts from the scripts and the language's own examples.
TEST(PlainMatch, OrderReferences) {
  for (const char* yes : {"xs[0]", "my_list[12]", "xs[i]", "xs[10]", "xs[0];", "a__b[_]"})
    EXPECT_TRUE(IsOrderRef(yes)) << yes;
  for (const char* no : {"xs2[0]", "xs[ii]", "_xs[0]", "xs[]", "xs[0]\n", "xs[0];;", "xs[-1]", "xs [0]"})
    EXPECT_FALSE(IsOrderRef(no)) << no;
}

// Patterns not known here are left to the regular expression.
TEST(PlainMatch, OtherPatternsAreNotAnswered) {
  EXPECT_FALSE(PlainMatch("abc", "b").has_value());
  EXPECT_FALSE(PlainMatch("abc", R"(\w+\s?)").has_value());
}

}  // namespace
}  // namespace zvr
