// Counting loops run in registers; every other loop runs statement by
// statement. A session with a statement hook always takes the second way,
// so it is the reference: random counting loops must leave the same output
// and the same variables both ways.
#include <gtest/gtest.h>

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
    o += "status " + std::to_string(e.status);
  }
  s.out = nullptr;
  return o;
}

// A loop that always ends, chosen by `rng`.
std::string RandomLoop(std::mt19937& rng) {
  return testing_util::CountingLoop([&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); });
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
