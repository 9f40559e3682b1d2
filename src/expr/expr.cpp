#include "expr/expr.h"

namespace zvr::expr {

struct Program {};

Result Evaluate(std::string_view, const VarTable&) { return Result{Value(), "evaluator: not built yet", false}; }

ProgramPtr Compile(std::string_view, std::string& error) {
  error = "evaluator: not built yet";
  return nullptr;
}

Result Run(const Program&, const VarTable&) { return Result{Value(), "evaluator: not built yet", false}; }

}  // namespace zvr::expr
