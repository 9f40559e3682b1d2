// The interactive session in a terminal: line editing, history and
// completion by libedit.
#pragma once

#include "repl/entries.h"
#include "repl/repl.h"

namespace zvr::repl {

// Reads entries at the prompt until Ctrl-D or .exit; returns 0.
int RunTerminal(Repl& repl, const Options& options);

}  // namespace zvr::repl
