// The validator's passes: the statement loop that both levels share,
// block bodies, and the evaluator calls.
//
// The pass is a dry run: each declaration records a representative value
// in s.ValidatorVariables, so later statements can ask whether a name exists
// and conditions and arithmetic can be evaluated with plausible values.
// The first problem ends the run.
#include "validator/validator.h"

#include <cmath>

#include "core/errors.h"
#include "core/session.h"
#include "expr/expr.h"
#include "validator/checks.h"

namespace zvr {
namespace valid {

const Value* Recorded(Session& s, std::string_view name) { return Lookup(s.ValidatorVariables, name); }

void Record(Session& s, std::string_view name, Value v) {
  auto it = s.ValidatorVariables.find(name);
  if (it == s.ValidatorVariables.end()) {
    s.ValidatorVariables.emplace(std::string(name), std::move(v));
  } else {
    it->second = std::move(v);
  }
}

bool IsNaN(const Value& v) { return v.isFloat() && std::isnan(v.asFloat()); }

Value EvaluateOrStop(Session& s, std::string_view text, EvalSite site, int64_t line, expr::ProgramPtr* compiled) {
  expr::Result r = expr::Evaluate(text, s.ValidatorVariables, compiled);
  if (r.ok) return std::move(r.value);
  Styled shown = NullCheck(Value::Str(std::move(r.error)), true);
  ErrorReport report;
  report.status = 1;
  report.kind = ReportKind::Message;
  report.line = line;
  report.message = shown.text;
  report.token = std::string(text);  // the expression the evaluator refused
  report.drawn = Cat(Red, shown, Reset);
  switch (site) {
    case EvalSite::Declaration:
      report.drawn += '\n';
      report.drawn += Cat(Green, "Hint", Reset, ": Did you forget to declare a variable?\n");
      break;
    case EvalSite::Output: break;  // no line end after it
    case EvalSite::Condition: report.drawn += '\n'; break;
  }
  throw report;
}

// if / while: the condition is evaluated once (its value does not matter,
// only whether the evaluator accepts it), then the body is checked once.
// repeat: the iterator, if any, is recorded as 0 before the body.
void CheckLogic(Session& s, const Node& node, const LogicNode& logic, Level level) {
  if (logic.sub_type == "if" || logic.sub_type == "while") {
    EvaluateOrStop(s, TextForm(logic.condition ? *logic.condition : Value()), EvalSite::Condition, node.lineInt());
  } else if (logic.sub_type == "repeat") {
    if (!logic.iterator_var.isNil()) Record(s, TrimSpaceUtf8(TextForm(logic.iterator_var)), Value::Int(0));
  } else {
    return;
  }
  reRunValidator(s, logic.body, level.depth + 1);
}

// The statement loop of both passes: dispatch on the node's kind; nodes of
// no known kind (loop control, unknown types) are skipped.
void CheckList(Session& s, const NodeList& nodes, Level level) {
  for (const Node& n : nodes) {
    if (const DeclNode* d = n.decl()) {
      CheckDeclaration(s, n, *d);
    } else if (const OutputNode* o = n.output()) {
      CheckOutput(s, n, *o);
    } else if (const FunctionNode* f = n.function()) {
      CheckFunction(s, n, *f, level);
    } else if (const LogicNode* l = n.logic()) {
      CheckLogic(s, n, *l, level);
    } else if (const IncrNode* e = n.incr()) {
      CheckIncrement(s, n, *e);
    }
  }
}

}  // namespace valid

void ValidateTree(Session& s, const NodeList& nodes) {
  s.written.clear();
  valid::CheckList(s, nodes, valid::Level{0});
}

void reRunValidator(Session& s, const NodeList& nodes, int depth) {
  // Deeper nesting than the parser builds; stop before the recursion
  // exhausts the stack.
  if (depth > kMaxNesting) Fatal("blocks nested deeper than " + std::to_string(kMaxNesting) + " levels");
  valid::CheckList(s, nodes, valid::Level{depth});
}

}  // namespace zvr
