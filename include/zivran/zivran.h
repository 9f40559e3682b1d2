// Zivran as a library: an engine runs scripts in a session of its own.
//
//   zvr::EngineOptions opts;
//   zvr::Engine engine(opts);
//   zvr::Result r = engine.Run("let x: int = 5;\noutput x;\n", "demo.zvr");
//   // r.status == 0, r.output == "5\n"
//
// Variables live on in the engine from one Run to the next. Engines share
// nothing: two may run at the same time on two threads. An engine never
// ends the process, installs no signal handler and reads nothing from the
// terminal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvr {

struct EngineOptions {
  // Where relative paths of read, write, append and del resolve; "" is the
  // current directory.
  std::string base_dir;
  // true: what a run prints (its output and the error box) is collected in
  // Result::output; false: it goes to standard output.
  bool capture_output = true;
  // Boxes and messages with colour sequences.
  bool colour = false;
  // Where a run leaves its cache files (Tokens.json, AST.json), made when
  // missing; "" writes none. The command line uses ".zivran/cache". A
  // relative path resolves against the current directory.
  std::string cache_dir;
  // Permission bits cleared from files a script creates, as a umask.
  mode_t umask = 022;
  // Called after the binary-file warning to wait for a key; none: no wait.
  std::function<void()> key_wait;
  // When set, what a run prints goes here as it is printed, piece by
  // piece, and capture_output is not looked at: for a host that shows
  // output as it comes, such as an interactive prompt.
  std::function<void(std::string_view)> output;
  // Confinement for a host that runs scripts it does not trust. A path
  // that path_allowed refuses is treated like a name the system rejects,
  // in read, write, append and del alike. before_statement is called
  // before every statement a run executes; it may stop the run by calling
  // Interrupt().
  bool (*path_allowed)(std::string_view path) = nullptr;
  void (*before_statement)() = nullptr;
};

enum class Severity { Error, Warning };

// Where a diagnostic is about: the offending bytes (the unknown name, the
// bad value, the token a statement cannot take) when they are known, and
// then `line` is the line they stand on; otherwise column and length are
// 0 and `line` is the line the report names.
struct Diagnostic {
  int line = 0;    // 1-based; 0 where unknown
  int column = 0;  // 1-based, in bytes; 0 where unknown
  int length = 0;  // in bytes; 0 where unknown
  Severity severity = Severity::Error;
  // For an error box its name (e.g. "VariableNotFound"); "evaluator" for
  // the evaluator's message, "fatal" for a failure of the environment,
  // "interrupted" for a run stopped by Interrupt, "warning" for warnings.
  std::string code;
  std::string message;  // plain text, without colour
};

struct Result {
  int status = 0;      // 0 ran (or is valid), 1 script error, 2 environment failure
  std::string output;  // with capture_output: what would go to standard output
  std::vector<Diagnostic> diagnostics;
};

struct Variable {
  std::string name;
  // As its latest declaration that ran gave it (int, float, bool, string,
  // char, order; int for a repeat iterator), or "" when it holds nothing.
  std::string type;
  std::string value;  // as output prints it, without colour
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Lexes, parses, validates and runs `source` (`name` names it in
  // messages). Variables declared persist in the engine; after an error
  // the engine stays usable.
  Result Run(std::string_view source, std::string_view name = "script.zvr");
  // Lexes, parses and validates `source` against the engine's current
  // variables; runs nothing and changes nothing.
  Result Check(std::string_view source, std::string_view name = "script.zvr");
  // Whether `source` ends too early to be run as it stands: inside a
  // block without its "}", a text block, a block comment, or a statement
  // whose next token would come after the end (as after a line ending in
  // "="). More lines may complete it. Lexes and parses only: it runs and
  // changes nothing.
  bool Incomplete(std::string_view source);
  // An entry that holds no statement but is an expression (x * 2, x > 3,
  // "a" + s) is evaluated by the expression evaluator against the
  // variables, as a condition is, and its value printed as output prints
  // it; when the evaluator refuses it, its message is printed and the
  // status is 1. For any other entry: nullopt, and nothing is printed.
  std::optional<Result> Evaluate(std::string_view entry);
  // Safe from another thread or a signal handler: the running Run stops
  // at its next statement with status 1 and an "interrupted" diagnostic.
  void Interrupt();
  // The variables in order of first declaration (within one script, in
  // the order their declarations stand in it).
  std::vector<Variable> Variables() const;
  // Forgets every variable.
  void Reset();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zvr
