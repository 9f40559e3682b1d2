// Process-wide state shared by the stages: the two variable tables, the
// flags and the order element reference pattern.
#pragma once

#include <string_view>

#include "core/vartable.h"

namespace re2 {
class RE2;
}

namespace zvr {

extern VarTable InterpreterVariables;
extern VarTable ValidatorVariables;
extern bool breakFlag;
extern bool contFlag;
extern bool isBinary;

// An order element reference such as xs[0], my_list[12] or xs[i];.
inline constexpr std::string_view pat2 = R"(^([A-Za-z]+\_*?)+\[([0-9]+|\w)\];?$)";
const re2::RE2& re2();
bool IsOrderRef(std::string_view text);

// How deeply blocks (and the cache files that hold them) may nest. Deeper
// scripts end with an error instead of exhausting the stack.
inline constexpr int kMaxNesting = 1000;

// Empties the tables and clears the flags (tests run many scripts in one
// process).
void ResetState();

}  // namespace zvr
