// Output statements (simple, mixed, mathematics) and the key wait after
// the binary-file warning.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <future>
#include <thread>

#include "core/io.h"
#include "core/output.h"
#include "core/state.h"
#include "interpreter/internal.h"

namespace zvr::interp {

namespace {

std::string BinaryWarning() {
  std::string s(Red);
  s += "--- WARNING: The following variable you are about to output is linked to a file variable that is suspected "
       "to be a binary file ---";
  s += Reset;
  s += " \n Ctrl + C before outputing... Or press Enter to continue regardless\n";
  return s;
}

// Writes a value's text form and a line end without building a string for
// the common kinds.
void WriteLine(const Value& v) {
  if (v.isStr()) {
    out::Write(v.str());
  } else if (v.isInt()) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v.asInt());
    out::Write(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
  } else {
    out::Write(TextForm(v));
  }
  out::Write("\n");
}

// Reads one byte from standard input and hands it over on a one-slot
// channel; at the end of input (or on an error) the byte is 0.
unsigned char ReadKey() {
  std::promise<unsigned char> input;
  std::future<unsigned char> received = input.get_future();
  std::thread reader([&input] {
    unsigned char b = 0;
    ssize_t n;
    for (;;) {
      n = ::read(0, &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        io::Await(0, POLLIN);
        continue;
      }
      break;
    }
    input.set_value(n == 1 ? b : 0);
  });
  unsigned char key = received.get();
  reader.join();
  return key;
}

}  // namespace

void WarnBinary() {
  out::Write(BinaryWarning());
  out::Flush();  // the user must see the warning before the program waits
  ReadKey();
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
void RunSimple(const OutputPlan& p, Level lv) {
  if (const Value* v = p.var.Find()) {
    if (isBinary) WarnBinary();
    if (v->isNil()) {
      out::Write(kMagentaNull);
      out::Write("\n");
    } else {
      WriteLine(*v);
    }
    return;
  }
  if (p.isRef) {
    expr::Result r = p.expr.Eval();
    if (!r.ok) r.value = Value();
    // A failed reference shows as <nil> at the top level and as the
    // magenta null inside block bodies.
    if (lv.body) {
      out::Write(NullCheck(r.value, true));
      out::Write("\n");
    } else {
      WriteLine(r.value);
    }
    return;
  }
  out::Write(p.text);
  out::Write("\n");
}

// output a, b, ...;  every text piece naming a variable prints its value.
void RunMixed(const OutputPlan& p, Level lv) {
  std::string line;
  for (const MixedPiece& piece : p.pieces) {
    if (!piece.isText) {
      line += piece.text;
      continue;
    }
    if (const Value* v = piece.var.Find()) {
      AppendText(line, *v);
    } else if (piece.isRef) {
      expr::Result r = piece.ref.Eval();
      line += NullCheck(r.ok ? r.value : Value(), lv.body);
    } else {
      line += piece.text;
    }
  }
  line += '\n';
  out::Write(line);
}

// output 5 * x;  a run error prints its message, then <nil>.
void RunMath(const OutputPlan& p) {
  expr::Result r = p.expr.CompileRun();
  if (!r.ok) {
    out::Write(r.error);
    out::Write("\n<nil>\n");
    return;
  }
  WriteLine(r.value);
}

}  // namespace

void RunOutput(const OutputPlan& p, Level lv) {
  switch (p.form) {
    case OutputPlan::Form::Nothing: return;
    case OutputPlan::Form::Constant: out::Write(p.text); return;
    case OutputPlan::Form::Name: RunSimple(p, lv); return;
    case OutputPlan::Form::Mixed: RunMixed(p, lv); return;
    case OutputPlan::Form::Math: RunMath(p); return;
  }
}

}  // namespace zvr::interp
