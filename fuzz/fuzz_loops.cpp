// Loops built from the input's bytes (counting loops, and loops of
// arithmetic with compiled bodies), each run twice: by the register paths
// and compiled bodies, and statement by statement (a session with a
// statement hook always takes that way). Both must print the same text,
// end the same way and leave the same variables; a difference aborts. The
// loops always end after a few thousand passes, so no budget is needed and
// the fast paths stay on.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/errors.h"
#include "core/session.h"
#include "engine/front.h"
#include "interpreter/interpreter.h"
#include "interpreter/loops_test_util.h"

namespace {

void NoHook() {}

// What the script printed, and how it ended.
std::string Run(const std::string& script, bool statementByStatement) {
  std::string printed;
  zvr::Session s;
  zvr::StringOutput output(&printed);
  s.out = &output;
  if (statementByStatement) s.confinement.beforeStatement = NoHook;
  zvr::Compiled c = zvr::CompileScript(script, s);
  if (!c.ok()) return "refused: " + c.error->Summary();
  try {
    zvr::RunTree(s, c.tree);
  } catch (const zvr::ErrorReport& e) {
    printed += "status " + std::to_string(e.status) + ": " + e.Summary() + "\n";
  }
  std::map<std::string, std::string> vars;
  for (const auto& [name, v] : s.InterpreterVariables)
    vars[name] = zvr::TextForm(v) + " " + std::to_string(static_cast<int>(v.kind()));
  for (const auto& [name, text] : vars) printed += name + "=" + text + "\n";
  return printed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider bytes(data, size);
  auto pick = [&](int lo, int hi) { return bytes.ConsumeIntegralInRange<int>(lo, hi); };
  const std::string script =
      bytes.ConsumeBool() ? zvr::testing_util::CompiledLoop(pick) : zvr::testing_util::CountingLoop(pick);
  const std::string fast = Run(script, false);
  const std::string reference = Run(script, true);
  if (fast != reference) {
    std::fprintf(stderr, "register and statement loops differ\n%s\nregisters:\n%s\nstatements:\n%s\n", script.c_str(),
                 fast.c_str(), reference.c_str());
    std::abort();
  }
  return 0;
}
