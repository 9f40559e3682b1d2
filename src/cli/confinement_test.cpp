// The harness hook that confines a script's file statements (the run
// fuzzer relies on it to keep fuzzed scripts inside a scratch directory):
// with every path refused, no file statement may touch an existing file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "core/output.h"
#include "core/session.h"
#include "core/session_test_util.h"
#include "engine/front.h"
#include "interpreter/interpreter.h"

namespace zvr {
namespace {

namespace fs = std::filesystem;

class Confined : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_util::FreshSession();
    old_ = fs::current_path();
    char tmpl[] = "/tmp/zvr-confined-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
    std::ofstream("victim.txt") << "original";
  }
  void TearDown() override {
    testing_util::TestSession().confinement = Confinement{};
    out::SetCapture(nullptr);
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    testing_util::FreshSession();
  }
  // Runs the script in a fresh session under the current confinement, as
  // the run fuzzer does.
  static int Run(const std::string& script) {
    Confinement kept = testing_util::TestSession().confinement;
    testing_util::FreshSession();
    Session& s = testing_util::TestSession();
    s.confinement = kept;
    std::string o;
    StringOutput output(&o);
    s.out = &output;
    Compiled c = CompileScript(script, s);
    int status = c.ok() ? 0 : c.error->status;
    if (c.ok()) {
      try {
        RunTree(s, c.tree);
      } catch (const ErrorReport& e) {
        status = e.status;
      }
    }
    s.out = nullptr;
    return status;
  }
  static std::string Victim() {
    std::ifstream in("victim.txt");
    if (!in) return "<missing>";
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path old_, dir_;
};

const char* const kWrite = "let s: string = \"changed\";\nwrite(\"victim.txt\", s);\n";

TEST_F(Confined, RefusedPathsAreNeverTouched) {
  testing_util::TestSession().confinement.pathAllowed = [](std::string_view) { return false; };
  const char* scripts[] = {
      kWrite,
      "let s: string = \"changed\";\nappend(\"victim.txt\", s);\n",
      "del(\"victim.txt\");\n",
      "let p: string = \"victim.txt\";\ndel(p);\n",
      "let t: string = read(\"victim.txt\");\noutput t;\n",
      "let s: string = \"changed\";\nrepeat 2 {\n  write(\"victim.txt\", s);\n  del(\"victim.txt\");\n}\n",
  };
  for (const char* script : scripts) {
    EXPECT_NE(Run(script), 0) << script;
    EXPECT_EQ(Victim(), "original") << script;
  }
}

TEST_F(Confined, UnsetHookLeavesFileStatementsAlone) {
  EXPECT_EQ(Run(kWrite), 0);
  EXPECT_EQ(Victim(), "changed");
}

TEST_F(Confined, StatementHookSeesEveryStatementAndEmptyLoopBodies) {
  static int calls;
  calls = 0;
  testing_util::TestSession().confinement.beforeStatement = [] {
    if (++calls > 50) Fatal("budget");
  };
  // An endless loop with an empty body still ends through the hook.
  EXPECT_EQ(Run("let x: int = 1;\nwhile x == 1 {\n}\n"), 2);
  EXPECT_EQ(calls, 51);
}

}  // namespace
}  // namespace zvr
