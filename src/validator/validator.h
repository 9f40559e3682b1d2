// The validator: checks the statement tree before it runs.
#pragma once

#include "parser/ast.h"

namespace zvr {

// Reads .zivran/cache/AST.json and checks every statement against
// ValidatorVariables. Returns only when every statement passed.
void Validator();

// The top-level pass over an already-loaded tree.
void ValidateTree(const NodeList& nodes);

// The pass over a block body.
void reRunValidator(const NodeList& nodes);

}  // namespace zvr
