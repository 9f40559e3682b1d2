// The layout of one group of lines: its tokens written again with the
// canonical breaks and blanks, each from its own bytes in the script.
#include "fmt/internal.h"
#include "lexer/bytes.h"

namespace zvr::fmt {
namespace {

bool IsSemi(const Token& t) { return t.is(TokType::Symbol, ";"); }
bool IsComma(const Token& t) { return t.is(TokType::Symbol, ",") || t.Type == TokType::Comma; }
bool EndsStatement(const Token& t) { return IsSemi(t) || t.Type == TokType::LCurl || t.Type == TokType::RCurl; }

// The bytes a token stands on in its line.
std::string_view Bytes(const Script& s, const Token& t) {
  if (t.Pos.line == 0 || t.Pos.line > s.lines.size()) return {};
  std::string_view raw = s.lines[t.Pos.line - 1].raw;
  if (t.Pos.column == 0 || t.Pos.column - 1 > raw.size()) return {};
  return raw.substr(t.Pos.column - 1, t.Pos.length);
}

// The block word of a header token: "if", "else", "while" or "repeat".
std::string_view HeaderWord(std::string_view bytes) {
  size_t n = 0;
  while (n < bytes.size() && ((bytes[n] >= 'a' && bytes[n] <= 'z') || (bytes[n] >= 'A' && bytes[n] <= 'Z'))) ++n;
  return bytes.substr(0, n);
}

// A header: its word, one blank, and its condition (laid out when it is a
// condition the evaluator reads; a repeat count as written, since the
// blanks around its "->" decide its form).
std::string Header(const Script& s, const Token& t, bool layout) {
  std::string_view bytes = Bytes(s, t);
  std::string_view word = HeaderWord(bytes);
  std::string_view rest = lex::TrimLine(bytes.substr(word.size()));
  std::string out(word);
  if (rest.empty()) return out;
  out += ' ';
  if (t.SubType() == "if" && rest.starts_with("if ")) {
    out += "if ";
    rest = lex::TrimLine(rest.substr(3));
  }
  if (layout && t.SubType() != "repeat") {
    if (auto laid = LayoutExpr(rest)) {
      out += *laid;
      return out;
    }
  }
  out += rest;
  return out;
}

// A token's text in the new layout.
std::string Text(const Script& s, size_t i) {
  const Token& t = s.tokens[i];
  if (t.Pos.length == 0) return IsSemi(t) ? ";" : std::string();  // the ";" a line end supplies
  switch (t.Type) {
    case TokType::TxtBlk: return "[[[";
    case TokType::Logic: return Header(s, t, s.exprText[i]);
    case TokType::Math:
      if (s.exprText[i]) {
        if (auto laid = LayoutExpr(Bytes(s, t))) return *laid;
      }
      return std::string(Bytes(s, t));
    default: return std::string(Bytes(s, t));
  }
}

// A "-" where an operand is due: by the token before it in the script,
// which may stand in another group (the layout must not depend on where
// the lines broke before).
bool IsUnaryMinus(const Token& t, const Token* prev) {
  if (!t.is(TokType::Operator, "-")) return false;
  if (!prev) return true;
  switch (prev->Type) {
    case TokType::Operator:
    case TokType::Arrow:
    case TokType::Keyword:
    case TokType::LBracket: return true;
    case TokType::Para: return prev->is(TokType::Para, "(");
    case TokType::Symbol: return !IsSemi(*prev);
    case TokType::Comma: return true;
    default: return false;
  }
}

// The blank between two tokens on one line: none before ";", ":", ",",
// ")" and "]", after "(" and "[" and a unary "-", and between a file word
// and its "(".
bool BlankBetween(const Token& p, const Token* pp, const Token& c) {
  if (IsSemi(c) || c.is(TokType::Symbol, ":") || IsComma(c)) return false;
  if (c.is(TokType::Para, ")") || c.Type == TokType::RBracket) return false;
  if (p.is(TokType::Para, "(") || p.Type == TokType::LBracket) return false;
  if (c.is(TokType::Para, "(") && p.Type == TokType::Func) return false;
  if (IsUnaryMinus(p, pp)) return false;
  return true;
}

// "} else {", "} else if c {" and "} or if c {" stay on one line.
bool JoinsClosingBrace(const Script& s, size_t i) {
  const Token& t = s.tokens[i];
  if (t.Type == TokType::Logic) return HeaderWord(Bytes(s, t)) == "else";
  return t.is(TokType::Identifier, "or") && i + 1 < s.tokens.size() && s.tokens[i + 1].Type == TokType::Logic;
}

void Verbatim(const Script& s, const Group& g, std::vector<OutLine>& out) {
  int depth = g.depth;
  bool continued = g.continued;
  for (uint32_t i = g.first; i <= g.last; ++i) {
    const SourceLine& l = s.lines[i];
    if (l.kind == SourceLine::Kind::Taken) {
      std::string_view text = l.raw;
      if (l.trimTaken) {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
      }
      out.push_back({-1, std::string(text)});
      continue;
    }
    int level = depth;
    if (l.firstTok < l.endTok && s.tokens[l.firstTok].Type == TokType::RCurl) level = std::max(0, depth - 1);
    if (continued) ++level;
    out.push_back({level, std::string(l.text)});
    for (uint32_t k = l.firstTok; k < l.endTok; ++k) {
      const Token& t = s.tokens[k];
      if (t.Type == TokType::LCurl) ++depth;
      if (t.Type == TokType::RCurl) depth = std::max(0, depth - 1);
      continued = !EndsStatement(t);
    }
  }
}

}  // namespace

void LayoutGroup(const Script& s, const Group& g, std::vector<OutLine>& out) {
  if (g.verbatim) {
    Verbatim(s, g, out);
    return;
  }
  int depth = g.depth;
  OutLine line;
  bool open = false;  // `line` holds text
  const Token* prev = nullptr;
  bool continued = g.continued;
  auto flush = [&] {
    if (open) out.push_back(std::move(line));
    line = OutLine{};
    open = false;
  };
  for (uint32_t li = g.first; li <= g.last; ++li) {
    const SourceLine& l = s.lines[li];
    if (l.kind == SourceLine::Kind::Taken) {
      flush();
      std::string_view text = l.raw;
      if (l.trimTaken) {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
      }
      out.push_back({-1, std::string(text)});
      continue;
    }
    // After "[[[" the rest of its line stays with it: the block's lines
    // must follow that line.
    bool afterBlock = false;
    for (uint32_t k = l.firstTok; k < l.endTok; ++k) {
      const Token& c = s.tokens[k];
      std::string text = Text(s, k);
      // The ";" a line end supplies after "[[[" is left to the line end.
      if (c.Pos.length == 0 && prev && prev->Type == TokType::TxtBlk && k + 1 == l.endTok) continue;
      bool brk = false;
      if (open && prev && !afterBlock) {
        if (IsSemi(*prev))
          brk = !IsSemi(c);
        else if (prev->Type == TokType::LCurl)
          brk = true;
        else if (c.Type == TokType::RCurl)
          brk = true;
        else if (prev->Type == TokType::RCurl)
          brk = !IsSemi(c) && !JoinsClosingBrace(s, k);
      }
      if (brk) flush();
      if (!open) {
        line.level = c.Type == TokType::RCurl ? std::max(0, depth - 1) : depth;
        if (continued) ++line.level;
        open = true;
      } else if (prev && BlankBetween(*prev, k > 1 ? &s.tokens[k - 2] : nullptr, c)) {
        line.text += ' ';
      }
      line.text += text;
      if (c.Type == TokType::LCurl) ++depth;
      if (c.Type == TokType::RCurl) depth = std::max(0, depth - 1);
      if (c.Type == TokType::TxtBlk) afterBlock = true;
      continued = false;
      prev = &c;
    }
    if (!l.comment.empty()) {
      if (open) {
        line.text += ' ';
        line.text += l.comment;
      } else {
        out.push_back({depth, std::string(l.comment)});
      }
      flush();
    }
  }
  flush();
}

}  // namespace zvr::fmt
