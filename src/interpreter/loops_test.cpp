// Counting loops run in registers; every other loop runs statement by
// statement. A session with a statement hook always takes the second way,
// so it is the reference: random counting loops must leave the same output
// and the same variables both ways.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "core/errors.h"
#include "core/session.h"
#include "core/session_test_util.h"
#include "engine/front.h"
#include "interpreter/interpreter.h"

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

// A loop that always ends: the counter moves towards the limit, or the
// condition fails at once.
std::string RandomLoop(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // A literal is never negative: v starts at 0 and is moved there.
  const int from = pick(-50, 50);
  const std::string start = std::to_string(from);
  std::string s = "let v: int = 0;\nv " + std::string(from < 0 ? "-= " : "+= ") + std::to_string(std::abs(from)) +
                  ";\nlet w: int = " + std::to_string(pick(0, 5)) + ";\n";
  const std::string step = std::to_string(pick(1, 7));
  const std::string limit = std::to_string(pick(-3000, 3000));
  switch (pick(0, 6)) {
    case 0: {  // upwards, the variable on either side
      const char* op = pick(0, 1) ? "<" : "<=";
      const char* flipped = op[1] ? ">=" : ">";
      s += pick(0, 1) ? "while v " + std::string(op) + " " + limit : "while " + limit + " " + flipped + " v";
      s += " {\n    v += " + step + ";\n}\n";
      break;
    }
    case 1: {  // downwards
      const char* op = pick(0, 1) ? ">" : ">=";
      s += "while v " + std::string(op) + " " + limit + " {\n    v -= " + step + ";\n}\n";
      break;
    }
    case 2:  // != that meets its limit, == that ends after one pass
      s += pick(0, 1) ? "while v != " + std::to_string(from + 4 * std::stoi(step)) + " {\n    v += " + step + ";\n}\n"
                      : "while v == " + start + " {\n    v += " + step + ";\n}\n";
      break;
    case 3:  // two counters, and a limit held in a variable
      s += "let top: int = 0;\ntop += " + std::to_string(pick(0, 3000)) + ";\nwhile v < top {\n    v += " + step +
           ";\n    w += 3;\n}\n";
      break;
    case 4: {  // repeat by a constant or by the iterator
      const char* ops[] = {"+=", "-=", "*="};
      const std::string op = ops[pick(0, 2)];
      const std::string times = std::to_string(pick(0, 2500));
      s += pick(0, 1) ? "repeat i -> " + times + " {\n    w " + op + " i;\n}\noutput i;\n"
                      : "repeat " + times + " {\n    w " + op + " " + step + ";\n}\n";
      break;
    }
    case 5:  // the counter is the iterator
      s += "repeat v -> " + std::to_string(pick(0, 50)) + " {\n    v += " + step + ";\n}\n";
      break;
    default:  // a counter that overflows and wraps
      s += "let huge: int = 4611686018427387904;\nrepeat " + std::to_string(pick(0, 5)) +
           " {\n    huge += huge;\n}\noutput huge;\n";
      break;
  }
  return s + "output v;\noutput w;\n";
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
