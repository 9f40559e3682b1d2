// The validator's evaluator calls: arithmetic in declarations and output,
// block conditions, element references. The evaluator's own wording is
// not fixed, so refusals are compared through the message it gives.
#include <gtest/gtest.h>

#include "cache/readers.h"
#include "core/session_test_util.h"
#include "expr/expr.h"
#include "validator/test_util.h"
#include "validator/validator.h"

namespace zvr {
namespace {

using testing_util::Box;
using testing_util::Capture;

const std::string R(testing_util::kRed);
const std::string Z(testing_util::kReset);
const std::string kMagentaNullText = "\033[0;35mnull\033[0m";
const char* kBlackhole = "You tried to divide by zero...\033[3mA blackhole has opened nearby\033[0m";

testing_util::Outcome Validate(const std::string& json) {
  testing_util::FreshSession();
  return Capture([&] { ValidateTree(testing_util::TestSession(), NodesFromJson(json)); });
}

const Value& Entry(std::string_view name) {
  static const Value missing = Value::Str("<not recorded>");
  const Value* v = Lookup(testing_util::TestSession().ValidatorVariables, name);
  return v ? *v : missing;
}

// The evaluator's message for `text` over an empty table, as the validator
// shows it: every "<nil>" in it replaced by the magenta null.
std::string Refusal(std::string_view text) {
  VarTable empty;
  expr::Result r = expr::Evaluate(text, empty);
  EXPECT_FALSE(r.ok) << text;
  EXPECT_NE(r.error.find("<nil>"), std::string::npos) << r.error;
  std::string m = r.error;
  for (size_t at = m.find("<nil>"); at != std::string::npos; at = m.find("<nil>", at + kMagentaNullText.size()))
    m.replace(at, 5, kMagentaNullText);
  return m;
}

std::string MathDecl(const char* name, const char* type, const char* text, int line) {
  return std::string(R"([{"type":"let","var_name":")") + name + R"(","var_type":")" + type + R"(","var_value":")" +
         text + R"(","line":)" + std::to_string(line) + R"(,"meta":{"math":true,"raw_type":"none"}}])";
}

std::string MathOutput(const char* text, int line, bool nested = false) {
  std::string node = std::string(R"({"type":"output","value":")") + text + R"(","line":)" + std::to_string(line) +
                     R"(,"meta":{"print_type":"mathematics","raw_type":"none"}})";
  if (nested)
    node = R"({"type":"logic","line":1,"meta":{"iterator_var":null,"sub_type":"repeat","times":"1"},"body":[)" + node +
           "]}";
  return "[" + node + "]";
}

TEST(ValidatorEval, ArithmeticDeclarationIsEvaluatedAndRecorded) {
  auto o = Validate(MathDecl("n", "int", "2 + 3 * 4", 1));
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(Entry("n").kind(), Kind::Int);
  EXPECT_EQ(TextForm(Entry("n")), "14");
  // A float declaration with arithmetic is evaluated too, and held as a float.
  o = Validate(MathDecl("f", "float", "2 + 3", 1));
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(Entry("f").kind(), Kind::Float);
  EXPECT_EQ(TextForm(Entry("f")), "5");
  // An infinity is not a division-by-zero report.
  o = Validate(MathDecl("inf", "int", "1 / 0", 1));
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(TextForm(Entry("inf")), "+Inf");
}

TEST(ValidatorEval, ZeroByZeroIsADivisionByZero) {
  auto o = Validate(MathDecl("n", "int", "0 / 0", 3));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, Box("DivisionByZero", 3, "let n: int = " + R + "0/0" + Z + ";", kBlackhole));
  o = Validate(MathDecl("f", "float", "5 * 0 / 0", 4));
  EXPECT_EQ(o.out, Box("DivisionByZero", 4, "let f: float = " + R + "0/0" + Z + ";", kBlackhole));
  for (bool nested : {false, true}) {
    o = Validate(MathOutput("0 / 0", 6, nested));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, Box("DivisionByZero", 6, "output " + R + "0/0" + Z + ";", kBlackhole));
  }
  EXPECT_EQ(Validate(MathOutput("1 / 0", 6)).out, "");
}

TEST(ValidatorEval, RefusedArithmeticPrintsTheMessageInRed) {
  auto o = Validate(MathDecl("n", "int", "5 + ghost", 2));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, R + Refusal("5 + ghost") + Z + "\n\033[1;92mHint\033[0m: Did you forget to declare a variable?\n");
  o = Validate(MathDecl("f", "float", "5 + ghost", 2));
  EXPECT_EQ(o.out, R + Refusal("5 + ghost") + Z + "\n\033[1;92mHint\033[0m: Did you forget to declare a variable?\n");
  // Output arithmetic: the message alone, without a line end.
  for (bool nested : {false, true}) {
    o = Validate(MathOutput("5 * ghost", 2, nested));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, R + Refusal("5 * ghost") + Z);
  }
}

std::string If(const char* cond, const std::string& body, const char* sub = "if") {
  return std::string(R"({"type":"logic","condition":)") + cond + R"(,"line":1,"meta":{"sub_type":")" + sub +
         R"("},"body":[)" + body + "]}";
}

// The top-level list holding one node.
std::string Top(const std::string& node) {
  std::string s = "[";
  s += node;
  s += ']';
  return s;
}

const std::string kGhostOutput =
    R"({"type":"output","value":"ghost","line":9,"meta":{"print_type":"simple","raw_type":"IDENTIFIER"}})";

TEST(ValidatorEval, ConditionIsEvaluatedOnceAndItsValueDoesNotMatter) {
  // A refused condition ends the run with its message and a line end.
  for (const char* sub : {"if", "while"}) {
    auto o = Validate(Top(If(R"("ghost < 1")", "", sub)));
    EXPECT_EQ(o.status, 1) << sub;
    EXPECT_EQ(o.out, R + Refusal("ghost < 1") + Z + "\n") << sub;
  }
  // An inner block's condition is evaluated too.
  auto o = Validate(Top(If("true", If(R"("ghost < 1")", ""))));
  EXPECT_EQ(o.out, R + Refusal("ghost < 1") + Z + "\n");
  // Whatever the condition gives (false, a number, an unequal nothing), the
  // body is checked.
  for (const char* cond : {R"("1 == 2")", R"("7")", R"("ghost == 1")", "true"}) {
    o = Validate(Top(If(cond, kGhostOutput)));
    EXPECT_EQ(o.status, 1) << cond;
    EXPECT_EQ(o.out, Box("VariableNotFound", 9, "output " + R + "ghost" + Z + ";", "This variable was not found"))
        << cond;
  }
}

TEST(ValidatorEval, ConditionsSeeTheKindsTheVariablesWillHold) {
  // An int literal is recorded as an integer, so a remainder on it is fine;
  // a bool is a boolean, and order elements that are whole numbers are
  // integers.
  const std::string decls =
      R"({"type":"let","var_name":"x","var_type":"int","var_value":4,"line":1,"meta":{"math":false,"raw_type":"INT"}},)"
      R"({"type":"let","var_name":"ok","var_type":"bool","var_value":"true","line":2,"meta":{"math":false,"raw_type":"BOOL"}},)"
      R"({"type":"let","var_name":"xs","var_type":"order","var_value":[10,"x"],"line":3,)"
      R"("meta":{"math":false,"ord-ref":{"x":1},"raw_type":"ORDER"}},)";
  auto o = Validate("[" + decls + If(R"("x % 2 == 0 && ok == true && xs[0] % 3 == 1 && xs[1] == 4")", "") + "]");
  EXPECT_EQ(o.status, 0) << o.out;
}

TEST(ValidatorEval, ElementReferencesAreEvaluatedWhereTheyAreValues) {
  const std::string xs = R"({"type":"let","var_name":"xs","var_type":"order","var_value":[10,20],"line":1,)"
                         R"("meta":{"math":false,"ord-ref":{},"raw_type":"ORDER"}},)";
  auto o = Validate(
      "[" + xs +
      R"({"type":"let","var_name":"n","var_type":"int","var_value":"xs[1]","line":2,"meta":{"math":false,"raw_type":"IDENTIFIER"}},)"
      R"({"type":"let","var_name":"bad","var_type":"int","var_value":"xs[5]","line":3,"meta":{"math":false,"raw_type":"IDENTIFIER"}},)"
      R"({"type":"let","var_name":"s","var_type":"string","var_value":["first: ","xs[0]"],"line":4,"meta":{"raw_type":"concat"}}])");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(TextForm(Entry("n")), "20");
  EXPECT_TRUE(Entry("bad").isNil());  // a reference out of range gives nothing, without a report
  EXPECT_EQ(TextForm(Entry("s")), "first: 10");
}

}  // namespace
}  // namespace zvr
