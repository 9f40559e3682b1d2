// The JSON reader: kinds, every number a float, what it refuses.
#include "cache/json_dom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_writer.h"

namespace zvr {
namespace {

// Formats `d` with the writer's own float formatting, so the round-trip test below feeds the
// reader exactly the text the writer emits.
std::string JsonFloat(double d) {
  std::string out;
  json::AppendJsonFloat(out, d);
  return out;
}

// "big" (21 digits) and "neg" (19 digits, one below the smallest 64-bit integer) do not fit 64
// bits, so the first parse fails with a number error and the retry on widened text reads them with
// ".0" appended.
TEST(JsonReader, KindsAndNumbersAsFloats) {
  std::string err;
  std::optional<Value> v =
      json::Parse(R"({"s": "a\u003cb\u2028", "i": 7, "f": 2.5, "big": 123456789012345680000, "t": true,
                      "n": null, "l": [1, "x", []], "o": {}, "neg": -9223372036854775809})",
                  err);
  ASSERT_TRUE(v.has_value()) << err;
  ASSERT_TRUE(v->isMap());
  const Map& m = v->map();
  EXPECT_EQ(m.at("s").str(), "a<b\xE2\x80\xA8");
  ASSERT_TRUE(m.at("i").isFloat());
  EXPECT_EQ(m.at("i").asFloat(), 7);
  EXPECT_EQ(m.at("f").asFloat(), 2.5);
  ASSERT_TRUE(m.at("big").isFloat());
  EXPECT_EQ(m.at("big").asFloat(), 123456789012345680000.0);
  EXPECT_EQ(m.at("neg").asFloat(), -9223372036854775809.0);
  EXPECT_TRUE(m.at("t").asBool());
  EXPECT_TRUE(m.at("n").isNil());
  EXPECT_EQ(TextForm(m.at("l")), "[1 x []]");
  // The list's integer 1 is a float like every other number.
  EXPECT_TRUE(m.at("l").list()[0].isFloat());
  EXPECT_TRUE(m.at("o").isMap());
}

// EXPECT_EQ treats -0.0 and 0.0 as equal, so this loop checks the value of -0.0 but not its sign.
TEST(JsonReader, WrittenFloatsReadBackExactly) {
  for (double d : {0.1 + 0.2, 1e-7, 1e20, 1e21, 123456789012345680000.0, -1.8446744073709552e19, 9007199254740993.0,
                   1.7976931348623157e308, 5e-324, -0.0}) {
    std::string text = JsonFloat(d);
    std::string err;
    std::optional<Value> v = json::Parse("[" + text + "]", err);
    ASSERT_TRUE(v.has_value()) << text << ": " << err;
    ASSERT_TRUE(v->list()[0].isFloat()) << text;
    EXPECT_EQ(v->list()[0].asFloat(), d) << text;
  }
  // Integers past 2^53 round to the nearest float.
  std::string err;
  // 9007199254740993 fits int64 and is cast to double, rounding to 2^53; 18446744073709551617
  // (2^64 + 1) is past uint64, so it is widened to a float literal and rounds to 2^64.
  std::optional<Value> v = json::Parse("[9007199254740993, 18446744073709551617]", err);
  ASSERT_TRUE(v.has_value()) << err;
  EXPECT_EQ(v->list()[0].asFloat(), 9007199254740992.0);
  EXPECT_EQ(v->list()[1].asFloat(), 18446744073709551616.0);
}

TEST(JsonReader, MalformedInputIsAnError) {
  for (const std::string& bad :
       std::vector<std::string>{"", " ", "[", "[1,]", "{\"a\" 1}", "[1] [2]", "nul", "[\"\\x\"]", "[01]", "[1e400]",
                                "[\"\xFF\"]", "{\"a\":}", "[NaN]", std::string("[1\0]", 4)}) {
    std::string err;
    EXPECT_FALSE(json::Parse(bad, err).has_value()) << bad;
    EXPECT_FALSE(err.empty()) << bad;
  }
}

TEST(JsonReader, DeepNestingIsAnErrorNotACrash) {
  std::string err;
  // 200000 levels is far past kMaxDepth, which the parser is allocated with, so the parse fails
  // before any Value is built.
  std::string deep(200000, '[');
  EXPECT_FALSE(json::Parse(deep + std::string(200000, ']'), err).has_value());
  EXPECT_FALSE(err.empty());

  size_t over = json::kMaxDepth + 1;
  EXPECT_FALSE(json::Parse(std::string(over, '[') + std::string(over, ']'), err).has_value());

  // Nesting up to the limit reads back whole.
  size_t depth = json::kMaxDepth;
  std::optional<Value> v = json::Parse(std::string(depth, '[') + std::string(depth, ']'), err);
  ASSERT_TRUE(v.has_value()) << err;
  // Starts at 1 for the outer list and descends through each first element until the innermost
  // empty list, so `depth` nested lists give `seen == depth`.
  size_t seen = 1;
  for (const Value* p = &*v; !p->list().empty(); p = &p->list()[0]) ++seen;
  EXPECT_EQ(seen, depth);
}

}  // namespace
}  // namespace zvr
