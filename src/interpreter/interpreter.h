// The interpreter: runs the statement tree.
#pragma once

#include "core/session.h"
#include "parser/ast.h"

namespace zvr {

// Runs a top-level tree against InterpreterVariables. Each node is prepared once (its
// texts compiled) and the plan kept in the node; blocks nested deeper than
// kMaxNesting are a fatal error before anything runs.
void RunTree(Session& s, NodeList& nodes);

// Runs a block body on its own (outside any loop, so break and continue
// in it do nothing). Blocks inside running trees use the same statement
// loop internally.
void reRunInterpreter(Session& s, NodeList& nodes);

}  // namespace zvr
