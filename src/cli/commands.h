// The command line: the command table, dispatch, help and completion.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parser/ast.h"

namespace zvr::cli {

struct Command {
  std::string_view use;  // first word is the name users type
  std::string_view shortText;
  std::string_view longText;  // empty: help shows the short text
  int exactArgs;              // -1: no rule
  int (*action)(const std::vector<std::string>& args);
  std::string_view alias = {};  // another name users may type; empty: none

  std::string_view name() const { return use.substr(0, use.find(' ')); }
};

// The root command's displayed name.
inline constexpr std::string_view kRootName = "./ZVR-CLI";

// Subcommands users can type, sorted by name as help lists them
// (check, completion, help, lsp, run, test, version).
const std::vector<Command>& Commands();

// Runs the command line (arguments after the program name) and returns
// the exit status. Throw and Check unwind to here.
int Main(const std::vector<std::string>& args);

// The line `--version` prints.
inline constexpr std::string_view kVersionLine = "ZVR-CLI v0.8 (Ember)\n";

// The front end that `run` and `check` share: lexer, parser, validator.
// Returns the checked tree; an error in the script prints its report and
// ends the run (status 1).
NodeList CheckScript(const std::string& path);

// The pipeline behind `run`: CheckScript, then the interpreter.
void RunScript(const std::string& path);

// Prints warnings (texts without line ends) on standard error, one a line.
void PrintWarnings(const std::vector<std::string>& warnings);
// Called by the program (not by tests that run the pipeline in-process):
// what a finished run still holds is left for the system to reclaim at
// exit instead of being freed piece by piece.
void LeaveMemoryAtExit();

// Shell completion scripts ("bash", "zsh", "fish", "powershell"); empty
// for another shell.
std::string CompletionScript(std::string_view shell);

}  // namespace zvr::cli
