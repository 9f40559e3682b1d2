// Declarations: what each value form stores in testing_util::TestSession().InterpreterVariables.
#include <fstream>

#include "cache/readers.h"
#include "core/session_test_util.h"
#include "interpreter/internal.h"
#include "interpreter/test_util.h"

namespace zvr {
namespace {

using namespace testing_util;

class DeclareTest : public InterpTest {};
class ReadDeclareTest : public FileTest {
 protected:
  static void Put(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
};

struct StoredCase {
  std::string decl;
  Kind kind;
  std::string text;
};

// Literals are stored typed: whole-number int literals as integers (large
// ones print in full), bool words as truth values, floats as floats.
TEST_F(DeclareTest, LiteralsAreStoredTyped) {
  const StoredCase cases[] = {
      {Let("v", "int", "5", "INT"), Kind::Int, "5"},
      {Let("v", "int", "1000000", "INT"), Kind::Int, "1000000"},
      {Let("v", "int", "-7", "INT"), Kind::Int, "-7"},
      {Let("v", "int", "2", "FLOAT"), Kind::Int, "2"},  // let n: int = 2.0;
      {Let("v", "int", R"("12")", "STRING"), Kind::Int, "12"},
      {Let("v", "float", "2.5", "FLOAT"), Kind::Float, "2.5"},
      {Let("v", "float", "1000000", "INT"), Kind::Float, "1e+06"},
      {Let("v", "bool", R"("true")", "BOOL"), Kind::Bool, "true"},
      {Let("v", "bool", R"("false")", "BOOL"), Kind::Bool, "false"},
      {Let("v", "string", R"("hi there")", "STRING"), Kind::Str, "hi there"},
      {Let("v", "char", R"("a")", "CHAR"), Kind::Str, "a"},
      // A quoted text that looks like an element reference stays text.
      {Let("v", "string", R"("xs[0]")", "STRING"), Kind::Str, "xs[0]"},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.decl);
    testing_util::FreshSession();
    Outcome r = RunJson(Join({c.decl, Out(R"("v")")}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Var("v").kind(), c.kind);
    EXPECT_EQ(r.out, c.text + "\n");
  }
}

TEST_F(DeclareTest, UnknownTypeOrMissingMathStoresNothing) {
  Outcome r = RunJson(Join({Let("a", "integer", "5", "INT"), Let("b", "int", "5", "INT", "null")}));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(Lookup(testing_util::TestSession().InterpreterVariables, "a"), nullptr);
  EXPECT_EQ(Lookup(testing_util::TestSession().InterpreterVariables, "b"), nullptr);
}

// A declaration from another variable's name stores that variable's
// current value, never the name; a list gets a list of its own.
TEST_F(DeclareTest, NameStandsForTheVariablesValue) {
  Outcome r = RunJson(Join({Let("x", "int", "7", "INT"), Let("y", "int", R"("x")", "IDENTIFIER"),
                            Let("s", "string", R"("x")", "IDENTIFIER"), Let("xs", "order", "[1,2]", "ORDER"),
                            Let("ys", "order", R"("xs")", "IDENTIFIER"), Let("z", "int", R"("nope")", "IDENTIFIER")}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Var("y").isInt() && Var("y").asInt() == 7);
  EXPECT_TRUE(Var("s").isInt() && Var("s").asInt() == 7);
  ASSERT_TRUE(Var("ys").isList());
  EXPECT_NE(Var("ys").listPtr(), Var("xs").listPtr());
  EXPECT_EQ(TextForm(Var("ys")), "[1 2]");
  ASSERT_NE(Lookup(testing_util::TestSession().InterpreterVariables, "z"), nullptr);
  EXPECT_TRUE(Var("z").isNil());
}

TEST_F(DeclareTest, TextBlockLinesJoinWithSpaceAndLineEndThenTrim) {
  Outcome r = RunJson(Join({Let("t", "string", R"(["  first","second  "])", "TXT BLK")}));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(Var("t").str(), "first \nsecond");
}

// Pieces join with nothing between them; a piece that is a name stays the
// name.
TEST_F(DeclareTest, ConcatJoinsPiecesAsWritten) {
  Outcome r =
      RunJson(Join({Let("name", "string", R"("Ann")", "STRING"), Concat("c", R"(["Total",":"," ","name","5"])")}));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(Var("c").str(), "Total: name5");
}

// Names in an order literal are replaced by current values, other texts
// stay, whole numbers become integers.
TEST_F(DeclareTest, OrderLiteralResolvesNamesAndTypesNumbers) {
  Outcome r = RunJson(Join({Let("a", "int", "1", "INT"), Let("xs", "order", R"(["a","b",3,2.5])", "ORDER")}));
  ASSERT_EQ(r.status, 0);
  const List& xs = Var("xs").list();
  ASSERT_EQ(xs.size(), 4u);
  EXPECT_TRUE(xs[0].isInt() && xs[0].asInt() == 1);
  EXPECT_TRUE(xs[1].isStr() && xs[1].str() == "b");
  EXPECT_TRUE(xs[2].isInt() && xs[2].asInt() == 3);
  EXPECT_TRUE(xs[3].isFloat());
}

// Running the same declaration node again builds a fresh list from the
// values current at that moment; the node itself is never rewritten.
TEST_F(DeclareTest, OrderDeclarationSeesCurrentValuesEachRun) {
  NodeList nodes = NodesFromJson(Join({Let("xs", "order", R"(["a"])", "ORDER"), Out(R"("xs")"), Incr("a", "+=", "1")}));
  testing_util::TestSession().InterpreterVariables.emplace("a", Value::Int(1));
  Outcome first = RunNodeList(nodes);
  Value before = Var("xs");
  Outcome second = RunNodeList(nodes);
  EXPECT_EQ(first.out + second.out, "[1]\n[2]\n");
  EXPECT_NE(before.listPtr(), Var("xs").listPtr());
  EXPECT_EQ(TextForm(before), "[1]");
}

// ---- with the evaluator ---------------------------------------------------

TEST_F(DeclareTest, ElementReferenceIsEvaluatedAndFailureStoresNothing) {
  Outcome r = RunJson(Join({Let("xs", "order", "[10,20]", "ORDER"), Let("e", "int", R"("xs[1]")", "IDENTIFIER"),
                            Let("i", "int", "0", "INT"), Let("f", "string", R"("xs[i]")", "IDENTIFIER"),
                            Let("g", "int", R"("xs[5]")", "IDENTIFIER"), Out(R"("g")")}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(TextForm(Var("e")), "20");
  EXPECT_EQ(TextForm(Var("f")), "10");
  EXPECT_TRUE(Var("g").isNil());
  EXPECT_EQ(r.out, MagentaNull().Render(kColourPalette) + "\n");
}

TEST_F(DeclareTest, ConcatEvaluatesElementReferences) {
  Outcome r =
      RunJson(Join({Let("xs", "order", R"(["z"])", "ORDER"), Concat("c", R"(["Total",": ","xs[0]","xs[3]"])")}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Var("c").str(), "Total: z<nil>");
}

TEST_F(DeclareTest, ArithmeticIsCompiledAndRun) {
  Outcome r = RunJson(Join({Let("n", "int", "4", "INT"), Let("a", "int", R"("3 + n * 2")", "none", "true"),
                            Let("f", "float", R"("3 + 4")", "none", "true"), Out(R"("a")"), Out(R"("f")")}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Var("a").isInt());
  EXPECT_TRUE(Var("f").isFloat());  // float arithmetic is stored as a float
  EXPECT_EQ(r.out, "11\n7\n");
}

TEST_F(DeclareTest, ArithmeticThatFailsIsFatal) {
  for (const char* text : {"5 +", "1 + nope"}) {
    SCOPED_TRACE(text);
    testing_util::FreshSession();
    Outcome r = RunJson(Join({Let("a", "int", Q(text), "none", "true"), Out(R"("after")", "STRING")}));
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
  }
}

// ---- read(...) -------------------------------------------------------------

TEST_F(ReadDeclareTest, ReadStoresBytesUnchangedAndJudgesBinary) {
  Put("text.txt", "a\tb\r\nc\n");
  Put("bin.dat", std::string("\x01\x02\x03\x04xyz\x00\xff\x80", 10));
  Put("empty.txt", "");
  auto read = [](const char* var, const char* file) {
    return Let(var, "string", std::string(R"({"read":)") + Q(file) + "}", "FUNC");
  };
  Outcome r = RunJson(Join({read("t", "text.txt")}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Var("t").str(), "a\tb\r\nc\n");
  EXPECT_FALSE(testing_util::TestSession().isBinary);

  r = RunJson(Join({read("b", "bin.dat")}));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(Var("b").str().size(), 10u);
  EXPECT_TRUE(testing_util::TestSession().isBinary);

  // A later read of a text file clears the judgement; empty is not binary.
  r = RunJson(Join({read("e", "empty.txt")}));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(Var("e").str(), "");
  EXPECT_FALSE(testing_util::TestSession().isBinary);

  r = RunJson(Join({read("m", "missing.txt"), Out(R"("after")", "STRING")}));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("missing.txt"), std::string::npos);
  EXPECT_EQ(r.out, "");
}

TEST(BinaryCheck, ShareOfNonPrintableBytesAboveThreeTenths) {
  struct Case {
    std::string data;
    bool binary;
  };
  const Case cases[] = {
      {"", false},
      {"plain text\twith\r\nline ends\n", false},
      {std::string("\x01\x02\x03"
                   "abcdefg",
                   10),
       false},  // exactly 0.3
      {std::string("\x01\x02\x03\x04"
                   "abcdef",
                   10),
       true},
      {"\xc3\xa9\xc3\xa8\xc3\xa0", true},  // UTF-8 letters count as non-printable
      {std::string("\0", 1), true},
  };
  for (const Case& c : cases) EXPECT_EQ(interp::binaryCheck(c.data), c.binary) << TextForm(Value::Str(c.data));
}

}  // namespace
}  // namespace zvr
