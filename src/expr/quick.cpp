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

template <class S>
bool Load(const Value& v, S& out) {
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

template <class S>
double AsDouble(const S& s) {
  return s.kind == Scalar::Int ? static_cast<double>(s.i) : s.d;
}

template <class S>
void SetBool(S& out, bool b) {
  out.kind = Scalar::Bool;
  out.b = b;
}

template <class S>
void SetFloat(S& out, double d) {
  out.kind = Scalar::Float;
  out.d = d;
}

template <class S>
void SetInt(S& out, int64_t i) {
  out.kind = Scalar::Int;
  out.i = i;
}

// Ordering of two numbers as the full runner has it: -1, 0 or 1, false
// when a NaN makes them unordered.
template <class S>
bool Order(const S& a, const S& b, int& c) {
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

template <class S>
bool Binary(Op op, const S& a, const S& b, S& out) {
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
template <class S>
inline bool IntPair(Op op, int64_t x, int64_t y, S& out) {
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

// Flattens the tree into postfix steps. Recursion follows the tree, whose
// height the parser bounds; `level` guards it all the same.
struct Builder {
  Program& prog;
  uint32_t depth = 0;
  bool ok = true;

  void Pushed() {
    if (++depth > kMaxLinearStack) ok = false;
  }

  // An operand of an operation: a constant or a name is folded into the
  // step, anything else is computed onto the stack first.
  void Operand(uint32_t i, Src& src, uint32_t& name, Word& k, int level) {
    const Node& n = prog.nodes[i];
    if (n.op == Op::Const) {
      src = Src::Const;
      if (!Load(prog.consts[n.a], k)) ok = false;
    } else if (n.op == Op::Name) {
      src = Src::Name;
      name = n.a;
    } else {
      src = Src::Stack;
      Emit(i, level + 1);
    }
  }

  // Appends the steps that leave node i's value on top of the stack.
  void Emit(uint32_t i, int level) {
    if (!ok || level > kMaxHeight) {
      ok = false;
      return;
    }
    const Node& n = prog.nodes[i];
    Step s;
    s.op = n.op;
    switch (n.op) {
      case Op::Const:
      case Op::Name:
        Operand(i, s.srcA, s.nameA, s.kA, level);
        prog.steps.push_back(s);
        Pushed();
        return;
      case Op::Index: ok = false; return;
      case Op::Neg:
      case Op::Not:  // replaces the top
        Emit(n.a, level + 1);
        prog.steps.push_back(s);
        return;
      case Op::And:
      case Op::Or: {  // the left value stays when it decides, else the right one replaces it
        Emit(n.a, level + 1);
        const size_t at = prog.steps.size();
        prog.steps.push_back(s);
        --depth;
        Emit(n.b, level + 1);
        prog.steps[at].jump = static_cast<uint32_t>(prog.steps.size());
        return;
      }
      default:
        Operand(n.a, s.srcA, s.nameA, s.kA, level);
        Operand(n.b, s.srcB, s.nameB, s.kB, level);
        depth -= (s.srcA == Src::Stack) + (s.srcB == Src::Stack);
        prog.steps.push_back(s);
        Pushed();
        return;
    }
  }
};

inline bool LoadName(const Ctx& c, uint32_t k, Word& out) {
  const Value* v = c.slots[k];
  if (!v) {
    v = Lookup(c.vars, c.prog.names[k]);
    if (!v) return false;
    c.slots[k] = v;
  }
  return Load(*v, out);
}

inline bool Fetch(const Ctx& c, Src src, uint32_t name, const Word& k, Word* stack, uint32_t& sp, Word& out) {
  switch (src) {
    case Src::Stack: out = stack[--sp]; return true;
    case Src::Const: out = k; return true;
    case Src::Name: return LoadName(c, name, out);
  }
  return false;
}

// Runs the linear form; the same outcome as Eval on the root.
bool RunSteps(const Ctx& c, Scalar& out) {
  Word stack[kMaxLinearStack];
  uint32_t sp = 0;
  const Step* steps = c.prog.steps.data();
  const uint32_t count = static_cast<uint32_t>(c.prog.steps.size());
  for (uint32_t pc = 0; pc < count;) {
    const Step& s = steps[pc++];
    switch (s.op) {
      case Op::Const: stack[sp++] = s.kA; break;
      case Op::Name:
        if (!LoadName(c, s.nameA, stack[sp])) return false;
        ++sp;
        break;
      case Op::Index: return false;
      case Op::Neg: {
        Word& t = stack[sp - 1];
        if (t.kind == Scalar::Int) {
          t.i = static_cast<int64_t>(0 - static_cast<uint64_t>(t.i));
        } else if (t.kind == Scalar::Float) {
          t.d = -t.d;
        } else {
          return false;
        }
        break;
      }
      case Op::Not: {
        Word& t = stack[sp - 1];
        if (t.kind != Scalar::Bool) return false;
        t.b = !t.b;
        break;
      }
      case Op::And:
      case Op::Or: {
        const Word& t = stack[sp - 1];
        if (t.kind != Scalar::Bool) return false;
        if (t.b == (s.op == Op::Or)) {
          pc = s.jump;  // the left operand decides
        } else {
          --sp;
        }
        break;
      }
      default: {
        Word a, b;
        // The right operand was pushed last.
        if (!Fetch(c, s.srcB, s.nameB, s.kB, stack, sp, b) || !Fetch(c, s.srcA, s.nameA, s.kA, stack, sp, a))
          return false;
        Word& r = stack[sp++];
        if (a.kind == Scalar::Int && b.kind == Scalar::Int && IntPair(s.op, a.i, b.i, r)) break;
        if (!Binary(s.op, a, b, r)) return false;
        break;
      }
    }
  }
  const Word& r = stack[0];
  switch (r.kind) {
    case Scalar::Int: SetInt(out, r.i); break;
    case Scalar::Float: SetFloat(out, r.d); break;
    case Scalar::Bool: SetBool(out, r.b); break;
  }
  return true;
}

}  // namespace

void BuildSteps(Program& program) {
  Builder b{program};
  b.Emit(program.root, 0);
  if (!b.ok) {
    program.steps.clear();
    program.steps.shrink_to_fit();
  }
}

PairForm PairFormOf(const Program& program) {
  PairForm f;
  if (program.steps.size() != 1) return f;
  const Step& s = program.steps[0];
  switch (s.op) {
    case Op::Add: f.op = PairForm::Add; break;
    case Op::Sub: f.op = PairForm::Sub; break;
    case Op::Mul: f.op = PairForm::Mul; break;
    case Op::Lt: f.op = PairForm::Lt; break;
    case Op::Gt: f.op = PairForm::Gt; break;
    case Op::Le: f.op = PairForm::Le; break;
    case Op::Ge: f.op = PairForm::Ge; break;
    case Op::Eq: f.op = PairForm::Eq; break;
    case Op::Ne: f.op = PairForm::Ne; break;
    default: return f;
  }
  // Constant operands must be integers; a float or truth value takes the
  // general way.
  if ((s.srcA == Src::Const && s.kA.kind != Scalar::Int) || (s.srcB == Src::Const && s.kB.kind != Scalar::Int) ||
      s.srcA == Src::Stack || s.srcB == Src::Stack)
    return PairForm{};
  f.aName = s.srcA == Src::Name;
  f.bName = s.srcB == Src::Name;
  f.a = s.nameA;
  f.b = s.nameB;
  if (!f.aName) f.ka = s.kA.i;
  if (!f.bName) f.kb = s.kB.i;
  return f;
}

bool RunScalar(const Program& program, const VarTable& vars, const Value** slots, Scalar& out) {
  const Ctx c{program, vars, slots};
  const Node& n = program.nodes[program.root];
  if (n.op >= Op::Eq) {
    // One operation on two integer leaves (i < 10, n + 1) without a call.
    const Value* x = Leaf(c, program.nodes[n.a]);
    const Value* y = Leaf(c, program.nodes[n.b]);
    if (x && y && x->isInt() && y->isInt() && IntPair(n.op, x->asInt(), y->asInt(), out)) return true;
  }
  if (!program.steps.empty()) return RunSteps(c, out);
  return Eval(c, program.root, out);
}

}  // namespace zvr::expr
