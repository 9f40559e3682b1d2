// The validator's passes: loading the tree, the statement loop that both
// levels share, block bodies, and the evaluator calls.
//
// The pass is a dry run: each declaration records a representative value
// in ValidatorVariables, so later statements can ask whether a name exists
// and conditions and arithmetic can be evaluated with plausible values.
// The first problem ends the run.
#include "validator/validator.h"

#include <cmath>

#include "core/errors.h"
#include "core/output.h"
#include "core/state.h"
#include "expr/expr.h"
#include "validator/checks.h"

namespace zvr {
namespace valid {

const Value* Recorded(std::string_view name) { return Lookup(ValidatorVariables, name); }

WrittenFiles& Written() {
  static WrittenFiles files;
  return files;
}

void Record(std::string_view name, Value v) {
  auto it = ValidatorVariables.find(name);
  if (it == ValidatorVariables.end()) {
    ValidatorVariables.emplace(std::string(name), std::move(v));
  } else {
    it->second = std::move(v);
  }
}

bool IsNaN(const Value& v) { return v.isFloat() && std::isnan(v.asFloat()); }

Value EvaluateOrStop(std::string_view text, EvalSite site, int64_t line) {
  expr::Result r = expr::Evaluate(text, ValidatorVariables);
  if (r.ok) return std::move(r.value);
  std::string shown = NullCheck(Value::Str(std::move(r.error)), true);
  if (!printReports) throw ExitRequest{1, std::nullopt, std::move(shown), line};
  std::string msg = Cat(Red, shown, Reset);
  switch (site) {
    case EvalSite::Declaration:
      msg += '\n';
      msg += Cat(Green, "Hint", Reset, ": Did you forget to declare a variable?\n");
      break;
    case EvalSite::Output: break;  // no line end after it
    case EvalSite::Condition: msg += '\n'; break;
  }
  out::Write(msg);
  out::Flush();
  throw ExitRequest{1, std::nullopt, std::move(shown), line};
}

// if / while: the condition is evaluated once (its value does not matter,
// only whether the evaluator accepts it), then the body is checked once.
// repeat: the iterator, if any, is recorded as 0 before the body.
void CheckLogic(const Node& node, const LogicNode& logic, Level level) {
  if (logic.sub_type == "if" || logic.sub_type == "while") {
    EvaluateOrStop(TextForm(logic.condition ? *logic.condition : Value()), EvalSite::Condition, node.lineInt());
  } else if (logic.sub_type == "repeat") {
    if (!logic.iterator_var.isNil()) Record(TrimSpaceUtf8(TextForm(logic.iterator_var)), Value::Int(0));
  } else {
    return;
  }
  Level inner{level.depth + 1};
  // A tree nested this deep can only come from a hand-edited file; stop
  // before the recursion exhausts the stack.
  if (inner.depth > kMaxNesting) {
    Fatal("AST.json: blocks nested deeper than " + std::to_string(kMaxNesting) + " levels");
  }
  CheckList(logic.body, inner);
}

// The statement loop of both passes: dispatch on the node's kind; nodes of
// no known kind (loop control, unknown types) are skipped.
void CheckList(const NodeList& nodes, Level level) {
  for (const Node& n : nodes) {
    if (const DeclNode* d = n.decl()) {
      CheckDeclaration(n, *d);
    } else if (const OutputNode* o = n.output()) {
      CheckOutput(n, *o);
    } else if (const FunctionNode* f = n.function()) {
      CheckFunction(n, *f, level);
    } else if (const LogicNode* l = n.logic()) {
      CheckLogic(n, *l, level);
    } else if (const IncrNode* e = n.incr()) {
      CheckIncrement(n, *e);
    }
  }
}

}  // namespace valid

void ValidateTree(const NodeList& nodes) {
  valid::Written().clear();
  valid::CheckList(nodes, valid::Level{0});
}

void reRunValidator(const NodeList& nodes) { valid::CheckList(nodes, valid::Level{1}); }

}  // namespace zvr
