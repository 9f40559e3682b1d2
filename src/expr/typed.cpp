// The typed runner: a program's steps specialised to the kinds its names
// hold. Made once from the kinds seen at the first run, each step knows
// its operand kinds (an integer add, a float compare, an integer turned
// into a float), so a run is a kind check per name and a walk over steps
// on unboxed registers. When a name's kind differs from the one the steps
// were made for, they are made again; a program whose kinds have no typed
// form (a text, a truth value in arithmetic) and a run that would fail
// (a remainder by zero) take the scalar runner, which gives the exact
// result or declines.
#include <cmath>
#include <cstdint>
#include <vector>

#include "expr/expr.h"
#include "expr/ops.h"
#include "expr/program.h"

namespace zvr::expr {

namespace {

// Registers hold constants, the names' values and every step's result.
constexpr size_t kMaxRegs = 64;
// A name whose kind keeps changing makes the steps again each time; after
// this many makes the program stays with the scalar runner.
constexpr uint32_t kMaxBuilds = 16;

enum class TOp : uint8_t {
  AddI,
  SubI,
  MulI,
  ModI,  // fails on a zero divisor
  DivI,  // two integers divided as floats
  AddF,
  SubF,
  MulF,
  DivF,
  AddIF,  // an integer (a) and a float (b)
  SubIF,
  MulIF,
  DivIF,
  AddFI,  // a float (a) and an integer (b)
  SubFI,
  MulFI,
  DivFI,
  PowF,
  IToF,
  NegI,
  NegF,
  Not,
  EqI,
  NeI,
  LtI,
  GtI,
  LeI,
  GeI,
  EqF,  // IEEE: false with a NaN, except !=
  NeF,
  LtF,
  GtF,
  LeF,
  GeF,
  CmpIF,  // an integer (a) against a float (b), exactly; cc: the comparison
  EqB,
  NeB,
  Move,
  JumpIf,  // to `jump` when register a holds the truth value cc
  Halt,    // the last step of every usable program
};

// The comparison step for `cc`: EqI + 0..5, EqF + 0..5.
TOp CmpOp(TOp eq, Op cc) {
  return static_cast<TOp>(static_cast<int>(eq) + static_cast<int>(cc) - static_cast<int>(Op::Eq));
}
static_assert(static_cast<int>(Op::Ge) - static_cast<int>(Op::Eq) == 5);

union Reg {
  int64_t i;
  double d;
  bool b;
};

struct TStep {
  TOp op;
  uint8_t d = 0, a = 0, b = 0;
  Op cc = Op::Eq;
  uint16_t jump = 0;
};

}  // namespace

struct TypedSteps {
  struct Guard {
    uint32_t name;
    uint8_t reg;
    Kind kind;
  };
  std::vector<Guard> guards;  // the kind each name held when the steps were made
  std::vector<TStep> steps;
  std::vector<Reg> regs;  // constants in place, the rest filled by each run
  uint8_t result = 0;
  Scalar::Kind resultKind = Scalar::Int;
  bool usable = false;  // false: the scalar runner runs the program
  uint32_t builds = 0;
};

void TypedDelete::operator()(TypedSteps* t) const { delete t; }

namespace {

Scalar::Kind ScalarKind(Kind k) {
  return k == Kind::Int ? Scalar::Int : k == Kind::Float ? Scalar::Float : Scalar::Bool;
}

bool IsScalar(Kind k) { return k == Kind::Int || k == Kind::Float || k == Kind::Bool; }

// Exact when |k| <= 2^53: the float holds the integer itself.
bool ExactAsFloat(int64_t k) { return k >= -(int64_t{1} << 53) && k <= (int64_t{1} << 53); }

Op Mirror(Op cc) {
  switch (cc) {
    case Op::Lt: return Op::Gt;
    case Op::Gt: return Op::Lt;
    case Op::Le: return Op::Ge;
    case Op::Ge: return Op::Le;
    default: return cc;
  }
}

// Makes the steps of one program for the kinds in `kinds` (one per name).
struct Maker {
  const Program& prog;
  const std::vector<Kind>& kinds;
  TypedSteps& t;
  std::vector<int> nameReg;  // -1 until a name is first read
  bool ok = true;

  struct Operand {
    int reg = -1;
    Scalar::Kind kind = Scalar::Int;
    bool isConst = false;  // a constant register, foldable when made
  };

  int NewReg() {
    if (t.regs.size() >= kMaxRegs) {
      ok = false;
      return 0;
    }
    t.regs.push_back(Reg{});
    return static_cast<int>(t.regs.size() - 1);
  }

  Operand ConstInt(int64_t k) {
    Operand o{NewReg(), Scalar::Int, true};
    t.regs[o.reg].i = k;
    return o;
  }
  Operand ConstFloat(double d) {
    Operand o{NewReg(), Scalar::Float, true};
    t.regs[o.reg].d = d;
    return o;
  }

  void Emit(TOp op, int d, int a, int b = 0, Op cc = Op::Eq) {
    if (!ok) return;
    TStep s;
    s.op = op;
    s.d = static_cast<uint8_t>(d);
    s.a = static_cast<uint8_t>(a);
    s.b = static_cast<uint8_t>(b);
    s.cc = cc;
    t.steps.push_back(s);
  }

  Operand ToFloat(const Operand& o) {
    if (o.kind == Scalar::Float) return o;
    if (o.isConst) return ConstFloat(static_cast<double>(t.regs[o.reg].i));
    Operand f{NewReg(), Scalar::Float, false};
    Emit(TOp::IToF, f.reg, o.reg);
    return f;
  }

  Operand Result(Scalar::Kind k) { return Operand{NewReg(), k, false}; }

  Operand Fail() {
    ok = false;
    return Operand{};
  }

  Operand Compare(Op cc, Operand a, Operand b) {
    if (a.kind == Scalar::Bool || b.kind == Scalar::Bool) {
      if (a.kind != b.kind || (cc != Op::Eq && cc != Op::Ne)) return Fail();
      Operand r = Result(Scalar::Bool);
      Emit(cc == Op::Eq ? TOp::EqB : TOp::NeB, r.reg, a.reg, b.reg);
      return r;
    }
    if (a.kind != b.kind) {
      // A constant that converts exactly makes the pair one kind.
      Operand& i = a.kind == Scalar::Int ? a : b;
      Operand& f = a.kind == Scalar::Int ? b : a;
      if (i.isConst && ExactAsFloat(t.regs[i.reg].i)) {
        i = ConstFloat(static_cast<double>(t.regs[i.reg].i));
      } else if (f.isConst && std::trunc(t.regs[f.reg].d) == t.regs[f.reg].d &&
                 t.regs[f.reg].d >= -9223372036854775808.0 && t.regs[f.reg].d < 9223372036854775808.0) {
        f = ConstInt(static_cast<int64_t>(t.regs[f.reg].d));
      } else {
        Operand r = Result(Scalar::Bool);
        if (a.kind == Scalar::Int) {
          Emit(TOp::CmpIF, r.reg, a.reg, b.reg, cc);
        } else {
          Emit(TOp::CmpIF, r.reg, b.reg, a.reg, Mirror(cc));
        }
        return r;
      }
    }
    Operand r = Result(Scalar::Bool);
    Emit(CmpOp(a.kind == Scalar::Int ? TOp::EqI : TOp::EqF, cc), r.reg, a.reg, b.reg);
    return r;
  }

  Operand Arith(Op op, Operand a, Operand b) {
    if (a.kind == Scalar::Bool || b.kind == Scalar::Bool) return Fail();
    const bool ints = a.kind == Scalar::Int && b.kind == Scalar::Int;
    if (ints && op != Op::Pow) {
      if (op == Op::Div) {
        Operand r = Result(Scalar::Float);
        Emit(TOp::DivI, r.reg, a.reg, b.reg);
        return r;
      }
      Operand r = Result(Scalar::Int);
      Emit(op == Op::Add   ? TOp::AddI
           : op == Op::Sub ? TOp::SubI
           : op == Op::Mul ? TOp::MulI
                           : TOp::ModI,
           r.reg, a.reg, b.reg);
      return r;
    }
    if (op == Op::Mod) return Fail();  // % on floats: the runners' error
    if (op != Op::Pow && a.kind != b.kind && !a.isConst && !b.isConst) {
      // One step that converts the integer operand.
      const int k = op == Op::Add ? 0 : op == Op::Sub ? 1 : op == Op::Mul ? 2 : 3;
      const TOp first = a.kind == Scalar::Int ? TOp::AddIF : TOp::AddFI;
      Operand r = Result(Scalar::Float);
      Emit(static_cast<TOp>(static_cast<int>(first) + k), r.reg, a.reg, b.reg);
      return r;
    }
    a = ToFloat(a);
    b = ToFloat(b);
    Operand r = Result(Scalar::Float);
    TOp f = op == Op::Add   ? TOp::AddF
            : op == Op::Sub ? TOp::SubF
            : op == Op::Mul ? TOp::MulF
            : op == Op::Div ? TOp::DivF
                            : TOp::PowF;
    Emit(f, r.reg, a.reg, b.reg);
    return r;
  }

  // The register holding node i's value. Recursion follows the tree,
  // whose height the parser bounds.
  Operand Gen(uint32_t i) {
    if (!ok) return Operand{};
    const Node& n = prog.nodes[i];
    switch (n.op) {
      case Op::Const: {
        const Value& v = prog.consts[n.a];
        if (v.isInt()) return ConstInt(v.asInt());
        if (v.isFloat()) return ConstFloat(v.asFloat());
        if (v.isBool()) {
          Operand o{NewReg(), Scalar::Bool, true};
          if (ok) t.regs[o.reg].b = v.asBool();
          return o;
        }
        return Fail();
      }
      case Op::Name: {
        const Kind k = kinds[n.a];
        if (!IsScalar(k)) return Fail();
        if (nameReg[n.a] < 0) {
          nameReg[n.a] = NewReg();
          t.guards.push_back({n.a, static_cast<uint8_t>(nameReg[n.a]), k});
        }
        return Operand{nameReg[n.a], ScalarKind(k), false};
      }
      case Op::Index: return Fail();
      case Op::Neg: {
        Operand a = Gen(n.a);
        if (a.kind == Scalar::Bool) return Fail();
        Operand r = Result(a.kind);
        Emit(a.kind == Scalar::Int ? TOp::NegI : TOp::NegF, r.reg, a.reg);
        return r;
      }
      case Op::Not: {
        Operand a = Gen(n.a);
        if (a.kind != Scalar::Bool) return Fail();
        Operand r = Result(Scalar::Bool);
        Emit(TOp::Not, r.reg, a.reg);
        return r;
      }
      case Op::And:
      case Op::Or: {
        // The left value stays when it decides, else the right one is
        // the result; both must be truth values for one result kind.
        Operand a = Gen(n.a);
        if (a.kind != Scalar::Bool) return Fail();
        Operand r = Result(Scalar::Bool);
        Emit(TOp::Move, r.reg, a.reg);
        const size_t jump = t.steps.size();
        Emit(TOp::JumpIf, 0, r.reg, 0, n.op == Op::Or ? Op::Or : Op::And);
        Operand b = Gen(n.b);
        if (b.kind != Scalar::Bool) return Fail();
        Emit(TOp::Move, r.reg, b.reg);
        if (ok) t.steps[jump].jump = static_cast<uint16_t>(t.steps.size());
        return r;
      }
      case Op::Eq:
      case Op::Ne:
      case Op::Lt:
      case Op::Gt:
      case Op::Le:
      case Op::Ge: {
        Operand a = Gen(n.a);
        Operand b = Gen(n.b);
        return ok ? Compare(n.op, a, b) : Operand{};
      }
      default: {
        Operand a = Gen(n.a);
        Operand b = Gen(n.b);
        return ok ? Arith(n.op, a, b) : Operand{};
      }
    }
  }
};

// Remakes `t` for the kinds the names hold now (absent names: false).
bool Make(const Program& prog, const VarTable& vars, const Value** slots, TypedSteps& t) {
  const size_t names = prog.names.size();
  std::vector<Kind> kinds(names, Kind::Nil);
  for (size_t k = 0; k < names; ++k) {
    const Value* v = slots[k];
    if (!v) {
      v = Lookup(vars, prog.names[k]);
      if (!v) return false;
      slots[k] = v;
    }
    kinds[k] = v->kind();
  }
  const uint32_t builds = t.builds + 1;
  t = TypedSteps{};
  t.builds = builds;
  Maker m{prog, kinds, t, std::vector<int>(names, -1)};
  Maker::Operand r = m.Gen(prog.root);
  if (m.ok && t.steps.size() >= UINT16_MAX) m.ok = false;
  if (m.ok) t.steps.push_back(TStep{TOp::Halt});
  t.usable = m.ok;
  t.result = static_cast<uint8_t>(r.reg);
  t.resultKind = r.kind;
  if (!m.ok) {
    // Guard every name, so the scalar runner takes the program straight
    // away while the kinds stay as they are.
    t.steps.clear();
    t.regs.clear();
    t.guards.clear();
    for (uint32_t k = 0; k < names; ++k) t.guards.push_back({k, 0, kinds[k]});
  }
  return true;
}

bool Cmp(Op cc, int c) {
  switch (cc) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    default: return c >= 0;
  }
}

// The walk over the steps; false when a step would fail. Each step jumps
// straight to the next one's code (the last step is Halt), which spares
// the loop's own test and the switch's table arithmetic per step.
bool Exec(const TypedSteps& t, Reg* R) {
  static constexpr void* kCode[] = {
      &&AddI,  &&SubI,  &&MulI,  &&ModI,  &&DivI,  &&AddF,  &&SubF,  &&MulF, &&DivF,   &&AddIF,
      &&SubIF, &&MulIF, &&DivIF, &&AddFI, &&SubFI, &&MulFI, &&DivFI, &&PowF, &&IToF,   &&NegI,
      &&NegF,  &&Not,   &&EqI,   &&NeI,   &&LtI,   &&GtI,   &&LeI,   &&GeI,  &&EqF,    &&NeF,
      &&LtF,   &&GtF,   &&LeF,   &&GeF,   &&CmpIF, &&EqB,   &&NeB,   &&Move, &&JumpIf, &&Halt,
  };
  static_assert(sizeof(kCode) / sizeof(kCode[0]) == static_cast<size_t>(TOp::Halt) + 1);
  const TStep* const steps = t.steps.data();
  const TStep* p = steps;
#define ZVR_D R[p->d]
#define ZVR_A R[p->a]
#define ZVR_B R[p->b]
#define ZVR_NEXT goto* kCode[static_cast<size_t>((++p)->op)]
  goto* kCode[static_cast<size_t>(p->op)];
  // Unsigned arithmetic wraps on overflow without undefined behaviour.
AddI:
  ZVR_D.i = static_cast<int64_t>(static_cast<uint64_t>(ZVR_A.i) + static_cast<uint64_t>(ZVR_B.i));
  ZVR_NEXT;
SubI:
  ZVR_D.i = static_cast<int64_t>(static_cast<uint64_t>(ZVR_A.i) - static_cast<uint64_t>(ZVR_B.i));
  ZVR_NEXT;
MulI:
  ZVR_D.i = static_cast<int64_t>(static_cast<uint64_t>(ZVR_A.i) * static_cast<uint64_t>(ZVR_B.i));
  ZVR_NEXT;
ModI:
  if (ZVR_B.i == 0) return false;  // the runners report it
  ZVR_D.i = ZVR_B.i == -1 ? 0 : ZVR_A.i % ZVR_B.i;
  ZVR_NEXT;
DivI:
  ZVR_D.d = static_cast<double>(ZVR_A.i) / static_cast<double>(ZVR_B.i);
  ZVR_NEXT;
AddF:
  ZVR_D.d = ZVR_A.d + ZVR_B.d;
  ZVR_NEXT;
SubF:
  ZVR_D.d = ZVR_A.d - ZVR_B.d;
  ZVR_NEXT;
MulF:
  ZVR_D.d = ZVR_A.d * ZVR_B.d;
  ZVR_NEXT;
DivF:
  ZVR_D.d = ZVR_A.d / ZVR_B.d;
  ZVR_NEXT;
AddIF:
  ZVR_D.d = static_cast<double>(ZVR_A.i) + ZVR_B.d;
  ZVR_NEXT;
SubIF:
  ZVR_D.d = static_cast<double>(ZVR_A.i) - ZVR_B.d;
  ZVR_NEXT;
MulIF:
  ZVR_D.d = static_cast<double>(ZVR_A.i) * ZVR_B.d;
  ZVR_NEXT;
DivIF:
  ZVR_D.d = static_cast<double>(ZVR_A.i) / ZVR_B.d;
  ZVR_NEXT;
AddFI:
  ZVR_D.d = ZVR_A.d + static_cast<double>(ZVR_B.i);
  ZVR_NEXT;
SubFI:
  ZVR_D.d = ZVR_A.d - static_cast<double>(ZVR_B.i);
  ZVR_NEXT;
MulFI:
  ZVR_D.d = ZVR_A.d * static_cast<double>(ZVR_B.i);
  ZVR_NEXT;
DivFI:
  ZVR_D.d = ZVR_A.d / static_cast<double>(ZVR_B.i);
  ZVR_NEXT;
PowF:
  ZVR_D.d = std::pow(ZVR_A.d, ZVR_B.d);
  ZVR_NEXT;
IToF:
  ZVR_D.d = static_cast<double>(ZVR_A.i);
  ZVR_NEXT;
NegI:
  ZVR_D.i = static_cast<int64_t>(0 - static_cast<uint64_t>(ZVR_A.i));
  ZVR_NEXT;
NegF:
  ZVR_D.d = -ZVR_A.d;
  ZVR_NEXT;
Not:
  ZVR_D.b = !ZVR_A.b;
  ZVR_NEXT;
EqI:
  ZVR_D.b = ZVR_A.i == ZVR_B.i;
  ZVR_NEXT;
NeI:
  ZVR_D.b = ZVR_A.i != ZVR_B.i;
  ZVR_NEXT;
LtI:
  ZVR_D.b = ZVR_A.i < ZVR_B.i;
  ZVR_NEXT;
GtI:
  ZVR_D.b = ZVR_A.i > ZVR_B.i;
  ZVR_NEXT;
LeI:
  ZVR_D.b = ZVR_A.i <= ZVR_B.i;
  ZVR_NEXT;
GeI:
  ZVR_D.b = ZVR_A.i >= ZVR_B.i;
  ZVR_NEXT;
EqF:
  ZVR_D.b = ZVR_A.d == ZVR_B.d;
  ZVR_NEXT;
NeF:
  ZVR_D.b = ZVR_A.d != ZVR_B.d;
  ZVR_NEXT;
LtF:
  ZVR_D.b = ZVR_A.d < ZVR_B.d;
  ZVR_NEXT;
GtF:
  ZVR_D.b = ZVR_A.d > ZVR_B.d;
  ZVR_NEXT;
LeF:
  ZVR_D.b = ZVR_A.d <= ZVR_B.d;
  ZVR_NEXT;
GeF:
  ZVR_D.b = ZVR_A.d >= ZVR_B.d;
  ZVR_NEXT;
CmpIF:
  ZVR_D.b = std::isnan(ZVR_B.d) ? p->cc == Op::Ne : Cmp(p->cc, CompareIntFloat(ZVR_A.i, ZVR_B.d));
  ZVR_NEXT;
EqB:
  ZVR_D.b = ZVR_A.b == ZVR_B.b;
  ZVR_NEXT;
NeB:
  ZVR_D.b = ZVR_A.b != ZVR_B.b;
  ZVR_NEXT;
Move:
  ZVR_D = ZVR_A;
  ZVR_NEXT;
JumpIf:
  if (ZVR_A.b == (p->cc == Op::Or)) {
    p = steps + p->jump;  // the left operand decides
    goto* kCode[static_cast<size_t>(p->op)];
  }
  ZVR_NEXT;
Halt:
  return true;
#undef ZVR_D
#undef ZVR_A
#undef ZVR_B
#undef ZVR_NEXT
}

// The first run, a changed kind, an absent name, or kinds without a typed
// form: out of line, so the path that runs the steps stays small.
[[gnu::noinline]] bool RunChanged(const Program& program, const VarTable& vars, const Value** slots, TypedPtr& typed,
                                  Scalar& out) {
  TypedSteps* t = typed.get();
  if (!t) typed.reset(t = new TypedSteps);
  for (const TypedSteps::Guard& g : t->guards) {
    const Value* v = slots[g.name];
    if (!v) {
      v = Lookup(vars, program.names[g.name]);
      if (!v) return RunScalar(program, vars, slots, out);  // absent: the runners give it
      slots[g.name] = v;
    }
    if (v->kind() != g.kind) {
      t->usable = false;
      t->guards.clear();  // made again below
      break;
    }
  }
  if (t->guards.empty() && !t->usable) {
    if (t->builds >= kMaxBuilds) {
      // The kinds keep changing: the scalar runner from now on.
      t->guards.clear();
      return RunScalar(program, vars, slots, out);
    }
    if (!Make(program, vars, slots, *t)) return RunScalar(program, vars, slots, out);
  }
  if (!t->usable) return RunScalar(program, vars, slots, out);
  return RunTyped(program, vars, slots, typed, out);
}

}  // namespace

bool TypedInputs(const TypedPtr& typed, std::vector<TypedInput>& inputs, Scalar::Kind& result) {
  const TypedSteps* t = typed.get();
  if (!t || !t->usable) return false;
  inputs.clear();
  for (const TypedSteps::Guard& g : t->guards) inputs.push_back({g.name, g.kind});
  result = t->resultKind;
  return true;
}

bool RunTypedCells(const TypedSteps& t, const uint32_t* at, const Cell* cells, Scalar& out) {
  Reg* R = const_cast<Reg*>(t.regs.data());
  for (size_t k = 0; k < t.guards.size(); ++k) {
    const TypedSteps::Guard& g = t.guards[k];
    const Cell& c = cells[at[k]];
    if (g.kind == Kind::Int) {
      R[g.reg].i = c.i;
    } else if (g.kind == Kind::Float) {
      R[g.reg].d = c.d;
    } else {
      R[g.reg].b = c.b;
    }
  }
  if (!Exec(t, R)) return false;
  const Reg& r = R[t.result];
  out.kind = t.resultKind;
  switch (t.resultKind) {
    case Scalar::Int: out.i = r.i; break;
    case Scalar::Float: out.d = r.d; break;
    case Scalar::Bool: out.b = r.b; break;
  }
  return true;
}

bool RunTyped(const Program& program, const VarTable& vars, const Value** slots, TypedPtr& typed, Scalar& out) {
  const TypedSteps* t = typed.get();
  if (!t || !t->usable) return RunChanged(program, vars, slots, typed, out);
  Reg* R = const_cast<Reg*>(t->regs.data());
  for (const TypedSteps::Guard& g : t->guards) {
    const Value* v = slots[g.name];
    if (!v || v->kind() != g.kind) return RunChanged(program, vars, slots, typed, out);
    if (g.kind == Kind::Int) {
      R[g.reg].i = *std::get_if<int64_t>(&v->v);
    } else if (g.kind == Kind::Float) {
      R[g.reg].d = *std::get_if<double>(&v->v);
    } else {
      R[g.reg].b = *std::get_if<bool>(&v->v);
    }
  }
  if (!Exec(*t, R)) return RunScalar(program, vars, slots, out);
  const Reg& r = R[t->result];
  out.kind = t->resultKind;
  switch (t->resultKind) {
    case Scalar::Int: out.i = r.i; break;
    case Scalar::Float: out.d = r.d; break;
    case Scalar::Bool: out.b = r.b; break;
  }
  return true;
}

}  // namespace zvr::expr
