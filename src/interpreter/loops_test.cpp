// Counting loops run in registers, and loops of arithmetic by a compiled
// body; every other loop runs statement by statement. A session with a
// statement hook always takes the last way, so it is the reference: random
// loops must leave the same output and the same variables both ways.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "core/errors.h"
#include "core/session.h"
#include "core/session_test_util.h"
#include "engine/front.h"
#include "interpreter/interpreter.h"
#include "interpreter/loops_test_util.h"

namespace zvr {
namespace {

void NoHook() {}

// The script's output and status, by the register paths or (with the
// hook) the statement loop.
std::string RunWith(const std::string& script, bool reference) {
  testing_util::FreshSession();
  Session& s = testing_util::TestSession();
  if (reference) s.confinement.beforeStatement = NoHook;
  std::string o;
  StringOutput output(&o);
  s.out = &output;
  Compiled c = CompileScript(script, s);
  if (!c.ok()) {
    s.out = nullptr;
    return "refused: " + c.error->Summary();
  }
  try {
    RunTree(s, c.tree);
  } catch (const ErrorReport& e) {
    o += "status " + std::to_string(e.status) + ": " + e.Summary() + "\n";
  }
  s.out = nullptr;
  // The variables, also where an error ended the run part-way.
  std::map<std::string, std::string> vars;
  for (const auto& [name, v] : s.InterpreterVariables) vars[name] = TextForm(v) + " " + std::to_string(int(v.kind()));
  for (const auto& [name, text] : vars) o += name + "=" + text + "\n";
  return o;
}

// A loop that always ends, chosen by `rng`.
std::string RandomLoop(std::mt19937& rng) {
  return testing_util::CountingLoop([&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); });
}

// Loops that leave the compiled body part-way (a statement that fails, in
// the body, an if's condition or the loop's own), and bodies it must not
// compile (a kind that changes within a pass, a declared iterator).
TEST(CompiledLoops, PartWayAndRefusedBodiesMatchTheStatementLoop) {
  const std::string start = "let d: int = 0;\nlet q: int = 0;\nlet w: int = 0;\nlet x: int = 0;\n";
  const char* loops[] = {
      "repeat i -> 50 {\n    w += 2;\n    let d: int = 40 + i - w;\n    let q: int = 100 % d;\n    w += 1;\n}\n",
      "repeat i -> 50 {\n    w += 2;\n    let d: int = 40 + i - w;\n    if 100 % d > 1 {\n        q += 1;\n    }\n}\n",
      "let v: int = 0;\nwhile 1000 % (40 - v) >= 0 {\n    v += 1;\n    let x: int = 2 * v;\n}\n",
      "repeat i -> 50 {\n    let x: int = 2 * i;\n    if x > 40 {\n        q += 1;\n    }\n    let x: int = 1 + i / "
      "2;\n}\n",
      "repeat i -> 50 {\n    let i: int = 2 * w;\n    w += 1;\n}\n",
  };
  for (const char* loop : loops) {
    const std::string script = start + loop + "output w;\noutput q;\noutput x;\n";
    SCOPED_TRACE(script);
    EXPECT_EQ(RunWith(script, false), RunWith(script, true));
  }
}

TEST(CompiledLoops, RandomArithmeticLoopsMatchTheStatementLoop) {
  std::mt19937 rng(20261215);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int ranWhole = 0, stoppedPartWay = 0;
  for (int n = 0; n < 400; ++n) {
    const std::string script = testing_util::CompiledLoop(pick);
    SCOPED_TRACE(script);
    const std::string reference = RunWith(script, true);
    EXPECT_EQ(RunWith(script, false), reference);
    // The validator refuses a division by zero it meets on its dry run.
    if (reference.starts_with("refused")) continue;
    if (reference.find("status ") != std::string::npos) {
      ++stoppedPartWay;
    } else {
      ++ranWhole;
    }
  }
  // Most loops ran to the end; some met the division by zero part-way.
  EXPECT_GT(ranWhole, 200);
  EXPECT_GT(stoppedPartWay, 0);
}

TEST(RegisterLoops, RandomCountingLoopsMatchTheStatementLoop) {
  std::mt19937 rng(20261214);
  for (int n = 0; n < 400; ++n) {
    const std::string script = RandomLoop(rng);
    SCOPED_TRACE(script);
    const std::string reference = RunWith(script, true);
    EXPECT_EQ(RunWith(script, false), reference);
    EXPECT_NE(reference.find('\n'), std::string::npos) << reference;  // it printed v and w
  }
}

}  // namespace
}  // namespace zvr
