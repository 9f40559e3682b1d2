// zvr::Engine through its public header: what a program that embeds the
// interpreter sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zivran/zivran.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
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
using testing_util::Slurp;
using testing_util::Spit;
namespace fs = std::filesystem;

// Each golden case's .out is what a process of its own prints. Run one
// after the other in this process, each by a fresh engine, in one order
// and then in the other, every case must still print exactly that: no
// state of one run reaches the next.
TEST(EngineGolden, CasesInOneProcessInEitherOrderPrintWhatTheirProcessesPrint) {
  std::vector<GoldenCase> cases = GoldenCases();
  // An empty list would let both passes below succeed without running anything, so the test stops
  // here first.
  ASSERT_FALSE(cases.empty()) << "no golden cases under " << ZVR_SOURCE_DIR;
  for (bool backward : {false, true}) {
    // The vector is reversed in place, so the second pass runs the same cases from last to first.
    if (backward) std::reverse(cases.begin(), cases.end());
    for (const GoldenCase& c : cases) {
      // An empty string from RunGolden counts as a pass; anything else is shown with the pass
      // direction and the script.
      std::string failures = RunGolden(c);
      EXPECT_EQ(failures, "") << (backward ? "[backward] " : "[forward] ") << c.script;
    }
  }
}

// ---- one engine, several runs ---------------------------------------------

TEST(Engine, KeepsItsVariablesAcrossRunsAndSurvivesEveryKindOfError) {
  // One failing script per kind of report: status is the expected Result status (1 for a reported
  // error, 2 for a fatal one), and code is the Diagnostic code to look for, such as "evaluator" or
  // "fatal".
  struct Case {
    const char* what;
    const char* source;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"error box", "output ghost;\n", 1, "VariableNotFound"},
      {"evaluator message", "let n: int = 5 + ghost;\n", 1, "evaluator"},
      {"fatal error while running", "let s: string = \"x\";\nwrite(\"nodir/f.txt\", s);\n", 2, "fatal"},
      {"fatal error of a repeat count", "let h: float = 2.5;\nrepeat h {\n}\n", 2, "fatal"},
      {"lexer error", "let ok: bool = !done;\n", 1, "LexerErr"},
      {"fatal error of the lexer", "output \"no closing quote;\n", 2, "fatal"},
  };
  // A fresh scratch directory and engine per case, so a file or variable left by one case cannot
  // reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    EngineOptions opts;
    opts.base_dir = dir.str();
    Engine engine(opts);
    // x and l are declared before the failing script so the third run can show they came through
    // it unchanged.
    Result first = engine.Run("let x: int = 5;\nlet l: order = [1, 2];\n");
    ASSERT_EQ(first.status, 0) << Codes(first);

    Result bad = engine.Run(c.source);
    EXPECT_EQ(bad.status, c.status);
    const Diagnostic* d = Find(bad, c.code);
    ASSERT_NE(d, nullptr) << Codes(bad);
    EXPECT_EQ(d->severity, Severity::Error);
    EXPECT_FALSE(d->message.empty());

    // x was 5, so after x += 1 it prints 6, and the two-element order l prints as "[1 2]".
    Result after = engine.Run("x += 1;\noutput x;\noutput l;\n");
    EXPECT_EQ(after.status, 0) << Codes(after);
    EXPECT_EQ(after.output, "6\n[1 2]\n");
  }
}

TEST(Engine, EnginesShareNothing) {
  // Each engine owns its own session, so a name declared in a cannot be found from b.
  Engine a, b;
  ASSERT_EQ(a.Run("let only_a: int = 1;\n").status, 0);
  Result r = b.Run("output only_a;\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(Find(r, "VariableNotFound"), nullptr) << Codes(r);
  EXPECT_TRUE(b.Variables().empty());
  // Reset clears the session and the name and type lists, so a lists nothing and its old name is
  // gone as well.
  a.Reset();
  EXPECT_TRUE(a.Variables().empty());
  EXPECT_EQ(a.Run("output only_a;\n").status, 1);
}

TEST(Engine, ErrorDiagnosticsCarryTheLine) {
  Engine engine;
  Result r = engine.Run("let a: int = 1;\noutput a;\noutput ghost;\n");
  EXPECT_EQ(r.status, 1);
  const Diagnostic* d = Find(r, "VariableNotFound");
  ASSERT_NE(d, nullptr) << Codes(r);
  EXPECT_EQ(d->line, 3);
  // A box found before the run: nothing of the script ran.
  EXPECT_EQ(r.output.find("1\n"), std::string::npos);
  EXPECT_NE(r.output.find("Error: VariableNotFound"), std::string::npos);
}

TEST(Engine, AFatalErrorWhileRunningKeepsWhatAlreadyRan) {
  ScratchDir dir;
  EngineOptions opts;
  opts.base_dir = dir.str();
  Engine engine(opts);
  // kept.txt is written, then the write into a missing folder fails; the "after" output and the
  // declaration of late never run.
  Result r = engine.Run(
      "let s: string = \"x\";\noutput \"before\";\nwrite(\"kept.txt\", s);\n"
      "write(\"nodir/f.txt\", s);\noutput \"after\";\nlet late: int = 3;\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output, "before\n");
  const Diagnostic* d = Find(r, "fatal");
  ASSERT_NE(d, nullptr) << Codes(r);
  EXPECT_NE(d->message.find("No such file or directory"), std::string::npos) << d->message;
  EXPECT_EQ(Slurp(dir.path / "kept.txt"), "x");

  // Declarations are recorded even when the run throws, but only those that stored a value, so s
  // is listed and late is not.
  std::vector<Variable> vars = engine.Variables();
  ASSERT_EQ(vars.size(), 1u);
  EXPECT_EQ(vars[0].name, "s");
  // The file the run wrote exists for the next script; `late` never did.
  Result next = engine.Run("let back: string = read(\"kept.txt\");\noutput back;\n");
  EXPECT_EQ(next.status, 0) << Codes(next);
  EXPECT_EQ(next.output, "x\n");
  EXPECT_EQ(engine.Run("output late;\n").status, 1);
}

// ---- Check ------------------------------------------------------------------

TEST(Engine, CheckDeclaresNothingAndChangesNothing) {
  ScratchDir dir;
  EngineOptions opts;
  opts.base_dir = dir.str();
  Engine engine(opts);
  ASSERT_EQ(engine.Run("let x: int = 1;\n").status, 0);

  // Check compiles without running and then restores the validator's variables and its record of
  // written files, so y, t, again and made.txt leave no trace; inside the check, the read is
  // accepted because the write came earlier in the same text.
  Result c = engine.Check(
      "let y: int = 2;\nx += 5;\nlet t: string = \"made\";\nwrite(\"made.txt\", t);\n"
      "let again: string = read(\"made.txt\");\noutput x;\n");
  EXPECT_EQ(c.status, 0) << Codes(c);
  EXPECT_EQ(c.output, "");
  EXPECT_FALSE(fs::exists(dir.path / "made.txt"));

  std::vector<Variable> vars = engine.Variables();
  ASSERT_EQ(vars.size(), 1u);
  EXPECT_EQ(vars[0].name, "x");
  EXPECT_EQ(vars[0].value, "1");
  // What the check saw declared or written is gone for the next script.
  Result y = engine.Run("output y;\n");
  EXPECT_EQ(y.status, 1);
  EXPECT_NE(Find(y, "VariableNotFound"), nullptr) << Codes(y);
  // With the check's record of written files restored, a later check no longer knows made.txt and
  // refuses the read with status 1.
  Result read = engine.Check("let r: string = read(\"made.txt\");\n");
  EXPECT_EQ(read.status, 1) << Codes(read);

  // The engine's variables count for a check; an error is reported as by Run.
  EXPECT_EQ(engine.Check("output x;\n").status, 0);
  Result bad = engine.Check("output x;\noutput ghost;\n");
  EXPECT_EQ(bad.status, 1);
  const Diagnostic* d = Find(bad, "VariableNotFound");
  ASSERT_NE(d, nullptr) << Codes(bad);
  EXPECT_EQ(d->line, 2);
  EXPECT_EQ(engine.Run("output x;\n").output, "1\n");
}

// ---- Interrupt --------------------------------------------------------------

TEST(Engine, InterruptFromAnotherThreadStopsAnEndlessLoop) {
  // Loops without end, or with repeat counts so large they will not finish within the test; each
  // must stop only by Interrupt.
  const char* loops[] = {
      "while true {\n}\n",
      "let i: int = 0;\nwhile true {\n  i += 1;\n}\n",
      "repeat 9000000000000000000 {\n}\n",
      "let j: int = 0;\nrepeat k -> 9000000000000000000 {\n  j += 1;\n}\n",
      // One counter compared with a constant, and with another variable.
      "let c: int = 1;\nwhile c > 0 {\n  c += 1;\n}\n",
      "let c: int = 1;\nlet top: int = 0;\nwhile c > top {\n  c += 1;\n}\n",
      "let n: int = 0;\nrepeat r -> 9000000000000000000 {\n  n += 1;\n}\n",
      // A compiled body.
      "let n: int = 0;\nlet t: int = 0;\nrepeat r -> 9000000000000000000 {\n  let t: int = 2 * r;\n  if t >= 0 {\n    "
      "n += 1;\n  }\n}\n",
      "let c: int = 0;\nlet t: int = 0;\nwhile 0 <= c * 0 {\n  let t: int = 1 + c;\n  c += 1;\n}\n",
  };
  for (const char* loop : loops) {
    SCOPED_TRACE(loop);
    Engine engine;
    ASSERT_EQ(engine.Run("let kept: int = 7;\n").status, 0);
    // The run happens on a second thread while this thread interrupts it; the lambda captures the
    // engine and the loop text by reference.
    std::future<Result> running = std::async(std::launch::async, [&] { return engine.Run(loop); });
    // Interrupt until the run ends (an interrupt before it starts is not
    // its to see); a loop that never stops ends the test after a minute.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Interrupt is sent again every 5 ms because each call clears the interrupt flag as it starts,
    // so one sent before the run begins would be lost.
    while (running.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the loop was not interrupted";
        // The future from std::async would block in its destructor on a run that never ends, so
        // the process is ended instead.
        std::abort();  // the run's thread can never be joined
      }
      engine.Interrupt();
    }
    Result r = running.get();
    // An interrupted run is reported with status 1 and the code "interrupted".
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(Find(r, "interrupted"), nullptr) << Codes(r);
    // Usable afterwards, with its variables.
    Result after = engine.Run("output kept;\n");
    EXPECT_EQ(after.status, 0) << Codes(after);
    EXPECT_EQ(after.output, "7\n");
    // A loop stopped part-way leaves its counter and its iterator
    // current: n counts the passes, r numbers the last one.
    std::map<std::string, std::string> vars;
    for (const Variable& v : engine.Variables()) vars[v.name] = v.value;
    // Only loops with an iterator named r are checked. If r is 0 on the first pass, a loop stopped
    // at r = 41 has run 42 passes, so n must be 42.
    if (vars.count("r") && !vars["r"].empty()) {
      EXPECT_EQ(std::stoll(vars["n"]), std::stoll(vars["r"]) + 1);
    }
  }
}

TEST(Engine, AnInterruptWhileNothingRunsStopsNoLaterRun) {
  Engine engine;
  engine.Interrupt();
  // Because Run clears the flag as it starts, the earlier Interrupt has no effect and the script
  // prints normally.
  Result r = engine.Run("output \"runs\";\n");
  EXPECT_EQ(r.status, 0) << Codes(r);
  EXPECT_EQ(r.output, "runs\n");
}

// ---- options ----------------------------------------------------------------

// Standard output sent to a file for the length of one call.
template <typename F>
std::string StdoutOf(const fs::path& file, F&& call) {
  // Buffered stdio text is flushed first so that it does not land in the file. fd 1 is then
  // pointed at the file while the call runs, which also catches output written straight to
  // descriptor 1.
  std::fflush(stdout);
  int saved = ::dup(1);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(fd, 1);
  ::close(fd);
  call();
  ::dup2(saved, 1);
  ::close(saved);
  // The file is read only after fd 1 has been restored.
  return Slurp(file);
}

TEST(Engine, WithoutCaptureTheOutputGoesToStandardOutput) {
  ScratchDir dir;
  EngineOptions opts;
  // With no output function and no capture, the engine writes to standard output and Result.output
  // stays empty.
  opts.capture_output = false;
  Engine engine(opts);
  Result ok, bad;
  std::string written = StdoutOf(dir.path / "stdout", [&] {
    ok = engine.Run("output \"to the terminal\";\n");
    bad = engine.Run("output ghost;\n");
  });
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.output, "");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.output, "");
  // rfind with position 0 checks for a prefix: the normal output comes first, and the error box
  // drawn by the second run follows it.
  ASSERT_EQ(written.rfind("to the terminal\n", 0), 0u) << written;
  EXPECT_NE(written.find("Error: VariableNotFound"), std::string::npos) << written;
}

TEST(Engine, LostStandardOutputIsAFailureOfTheEnvironment) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EngineOptions opts;
  opts.capture_output = false;
  Engine engine(opts);
  std::fflush(stdout);
  int saved = ::dup(1);
  // Writes to /dev/full fail, so the flush at the end of the run records a failure, which is
  // turned into status 2 with a "fatal" diagnostic.
  int fd = ::open("/dev/full", O_WRONLY);
  ::dup2(fd, 1);
  ::close(fd);
  Result r = engine.Run("output \"lost\";\n");
  ::dup2(saved, 1);
  ::close(saved);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(Find(r, "fatal"), nullptr) << Codes(r);
}

TEST(Engine, ColourOnlyWhenAsked) {
  const std::string plainTitle = "╭─[Error: VariableNotFound]────────────\n";
  const std::string colourTitle = "╭─[\033[31mError: VariableNotFound\033[0m]────────────\n";
  for (bool colour : {false, true}) {
    EngineOptions opts;
    opts.colour = colour;
    Engine engine(opts);
    Result r = engine.Run("output ghost;\n");
    EXPECT_EQ(r.status, 1);
    // Colour only wraps the title text in red and reset codes; the frame is the same in both
    // cases.
    EXPECT_EQ(r.output.rfind(colour ? colourTitle : plainTitle, 0), 0u) << r.output;
    EXPECT_EQ(r.output.find('\033') != std::string::npos, colour) << r.output;
    // The box ends with its closing line and one empty line.
    const std::string closing = "╰────────────────────────────\n\n";
    ASSERT_GE(r.output.size(), closing.size());
    EXPECT_EQ(r.output.substr(r.output.size() - closing.size()), closing);
    // Diagnostics are plain text either way.
    for (const Diagnostic& d : r.diagnostics) EXPECT_EQ(d.message.find('\033'), std::string::npos) << d.message;
  }
}

TEST(Engine, FilesResolveBelowTheBaseDirectory) {
  ScratchDir dir, elsewhere;
  Spit(dir.path / "in.txt", "given");
  Spit(dir.path / "old.txt", "old");
  fs::path before = fs::current_path();
  // The working directory is moved away from the files, so the script can find them only through
  // base_dir.
  fs::current_path(elsewhere.path);  // not where the files are
  EngineOptions opts;
  opts.base_dir = dir.str();
  Engine engine(opts);
  Result r = engine.Run(
      "let given: string = read(\"in.txt\");\noutput given;\n"
      "let s: string = \"new\";\nwrite(\"out.txt\", s);\nappend(\"out.txt\", given);\n"
      "let back: string = read(\"out.txt\");\noutput back;\ndel(\"old.txt\");\n");
  // The directory is restored before any check, so later tests run where they started.
  fs::current_path(before);
  EXPECT_EQ(r.status, 0) << Codes(r);
  EXPECT_EQ(r.output, "given\nnewgiven\n");
  EXPECT_EQ(Slurp(dir.path / "out.txt"), "newgiven");
  EXPECT_FALSE(fs::exists(dir.path / "old.txt"));
  // An empty working directory shows that no relative path was resolved against it.
  EXPECT_TRUE(fs::is_empty(elsewhere.path));
}

TEST(Engine, CacheFilesOnlyWhereAsked) {
  ScratchDir dir;
  fs::path before = fs::current_path();
  // The working directory is the scratch folder, so any cache file written relative to it would
  // show up in the emptiness check.
  fs::current_path(dir.path);
  {
    Engine none;
    EXPECT_EQ(none.Run("output 1;\n").status, 0);
  }
  // With no cache_dir option no cache sink is set, so the run writes nothing here.
  EXPECT_TRUE(fs::is_empty(dir.path));
  EngineOptions opts;
  opts.cache_dir = (dir.path / "cache").string();
  Engine cached(opts);
  Result r = cached.Run("let x: int = 1;\n");
  fs::current_path(before);
  EXPECT_EQ(r.status, 0) << Codes(r);
  // A run given a cache_dir writes its tokens and its tree into that folder.
  EXPECT_TRUE(fs::is_regular_file(dir.path / "cache/Tokens.json"));
  EXPECT_TRUE(fs::is_regular_file(dir.path / "cache/AST.json"));
  EXPECT_FALSE(fs::exists(dir.path / ".zivran"));
}

// ---- Variables --------------------------------------------------------------

TEST(Engine, VariablesInDeclarationOrderAsOutputPrintsThem) {
  Engine engine;
  // b is declared twice, and q reads from an unknown name, which yields null here without failing
  // the run.
  Result r = engine.Run(
      "let b: int = 2;\nlet a: string = \"text\";\nlet f: float = 1000000;\n"
      "let l: order = [1, \"x\", 2.5];\nlet ok: bool = true;\nlet c: char = 'z';\n"
      "repeat i -> 3 {\n}\nlet b: int = 7;\nlet q: int = ghost[0];\n");
  ASSERT_EQ(r.status, 0) << Codes(r);
  // A second run adds its name after those of the first.
  ASSERT_EQ(engine.Run("let later: float = 0.1 + 0.2;\n").status, 0);

  struct Want {
    const char* name;
    const char* type;
    const char* value;
  };
  // The list follows first declaration, so b stays first and shows its latest value, 7. The loop's
  // i is left at 2 after counting 0 to 2. q holds null and so has an empty type.
  const Want want[] = {
      {"b", "int", "7"},           {"a", "string", "text"}, {"f", "float", "1e+06"},
      {"l", "order", "[1 x 2.5]"}, {"ok", "bool", "true"},  {"c", "char", "z"},
      {"i", "int", "2"},           {"q", "", "null"},       {"later", "float", "0.30000000000000004"},
  };
  std::vector<Variable> vars = engine.Variables();
  ASSERT_EQ(vars.size(), std::size(want));
  for (size_t k = 0; k < vars.size(); ++k) {
    SCOPED_TRACE(want[k].name);
    EXPECT_EQ(vars[k].name, want[k].name);
    EXPECT_EQ(vars[k].type, want[k].type);
    EXPECT_EQ(vars[k].value, want[k].value);
    // Exactly what output prints for it.
    EXPECT_EQ(engine.Run(std::string("output ") + want[k].name + ";\n").output, std::string(want[k].value) + "\n");
  }
}

TEST(Engine, VariablesListOnlyDeclarationsThatRan) {
  ScratchDir dir;
  EngineOptions opts;
  opts.base_dir = dir.str();
  Engine engine(opts);
  // `late` never runs here: it is declared first by the second script.
  Result failed = engine.Run("let s: string = \"x\";\nwrite(\"nodir/f.txt\", s);\nlet late: int = 3;\n");
  ASSERT_EQ(failed.status, 2) << Codes(failed);
  // A block that does not run declares nothing either.
  Result r = engine.Run(
      "let mid: int = 2;\nif 1 == 2 {\n  let mid: string = \"never\";\n  let never: int = 1;\n}\n"
      "let late: int = 4;\n");
  ASSERT_EQ(r.status, 0) << Codes(r);
  std::vector<Variable> vars = engine.Variables();
  std::vector<std::string> names, types;
  for (const Variable& v : vars) {
    names.push_back(v.name);
    types.push_back(v.type);
  }
  // mid keeps its first place and its int type, because the string declaration inside the false if
  // never ran; never is not listed at all.
  EXPECT_EQ(names, (std::vector<std::string>{"s", "mid", "late"}));
  EXPECT_EQ(types, (std::vector<std::string>{"string", "int", "int"}));
}

}  // namespace
}  // namespace zvr
