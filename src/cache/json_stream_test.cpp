// The cache files are read in one pass: members a reader does not use are
// still checked, keys and numbers decode as in any JSON reader, and the
// first or last of a repeated key counts as each file's reader has it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "cache/json_dom.h"
#include "cache/readers.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/session_test_util.h"
#include "lexer/token.h"
#include "parser/ast.h"

namespace zvr {
namespace {

// Runs `f`, which must end the run with a fatal error; returns the message.
template <typename F>
std::string FatalMessage(F f) {
  std::string o, e;
  out::SetCapture(&o, &e);
  int status = 0;
  try {
    f();
  } catch (const ErrorReport& r) {
    testing_util::DrawInto(r, o, e);
    status = r.status;
  }
  out::SetCapture(nullptr);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(o, "");
  return e;
}

TEST(StreamedTokenFile, BrokenJsonAnywhereIsFatal) {
  // Each damage sits where the reader takes nothing it needs: an unknown
  // member, past the last token, inside a null-valued member.
  for (const char* bad : {R"([{"TYPE": "INT", "VAL": 1, "META": [1 2]}])", R"([{"TYPE": "INT", "META": {"a" 1}}])",
                          R"([{"TYPE": "INT", "META": tru}])", R"([{"TYPE": "INT"}] x)", R"([{"TYPE": "INT"}]])",
                          R"([{"TYPE": "INT", "LINE": nul}])", R"([{"VAL": [1, 2,]}])", R"([null, nul])"}) {
    std::string msg = FatalMessage([&] { TokensFromJson(bad); });
    EXPECT_NE(msg.find("Tokens.json"), std::string::npos) << bad << ": " << msg;
  }
}

TEST(StreamedTokenFile, KeysStringsAndNumbersDecodeFully) {
  std::vector<Token> t = TokensFromJson(
      R"([{"TYP\u0045": "KEYWORD", "V\u0041L": "a\"b\u00e9\ud83d\ude00", "LINE": 2},
          {"TYPE": "INT", "VAL": -0, "LINE": -0},
          {"TYPE": "FLOAT", "VAL": 100000000000000000000, "LINE": 9223372036854775807},
          {"TYPE": "FLOAT", "VAL": 18446744073709551616},
          {"TYPE": "FLOAT", "VAL": -0.0},
          {"TYPE": "KEYWORD", "VAL": "first", "TYPE": "INT", "VAL": "last"}])");
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].Type, TokType::Keyword);
  ASSERT_TRUE(t[0].Val.isStr());
  EXPECT_EQ(t[0].Val.str(), "a\"b\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(t[0].Line, 2);
  // "-0" is the integer zero, which reads back as a positive float.
  ASSERT_TRUE(t[1].Val.isFloat());
  EXPECT_EQ(t[1].Val.asFloat(), 0.0);
  EXPECT_FALSE(std::signbit(t[1].Val.asFloat()));
  EXPECT_EQ(t[2].Val.asFloat(), 1e20);
  EXPECT_EQ(t[2].Line, INT64_MAX);
  EXPECT_EQ(t[3].Val.asFloat(), 18446744073709551616.0);
  EXPECT_TRUE(std::signbit(t[4].Val.asFloat()));
  // Members are taken in order, so a repeated key keeps its last value.
  EXPECT_EQ(t[5].Type, TokType::Int);
  EXPECT_EQ(t[5].Val.str(), "last");
}

TEST(StreamedTreeFile, BrokenJsonAnywhereIsFatal) {
  // A body that only a logic node reads, an unknown member and meta member,
  // a repeated key, and trailing bytes: all broken where nothing is taken.
  for (const char* bad :
       {R"([{"type": "output", "meta": {}, "body": [1 2]}])", R"([{"type": "future", "body": [{"x": }]}])",
        R"([{"type": "output", "meta": {"extra": {"a" 1}}}])", R"([{"type": "output", "meta": {}, "other": fals}])",
        R"([{"type": "output", "type": [1,], "meta": {}}])", R"([{"line": 1, "statement": "break"}] [])",
        R"([{"type": "logic", "meta": {}, "body": null, "body": [1 2]}])"}) {
    std::string msg = FatalMessage([&] { NodesFromJson(bad); });
    EXPECT_NE(msg.find("AST.json"), std::string::npos) << bad << ": " << msg;
  }
}

TEST(StreamedTreeFile, MembersInAnyOrderFirstKeyCounts) {
  // The writer puts "body" before "type"; a hand-written file may not.
  NodeList n = NodesFromJson(R"([
    {"body": [{"type": "output", "value": "in", "meta": {"print_type": "simple"}}],
     "condition": true, "meta": {"sub_type": "if"}, "type": "logic", "line": 1},
    {"type": "logic", "line": 2, "meta": {"sub_type": "while", "sub_type": "if"},
     "body": [{"statement": "break"}], "body": [{"statement": "continue"}, {"statement": "break"}]},
    {"type": "output", "type": "let", "value": "v", "value": "w",
     "meta": {"print_type": "simple", "raw_type": "STRING"}, "meta": 5, "body": [1]},
    {"type": "logic", "meta": {"sub_type": "if"}, "body": null, "line": 4}])");
  ASSERT_EQ(n.size(), 4u);
  ASSERT_TRUE(n[0].logic());
  EXPECT_EQ(n[0].logic()->sub_type, "if");
  ASSERT_TRUE(n[0].logic()->condition.has_value());
  ASSERT_EQ(n[0].logic()->body.size(), 1u);
  ASSERT_TRUE(n[0].logic()->body[0].output());
  EXPECT_EQ(n[0].logic()->body[0].output()->value.str(), "in");

  ASSERT_TRUE(n[1].logic());
  EXPECT_EQ(n[1].logic()->sub_type, "while");
  ASSERT_EQ(n[1].logic()->body.size(), 1u);
  ASSERT_TRUE(n[1].logic()->body[0].loopControl());
  EXPECT_EQ(n[1].logic()->body[0].loopControl()->statement, "break");

  // An output node ignores a body; its first type, value and meta count.
  ASSERT_TRUE(n[2].output());
  EXPECT_EQ(n[2].output()->value.str(), "v");
  EXPECT_EQ(n[2].output()->raw_type, "STRING");

  ASSERT_TRUE(n[3].logic());
  EXPECT_TRUE(n[3].logic()->body.empty());
  EXPECT_FALSE(n[3].logic()->condition.has_value());
}

TEST(PaddedRead, WholeFileOrTheReason) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/zvr-padded-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::string big(200000, 'x');
  for (size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>(i % 251);
  std::ofstream(dir + "/big", std::ios::binary) << big;
  std::ofstream(dir + "/empty", std::ios::binary);

  simdjson::padded_string text;
  std::string err;
  ASSERT_TRUE(json::ReadPadded(dir + "/big", text, err)) << err;
  EXPECT_EQ(std::string_view(text), big);
  ASSERT_TRUE(json::ReadPadded(dir + "/empty", text, err)) << err;
  EXPECT_EQ(text.size(), 0u);
  EXPECT_FALSE(json::ReadPadded(dir + "/missing", text, err));
  EXPECT_NE(err.find(dir + "/missing"), std::string::npos) << err;
  EXPECT_NE(err.find("No such file"), std::string::npos) << err;
  // A file that is not a regular one (no size known up front) is read whole too.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "[1, 2]", 6), 6);
  ::close(fds[1]);
  ASSERT_TRUE(json::ReadPadded("/dev/fd/" + std::to_string(fds[0]), text, err)) << err;
  ::close(fds[0]);
  EXPECT_EQ(std::string_view(text), "[1, 2]");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zvr
