// Output, file statements and increments: each name they use must have
// been declared by the time they run.
#include "core/errors.h"
#include "core/session.h"
#include "expr/expr.h"
#include "validator/checks.h"

namespace zvr::valid {
namespace {

// `name` is the name not found.
[[noreturn]] void NotFound(int64_t line, Styled expression, const std::string& name) {
  NewError("VariableNotFound", line, std::move(expression), std::string(kNotFound), true, "").Throw(name);
}

// The text a write of `input` writes, as the interpreter forms it: an
// element reference evaluated, else the variable's value.
std::string WrittenText(Session& s, const std::string& input) {
  if (IsOrderRef(input)) {
    expr::Result r = expr::Evaluate(input, s.ValidatorVariables);
    return FileInputText(r.ok ? &r.value : nullptr, true);
  }
  return FileInputText(Recorded(s, input), false);
}

// write(FILE, NAME[, PERMS]);  The file then exists for later reads and
// deletes of the script.
void CheckWrite(Session& s, const Node& node, const FunctionNode& fn) {
  const std::string target = TextForm(fn.target);
  const std::string input = TextForm(fn.input);
  // An order element reference is evaluated when the statement runs.
  if (!IsOrderRef(input) && !Recorded(s, input))
    NotFound(node.lineInt(), Cat("write(", target, ", ", Red, input, Reset, ");"), input);
  // Checked for every input: bad permissions would otherwise leave the file
  // with none at all.
  const std::string perms = TextForm(fn.perms);
  if (!TextToOctal(perms)) {
    NewError("FileError", node.lineInt(), Cat("write(", target, ", ", input, ", ", Red, perms, Reset, ");"),
             "Invalid permissions were given to create this file", true,
             "For Linux use the same number permission format that you'd do for chmod")
        .Throw(perms);
  }
  s.written.insert_or_assign(target, WrittenText(s, input));
}

// append(FILE, NAME);  Whether the file exists is found out when it runs.
void CheckAppend(Session& s, const Node& node, const FunctionNode& fn) {
  const std::string input = TextForm(fn.input);
  if (IsOrderRef(input) || Recorded(s, input)) return;
  NotFound(node.lineInt(), Cat("append(", TextForm(fn.target), ", ", Red, input, Reset, ");"), input);
}

// del(FILE);  or  del(NAME);  A name must be declared; the file must exist.
// A declared name stands for the path it holds, which is what the statement
// will remove.
void CheckDel(Session& s, const Node& node, const FunctionNode& fn, Level level) {
  const std::string target = TextForm(fn.target);
  // A quoted target names the file itself; only a name stands for the
  // path its variable holds (the interpreter removes the same file).
  const Value* held = fn.raw == "STRING" ? nullptr : Recorded(s, target);
  if (!held && fn.raw == "IDENTIFIER") NotFound(node.lineInt(), Cat("del(", Red, target, Reset, ");"), target);
  const std::string path = held ? TextForm(*held) : target;
  // A path written earlier stays in Written(): a del in a body that may
  // not run must not hide the file from later statements.
  if (s.written.contains(path) || ScriptPathExists(s.confinement, path)) return;
  NewError("FileError", node.lineInt(), Cat("del(", Red, target, Reset, ");"), "The following file does not exist",
           true, level.top() ? Cat(Italic, "Maybe you already deleted it?", ItalicOff) : "")
      .Throw(target);
}

}  // namespace

// output VALUE;  output 5 + x;  output a, b, ...;
// A simple output of a name must name a declared variable; literals (texts,
// chars, numbers, true/false, anything that looks like one) and order
// element references are not looked up. Arithmetic is evaluated now.
void CheckOutput(Session& s, const Node& node, const OutputNode& output) {
  if (output.print_type == "simple") {
    if (output.raw_type == "STRING" || output.raw_type == "CHAR") return;
    const std::string text = TextForm(output.value);
    if (cmpRegEx(text, pat1) || IsOrderRef(text) || Recorded(s, text)) return;
    NotFound(node.lineInt(), Cat("output ", Red, text, Reset, ";"), text);
  } else if (output.print_type == "mathematics") {
    Value r = EvaluateOrStop(s, TextForm(output.value), EvalSite::Output, node.lineInt());
    if (IsNaN(r)) {
      NewError("DivisionByZero", node.lineInt(), Cat("output ", Red, "0/0", Reset, ";"), BlackholeText(), true, "")
          .Throw(TextForm(output.value));
    }
  }
}

void CheckFunction(Session& s, const Node& node, const FunctionNode& fn, Level level) {
  if (fn.call == "write") {
    CheckWrite(s, node, fn);
  } else if (fn.call == "append") {
    CheckAppend(s, node, fn);
  } else if (fn.call == "del") {
    CheckDel(s, node, fn, level);
  }
}

// NAME += VALUE;  The target must be declared.
void CheckIncrement(Session& s, const Node& node, const IncrNode& incr) {
  if (incr.sub_type != "incr") return;
  const std::string target = TextForm(incr.target);
  if (Recorded(s, target)) return;
  NotFound(node.lineInt(), Cat(Red, target, Reset, " ", incr.incr_type, " ", TextForm(incr.new_val)), target);
}

}  // namespace zvr::valid
