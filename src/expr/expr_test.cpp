// The expression language: results of every operator by operand kinds,
// precedence and associativity, short circuits, element references,
// literals and blanks. Expected values follow the language's rules.
#include "expr/expr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace zvr::expr {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

VarTable Table() {
  VarTable t;
  t.emplace("i", Value::Int(3));
  t.emplace("f", Value::Float(2.5));
  t.emplace("s", Value::Str("ab"));
  t.emplace("b", Value::Bool(true));
  t.emplace("_x1", Value::Int(7));
  t.emplace("big", Value::Int(9007199254740993));  // 2^53 + 1, no float holds it
  t.emplace("xs", Value::OfList(List{Value::Int(10), Value::Str("a"), Value::Float(1.5)}));
  t.emplace("ys", Value::OfList(List{Value::Int(10), Value::Str("a"), Value::Float(1.5)}));
  t.emplace("zs", Value::OfList(List{Value::Int(10), Value::Str("a"), Value::Float(2)}));
  t.emplace("nested", Value::OfList(List{Value::OfList(List{Value::Int(7), Value::Int(8)}), Value::Str("z")}));
  t.emplace("m", Value::OfMap(Map{{"k", Value::Int(1)}, {"", Value::Str("empty key")}}));
  return t;
}

struct Case {
  const char* text;
  Value want;
};

// Same kind and content; NaN matches NaN; lists and maps by identity.
void ExpectResult(const Result& r, const Value& want) {
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.value.kind(), want.kind()) << "got " << TextForm(r.value) << ", want " << TextForm(want);
  if (want.isFloat() && std::isnan(want.asFloat())) {
    EXPECT_TRUE(std::isnan(r.value.asFloat()));
  } else if (want.isFloat()) {
    EXPECT_EQ(r.value.asFloat(), want.asFloat());
    EXPECT_EQ(std::signbit(r.value.asFloat()), std::signbit(want.asFloat()));
  } else {
    EXPECT_TRUE(SameValue(r.value, want)) << "got " << TextForm(r.value) << ", want " << TextForm(want);
  }
}

// Both operations must agree on every text that runs without error.
void ExpectAll(const std::vector<Case>& cases) {
  const VarTable t = Table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectResult(Evaluate(c.text, t), c.want);
    std::string err;
    ProgramPtr p = Compile(c.text, err);
    ASSERT_TRUE(p) << err;
    ExpectResult(Run(*p, t), c.want);
  }
}

Value I(int64_t v) { return Value::Int(v); }
Value F(double v) { return Value::Float(v); }
Value B(bool v) { return Value::Bool(v); }
Value S(const char* v) { return Value::Str(v); }

TEST(ExprArithmetic, ResultKindsFollowTheOperands) {
  ExpectAll({
      {"2 + 3", I(5)},
      {"2 + 0.5", F(2.5)},
      {"i + f", F(5.5)},
      {"2.5 * 2", F(5)},  // a float with a whole value stays a float
      {"7 - 10", I(-3)},
      {"'a' + \"b\"", S("ab")},
      {"s + s", S("abab")},
      {"9223372036854775807 + 1", I(INT64_MIN)},  // integers wrap
      {"-9223372036854775808 - 1", I(INT64_MAX)},
      {"4611686018427387904 * 2", I(INT64_MIN)},
      {"-9223372036854775808 * -1", I(INT64_MIN)},
      {"-i", I(-3)},
      {"-f", F(-2.5)},
      {"- -3", I(3)},
      {"-(-9223372036854775808)", I(INT64_MIN)},
  });
}

TEST(ExprArithmetic, DivisionIsAlwaysFloat) {
  ExpectAll({
      {"7 / 2", F(3.5)},
      {"4 / 2", F(2)},
      {"i / 2", F(1.5)},
      {"1 / 0", F(kInf)},
      {"-1 / 0", F(-kInf)},
      {"1 / -0.0", F(-kInf)},
      {"0 / 0", F(std::nan(""))},
      {"2.5 / 0", F(kInf)},
  });
}

TEST(ExprArithmetic, RemainderTakesTheDividendsSign) {
  ExpectAll({
      {"7 % 3", I(1)},
      {"-7 % 3", I(-1)},
      {"7 % -3", I(1)},
      {"-7 % -3", I(-1)},
      {"-9223372036854775808 % -1", I(0)},
      {"i % 2", I(1)},
  });
}

TEST(ExprArithmetic, PowerIsFloat) {
  ExpectAll({
      {"2 ** 10", F(1024)},
      {"4 ^ 0.5", F(2)},
      {"2 ** -1", F(0.5)},
      {"i ** 2", F(9)},
  });
}

TEST(ExprCompare, EqualityNeverFails) {
  ExpectAll({
      {"5 == 5.0", B(true)},  // int and float by value
      {"5 != 5.0", B(false)},
      {"5 == 5.5", B(false)},
      {"big == 9007199254740992.0", B(false)},  // exactly, not through a float
      {"'a' == 'a'", B(true)},
      {"'5' == 5", B(false)},  // different kinds are unequal
      {"true == 1", B(false)},
      {"true == b", B(true)},
      {"nil == nil", B(true)},
      {"absent == nil", B(true)},
      {"0 == nil", B(false)},
      {"'' == nil", B(false)},
      {"xs == ys", B(true)},  // lists element by element
      {"xs == zs", B(false)},
      {"xs != zs", B(true)},
      {"xs == 'x'", B(false)},
      {"m == m", B(true)},
      {"0 / 0 == 0 / 0", B(false)},
  });
}

TEST(ExprCompare, OrderingOfNumbersAndStrings) {
  ExpectAll({
      {"1 < 2.5", B(true)},
      {"2.5 >= 3", B(false)},
      {"3 <= 3.0", B(true)},
      {"3 > 2", B(true)},
      {"big > 9007199254740992.0", B(true)},
      {"-9223372036854775808 < -9223372036854775808.0", B(false)},
      {"9223372036854775807 < 9223372036854775808.0", B(true)},
      {"0 / 0 < 1", B(false)},  // NaN is unordered
      {"0 / 0 >= 1", B(false)},
      {"'abc' < 'abd'", B(true)},
      {"'ab' < 'abc'", B(true)},
      {"'Z' < 'a'", B(true)},
      {"'\xC3\xA9' > 'z'", B(true)},  // bytes compare unsigned
      {"s >= 'ab'", B(true)},
  });
}

TEST(ExprLogic, ShortCircuitsAndRightOperandAsItIs) {
  const VarTable t = Table();
  ExpectAll({
      {"true && 5", I(5)},
      {"true && 'x'", S("x")},
      {"false && absent", B(false)},
      {"false || 'x'", S("x")},
      {"false && xs[99]", B(false)},  // the failing right side never runs
      {"false and true", B(false)},
      {"false or true", B(true)},
      {"b && absent", Value()},
      {"!true", B(false)},
      {"not false", B(true)},
      {"!!b", B(true)},
      {"not not b", B(true)},
  });
  // The right operand comes back as it is: the very list, not a copy.
  Result r = Evaluate("true && xs", t);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.listPtr(), t.at("xs").listPtr());
}

TEST(ExprGrammar, PrecedenceAndAssociativity) {
  ExpectAll({
      {"2 + 3 * 4", I(14)},
      {"(2 + 3) * 4", I(20)},
      {"10 - 4 - 3", I(3)},
      {"100 / 10 / 5", F(2)},
      {"7 % 4 * 2", I(6)},
      {"2 * 7 % 4", I(2)},
      {"2 ** 3 ** 2", F(512)},  // power is right-associative
      {"2 ^ 3 ^ 2", F(512)},
      {"-2 ** 2", F(-4)},  // unary minus binds looser than power
      {"(-2) ** 2", F(4)},
      {"1 + 1 == 2", B(true)},
      {"1 < 2 == true", B(true)},
      {"1 < 2 && 2 < 3", B(true)},
      {"true || false && false", B(true)},  // && binds tighter than ||
      {"true or false and false", B(true)},
      {"!true && false", B(false)},  // ! stops at &&
      {"!true != 5", B(true)},       // ! stops at a comparison
      {"xs[0] + 1", I(11)},
      {"-xs[0]", I(-10)},
      {"_x1 * 2", I(14)},
      {"i + _x1 + xs[0] + f * 2 + (big - big) + i", F(28)},  // names repeat; five distinct ones
  });
}

TEST(ExprElements, ListsAndMaps) {
  const VarTable t = Table();
  ExpectAll({
      {"xs[0]", I(10)},
      {"xs[2]", F(1.5)},
      {"xs[-1]", F(1.5)},  // negative counts from the end
      {"xs[-3]", I(10)},
      {"xs[1.9]", S("a")},    // floats are cut toward zero
      {"xs[-1.5]", F(1.5)},   // -1.5 cuts to -1
      {"xs[-0.5]", I(10)},    // and -0.5 to 0
      {"xs[i - 2]", S("a")},  // any expression indexes
      {"xs[f]", F(1.5)},
      {"nested[0][1]", I(8)},
      {"(xs)[0]", I(10)},
      {"m['k']", I(1)},
      {"m[\"k\"]", I(1)},
      {"m['']", S("empty key")},
      {"m['none']", Value()},  // a missing key is nothing
  });
  Result r = Evaluate("nested[0]", t);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.listPtr(), t.at("nested").list()[0].listPtr());
}

TEST(ExprLiterals, NumbersStringsAndWords) {
  ExpectAll({
      {"007", I(7)},
      {"1.5e3", F(1500)},
      {"1e2", F(100)},
      {"2E-2", F(0.02)},
      {".5", F(0.5)},
      {"5.", F(5)},
      {"1e-400", F(0)},  // underflow is zero, not an error
      {"9223372036854775807", I(INT64_MAX)},
      {"-9223372036854775808", I(INT64_MIN)},
      {"true", B(true)},
      {"false", B(false)},
      {"nil", Value()},
      {"'it\\'s'", S("it's")},
      {"\"say \\\"hi\\\"\"", S("say \"hi\"")},
      {"\"a\\tb\\n\\\\\"", S("a\tb\n\\")},
      {"'\\x41\\101\\u00e9'", S("AA\xC3\xA9")},
      {"'\\U0001F600'", S("\xF0\x9F\x98\x80")},
      {"'two\nlines'", S("two\nlines")},
      {"''", S("")},
  });
}

TEST(ExprLiterals, BlanksOfEveryKindBetweenTokens) {
  ExpectAll({
      {"  1 +\t2\r\n", I(3)},
      {"1\n+\n2", I(3)},
      {"xs[0]\n", I(10)},  // the line-style text form ends with a line end
      {"\v1\f+ 2", I(3)},
      {"1\xC2\xA0+\xE2\x80\x83"
       "2",
       I(3)},              // no-break space, em space
      {"xs[1];", S("a")},  // one trailing ";" as in a reference xs[1];
  });
}

}  // namespace
}  // namespace zvr::expr
