#include "core/state.h"

#include <re2/re2.h>

#include "core/plain_match.h"

namespace zvr {

VarTable InterpreterVariables;
VarTable ValidatorVariables;
bool breakFlag = false;
bool contFlag = false;
bool isBinary = false;
Confinement confinement;

const re2::RE2& re2() {
  static const re2::RE2 compiled(re2::StringPiece(pat2.data(), pat2.size()));
  return compiled;
}

// The pattern is compiled only for callers that want it as a pattern; the
// test itself is the plain matcher (plain_match_test.cpp holds them equal).
bool IsOrderRef(std::string_view text) { return PlainOrderRef(text); }

void ResetState() {
  InterpreterVariables.clear();
  ValidatorVariables.clear();
  breakFlag = contFlag = isBinary = false;
}

}  // namespace zvr
