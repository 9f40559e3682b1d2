// Process-wide state shared by the stages: the two variable tables, the
// flags and the order element reference pattern.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/vartable.h"

namespace re2 {
class RE2;
}

namespace zvr {

class ReadCache;  // core/read_target.h

extern VarTable InterpreterVariables;
extern VarTable ValidatorVariables;
extern bool breakFlag;
extern bool contFlag;
extern bool isBinary;

// An order element reference such as xs[0], my_list[12] or xs[i];.
inline constexpr std::string_view pat2 = R"(^([A-Za-z]+\_*?)+\[([0-9]+|\w)\];?$)";
const re2::RE2& re2();
bool IsOrderRef(std::string_view text);

// How deeply blocks (and the cache files that hold them) may nest. Deeper
// scripts end with an error instead of exhausting the stack.
inline constexpr int kMaxNesting = 1000;

// Limits for running untrusted scripts inside a harness (the fuzzers).
// The program leaves both unset, and then nothing is checked.
// pathAllowed: whether a file statement (write, append, del, read, and the
// validator's existence checks) may touch the path a script names; a
// refused path is treated like a name the system rejects.
// beforeStatement: called before every statement the interpreter runs and
// at every entry into a statement list (so an empty loop body counts too);
// it may end the run (Fatal) when the script has used up its budget.
// baseDir and readCache: how the validator sees the files that read() and
// del() name when it checks a text outside a run (the language server):
// relative paths resolve against baseDir (the working directory when
// empty), and read() targets are read through readCache, within its
// limits, when it is set.
struct Confinement {
  bool (*pathAllowed)(std::string_view path) = nullptr;
  void (*beforeStatement)() = nullptr;
  std::string baseDir;
  ReadCache* readCache = nullptr;
};
extern Confinement confinement;

// True unless a confinement is set and refuses `path`.
inline bool ScriptPathAllowed(std::string_view path) {
  return confinement.pathAllowed == nullptr || confinement.pathAllowed(path);
}

// The validator's file access, the one place that applies the confinement:
// whether `path` names something that exists (a file or a directory), and
// the text of a read() target as ReadTargetText (core/read_target.h) sees
// it: only a regular file is opened (nullopt and `error` set when it
// cannot be read). A path with a NUL byte or refused by pathAllowed names
// nothing.
bool ScriptFileExists(const std::string& path);
// Whether `path` itself exists: a symbolic link counts even when what it
// points to does not (del removes the link, never its target).
bool ScriptPathExists(const std::string& path);
std::optional<std::string> ReadScriptFile(const std::string& path, std::string& error);

// Empties the tables and clears the flags (tests run many scripts in one
// process).
void ResetState();

}  // namespace zvr
