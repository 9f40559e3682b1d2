/*
 * Gives each operator its meaning over runtime values: arithmetic, ordering, equality, negation
 * and element reference, with the error text for each invalid combination. Integer +, - and * wrap
 * through unsigned arithmetic. Mixed int and float arithmetic goes through double, but comparisons
 * go through CompareIntFloat, so large integers are ordered exactly. Equal recurses through lists
 * and maps up to a fixed depth. Failures return false or nullptr with a message built from the
 * operand kinds and OpText.
 */
#include "expr/ops.h"

#include <cmath>
#include <cstdint>

namespace zvr::expr {

namespace {

// Values nest only through lists and maps built by the program; past this
// depth two containers are taken as unequal rather than risk the stack.
constexpr int kMaxEqualDepth = 200;

// Callers pass only numbers, so anything that is not an int is read as a float.
double ToDouble(const Value& v) { return v.isInt() ? static_cast<double>(v.asInt()) : v.asFloat(); }

}  // namespace

// Exact ordering of an integer and a non-NaN float: -1, 0 or 1. Converting
// the integer to a float instead would call 2^53 + 1 equal to 2^53.
int CompareIntFloat(int64_t i, double f) {
  // 2^63 is exact as a double and is one past INT64_MAX, so any f at or above it exceeds every
  // integer, and any f below -2^63 is under INT64_MIN.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (f >= kTwo63) return -1;
  if (f < -kTwo63) return 1;
  int64_t t = static_cast<int64_t>(f);  // in range: cut toward zero
  if (i != t) return i < t ? -1 : 1;
  // Example: i = 3, f = 3.5 gives t = 3 and frac 0.5, so -1; i = -3, f = -3.5 gives t = -3 and
  // frac -0.5, so 1.
  double frac = f - static_cast<double>(t);  // exact: t is f without its fraction
  return frac > 0 ? -1 : frac < 0 ? 1 : 0;
}

namespace {

// -1, 0 or 1 for two numbers; false when one is NaN (every ordering fails).
bool CompareNumbers(const Value& a, const Value& b, int& c) {
  if (a.isInt() && b.isInt()) {
    c = a.asInt() < b.asInt() ? -1 : a.asInt() > b.asInt() ? 1 : 0;
    return true;
  }
  if (a.isFloat() && b.isFloat()) {
    double x = a.asFloat(), y = b.asFloat();
    if (std::isnan(x) || std::isnan(y)) return false;
    c = x < y ? -1 : x > y ? 1 : 0;
    return true;
  }
  // Here a is an int and b is a float.
  if (a.isInt()) {
    if (std::isnan(b.asFloat())) return false;
    c = CompareIntFloat(a.asInt(), b.asFloat());
    return true;
  }
  if (std::isnan(a.asFloat())) return false;
  // Here the int is b, so the sign is flipped to give a's order relative to b.
  c = -CompareIntFloat(b.asInt(), a.asFloat());
  return true;
}

bool EqualAt(const Value& a, const Value& b, int depth) {
  // Numbers are checked before kinds so that 5 == 5.0 holds; a NaN makes CompareNumbers fail, so
  // NaN never equals anything, itself included.
  if (a.isNumber() && b.isNumber()) {
    int c = 0;
    return CompareNumbers(a, b, c) && c == 0;
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Nil: return true;
    case Kind::Bool: return a.asBool() == b.asBool();
    case Kind::Str: return a.str() == b.str();
    case Kind::List: {
      // The same list object is equal to itself without walking it, whatever its depth.
      if (a.listPtr() == b.listPtr()) return true;
      if (depth >= kMaxEqualDepth || a.list().size() != b.list().size()) return false;
      for (size_t i = 0; i < a.list().size(); ++i)
        if (!EqualAt(a.list()[i], b.list()[i], depth + 1)) return false;
      return true;
    }
    case Kind::Map: {
      if (&a.map() == &b.map()) return true;
      if (depth >= kMaxEqualDepth || a.map().size() != b.map().size()) return false;
      // Entries are paired by position, so two equal maps must iterate their keys in the same
      // order.
      for (auto x = a.map().begin(), y = b.map().begin(); x != a.map().end(); ++x, ++y)
        if (x->first != y->first || !EqualAt(x->second, y->second, depth + 1)) return false;
      return true;
    }
    default: return false;  // numbers were handled above
  }
}

// Produces "invalid operation: " followed by the two kind names around the operator, with an
// optional reason in parentheses.
std::string KindsMessage(Op op, const Value& a, const Value& b, std::string_view why = {}) {
  std::string m = "invalid operation: ";
  m += KindName(a.kind());
  m += ' ';
  m += OpText(op);
  m += ' ';
  m += KindName(b.kind());
  if (!why.empty()) {
    m += " (";
    m += why;
    m += ')';
  }
  return m;
}

std::string IndexMessage(const Value& base, const Value& index, std::string_view why) {
  std::string m = "invalid operation: ";
  m += KindName(base.kind());
  m += '[';
  m += KindName(index.kind());
  m += "] (";
  m += why;
  m += ')';
  return m;
}

}  // namespace

std::string_view OpText(Op op) {
  switch (op) {
    case Op::Index: return "[]";
    case Op::Neg: return "-";
    case Op::Not: return "!";
    case Op::Or: return "||";
    case Op::And: return "&&";
    case Op::Eq: return "==";
    case Op::Ne: return "!=";
    case Op::Lt: return "<";
    case Op::Gt: return ">";
    case Op::Le: return "<=";
    case Op::Ge: return ">=";
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Mod: return "%";
    case Op::Pow: return "**";
    case Op::Const:
    case Op::Name: break;
  }
  return "?";
}

bool Equal(const Value& a, const Value& b) { return EqualAt(a, b, 0); }

// Each case breaks out when the kinds do not fit, which falls through to the generic kinds message
// at the end.
bool ApplyBinaryAny(Op op, const Value& a, const Value& b, Value& out, std::string* msg) {
  switch (op) {
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
      if (a.isInt() && b.isInt()) {
        // Unsigned arithmetic wraps on overflow without undefined behaviour.
        uint64_t x = static_cast<uint64_t>(a.asInt()), y = static_cast<uint64_t>(b.asInt());
        // Example: 9223372036854775807 + 1 wraps to INT64_MIN.
        uint64_t r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
        out.v = static_cast<int64_t>(r);
        return true;
      }
      if (a.isNumber() && b.isNumber()) {
        // Mixed int and float: the int is converted to double, which can round above 2^53.
        double x = ToDouble(a), y = ToDouble(b);
        out.v = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
        return true;
      }
      if (op == Op::Add && a.isStr() && b.isStr()) {
        std::string s;
        s.reserve(a.str().size() + b.str().size());
        s += a.str();
        s += b.str();
        out.v = std::move(s);
        return true;
      }
      break;
    case Op::Div:
      if (a.isNumber() && b.isNumber()) {
        out.v = ToDouble(a) / ToDouble(b);  // IEEE: +Inf, -Inf or NaN on a zero divisor
        return true;
      }
      break;
    case Op::Mod:
      if (a.isInt() && b.isInt()) {
        int64_t x = a.asInt(), y = b.asInt();
        if (y == 0) {
          if (msg) *msg = KindsMessage(op, a, b, "remainder by zero");
          return false;
        }
        // Any x % -1 is 0. C++ % truncates, so the sign follows the dividend: -7 % 3 is -1 and 7 %
        // -3 is 1.
        out.v = y == -1 ? int64_t{0} : x % y;  // INT64_MIN % -1 would trap
        return true;
      }
      break;
    case Op::Pow:
      if (a.isNumber() && b.isNumber()) {
        out.v = std::pow(ToDouble(a), ToDouble(b));
        return true;
      }
      break;
    case Op::Eq: out.v = Equal(a, b); return true;
    case Op::Ne: out.v = !Equal(a, b); return true;
    case Op::Lt:
    case Op::Gt:
    case Op::Le:
    case Op::Ge: {
      int c = 0;
      if (a.isNumber() && b.isNumber()) {
        if (!CompareNumbers(a, b, c)) {
          out.v = false;  // NaN is unordered
          return true;
        }
      } else if (a.isStr() && b.isStr()) {
        c = a.str().compare(b.str());  // byte order: char_traits compares as unsigned
      } else {
        break;
      }
      // c only carries its sign. For example, Le with c = 0 gives true.
      out.v = op == Op::Lt ? c < 0 : op == Op::Gt ? c > 0 : op == Op::Le ? c <= 0 : c >= 0;
      return true;
    }
    default: break;
  }
  if (msg) *msg = KindsMessage(op, a, b);
  return false;
}

bool ApplyUnary(Op op, const Value& a, Value& out, std::string& msg) {
  if (op == Op::Neg) {
    if (a.isInt()) {
      // Negating through unsigned makes -INT64_MIN wrap back to INT64_MIN instead of overflowing.
      out.v = static_cast<int64_t>(0 - static_cast<uint64_t>(a.asInt()));
      return true;
    }
    if (a.isFloat()) {
      out.v = -a.asFloat();
      return true;
    }
  } else if (a.isBool()) {
    out.v = !a.asBool();
    return true;
  }
  // The operator is put directly before the kind name, with no space between them.
  msg = "invalid operation: ";
  msg += OpText(op);
  msg += KindName(a.kind());
  return false;
}

// Accepts ints, strings and floats that truncate into int64 range. NaN fails both comparisons, so
// it is rejected.
bool UsableIndex(const Value& index) {
  if (index.isInt() || index.isStr()) return true;
  if (!index.isFloat()) return false;
  double f = index.asFloat();
  return f >= -9223372036854775808.0 && f < 9223372036854775808.0;  // false for NaN too
}

const Value* ApplyIndex(const Value& base, const Value& index, std::string& msg) {
  if (base.isMap()) {
    if (!index.isStr()) {
      msg = IndexMessage(base, index, "a map key must be a string");
      return nullptr;
    }
    auto it = base.map().find(index.str());
    // A missing key yields the shared kNilValue, so the result must never be written through.
    return it == base.map().end() ? &kNilValue : &it->second;
  }
  if (!base.isList()) {
    msg = IndexMessage(base, index, "only a list or a map has elements");
    return nullptr;
  }
  if (!index.isNumber()) {
    msg = IndexMessage(base, index, "a list index must be a number");
    return nullptr;
  }
  const List& list = base.list();
  const auto size = static_cast<int64_t>(list.size());
  bool ok = UsableIndex(index);
  int64_t i = 0;
  if (ok) {
    // Example: with three elements, -1.5 cuts to -1, and -1 + 3 gives index 2.
    i = index.isInt() ? index.asInt() : static_cast<int64_t>(index.asFloat());  // floats cut toward zero
    if (i < 0) i += size;  // from the end; no overflow, i is negative
    ok = i >= 0 && i < size;
  }
  if (!ok) {
    std::string why = "index ";
    AppendText(why, index);
    why += " out of range for length ";
    why += std::to_string(size);
    msg = IndexMessage(base, index, why);
    return nullptr;
  }
  // The pointer refers into base's list and stays valid only while that list lives.
  return &list[static_cast<size_t>(i)];
}

// Uses only the left operand's kind, because && and || reject a non-bool left side before the
// right side is evaluated.
std::string LogicError(Op op, const Value& left) {
  std::string m = "invalid operation: ";
  m += KindName(left.kind());
  m += ' ';
  m += OpText(op);
  m += " (the left operand must be bool)";
  return m;
}

}  // namespace zvr::expr
