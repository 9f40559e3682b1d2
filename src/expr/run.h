// The runner of compiled programs.
#pragma once

#include "core/vartable.h"
#include "expr/expr.h"
#include "expr/program.h"

namespace zvr::expr {

// Runs `prog` against `vars`; every failure is an error of the result.
Result Execute(const Program& prog, const VarTable& vars);

// The same through caller-held name slots (see RunSlots in expr.h).
const Value* ExecuteSlots(const Program& prog, const VarTable& vars, const Value** slots, Value& scratch,
                          std::string* error);

}  // namespace zvr::expr
