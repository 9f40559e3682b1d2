// The interpreter's prepared form of statement nodes and the functions
// that run each statement family. Every node is prepared once (texts
// compiled, names and constants worked out) and the plan is kept in the
// node's `prepared` slot; running a statement never re-reads the node's
// dynamic fields or dispatches on strings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/session.h"
#include "core/value.h"
#include "expr/expr.h"
#include "interpreter/interpreter.h"
#include "parser/ast.h"

namespace zvr::interp {

// What the rest of a block body must do after a statement ran: go on, or
// unwind to the innermost enclosing loop for a break or a continue.
enum class Flow : uint8_t { Next, Break, Continue };

// Where a statement list runs.
struct Level {
  bool body = false;    // a block body rather than the top level
  bool inLoop = false;  // an enclosing while/repeat takes break/continue
};

// A fresh number for every entry into the interpreter (Session::runEpoch),
// unique in the process. Within one run the table never loses an entry, so
// an entry found once may be held until the run ends; held entries are
// dropped when the number differs.
uint32_t NextRunEpoch();

// A variable of the session's InterpreterVariables named by a statement: its entry is
// found by hashing once and then held. A miss is remembered while the
// table keeps its size (entries are only ever added).
struct Slot {
  std::string name;
  mutable Value* entry = nullptr;
  mutable size_t missSize = 0;
  mutable uint32_t epoch = 0;

  // The entry, or nullptr while the name is absent.
  Value* Find(Session& s) const {
    if (epoch == s.runEpoch && (entry || missSize == s.InterpreterVariables.size())) return entry;
    return Resolve(s);
  }
  // The entry Find last returned (valid while the run lasts).
  Value* Held() const { return entry; }
  // The entry, made (holding nothing) when absent.
  Value& Make(Session& s) const {
    if (Value* v = Find(s)) return *v;
    return Create(s);
  }

 private:
  Value* Resolve(Session& s) const;
  Value& Create(Session& s) const;
};

// a OP b for a comparison of the inline form (Lt to Ne); false for any
// other op. Floats compare as IEEE does: false with a NaN, except !=.
template <class T>
inline bool Compare(expr::PairForm::Op op, T a, T b) {
  switch (op) {
    case expr::PairForm::Lt: return a < b;
    case expr::PairForm::Gt: return a > b;
    case expr::PairForm::Le: return a <= b;
    case expr::PairForm::Ge: return a >= b;
    case expr::PairForm::Eq: return a == b;
    case expr::PairForm::Ne: return a != b;
    default: return false;
  }
}

// An expression text against the session's InterpreterVariables. Compiled once when it
// compiles; a text that does not compile is evaluated afresh each time, so
// its error surfaces exactly as a one-step evaluation gives it. The
// entries of the names it reads are held as slots do.
struct Expr {
  std::string text;
  expr::ProgramPtr program;
  std::string compileError;
  mutable std::unique_ptr<const Value*[]> slots;
  mutable expr::TypedPtr typed;  // steps for the kinds the names hold
  mutable uint32_t epoch = 0;

  // `parsed`: the program the validator compiled from the same text, if any.
  void Set(std::string t, expr::ProgramPtr parsed = nullptr);
  expr::PairForm pair;  // the inline form, when the program has that shape
  // A comparison of one name with an integer constant that a float holds
  // exactly: a name holding a float compares as the typed steps do.
  bool pairFloat = false;
  expr::PairForm::Op pairFloatOp = expr::PairForm::None;
  double pairK = 0;

  // Evaluate (one step) semantics.
  expr::Result Eval(const Session& s) const;
  // Compile-then-run semantics: a compile error ends the run (exit 2).
  expr::Result CompileRun(const Session& s) const;
  // The truth reading of the result (Eval semantics; an error reads false).
  bool Truth(const Session& s, bool trim) const {
    int64_t r;
    // As TruthOf reads the text forms: "true", or a number printing as "1".
    if (Pair(s, r)) return pair.op >= expr::PairForm::Lt ? r != 0 : r == 1;
    if (pairFloat) {
      const Value* v = Slots(s)[pair.aName ? pair.a : pair.b];
      if (v && PairFloat(*v, r)) return r != 0;
    }
    expr::Scalar q;
    if (Scalar(s, q)) return q.kind == expr::Scalar::Bool ? q.b : q.kind == expr::Scalar::Int ? q.i == 1 : q.d == 1;
    return TruthSlow(s, trim);
  }
  // Runs the inline form: true with the integer result (1 or 0 for a
  // comparison) when the program has that form and its names hold
  // integers.
  bool Pair(const Session& s, int64_t& r) const {
    if (pair.op == expr::PairForm::None) return false;
    const Value** held = Slots(s);
    int64_t a = pair.ka, b = pair.kb;
    if (pair.aName) {
      const Value* v = held[pair.a];
      const int64_t* x = v ? std::get_if<int64_t>(&v->v) : nullptr;
      if (!x) return false;
      a = *x;
    }
    if (pair.bName) {
      const Value* v = held[pair.b];
      const int64_t* x = v ? std::get_if<int64_t>(&v->v) : nullptr;
      if (!x) return false;
      b = *x;
    }
    // Unsigned arithmetic wraps on overflow without undefined behaviour.
    const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    switch (pair.op) {
      case expr::PairForm::None: return false;
      case expr::PairForm::Add: r = static_cast<int64_t>(ua + ub); return true;
      case expr::PairForm::Sub: r = static_cast<int64_t>(ua - ub); return true;
      case expr::PairForm::Mul: r = static_cast<int64_t>(ua * ub); return true;
      default: r = PairCompare(a, b); return true;  // a comparison
    }
  }
  // For loops that hold their entries: when the program is a comparison
  // of the inline form whose names are all held, the entries of its two
  // sides (nullptr for a constant side).
  bool PairEntries(const Session& s, const Value*& a, const Value*& b) const {
    if (pair.op < expr::PairForm::Lt) return false;
    const Value** held = Slots(s);
    a = pair.aName ? held[pair.a] : nullptr;
    b = pair.bName ? held[pair.b] : nullptr;
    return (a || !pair.aName) && (b || !pair.bName);
  }
  // The program's comparison of two integers (op Lt to Ne).
  bool PairCompare(int64_t a, int64_t b) const { return Compare(pair.op, a, b); }
  // The comparison of a float name with the constant (pairK, exact as a
  // float), the name on the left (pairFloatOp), as IEEE compares: false
  // with a NaN, except !=.
  bool PairFloat(const Value& x, int64_t& r) const {
    const double* d = std::get_if<double>(&x.v);
    if (!d || pairFloatOp < expr::PairForm::Lt) return false;
    r = Compare(pairFloatOp, *d, pairK);
    return true;
  }
  // Compile-then-run without building a result: a pointer to the value
  // (into the table, the program or `scratch`), or nullptr with `*error`
  // set. Fatal when the text does not compile.
  const Value* Run(const Session& s, Value& scratch, std::string* error) const;
  // The quick path of both: numbers and truth values in machine words.
  // False when the text does not compile or the value is not of that kind
  // (then Eval, Truth or Run give it).
  bool Scalar(const Session& s, expr::Scalar& out) const {
    return program && expr::RunTyped(*program, s.InterpreterVariables, Slots(s), typed, out);
  }

 private:
  bool TruthSlow(const Session& s, bool trim) const;
  // The held entries, emptied when a new run began.
  const Value** Slots(const Session& s) const {
    if (epoch != s.runEpoch) ClearSlots(s);
    return slots.get();
  }
  void ClearSlots(const Session& s) const;
};

// ---- declarations -------------------------------------------------------

struct ConcatPiece {
  std::string text;  // constant text, or the reference to evaluate
  bool isRef = false;
  Expr ref;
};

struct OrderElement {
  Value constant;    // the element as stored when it names no variable
  std::string name;  // non-empty for text elements: looked up each run
};

struct DeclPlan {
  enum class Form : uint8_t {
    Nothing,    // stores nothing
    Constant,   // stores `constant`
    Ref,        // order element reference, evaluated (error: no value)
    FromVar,    // another variable's current value (a list is copied)
    IntMath,    // compiled arithmetic, result as the evaluator gives it
    FloatMath,  // compiled arithmetic, result stored as a float
    Read,       // read(...) of the file `source`
    Concat,     // joined pieces
    Order,      // a fresh list from `elements`
  };
  Form form = Form::Nothing;
  Slot dest;  // the declared variable
  Value constant;
  std::string source;  // Read: the file name
  Slot from;           // FromVar: the variable
  Expr expr;           // Ref, IntMath, FloatMath
  std::vector<ConcatPiece> pieces;
  std::vector<OrderElement> elements;
};

DeclPlan PrepareDeclare(const Node& n, const DeclNode& d);
void RunDeclare(Session& s, const DeclPlan& p);

// An arithmetic declaration whose result is a number or truth value, the
// common case in loop bodies, stored in place. False when the plan or the
// result is of another kind (RunDeclare does those).
inline bool QuickDeclare(Session& s, const DeclPlan& p) {
  if (p.form != DeclPlan::Form::IntMath && p.form != DeclPlan::Form::FloatMath) return false;
  expr::Scalar q;
  if (!p.expr.Scalar(s, q)) return false;
  Value& dest = p.dest.Make(s);
  if (q.kind == expr::Scalar::Int && p.form == DeclPlan::Form::FloatMath) {
    q.kind = expr::Scalar::Float;
    q.d = static_cast<double>(q.i);
  }
  switch (q.kind) {
    case expr::Scalar::Int:
      if (int64_t* x = std::get_if<int64_t>(&dest.v)) {
        *x = q.i;
      } else {
        dest.v = q.i;
      }
      break;
    case expr::Scalar::Float:
      if (double* x = std::get_if<double>(&dest.v)) {
        *x = q.d;
      } else {
        dest.v = q.d;
      }
      break;
    case expr::Scalar::Bool: dest.v = q.b; break;
  }
  return true;
}

// ---- output -------------------------------------------------------------

struct MixedPiece {
  std::string text;  // text pieces: looked up, else evaluated or printed
  bool isText = false;
  bool isRef = false;
  Expr ref;
  Slot var;  // text pieces: the variable of that name
};

struct OutputPlan {
  enum class Form : uint8_t { Nothing, Constant, Name, Mixed, Math };
  Form form = Form::Nothing;
  std::string text;  // Constant: the whole line; Name: the name
  Slot var;          // Name: the variable
  bool isRef = false;
  Expr expr;  // Name when isRef; Math
  std::vector<MixedPiece> pieces;
};

OutputPlan PrepareOutput(const OutputNode& o);
void RunOutput(Session& s, const OutputPlan& p, Level lv);

// The binary-file warning and the one-byte key wait.
void WarnBinary(Session& s);

// ---- file functions -----------------------------------------------------

struct FilePlan {
  enum class Call : uint8_t { Nothing, Write, Append, Del };
  Call call = Call::Nothing;
  std::string target;  // file name, or for del possibly a variable name
  std::string input;   // write/append: variable name or element reference
  Slot inputVar;       // that variable, when not a reference
  bool inputIsRef = false;
  Expr ref;
  unsigned mode = 0;             // write: permission bits
  bool modeGiven = false;        // write: the script gave them
  bool targetIsLiteral = false;  // del of a quoted file name
  int64_t line = 0;
};

FilePlan PrepareFunction(const FunctionNode& f, int64_t line);
void RunFunction(Session& s, const FilePlan& p);

// Reads a whole file for read(...) and sets the session's isBinary; fatal
// on failure.
std::string ReadTargetFile(Session& s, const std::string& path);
// More than 30% of the bytes outside printable ASCII, tab, LF and CR.
bool binaryCheck(std::string_view data);

// ---- blocks and increments ----------------------------------------------

struct IncrPlan;
struct LoopProgram;  // loop_program.cpp
struct LoopProgramDelete {
  void operator()(LoopProgram* p) const;
};

struct BlockPlan {
  enum class Kind : uint8_t { Nothing, If, While, Repeat };
  Kind kind = Kind::Nothing;
  Expr cond;  // if/while condition, repeat count
  std::optional<Slot> iterator;
  const NodeList* body = nullptr;
  // Loops whose body is only increments of the kind QuickIncr takes run
  // them straight from this list, without the statement loop.
  std::vector<const IncrPlan*> counters;
  // An if whose body is one increment (hits += 1): the statement loop runs
  // it without entering the body's own loop.
  const IncrPlan* lone = nullptr;
  // A loop whose body has a compiled form (BodyCompiles), and that form,
  // made again for each run of the loop.
  bool compiles = false;
  mutable std::unique_ptr<LoopProgram, LoopProgramDelete> program;
};

BlockPlan PrepareLogic(const LogicNode& l);
Flow RunLogic(Session& s, const BlockPlan& p, Level lv);

struct IncrPlan {
  enum class Op : uint8_t { Nothing, Add, Sub, Mul, Div };
  Op op = Op::Nothing;
  Slot target;
  std::string incrType;             // as written, for the reports
  Value newVal;                     // as written
  std::string newText;              // its text form
  bool newIsText = false;           // may name a variable
  Slot named;                       // that variable, when newIsText
  std::optional<int64_t> newWhole;  // the value as written, as a whole number
  int64_t line = 0;
  bool byConst = false;  // + - * by a whole number as written (newWhole)
  bool byName = false;   // + - * by the value of `named`
};

// An integer counter changed by + - * with an integer: the common case,
// done in place. False when the plan or the values are of another kind
// (RunIncr does those).
inline bool QuickIncr(Session& s, const IncrPlan& p) {
  int64_t b;
  if (p.byConst) {
    b = *p.newWhole;
  } else if (p.byName) {
    const Value* n = p.named.Find(s);
    const int64_t* x = n ? std::get_if<int64_t>(&n->v) : nullptr;
    if (!x) return false;
    b = *x;
  } else {
    return false;
  }
  Value* t = p.target.Find(s);
  int64_t* a = t ? std::get_if<int64_t>(&t->v) : nullptr;
  if (!a) return false;
  // Unsigned arithmetic wraps on overflow without undefined behaviour.
  const uint64_t ua = static_cast<uint64_t>(*a), ub = static_cast<uint64_t>(b);
  *a = static_cast<int64_t>(p.op == IncrPlan::Op::Add ? ua + ub : p.op == IncrPlan::Op::Sub ? ua - ub : ua * ub);
  return true;
}

// QuickIncr for a plan whose variables are known to be in the table for
// this run (Slot::Find returned them): the held entries are used without
// asking again.
inline bool QuickIncrHeld(const IncrPlan& p) {
  int64_t b;
  if (p.byConst) {
    b = *p.newWhole;
  } else if (p.byName) {
    const int64_t* x = std::get_if<int64_t>(&p.named.Held()->v);
    if (!x) return false;
    b = *x;
  } else {
    return false;
  }
  int64_t* a = std::get_if<int64_t>(&p.target.Held()->v);
  if (!a) return false;
  const uint64_t ua = static_cast<uint64_t>(*a), ub = static_cast<uint64_t>(b);
  *a = static_cast<int64_t>(p.op == IncrPlan::Op::Add ? ua + ub : p.op == IncrPlan::Op::Sub ? ua - ub : ua * ub);
  return true;
}

IncrPlan PrepareIncr(const IncrNode& e, int64_t line);
void RunIncr(Session& s, const IncrPlan& p);

// The truth reading of a condition result's text form.
bool TruthOf(const Value& v, bool trim);

// ---- the statement loop -------------------------------------------------

struct Plan {
  enum class Op : uint8_t { Skip, Declare, Output, Function, Logic, Incr, Break, Continue };
  Op op = Op::Skip;
  std::variant<std::monostate, DeclPlan, OutputPlan, FilePlan, BlockPlan, IncrPlan> data;
};

// Prepares every node of the list and of the bodies below it (fatal when
// blocks nest deeper than kMaxNesting).
void PrepareList(const NodeList& nodes, int depth);

// Ends the run with an "interrupted" report when the host asked it to
// stop.
[[noreturn]] void Stop();
inline void StopIfInterrupted(const Session& s) {
  if (s.Interrupted()) [[unlikely]]
    Stop();
}

// Loops whose bodies are cheap look for an interrupt once per this many
// passes, so the look costs nothing measurable.
inline constexpr int64_t kPassesPerLook = 1024;

// What runs before every statement: the confinement's budget.
inline void BeforeStatement(Session& s) {
  if (s.confinement.beforeStatement) s.confinement.beforeStatement();
}

// Runs a prepared list.
Flow RunNodes(Session& s, const NodeList& nodes, Level lv);
// Runs one prepared statement, as the statement loop does when it has no
// shorter way for it.
Flow RunStatement(Session& s, const Plan& p, Level lv);

// ---- loop programs (loop_program.cpp) -------------------------------------

// Whether every statement of a loop body has a compiled form: arithmetic
// declarations, increments of integers, and ifs whose bodies are such
// increments.
bool BodyCompiles(const NodeList& body);
// How many passes of such a loop run statement by statement before it is
// compiled: they make the expressions' typed steps and settle the kinds.
inline constexpr int64_t kPassesBeforeCompiling = 8;
// while: the rest of the loop by its compiled body. True when the loop
// ended there; false when it goes on statement by statement (the body has
// no compiled form for the kinds the variables hold, or a statement
// declined and the rest of its pass ran statement by statement).
bool RunCompiledWhile(Session& s, const BlockPlan& p);
// repeat: passes `from` to `times` by the compiled body; the pass to go on
// from statement by statement (`times` when the loop is done).
int64_t RunCompiledRepeat(Session& s, const BlockPlan& p, Value* iterator, int64_t from, int64_t times);

}  // namespace zvr::interp
