// Loop bodies compiled to one program over the loop's variables.
//
// A while or repeat whose body holds only arithmetic declarations,
// increments and ifs over increments runs its first passes statement by
// statement; those passes make every expression's typed steps and settle
// the kinds the variables hold. The body is then compiled for those kinds:
// each variable it names gets a cell (a machine word), loaded once, and
// every statement becomes one instruction over the cells. The kinds are
// checked once, when the program is made: each declaration stores the kind
// its variable holds already and increments keep integers, so no pass can
// change a kind. The cells are stored back to the variables before every
// look for an interrupt and when the loop ends, so the variables are
// current wherever the loop stops.
//
// A statement whose steps decline (a division by zero, say) leaves its
// pass to the statement loop: the cells are stored back, that statement
// and the rest of the body run as usual (with the error, if there is one),
// and the loop goes on statement by statement.
#include <memory>
#include <variant>
#include <vector>

#include "core/session.h"
#include "core/vartable.h"
#include "interpreter/internal.h"

namespace zvr::interp {

namespace {

// An increment the program can run: + - * of an integer by an integer
// constant or variable (what QuickIncr does).
bool IncrCompiles(const Plan* plan) {
  if (!plan || plan->op != Plan::Op::Incr) return false;
  const IncrPlan& c = *std::get_if<IncrPlan>(&plan->data);
  return c.byConst || c.byName;
}

}  // namespace

bool BodyCompiles(const NodeList& body) {
  for (const Node& n : body) {
    const auto* plan = static_cast<const Plan*>(n.prepared.get());
    if (!plan) return false;
    switch (plan->op) {
      case Plan::Op::Skip: continue;
      case Plan::Op::Incr:
        if (!IncrCompiles(plan)) return false;
        continue;
      case Plan::Op::Declare: {
        const DeclPlan& d = *std::get_if<DeclPlan>(&plan->data);
        if ((d.form != DeclPlan::Form::IntMath && d.form != DeclPlan::Form::FloatMath) || !d.expr.program) return false;
        continue;
      }
      case Plan::Op::Logic: {
        const BlockPlan& b = *std::get_if<BlockPlan>(&plan->data);
        if (b.kind != BlockPlan::Kind::If || !b.cond.program) return false;
        for (const Node& inner : *b.body)
          if (!IncrCompiles(static_cast<const Plan*>(inner.prepared.get()))) return false;
        continue;
      }
      default: return false;
    }
  }
  return true;
}

struct LoopProgram {
  struct Var {
    Value* entry;
    Kind kind;  // Int, Float or Bool, for the whole loop
  };
  enum class Op : uint8_t {
    Declare,   // cells[dest] = the typed steps' result
    Incr,      // cells[dest] op= cells[b] or kb
    CmpInt,    // integer comparison; false: skip `skip` instructions
    CmpFloat,  // float variable against a constant (cells[a] OP kf)
    Truth,     // the typed steps' result read as a truth value
  };
  struct Instr {
    Op op = Op::Declare;
    uint32_t statement = 0;  // the body statement it belongs to
    uint32_t skip = 0;       // a test: the instructions of its body
    uint32_t dest = 0;
    bool toFloat = false;  // a declared float: an integer result is stored as a float
    const expr::TypedSteps* typed = nullptr;
    uint32_t at = 0;  // where the typed steps' inputs are listed in `at`
    IncrPlan::Op incr = IncrPlan::Op::Nothing;
    expr::PairForm::Op cmp = expr::PairForm::None;
    bool aVar = false, bVar = false;
    uint32_t a = 0, b = 0;
    int64_t ka = 0, kb = 0;
    double kf = 0;
  };
  std::vector<Var> vars;
  std::vector<expr::Cell> cells;
  std::vector<uint32_t> at;
  std::vector<Instr> body;
  Instr test;  // while: the condition
  uint32_t iterator = 0;
  std::vector<expr::TypedInput> inputs;  // scratch for Compile

  // The cell of `v`, added on first sight; -1 when it holds a kind the
  // program does not keep in a cell.
  int64_t CellOf(const Value* v) {
    if (!v) return -1;
    for (size_t k = 0; k < vars.size(); ++k)
      if (vars[k].entry == v) return static_cast<int64_t>(k);
    const Kind kind = v->kind();
    if (kind != Kind::Int && kind != Kind::Float && kind != Kind::Bool) return -1;
    vars.push_back({const_cast<Value*>(v), kind});
    return static_cast<int64_t>(vars.size() - 1);
  }
  bool IsInt(int64_t cell) const { return cell >= 0 && vars[static_cast<size_t>(cell)].kind == Kind::Int; }

  void Load() {
    cells.resize(vars.size());
    for (size_t k = 0; k < vars.size(); ++k) {
      const Value& v = *vars[k].entry;
      switch (vars[k].kind) {
        case Kind::Int: cells[k].i = *std::get_if<int64_t>(&v.v); break;
        case Kind::Float: cells[k].d = *std::get_if<double>(&v.v); break;
        default: cells[k].b = *std::get_if<bool>(&v.v); break;
      }
    }
  }
  void Store() const {
    for (size_t k = 0; k < vars.size(); ++k) {
      Value& v = *vars[k].entry;
      switch (vars[k].kind) {
        case Kind::Int: v.v = cells[k].i; break;
        case Kind::Float: v.v = cells[k].d; break;
        default: v.v = cells[k].b; break;
      }
    }
  }
};

void LoopProgramDelete::operator()(LoopProgram* p) const { delete p; }

namespace {

// The typed steps of `e` over cells: their inputs must hold the kinds the
// steps were made for. False otherwise.
bool TypedOverCells(Session& s, const Expr& e, LoopProgram& lp, LoopProgram::Instr& in, expr::Scalar::Kind& result) {
  if (!e.program || !expr::TypedInputs(e.typed, lp.inputs, result)) return false;
  in.typed = e.typed.get();
  in.at = static_cast<uint32_t>(lp.at.size());
  for (const expr::TypedInput& input : lp.inputs) {
    const int64_t cell = lp.CellOf(Lookup(s.InterpreterVariables, expr::NameAt(*e.program, input.name)));
    if (cell < 0 || lp.vars[static_cast<size_t>(cell)].kind != input.kind) return false;
    lp.at.push_back(static_cast<uint32_t>(cell));
  }
  return true;
}

// A condition as Expr::Truth reads it, for the kinds its names hold now.
bool CompileTest(Session& s, const Expr& c, LoopProgram& lp, LoopProgram::Instr& in) {
  const expr::PairForm& f = c.pair;
  if (f.op >= expr::PairForm::Lt) {
    const int64_t a = f.aName ? lp.CellOf(Lookup(s.InterpreterVariables, expr::NameAt(*c.program, f.a))) : -2;
    const int64_t b = f.bName ? lp.CellOf(Lookup(s.InterpreterVariables, expr::NameAt(*c.program, f.b))) : -2;
    if ((a == -2 || lp.IsInt(a)) && (b == -2 || lp.IsInt(b))) {
      in.op = LoopProgram::Op::CmpInt;
      in.cmp = f.op;
      in.aVar = a >= 0;
      in.bVar = b >= 0;
      in.a = static_cast<uint32_t>(std::max<int64_t>(a, 0));
      in.b = static_cast<uint32_t>(std::max<int64_t>(b, 0));
      in.ka = f.ka;
      in.kb = f.kb;
      return true;
    }
    const int64_t name = a >= 0 ? a : b;
    if (c.pairFloat && name >= 0 && lp.vars[static_cast<size_t>(name)].kind == Kind::Float) {
      in.op = LoopProgram::Op::CmpFloat;
      in.cmp = c.pairFloatOp;
      in.a = static_cast<uint32_t>(name);
      in.kf = c.pairK;
      return true;
    }
  }
  expr::Scalar::Kind result;
  in.op = LoopProgram::Op::Truth;
  return TypedOverCells(s, c, lp, in, result);
}

bool CompileIncr(Session& s, const IncrPlan& c, uint32_t statement, LoopProgram& lp) {
  LoopProgram::Instr in;
  in.op = LoopProgram::Op::Incr;
  in.statement = statement;
  in.incr = c.op;
  const int64_t target = lp.CellOf(c.target.Find(s));
  if (!lp.IsInt(target)) return false;
  in.dest = static_cast<uint32_t>(target);
  if (c.byName) {
    const int64_t named = lp.CellOf(c.named.Find(s));
    if (!lp.IsInt(named)) return false;
    in.bVar = true;
    in.b = static_cast<uint32_t>(named);
  } else {
    in.kb = *c.newWhole;
  }
  lp.body.push_back(in);
  return true;
}

bool CompileDeclare(Session& s, const DeclPlan& d, uint32_t statement, LoopProgram& lp) {
  LoopProgram::Instr in;
  in.op = LoopProgram::Op::Declare;
  in.statement = statement;
  expr::Scalar::Kind result;
  if (!TypedOverCells(s, d.expr, lp, in, result)) return false;
  const int64_t dest = lp.CellOf(d.dest.Find(s));
  if (dest < 0) return false;
  in.dest = static_cast<uint32_t>(dest);
  in.toFloat = d.form == DeclPlan::Form::FloatMath;
  // What the declaration stores must be what the variable holds already.
  const Kind stored = result == expr::Scalar::Bool                  ? Kind::Bool
                      : result == expr::Scalar::Float || in.toFloat ? Kind::Float
                                                                    : Kind::Int;
  if (lp.vars[in.dest].kind != stored) return false;
  lp.body.push_back(in);
  return true;
}

// The program for `p`'s body (and condition), for the kinds the variables
// hold now; false when some statement has no compiled form for them.
bool Compile(Session& s, const BlockPlan& p, const Value* iterator, LoopProgram& lp) {
  lp.vars.clear();
  lp.at.clear();
  lp.body.clear();
  if (iterator) {
    const int64_t it = lp.CellOf(iterator);
    if (!lp.IsInt(it)) return false;
    lp.iterator = static_cast<uint32_t>(it);
  }
  if (p.kind == BlockPlan::Kind::While && !CompileTest(s, p.cond, lp, lp.test)) return false;
  uint32_t statement = 0;
  for (const Node& n : *p.body) {
    const Plan& plan = *static_cast<const Plan*>(n.prepared.get());
    switch (plan.op) {
      case Plan::Op::Incr:
        if (!CompileIncr(s, *std::get_if<IncrPlan>(&plan.data), statement, lp)) return false;
        break;
      case Plan::Op::Declare:
        if (!CompileDeclare(s, *std::get_if<DeclPlan>(&plan.data), statement, lp)) return false;
        break;
      case Plan::Op::Logic: {
        const BlockPlan& b = *std::get_if<BlockPlan>(&plan.data);
        LoopProgram::Instr test;
        test.statement = statement;
        if (!CompileTest(s, b.cond, lp, test)) return false;
        const size_t at = lp.body.size();
        lp.body.push_back(test);
        for (const Node& inner : *b.body)
          if (!CompileIncr(s, *std::get_if<IncrPlan>(&static_cast<const Plan*>(inner.prepared.get())->data), statement,
                           lp))
            return false;
        lp.body[at].skip = static_cast<uint32_t>(lp.body.size() - at - 1);
        break;
      }
      default: break;  // nothing to run
    }
    ++statement;
  }
  // The iterator is set by the loop alone: a declaration of it would
  // change its kind within a pass.
  if (iterator)
    for (const LoopProgram::Instr& in : lp.body)
      if (in.op == LoopProgram::Op::Declare && in.dest == lp.iterator) return false;
  return true;
}

enum class Test : uint8_t { False, True, Declined };

inline Test RunTest(const LoopProgram& lp, const LoopProgram::Instr& in) {
  const expr::Cell* c = lp.cells.data();
  switch (in.op) {
    case LoopProgram::Op::CmpInt:
      return Compare(in.cmp, in.aVar ? c[in.a].i : in.ka, in.bVar ? c[in.b].i : in.kb) ? Test::True : Test::False;
    case LoopProgram::Op::CmpFloat: return Compare(in.cmp, c[in.a].d, in.kf) ? Test::True : Test::False;
    default: {
      expr::Scalar q;
      if (!expr::RunTypedCells(*in.typed, lp.at.data() + in.at, c, q)) return Test::Declined;
      const bool t = q.kind == expr::Scalar::Bool ? q.b : q.kind == expr::Scalar::Int ? q.i == 1 : q.d == 1;
      return t ? Test::True : Test::False;
    }
  }
}

// One pass of the body: -1 when it ran whole, else the body statement that
// declined (nothing of that statement ran).
int64_t RunBody(LoopProgram& lp) {
  expr::Cell* c = lp.cells.data();
  const LoopProgram::Instr* code = lp.body.data();
  const size_t size = lp.body.size();
  for (size_t pc = 0; pc < size; ++pc) {
    const LoopProgram::Instr& in = code[pc];
    switch (in.op) {
      case LoopProgram::Op::Declare: {
        expr::Scalar q;
        if (!expr::RunTypedCells(*in.typed, lp.at.data() + in.at, c, q)) return in.statement;
        expr::Cell& d = c[in.dest];
        if (q.kind == expr::Scalar::Int) {
          if (in.toFloat) {
            d.d = static_cast<double>(q.i);
          } else {
            d.i = q.i;
          }
        } else if (q.kind == expr::Scalar::Float) {
          d.d = q.d;
        } else {
          d.b = q.b;
        }
        break;
      }
      case LoopProgram::Op::Incr: {
        // Unsigned arithmetic wraps on overflow as QuickIncr does.
        const uint64_t a = static_cast<uint64_t>(c[in.dest].i);
        const uint64_t b = static_cast<uint64_t>(in.bVar ? c[in.b].i : in.kb);
        c[in.dest].i = static_cast<int64_t>(in.incr == IncrPlan::Op::Add   ? a + b
                                            : in.incr == IncrPlan::Op::Sub ? a - b
                                                                           : a * b);
        break;
      }
      default:
        switch (RunTest(lp, in)) {
          case Test::True: break;
          case Test::False: pc += in.skip; break;
          case Test::Declined: return in.statement;
        }
    }
  }
  return -1;
}

LoopProgram& ProgramOf(const BlockPlan& p) {
  if (!p.program) p.program.reset(new LoopProgram);
  return *p.program;
}

// The rest of a pass whose statement `from` declined, statement by
// statement (a compiled body has no break or continue to pass on).
void FinishPass(Session& s, const BlockPlan& p, int64_t from) {
  const NodeList& body = *p.body;
  for (size_t k = static_cast<size_t>(from); k < body.size(); ++k)
    RunStatement(s, *static_cast<const Plan*>(body[k].prepared.get()), Level{true, true});
}

}  // namespace

bool RunCompiledWhile(Session& s, const BlockPlan& p) {
  LoopProgram& lp = ProgramOf(p);
  if (!Compile(s, p, nullptr, lp)) return false;
  lp.Load();
  for (;;) {
    for (int64_t k = 0; k < kPassesPerLook; ++k) {
      const Test t = RunTest(lp, lp.test);
      if (t != Test::True) {
        lp.Store();
        return t == Test::False;  // declined: the statement loop tests it again
      }
      if (const int64_t at = RunBody(lp); at >= 0) {
        lp.Store();
        FinishPass(s, p, at);
        return false;
      }
    }
    lp.Store();
    StopIfInterrupted(s);
  }
}

int64_t RunCompiledRepeat(Session& s, const BlockPlan& p, Value* iterator, int64_t from, int64_t times) {
  LoopProgram& lp = ProgramOf(p);
  if (!Compile(s, p, iterator, lp)) return from;
  lp.Load();
  int64_t i = from;
  while (i < times) {
    const int64_t end = i + std::min(times - i, kPassesPerLook);
    for (; i < end; ++i) {
      if (iterator) lp.cells[lp.iterator].i = i;
      if (const int64_t at = RunBody(lp); at >= 0) {
        lp.Store();
        FinishPass(s, p, at);
        return i + 1;
      }
    }
    lp.Store();
    StopIfInterrupted(s);
  }
  return times;
}

}  // namespace zvr::interp
