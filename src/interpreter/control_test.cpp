// Increments, blocks, break/continue and the nesting guard.
#include <cstdint>
#include <limits>

#include "core/session_test_util.h"
#include "expr/expr.h"
#include "interpreter/internal.h"
#include "interpreter/test_util.h"

namespace zvr {
namespace {

using namespace testing_util;

class ControlTest : public InterpTest {};

// These int64 extremes let the table check that increments wrap rather than fail. kMax += 1
// expects kMin, and kMin /= -1 expects kMin again.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Each row gives x's starting value, the operator, and the new value as JSON text, followed by the
// kind and text form x must have afterwards.
struct IncrCase {
  Value start;
  std::string op, newJson;
  Kind kind;
  std::string result;
};

// One rule at both levels: a new value naming a variable stands for its
// value; += on a text joins; otherwise whole numbers in, an integer out.
TEST_F(ControlTest, IncrementResults) {
  // Some worked rows: 7 /= -2 truncates toward zero to -3. "y" names the integer 4, so 2 += y
  // gives 6. "t" names the text "3", so 2 *= t still gives 6. "ab" += "x" joins x's own value,
  // giving "abab". The %= row leaves x at 1.
  const IncrCase cases[] = {
      {Value::Int(5), "-=", "2", Kind::Int, "3"},
      {Value::Int(7), "/=", "2", Kind::Int, "3"},
      {Value::Int(7), "/=", "-2", Kind::Int, "-3"},
      {Value::Int(-7), "/=", "2", Kind::Int, "-3"},
      {Value::Int(5), "+=", "1", Kind::Int, "6"},
      {Value::Int(5), "*=", "1000000", Kind::Int, "5000000"},  // 1e+06 from the file still counts
      {Value::Float(1000000), "+=", "1", Kind::Int, "1000001"},
      {Value::Str("5"), "-=", "2", Kind::Int, "3"},
      {Value::Int(2), "+=", R"("y")", Kind::Int, "6"},
      {Value::Int(2), "*=", R"("t")", Kind::Int, "6"},
      {Value::Int(kMax), "+=", "1", Kind::Int, std::to_string(kMin)},
      {Value::Int(kMin), "/=", "-1", Kind::Int, std::to_string(kMin)},
      {Value::Str("ab"), "+=", R"("c\"d")", Kind::Str, "abc\"d"},
      {Value::Str("ab"), "+=", "5", Kind::Str, "ab5"},
      {Value::Str("ab"), "+=", R"("y")", Kind::Str, "ab4"},
      {Value::Str("ab"), "+=", R"("x")", Kind::Str, "abab"},
      {Value::Int(1), "%=", "1", Kind::Int, "1"},  // not an increment operator
  };
  // Top level, a block body, a loop whose body is that one increment, and
  // an if whose body is that one increment.
  for (int level : {0, 1, 2, 3}) {
    for (const IncrCase& c : cases) {
      SCOPED_TRACE(TextForm(c.start) + " " + c.op + " " + c.newJson + " (level " + std::to_string(level) + ")");
      // A fresh session per row and level resets x, y and t, so no row sees values left by an
      // earlier one.
      testing_util::FreshSession();
      testing_util::TestSession().InterpreterVariables.emplace("x", c.start);
      testing_util::TestSession().InterpreterVariables.emplace("y", Value::Int(4));
      testing_util::TestSession().InterpreterVariables.emplace("t", Value::Str("3"));
      const std::string incr = Incr("x", c.op, c.newJson);
      // Level 2 wraps the increment in a repeat of count "1" with no iterator, and level 3 wraps
      // it in an if on "true". Levels 0 and 1 build the same flat tree and differ only in the flag
      // given to RunJson.
      const std::string tree = level == 2   ? Join({Repeat("", "1", {incr})})
                               : level == 3 ? Join({If("true", {incr})})
                                            : Join({incr});
      Outcome r = RunJson(tree, level == 1);
      // ASSERT stops the row here, so a failed run is not also reported as a wrong value for x.
      ASSERT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(Var("x").kind(), c.kind);
      EXPECT_EQ(TextForm(Var("x")), c.result);
    }
  }
}

// Each row gives the target name, its starting value, the operator, the new value as JSON, and the
// exact output box expected.
struct IncrErrorCase {
  std::string target;
  Value start;
  std::string op, newJson, box;
};

TEST_F(ControlTest, IncrementReports) {
  const std::string hint(typemismatch);
  // r1 blames the variable and r2 blames the new value. The ANSI red escape marks whichever part
  // of the statement is at fault.
  auto r1 = [&](const std::string& expr) {
    return Box("TypeMismatch", 3, expr, "The following variable was not an int", hint);
  };
  auto r2 = [&](const std::string& expr) {
    return Box("TypeMismatch", 3, expr, "The following value was not an int", hint);
  };
  const std::string divDesc = "You tried to divide by zero...\033[3mA blackhole has opened nearby\033[0m";
  // "1 + 2" is taken as text, not evaluated. Because it is text it is not an int. "b" names the
  // bool true. "z" names the integer 0, and its box shows 0 in z's place.
  const IncrErrorCase cases[] = {
      {"x", Value::Float(2.5), "+=", "1", r1("\033[31mx\033[0m += 1")},
      {"nope", Value(), "-=", "1", r1("\033[31mnope\033[0m -= 1")},
      {"x", Value::Str("abc"), "*=", "2", r1("\033[31mx\033[0m *= 2")},
      {"x", Value::Int(1), "+=", "2.5", r2("x += \033[31m2.5\033[0m")},
      {"x", Value::Int(1), "+=", R"("1 + 2")", r2("x += \033[31m1 + 2\033[0m")},
      {"x", Value::Int(1), "-=", R"("b")", r2("x -= \033[31mb\033[0m")},
      {"x", Value::Int(1), "/=", "0", Box("DivisionByZero", 3, "x /= \033[31m0\033[0m", divDesc, "")},
      {"x", Value::Int(1), "/=", R"("z")", Box("DivisionByZero", 3, "x /= \033[31m0\033[0m", divDesc, "")},
  };
  for (int level : {0, 1, 2, 3}) {
    for (const IncrErrorCase& c : cases) {
      SCOPED_TRACE(c.target + " " + c.op + " " + c.newJson + " (level " + std::to_string(level) + ")");
      testing_util::FreshSession();
      // For "nope" nothing is stored, so the increment names an undefined variable.
      if (c.target != "nope") testing_util::TestSession().InterpreterVariables.emplace(c.target, c.start);
      testing_util::TestSession().InterpreterVariables.emplace("b", Value::Bool(true));
      testing_util::TestSession().InterpreterVariables.emplace("z", Value::Int(0));
      const std::string incr = Incr(c.target, c.op, c.newJson);
      // The trailing output never appears in the expected text, so each error ends the run before
      // "after". That includes level 2's endless while loop.
      const std::string after = Out(R"("after")", "STRING");
      const std::string tree = level == 2   ? Join({While("true", {incr}), after})
                               : level == 3 ? Join({If("true", {incr}), after})
                                            : Join({incr, after});
      Outcome r = RunJson(tree, level == 1);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, c.box);
    }
  }
}

// Built in memory rather than decoded, so the guard is tested on its own.
NodeList Nested(int depth, const std::string& kind) {
  // The tree is built from the inside out. "deep" starts as the only statement, and each pass
  // wraps the current list as the body of a new logic node. For example, depth 2 with "if" gives
  // [start, if[if[deep]]].
  NodeList inner;
  Node deep;
  deep.type = "output";
  deep.data = OutputNode{Value::Str("deep"), "simple", "STRING"};
  inner.push_back(deep);
  for (int i = 0; i < depth; ++i) {
    LogicNode l;
    l.sub_type = kind;
    // A repeat count of "1" and a true condition make every level run its body exactly once.
    if (kind == "repeat") {
      l.times = Value::Str("1");
    } else {
      l.condition = Value::Str("true");
    }
    l.body = std::move(inner);
    // The appended break makes each while loop stop after one pass instead of spinning forever.
    if (kind == "while") {
      Node stop;
      stop.data = LoopControlNode{"break"};
      l.body.push_back(stop);
    }
    Node n;
    n.type = "logic";
    n.data = std::move(l);
    // Reassigning gives the moved-from vector a known empty state before the new node goes in.
    inner = NodeList{};
    inner.push_back(std::move(n));
  }
  Node start;
  start.type = "output";
  start.data = OutputNode{Value::Str("start"), "simple", "STRING"};
  // "start" is placed at the front of the outermost list, outside every block.
  inner.insert(inner.begin(), start);
  return inner;
}

TEST_F(ControlTest, NestingDeeperThanTheLimitIsFatal) {
  for (const char* kind : {"if", "while", "repeat"}) {
    SCOPED_TRACE(kind);
    for (RunAs as : {RunAs::Tree, RunAs::Once}) {
      // One level past the limit must fail with status 2 under both run modes. It must also print
      // nothing, not even "start", so the depth is checked before any statement runs.
      NodeList tooDeep = Nested(kMaxNesting + 1, kind);
      Outcome r = RunNodeList(tooDeep, as);
      EXPECT_EQ(r.status, 2);
      // The expected text assumes kMaxNesting is 1000.
      EXPECT_NE(r.err.find("nested deeper than 1000"), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");  // found before anything runs
    }

    // Exactly kMaxNesting levels must still run and reach "deep".
    NodeList deepest = Nested(kMaxNesting, kind);
    Outcome r = RunNodeList(deepest);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "start\ndeep\n");
  }
}

// ---- with the evaluator ---------------------------------------------------

TEST_F(ControlTest, IfRunsItsBodyWhenTheConditionReadsTrue) {
  // The leading space matters: the "spaced" case expects the body not to run.
  testing_util::TestSession().InterpreterVariables.emplace("spaced", Value::Str(" true"));
  struct Case {
    std::string cond;
    bool runs;
  };
  // Only a reading of true runs the body. "1", "1 == 1" and the text "True" count, but "2", "0"
  // and "yes" do not. "nope < 1" compares an undefined name and also does not run.
  const Case cases[] = {
      {"1", true},         {"2", false},      {"1 == 1", true},    {R"("True")", true},
      {R"("yes")", false}, {"spaced", false}, {"nope < 1", false}, {"0", false},
  };
  for (const Case& c : cases) {
    Outcome r = RunJson(Join({If(c.cond, {Out(R"("ran")", "STRING")})}));
    EXPECT_EQ(r.out, c.runs ? "ran\n" : "") << c.cond;
  }
}

// A float variable against a whole constant, on either side, in every
// comparison; NaN compares false except with !=. Each condition runs twice
// (the second time with the variable's entry held) and agrees with the
// one-step evaluator.
TEST_F(ControlTest, FloatVariableAgainstWholeConstant) {
  struct Case {
    double x;
    std::string cond;
    bool runs;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 9007199254740993.0 rounds to 2^53 as a double, so the last row expects equality with
  // 9007199254740992. Likewise, -0.0 == 0 holds.
  const Case cases[] = {
      {2.5, "x > 2", true},
      {2.5, "x < 2", false},
      {2.0, "x == 2", true},
      {2.0, "x >= 2", true},
      {2.0, "x <= 1", false},
      {2.0, "x != 2", false},
      {2.5, "2 < x", true},
      {2.5, "3 <= x", false},
      {-0.0, "x == 0", true},
      {-0.5, "0 > x", true},
      {1e300, "x > 9007199254740992", true},
      {nan, "x == 1", false},
      {nan, "x < 1", false},
      {nan, "x >= 1", false},
      {nan, "x != 1", true},
      {nan, "1 != x", true},
      {nan, "1 > x", false},
      {9007199254740993.0, "x == 9007199254740992", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ": " + c.cond);
    testing_util::FreshSession();
    testing_util::TestSession().InterpreterVariables.emplace("x", Value::Float(c.x));
    const std::string yes = c.runs ? "ran\n" : "";
    const std::string one = If(c.cond, {Out(R"("ran")", "STRING")});
    // The repeat has an empty iterator and runs the same if node twice, so the output must be the
    // expected text doubled.
    Outcome r = RunJson(Join({Repeat("", "2", {one})}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, yes + yes);
    expr::Result ref = expr::Evaluate(c.cond, testing_util::TestSession().InterpreterVariables);
    // A failed reference evaluation counts as false, matching the runs flag of the NaN and false
    // cases.
    EXPECT_EQ(ref.ok && interp::TruthOf(ref.value, false), c.runs);
  }
}

// int and bool declarations store typed values, so remainder and truth
// comparisons work on them.
TEST_F(ControlTest, TypedVariablesInConditions) {
  // x % 2 and flag == true work only because the declarations stored 4 as an integer and the word
  // true as a truth value.
  Outcome r = RunJson(
      Join({Let("x", "int", "4", "INT"), Let("flag", "bool", R"("true")", "BOOL"),
            If("x % 2 == 0", {Out(R"("even")", "STRING")}), If("flag == true", {Out(R"("flagged")", "STRING")})}));
  EXPECT_EQ(r.out, "even\nflagged\n");
}

TEST_F(ControlTest, WhileTrimsTheConditionAndRetestsEachTime) {
  testing_util::TestSession().InterpreterVariables.emplace("s", Value::Str(" true \n"));
  // " true \n" reads as true here, once trimmed. The body sets s to "false", so the first loop
  // runs once. The second loop stops with x at 3, and the third loop never runs.
  Outcome r = RunJson(Join({While("s", {Out(R"("ran")", "STRING"), Let("s", "string", R"("false")", "STRING")}),
                            Let("x", "int", "0", "INT"), While("x < 3", {Incr("x", "+=", "1")}), Out(R"("x")"),
                            While("false", {Out(R"("never")", "STRING")})}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ran\n3\n");
}

TEST_F(ControlTest, RepeatCountsAndIterator) {
  testing_util::TestSession().InterpreterVariables.emplace("n", Value::Int(2));
  // Repeat "i" prints 0, 1 and 2. The count n is read from a variable. A count of 0 never runs its
  // body, and "3.0" is accepted as a whole count for an empty body.
  Outcome r = RunJson(Join({Repeat("i", "3", {Out(R"("i")")}), Repeat("", "n", {Out(R"("plain")", "STRING")}),
                            Repeat("k", "0", {Out(R"("never")", "STRING")}), Repeat("", "3.0", {})}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\n1\n2\nplain\nplain\n");
  EXPECT_TRUE(Var("i").isInt() && Var("i").asInt() == 2);
  // A loop that never ran leaves its iterator undefined, whereas i keeps its last value, 2.
  EXPECT_EQ(Lookup(testing_util::TestSession().InterpreterVariables, "k"), nullptr);
}

TEST_F(ControlTest, RepeatCountThatIsNotWholeIsFatal) {
  for (const char* times : {"2.5", "nope"}) {
    // Both a fractional count and an undefined name fail with status 2, before the body prints
    // anything.
    Outcome r = RunJson(Join({Repeat("", times, {Out(R"("x")", "STRING")})}));
    EXPECT_EQ(r.status, 2) << times;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
  }
}

// Loops whose bodies are only increments: the iterator is set afresh each
// pass even when the body changed it, a counter may name another, and a
// text counter in the same body still joins.
TEST_F(ControlTest, LoopsOfIncrementsOnly) {
  testing_util::TestSession().InterpreterVariables.emplace("total", Value::Int(0));
  testing_util::TestSession().InterpreterVariables.emplace("n", Value::Int(0));
  testing_util::TestSession().InterpreterVariables.emplace("k", Value::Int(1));
  testing_util::TestSession().InterpreterVariables.emplace("s", Value::Str("a"));
  // Trace of the first loop: i is reset to 0, 1 and 2, then becomes 10, 11 and 12, so total is 33
  // and i ends at 12. In the second loop n goes 1, 3, 7, 15 while k doubles to 16. "b" names no
  // variable, so s gains "b" three times.
  Outcome r = RunJson(Join({
      Repeat("i", "3", {Incr("i", "+=", "10"), Incr("total", "+=", R"("i")")}),
      While("n < 10", {Incr("n", "+=", R"("k")"), Incr("k", "*=", "2")}),
      Let("c", "int", "0", "INT"),
      While("c < 3", {Incr("c", "+=", "1"), Incr("s", "+=", R"("b")")}),
      Out(R"("total")"),
      Out(R"("i")"),
      Out(R"("n")"),
      Out(R"("k")"),
      Out(R"("s")"),
  }));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "33\n12\n15\n16\nabbb\n");
}

// break and continue act at once on the innermost loop, through any if
// blocks between; outside loops they do nothing; no flag stays set.
TEST_F(ControlTest, BreakAndContinueAtDepth) {
  // Trace: i prints 0 and 1 with "-", then 2, and breaks before "no". The odd j values 1 and 3
  // print. x skips 3. The pair loop prints "00" and "10" before b == 1 breaks. The break and
  // continue outside any loop do nothing, so "still" and "after" print.
  const std::string tree = Join({
      Repeat("i", "5",
             {Out(R"("i")"), If("i == 2", {If("true", {Control("break"), Out(R"("no")", "STRING")})}),
              Out(R"("-")", "STRING")}),
      Out(R"("i")"),
      Repeat("j", "4", {If("j % 2 == 0", {Control("continue")}), Out(R"("j")")}),
      Let("x", "int", "0", "INT"),
      While("x < 5", {Incr("x", "+=", "1"), If("x == 3", {Control("continue")}), Out(R"("x")")}),
      Repeat("a", "2", {Repeat("b", "5", {If("b == 1", {Control("break")}), Mixed(R"(["a","b"])")})}),
      If("true", {Out(R"("in if")", "STRING"), Control("break"), Control("continue"), Out(R"("still")", "STRING")}),
      Control("break"),
      Out(R"("after")", "STRING"),
  });
  // Run once, each statement is emptied after it ran; the output is the
  // same.
  for (RunAs as : {RunAs::Tree, RunAs::Once}) {
    // Variables are cleared so the second mode does not start from the first run's i, x and
    // others.
    testing_util::TestSession().InterpreterVariables.clear();
    // Nodes are rebuilt for each mode because the Once run empties them.
    NodeList nodes = NodesFromJson(tree);
    Outcome r = RunNodeList(nodes, as);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n-\n1\n-\n2\n2\n1\n3\n1\n2\n4\n5\n00\n10\nin if\nstill\nafter\n");
    EXPECT_FALSE(testing_util::TestSession().breakFlag);
    EXPECT_FALSE(testing_util::TestSession().contFlag);
    if (as == RunAs::Once) {
      // After a Once run, every top-level node must be left unprepared and hold OtherNode.
      for (const Node& n : nodes) EXPECT_TRUE(!n.prepared && std::holds_alternative<OtherNode>(n.data));
    }
  }
}

}  // namespace
}  // namespace zvr
