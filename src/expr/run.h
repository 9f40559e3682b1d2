// The runner of compiled programs.
#pragma once

#include "core/vartable.h"
#include "expr/expr.h"
#include "expr/program.h"

namespace zvr::expr {

// Runs `prog` against `vars`; every failure is an error of the result.
Result Execute(const Program& prog, const VarTable& vars);

}  // namespace zvr::expr
