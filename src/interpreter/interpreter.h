// The interpreter: runs the statement tree.
#pragma once

#include <sys/types.h>

#include "parser/ast.h"

namespace zvr {

// What the host hands a run, read once when it starts.
struct RunOptions {
  // The process's file-creation mask: write() gives a new file 0666 less
  // it, and permissions a script gives are applied exactly despite it.
  mode_t umask = 022;
};

// Runs a top-level tree against InterpreterVariables. Each node is prepared once (its
// texts compiled) and the plan kept in the node; blocks nested deeper than
// kMaxNesting are a fatal error before anything runs.
void RunTree(NodeList& nodes, const RunOptions& options);

// Runs a block body on its own (outside any loop, so break and continue
// in it do nothing). Blocks inside running trees use the same statement
// loop internally.
void reRunInterpreter(NodeList& nodes, const RunOptions& options);

}  // namespace zvr
