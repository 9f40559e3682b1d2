// The scalar runner and the slot-held runner against the full runner:
// for every text both give a result, they give the same one, and the
// scalar runner declines exactly the texts outside numbers and truth
// values. Expected values come from the language's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expr/expr.h"

namespace zvr::expr {
namespace {

VarTable Table() {
  VarTable t;
  t.emplace("i", Value::Int(3));
  t.emplace("n", Value::Int(-7));
  t.emplace("f", Value::Float(2.5));
  t.emplace("nan", Value::Float(std::nan("")));
  t.emplace("b", Value::Bool(true));
  t.emplace("max", Value::Int(INT64_MAX));
  t.emplace("big", Value::Int(9007199254740993));  // 2^53 + 1, no float holds it
  t.emplace("s", Value::Str("ab"));
  t.emplace("none", Value());
  t.emplace("zero", Value::Int(0));
  return t;
}

struct Case {
  const char* text;
  Value want;  // Nil: the scalar runner must decline
};

bool SameScalar(const Scalar& q, const Value& v) {
  switch (q.kind) {
    case Scalar::Int: return v.isInt() && v.asInt() == q.i;
    case Scalar::Float: return v.isFloat() && (std::isnan(q.d) ? std::isnan(v.asFloat()) : v.asFloat() == q.d);
    case Scalar::Bool: return v.isBool() && v.asBool() == q.b;
  }
  return false;
}

TEST(ScalarRunner, AgreesWithTheFullRunner) {
  const Case cases[] = {
      {"i < 10", Value::Bool(true)},
      {"i + 1", Value::Int(4)},
      {"3 + i * 2 - i / 4", Value::Float(8.25)},  // / always gives a float
      {"i / 0", Value::Float(INFINITY)},
      {"n % 3", Value::Int(-1)},
      {"n % -1", Value::Int(0)},
      {"max + 1", Value::Int(INT64_MIN)},  // wraps
      {"-n", Value::Int(7)},
      {"f * 2 > i", Value::Bool(true)},
      {"big > 9007199254740992.0", Value::Bool(true)},  // exact across int and float
      {"big == 9007199254740992.0", Value::Bool(false)},
      {"i == 3.0", Value::Bool(true)},
      {"nan == nan", Value::Bool(false)},
      {"nan != nan", Value::Bool(true)},
      {"nan < 1", Value::Bool(false)},
      {"2 ** 10", Value::Float(1024)},
      {"b && i > 2", Value::Bool(true)},
      {"!b || i", Value::Int(3)},  // the right operand as it is
      {"b == true", Value::Bool(true)},
      {"b == 1", Value::Bool(false)},
      {"b != 1", Value::Bool(true)},
      // Operands computed first and taken in order.
      {"10 - (i * 2)", Value::Int(4)},
      {"(i + 1) * (n - 1)", Value::Int(-32)},
      {"-(i - 10)", Value::Int(7)},
      {"(i / 2) * (f - 0.5)", Value::Float(3)},
      {"!(i < 2) && (f > 1 || b)", Value::Bool(true)},
      {"(i < 2) || (f > 1 && n < 0)", Value::Bool(true)},
      {"(i > 2) && (n > 0)", Value::Bool(false)},
      {"!(i + 1) || b", Value()},
      {"(i < 2) || (s == s)", Value()},
      // Outside numbers and truth values, or failing: declined.
      {"i % zero", Value()},
      {"f % 2", Value()},
      {"s + \"c\"", Value()},
      {"s == \"ab\"", Value()},
      {"missing + 1", Value()},
      {"none == none", Value()},
      {"b + 1", Value()},
      {"-b", Value()},
      {"i && b", Value()},
  };
  const VarTable t = Table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    ProgramPtr p = Compile(c.text, error);
    ASSERT_TRUE(p) << error;
    std::vector<const Value*> slots(NameCount(*p), nullptr);
    Scalar q;
    bool quick = RunScalar(*p, t, slots.data(), q);
    Result full = expr::Run(*p, t);
    if (c.want.isNil()) {
      EXPECT_FALSE(quick);
      continue;
    }
    ASSERT_TRUE(quick);
    ASSERT_TRUE(full.ok) << full.error;
    EXPECT_TRUE(SameScalar(q, c.want)) << "scalar runner";
    EXPECT_TRUE(SameScalar(q, full.value)) << "full runner gives " << TextForm(full.value);
  }
}

// Nesting deeper than the flat form's stack still runs (the other way).
TEST(ScalarRunner, DeeplyNestedOperands) {
  std::string text;
  // Each left operand waits on the stack while the right one is computed.
  for (int k = 0; k < 40; ++k) text += "(i - 1) + (";
  text += "i";
  text += std::string(40, ')');
  std::string error;
  ProgramPtr p = Compile(text, error);
  ASSERT_TRUE(p) << error;
  const VarTable t = Table();
  std::vector<const Value*> slots(NameCount(*p), nullptr);
  Scalar q;
  ASSERT_TRUE(RunScalar(*p, t, slots.data(), q));
  EXPECT_EQ(q.kind, Scalar::Int);
  EXPECT_EQ(q.i, 83);  // 40 * (3 - 1) + 3
}

// Slots filled by one run are used by the next: a name resolved once
// reads the entry's current value, and an absent name is looked up again
// (it may be declared between runs).
TEST(SlotRunner, HeldEntriesSeeNewValuesAndLateNames) {
  VarTable t;
  t.emplace("i", Value::Int(1));
  std::string error;
  ProgramPtr p = Compile("i + later", error);
  ASSERT_TRUE(p) << error;
  std::vector<const Value*> slots(NameCount(*p), nullptr);
  Value scratch;
  EXPECT_EQ(RunSlots(*p, t, slots.data(), scratch, &error), nullptr);
  EXPECT_NE(error.find("invalid operation"), std::string::npos) << error;
  t.emplace("later", Value::Int(10));
  t["i"] = Value::Int(5);
  const Value* v = RunSlots(*p, t, slots.data(), scratch, nullptr);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->isInt());
  EXPECT_EQ(v->asInt(), 15);
  Scalar q;
  t["i"] = Value::Int(6);
  ASSERT_TRUE(RunScalar(*p, t, slots.data(), q));
  EXPECT_EQ(q.kind, Scalar::Int);
  EXPECT_EQ(q.i, 16);
}

}  // namespace
}  // namespace zvr::expr
