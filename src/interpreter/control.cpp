// Blocks (if, while, repeat), break/continue handling in loops, and the
// increments += -= *= /=.
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/session.h"
#include "interpreter/internal.h"

namespace zvr::interp {

bool TruthOf(const Value& v, bool trim) {
  switch (v.kind()) {
    case Kind::Bool: return v.asBool();
    case Kind::Int: return v.asInt() == 1;      // "1" reads true, "0" and the rest do not
    case Kind::Float: return v.asFloat() == 1;  // likewise: 1 prints as "1"
    case Kind::Str: return TextToBool(trim ? TrimSpaceUtf8(v.str()) : std::string_view(v.str())).value_or(false);
    default: return false;  // <nil>, lists and maps never spell a truth word
  }
}

BlockPlan PrepareLogic(const LogicNode& l) {
  BlockPlan p;
  p.body = &l.body;
  if (l.sub_type == "if" || l.sub_type == "while") {
    p.kind = l.sub_type == "if" ? BlockPlan::Kind::If : BlockPlan::Kind::While;
    p.cond.Set(TextForm(l.condition ? *l.condition : Value()));
  } else if (l.sub_type == "repeat") {
    p.kind = BlockPlan::Kind::Repeat;
    p.cond.Set(TextForm(l.times));
    if (!l.iterator_var.isNil()) p.iterator = Slot{TextForm(l.iterator_var)};
  }
  if (p.kind == BlockPlan::Kind::If && l.body.size() == 1) {
    const auto* plan = static_cast<const Plan*>(l.body.front().prepared.get());
    if (plan && plan->op == Plan::Op::Incr) p.lone = std::get_if<IncrPlan>(&plan->data);
  }
  if (p.kind == BlockPlan::Kind::While || p.kind == BlockPlan::Kind::Repeat) {
    // The body was prepared first.
    for (const Node& n : l.body) {
      const auto* plan = static_cast<const Plan*>(n.prepared.get());
      const auto* incr = plan && plan->op == Plan::Op::Incr ? std::get_if<IncrPlan>(&plan->data) : nullptr;
      if (!incr || !(incr->byConst || incr->byName)) {
        p.counters.clear();
        break;
      }
      p.counters.push_back(incr);
    }
    p.compiles = p.counters.empty() && BodyCompiles(l.body);
  }
  return p;
}

namespace {

// if COND { BODY }  the body runs once when the condition reads true
// (untrimmed); a break or continue in it belongs to the enclosing loop.
Flow RunIf(Session& s, const BlockPlan& p, Level lv) {
  if (!p.cond.Truth(s, false)) return Flow::Next;
  return RunNodes(s, *p.body, Level{true, lv.inLoop});
}

// A body of increments only (BlockPlan::counters), run in order.
inline void RunCounters(Session& s, const BlockPlan& p) {
  for (const IncrPlan* c : p.counters)
    if (!QuickIncr(s, *c)) RunIncr(s, *c);
}

// Whether every variable the counters name is in the table now. Then it
// stays there for the rest of the run (entries are never removed), and
// RunHeldCounters may use the entries found.
bool CountersHeld(Session& s, const BlockPlan& p) {
  for (const IncrPlan* c : p.counters) {
    if (!c->target.Find(s)) return false;
    if (c->byName && !c->named.Find(s)) return false;
  }
  return true;
}

inline void RunHeldCounters(Session& s, const BlockPlan& p) {
  for (const IncrPlan* c : p.counters)
    if (!QuickIncrHeld(*c)) RunIncr(s, *c);
}

// while i < K { i += C; } and its kin: the counter stays in a machine
// register for a round of passes and is stored back at the end of each
// round and when the loop ends, so the table is current at every look for
// an interrupt.
template <class Holds>
void CountInRegister(Session& s, int64_t* entry, uint64_t step, Holds holds) {
  int64_t v = *entry;
  for (;;) {
    for (int64_t k = 0; k < kPassesPerLook; ++k) {
      if (!holds(v)) {
        *entry = v;
        return;
      }
      v = static_cast<int64_t>(static_cast<uint64_t>(v) + step);  // wraps as QuickIncr does
    }
    *entry = v;
    StopIfInterrupted(s);
  }
}

// True when the loop is one counter stepped by a constant and compared
// with a constant, and it ran here.
bool RunRegisterCount(Session& s, const BlockPlan& p, const Value* a, const Value* b) {
  if (p.counters.size() != 1 || (a && b)) return false;
  const IncrPlan& c = *p.counters[0];
  const Value* var = a ? a : b;
  if (!c.byConst || c.target.Held() != var || (c.op != IncrPlan::Op::Add && c.op != IncrPlan::Op::Sub)) return false;
  int64_t* entry = std::get_if<int64_t>(&c.target.Held()->v);
  if (!entry) return false;
  const uint64_t by = static_cast<uint64_t>(*c.newWhole);
  const uint64_t step = c.op == IncrPlan::Op::Add ? by : 0 - by;
  const expr::PairForm& f = p.cond.pair;
  const int64_t k = a ? f.kb : f.ka;
  // The comparison with the variable on the left.
  expr::PairForm::Op op = f.op;
  if (!a) {
    switch (op) {
      case expr::PairForm::Lt: op = expr::PairForm::Gt; break;
      case expr::PairForm::Gt: op = expr::PairForm::Lt; break;
      case expr::PairForm::Le: op = expr::PairForm::Ge; break;
      case expr::PairForm::Ge: op = expr::PairForm::Le; break;
      default: break;
    }
  }
  switch (op) {
    case expr::PairForm::Lt: CountInRegister(s, entry, step, [k](int64_t v) { return v < k; }); return true;
    case expr::PairForm::Gt: CountInRegister(s, entry, step, [k](int64_t v) { return v > k; }); return true;
    case expr::PairForm::Le: CountInRegister(s, entry, step, [k](int64_t v) { return v <= k; }); return true;
    case expr::PairForm::Ge: CountInRegister(s, entry, step, [k](int64_t v) { return v >= k; }); return true;
    case expr::PairForm::Eq: CountInRegister(s, entry, step, [k](int64_t v) { return v == k; }); return true;
    case expr::PairForm::Ne: CountInRegister(s, entry, step, [k](int64_t v) { return v != k; }); return true;
    default: return false;
  }
}

// A while over counters whose condition compares integers held in the
// table (i < 1000000, i < n): each pass is the comparison and the
// increments on the held entries. False when a side stops holding an
// integer, for the general passes to go on from there.
bool RunHeldComparison(Session& s, const BlockPlan& p) {
  const Value *a = nullptr, *b = nullptr;
  if (!p.cond.PairEntries(s, a, b) || !CountersHeld(s, p)) return false;
  if (RunRegisterCount(s, p, a, b)) return true;
  const Expr& c = p.cond;
  for (;;) {
    for (int64_t k = 0; k < kPassesPerLook; ++k) {
      const int64_t* x = a ? std::get_if<int64_t>(&a->v) : &c.pair.ka;
      const int64_t* y = b ? std::get_if<int64_t>(&b->v) : &c.pair.kb;
      if (!x || !y) return false;
      if (!c.PairCompare(*x, *y)) return true;
      RunHeldCounters(s, p);
    }
    StopIfInterrupted(s);
  }
}

// while COND { BODY }  the condition (trimmed) is tested before every run.
void RunWhile(Session& s, const BlockPlan& p) {
  if (!p.counters.empty() && !s.confinement.beforeStatement) {
    // Only increments: nothing in the body can break, continue or need
    // the statement loop. Four passes to a round keep the round's own
    // count out of the passes' cost.
    auto pass = [&] {
      if (!p.cond.Truth(s, true)) return false;
      RunCounters(s, p);
      return true;
    };
    // The first pass finds the entries the condition names.
    if (!pass() || RunHeldComparison(s, p)) return;
    for (;;) {
      for (int64_t k = 0; k < kPassesPerLook / 4; ++k)
        if (!pass() || !pass() || !pass() || !pass()) return;
      StopIfInterrupted(s);
    }
  }
  const Level inner{true, true};
  // A body with a compiled form runs by it after its first passes.
  int64_t untilCompiled = p.compiles && !s.confinement.beforeStatement ? kPassesBeforeCompiling : -1;
  for (;;) {
    StopIfInterrupted(s);
    if (!p.cond.Truth(s, true)) return;
    Flow f = RunNodes(s, *p.body, inner);
    if (f == Flow::Break) {
      s.breakFlag = false;
      return;
    }
    if (f == Flow::Continue) s.contFlag = false;
    if (untilCompiled >= 0 && --untilCompiled == 0 && RunCompiledWhile(s, p)) return;
  }
}

// The iterator's value for pass `i`, stored in place when it holds an
// integer already.
inline void SetIterator(Value& iterator, int64_t i) {
  if (int64_t* x = std::get_if<int64_t>(&iterator.v)) {
    *x = i;
  } else {
    iterator.v = i;
  }
}

// repeat [i ->] N { t += i; } and { t += C; } (and -=, *=): the counter
// stays in a machine register for a round of passes; it and the iterator
// are stored back at the end of each round, before the look for an
// interrupt, so the table is current whenever the loop stops.
template <class Step>
void RepeatInRegister(Session& s, Value* iterator, int64_t* entry, int64_t times, Step step) {
  int64_t v = *entry;
  for (int64_t i = 0; i < times;) {
    const int64_t end = i + std::min(times - i, kPassesPerLook);
    for (; i < end; ++i) v = step(v, i);
    *entry = v;
    if (iterator) SetIterator(*iterator, i - 1);
    StopIfInterrupted(s);
  }
}

// True when the body is one counter stepped by a constant or by the
// iterator, and the loop ran here.
bool RunRegisterRepeat(Session& s, const BlockPlan& p, Value* iterator, int64_t times) {
  if (p.counters.size() != 1 || !CountersHeld(s, p)) return false;
  const IncrPlan& c = *p.counters[0];
  Value* target = c.target.Held();
  const bool byIterator = c.byName && iterator && c.named.Held() == iterator;
  if (target == iterator || (!c.byConst && !byIterator)) return false;
  int64_t* entry = std::get_if<int64_t>(&target->v);
  if (!entry) return false;
  // Unsigned arithmetic wraps on overflow as QuickIncr does.
  const uint64_t k = c.byConst ? static_cast<uint64_t>(*c.newWhole) : 0;
  auto by = [&](int64_t i) { return byIterator ? static_cast<uint64_t>(i) : k; };
  switch (c.op) {
    case IncrPlan::Op::Add:
      RepeatInRegister(s, iterator, entry, times,
                       [&](int64_t v, int64_t i) { return static_cast<int64_t>(static_cast<uint64_t>(v) + by(i)); });
      return true;
    case IncrPlan::Op::Sub:
      RepeatInRegister(s, iterator, entry, times,
                       [&](int64_t v, int64_t i) { return static_cast<int64_t>(static_cast<uint64_t>(v) - by(i)); });
      return true;
    case IncrPlan::Op::Mul:
      RepeatInRegister(s, iterator, entry, times,
                       [&](int64_t v, int64_t i) { return static_cast<int64_t>(static_cast<uint64_t>(v) * by(i)); });
      return true;
    default: return false;
  }
}

// Passes i to `to` of a repeat, statement by statement; false when a break
// ended the loop.
bool RepeatPasses(Session& s, const BlockPlan& p, Value* iterator, int64_t& next, int64_t to) {
  const Level inner{true, true};
  for (int64_t i = next; i < to;) {
    const int64_t round = std::min(to - i, kPassesPerLook);
    for (const int64_t end = i + round; i < end; ++i) {
      if (iterator) SetIterator(*iterator, i);
      Flow f = RunNodes(s, *p.body, inner);
      if (f == Flow::Break) {
        s.breakFlag = false;
        return false;
      }
      if (f == Flow::Continue) s.contFlag = false;
    }
    next = i;
    StopIfInterrupted(s);
  }
  return true;
}

// repeat N { BODY }  repeat i -> N { BODY }  the count is evaluated once
// and must read as a whole number; the iterator counts from 0 and keeps
// its last value.
void RunRepeat(Session& s, const BlockPlan& p) {
  expr::Result r = p.cond.Eval(s);
  std::string text = TextForm(r.ok ? r.value : Value());
  std::optional<int64_t> times = TextToInt(text);
  if (!times) Fatal("repeat: the count \"" + text + "\" is not a whole number");
  if (*times <= 0) return;
  Value* iterator = p.iterator ? &p.iterator->Make(s) : nullptr;
  if (!p.counters.empty() && !s.confinement.beforeStatement) {
    if (RunRegisterRepeat(s, p, iterator, *times)) return;
    auto passes = [&](auto counters) {
      for (int64_t i = 0; i < *times;) {
        const int64_t round = std::min(*times - i, kPassesPerLook);
        for (const int64_t end = i + round; i < end; ++i) {
          if (iterator) SetIterator(*iterator, i);
          counters();
        }
        StopIfInterrupted(s);
      }
    };
    if (CountersHeld(s, p)) {
      passes([&] { RunHeldCounters(s, p); });
    } else {
      passes([&] { RunCounters(s, p); });
    }
    return;
  }
  // A body with a compiled form runs by it after its first passes, when
  // enough passes are left to pay for compiling it.
  int64_t i = 0;
  if (p.compiles && !s.confinement.beforeStatement && *times >= 2 * kPassesBeforeCompiling) {
    if (!RepeatPasses(s, p, iterator, i, kPassesBeforeCompiling)) return;
    i = RunCompiledRepeat(s, p, iterator, i, *times);
  }
  RepeatPasses(s, p, iterator, i, *times);
}

}  // namespace

Flow RunLogic(Session& s, const BlockPlan& p, Level lv) {
  switch (p.kind) {
    case BlockPlan::Kind::Nothing: return Flow::Next;
    case BlockPlan::Kind::If: return RunIf(s, p, lv);
    case BlockPlan::Kind::While: RunWhile(s, p); return Flow::Next;
    case BlockPlan::Kind::Repeat: RunRepeat(s, p); return Flow::Next;
  }
  return Flow::Next;
}

IncrPlan PrepareIncr(const IncrNode& e, int64_t line) {
  IncrPlan p;
  p.line = line;
  if (e.sub_type != "incr") return p;
  if (e.incr_type == "+=") p.op = IncrPlan::Op::Add;
  if (e.incr_type == "-=") p.op = IncrPlan::Op::Sub;
  if (e.incr_type == "*=") p.op = IncrPlan::Op::Mul;
  if (e.incr_type == "/=") p.op = IncrPlan::Op::Div;
  p.target.name = TextForm(e.target);
  p.incrType = e.incr_type;
  p.newVal = e.new_val;
  p.newText = TextForm(e.new_val);
  p.newIsText = e.new_val.isStr();
  if (p.newIsText) p.named.name = e.new_val.str();
  p.newWhole = WholeNumber(e.new_val);
  const bool plain = p.op == IncrPlan::Op::Add || p.op == IncrPlan::Op::Sub || p.op == IncrPlan::Op::Mul;
  p.byConst = plain && !p.newIsText && p.newWhole;
  p.byName = plain && p.newIsText;
  return p;
}

namespace {

[[noreturn]] void TargetNotInt(const IncrPlan& p) {
  Styled expression;
  expression += Red;
  expression += p.target.name;
  expression += Reset;
  expression += Cat(" ", p.incrType, " ", p.newText);
  NewError("TypeMismatch", p.line, expression, "The following variable was not an int", true, std::string(typemismatch))
      .Throw();
}

[[noreturn]] void ValueNotInt(const IncrPlan& p) {
  Styled expression = Cat(p.target.name, " ", p.incrType, " ");
  expression += Red;
  expression += p.newText;
  expression += Reset;
  NewError("TypeMismatch", p.line, expression, "The following value was not an int", true, std::string(typemismatch))
      .Throw();
}

[[noreturn]] void DivideByZero(const IncrPlan& p) {
  Styled expression = Cat(p.target.name, " /= ");
  expression += Red;
  expression += "0";
  expression += Reset;
  NewError("DivisionByZero", p.line, expression, BlackholeText(), true, "").Throw();
}

}  // namespace

// NAME += VALUE;  (also -=, *=, /=)  A value that names a variable stands
// for its value. += on a text joins text forms; otherwise both sides must
// be whole numbers and the result is an integer (wrapping, / truncating).
void RunIncr(Session& s, const IncrPlan& p) {
  if (p.op == IncrPlan::Op::Nothing || QuickIncr(s, p)) return;
  Value* target = p.target.Find(s);
  const Value* named = p.newIsText ? p.named.Find(s) : nullptr;

  if (p.op == IncrPlan::Op::Add && target && target->isStr()) {
    if (!named) {
      target->str() += p.newText;
    } else if (named == target) {
      std::string copy = target->str();
      target->str() += copy;
    } else {
      AppendText(target->str(), *named);
    }
    return;
  }

  std::optional<int64_t> left = target ? WholeNumber(*target) : std::nullopt;
  if (!left) TargetNotInt(p);
  std::optional<int64_t> right = named ? WholeNumber(*named) : p.newWhole;
  if (!right) ValueNotInt(p);

  // Unsigned arithmetic wraps on overflow without undefined behaviour.
  uint64_t a = static_cast<uint64_t>(*left), b = static_cast<uint64_t>(*right);
  int64_t result = 0;
  switch (p.op) {
    case IncrPlan::Op::Add: result = static_cast<int64_t>(a + b); break;
    case IncrPlan::Op::Sub: result = static_cast<int64_t>(a - b); break;
    case IncrPlan::Op::Mul: result = static_cast<int64_t>(a * b); break;
    case IncrPlan::Op::Div:
      if (*right == 0) DivideByZero(p);
      result = *right == -1 ? static_cast<int64_t>(0 - a) : *left / *right;
      break;
    case IncrPlan::Op::Nothing: break;
  }
  target->v = result;
}

}  // namespace zvr::interp
