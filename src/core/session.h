// The session: all mutable state of a run, handed to the stages. A host
// (the command line, the language server, an embedding program) owns one
// per independent interpreter; sessions share nothing.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/colour.h"
#include "core/output.h"
#include "core/vartable.h"

namespace re2 {
class RE2;
}

namespace zvr {

class ReadCache;  // core/read_target.h

// An order element reference such as xs[0], my_list[12] or xs[i];.
inline constexpr std::string_view pat2 = R"(^([A-Za-z]+\_*?)+\[([0-9]+|\w)\];?$)";
const re2::RE2& re2();
bool IsOrderRef(std::string_view text);

// How deeply blocks may nest. Deeper scripts end with an error instead of
// exhausting the stack.
inline constexpr int kMaxNesting = 1000;

// Where a run's output goes. The host decides: the command line's
// buffered standard output (StandardOutput), a string, a network reply.
class Output {
 public:
  virtual ~Output() = default;
  // Standard output is written straight to its buffer: a script that
  // prints in a loop pays no dispatch for it.
  void Write(std::string_view s) {
    if (standard_) {
      out::Write(s);
    } else {
      Put(s);
    }
  }
  // Called before the run waits for a key, so the user sees what came
  // before it.
  virtual void Flush() = 0;

 protected:
  explicit Output(bool standard = false) : standard_(standard) {}
  virtual void Put(std::string_view s) = 0;

 private:
  bool standard_;
};

// The process's standard output, through the buffer of core/output.h.
class StandardOutput final : public Output {
 public:
  StandardOutput() : Output(true) {}
  void Flush() override { out::Flush(); }

 protected:
  void Put(std::string_view s) override { out::Write(s); }
};

// Output collected in a string.
class StringOutput final : public Output {
 public:
  explicit StringOutput(std::string* into) : into_(into) {}
  void Flush() override {}

 protected:
  void Put(std::string_view s) override { into_->append(s); }

 private:
  std::string* into_;
};

// How the files a script names are reached.
// pathAllowed: whether a file statement (write, append, del, read, and the
// validator's existence checks) may touch the path; a refused path is
// treated like a name the system rejects (the fuzzers confine scripts so).
// beforeStatement: called before every statement the interpreter runs and
// at every entry into a statement list (so an empty loop body counts too);
// it may end the run (Fatal) when the script has used up its budget.
// baseDir: relative paths resolve against it when it is not empty.
// readCache: where the validator reads read() targets through (an editor's
// document, checked on every change, reads each file once and within
// limits); none: each check reads them itself. Either way only a regular
// file is opened before the run (core/read_target.h).
struct Confinement {
  bool (*pathAllowed)(std::string_view path) = nullptr;
  void (*beforeStatement)() = nullptr;
  std::string baseDir;
  ReadCache* readCache = nullptr;

  bool Allows(std::string_view path) const { return pathAllowed == nullptr || pathAllowed(path); }
  // Whether a script may use `path` at all: a NUL byte (in it or in
  // baseDir) would let the system see a shorter path, and pathAllowed may
  // refuse it. The validator and the interpreter both ask this.
  bool Names(const std::string& path) const {
    return path.find('\0') == std::string::npos && baseDir.find('\0') == std::string::npos && Allows(path);
  }
  // `path` as the system should see it: below baseDir when relative (then
  // built in `room`), else `path` itself.
  const std::string& Resolved(const std::string& path, std::string& room) const {
    if (baseDir.empty()) [[likely]]
      return path;
    return BelowBase(path, room);
  }

 private:
  const std::string& BelowBase(const std::string& path, std::string& room) const;
};

// Paths that an earlier write of the script creates (in the order of the
// validator's pass, block bodies included whether or not they run), each
// with the text form of the data its latest write writes. They count as
// existing for read and del; a read takes that text instead of opening the
// file. Emptied when a top-level pass starts.
using WrittenFiles = std::map<std::string, std::string, std::less<>>;

struct Session {
  // The values of a run, and the representative values the validator's
  // dry run records for the same names.
  VarTable InterpreterVariables;
  VarTable ValidatorVariables;
  // Set exactly while a break or continue unwinds to its loop.
  bool breakFlag = false;
  bool contFlag = false;
  // Set when a read() target looked like a binary file; the next output
  // of a variable warns first.
  bool isBinary = false;
  Confinement confinement;
  WrittenFiles written;
  // A number of its own for every run in the process: the interpreter's
  // held table entries belong to the run that found them.
  uint32_t runEpoch = 0;
  // Runs started in this session.
  uint64_t runs = 0;

  Output* out = nullptr;
  const Palette* palette = &kColourPalette;
  // Permission bits cleared from new files (the host reads the process's
  // umask once; a run never calls umask()).
  mode_t umask = 022;
  // Waits for a key after the binary-file warning; none: no wait.
  std::function<void()> keyWait;
  // Set by Interrupt; loops look at it as they go round, and so does every
  // statement other than a declaration or increment done in place.
  std::atomic<bool> interrupted{false};

  void Write(std::string_view s) { out->Write(s); }
  void WriteStyled(const Styled& s) { out->Write(s.Render(*palette)); }
  // Forgets every variable (the tables and flags of a fresh session).
  void Clear();
  // Stops the running statement list at its next statement, with an
  // "interrupted" report. Safe from any thread and from a signal handler.
  void Interrupt() { interrupted.store(true, std::memory_order_relaxed); }
  bool Interrupted() const { return interrupted.load(std::memory_order_relaxed); }
};

// The validator's file access: whether `path` names something that
// exists (a file or a directory; ScriptPathExists: also a link that leads
// nowhere, which del removes), and the text of a read() target as
// ReadTargetText (core/read_target.h) sees it: only a regular file is
// opened (nullopt and `error` set when it cannot be read). A path that
// Confinement::Names refuses names nothing.
bool ScriptFileExists(const Confinement& c, const std::string& path);
bool ScriptPathExists(const Confinement& c, const std::string& path);
std::optional<std::string> ReadCheckedFile(const Confinement& c, const std::string& path, std::string& error);

}  // namespace zvr
