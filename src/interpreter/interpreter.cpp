// The interpreter's core: loading the statement tree, preparing each node
// once, and the statement loop shared by the top level and block bodies.
#include "interpreter/interpreter.h"

#include <algorithm>
#include <string>

#include "core/errors.h"
#include "core/state.h"
#include "interpreter/internal.h"

namespace zvr {
namespace interp {

uint32_t runEpoch = 1;

Value* Slot::Resolve() const {
  auto it = InterpreterVariables.find(std::string_view(name));
  epoch = runEpoch;
  if (it == InterpreterVariables.end()) {
    entry = nullptr;
    missSize = InterpreterVariables.size();
    return nullptr;
  }
  entry = &it->second;  // entries keep their address while the table grows
  return entry;
}

Value& Slot::Create() const {
  entry = &InterpreterVariables.emplace(name, Value()).first->second;
  epoch = runEpoch;
  return *entry;
}

void Expr::Set(std::string t) {
  text = std::move(t);
  compileError.clear();
  program = expr::Compile(text, compileError);
  slots.reset();
  typed.reset();
  if (program) slots = std::make_unique<const Value*[]>(expr::NameCount(*program));
  pair = program ? expr::PairFormOf(*program) : expr::PairForm{};
  epoch = 0;
}

void Expr::ClearSlots() const {
  std::fill_n(slots.get(), expr::NameCount(*program), nullptr);
  epoch = runEpoch;
}

expr::Result Expr::Eval() const {
  if (!program) return expr::Evaluate(text, InterpreterVariables);
  expr::Result r;
  Value scratch;
  const Value* v = expr::RunSlots(*program, InterpreterVariables, Slots(), scratch, &r.error);
  if (!v) {
    r.ok = false;
  } else if (v == &scratch) {
    r.value = std::move(scratch);
  } else {
    r.value = *v;
  }
  return r;
}

expr::Result Expr::CompileRun() const {
  if (!program) Fatal(compileError);
  return Eval();
}

bool Expr::TruthSlow(bool trim) const {
  // Truth has tried the scalar ways.
  if (!program) {
    expr::Result r = expr::Evaluate(text, InterpreterVariables);
    return r.ok && TruthOf(r.value, trim);
  }
  Value scratch;
  const Value* v = expr::RunSlots(*program, InterpreterVariables, Slots(), scratch, nullptr);
  return v && TruthOf(*v, trim);
}

const Value* Expr::Run(Value& scratch, std::string* error) const {
  if (!program) Fatal(compileError);
  return expr::RunSlots(*program, InterpreterVariables, Slots(), scratch, error);
}

namespace {

std::shared_ptr<Plan> PrepareNode(const Node& n, int depth, const RunOptions& options) {
  auto plan = std::make_shared<Plan>();
  if (const auto* d = n.decl()) {
    plan->op = Plan::Op::Declare;
    plan->data = PrepareDeclare(*d);
  } else if (const auto* o = n.output()) {
    plan->op = Plan::Op::Output;
    plan->data = PrepareOutput(*o);
  } else if (const auto* f = n.function()) {
    plan->op = Plan::Op::Function;
    plan->data = PrepareFunction(*f, n.lineInt(), options);
  } else if (const auto* l = n.logic()) {
    // The body first: a tree nested too deeply fails before anything runs.
    PrepareList(l->body, depth + 1, options);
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

}  // namespace

void PrepareList(const NodeList& nodes, int depth, const RunOptions& options) {
  if (depth > kMaxNesting) Fatal("AST.json: blocks nested deeper than " + std::to_string(kMaxNesting) + " levels");
  for (const Node& n : nodes)
    if (!n.prepared) n.prepared = PrepareNode(n, depth, options);
}

namespace {

// One statement other than an increment done in place. Kept out of line
// so the statement loop stays small.
[[gnu::noinline]] Flow RunStatement(const Plan& p, Level lv) {
  switch (p.op) {
    case Plan::Op::Skip: break;
    case Plan::Op::Declare: RunDeclare(*std::get_if<DeclPlan>(&p.data)); break;
    case Plan::Op::Output: RunOutput(*std::get_if<OutputPlan>(&p.data), lv); break;
    case Plan::Op::Function: RunFunction(*std::get_if<FilePlan>(&p.data)); break;
    case Plan::Op::Logic: return RunLogic(*std::get_if<BlockPlan>(&p.data), lv);
    case Plan::Op::Incr: RunIncr(*std::get_if<IncrPlan>(&p.data)); break;
    case Plan::Op::Break:
      if (lv.inLoop) {
        breakFlag = true;
        return Flow::Break;
      }
      break;
    case Plan::Op::Continue:
      if (lv.inLoop) {
        contFlag = true;
        return Flow::Continue;
      }
      break;
  }
  return Flow::Next;
}

}  // namespace

// The statement loop: one node after the other. break and continue take
// effect at once and unwind to the innermost enclosing loop; outside a loop
// they do nothing. breakFlag/contFlag are set exactly while such a signal
// unwinds, and the loop that takes it clears them.
Flow RunNodes(const NodeList& nodes, Level lv) {
  if (confinement.beforeStatement) confinement.beforeStatement();
  for (const Node& n : nodes) {
    if (confinement.beforeStatement) confinement.beforeStatement();
    const Plan& p = *static_cast<const Plan*>(n.prepared.get());
    if (p.op == Plan::Op::Incr && QuickIncr(*std::get_if<IncrPlan>(&p.data))) continue;
    if (p.op == Plan::Op::Declare && QuickDeclare(*std::get_if<DeclPlan>(&p.data))) continue;
    if (p.op == Plan::Op::Logic) {
      // if: its condition and body without the block dispatch.
      const BlockPlan& b = *std::get_if<BlockPlan>(&p.data);
      if (b.kind == BlockPlan::Kind::If) {
        if (!b.cond.Truth(false)) continue;
        Flow f = RunNodes(*b.body, Level{true, lv.inLoop});
        if (f != Flow::Next) return f;
        continue;
      }
    }
    Flow f = RunStatement(p, lv);
    if (f != Flow::Next) return f;
  }
  return Flow::Next;
}

}  // namespace interp

void RunTree(NodeList& nodes, const RunOptions& options) {
  ++interp::runEpoch;
  interp::PrepareList(nodes, 0, options);
  interp::RunNodes(nodes, interp::Level{false, false});
}

void reRunInterpreter(NodeList& nodes, const RunOptions& options) {
  ++interp::runEpoch;
  interp::PrepareList(nodes, 1, options);
  interp::RunNodes(nodes, interp::Level{true, false});
}

}  // namespace zvr
