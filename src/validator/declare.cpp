// Declarations: the name check, the concat rule, the value check, then the
// type's own checks and the value recorded under the name.
//
// Every declaration that passes is recorded, with a value of the kind the
// interpreter will store (an int literal as an integer, a bool as a
// boolean, a string as its text), so that a later use of the name is found
// and conditions and arithmetic over it evaluate as they will when run.
#include <algorithm>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/session.h"
#include "expr/expr.h"
#include "validator/checks.h"
#include "validator/validator.h"

namespace zvr::valid {
namespace {

// An order element reference evaluated against the validator's table; a
// refused evaluation gives no value.
Value ElementOrNil(Session& s, std::string_view ref) {
  expr::Result r = expr::Evaluate(ref, s.ValidatorVariables);
  return r.ok ? std::move(r.value) : Value();
}

// let n: T = other;  or  let n: T = xs[i];
Value FromVariable(Session& s, const DeclNode& d, int64_t line) {
  std::string ref = TextForm(d.var_value);
  if (IsOrderRef(ref)) return ElementOrNil(s, ref);
  if (const Value* v = Recorded(s, ref)) return *v;
  NewError("VariableNotFound", line, Cat("let ", d.var_name, ": ", d.var_type, " = ", Red, ref, Reset, ";"),
           std::string(kNotFound), true, "")
      .Throw(ref);
}

// let n: int = 5 + x;  (and float): evaluated now so that a refused
// expression or 0/0 is reported before anything runs.
Value Arithmetic(Session& s, const Node& n, const DeclNode& d, int64_t line) {
  Value r = EvaluateOrStop(s, TextForm(d.var_value), EvalSite::Declaration, line, &n.compiled);
  if (IsNaN(r)) {
    std::string_view shown = d.var_type == "float" ? "float" : "int";
    NewError("DivisionByZero", line, Cat("let ", d.var_name, ": ", shown, " = ", Red, "0/0", Reset, ";"),
             BlackholeText(), true, "")
        .Throw(TextForm(d.var_value));
  }
  if (d.var_type == "float" && r.isInt()) return Value::Float(static_cast<double>(r.asInt()));
  return r;
}

// let s: string = read("file");  The file must exist now, or be written
// earlier by the script; its content (or the text written) is what the
// variable will hold.
Value ReadTarget(Session& s, const DeclNode& d, const Value& file, int64_t line) {
  std::string path = TextForm(file);
  // The write runs first, so the file on disk now is not what is read.
  if (auto it = s.written.find(path); it != s.written.end()) return Value::Str(it->second);
  if (!ScriptFileExists(s.confinement, path)) {
    NewError("FileError", line, Cat("let ", d.var_name, ": string = read(", Red, path, Reset, ");"),
             "The following file does not exist", true, "Make sure that the directory is specific to it's location")
        .Throw(path);
  }
  std::string err;
  std::optional<std::string> content = ReadCheckedFile(s.confinement, path, err);
  if (!content) Fatal(err, line);
  return Value::Str(std::move(*content));
}

// let s: string = "a" + name + xs[0];  The pieces joined as the
// interpreter joins them: element references evaluated, names kept as
// written.
Value JoinedConcat(Session& s, const Value& parts) {
  if (!parts.isList()) return Value::Str(TextForm(parts));
  std::string joined;
  for (const Value& p : parts.list()) {
    std::string piece = TextForm(p);
    if (IsOrderRef(piece)) {
      AppendText(joined, ElementOrNil(s, piece));
    } else {
      joined += piece;
    }
  }
  return Value::Str(std::move(joined));
}

// Every name that the order literal references (the first element
// excepted, as the parser records them) must be recorded. Checked in list
// order, so the arrow points at the first missing one.
void CheckOrderRefs(Session& s, const DeclNode& d, int64_t line) {
  if (!d.var_value.isList() || !d.ord_ref) return;
  const List& list = d.var_value.list();
  std::vector<std::pair<int64_t, const std::string*>> refs;
  for (const auto& [key, pos] : *d.ord_ref) {
    if (!Contains(list, Value::Str(key))) continue;
    refs.emplace_back(TextToInt(TextForm(pos)).value_or(0), &key);
  }
  std::sort(refs.begin(), refs.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : *a.second < *b.second;
  });
  for (const auto& [i, key] : refs) {
    // A position outside the list (never one the parser records) checks
    // the name.
    Value varR = i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : Value::Str(*key);
    if (Recorded(s, TextForm(varR))) continue;
    NewError("VariableNotFound", line,
             Cat("let ", d.var_name, ": ", d.var_type, " = ", TextForm(d.var_value), " ", Red, "--> ", TextForm(varR),
                 Reset),
             std::string(kNotFound), true, "The arrow points to which variable wasn't found")
        .Throw(TextForm(varR));
  }
}

// The list as the interpreter builds it: names of recorded variables
// replaced by their values, whole numbers as integers.
Value OrderValue(Session& s, const Value& v) {
  if (!v.isList()) return v;
  List out;
  out.reserve(v.list().size());
  for (const Value& e : v.list()) {
    if (e.isStr()) {
      const Value* rec = Recorded(s, e.str());
      out.push_back(rec ? *rec : e);
    } else if (e.isFloat()) {
      std::optional<int64_t> i = WholeNumber(e);
      out.push_back(i ? Value::Int(*i) : e);
    } else {
      out.push_back(e);
    }
  }
  return Value::OfList(std::move(out));
}

// The value recorded for a declaration that passed its value check.
Value Representative(Session& s, const Node& n, const DeclNode& d, int64_t line) {
  const std::string& type = d.var_type;
  const std::string& raw = d.raw_type;
  if (raw == "IDENTIFIER") return FromVariable(s, d, line);
  if (type == "int" || type == "float") {
    if (raw != "INT" && d.math == true) return Arithmetic(s, n, d, line);
    if (type == "int") {
      std::optional<int64_t> i = WholeNumber(d.var_value);
      return i ? Value::Int(*i) : d.var_value;
    }
    std::optional<double> f = TextToFloat(TextForm(d.var_value));
    return f ? Value::Float(*f) : d.var_value;
  }
  if (type == "string" || type == "char") {
    if (raw == "STRING" || raw == "CHAR") return Value::Str(TextForm(d.var_value));
    if (raw == "FUNC" && d.var_value.isMap()) {
      auto it = d.var_value.map().find("read");
      if (it != d.var_value.map().end()) return ReadTarget(s, d, it->second, line);
    }
    if (raw == "concat") return JoinedConcat(s, d.var_value);
    if (raw == "TXT BLK") return d.var_value.isList() ? JoinTextBlock(d.var_value.list()) : d.var_value;
    return d.var_value;
  }
  if (type == "bool") return Value::Bool(TextForm(d.var_value) == "true");
  if (type == "order" || type == "ord") {
    CheckOrderRefs(s, d, line);
    return OrderValue(s, d.var_value);
  }
  return d.var_value;
}

}  // namespace

// let NAME: TYPE = VALUE;  (or declare)
void CheckDeclaration(Session& s, const Node& n, const DeclNode& d) {
  const int64_t line = n.lineInt();
  if (cmpRegEx(d.var_name, pat0)) {
    NewError("UndefErr", line, d.var_name, "Change the variable name to not include Zivran funcs", false, "")
        .Throw(d.var_name);
  }
  if (d.raw_type == "concat" && d.var_type != "string") {
    NewError("TypeMismatch", line, Cat("let ", d.var_name, ": ", Red, d.var_type, Reset, " = ..."),
             "The concated variable declaration was not a string", true,
             "All concats must be strings, unless the concats are all numbers, in which that would be math")
        .Throw(d.var_type);
  }
  if (!ValidateVal(d.var_type, d.var_value, line, d.raw_type)) {
    NewError("UnknownType", line,
             Cat("let ", d.var_name, ": ", Red, d.var_type, Reset, " = ", TextForm(d.var_value), ";"),
             "The follwing type could not be executed", true, "Did you happen to make a typo?")
        .Throw(d.var_type);
  }
  Record(s, d.var_name, Representative(s, n, d, line));
}

}  // namespace zvr::valid
