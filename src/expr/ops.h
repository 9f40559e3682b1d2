// What each operator does with the kinds of its operands: the runner and
// the constant check share these, so both report the same messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/value.h"
#include "expr/program.h"

namespace zvr::expr {

// The value of every absent name and missing map entry.
inline const Value kNilValue{};

// The operator as messages show it ("+", "&&", "[]").
std::string_view OpText(Op op);

// Arithmetic and comparisons (everything binary but && and ||). Writes the
// result to `out`, which must not be `a` or `b`; false when the kinds (or
// a zero remainder divisor) make the operation invalid, with the message in
// `*msg` unless `msg` is null (asking only whether the operation works).
bool ApplyBinaryAny(Op op, const Value& a, const Value& b, Value& out, std::string* msg);

// The same, with the common cases inline: two integers or two floats under
// arithmetic or a comparison, as loop conditions and counters have them.
inline bool ApplyBinary(Op op, const Value& a, const Value& b, Value& out, std::string* msg) {
  if (a.isInt() && b.isInt()) {
    // Unsigned arithmetic wraps on overflow without undefined behaviour.
    const int64_t x = a.asInt(), y = b.asInt();
    const uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
    switch (op) {
      case Op::Add: out.v = static_cast<int64_t>(ux + uy); return true;
      case Op::Sub: out.v = static_cast<int64_t>(ux - uy); return true;
      case Op::Mul: out.v = static_cast<int64_t>(ux * uy); return true;
      case Op::Div: out.v = static_cast<double>(x) / static_cast<double>(y); return true;
      case Op::Eq: out.v = x == y; return true;
      case Op::Ne: out.v = x != y; return true;
      case Op::Lt: out.v = x < y; return true;
      case Op::Gt: out.v = x > y; return true;
      case Op::Le: out.v = x <= y; return true;
      case Op::Ge: out.v = x >= y; return true;
      default: break;
    }
  } else if (a.isFloat() && b.isFloat()) {
    // IEEE comparisons are false with a NaN, as the language wants.
    const double x = a.asFloat(), y = b.asFloat();
    switch (op) {
      case Op::Add: out.v = x + y; return true;
      case Op::Sub: out.v = x - y; return true;
      case Op::Mul: out.v = x * y; return true;
      case Op::Div: out.v = x / y; return true;
      case Op::Eq: out.v = x == y; return true;
      case Op::Ne: out.v = x != y; return true;
      case Op::Lt: out.v = x < y; return true;
      case Op::Gt: out.v = x > y; return true;
      case Op::Le: out.v = x <= y; return true;
      case Op::Ge: out.v = x >= y; return true;
      default: break;
    }
  }
  return ApplyBinaryAny(op, a, b, out, msg);
}

// Unary minus and negation.
bool ApplyUnary(Op op, const Value& a, Value& out, std::string& msg);

// Element reference: the list element or map entry (kNilValue for a missing
// key), or nullptr and `msg` set.
const Value* ApplyIndex(const Value& base, const Value& index, std::string& msg);

// Whether a value of this kind could index some list or map; used to reject
// constant indexes that no base accepts.
bool UsableIndex(const Value& index);

// The message for a non-boolean left operand of && or ||.
std::string LogicError(Op op, const Value& left);

// Exact ordering of an integer and a non-NaN float: -1, 0 or 1.
int CompareIntFloat(int64_t i, double f);

// == as the language defines it: never fails, numbers by value across int
// and float, lists element by element.
bool Equal(const Value& a, const Value& b);

}  // namespace zvr::expr
