// The command line: the command table, dispatch, help and completion.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "core/cache_file.h"
#include "core/errors.h"
#include "core/worker.h"
#include "engine/front.h"
#include "lexer/warnings.h"
#include "parser/ast.h"

namespace zvr::cli {

struct Command {
  std::string_view use;  // first word is the name users type
  std::string_view shortText;
  std::string_view longText;  // empty: help shows the short text
  int exactArgs;              // -1: no rule
  int (*action)(const std::vector<std::string>& args);
  std::string_view alias = {};  // another name users may type; empty: none
  // Flags of its own, each with its help text; they reach the action
  // among its arguments, in the order given.
  std::vector<std::pair<std::string_view, std::string_view>> flags = {};

  std::string_view name() const { return use.substr(0, use.find(' ')); }
};

// The root command's displayed name.
inline constexpr std::string_view kRootName = "./ZVR-CLI";

// Subcommands users can type, sorted by name as help lists them
// (check, completion, fmt, help, lsp, repl, run, test, version).
std::span<const Command> Commands();

// How the program was started: chosen once by main, before any command.
struct HostSetup {
  bool colour = true;  // NO_COLOR unset or empty
  mode_t umask = 022;  // the process's, read once
};

// Runs the command line (arguments after the program name) and returns
// the exit status. Reports of the stages unwind to here and are drawn.
int Main(const std::vector<std::string>& args, const HostSetup& setup = {});

// The line `--version` prints.
inline constexpr std::string_view kVersionLine = "ZVR-CLI v0.8 (Ember)\n";

// `run` (execute) and `check` (lex, parse and validate only) of the script
// at `path` ("-": standard input): warnings on standard error, the script's
// output and any error report drawn, the cache files written. Returns the
// exit status.
int RunScript(const std::string& path, bool execute, const HostSetup& setup);

// Readies the heap for the stages of the script at `path`: memory they
// free is kept for the next stage. Once per process; later calls do
// nothing.
void PrepareHeap(const std::string& path);

// The run's record for people: .zivran/cache/Tokens.json and AST.json.
// A big script's files are written on a thread of their own while the
// stages go on: the tokens as the lexer fills each piece, the tree while
// the validator checks it (unless the script has file functions, whose
// checks might read the file). Either is done, or the run has ended with
// its failure, before anything of the script runs.
class FileCache : public CacheSink {
 public:
  FileCache();
  ~FileCache() override;
  void Tokens(const std::vector<Token>& tokens) override;
  void Tokens(const TokenRun& tokens) override;
  void Tree(const NodeList& tree) override;
  bool TakesPieces(size_t bytes) override;
  void TokenPiece(std::span<Token> piece) override;
  bool WritesTreeLater(const NodeList& tree) override;
  void Settle() override;

  // Below this many bytes of script, starting a thread costs more than
  // it saves.
  static constexpr size_t kBackgroundBytes = 128 << 10;

 private:
  struct Stream;
  json::CacheFolder folder_;
  std::unique_ptr<Stream> stream_;  // the token file, piece by piece
  bool treeLater_ = false;
  std::unique_ptr<Worker> worker_;  // last: stopped before the rest goes
};

// Draws a report where the command line shows it and returns its status.
int ShowReport(const ErrorReport& e, const HostSetup& setup);

// Prints warnings on standard error, one a line.
void PrintWarnings(const std::vector<Warning>& warnings);
// Called by the program (not by tests that run the pipeline in-process):
// what a finished run still holds is left for the system to reclaim at
// exit instead of being freed piece by piece.
void LeaveMemoryAtExit();

// `fmt [-w | --check] FILE...`: prints the one formatted script, rewrites
// each file that changes (-w), or names them (--check, exit status 1 when
// any would change). A script the lexer or parser refuses gets the report
// `check` gives and is not written. `usage` is shown on a misuse.
int FmtCommand(const std::vector<std::string>& args, const HostSetup& setup, const std::string& usage);

// Replaces the file at `path` (a link: the file it names) by `text`: a new
// file in the same directory, with the old one's mode, renamed over it.
// False, with `error` set and the old file as it was, on a failure.
bool ReplaceFile(const std::string& path, std::string_view text, std::string& error);

// Shell completion scripts ("bash", "zsh", "fish", "powershell"); empty
// for another shell.
std::string CompletionScript(std::string_view shell);

}  // namespace zvr::cli
