// The typed runner against the scalar and full runners: for every text and
// every assignment of kinds to its names, a typed run gives what the full
// runner gives (or declines exactly where the scalar runner does), and a
// name whose kind changes between runs of the same kept steps gives the
// result for its new kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "expr/expr.h"

namespace zvr::expr {
namespace {

bool SameScalar(const Scalar& q, const Value& v) {
  switch (q.kind) {
    case Scalar::Int: return v.isInt() && v.asInt() == q.i;
    case Scalar::Float: return v.isFloat() && (std::isnan(q.d) ? std::isnan(v.asFloat()) : v.asFloat() == q.d);
    case Scalar::Bool: return v.isBool() && v.asBool() == q.b;
  }
  return false;
}

std::string Show(const Scalar& q) {
  switch (q.kind) {
    case Scalar::Int: return "int " + std::to_string(q.i);
    case Scalar::Float: return "float " + FormatFloat(q.d);
    case Scalar::Bool: return q.b ? "bool true" : "bool false";
  }
  return "?";
}

// Runs `p` once through the kept steps and compares with the full runner
// and the scalar runner on the same table.
void Agree(const Program& p, const VarTable& t, std::vector<const Value*>& slots, TypedPtr& typed) {
  Scalar typedOut, scalarOut;
  std::vector<const Value*> fresh(NameCount(p), nullptr);
  const bool quick = RunTyped(p, t, slots.data(), typed, typedOut);
  const bool scalar = RunScalar(p, t, fresh.data(), scalarOut);
  EXPECT_EQ(quick, scalar) << "typed and scalar runners differ on declining";
  if (!quick) return;
  Result full = Run(p, t);
  ASSERT_TRUE(full.ok) << full.error;
  EXPECT_TRUE(SameScalar(typedOut, full.value)) << "typed " << Show(typedOut) << ", full " << TextForm(full.value);
}

// Values each name of the texts takes in turn; every text is run with
// every one of them, one after the other, through the same kept steps, so
// each change of kind between runs is taken at least once.
const std::vector<Value>& Values() {
  static const std::vector<Value> v = {
      Value::Int(7),
      Value::Int(-3),
      Value::Float(2.5),
      Value::Int(0),
      Value::Float(-0.0),
      Value::Bool(true),
      Value::Int(INT64_MAX),
      Value::Float(std::nan("")),
      Value::Int(9007199254740993),  // 2^53 + 1: no float holds it
      Value::Float(9007199254740992.0),
      Value::Str("ab"),
      Value::Bool(false),
      Value::Int(-1),
      Value::Float(INFINITY),
      Value(),
      Value::Int(INT64_MIN),
  };
  return v;
}

TEST(TypedRunner, EqualsTheGeneralRunnersAcrossKindsAndKindChanges) {
  const char* texts[] = {
      "3 + i * 2 - i / 4",  // the loop body of the benchmark
      "x > 100000",
      "x > 100000.5",
      "x == 9007199254740992",
      "x < 9007199254740993",
      "i + x",
      "i - x",
      "x * i",
      "x / i",
      "i % x",
      "x % 3",
      "i ** 2",
      "-x",
      "!x",
      "x == i",
      "x != i",
      "x <= i",
      "x >= 2.5",
      "3.0 < x",
      "x < 7.0",
      "i > 2 && x < 10",
      "i < 2 || x",
      "!(x == i) || i > 0",
      "x == true",
      "x + 1 > i * 2.5 - 1",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string error;
    ProgramPtr p = Compile(text, error);
    ASSERT_TRUE(p) << error;
    std::vector<const Value*> slots(NameCount(*p), nullptr);
    TypedPtr typed;
    VarTable t;
    t.emplace("i", Value::Int(5));
    t.emplace("x", Value::Int(5));
    const auto& values = Values();
    // x walks through every value with i fixed, then i does with x a
    // float; the table's entries stay put, as in a running script.
    for (const Value& v : values) {
      SCOPED_TRACE("x = " + TextForm(v));
      t["x"] = v;
      Agree(*p, t, slots, typed);
      Agree(*p, t, slots, typed);  // the same kinds again: the kept steps
    }
    t["x"] = Value::Float(1.5);
    for (const Value& v : values) {
      SCOPED_TRACE("i = " + TextForm(v));
      t["i"] = v;
      Agree(*p, t, slots, typed);
    }
  }
}

// The cases a loop meets: a counter that turns from an integer into a
// float halfway, a name declared only after the first runs, and a name
// whose kind flips at every run (the steps stop being remade, the results
// stay right).
TEST(TypedRunner, KindChangesMidLoop) {
  std::string error;
  ProgramPtr p = Compile("3 + i * 2 - i / 4", error);
  ASSERT_TRUE(p) << error;
  std::vector<const Value*> slots(NameCount(*p), nullptr);
  TypedPtr typed;
  VarTable t;
  Scalar q;
  EXPECT_FALSE(RunTyped(*p, t, slots.data(), typed, q));  // i not declared yet
  t.emplace("i", Value::Int(8));
  ASSERT_TRUE(RunTyped(*p, t, slots.data(), typed, q));
  EXPECT_EQ(q.kind, Scalar::Float);
  EXPECT_EQ(q.d, 17);  // 3 + 16 - 2
  t["i"] = Value::Float(0.5);
  ASSERT_TRUE(RunTyped(*p, t, slots.data(), typed, q));
  EXPECT_EQ(q.kind, Scalar::Float);
  EXPECT_EQ(q.d, 3.875);  // 3 + 1 - 0.125
  t["i"] = Value::Str("s");
  EXPECT_FALSE(RunTyped(*p, t, slots.data(), typed, q));
  t["i"] = Value::Int(4);
  ASSERT_TRUE(RunTyped(*p, t, slots.data(), typed, q));
  EXPECT_EQ(q.d, 10);

  ProgramPtr c = Compile("n + 1", error);
  ASSERT_TRUE(c) << error;
  std::vector<const Value*> cs(NameCount(*c), nullptr);
  TypedPtr ct;
  t.emplace("n", Value::Int(0));
  for (int k = 0; k < 100; ++k) {
    if (k % 2) {
      t["n"] = Value::Float(k + 0.5);
    } else {
      t["n"] = Value::Int(k);
    }
    ASSERT_TRUE(RunTyped(*c, t, cs.data(), ct, q));
    if (k % 2) {
      EXPECT_EQ(q.kind, Scalar::Float);
      EXPECT_EQ(q.d, k + 1.5);
    } else {
      EXPECT_EQ(q.kind, Scalar::Int);
      EXPECT_EQ(q.i, k + 1);
    }
  }
}

// A remainder by zero in the typed steps hands the run to the runners,
// which give the error; the next run with a good divisor is typed again.
TEST(TypedRunner, FailingStepDeclines) {
  std::string error;
  ProgramPtr p = Compile("i % d", error);
  ASSERT_TRUE(p) << error;
  std::vector<const Value*> slots(NameCount(*p), nullptr);
  TypedPtr typed;
  VarTable t;
  t.emplace("i", Value::Int(7));
  t.emplace("d", Value::Int(0));
  Scalar q;
  EXPECT_FALSE(RunTyped(*p, t, slots.data(), typed, q));
  Result full = expr::Run(*p, t);
  EXPECT_FALSE(full.ok);
  EXPECT_NE(full.error.find("remainder by zero"), std::string::npos) << full.error;
  t["d"] = Value::Int(-1);
  ASSERT_TRUE(RunTyped(*p, t, slots.data(), typed, q));
  EXPECT_EQ(q.kind, Scalar::Int);
  EXPECT_EQ(q.i, 0);
}

}  // namespace
}  // namespace zvr::expr
