// The command line: the command table, dispatch, help and completion.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zvr::cli {

struct Command {
  std::string_view use;  // first word is the name users type
  std::string_view shortText;
  std::string_view longText;  // empty: help shows the short text
  int exactArgs;              // -1: no rule
  int (*action)(const std::vector<std::string>& args);

  std::string_view name() const { return use.substr(0, use.find(' ')); }
};

// The root command's displayed name.
inline constexpr std::string_view kRootName = "./ZVR-CLI";

// Subcommands users can type, sorted by name as help lists them
// (completion, help, run, test, version).
const std::vector<Command>& Commands();

// Runs the command line (arguments after the program name) and returns
// the exit status. Throw and Check unwind to here.
int Main(const std::vector<std::string>& args);

// The pipeline behind `run`: lexer, parser, validator, interpreter.
void RunScript(const std::string& path);

// Called by the program (not by tests that run the pipeline in-process):
// what a finished run still holds is left for the system to reclaim at
// exit instead of being freed piece by piece.
void LeaveMemoryAtExit();

// Shell completion scripts ("bash", "zsh", "fish", "powershell"); empty
// for another shell.
std::string CompletionScript(std::string_view shell);

}  // namespace zvr::cli
