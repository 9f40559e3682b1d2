// The validator: checks the statement tree before it runs.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/session.h"
#include "core/value.h"
#include "parser/ast.h"

namespace zvr {

// The top-level pass: checks every statement against the session's
// ValidatorVariables. Returns only when every statement passed; the first
// problem throws its ErrorReport.
void ValidateTree(Session& s, const NodeList& nodes);

// The pass over a block body `depth` blocks deep (1: directly inside a
// top-level block).
void reRunValidator(Session& s, const NodeList& nodes, int depth = 1);

// Whether a declared value fits its declared type. `rawType` is the
// declaration's meta raw_type. A value that does not fit ends the run with
// a TypeMismatch box; false (without a box) means the type word is none of
// the seven known types.
bool ValidateVal(std::string_view varType, const Value& varValue, int64_t line, std::string_view rawType);

}  // namespace zvr
