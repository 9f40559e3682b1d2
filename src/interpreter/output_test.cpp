// Output statements and the binary-file warning with its key wait.
#include <fcntl.h>

#include "core/session_test_util.h"
#include "interpreter/test_util.h"

namespace zvr {
namespace {

using namespace testing_util;

class OutputTest : public InterpTest {};

const std::string kNull = MagentaNull().Render(kColourPalette);
const std::string kWarning =
    "\033[31m--- WARNING: The following variable you are about to output is linked to a file variable that is "
    "suspected to be a binary file ---\033[0m \n Ctrl + C before outputing... Or press Enter to continue regardless\n";

TEST_F(OutputTest, SimpleOutputOfNamesAndLiterals) {
  testing_util::TestSession().InterpreterVariables.emplace("five", Value::Int(5));
  testing_util::TestSession().InterpreterVariables.emplace("empty", Value());
  testing_util::TestSession().InterpreterVariables.emplace("hello", Value::Str("a variable"));
  testing_util::TestSession().InterpreterVariables.emplace("c", Value::Str("var c"));
  struct Case {
    std::string node, printed;
  };
  const Case cases[] = {
      {Out(R"("five")"), "5"},
      {Out(R"("empty")"), kNull},
      {Out(R"("unknown")"), "unknown"},
      {Out("2.5", "FLOAT"), "2.5"},
      {Out("1000000", "INT"), "1e+06"},  // a literal number prints its float form
      {Out(R"("true")", "BOOL"), "true"},
      // Quoted literals print as written even when a variable has the name.
      {Out(R"("hello")", "STRING"), "hello"},
      {Out(R"("c")", "CHAR"), "c"},
  };
  for (const Case& c : cases) {
    Outcome r = RunJson(Join({c.node}));
    EXPECT_EQ(r.out, c.printed + "\n") << c.node;
  }
}

// Pieces join with nothing between them; every text piece that names a
// variable prints its value, a variable with no value prints <nil>.
TEST_F(OutputTest, MixedOutputJoinsPieces) {
  testing_util::TestSession().InterpreterVariables.emplace("name", Value::Str("Ann"));
  testing_util::TestSession().InterpreterVariables.emplace("n", Value::Int(3));
  testing_util::TestSession().InterpreterVariables.emplace("none", Value());
  Outcome r = RunJson(Join({Mixed(R"(["Hello"," ","name","!"])"), Mixed(R"(["n","=",2.5,"none"])")}));
  EXPECT_EQ(r.out, "Hello Ann!\n3=2.5<nil>\n");
}

// After the warning the run waits for the host's key (the command line
// reads one byte of standard input); nothing else prints it.
TEST_F(OutputTest, BinaryWarningWaitsForTheHostsKeyEachTime) {
  Session& s = testing_util::TestSession();
  s.InterpreterVariables.emplace("v", Value::Str("data"));
  s.isBinary = true;
  int waits = 0;
  s.keyWait = [&waits] { ++waits; };
  Outcome r = RunJson(Join({Out(R"("v")"), Out(R"("lit")", "STRING"), Out(R"("v")")}));
  EXPECT_EQ(r.out, kWarning + "data\nlit\n" + kWarning + "data\n");
  EXPECT_EQ(waits, 2);
  EXPECT_TRUE(s.isBinary);  // output leaves the judgement as it is
}

TEST_F(OutputTest, BinaryWarningWithoutAKeyWaitGoesOn) {
  testing_util::TestSession().InterpreterVariables.emplace("v", Value::Str("data"));
  testing_util::TestSession().isBinary = true;
  Outcome r = RunJson(Join({Out(R"("v")"), Out(R"("v")")}));
  EXPECT_EQ(r.out, kWarning + "data\n" + kWarning + "data\n");
}

// ---- with the evaluator ---------------------------------------------------

// A failed element reference shows as <nil> at the top level and as the
// magenta null in a block body; mixed pieces use the magenta null at both.
TEST_F(OutputTest, ElementReferencesInSimpleAndMixedOutput) {
  testing_util::TestSession().InterpreterVariables.emplace(
      "xs", Value::OfList(List{Value::Str("a"), Value::Int(2), Value::Str("c")}));
  testing_util::TestSession().isBinary = true;  // references never warn
  std::string nodes = Join(
      {Out(R"("xs[1]")"), Out(R"("xs[5]")"), Mixed(R"(["<","xs[0]","xs[5]",">"])"), Mixed(R"(["q xs[1] r","!"])")});
  Outcome top = RunJson(nodes);
  EXPECT_EQ(top.out, "2\n<nil>\n<a" + kNull + ">\nq xs[1] r!\n");
  Outcome body = RunJson(nodes, true);
  EXPECT_EQ(body.out, "2\n" + kNull + "\n<a" + kNull + ">\nq xs[1] r!\n");
}

TEST_F(OutputTest, MathematicsOutput) {
  testing_util::TestSession().InterpreterVariables.emplace("x", Value::Int(4));
  Outcome r = RunJson(Join({Math("2 + x * 3"), Math("7 / 2"), Math("1 + nope"), Math("500000 * 2")}));
  ASSERT_EQ(r.status, 0);
  // A run error prints the evaluator's message on its own line, then <nil>.
  ASSERT_TRUE(r.out.rfind("14\n3.5\n", 0) == 0) << r.out;
  std::string tail = r.out.substr(7);
  EXPECT_GT(tail.size(), std::string("\n<nil>\n1000000\n").size());
  EXPECT_EQ(tail.substr(tail.size() - 15), "\n<nil>\n1000000\n");
}

TEST_F(OutputTest, MathematicsThatDoesNotCompileIsFatal) {
  Outcome r = RunJson(Join({Math("2 +"), Out(R"("after")", "STRING")}));
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace zvr
