// The interpreter: runs the statement tree.
#pragma once

#include <functional>
#include <string>

#include "core/session.h"
#include "parser/ast.h"

namespace zvr {

// Runs a top-level tree against InterpreterVariables. Each node is prepared once (its
// texts compiled) and the plan kept in the node; blocks nested deeper than
// kMaxNesting are a fatal error before anything runs.
void RunTree(Session& s, NodeList& nodes);

// RunTree for a tree that runs once: each top-level statement is prepared
// just before it runs and emptied right after (its plan and what the
// node holds go; it stays an OtherNode), so a big script never holds the
// plans of all its statements at once. DeclarationsRun tells nothing of
// such a run.
void RunTreeOnce(Session& s, NodeList& nodes);

// Runs a block body on its own (outside any loop, so break and continue
// in it do nothing). Blocks inside running trees use the same statement
// loop internally.
void reRunInterpreter(Session& s, NodeList& nodes);

// After RunTree, however it ended: `f` gets the name and declared type of
// every declaration of `nodes` that stored a value in that run ("int" for
// a repeat iterator that counted), in the order they stand in the tree,
// block bodies in place.
using DeclaredFn = std::function<void(const std::string& name, const std::string& type)>;
void DeclarationsRun(const Session& s, const NodeList& nodes, const DeclaredFn& f);

}  // namespace zvr
