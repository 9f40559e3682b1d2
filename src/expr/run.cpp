// The runner: walks a compiled tree against a variable table. Results are
// handed up as pointers (into the table, the program's constants or the
// caller's scratch value), so names are never copied and numbers and
// booleans never allocate.
#include "expr/run.h"

#include "expr/ops.h"

namespace zvr::expr {

namespace {

// The first few names of a program are looked up once per run: the table
// does not change while a run lasts, so the entry found stays valid.
constexpr uint32_t kSeenNames = 4;

struct Ctx {
  const Program& prog;
  const VarTable& vars;
  Fault fault;
  const Value* seen[kSeenNames] = {};
  const Value** slots = nullptr;  // the caller's, when it keeps them across runs
};

const Value* LookupName(Ctx& c, uint32_t k) {
  if (c.slots) {
    if (const Value* v = c.slots[k]) return v;
    const Value* v = Lookup(c.vars, c.prog.names[k]);
    if (!v) return &kNilValue;  // absent now; it may be declared later
    c.slots[k] = v;
    return v;
  }
  if (k < kSeenNames && c.seen[k]) return c.seen[k];
  const Value* v = Lookup(c.vars, c.prog.names[k]);
  if (!v) v = &kNilValue;  // an absent name is nothing, not an error
  if (k < kSeenNames) c.seen[k] = v;
  return v;
}

const Value* Failed(Ctx& c, const Node& n) {
  c.fault.pos = n.pos;
  return nullptr;
}

const Value* Eval(Ctx& c, uint32_t i, Value& scratch);

// An operand: constants and names, the most common ones, without a call.
inline const Value* Operand(Ctx& c, uint32_t i, Value& scratch) {
  const Node& n = c.prog.nodes[i];
  if (n.op == Op::Const) return &c.prog.consts[n.a];
  if (n.op == Op::Name) return LookupName(c, n.a);
  return Eval(c, i, scratch);
}

// The value of node `i`: a pointer to it, or nullptr with c.fault set.
// `scratch` receives a computed value. Recursion is bounded by the tree
// height limit of the parser.
const Value* Eval(Ctx& c, uint32_t i, Value& scratch) {
  const Node& n = c.prog.nodes[i];
  switch (n.op) {
    case Op::Const: return &c.prog.consts[n.a];
    case Op::Name: return LookupName(c, n.a);
    case Op::Index: {
      Value bs, is;
      const Value* base = Operand(c, n.a, bs);
      if (!base) return nullptr;
      const Value* index = Operand(c, n.b, is);
      if (!index) return nullptr;
      const Value* e = ApplyIndex(*base, *index, c.fault.message);
      if (!e) return Failed(c, n);
      if (base != &bs) return e;
      scratch = *e;  // the container dies with this frame
      return &scratch;
    }
    case Op::Neg:
    case Op::Not: {
      Value s;
      const Value* x = Operand(c, n.a, s);
      if (!x) return nullptr;
      if (!ApplyUnary(n.op, *x, scratch, c.fault.message)) return Failed(c, n);
      return &scratch;
    }
    case Op::And:
    case Op::Or: {
      Value s;
      const Value* x = Operand(c, n.a, s);
      if (!x) return nullptr;
      if (!x->isBool()) {
        c.fault.message = LogicError(n.op, *x);
        return Failed(c, n);
      }
      if (x->asBool() == (n.op == Op::Or)) {  // the left operand decides
        scratch.v = x->asBool();
        return &scratch;
      }
      return Operand(c, n.b, scratch);  // the right operand as it is
    }
    default: {
      Value ls, rs;
      const Value* a = Operand(c, n.a, ls);
      if (!a) return nullptr;
      const Value* b = Operand(c, n.b, rs);
      if (!b) return nullptr;
      if (!ApplyBinary(n.op, *a, *b, scratch, &c.fault.message)) return Failed(c, n);
      return &scratch;
    }
  }
}

// Column of byte `pos` within its line: code points, not bytes, so the
// caret lines up under UTF-8 text.
size_t ColumnOf(std::string_view line) {
  size_t col = 1;
  for (char ch : line)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++col;
  return col;
}

}  // namespace

Result Execute(const Program& prog, const VarTable& vars) {
  Ctx c{prog, vars, Fault{}, {}, nullptr};
  Result r;
  Value scratch;
  const Value* v = Operand(c, prog.root, scratch);
  if (!v) {
    r.ok = false;
    r.error = FormatError(prog.text, c.fault);
  } else if (v == &scratch) {
    r.value = std::move(scratch);
  } else {
    r.value = *v;
  }
  return r;
}

const Value* ExecuteSlots(const Program& prog, const VarTable& vars, const Value** slots, Value& scratch,
                          std::string* error) {
  Ctx c{prog, vars, Fault{}, {}, slots};
  const Value* v = Operand(c, prog.root, scratch);
  if (!v && error) *error = FormatError(prog.text, c.fault);
  return v;
}

std::string FormatError(std::string_view text, const Fault& fault) {
  std::string out = fault.message;
  if (fault.pos == kNoPos || fault.pos > text.size()) return out;
  size_t pos = fault.pos;
  size_t start = pos == 0 ? 0 : text.rfind('\n', pos - 1);
  start = start == std::string_view::npos || pos == 0 ? 0 : start + 1;
  size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return out;
  size_t lineNo = 1;
  for (size_t k = 0; k < start; ++k) lineNo += text[k] == '\n';
  size_t col = ColumnOf(text.substr(start, pos - start));
  out += " (" + std::to_string(lineNo) + ":" + std::to_string(col) + ")\n | ";
  out += line;
  out += "\n | ";
  out.append(col - 1, '.');
  out += '^';
  return out;
}

}  // namespace zvr::expr
