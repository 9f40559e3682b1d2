// Engines on several threads at once share nothing: each prints what it
// would print alone. Part of the engine's tests, and the one test that the
// ThreadSanitizer build (make test-tsan) runs against the library.
#include <gtest/gtest.h>
#include <zivran/zivran.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_test_util.h"

namespace zvr {
namespace {

using testing_util::Codes;
using testing_util::Find;
using testing_util::GoldenCase;
using testing_util::GoldenCases;
using testing_util::RunGolden;
using testing_util::ScratchDir;

// Every golden case, by two threads at the same time: one from the first
// case on, the other from the last back, each case by an engine of its own.
TEST(EngineThreads, TwoThreadsRunTheGoldenCasesAtOnce) {
  std::vector<GoldenCase> forward = GoldenCases();
  ASSERT_FALSE(forward.empty()) << "no golden cases under " << ZVR_SOURCE_DIR;
  std::vector<GoldenCase> backward(forward.rbegin(), forward.rend());
  std::vector<std::string> failures[2];
  auto runAll = [](const std::vector<GoldenCase>& cases, std::vector<std::string>& out) {
    for (const GoldenCase& c : cases) {
      std::string f = RunGolden(c);
      if (!f.empty()) out.push_back(c.script.string() + ": " + f);
    }
  };
  std::thread a(runAll, std::cref(forward), std::ref(failures[0]));
  std::thread b(runAll, std::cref(backward), std::ref(failures[1]));
  a.join();
  b.join();
  for (const auto& list : failures)
    for (const std::string& f : list) ADD_FAILURE() << f;
}

// One engine per thread for the whole test, each with variables, files and
// cache files of its own, while a third thread's endless loop is
// interrupted from this one.
TEST(EngineThreads, LongLivedEnginesKeepToThemselves) {
  constexpr int kRounds = 40;
  struct Worker {
    std::string who;
    ScratchDir dir;
    std::vector<std::string> failures;
  };
  Worker workers[2] = {{"alpha", {}, {}}, {"beta", {}, {}}};
  auto work = [](Worker& w) {
    EngineOptions opts;
    opts.base_dir = w.dir.str();
    opts.cache_dir = w.dir.str() + "/cache";
    Engine engine(opts);
    auto expect = [&](const std::string& source, int status, const std::string& output) {
      Result r = engine.Run(source);
      if (r.status != status || (status == 0 && r.output != output))
        w.failures.push_back(source + " gave status " + std::to_string(r.status) + ", output " + r.output + ", " +
                             Codes(r));
      return r;
    };
    expect("let who: string = \"" + w.who + "\";\nlet total: int = 0;\n", 0, "");
    for (int round = 1; round <= kRounds; ++round) {
      // Arithmetic through the evaluator, a list element, a condition.
      expect("repeat i -> 100 {\n  total += i;\n}\noutput total;\n", 0, std::to_string(4950 * round) + "\n");
      expect(
          "let xs: order = [3, 5, 8];\nlet e: int = xs[2];\nlet sum: int = 1 + e * 2;\n"
          "if sum == 17 {\n  output who;\n}\n",
          0, w.who + "\n");
      // Files below the engine's own directory, written, read back and removed.
      expect("write(\"note.txt\", who);\nlet back: string = read(\"note.txt\");\noutput back;\ndel(\"note.txt\");\n", 0,
             w.who + "\n");
      // Errors of each kind leave the engine as it was.
      Result box = expect("output ghost;\n", 1, "");
      if (!Find(box, "VariableNotFound")) w.failures.push_back("no VariableNotFound: " + Codes(box));
      Result eval = expect("let n: int = 5 + ghost;\n", 1, "");
      if (!Find(eval, "evaluator")) w.failures.push_back("no evaluator message: " + Codes(eval));
      if (engine.Check("output who;\noutput total;\n").status != 0) w.failures.push_back("a check failed");
    }
    std::vector<Variable> vars = engine.Variables();
    if (vars.empty() || vars[0].name != "who" || vars[0].value != w.who)
      w.failures.push_back("the engine's first variable is not its own who");
  };

  Engine looping;
  std::atomic<bool> stopped{false};
  Result loopResult;
  std::thread loop([&] {
    loopResult = looping.Run("while true {\n}\n");
    stopped = true;
  });
  std::thread a(work, std::ref(workers[0]));
  std::thread b(work, std::ref(workers[1]));
  a.join();
  b.join();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!stopped) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the endless loop was not interrupted";
      std::abort();  // its thread can never be joined
    }
    looping.Interrupt();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  loop.join();
  EXPECT_EQ(loopResult.status, 1);
  EXPECT_NE(Find(loopResult, "interrupted"), nullptr) << Codes(loopResult);
  for (Worker& w : workers)
    for (const std::string& f : w.failures) ADD_FAILURE() << w.who << ": " << f;
}

}  // namespace
}  // namespace zvr
