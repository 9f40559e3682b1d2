// The interpreter's core: preparing each node of the statement tree once,
// and the statement loop shared by the top level and block bodies.
#include "interpreter/interpreter.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "core/errors.h"
#include "core/session.h"
#include "interpreter/internal.h"

namespace zvr {
namespace interp {

uint32_t NextRunEpoch() {
  static std::atomic<uint32_t> last{0};
  uint32_t e = last.fetch_add(1, std::memory_order_relaxed) + 1;
  // 0 is the number of entries never held; after a wrap-around, skip it.
  return e != 0 ? e : last.fetch_add(1, std::memory_order_relaxed) + 1;
}

Value* Slot::Resolve(Session& s) const {
  auto it = s.InterpreterVariables.find(std::string_view(name));
  epoch = s.runEpoch;
  if (it == s.InterpreterVariables.end()) {
    entry = nullptr;
    missSize = s.InterpreterVariables.size();
    return nullptr;
  }
  entry = &it->second;  // entries keep their address while the table grows
  return entry;
}

Value& Slot::Create(Session& s) const {
  entry = &s.InterpreterVariables.emplace(name, Value()).first->second;
  epoch = s.runEpoch;
  return *entry;
}

void Expr::Set(std::string t, expr::ProgramPtr parsed) {
  text = std::move(t);
  compileError.clear();
  program = parsed ? expr::Compile(std::move(parsed), compileError) : expr::Compile(text, compileError);
  slots.reset();
  typed.reset();
  if (program) slots = std::make_unique<const Value*[]>(expr::NameCount(*program));
  pair = program ? expr::PairFormOf(*program) : expr::PairForm{};
  // Within 2^53 a float holds the constant itself.
  const int64_t k = pair.aName ? pair.kb : pair.ka;
  pairFloat =
      pair.op >= expr::PairForm::Lt && pair.aName != pair.bName && k >= -(int64_t{1} << 53) && k <= (int64_t{1} << 53);
  pairK = static_cast<double>(k);
  pairFloatOp = pair.op;
  if (pair.bName) {
    // k OP x reads as x OP' k.
    switch (pair.op) {
      case expr::PairForm::Lt: pairFloatOp = expr::PairForm::Gt; break;
      case expr::PairForm::Gt: pairFloatOp = expr::PairForm::Lt; break;
      case expr::PairForm::Le: pairFloatOp = expr::PairForm::Ge; break;
      case expr::PairForm::Ge: pairFloatOp = expr::PairForm::Le; break;
      default: break;
    }
  }
  epoch = 0;
}

void Expr::ClearSlots(const Session& s) const {
  std::fill_n(slots.get(), expr::NameCount(*program), nullptr);
  epoch = s.runEpoch;
}

expr::Result Expr::Eval(const Session& s) const {
  if (!program) return expr::Evaluate(text, s.InterpreterVariables);
  expr::Result r;
  Value scratch;
  const Value* v = expr::RunSlots(*program, s.InterpreterVariables, Slots(s), scratch, &r.error);
  if (!v) {
    r.ok = false;
  } else if (v == &scratch) {
    r.value = std::move(scratch);
  } else {
    r.value = *v;
  }
  return r;
}

expr::Result Expr::CompileRun(const Session& s) const {
  if (!program) Fatal(compileError);
  return Eval(s);
}

bool Expr::TruthSlow(const Session& s, bool trim) const {
  // Truth has tried the scalar ways.
  if (!program) {
    expr::Result r = expr::Evaluate(text, s.InterpreterVariables);
    return r.ok && TruthOf(r.value, trim);
  }
  Value scratch;
  const Value* v = expr::RunSlots(*program, s.InterpreterVariables, Slots(s), scratch, nullptr);
  return v && TruthOf(*v, trim);
}

const Value* Expr::Run(const Session& s, Value& scratch, std::string* error) const {
  if (!program) Fatal(compileError);
  return expr::RunSlots(*program, s.InterpreterVariables, Slots(s), scratch, error);
}

namespace {

std::shared_ptr<Plan> PrepareNode(const Node& n, int depth) {
  auto plan = std::make_shared<Plan>();
  if (const auto* d = n.decl()) {
    plan->op = Plan::Op::Declare;
    plan->data = PrepareDeclare(n, *d);
  } else if (const auto* o = n.output()) {
    plan->op = Plan::Op::Output;
    plan->data = PrepareOutput(*o);
  } else if (const auto* f = n.function()) {
    plan->op = Plan::Op::Function;
    plan->data = PrepareFunction(*f, n.lineInt());
  } else if (const auto* l = n.logic()) {
    // The body first: a tree nested too deeply fails before anything runs.
    PrepareList(l->body, depth + 1);
    plan->op = Plan::Op::Logic;
    plan->data = PrepareLogic(*l);
  } else if (const auto* e = n.incr()) {
    plan->op = Plan::Op::Incr;
    plan->data = PrepareIncr(*e, n.lineInt());
  } else if (const auto* c = n.loopControl()) {
    if (c->statement == "break") plan->op = Plan::Op::Break;
    if (c->statement == "continue") plan->op = Plan::Op::Continue;
  }
  return plan;
}

[[noreturn]] void TooDeep() { Fatal("blocks nested deeper than " + std::to_string(kMaxNesting) + " levels"); }

// What PrepareList would refuse: a body list deeper than kMaxNesting.
void CheckNesting(const NodeList& nodes, int depth) {
  if (depth > kMaxNesting) TooDeep();
  for (const Node& n : nodes)
    if (const auto* l = n.logic()) CheckNesting(l->body, depth + 1);
}

}  // namespace

void PrepareList(const NodeList& nodes, int depth) {
  if (depth > kMaxNesting) TooDeep();
  for (const Node& n : nodes)
    if (!n.prepared) n.prepared = PrepareNode(n, depth);
}

void Stop() {
  ErrorReport r;
  r.status = 1;
  r.kind = ReportKind::Interrupted;
  r.message = "interrupted";
  throw r;
}

// One statement other than an increment done in place. Kept out of line
// so the statement loop stays small.
[[gnu::noinline]] Flow RunStatement(Session& s, const Plan& p, Level lv) {
  StopIfInterrupted(s);
  switch (p.op) {
    case Plan::Op::Skip: break;
    case Plan::Op::Declare: RunDeclare(s, *std::get_if<DeclPlan>(&p.data)); break;
    case Plan::Op::Output: RunOutput(s, *std::get_if<OutputPlan>(&p.data), lv); break;
    case Plan::Op::Function: RunFunction(s, *std::get_if<FilePlan>(&p.data)); break;
    case Plan::Op::Logic: return RunLogic(s, *std::get_if<BlockPlan>(&p.data), lv);
    case Plan::Op::Incr: RunIncr(s, *std::get_if<IncrPlan>(&p.data)); break;
    case Plan::Op::Break:
      if (lv.inLoop) {
        s.breakFlag = true;
        return Flow::Break;
      }
      break;
    case Plan::Op::Continue:
      if (lv.inLoop) {
        s.contFlag = true;
        return Flow::Continue;
      }
      break;
  }
  return Flow::Next;
}

// The statement loop: one node after the other. break and continue take
// effect at once and unwind to the innermost enclosing loop; outside a loop
// they do nothing. breakFlag/contFlag are set exactly while such a signal
// unwinds, and the loop that takes it clears them.
Flow RunNodes(Session& s, const NodeList& nodes, Level lv) {
  BeforeStatement(s);
  for (const Node& n : nodes) {
    BeforeStatement(s);
    const Plan& p = *static_cast<const Plan*>(n.prepared.get());
    if (p.op == Plan::Op::Incr && QuickIncr(s, *std::get_if<IncrPlan>(&p.data))) continue;
    if (p.op == Plan::Op::Declare && QuickDeclare(s, *std::get_if<DeclPlan>(&p.data))) continue;
    if (p.op == Plan::Op::Logic) {
      // if: its condition and body without the block dispatch.
      const BlockPlan& b = *std::get_if<BlockPlan>(&p.data);
      if (b.kind == BlockPlan::Kind::If) {
        if (!b.cond.Truth(s, false)) continue;
        if (b.lone) {
          // As RunNodes runs the body: a look before the body and one
          // before its statement; an increment always goes on.
          BeforeStatement(s);
          BeforeStatement(s);
          if (!QuickIncr(s, *b.lone)) {
            StopIfInterrupted(s);
            RunIncr(s, *b.lone);
          }
          continue;
        }
        Flow f = RunNodes(s, *b.body, Level{true, lv.inLoop});
        if (f != Flow::Next) return f;
        continue;
      }
    }
    Flow f = RunStatement(s, p, lv);
    if (f != Flow::Next) return f;
  }
  return Flow::Next;
}

}  // namespace interp

void RunTree(Session& s, NodeList& nodes) {
  s.runEpoch = interp::NextRunEpoch();
  interp::PrepareList(nodes, 0);
  interp::RunNodes(s, nodes, interp::Level{false, false});
}

namespace {

// A declaration's slot is resolved the first time the declaration stores
// its value in a run, so its epoch tells whether it ran.
void EachDeclared(const Session& s, const NodeList& nodes, const DeclaredFn& f, int depth) {
  if (depth > kMaxNesting) return;
  for (const Node& n : nodes) {
    const auto* p = static_cast<const interp::Plan*>(n.prepared.get());
    if (!p) continue;  // never prepared, so never ran
    if (const auto* d = std::get_if<interp::DeclPlan>(&p->data)) {
      if (d->dest.epoch == s.runEpoch && n.decl()) f(d->dest.name, n.decl()->var_type);
    } else if (const auto* b = std::get_if<interp::BlockPlan>(&p->data)) {
      if (b->iterator && b->iterator->epoch == s.runEpoch) f(b->iterator->name, "int");
      if (b->body) EachDeclared(s, *b->body, f, depth + 1);
    }
  }
}

}  // namespace

void DeclarationsRun(const Session& s, const NodeList& nodes, const DeclaredFn& f) {
  if (s.runEpoch != 0) EachDeclared(s, nodes, f, 0);
}

void RunTreeOnce(Session& s, NodeList& nodes) {
  s.runEpoch = interp::NextRunEpoch();
  interp::CheckNesting(nodes, 0);
  interp::BeforeStatement(s);
  for (Node& n : nodes) {
    interp::BeforeStatement(s);
    if (!n.prepared) n.prepared = interp::PrepareNode(n, 0);
    // Its own dispatch: the short ways of RunNodes pay only where a
    // statement runs many times, in loops.
    interp::Flow f =
        interp::RunStatement(s, *static_cast<const interp::Plan*>(n.prepared.get()), interp::Level{false, false});
    // Ran, and never runs again: its plan and the lists it holds go.
    n.prepared.reset();
    n.data = OtherNode{};
    if (f != interp::Flow::Next) return;
  }
}

void reRunInterpreter(Session& s, NodeList& nodes) {
  s.runEpoch = interp::NextRunEpoch();
  interp::PrepareList(nodes, 1);
  interp::RunNodes(s, nodes, interp::Level{true, false});
}

}  // namespace zvr
