// The scalar runner: programs over numbers and truth values computed in
// plain machine words, without building a Value per step. Loop conditions
// and counters are nearly always of this kind. Anything else (a text, a
// list, an absent name, an operation that fails) hands the program back to
// the full runner, which gives the exact result or message; nothing here
// has side effects, so running it again from the start is safe.
#include <cmath>

#include "expr/expr.h"
#include "expr/ops.h"
#include "expr/program.h"

namespace zvr::expr {

namespace {

bool Load(const Value& v, Scalar& out) {
  switch (v.kind()) {
    case Kind::Int:
      out.kind = Scalar::Int;
      out.i = v.asInt();
      return true;
    case Kind::Float:
      out.kind = Scalar::Float;
      out.d = v.asFloat();
      return true;
    case Kind::Bool:
      out.kind = Scalar::Bool;
      out.b = v.asBool();
      return true;
    default: return false;
  }
}

double AsDouble(const Scalar& s) { return s.kind == Scalar::Int ? static_cast<double>(s.i) : s.d; }

void SetBool(Scalar& out, bool b) {
  out.kind = Scalar::Bool;
  out.b = b;
}

void SetFloat(Scalar& out, double d) {
  out.kind = Scalar::Float;
  out.d = d;
}

void SetInt(Scalar& out, int64_t i) {
  out.kind = Scalar::Int;
  out.i = i;
}

// Ordering of two numbers as the full runner has it: -1, 0 or 1, false
// when a NaN makes them unordered.
bool Order(const Scalar& a, const Scalar& b, int& c) {
  if (a.kind == Scalar::Int && b.kind == Scalar::Int) {
    c = a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    return true;
  }
  if (a.kind == Scalar::Float && b.kind == Scalar::Float) {
    if (std::isnan(a.d) || std::isnan(b.d)) return false;
    c = a.d < b.d ? -1 : a.d > b.d ? 1 : 0;
    return true;
  }
  if (a.kind == Scalar::Int) {
    if (std::isnan(b.d)) return false;
    c = CompareIntFloat(a.i, b.d);
    return true;
  }
  if (std::isnan(a.d)) return false;
  c = -CompareIntFloat(b.i, a.d);
  return true;
}

bool Binary(Op op, const Scalar& a, const Scalar& b, Scalar& out) {
  const bool aBool = a.kind == Scalar::Bool, bBool = b.kind == Scalar::Bool;
  if (aBool || bBool) {
    // Truth values only compare for (in)equality; with a number they are
    // never equal.
    bool same = aBool && bBool && a.b == b.b;
    if (op == Op::Eq) return SetBool(out, same), true;
    if (op == Op::Ne) return SetBool(out, !same), true;
    return false;
  }
  if (a.kind == Scalar::Int && b.kind == Scalar::Int) {
    // Unsigned arithmetic wraps on overflow without undefined behaviour.
    const uint64_t x = static_cast<uint64_t>(a.i), y = static_cast<uint64_t>(b.i);
    switch (op) {
      case Op::Add: return SetInt(out, static_cast<int64_t>(x + y)), true;
      case Op::Sub: return SetInt(out, static_cast<int64_t>(x - y)), true;
      case Op::Mul: return SetInt(out, static_cast<int64_t>(x * y)), true;
      case Op::Mod:
        if (b.i == 0) return false;  // the full runner reports it
        return SetInt(out, b.i == -1 ? int64_t{0} : a.i % b.i), true;
      default: break;
    }
  }
  switch (op) {
    case Op::Add: return SetFloat(out, AsDouble(a) + AsDouble(b)), true;
    case Op::Sub: return SetFloat(out, AsDouble(a) - AsDouble(b)), true;
    case Op::Mul: return SetFloat(out, AsDouble(a) * AsDouble(b)), true;
    case Op::Div: return SetFloat(out, AsDouble(a) / AsDouble(b)), true;
    case Op::Pow: return SetFloat(out, std::pow(AsDouble(a), AsDouble(b))), true;
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Gt:
    case Op::Le:
    case Op::Ge: {
      int c = 0;
      if (!Order(a, b, c)) return SetBool(out, op == Op::Ne), true;  // NaN: unequal, unordered
      bool r = op == Op::Eq   ? c == 0
               : op == Op::Ne ? c != 0
               : op == Op::Lt ? c < 0
               : op == Op::Gt ? c > 0
               : op == Op::Le ? c <= 0
                              : c >= 0;
      return SetBool(out, r), true;
    }
    default: return false;  // % on floats and the rest: the full runner's error
  }
}

struct Ctx {
  const Program& prog;
  const VarTable& vars;
  const Value** slots;
};

// A constant or a name without a call; nullptr for other nodes and for
// absent names.
inline const Value* Leaf(const Ctx& c, const Node& n) {
  if (n.op == Op::Const) return &c.prog.consts[n.a];
  if (n.op != Op::Name) return nullptr;
  const Value* v = c.slots[n.a];
  if (!v) {
    v = Lookup(c.vars, c.prog.names[n.a]);
    if (v) c.slots[n.a] = v;
  }
  return v;
}

// Two integers, as counters and their limits are: the result, or false to
// take the general way.
inline bool IntPair(Op op, int64_t x, int64_t y, Scalar& out) {
  const uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
  switch (op) {
    case Op::Add:
      out.kind = Scalar::Int;
      out.i = static_cast<int64_t>(ux + uy);
      return true;
    case Op::Sub:
      out.kind = Scalar::Int;
      out.i = static_cast<int64_t>(ux - uy);
      return true;
    case Op::Mul:
      out.kind = Scalar::Int;
      out.i = static_cast<int64_t>(ux * uy);
      return true;
    case Op::Lt:
      out.kind = Scalar::Bool;
      out.b = x < y;
      return true;
    case Op::Gt:
      out.kind = Scalar::Bool;
      out.b = x > y;
      return true;
    case Op::Le:
      out.kind = Scalar::Bool;
      out.b = x <= y;
      return true;
    case Op::Ge:
      out.kind = Scalar::Bool;
      out.b = x >= y;
      return true;
    case Op::Eq:
      out.kind = Scalar::Bool;
      out.b = x == y;
      return true;
    case Op::Ne:
      out.kind = Scalar::Bool;
      out.b = x != y;
      return true;
    default: return false;
  }
}

// Recursion is bounded by the tree height limit of the parser. Kept out
// of line so the quick path of RunScalar stays small.
[[gnu::noinline]] bool Eval(const Ctx& c, uint32_t i, Scalar& out) {
  const Node& n = c.prog.nodes[i];
  switch (n.op) {
    case Op::Const: return Load(c.prog.consts[n.a], out);
    case Op::Name: {
      const Value* v = c.slots[n.a];
      if (!v) {
        v = Lookup(c.vars, c.prog.names[n.a]);
        if (!v) return false;
        c.slots[n.a] = v;
      }
      return Load(*v, out);
    }
    case Op::Index: return false;
    case Op::Neg: {
      if (!Eval(c, n.a, out)) return false;
      if (out.kind == Scalar::Int) return SetInt(out, static_cast<int64_t>(0 - static_cast<uint64_t>(out.i))), true;
      if (out.kind == Scalar::Float) return SetFloat(out, -out.d), true;
      return false;
    }
    case Op::Not: {
      if (!Eval(c, n.a, out) || out.kind != Scalar::Bool) return false;
      out.b = !out.b;
      return true;
    }
    case Op::And:
    case Op::Or: {
      if (!Eval(c, n.a, out) || out.kind != Scalar::Bool) return false;
      if (out.b == (n.op == Op::Or)) return true;  // the left operand decides
      return Eval(c, n.b, out);                    // the right operand as it is
    }
    default: {
      const Value* x = Leaf(c, c.prog.nodes[n.a]);
      const Value* y = Leaf(c, c.prog.nodes[n.b]);
      if (x && y && x->isInt() && y->isInt() && IntPair(n.op, x->asInt(), y->asInt(), out)) return true;
      Scalar a, b;
      if (!(x ? Load(*x, a) : Eval(c, n.a, a)) || !(y ? Load(*y, b) : Eval(c, n.b, b))) return false;
      return Binary(n.op, a, b, out);
    }
  }
}

}  // namespace

bool RunScalar(const Program& program, const VarTable& vars, const Value** slots, Scalar& out) {
  const Ctx c{program, vars, slots};
  const Node& n = program.nodes[program.root];
  if (n.op >= Op::Eq) {
    // One operation on two integer leaves (i < 10, n + 1) without a call.
    const Value* x = Leaf(c, program.nodes[n.a]);
    const Value* y = Leaf(c, program.nodes[n.b]);
    if (x && y && x->isInt() && y->isInt() && IntPair(n.op, x->asInt(), y->asInt(), out)) return true;
  }
  return Eval(c, program.root, out);
}

}  // namespace zvr::expr
