// The compile-time check: operations that their constant operands already
// make invalid, found without a table.
#pragma once

#include "expr/program.h"

namespace zvr::expr {

// True when no operation is doomed by its constant operands; otherwise
// false with `fault` naming the first such operation.
bool CheckConstants(const Program& program, Fault& fault);

}  // namespace zvr::expr
