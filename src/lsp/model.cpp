#include "lsp/model.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "core/errors.h"
#include "lexer/lexer.h"
#include "lsp/check.h"
#include "names/spans.h"

namespace zvr::lsp {
namespace {

// The lexer is run again at most this often on a text it refuses, each
// time without one more refused line, and over at most this many bytes in
// all (a huge text gets fewer tries).
constexpr size_t kMaxRescans = 16;
constexpr size_t kRescanBytes = size_t{16} << 20;

// The longest value text a hover shows.
constexpr size_t kMaxValueText = 120;

// A repeat header of the form NAME -> COUNT, as the parser tells it.
constexpr std::string_view kIteratorForm = R"(([A-Za-z]|\_|\d+)+\s->\s\(?.+\)?)";

bool IsLoopWord(std::string_view w) { return w == "break" || w == "continue" || w == "stop" || w == "skip"; }

bool IsDeclarationWord(const Token& t) { return t.is(TokType::Keyword, "let") || t.is(TokType::Keyword, "declare"); }

int64_t ReportedLine(const ErrorReport& e) { return e.pos.line != 0 ? e.pos.line : e.line; }

// Empties line `line` (1-based) of `text`, keeping its line feed: the
// lexer skips it, and every other line keeps its number and its columns.
void BlankLine(std::string& text, int64_t line) {
  size_t at = 0;
  for (int64_t n = 1; n < line; ++n) {
    at = text.find('\n', at);
    if (at == std::string::npos) return;
    ++at;
  }
  text.erase(at, std::min(text.find('\n', at), text.size()) - at);
}

// The tokens of a text the lexer refused: scanned again without each line
// it refuses, so the tokens of every other line keep their places.
void Rescan(Analysis& a, const ErrorReport& first) {
  std::string copy = a.text.str();
  int64_t bad = ReportedLine(first);
  const size_t tries = std::clamp<size_t>(kRescanBytes / std::max<size_t>(copy.size(), 1), 1, kMaxRescans);
  for (size_t n = 0; n < tries && bad > 0; ++n) {
    BlankLine(copy, bad);
    a.refused.push_back(bad);
    Warnings w;
    try {
      a.tokens = Scan(copy, &w);
      AsReadBack(a.tokens);
      a.comments = std::move(w.blockComments);
      return;
    } catch (const ErrorReport& e) {
      int64_t next = ReportedLine(e);
      if (next == bad) return;
      bad = next;
    } catch (const std::exception&) {
      return;
    }
  }
}

std::string Shorten(std::string s) {
  if (s.size() <= kMaxValueText) return s;
  size_t cut = kMaxValueText;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  s.resize(cut);
  return s + "...";
}

// A value as hovers show it: texts in quotes, the rest as output prints it.
std::string ValueText(const Value& v, TokType literal) {
  char quote = literal == TokType::Char                                                 ? '\''
               : literal == TokType::String || (literal == TokType::Other && v.isStr()) ? '"'
                                                                                        : '\0';
  std::string shown = Shorten(TextForm(v));
  if (quote == '\0') return shown;
  std::string out(1, quote);
  out += shown;
  out += quote;
  return out;
}

struct Loose {
  const LineIndex& lines;
  names::NameIndex index;
  std::unordered_map<std::string, size_t> declared;

  void Add(names::NameSpan n, const Token& in, names::Role role) {
    names::Occurrence o;
    if (role == names::Role::Declaration) {
      o.decl = index.occurrences.size();
      declared[n.name] = o.decl;
    } else {
      auto it = declared.find(n.name);
      o.decl = it == declared.end() ? names::kNone : it->second;
    }
    o.name = std::move(n.name);
    o.pos = n.pos;
    o.line = in.Line;
    o.role = role;
    index.occurrences.push_back(std::move(o));
  }

  void Uses(std::vector<names::NameSpan> spans, const Token& in) {
    for (names::NameSpan& n : spans) Add(std::move(n), in, names::Role::Use);
  }
};

}  // namespace

names::NameIndex NamesFromTokens(const LineIndex& lines, const std::vector<Token>& toks) {
  Loose w{lines, {}, {}};
  // The name a let or declare statement declares counts after the names
  // its value reads, at the statement's end.
  size_t pending = names::kNone;
  auto flush = [&] {
    if (pending != names::kNone) {
      const Token& name = toks[pending];
      w.Add(names::NameSpan{name.Val.str(), name.Pos}, name, names::Role::Declaration);
    }
    pending = names::kNone;
  };
  bool atStart = true;
  for (size_t k = 0; k < toks.size(); ++k) {
    const Token& t = toks[k];
    if (lex::EndsStatement(t)) {
      flush();
      atStart = true;
      continue;
    }
    bool first = atStart;
    atStart = false;
    switch (t.Type) {
      case TokType::Keyword:
        if (first && IsDeclarationWord(t) && k + 1 < toks.size() && toks[k + 1].Type == TokType::Identifier &&
            toks[k + 1].Val.isStr() && toks[k + 1].Pos.length > 0) {
          pending = ++k;
        }
        break;
      case TokType::Identifier: {
        const std::string word = TextForm(t.Val);
        if (IsLoopWord(word) || (word == "or" && k + 1 < toks.size() && toks[k + 1].Type == TokType::Logic)) break;
        w.Uses(names::NameTokenNames(t, lines), t);
        break;
      }
      case TokType::Math: w.Uses(names::MathNames(t, lines), t); break;
      case TokType::Logic:
        flush();
        if (t.SubType() == "repeat") {
          names::RepeatNames r = names::RepeatHeaderNames(t, cmpRegEx(TextForm(t.Val), kIteratorForm), lines);
          w.Uses(std::move(r.count), t);
          if (r.iterator) w.Add(std::move(*r.iterator), t, names::Role::Declaration);
        } else {
          w.Uses(names::ConditionNames(t, lines), t);
        }
        break;
      default: break;
    }
  }
  flush();
  return std::move(w.index);
}

const Token* Analysis::TokenAt(uint32_t line, uint32_t column) const {
  auto before = [](const Token& t, std::pair<uint32_t, uint32_t> p) {
    return t.Pos.line < p.first || (t.Pos.line == p.first && t.Pos.column <= p.second);
  };
  // The first token that starts after line:column.
  auto it = std::partition_point(tokens.begin(), tokens.end(), [&](const Token& t) {
    return before(t, {line, column});
  });
  const Token* ends = nullptr;
  for (int back = 0; back < 3 && it != tokens.begin(); ++back) {
    const Token& t = *--it;
    if (t.Pos.line != line) break;
    if (column < t.Pos.column + t.Pos.length) return &t;
    if (!ends && t.Pos.length > 0 && column == t.Pos.column + t.Pos.length) ends = &t;
  }
  return ends;
}

namespace {

// The index of the token that starts at `pos`, or npos.
size_t TokenIndexAt(const std::vector<Token>& toks, const SourcePos& pos) {
  auto it = std::partition_point(toks.begin(), toks.end(), [&](const Token& t) {
    return t.Pos.line < pos.line || (t.Pos.line == pos.line && t.Pos.column < pos.column);
  });
  // A name inside a header or arithmetic stands in its token, which starts
  // before it.
  if (it == toks.end() || it->Pos.line != pos.line || it->Pos.column != pos.column) {
    if (it == toks.begin()) return std::string::npos;
    --it;
  }
  return static_cast<size_t>(it - toks.begin());
}

void Describe(Analysis& a, const VarTable& validated) {
  const std::vector<Token>& toks = a.tokens;
  std::unordered_map<std::string_view, int> count;
  for (const names::Occurrence& o : a.names.occurrences)
    if (o.role == names::Role::Declaration) ++count[o.name];
  a.decls.assign(a.names.occurrences.size(), DeclInfo{});
  for (size_t i = 0; i < a.names.occurrences.size(); ++i) {
    const names::Occurrence& o = a.names.occurrences[i];
    if (o.role != names::Role::Declaration) continue;
    DeclInfo& d = a.decls[i];
    size_t k = TokenIndexAt(toks, o.pos);
    if (k == std::string::npos) continue;
    const Token& t = toks[k];
    TokType literal = TokType::Other;
    bool iterator = t.Type == TokType::Logic;
    if (iterator) {
      d.type = "int";
      d.statement = t.Pos;
      d.statementEndLine = t.Pos.line;
      d.statementEndColumn = t.Pos.column + t.Pos.length;
    } else {
      if (k + 2 < toks.size() && toks[k + 2].Type == TokType::Typesys) d.type = TextForm(toks[k + 2].Val);
      size_t start = k > 0 && IsDeclarationWord(toks[k - 1]) ? k - 1 : k;
      size_t end = k;
      while (end + 1 < toks.size() && !lex::EndsStatement(toks[end])) ++end;
      d.statement = toks[start].Pos;
      d.statementEndLine = toks[end].Pos.line;
      d.statementEndColumn = toks[end].Pos.column + toks[end].Pos.length;
      if (toks[end].Pos.line != d.statement.line) {
        d.statement.length = 0;
      } else {
        d.statement.length = d.statementEndColumn - d.statement.column;
      }
      // A literal value standing alone is its own value.
      if (k + 4 < toks.size() && k + 5 == end && toks[k + 3].is(TokType::Operator, "=")) {
        const Token& v = toks[k + 4];
        switch (v.Type) {
          case TokType::Int:
          case TokType::Float:
            // As output prints the variable: an int's digits, a float's shortest form.
            if (std::optional<int64_t> whole = WholeNumber(v.Val); whole && d.type == "int") {
              d.value = std::to_string(*whole);
            } else {
              d.value = ValueText(v.Val, v.Type);
            }
            break;
          case TokType::String:
          case TokType::Char:
          case TokType::Bool:
            literal = v.Type;
            d.value = ValueText(v.Val, literal);
            break;
          default: break;
        }
      }
    }
    // What the check recorded is this declaration's value when the name
    // has no other; an iterator's counts up as the loop runs.
    if (!iterator && count[o.name] == 1) {
      if (const Value* v = Lookup(validated, o.name)) d.value = ValueText(*v, literal);
    }
  }
}

void FindBlocks(Analysis& a) {
  std::vector<size_t> open;
  for (size_t k = 0; k < a.tokens.size(); ++k) {
    const Token& t = a.tokens[k];
    if (t.Type == TokType::LCurl) {
      Block b;
      b.open = b.header = t.Pos;
      b.label = "{ }";
      if (k > 0 && a.tokens[k - 1].Type == TokType::Logic) {
        const Token& h = a.tokens[k - 1];
        std::string cond = TextForm(h.Val);
        b.header = h.Pos;
        if (h.SubType() == "if" && cond.empty()) {
          b.label = "else";
        } else {
          b.label = h.SubType() + (cond.empty() ? "" : " " + cond);
        }
      }
      b.parent = open.empty() ? names::kNone : open.back();
      open.push_back(a.blocks.size());
      a.blocks.push_back(std::move(b));
    } else if (t.Type == TokType::RCurl && !open.empty()) {
      a.blocks[open.back()].close = t.Pos;
      open.pop_back();
    } else if (t.Type == TokType::TxtBlk) {
      a.textBlocks.emplace_back(t.Pos.line, t.Line);
    }
  }
}

}  // namespace

std::shared_ptr<const Analysis> Build(std::string text, const std::string& baseDir, ReadCache* reads,
                                      bool (*pathAllowed)(std::string_view)) {
  auto a = std::make_shared<Analysis>(std::move(text));
  Checked ch = Check(a->text.str(), baseDir, reads, pathAllowed, true);
  a->diagnostics = std::move(ch.diagnostics);
  a->comments = std::move(ch.c.blockComments);
  const std::optional<ErrorReport>& error = ch.c.error;
  // The parser keeps the tokens it refuses; the lexer leaves none.
  a->parsed = !error || !ch.c.tree.empty();
  if (error && ch.c.tokens.empty()) {
    Rescan(*a, *error);
  } else {
    a->tokens = std::move(ch.c.tokens);
  }
  try {
    a->names = a->parsed ? names::IndexNames(a->text.str(), a->tokens, ch.c.tree, ch.ranges)
                         : NamesFromTokens(a->lines, a->tokens);
    Describe(*a, ch.validated);
    for (size_t i = 0; i < a->names.occurrences.size(); ++i)
      if (a->names.occurrences[i].role == names::Role::Declaration) a->declarations.push_back(i);
    std::stable_sort(a->declarations.begin(), a->declarations.end(), [&](size_t x, size_t y) {
      const SourcePos& p = a->names.occurrences[x].pos;
      const SourcePos& q = a->names.occurrences[y].pos;
      return p.line != q.line ? p.line < q.line : p.column < q.column;
    });
    FindBlocks(*a);
  } catch (const std::exception&) {
    // Out of memory on a huge text: the diagnostics stand, the names are
    // not known.
    a->parsed = false;
    a->tokens.clear();
    a->names = {};
    a->decls.clear();
    a->declarations.clear();
    a->blocks.clear();
    a->textBlocks.clear();
  }
  return a;
}

}  // namespace zvr::lsp
