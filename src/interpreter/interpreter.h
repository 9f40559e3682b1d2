// The interpreter: runs the statement tree.
#pragma once

#include "parser/ast.h"

namespace zvr {

// Reads .zivran/cache/AST.json and runs it against InterpreterVariables.
void Interpreter();

// Runs an already-loaded top-level tree.
void RunTree(NodeList& nodes);

// Runs a block body.
void reRunInterpreter(NodeList& nodes);

}  // namespace zvr
