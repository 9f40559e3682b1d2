// The parser: an expression text to its compiled form.
#pragma once

#include <memory>
#include <string_view>

#include "expr/program.h"

namespace zvr::expr {

// Reads `text` into a program; nullptr and `fault` set when the text is not
// a well-formed expression (or nests deeper than the limits).
std::shared_ptr<Program> Parse(std::string_view text, Fault& fault);

}  // namespace zvr::expr
