// Failures of the evaluator: run-time kind errors, malformed texts, the
// message shape with its position and caret lines, what compiling rejects
// and what only running can decide, and nesting deep enough to threaten
// the stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/expr.h"

namespace zvr::expr {
namespace {

VarTable Table() {
  VarTable t;
  t.emplace("i", Value::Int(3));
  t.emplace("s", Value::Str("ab"));
  t.emplace("b", Value::Bool(true));
  t.emplace("xs", Value::OfList(List{Value::Int(10), Value::Str("a"), Value::Float(1.5)}));
  t.emplace("nested", Value::OfList(List{Value::Int(1), Value::Str("z")}));
  t.emplace("m", Value::OfMap(Map{{"k", Value::Int(1)}}));
  return t;
}

struct ErrorCase {
  const char* text;
  const char* message;  // the message before the position
  int column;           // on line 1
};

// The error shape for a fault on line 1 of a one-line text:
// "<message> (1:<column>)\n | <text>\n | <column-1 dots>^".
std::string Shape(const std::string& message, const std::string& text, int column) {
  return message + " (1:" + std::to_string(column) + ")\n | " + text + "\n | " + std::string(column - 1, '.') + "^";
}

void ExpectRunErrors(const std::vector<ErrorCase>& cases) {
  const VarTable t = Table();
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    Result r = Evaluate(c.text, t);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, Shape(c.message, c.text, c.column));
  }
}

TEST(ExprRunErrors, KindsTheTableDoesNotList) {
  ExpectRunErrors({
      {"'a' + 1", "invalid operation: string + int", 5},
      {"1 + 'a'", "invalid operation: int + string", 3},
      {"true + 1", "invalid operation: bool + int", 6},
      {"absent + 1", "invalid operation: <nil> + int", 8},
      {"xs + xs", "invalid operation: list + list", 4},
      {"'a' - 'b'", "invalid operation: string - string", 5},
      {"s * 2", "invalid operation: string * int", 3},
      {"'a' / 2", "invalid operation: string / int", 5},
      {"true / 1", "invalid operation: bool / int", 6},
      {"5.0 % 2", "invalid operation: float % int", 5},
      {"5 % 2.0", "invalid operation: int % float", 3},
      {"5 % 0", "invalid operation: int % int (remainder by zero)", 3},
      {"i % (i - 3)", "invalid operation: int % int (remainder by zero)", 3},
      {"'a' ** 2", "invalid operation: string ** int", 5},
      {"1 < 'a'", "invalid operation: int < string", 3},
      {"true < false", "invalid operation: bool < bool", 6},
      {"nil >= nil", "invalid operation: <nil> >= <nil>", 5},
      {"xs <= xs", "invalid operation: list <= list", 4},
      {"m > 1", "invalid operation: map > int", 3},
      {"5 && true", "invalid operation: int && (the left operand must be bool)", 3},
      {"absent || true", "invalid operation: <nil> || (the left operand must be bool)", 8},
      {"'true' and b", "invalid operation: string && (the left operand must be bool)", 8},
      {"!5", "invalid operation: !int", 1},
      {"not 'true'", "invalid operation: !string", 1},
      {"-'a'", "invalid operation: -string", 1},
      {"-true", "invalid operation: -bool", 1},
      {"-absent", "invalid operation: -<nil>", 1},
      {"1 + (2 * 'a')", "invalid operation: int * string", 8},  // the innermost fault
  });
}

TEST(ExprRunErrors, BindingShowsInWhichOperationFails) {
  ExpectRunErrors({
      {"!2 * true", "invalid operation: int * bool", 4},  // ! takes 2 * true
      {"!2 ** 2", "invalid operation: !float", 1},        // ! takes 2 ** 2
      {"!true + 1", "invalid operation: bool + int", 7},  // ! stops at +
      {"-'a' * 2", "invalid operation: -string", 1},      // - takes only 'a'
      {"3 > 2 > 1", "invalid operation: bool > int", 7},  // one comparison level, left to right
  });
}

TEST(ExprRunErrors, ElementReferences) {
  ExpectRunErrors({
      {"xs[3]", "invalid operation: list[int] (index 3 out of range for length 3)", 3},
      {"xs[-4]", "invalid operation: list[int] (index -4 out of range for length 3)", 3},
      {"xs[1e300]", "invalid operation: list[float] (index 1e+300 out of range for length 3)", 3},
      {"xs[0 / 0]", "invalid operation: list[float] (index NaN out of range for length 3)", 3},
      {"xs['0']", "invalid operation: list[string] (a list index must be a number)", 3},
      {"xs[nil]", "invalid operation: list[<nil>] (a list index must be a number)", 3},
      {"m[1]", "invalid operation: map[int] (a map key must be a string)", 2},
      {"i[0]", "invalid operation: int[int] (only a list or a map has elements)", 2},
      {"absent[0]", "invalid operation: <nil>[int] (only a list or a map has elements)", 7},
      {"s[0]", "invalid operation: string[int] (only a list or a map has elements)", 2},
      {"nested[1][0]", "invalid operation: string[int] (only a list or a map has elements)", 10},
  });
}

TEST(ExprSyntaxErrors, MalformedTextsFailBothOperations) {
  const std::vector<ErrorCase> cases = {
      {"1 +", "unexpected end of expression", 4},
      {"(1 + 2", "missing \")\"", 7},
      {"xs[0", "missing \"]\"", 5},
      {"1 2", "unexpected \"2\"", 3},
      {"1 + * 2", "unexpected \"*\"", 5},
      {")", "unexpected \")\"", 1},
      {"true false", "unexpected \"false\"", 6},
      {"i = 2", "unexpected \"=\" (comparison is \"==\")", 3},
      {"b & b", "unexpected \"&\" (logical and is \"&&\")", 3},
      {"b | b", "unexpected \"|\" (logical or is \"||\")", 3},
      {"i @ 2", "unexpected character \"@\"", 3},
      {"x.y", "unexpected character \".\"", 2},
      {"'abc", "string literal not terminated", 1},
      {"1 + \"abc", "string literal not terminated", 5},
      {"'a\\qb'", "invalid escape \\q in string literal", 3},
      {"'\\x4'", "invalid escape \\x in string literal", 2},
      {"'\\uD800'", "invalid Unicode escape in string literal", 2},
      {"1.2.3", "malformed number", 1},
      {"12abc", "malformed number", 1},
      {"1e", "malformed number", 1},
      {"9223372036854775808", "integer literal 9223372036854775808 out of range", 1},
      {"99999999999999999999", "integer literal 99999999999999999999 out of range", 1},
      {"1 + -9223372036854775809", "integer literal 9223372036854775809 out of range", 6},
      {"-9223372036854775808 ** 2", "integer literal 9223372036854775808 out of range", 2},
      {"1e400", "float literal 1e400 out of range", 1},
      {"xs[0];;", "unexpected \";\"", 7},
      {";", "unexpected \";\"", 1},
  };
  const VarTable t = Table();
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string want = Shape(c.message, c.text, c.column);
    Result r = Evaluate(c.text, t);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, want);
    std::string err;
    EXPECT_EQ(Compile(c.text, err), nullptr);
    EXPECT_EQ(err, want);
  }
}

TEST(ExprErrorShape, PositionLineAndCaret) {
  const VarTable t = Table();
  struct ShapeCase {
    const char* text;
    const char* error;
  } cases[] = {
      {"x < 5", "invalid operation: <nil> < int (1:3)\n | x < 5\n | ..^"},
      // The line of the fault is shown, not the whole text.
      {"1 +\n  true", "invalid operation: int + bool (1:3)\n | 1 +\n | ..^"},
      {"1\n+ 'a'", "invalid operation: int + string (2:1)\n | + 'a'\n | ^"},
      {"1\r\n\r\n  + true", "invalid operation: int + bool (3:3)\n |   + true\n | ..^"},
      // Columns count characters, so the caret sits under the operator.
      {"'\xC3\xA9' + 1", "invalid operation: string + int (1:5)\n | '\xC3\xA9' + 1\n | ....^"},
      // No position when the fault's line is empty.
      {"1 +\n", "unexpected end of expression"},
      {"", "empty expression"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    Result r = Evaluate(c.text, t);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
}

// Operations that constant operands doom: Compile rejects them; Evaluate
// reports them only when they run.
TEST(ExprCompile, RejectsOperationsDoomedByConstants) {
  const std::vector<ErrorCase> cases = {
      {"1 + true", "invalid operation: int + bool", 3},
      {"2.5 * false", "invalid operation: float * bool", 5},
      {"5 % 0", "invalid operation: int % int (remainder by zero)", 3},
      {"(1 + 2) * false", "invalid operation: int * bool", 9},
      {"1 / 0 + true", "invalid operation: float + bool", 7},
      {"-'a'", "invalid operation: -string", 1},
      {"!1", "invalid operation: !int", 1},
      {"1 && x", "invalid operation: int && (the left operand must be bool)", 3},
      {"'abc'[0]", "invalid operation: string[int] (only a list or a map has elements)", 6},
      // One constant operand no kind of the other side can meet.
      {"x % 0", "invalid operation: % 0 (remainder by zero)", 3},
      {"x % 2.5", "invalid operation: % with a float operand", 3},
      {"x + true", "invalid operation: + with a bool operand", 3},
      {"'a' - x", "invalid operation: - with a string operand", 5},
      {"x < nil", "invalid operation: < with a <nil> operand", 3},
      {"x * (5 % 0)", "invalid operation: int % int (remainder by zero)", 8},
      {"'abc'[x]", "invalid operation: string[] (only a list or a map has elements)", 6},
      {"xs[true]", "invalid operation: [bool] (no list or map takes this index)", 3},
      // Checked even where a short circuit would skip it when run.
      {"false && 1 + true", "invalid operation: int + bool", 12},
      {"true || x % 0", "invalid operation: % 0 (remainder by zero)", 11},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string err;
    EXPECT_EQ(Compile(c.text, err), nullptr);
    EXPECT_EQ(err, Shape(c.message, c.text, c.column));
  }
}

TEST(ExprCompile, EvaluateRunsWhatCompileRejects) {
  const VarTable t = Table();
  const char* texts[] = {"false && 1 + true", "true || x % 0", "false and 'a' - x", "true or !1"};
  // Evaluate first, then Compile, then Evaluate again: the shared cache must
  // not turn the compile-time rejection into an Evaluate error.
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Result before = Evaluate(text, t);
    std::string err;
    EXPECT_EQ(Compile(text, err), nullptr);
    EXPECT_FALSE(err.empty());
    Result after = Evaluate(text, t);
    for (const Result* r : {&before, &after}) {
      ASSERT_TRUE(r->ok) << r->error;
      ASSERT_TRUE(r->value.isBool());
      EXPECT_EQ(r->value.asBool(), text[0] == 't');
    }
  }
  // Compile first on a text never seen before.
  std::string err;
  EXPECT_EQ(Compile("false  &&  5 % 0", err), nullptr);
  Result r = Evaluate("false  &&  5 % 0", t);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.value.asBool());
  // A doomed operation that does run fails as a run error in Evaluate.
  r = Evaluate("x  %  0", t);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, Shape("invalid operation: <nil> % int", "x  %  0", 4));
}

TEST(ExprCompile, ProgramsRunAgainstAnyTable) {
  std::string err;
  ProgramPtr p = Compile("x * 2 + xs[0]", err);
  ASSERT_TRUE(p) << err;
  VarTable a;
  a.emplace("x", Value::Int(3));
  a.emplace("xs", Value::OfList(List{Value::Int(1)}));
  VarTable b;
  b.emplace("x", Value::Float(2.5));
  b.emplace("xs", Value::OfList(List{Value::Int(4)}));

  Result r = expr::Run(*p, a);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.asInt(), 7);
  r = expr::Run(*p, b);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.asFloat(), 9.0);

  // A cleared and refilled table is read afresh: nothing points into the
  // old entries.
  a.clear();
  r = expr::Run(*p, a);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, Shape("invalid operation: <nil> * int", "x * 2 + xs[0]", 3));
  a.emplace("x", Value::Int(10));
  a.emplace("xs", Value::OfList(List{Value::Int(5)}));
  r = expr::Run(*p, a);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.asInt(), 25);
  // Evaluate of one text against two tables, likewise.
  EXPECT_EQ(Evaluate("x * 2 + xs[0]", a).value.asInt(), 25);
  EXPECT_EQ(Evaluate("x * 2 + xs[0]", b).value.asFloat(), 9.0);

  // Only the table decides these, so they compile and fail or not when run.
  for (const char* text : {"x + 1", "x % 2", "xs[5]", "x && true", "1 / 0", "0 / 0"})
    EXPECT_TRUE(Compile(text, err)) << text << ": " << err;
  r = expr::Run(*Compile("xs[5]", err), b);
  EXPECT_FALSE(r.ok);
}

TEST(ExprCompile, EachTextIsCompiledOnce) {
  std::string err;
  ProgramPtr first = Compile("i + 41", err);
  ASSERT_TRUE(first) << err;
  EXPECT_EQ(Compile("i + 41", err), first);
  // The uncached forms behave the same and keep nothing.
  ProgramPtr fresh = CompileUncached("i + 41", err);
  ASSERT_TRUE(fresh) << err;
  EXPECT_NE(fresh, first);
  EXPECT_EQ(expr::Run(*fresh, Table()).value.asInt(), 44);
  EXPECT_EQ(EvaluateUncached("i + 41", Table()).value.asInt(), 44);
  EXPECT_EQ(CompileUncached("1 + true", err), nullptr);
  EXPECT_EQ(err, Shape("invalid operation: int + bool", "1 + true", 3));
  EXPECT_FALSE(EvaluateUncached("1 +", Table()).ok);
}

// Thousands of distinct texts (as "+=" builds them) overflow the cache
// several times; every text still gives its own value, and a program
// compiled before the cache was emptied stays usable.
TEST(ExprCompile, CacheOverflowKeepsResultsRight) {
  const VarTable t = Table();
  std::string err;
  ProgramPtr early = Compile("i * 1000", err);
  ASSERT_TRUE(early) << err;
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 5000; ++k) {
      const std::string text = std::to_string(k) + " + i";
      Result r = Evaluate(text, t);
      ASSERT_TRUE(r.ok) << text << ": " << r.error;
      ASSERT_EQ(r.value.asInt(), k + 3) << text;
    }
  }
  EXPECT_EQ(expr::Run(*early, t).value.asInt(), 3000);
  EXPECT_FALSE(Evaluate("1 +", t).ok);
}

// `head`, then `piece` n times, then `tail`.
std::string Repeat(std::string_view head, std::string_view piece, int n, std::string_view tail = {}) {
  std::string s(head);
  for (int k = 0; k < n; ++k) s += piece;
  s += tail;
  return s;
}

// Nesting deep enough to exhaust the stack is an error of the usual shape.
TEST(ExprNesting, DeepTextsAreErrorsNotCrashes) {
  const VarTable t = Table();
  const std::string texts[] = {
      Repeat("", "(", 100000),           Repeat("", "(", 100000, "1") + Repeat("", ")", 100000),
      Repeat("", "-", 100000, "1"),      Repeat("", "!", 100000, "true"),
      Repeat("", "not ", 50000, "true"), Repeat("2", " ** 2", 100000),
      Repeat("1", " + 1", 100000),  // a flat chain still makes a tall tree
      Repeat("", "b && ", 100000, "b"),  Repeat("", "xs[", 100000),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    Result r = Evaluate(text, t);
    ASSERT_FALSE(r.ok);
    std::string err;
    EXPECT_EQ(Compile(text, err), nullptr);
    EXPECT_EQ(err, r.error);
    // "expression nested too deeply (1:C)\n | <text>\n | <C-1 dots>^"
    const std::string head = "expression nested too deeply (1:";
    ASSERT_EQ(r.error.compare(0, head.size(), head), 0) << r.error.substr(0, 80);
    int column = std::stoi(r.error.substr(head.size()));
    EXPECT_EQ(r.error, Shape("expression nested too deeply", text, column));
  }
}

TEST(ExprNesting, ReasonableDepthsStillRun) {
  const VarTable t = Table();
  struct {
    std::string text;
    int64_t want;
  } cases[] = {
      {Repeat("", "(", 100, "7") + Repeat("", ")", 100), 7},
      {Repeat("", "- ", 100, "7"), 7},
      {Repeat("0", " + 1", 900), 900},
      {Repeat("", "xs[", 50, "0") + Repeat("", "] - 10", 50), 0},  // xs[0] - 10 is 0 at every level
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    Result r = Evaluate(c.text, t);
    ASSERT_TRUE(r.ok) << r.error.substr(0, 200);
    ASSERT_TRUE(r.value.isInt());
    EXPECT_EQ(r.value.asInt(), c.want);
  }
}

}  // namespace
}  // namespace zvr::expr
