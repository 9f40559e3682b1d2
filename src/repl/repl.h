// `ZVR-CLI repl`: the interactive session. In a terminal (standard input
// and output both terminals) it edits lines with history and completion;
// otherwise it runs the entries it reads, without prompts.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace zvr::repl {

struct Options {
  bool colour = true;  // NO_COLOR unset or empty
  mode_t umask = 022;
  std::string_view versionLine;  // without its line end
};

// Runs the session to its end and returns the exit status: in a terminal
// 0 (unless standard output failed); otherwise 0 when every entry
// succeeded, else 1. Replaces the SIGINT handling for its lifetime.
int RunSession(const Options& options);

}  // namespace zvr::repl
