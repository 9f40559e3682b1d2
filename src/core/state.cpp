#include "core/state.h"

#include <re2/re2.h>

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

bool IsOrderRef(std::string_view text) {
  return re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re2());
}

void ResetState() {
  InterpreterVariables.clear();
  ValidatorVariables.clear();
  breakFlag = contFlag = isBinary = false;
}

}  // namespace zvr
