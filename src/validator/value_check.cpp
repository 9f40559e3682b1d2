// ValidateVal: does a declared value fit its declared type? The tests are
// made on the value's text form, so the float 5 (every number in the tree
// is a float) passes the int test like the text "5". The one exception: a float
// with a whole value in the 64-bit range is an int whatever its text form,
// so the literal 1000000 (a float that prints as 1e+06) is accepted.
#include <cmath>
#include <string>

#include "core/errors.h"
#include "validator/checks.h"
#include "validator/validator.h"

namespace zvr {
namespace {

// Exactly one well-formed UTF-8 sequence (one code point).
bool IsOneCodePoint(std::string_view s) {
  if (s.empty()) return false;
  auto c = static_cast<unsigned char>(s[0]);
  size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || s.size() != n) return false;
  uint32_t r = n == 1 ? c : c & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    auto cc = static_cast<unsigned char>(s[i]);
    if ((cc & 0xC0) != 0x80) return false;
    r = (r << 6) | (cc & 0x3F);
  }
  if (n == 3 && (r < 0x800 || (r >= 0xD800 && r <= 0xDFFF))) return false;
  if (n == 4 && (r < 0x10000 || r > 0x10FFFF)) return false;
  return true;
}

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
