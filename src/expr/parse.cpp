#include "expr/parse.h"

#include <algorithm>
#include <optional>

#include "expr/scan.h"

namespace zvr::expr {

namespace {

constexpr uint32_t kFailed = UINT32_MAX;

// Binding strength of the binary operators, loosest first.
enum Prec : int { kPrecOr = 1, kPrecAnd, kPrecCmp, kPrecAdd, kPrecMul, kPrecPow };

struct BinaryInfo {
  Op op;
  int prec;
  bool rightAssoc;
};

// The binary operators: all left-associative except power. A unary "-"
// takes a power expression as its operand; a unary "!" takes a whole
// multiplicative one (everything up to the next "+", "-", comparison, "&&"
// or "||"), so !a * b is !(a * b) while -a * b is (-a) * b.
std::optional<BinaryInfo> BinaryOf(Tok t) {
  switch (t) {
    case Tok::Or: return BinaryInfo{Op::Or, kPrecOr, false};
    case Tok::And: return BinaryInfo{Op::And, kPrecAnd, false};
    case Tok::Eq: return BinaryInfo{Op::Eq, kPrecCmp, false};
    case Tok::Ne: return BinaryInfo{Op::Ne, kPrecCmp, false};
    case Tok::Lt: return BinaryInfo{Op::Lt, kPrecCmp, false};
    case Tok::Gt: return BinaryInfo{Op::Gt, kPrecCmp, false};
    case Tok::Le: return BinaryInfo{Op::Le, kPrecCmp, false};
    case Tok::Ge: return BinaryInfo{Op::Ge, kPrecCmp, false};
    case Tok::Plus: return BinaryInfo{Op::Add, kPrecAdd, false};
    case Tok::Minus: return BinaryInfo{Op::Sub, kPrecAdd, false};
    case Tok::Star: return BinaryInfo{Op::Mul, kPrecMul, false};
    case Tok::Slash: return BinaryInfo{Op::Div, kPrecMul, false};
    case Tok::Percent: return BinaryInfo{Op::Mod, kPrecMul, false};
    case Tok::Pow: return BinaryInfo{Op::Pow, kPrecPow, true};
    default: return std::nullopt;
  }
}

struct Parser {
  Scanner scan;
  Token tok;
  Program& prog;
  Fault& fault;
  std::vector<uint16_t> height;  // tree height of each node, for the limit
  int depth = 0;

  bool Advance() { return scan.Next(tok, fault); }

  uint32_t Error(uint32_t pos, std::string msg) {
    fault.message = std::move(msg);
    fault.pos = pos;
    return kFailed;
  }

  uint32_t Unexpected() {
    if (tok.type == Tok::End) return Error(tok.pos, "unexpected end of expression");
    return Error(tok.pos, "unexpected \"" + std::string(scan.text.substr(tok.pos, tok.len)) + "\"");
  }

  uint32_t TooLarge(uint32_t pos, uint32_t len) {
    return Error(pos, "integer literal " + std::string(scan.text.substr(pos, len)) + " out of range");
  }

  uint32_t Add(Op op, uint32_t pos, uint32_t a, uint32_t b, int h) {
    if (h > kMaxHeight) return Error(pos, "expression nested too deeply");
    prog.nodes.push_back(Node{op, pos, a, b});
    height.push_back(static_cast<uint16_t>(h));
    return static_cast<uint32_t>(prog.nodes.size() - 1);
  }

  uint32_t Binary(Op op, uint32_t pos, uint32_t a, uint32_t b) {
    return Add(op, pos, a, b, 1 + std::max(height[a], height[b]));
  }

  uint32_t Unary(Op op, uint32_t pos, uint32_t a) { return Add(op, pos, a, 0, 1 + height[a]); }

  // A leaf for the current token, then the next token.
  uint32_t Constant(Value v) {
    prog.consts.push_back(std::move(v));
    uint32_t n = Add(Op::Const, tok.pos, static_cast<uint32_t>(prog.consts.size() - 1), 0, 1);
    return Advance() ? n : kFailed;
  }

  uint32_t ParseBinary(int minPrec);
  uint32_t ParseUnary();
  uint32_t ParsePostfix();
  uint32_t ParsePrimary();
};

// binary := unary { op binary-of-higher-precedence }   (precedence climbing)
uint32_t Parser::ParseBinary(int minPrec) {
  if (++depth > kMaxDepth) return Error(tok.pos, "expression nested too deeply");
  uint32_t left = ParseUnary();
  if (left == kFailed) return kFailed;
  for (;;) {
    std::optional<BinaryInfo> info = BinaryOf(tok.type);
    if (!info || info->prec < minPrec) break;
    uint32_t pos = tok.pos;
    if (!Advance()) return kFailed;
    uint32_t right = ParseBinary(info->rightAssoc ? info->prec : info->prec + 1);
    if (right == kFailed) return kFailed;
    left = Binary(info->op, pos, left, right);
    if (left == kFailed) return kFailed;
  }
  --depth;
  return left;
}

// unary := "-" power-expression | ("!" | "not") multiplicative-expression | postfix
uint32_t Parser::ParseUnary() {
  uint32_t pos = tok.pos;
  if (tok.type == Tok::Minus) {
    if (!Advance()) return kFailed;
    if (tok.type == Tok::MinInt) {  // -9223372036854775808 is the least integer
      uint32_t lit = tok.pos, len = tok.len;
      uint32_t n = Constant(Value::Int(INT64_MIN));
      // Before ** or [] the literal is their operand, not the minus sign's.
      if (n != kFailed && (tok.type == Tok::Pow || tok.type == Tok::LBrack)) return TooLarge(lit, len);
      return n;
    }
    uint32_t operand = ParseBinary(kPrecPow);
    return operand == kFailed ? kFailed : Unary(Op::Neg, pos, operand);
  }
  if (tok.type == Tok::Not) {
    if (!Advance()) return kFailed;
    uint32_t operand = ParseBinary(kPrecMul);
    return operand == kFailed ? kFailed : Unary(Op::Not, pos, operand);
  }
  return ParsePostfix();
}

// postfix := primary { "[" expression "]" }
uint32_t Parser::ParsePostfix() {
  uint32_t node = ParsePrimary();
  while (node != kFailed && tok.type == Tok::LBrack) {
    uint32_t pos = tok.pos;
    if (!Advance()) return kFailed;
    uint32_t index = ParseBinary(kPrecOr);
    if (index == kFailed) return kFailed;
    if (tok.type != Tok::RBrack) return tok.type == Tok::End ? Error(tok.pos, "missing \"]\"") : Unexpected();
    if (!Advance()) return kFailed;
    node = Binary(Op::Index, pos, node, index);
  }
  return node;
}

// primary := number | string | true | false | nil | name | "(" expression ")"
uint32_t Parser::ParsePrimary() {
  switch (tok.type) {
    case Tok::Int: return Constant(Value::Int(tok.i));
    case Tok::Float: return Constant(Value::Float(tok.f));
    case Tok::Str: return Constant(Value::Str(std::move(tok.s)));
    case Tok::True: return Constant(Value::Bool(true));
    case Tok::False: return Constant(Value::Bool(false));
    case Tok::Nil: return Constant(Value());
    case Tok::MinInt: return TooLarge(tok.pos, tok.len);
    case Tok::Name: {  // each distinct name is stored once, so a run looks it up once
      std::string_view name = scan.text.substr(tok.pos, tok.len);
      size_t k = std::find(prog.names.begin(), prog.names.end(), name) - prog.names.begin();
      if (k == prog.names.size()) prog.names.emplace_back(name);
      uint32_t n = Add(Op::Name, tok.pos, static_cast<uint32_t>(k), 0, 1);
      return Advance() ? n : kFailed;
    }
    case Tok::LParen: {
      if (!Advance()) return kFailed;
      uint32_t inner = ParseBinary(kPrecOr);
      if (inner == kFailed) return kFailed;
      if (tok.type != Tok::RParen) return tok.type == Tok::End ? Error(tok.pos, "missing \")\"") : Unexpected();
      return Advance() ? inner : kFailed;
    }
    default: return Unexpected();
  }
}

}  // namespace

std::shared_ptr<Program> Parse(std::string_view text, Fault& fault) {
  if (text.size() >= kNoPos) {
    fault.message = "expression too long";
    return nullptr;
  }
  auto prog = std::make_shared<Program>();
  prog->text = text;
  Parser p{Scanner{prog->text}, Token{}, *prog, fault, {}, 0};
  // A node per token at most; a typical text has a few dozen.
  const size_t guess = std::min<size_t>(text.size(), 64);
  prog->nodes.reserve(guess);
  p.height.reserve(guess);
  prog->consts.reserve(guess / 4);
  if (!p.Advance()) return nullptr;
  if (p.tok.type == Tok::End) {
    p.Error(p.tok.pos, "empty expression");
    return nullptr;
  }
  uint32_t root = p.ParseBinary(kPrecOr);
  if (root == kFailed) return nullptr;
  if (p.tok.type == Tok::Semi && !p.Advance()) return nullptr;  // one trailing ";" is allowed
  if (p.tok.type != Tok::End) {
    p.Unexpected();
    return nullptr;
  }
  prog->root = root;
  BuildSteps(*prog);
  return prog;
}

}  // namespace zvr::expr
