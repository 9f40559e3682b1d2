// Token values of every kind in the token file: nested lists and maps
// indented by their depth, and a value JSON cannot hold refused.
#include <gtest/gtest.h>

#include <cmath>

#include "core/errors.h"
#include "core/output.h"
#include "core/session_test_util.h"
#include "lexer/token.h"

namespace zvr {
namespace {

// Sets only type, value and line: the cache file holds no Pos, and the rare texts stay empty
// unless a test sets them.
Token Tok(TokType type, Value val, int64_t line) {
  Token t;
  t.Type = type;
  t.Val = std::move(val);
  t.Line = line;
  return t;
}

TEST(TokenFileValues, EveryKindNestedAndScalar) {
  Map inner;
  // "b" goes in before "a", yet the expected text lists "a" first, so map keys come out sorted
  // rather than in insertion order.
  inner["b"] = Value::OfList(List{Value::Bool(false), Value()});
  inner["a"] = Value::OfMap(Map{});
  std::vector<Token> tokens = {
      Tok(TokType::Bool, Value::Bool(true), -3),
      Tok(TokType::Other, Value(), 0),
      Tok(TokType::Float, Value::Float(-0.5e-7), 1),
      Tok(TokType::TxtBlk, Value::OfList(List{Value::Int(7), Value::OfMap(inner)}), 2),
  };
  tokens[1].Texts.setTypeName("NEW<>");
  // Each nesting level adds two spaces, an empty map prints as {}, and -0.5e-7 prints as -5e-8.
  EXPECT_EQ(TokensToJson(tokens),
            "[\n"
            "  {\n"
            "    \"LINE\": -3,\n"
            "    \"TYPE\": \"BOOL\",\n"
            "    \"VAL\": true\n"
            "  },\n"
            "  {\n"
            "    \"LINE\": 0,\n"
            "    \"TYPE\": \"NEW\\u003c\\u003e\",\n"
            "    \"VAL\": null\n"
            "  },\n"
            "  {\n"
            "    \"LINE\": 1,\n"
            "    \"TYPE\": \"FLOAT\",\n"
            "    \"VAL\": -5e-8\n"
            "  },\n"
            "  {\n"
            "    \"LINE\": 2,\n"
            "    \"TYPE\": \"TXT BLK\",\n"
            "    \"VAL\": [\n"
            "      7,\n"
            "      {\n"
            "        \"a\": {},\n"
            "        \"b\": [\n"
            "          false,\n"
            "          null\n"
            "        ]\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "]");
}

TEST(TokenFileValues, NonFiniteFloatIsFatal) {
  // Both a top-level infinity and a NaN nested in a list must be refused.
  for (const Value& v : {Value::Float(INFINITY), Value::OfList(List{Value::Float(NAN)})}) {
    std::string o, e;
    // The drawn report goes into `e`, which the check on the message reads.
    out::SetCapture(&o, &e);
    // Stays 0 when nothing throws, so the status check then fails.
    int status = 0;
    try {
      TokensToJson({Tok(TokType::Float, v, 1)});
    } catch (const ErrorReport& r) {
      testing_util::DrawInto(r, o, e);
      status = r.status;
    }
    out::SetCapture(nullptr);
    EXPECT_EQ(status, 2);
    EXPECT_NE(e.find("json: unsupported value"), std::string::npos) << e;
  }
}

}  // namespace
}  // namespace zvr
