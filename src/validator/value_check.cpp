// ValidateVal: does a declared value fit its declared type? The tests are
// made on the value's text form, so the float 5 (every number in the tree
// is a float) passes the int test like the text "5". The one exception: a
// float with a whole value in the 64-bit range is an int whatever its text
// form, so the literal 1000000 (a float that prints as 1e+06) is accepted.
#include <string>

#include "core/errors.h"
#include "validator/checks.h"
#include "validator/validator.h"

namespace zvr {
namespace {

// `value` is the declared value's text, the offending one.
[[noreturn]] void Mismatch(int64_t line, Styled expression, std::string_view what, const std::string& value) {
  NewError("TypeMismatch", line, std::move(expression), Cat("The following value was not ", what), true,
           std::string(typemismatch))
      .Throw(value);
}

}  // namespace

// Arithmetic ("none") and values taken from another variable ("IDENTIFIER")
// are not tested here: their values are only known when they are computed.
bool ValidateVal(std::string_view varType, const Value& varValue, int64_t line, std::string_view rawType) {
  const std::string text = TextForm(varValue);
  const bool fromVariable = rawType == "IDENTIFIER";
  const bool computed = rawType == "none" || fromVariable;
  if (varType == "int") {
    if (computed || WholeNumber(varValue)) return true;
    Mismatch(line, Cat("let x: int = ", Red, text, Reset, ";"), "an int", text);
  }
  if (varType == "string") {
    if (fromVariable || rawType == "STRING" || rawType == "FUNC" || rawType == "concat" || rawType == "TXT BLK")
      return true;
    Mismatch(line, Cat("let x: string = ", Red, text, Reset, ";"), "a string", text);
  }
  if (varType == "float") {
    if (computed || TextToFloat(text)) return true;
    Mismatch(line, Cat("let x: float = ", text, ";"), "a float", text);
  }
  if (varType == "bool") {
    if (fromVariable || text == "true" || text == "false") return true;
    Mismatch(line, Cat("let x: bool = ", text, ";"), "a boolean", text);
  }
  if (varType == "char") {
    // A char literal holds its character without quotes; a one-character
    // string literal is a char as well.
    if (fromVariable || rawType == "CHAR" || (rawType == "STRING" && IsOneCodePoint(text))) return true;
    Mismatch(line, Cat("let x: char = ", text, ";"), "a char", text);
  }
  return varType == "ord" || varType == "order";
}

}  // namespace zvr
