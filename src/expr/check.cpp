// The compile-time check. Only constants are known without a table, so an
// operation is rejected when its constant operands alone doom it: both
// operands constant and the operation fails on them (1 + true), or one
// operand constant and the operation fails whatever kind the other has
// (x % 0, x - "a"). Names and everything computed from them stay unknown.
#include "expr/check.h"

#include <vector>

#include "expr/ops.h"

namespace zvr::expr {

namespace {

struct Known {
  bool known = false;
  Value v;
};

// One value of every kind, standing for an operand whose value is unknown.
const std::vector<Value>& Samples() {
  static const std::vector<Value> samples = {
      Value(),         Value::Bool(true),     Value::Int(1),      Value::Float(1.5),
      Value::Str("a"), Value::OfList(List{}), Value::OfMap(Map{})};
  return samples;
}

struct Checker {
  const Program& prog;
  Fault& fault;

  bool Fail(const Node& n, std::string msg) {
    fault.message = std::move(msg);
    fault.pos = n.pos;
    return false;
  }

  bool Walk(uint32_t i, Known& out);
  bool CheckIndex(const Node& n, const Known& base, const Known& index);
  bool CheckOneSided(const Node& n, const Known& a, const Known& b);
};

// Recursion is bounded by the tree height limit of the parser.
bool Checker::Walk(uint32_t i, Known& out) {
  const Node& n = prog.nodes[i];
  std::string msg;
  switch (n.op) {
    case Op::Const:
      out.known = true;
      out.v = prog.consts[n.a];
      return true;
    case Op::Name: out.known = false; return true;
    case Op::Index: {
      Known base, index;
      if (!Walk(n.a, base) || !Walk(n.b, index)) return false;
      out.known = false;
      return CheckIndex(n, base, index);
    }
    case Op::Neg:
    case Op::Not: {
      Known a;
      if (!Walk(n.a, a)) return false;
      out.known = a.known;
      if (a.known && !ApplyUnary(n.op, a.v, out.v, msg)) return Fail(n, msg);
      return true;
    }
    case Op::And:
    case Op::Or: {
      Known a, b;
      if (!Walk(n.a, a) || !Walk(n.b, b)) return false;  // the right side is checked even if never run
      if (!a.known) {
        out.known = false;
        return true;
      }
      if (!a.v.isBool()) return Fail(n, LogicError(n.op, a.v));
      out = a.v.asBool() == (n.op == Op::Or) ? a : b;
      return true;
    }
    default: {
      Known a, b;
      if (!Walk(n.a, a) || !Walk(n.b, b)) return false;
      out.known = a.known && b.known;
      if (out.known) return ApplyBinary(n.op, a.v, b.v, out.v, &msg) || Fail(n, msg);
      if (a.known || b.known) return CheckOneSided(n, a, b);
      return true;
    }
  }
}

bool Checker::CheckIndex(const Node& n, const Known& base, const Known& index) {
  std::string msg;
  if (base.known) {  // a constant is never a list or a map
    if (index.known) return ApplyIndex(base.v, index.v, msg) || Fail(n, msg);
    return Fail(
        n, "invalid operation: " + std::string(KindName(base.v.kind())) + "[] (only a list or a map has elements)");
  }
  if (index.known && !UsableIndex(index.v)) {
    std::string why = "invalid operation: [";
    why += KindName(index.v.kind());
    why += "] (no list or map takes this index)";
    return Fail(n, why);
  }
  return true;
}

bool Checker::CheckOneSided(const Node& n, const Known& a, const Known& b) {
  const Value& constant = a.known ? a.v : b.v;
  for (const Value& s : Samples()) {
    Value r;
    if (ApplyBinary(n.op, a.known ? a.v : s, b.known ? b.v : s, r, nullptr)) return true;
  }
  if (n.op == Op::Mod && b.known && b.v.isInt() && b.v.asInt() == 0)
    return Fail(n, "invalid operation: % 0 (remainder by zero)");
  std::string why = "invalid operation: ";
  why += OpText(n.op);
  why += " with a ";
  why += KindName(constant.kind());
  why += " operand";
  return Fail(n, why);
}

}  // namespace

bool CheckConstants(const Program& program, Fault& fault) {
  Checker c{program, fault};
  Known root;
  return c.Walk(program.root, root);
}

}  // namespace zvr::expr
