// The expression evaluator: arithmetic, comparisons, logic and element
// references over script values and a variable table. It knows nothing of
// scripts, tokens or error boxes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/value.h"
#include "core/vartable.h"

namespace zvr::expr {

struct Program;  // the compiled form of one expression text
using ProgramPtr = std::shared_ptr<const Program>;

struct Result {
  Value value;        // the result when ok
  std::string error;  // the message when not ok
  bool ok = true;
};

// Evaluates `text` against `vars` in one step. Every failure, a malformed
// text included, is an error of this call.
Result Evaluate(std::string_view text, const VarTable& vars);

// Compiles `text` without a table: rejects malformed texts and operations
// that literal operands make invalid (1 + true, 5 % 0). nullptr and
// `error` set on failure.
ProgramPtr Compile(std::string_view text, std::string& error);

// Runs a compiled program against `vars` (only read, never changed).
Result Run(const Program& program, const VarTable& vars);

// Evaluate and Compile compile each distinct text once and keep it. These
// two do the same without keeping anything: for texts built from values,
// which rarely repeat ("5 + 1", "6 + 1", ...), and for measuring the
// compiler itself.
Result EvaluateUncached(std::string_view text, const VarTable& vars);
ProgramPtr CompileUncached(std::string_view text, std::string& error);

}  // namespace zvr::expr
