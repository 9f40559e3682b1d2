// The two cache files: the token list and the statement tree, written
// byte for byte and read back with every number a float.
#include <gtest/gtest.h>

#include "cache/readers.h"
#include "core/errors.h"
#include "core/json_writer.h"
#include "core/output.h"
#include "core/session.h"
#include "core/session_test_util.h"
#include "lexer/token.h"
#include "parser/ast.h"

namespace zvr {
namespace {

// Builds a test token; the sub-type is stored through Texts, and an empty string stands for no
// sub-type.
Token Tok(TokType type, Value val, int64_t line, std::string sub = "") {
  Token t;
  t.Type = type;
  t.Val = std::move(val);
  t.Line = line;
  t.Texts.setSubType(std::move(sub));
  return t;
}

// Runs `f`, which must end the run with a fatal error; returns the message.
template <typename F>
std::string FatalMessage(F f) {
  // Both streams are captured, so what the run prints ends up in o and e instead of the terminal.
  std::string o, e;
  out::SetCapture(&o, &e);
  int status = 0;
  try {
    f();
  } catch (const ErrorReport& r) {
    // The caught report is drawn into the captured text, so e holds the message a user would see
    // and o must stay empty.
    testing_util::DrawInto(r, o, e);
    status = r.status;
  }
  out::SetCapture(nullptr);
  // status stays 0 when f returns normally, so this check fails for any reader that accepts its
  // input.
  EXPECT_EQ(status, 2);
  EXPECT_EQ(o, "");
  return e;
}

TEST(TokenFile, ExactBytes) {
  std::vector<Token> tokens = {
      Tok(TokType::Logic, Value::Str("x < 3 && y > 1"), 1, "while"),
      Tok(TokType::Float, Value::Float(2.0), 2),
      Tok(TokType::Int, Value::Int(2), 2),
      Tok(TokType::TxtBlk, Value::OfList(List{}), 5),
      Tok(TokType::TxtBlk, Value::OfList(List{Value::Str("a\tb"), Value::Str("")}), 9),
      Tok(TokType::Symbol, Value::Str(";"), 9),
  };
  // The LOGIC token alone gets a SUB-TYPE key, and the token type TxtBlk is spelled "TXT BLK" in
  // the file.
  EXPECT_EQ(TokensToJson(tokens),
            "[\n"
            "  {\n"
            "    \"LINE\": 1,\n"
            "    \"SUB-TYPE\": \"while\",\n"
            "    \"TYPE\": \"LOGIC\",\n"
            "    \"VAL\": \"x \\u003c 3 \\u0026\\u0026 y \\u003e 1\"\n"
            "  },\n"
            "  {\n"
            "    \"LINE\": 2,\n"
            "    \"TYPE\": \"FLOAT\",\n"
            "    \"VAL\": 2\n"
            "  },\n"
            "  {\n"
            "    \"LINE\": 2,\n"
            "    \"TYPE\": \"INT\",\n"
            "    \"VAL\": 2\n"
            "  },\n"
            "  {\n"
            "    \"LINE\": 5,\n"
            "    \"TYPE\": \"TXT BLK\",\n"
            "    \"VAL\": []\n"
            "  },\n"
            "  {\n"
            "    \"LINE\": 9,\n"
            "    \"TYPE\": \"TXT BLK\",\n"
            "    \"VAL\": [\n"
            "      \"a\\tb\",\n"
            "      \"\"\n"
            "    ]\n"
            "  },\n"
            "  {\n"
            "    \"LINE\": 9,\n"
            "    \"TYPE\": \"SYMBOL\",\n"
            "    \"VAL\": \";\"\n"
            "  }\n"
            "]");
  // An empty list is written as "[]" with no newline inside it.
  EXPECT_EQ(TokensToJson({}), "[]");
}

TEST(TokenFile, OnlyLogicTokensCarrySubType) {
  // A sub-type on another token is not written; an empty one on LOGIC is.
  std::string text = TokensToJson(
      {Tok(TokType::Identifier, Value::Str("x"), 1, "stray"), Tok(TokType::Logic, Value::Str(""), 2, "if")});
  EXPECT_EQ(text.find("stray"), std::string::npos);
  // find equal to rfind means the key occurs at most once; the next check shows it occurs, so it
  // appears exactly once, on the LOGIC token.
  EXPECT_EQ(text.find("SUB-TYPE"), text.rfind("SUB-TYPE"));
  EXPECT_NE(text.find("\"SUB-TYPE\": \"if\""), std::string::npos);
  // No token is written with a META key, even though the reader tolerates one.
  EXPECT_EQ(text.find("META"), std::string::npos);
}

// Every number comes back a float, and the integer 9007199254740993 (2^53 + 1) has no exact
// double, so it reads back as 2^53.
TEST(TokenFile, RoundTripTurnsNumbersIntoFloats) {
  std::vector<Token> tokens = {
      Tok(TokType::Int, Value::Int(7), 1),
      Tok(TokType::Float, Value::Float(2.5), 1),
      Tok(TokType::Int, Value::Int(9007199254740993), 2),
      Tok(TokType::String, Value::Str("<a&b>\xE2\x80\xA8\"\\"), 3),
      Tok(TokType::TxtBlk, Value::OfList(List{Value::Str("l1"), Value::Str("l2")}), 4),
      Tok(TokType::Logic, Value::Str("i -> 3"), 5, "repeat"),
      Tok(TokType::Float, Value::Float(1e20), 6),
  };
  // Type, line and sub-type must survive for every token; values are checked one by one below
  // because their kinds change.
  std::vector<Token> back = TokensFromJson(TokensToJson(tokens));
  ASSERT_EQ(back.size(), tokens.size());
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].Type, tokens[i].Type) << i;
    EXPECT_EQ(back[i].Line, tokens[i].Line) << i;
    EXPECT_EQ(back[i].SubType(), tokens[i].SubType()) << i;
  }
  ASSERT_TRUE(back[0].Val.isFloat());
  EXPECT_EQ(back[0].Val.asFloat(), 7);
  // The float 7 still gives a text form that reads back as the integer 7.
  EXPECT_EQ(TextToInt(TextForm(back[0].Val)), 7);
  EXPECT_EQ(back[1].Val.asFloat(), 2.5);
  EXPECT_EQ(back[2].Val.asFloat(), 9007199254740992.0);
  // Markup characters, a multi-byte sequence, a quote and a backslash all come back unchanged
  // after escaping.
  EXPECT_EQ(back[3].Val.str(), "<a&b>\xE2\x80\xA8\"\\");
  ASSERT_TRUE(back[4].Val.isList());
  // A text block stays a list of strings, and its text form joins the items with spaces inside
  // brackets.
  EXPECT_EQ(TextForm(back[4].Val), "[l1 l2]");
  EXPECT_TRUE(back[4].Val.list()[0].isStr());
  EXPECT_EQ(back[6].Val.asFloat(), 1e20);
  // Written again, the file is the same bytes but for the rounded integer.
  std::string again = TokensToJson(tokens);
  // 16 is the digit count of the integer, so this swaps only that number; every other byte must
  // match a second write of the read-back tokens.
  again.replace(again.find("9007199254740993"), 16, "9007199254740992");
  EXPECT_EQ(TokensToJson(back), again);
}

TEST(TokenFile, LenientWhereTheFileAllows) {
  // A null document reads as no tokens, just like an empty array.
  EXPECT_TRUE(TokensFromJson("null").empty());
  EXPECT_TRUE(TokensFromJson("[]").empty());
  std::vector<Token> t = TokensFromJson(R"([{"TYPE": "KEYWORD", "VAL": "let", "LINE": 3.0, "META": {}},
                                            {"TYPE": "NEW", "VAL": null, "LINE": 1}])");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].Type, TokType::Keyword);
  EXPECT_EQ(t[0].SubType(), "");
  EXPECT_EQ(t[0].Line, 3);
  EXPECT_EQ(t[1].Type, TokType::Other);
  EXPECT_EQ(t[1].typeText(), "NEW");
  EXPECT_TRUE(t[1].Val.isNil());
}

TEST(TokenFile, MalformedOrWrongShapeIsFatal) {
  // Each input is either malformed JSON or a wrong shape: not an array, an item that is not an
  // object, a TYPE or SUB-TYPE that is not text, and a LINE that is fractional, text, or too
  // large.
  for (const std::string& bad :
       std::vector<std::string>{"", "[", "{}", "\"x\"", "[1]", "[[]]", R"([{"TYPE": 5}])", R"([{"SUB-TYPE": []}])",
                                R"([{"LINE": 1.5}])", R"([{"LINE": "1"}])", R"([{"LINE": 1e300}])", "[{\"VAL\": 1},"}) {
    std::string msg = FatalMessage([&] { TokensFromJson(bad); });
    EXPECT_NE(msg.find("Tokens.json"), std::string::npos) << bad << ": " << msg;
  }
  // 100000 nested arrays inside VAL must end in a fatal error rather than a stack overflow; only
  // the status and the empty output are checked here.
  std::string deep = "[{\"VAL\": " + std::string(100000, '[') + std::string(100000, ']') + "}]";
  FatalMessage([&] { TokensFromJson(deep); });
}

// One node of each kind, as the parser builds them (lines and default
// permissions are integers, token numbers floats).
NodeList AllKinds() {
  NodeList nodes;
  // Each top-level node gets its type and an integer line; the kind-specific data comes from the
  // caller.
  auto add = [&](std::string type, int64_t line, auto data) {
    Node n;
    n.type = std::move(type);
    n.line = Value::Int(line);
    n.data = std::move(data);
    nodes.push_back(std::move(n));
  };
  // DeclNode members in order: name, type, value, raw_type, math, ord_ref; math false is written,
  // while an absent ord_ref writes no key.
  add("let", 1, DeclNode{"x", "int", Value::Float(5), "INT", false, std::nullopt});
  Map refs;
  refs["b"] = Value::Int(2);
  add("declare", 2,
      DeclNode{"xs", "order", Value::OfList(List{Value::Float(1), Value::Str("a<b"), Value::Str("b")}), "ORDER", false,
               refs});
  // With math empty, no "math" key is written, so this node's meta holds only raw_type.
  add("let", 3,
      DeclNode{"s", "string", Value::OfList(List{Value::Str("n: "), Value::Str("2.5")}), "concat", std::nullopt,
               std::nullopt});
  Map rd;
  rd["read"] = Value::Str("f.txt");
  add("let", 4, DeclNode{"t", "string", Value::OfMap(rd), "FUNC", false, std::nullopt});
  add("output", 5, OutputNode{Value::Str("x"), "simple", "IDENTIFIER"});
  // FunctionNode members in order: call, target, input, perms, raw; the empty raw here writes no
  // "raw" key.
  add("function", 6, FunctionNode{"write", Value::Str("out.txt"), Value::Str("x"), Value::Int(666), ""});
  // With input and perms nil, neither is written.
  add("function", 7, FunctionNode{"del", Value::Str("name"), Value(), Value(), "IDENTIFIER"});

  // A node with no type and a text statement is written with just line and statement, and reads
  // back as loop control.
  Node brk;
  brk.line = Value::Int(9);
  brk.data = LoopControlNode{"break"};
  Node inc;
  inc.type = "expr";
  inc.line = Value::Int(10);
  // IncrNode members in order: sub_type, incr_type, target, new_val.
  inc.data = IncrNode{"incr", "+=", Value::Str("i"), Value::Float(1)};
  // LogicNode members in order: sub_type, condition, iterator_var, times, body; with the condition
  // empty, no "condition" key is written.
  LogicNode rep{"repeat", std::nullopt, Value(), Value::Str("3"), {}};
  LogicNode iff{"if", Value::Bool(true), Value(), Value(), {}};
  iff.body.push_back(brk);
  iff.body.push_back(inc);
  // iff is copied in only after its body is filled, and rep only after this, so each copy carries
  // its whole nested body.
  rep.body.push_back({});
  rep.body.back().type = "logic";
  rep.body.back().line = Value::Int(8);
  rep.body.back().data = iff;
  add("logic", 8, rep);
  // An empty body is still written, as "body": [].
  add("logic", 11, LogicNode{"while", Value::Str("i < 3"), Value(), Value(), {}});
  return nodes;
}

TEST(AstFile, ExactBytesForEveryKind) {
  // Nested bodies and meta objects follow the same sorted, indented layout; the repeat node writes
  // iterator_var as null, while the if node writes neither iterator_var nor times.
  EXPECT_EQ(NodesToJson(AllKinds()),
            "[\n"
            "  {\n"
            "    \"line\": 1,\n"
            "    \"meta\": {\n"
            "      \"math\": false,\n"
            "      \"raw_type\": \"INT\"\n"
            "    },\n"
            "    \"type\": \"let\",\n"
            "    \"var_name\": \"x\",\n"
            "    \"var_type\": \"int\",\n"
            "    \"var_value\": 5\n"
            "  },\n"
            "  {\n"
            "    \"line\": 2,\n"
            "    \"meta\": {\n"
            "      \"math\": false,\n"
            "      \"ord-ref\": {\n"
            "        \"b\": 2\n"
            "      },\n"
            "      \"raw_type\": \"ORDER\"\n"
            "    },\n"
            "    \"type\": \"declare\",\n"
            "    \"var_name\": \"xs\",\n"
            "    \"var_type\": \"order\",\n"
            "    \"var_value\": [\n"
            "      1,\n"
            "      \"a\\u003cb\",\n"
            "      \"b\"\n"
            "    ]\n"
            "  },\n"
            "  {\n"
            "    \"line\": 3,\n"
            "    \"meta\": {\n"
            "      \"raw_type\": \"concat\"\n"
            "    },\n"
            "    \"type\": \"let\",\n"
            "    \"var_name\": \"s\",\n"
            "    \"var_type\": \"string\",\n"
            "    \"var_value\": [\n"
            "      \"n: \",\n"
            "      \"2.5\"\n"
            "    ]\n"
            "  },\n"
            "  {\n"
            "    \"line\": 4,\n"
            "    \"meta\": {\n"
            "      \"math\": false,\n"
            "      \"raw_type\": \"FUNC\"\n"
            "    },\n"
            "    \"type\": \"let\",\n"
            "    \"var_name\": \"t\",\n"
            "    \"var_type\": \"string\",\n"
            "    \"var_value\": {\n"
            "      \"read\": \"f.txt\"\n"
            "    }\n"
            "  },\n"
            "  {\n"
            "    \"line\": 5,\n"
            "    \"meta\": {\n"
            "      \"print_type\": \"simple\",\n"
            "      \"raw_type\": \"IDENTIFIER\"\n"
            "    },\n"
            "    \"type\": \"output\",\n"
            "    \"value\": \"x\"\n"
            "  },\n"
            "  {\n"
            "    \"call\": \"write\",\n"
            "    \"line\": 6,\n"
            "    \"meta\": {\n"
            "      \"input\": \"x\",\n"
            "      \"perms\": 666,\n"
            "      \"target\": \"out.txt\"\n"
            "    },\n"
            "    \"type\": \"function\"\n"
            "  },\n"
            "  {\n"
            "    \"call\": \"del\",\n"
            "    \"line\": 7,\n"
            "    \"meta\": {\n"
            "      \"raw\": \"IDENTIFIER\",\n"
            "      \"target\": \"name\"\n"
            "    },\n"
            "    \"type\": \"function\"\n"
            "  },\n"
            "  {\n"
            "    \"body\": [\n"
            "      {\n"
            "        \"body\": [\n"
            "          {\n"
            "            \"line\": 9,\n"
            "            \"statement\": \"break\"\n"
            "          },\n"
            "          {\n"
            "            \"line\": 10,\n"
            "            \"meta\": {\n"
            "              \"incr_type\": \"+=\",\n"
            "              \"new_val\": 1,\n"
            "              \"target\": \"i\"\n"
            "            },\n"
            "            \"sub_type\": \"incr\",\n"
            "            \"type\": \"expr\"\n"
            "          }\n"
            "        ],\n"
            "        \"condition\": true,\n"
            "        \"line\": 8,\n"
            "        \"meta\": {\n"
            "          \"sub_type\": \"if\"\n"
            "        },\n"
            "        \"type\": \"logic\"\n"
            "      }\n"
            "    ],\n"
            "    \"line\": 8,\n"
            "    \"meta\": {\n"
            "      \"iterator_var\": null,\n"
            "      \"sub_type\": \"repeat\",\n"
            "      \"times\": \"3\"\n"
            "    },\n"
            "    \"type\": \"logic\"\n"
            "  },\n"
            "  {\n"
            "    \"body\": [],\n"
            "    \"condition\": \"i \\u003c 3\",\n"
            "    \"line\": 11,\n"
            "    \"meta\": {\n"
            "      \"sub_type\": \"while\"\n"
            "    },\n"
            "    \"type\": \"logic\"\n"
            "  }\n"
            "]");
  EXPECT_EQ(NodesToJson({}), "[]");
}

TEST(AstFile, RoundTripKeepsEveryKey) {
  NodeList nodes = AllKinds();
  // Writing, reading and writing again must give identical text, which shows every key the writer
  // emits is read back.
  std::string text = NodesToJson(nodes);
  NodeList back = NodesFromJson(text);
  ASSERT_EQ(back.size(), nodes.size());
  EXPECT_EQ(NodesToJson(back), text);

  ASSERT_NE(back[0].decl(), nullptr);
  // The line reads back as a float, yet lineInt still returns the whole number.
  EXPECT_TRUE(back[0].line.isFloat());
  EXPECT_EQ(back[0].lineInt(), 1);
  EXPECT_EQ(back[0].decl()->math, std::optional(false));
  EXPECT_FALSE(back[0].decl()->ord_ref.has_value());
  EXPECT_EQ(back[1].decl()->ord_ref->at("b").asFloat(), 2);
  EXPECT_EQ(back[1].decl()->var_value.list()[1].str(), "a<b");
  // An absent "math" reads back as empty, not as false.
  EXPECT_FALSE(back[2].decl()->math.has_value());
  EXPECT_EQ(back[3].decl()->var_value.map().at("read").str(), "f.txt");
  // perms now reads back as the float 666, which the reader also treats as not given.
  EXPECT_EQ(back[5].function()->perms.asFloat(), 666);
  EXPECT_EQ(back[6].function()->raw, "IDENTIFIER");

  const LogicNode* rep = back[7].logic();
  ASSERT_NE(rep, nullptr);
  // No "condition" key reads back as empty, while a null iterator_var reads back as nil.
  EXPECT_FALSE(rep->condition.has_value());
  EXPECT_TRUE(rep->iterator_var.isNil());
  ASSERT_EQ(rep->body.size(), 1u);
  const LogicNode* iff = rep->body[0].logic();
  ASSERT_NE(iff, nullptr);
  ASSERT_TRUE(iff->condition.has_value());
  EXPECT_TRUE(iff->condition->asBool());
  ASSERT_EQ(iff->body.size(), 2u);
  ASSERT_NE(iff->body[0].loopControl(), nullptr);
  EXPECT_EQ(iff->body[0].loopControl()->statement, "break");
  // The loop-control node had no "type", so its type reads back as empty text.
  EXPECT_EQ(iff->body[0].type, "");
  EXPECT_EQ(iff->body[1].incr()->new_val.asFloat(), 1);
  EXPECT_TRUE(back[8].logic()->body.empty());
}

TEST(AstFile, UnknownKindsAndNullAreTolerated) {
  EXPECT_TRUE(NodesFromJson("null").empty());
  // An unknown type, a type that is not text, and a node with neither type nor statement each
  // decode as OtherNode instead of failing.
  NodeList n = NodesFromJson(R"([{"type": "future", "line": 1}, {"type": 5}, {"line": 2}])");
  ASSERT_EQ(n.size(), 3u);
  for (const Node& x : n) EXPECT_TRUE(std::holds_alternative<OtherNode>(x.data));
}

TEST(AstFile, MalformedOrWrongShapeIsFatal) {
  // These cover malformed JSON, a non-array top level, non-object items, a let without meta,
  // wrongly typed var_name, math and ord-ref, a non-array body, and a meta that is not an object.
  for (const std::string& bad :
       std::vector<std::string>{"", "{}", "[1]", "[[]]", R"([{"type": "let", "var_name": "x", "var_type": "int"}])",
                                R"([{"type": "let", "var_name": 1, "var_type": "int", "meta": {}}])",
                                R"([{"type": "let", "var_name": "x", "var_type": "int", "meta": {"math": "no"}}])",
                                R"([{"type": "let", "var_name": "x", "var_type": "int", "meta": {"ord-ref": []}}])",
                                R"([{"type": "logic", "meta": {}, "body": {}}])", R"([{"type": "output", "meta": 1}])",
                                "[{\"type\": \"output\""}) {
    std::string msg = FatalMessage([&] { NodesFromJson(bad); });
    EXPECT_NE(msg.find("AST.json"), std::string::npos) << bad << ": " << msg;
  }
}

TEST(AstFile, DeepestParsableTreeReadsBackDeeperIsRefused) {
  // kMaxNesting blocks, the innermost holding a declaration: what the
  // parser may write must read back; a far deeper file ends with a fatal
  // error, not a crash.
  auto nested = [](size_t levels) {
    std::string s;
    // Each level is an if block whose body holds the next level; the innermost body holds a
    // declaration whose value is a nested list.
    for (size_t i = 0; i < levels; ++i) s += R"([{"type": "logic", "meta": {"sub_type": "if"}, "body": )";
    s +=
        R"([{"type": "let", "var_name": "x", "var_type": "order", "meta": {"raw_type": "ORDER"}, "var_value": [[1]]}])";
    for (size_t i = 0; i < levels; ++i) s += "}]";
    return s;
  };
  NodeList tree = NodesFromJson(nested(kMaxNesting));
  size_t levels = 0;
  const NodeList* body = &tree;
  // Goes down through single-logic-node bodies to count the block levels the reader kept.
  while (body->size() == 1 && (*body)[0].logic()) {
    body = &(*body)[0].logic()->body;
    ++levels;
  }
  EXPECT_EQ(levels, static_cast<size_t>(kMaxNesting));
  ASSERT_EQ(body->size(), 1u);
  ASSERT_NE((*body)[0].decl(), nullptr);
  EXPECT_EQ(TextForm((*body)[0].decl()->var_value), "[[1]]");
  // Even at the deepest allowed nesting, a further write-read-write cycle gives the same text.
  EXPECT_EQ(NodesToJson(NodesFromJson(NodesToJson(tree))), NodesToJson(tree));

  // 50000 levels is far past the block limit; the reader must end with a fatal error naming the
  // file.
  std::string msg = FatalMessage([&] { NodesFromJson(nested(50000)); });
  EXPECT_NE(msg.find("AST.json"), std::string::npos) << msg;
}

}  // namespace
}  // namespace zvr
