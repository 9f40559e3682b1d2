// Output statements (simple, mixed, mathematics) and the key wait after
// the binary-file warning.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "core/io.h"
#include "core/output.h"
#include "core/session.h"
#include "interpreter/internal.h"

namespace zvr::interp {

namespace {

Styled BinaryWarning() {
  return Cat(Red,
             "--- WARNING: The following variable you are about to output is linked to a file variable that is "
             "suspected to be a binary file ---",
             Reset, " \n Ctrl + C before outputing... Or press Enter to continue regardless\n");
}

// Writes a value's text form and a line end without building a string for
// the common kinds.
void WriteLine(Session& s, const Value& v) {
  if (v.isStr()) {
    s.Write(v.str());
  } else if (v.isInt()) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v.asInt());
    s.Write(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
  } else {
    s.Write(TextForm(v));
  }
  s.Write("\n");
}

}  // namespace

void WarnBinary(Session& s) {
  s.WriteStyled(BinaryWarning());
  s.out->Flush();  // the user must see the warning before the host waits
  if (s.keyWait) s.keyWait();
}

OutputPlan PrepareOutput(const OutputNode& o) {
  OutputPlan p;
  const Value& value = o.value;
  if (o.print_type == "simple") {
    // A quoted literal prints as written, even when a variable of that
    // name exists.
    bool quoted = o.raw_type == "STRING" || o.raw_type == "CHAR";
    if (value.isStr() && !quoted) {
      p.form = OutputPlan::Form::Name;
      p.text = value.str();
      p.var.name = p.text;
      if (IsOrderRef(p.text)) {
        p.isRef = true;
        p.expr.Set(p.text);
      }
    } else {
      p.form = OutputPlan::Form::Constant;
      p.text = TextForm(value) + "\n";
    }
  } else if (o.print_type == "mixed") {
    p.form = OutputPlan::Form::Mixed;
    const List empty;
    for (const Value& v : value.isList() ? value.list() : empty) {
      MixedPiece piece;
      piece.isText = v.isStr();
      piece.text = TextForm(v);
      if (piece.isText) piece.var.name = piece.text;
      if (piece.isText && IsOrderRef(piece.text)) {
        piece.isRef = true;
        piece.ref.Set(piece.text);
      }
      p.pieces.push_back(std::move(piece));
    }
  } else if (o.print_type == "mathematics") {
    p.form = OutputPlan::Form::Math;
    p.expr.Set(TextForm(value));
  }
  return p;
}

namespace {

// output NAME;  output xs[0];  output "text";  output 5;
[[gnu::noinline]] void RunSimple(Session& s, const OutputPlan& p, Level lv) {
  if (const Value* v = p.var.Find(s)) {
    if (s.isBinary) WarnBinary(s);
    if (v->isNil()) {
      s.WriteStyled(MagentaNull());
      s.Write("\n");
    } else {
      WriteLine(s, *v);
    }
    return;
  }
  if (p.isRef) {
    expr::Result r = p.expr.Eval(s);
    if (!r.ok) r.value = Value();
    // A failed reference shows as <nil> at the top level and as the
    // magenta null inside block bodies.
    if (lv.body) {
      s.WriteStyled(NullCheck(r.value, true));
      s.Write("\n");
    } else {
      WriteLine(s, r.value);
    }
    return;
  }
  s.Write(p.text);
  s.Write("\n");
}

// An element reference among mixed pieces; a failed one shows as the
// magenta null. Out of line: it is rare, and its temporaries would cost
// every output.
[[gnu::noinline]] void AppendRef(Session& s, const MixedPiece& piece, Level lv, std::string& line) {
  expr::Result r = piece.ref.Eval(s);
  line += NullCheck(r.ok ? r.value : Value(), lv.body).Render(*s.palette);
}

// output a, b, ...;  every text piece naming a variable prints its value.
void RunMixed(Session& s, const OutputPlan& p, Level lv) {
  std::string line;
  for (const MixedPiece& piece : p.pieces) {
    if (!piece.isText) {
      line += piece.text;
      continue;
    }
    if (const Value* v = piece.var.Find(s)) {
      AppendText(line, *v);
    } else if (piece.isRef) {
      AppendRef(s, piece, lv, line);
    } else {
      line += piece.text;
    }
  }
  line += '\n';
  s.Write(line);
}

// output 5 * x;  a run error prints its message, then <nil>.
[[gnu::noinline]] void RunMath(Session& s, const OutputPlan& p) {
  expr::Result r = p.expr.CompileRun(s);
  if (!r.ok) {
    s.Write(r.error);
    s.Write("\n<nil>\n");
    return;
  }
  WriteLine(s, r.value);
}

}  // namespace

void RunOutput(Session& s, const OutputPlan& p, Level lv) {
  switch (p.form) {
    case OutputPlan::Form::Nothing: return;
    case OutputPlan::Form::Constant: s.Write(p.text); return;
    case OutputPlan::Form::Name: RunSimple(s, p, lv); return;
    case OutputPlan::Form::Mixed: RunMixed(s, p, lv); return;
    case OutputPlan::Form::Math: RunMath(s, p); return;
  }
}

}  // namespace zvr::interp
