// Declarations: let / declare NAME : TYPE = VALUE;
#include <cmath>

#include "core/errors.h"
#include "core/session.h"
#include "interpreter/internal.h"
#include "lexer/token.h"

namespace zvr::interp {

namespace {

// int declarations store integers: a whole-number literal arrives as a
// float (every number in the tree is one) or, quoted, as a text, and is
// stored as the integer it spells. Anything else is stored as it is.
Value IntOf(const Value& v) {
  if (v.isFloat() || v.isStr()) {
    if (auto w = WholeNumber(v)) return Value::Int(*w);
  }
  return v;
}

Value FloatOf(const Value& v) {
  if (v.isInt()) return Value::Float(static_cast<double>(v.asInt()));
  if (v.isStr()) {
    if (auto f = TextToFloat(v.str())) return Value::Float(*f);
  }
  return v;
}

// The literal words true and false become truth values.
Value BoolOf(const Value& v) {
  if (v.isStr() && v.str() == "true") return Value::Bool(true);
  if (v.isStr() && v.str() == "false") return Value::Bool(false);
  return v;
}

void PrepareConcat(DeclPlan& p, const List& parts) {
  p.form = DeclPlan::Form::Concat;
  for (const Value& part : parts) {
    std::string text = TextForm(part);
    if (IsOrderRef(text)) {
      ConcatPiece piece;
      piece.isRef = true;
      piece.ref.Set(text);
      p.pieces.push_back(std::move(piece));
    } else if (!p.pieces.empty() && !p.pieces.back().isRef) {
      p.pieces.back().text += text;  // neighbouring constants join once, here
    } else {
      ConcatPiece piece;
      piece.text = std::move(text);
      p.pieces.push_back(std::move(piece));
    }
  }
}

void PrepareOrder(DeclPlan& p, const List& elements) {
  p.form = DeclPlan::Form::Order;
  for (const Value& e : elements) {
    OrderElement el;
    if (e.isStr()) el.name = e.str();
    el.constant = e.isFloat() ? IntOf(e) : e;  // whole numbers as integers
    p.elements.push_back(std::move(el));
  }
}

void PrepareString(DeclPlan& p, const DeclNode& d) {
  const Value& val = d.var_value;
  const std::string& raw = d.raw_type;
  if (raw == "STRING" || raw == "CHAR") {
    p.form = DeclPlan::Form::Constant;
    p.constant = val;
  } else if (raw == "FUNC" && val.isMap()) {
    p.form = DeclPlan::Form::Read;
    auto it = val.map().find("read");
    p.source = it == val.map().end() ? TextForm(Value()) : TextForm(it->second);
  } else if (raw == "concat" && val.isList()) {
    PrepareConcat(p, val.list());
  } else if (raw == "TXT BLK" && val.isList()) {
    p.form = DeclPlan::Form::Constant;
    p.constant = JoinTextBlock(val.list());
  }
}

}  // namespace

DeclPlan PrepareDeclare(const Node& n, const DeclNode& d) {
  DeclPlan p;
  p.dest.name = d.var_name;
  const Value& val = d.var_value;
  const std::string& type = d.var_type;
  bool quoted = d.raw_type == "STRING" || d.raw_type == "CHAR";

  // An order element reference such as xs[0] is evaluated whatever the
  // declared type; a quoted literal that looks like one stays text.
  std::string text = TextForm(val);
  if (!quoted && IsOrderRef(text)) {
    p.form = DeclPlan::Form::Ref;
    p.expr.Set(Sprintln(val));
    return p;
  }
  // Another variable's name stands for its current value.
  if (d.raw_type == "IDENTIFIER" && val.isStr() && IsTypeWord(type)) {
    p.form = DeclPlan::Form::FromVar;
    p.from.name = val.str();
    return p;
  }
  if (type == "int" || type == "float") {
    if (d.math == true) {
      p.form = type == "int" ? DeclPlan::Form::IntMath : DeclPlan::Form::FloatMath;
      p.expr.Set(std::move(text), n.compiled);
    } else if (d.math == false || type == "float") {
      p.form = DeclPlan::Form::Constant;
      p.constant = type == "int" ? IntOf(val) : FloatOf(val);
    }
  } else if (type == "bool") {
    p.form = DeclPlan::Form::Constant;
    p.constant = BoolOf(val);
  } else if (type == "string" || type == "char") {
    PrepareString(p, d);
  } else if (type == "order" || type == "ord") {
    if (val.isList()) {
      PrepareOrder(p, val.list());
    } else {
      p.form = DeclPlan::Form::Constant;
      p.constant = val;
    }
  }
  return p;
}

namespace {

void Store(Session& s, const Slot& dest, Value v) { dest.Make(s) = std::move(v); }

Value RunConcat(Session& s, const DeclPlan& p) {
  std::string out;
  for (const ConcatPiece& piece : p.pieces) {
    if (!piece.isRef) {
      out += piece.text;
      continue;
    }
    expr::Result r = piece.ref.Eval(s);
    AppendText(out, r.ok ? r.value : Value());
  }
  return Value::Str(std::move(out));
}

// Builds a new list each run, so a declaration in a loop body sees the
// current values of the names it lists.
Value RunOrder(Session& s, const DeclPlan& p) {
  List out;
  out.reserve(p.elements.size());
  for (const OrderElement& e : p.elements) {
    const Value* v = e.name.empty() ? nullptr : Lookup(s.InterpreterVariables, e.name);
    out.push_back(v ? *v : e.constant);
  }
  return Value::OfList(std::move(out));
}

}  // namespace

// let NAME: TYPE = VALUE;  (declare alike) stores the prepared value form.
void RunDeclare(Session& s, const DeclPlan& p) {
  switch (p.form) {
    case DeclPlan::Form::Nothing: return;
    case DeclPlan::Form::Constant: p.dest.Make(s) = p.constant; return;
    case DeclPlan::Form::Ref: {
      expr::Result r = p.expr.Eval(s);
      Store(s, p.dest, r.ok ? std::move(r.value) : Value());
      return;
    }
    case DeclPlan::Form::FromVar: {
      const Value* v = p.from.Find(s);
      Value copy = v ? *v : Value();
      if (copy.isList()) copy = Value::OfList(List(copy.list()));  // a list of its own
      Store(s, p.dest, std::move(copy));
      return;
    }
    case DeclPlan::Form::IntMath:
    case DeclPlan::Form::FloatMath: {
      if (QuickDeclare(s, p)) return;
      // Other values go straight from the runner's scratch value to the entry.
      Value scratch;
      std::string error;
      const Value* v = p.expr.Run(s, scratch, &error);
      if (!v) Fatal(error);
      Value& dest = p.dest.Make(s);
      if (p.form == DeclPlan::Form::FloatMath && v->isInt()) {
        dest = Value::Float(static_cast<double>(v->asInt()));
      } else if (v == &scratch) {
        dest = std::move(scratch);
      } else if (v != &dest) {
        dest = *v;
      }
      return;
    }
    case DeclPlan::Form::Read: Store(s, p.dest, Value::Str(ReadTargetFile(s, p.source))); return;
    case DeclPlan::Form::Concat: Store(s, p.dest, RunConcat(s, p)); return;
    case DeclPlan::Form::Order: Store(s, p.dest, RunOrder(s, p)); return;
  }
}

}  // namespace zvr::interp
