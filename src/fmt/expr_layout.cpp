// Expression texts in the canonical layout, and the token comparisons that
// decide whether a new layout is safe.
#include <vector>

#include "expr/scan.h"
#include "fmt/internal.h"

namespace zvr::fmt {
namespace {

using expr::Tok;

// The whole text as expression tokens; false when a token is malformed.
bool ScanAll(std::string_view text, std::vector<expr::Token>& toks) {
  expr::Scanner scan{text};
  expr::Fault fault;
  for (;;) {
    expr::Token t;
    if (!scan.Next(t, fault)) return false;
    if (t.type == Tok::End) return true;
    toks.push_back(std::move(t));
  }
}

bool IsBinaryOnly(Tok t) {
  switch (t) {
    case Tok::Or:
    case Tok::And:
    case Tok::Eq:
    case Tok::Ne:
    case Tok::Lt:
    case Tok::Gt:
    case Tok::Le:
    case Tok::Ge:
    case Tok::Plus:
    case Tok::Star:
    case Tok::Slash:
    case Tok::Percent:
    case Tok::Pow: return true;
    default: return false;
  }
}

bool IsOperand(Tok t) {
  switch (t) {
    case Tok::Int:
    case Tok::MinInt:
    case Tok::Float:
    case Tok::Str:
    case Tok::Name:
    case Tok::True:
    case Tok::False:
    case Tok::Nil: return true;
    default: return false;
  }
}

// Whether a token ends an operand, so that what follows is an operator
// (or an index).
bool EndsOperand(Tok t) { return IsOperand(t) || t == Tok::RParen || t == Tok::RBrack; }

// Whether the tokens follow the shape of an expression: operands and
// operators in turn. Only such a text is laid out; a broken one (say
// "10 /* 2") stays as written rather than be spread into something odd.
bool Wellformed(const std::vector<expr::Token>& toks) {
  bool operand = true;  // an operand is due
  for (size_t i = 0; i < toks.size(); ++i) {
    Tok t = toks[i].type;
    if (operand) {
      if (IsOperand(t)) {
        operand = false;
      } else if (t != Tok::LParen && t != Tok::Minus && t != Tok::Not) {
        return false;
      }
    } else if (IsBinaryOnly(t) || t == Tok::Minus || t == Tok::LBrack) {
      operand = true;
    } else if (t == Tok::Semi) {
      return i + 1 == toks.size();
    } else if (t != Tok::RParen && t != Tok::RBrack) {
      return false;
    }
  }
  return !operand;
}

bool SameScan(const std::vector<expr::Token>& a, const std::vector<expr::Token>& b, std::string_view at,
              std::string_view bt) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const expr::Token& x = a[i];
    const expr::Token& y = b[i];
    if (x.type != y.type) return false;
    // Names and words by their text; numbers and strings by their value
    // and their text both, so nothing the evaluator reads can differ.
    if (at.substr(x.pos, x.len) != bt.substr(y.pos, y.len)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> LayoutExpr(std::string_view text) {
  std::vector<expr::Token> toks;
  if (!ScanAll(text, toks) || !Wellformed(toks)) return std::nullopt;
  std::string out;
  out.reserve(text.size() + 8);
  // A "-" or "!" where an operand is due is unary: it sticks to what
  // follows, as do "(" and "[" to what they open.
  bool stick = true;  // no blank before the next token
  Tok prev = Tok::End;
  for (const expr::Token& t : toks) {
    std::string_view piece = text.substr(t.pos, t.len);
    bool unary = (t.type == Tok::Minus || t.type == Tok::Not) && !EndsOperand(prev);
    bool binary = IsBinaryOnly(t.type) || (t.type == Tok::Minus && !unary);
    bool closing = t.type == Tok::RParen || t.type == Tok::RBrack || t.type == Tok::Semi;
    bool index = t.type == Tok::LBrack && EndsOperand(prev);
    if (!out.empty() && (binary || (!stick && !closing && !index))) out += ' ';
    out += piece;
    if (binary) {
      out += ' ';
      stick = true;
    } else {
      // "not" is a word: the operand after it needs its blank.
      stick = (unary && piece != "not") || t.type == Tok::LParen || t.type == Tok::LBrack;
      if (unary && piece == "not") {
        out += ' ';
        stick = true;
      }
    }
    prev = t.type;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  std::vector<expr::Token> again;
  if (!ScanAll(out, again) || !SameScan(toks, again, text, out)) return std::nullopt;
  return out;
}

bool SameExpr(std::string_view a, std::string_view b) {
  if (a == b) return true;
  std::vector<expr::Token> x, y;
  if (!ScanAll(a, x) || !ScanAll(b, y)) return false;
  return SameScan(x, y, a, b);
}

namespace {

bool EqualValue(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Nil: return true;
    case Kind::Bool: return a.asBool() == b.asBool();
    case Kind::Int: return a.asInt() == b.asInt();
    case Kind::Float: return a.asFloat() == b.asFloat();
    case Kind::Str: return a.str() == b.str();
    case Kind::List: {
      const List& x = a.list();
      const List& y = b.list();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!EqualValue(x[i], y[i])) return false;
      return true;
    }
    default: return false;  // the lexer makes no maps
  }
}

}  // namespace

bool SameToken(const Token& a, const Token& b, bool exprText) {
  if (a.Type != b.Type || a.SubType() != b.SubType() || a.typeText() != b.typeText()) return false;
  if (exprText && a.Val.isStr() && b.Val.isStr()) return SameExpr(a.Val.str(), b.Val.str());
  return EqualValue(a.Val, b.Val);
}

}  // namespace zvr::fmt
