// The formatter's driver: lex and parse the script, cut its lines into
// groups, lay each group out, and prove every group by lexing the result:
// a group whose tokens come out different is written as it was.
//
// Groups can be proved one by one because the lexer carries nothing from
// one group to the next: a group ends where a line ends a statement or a
// block (or where a comment or a blank line stands), and a text block or
// block comment stays inside the group that opens it, its lines as they
// were.
#include "fmt/fmt.h"

#include <algorithm>

#include "fmt/internal.h"
#include "lexer/bytes.h"
#include "lexer/lexer.h"
#include "parser/parser.h"

namespace zvr::fmt {
namespace {

using Kind = SourceLine::Kind;

std::vector<SourceLine> SplitLines(std::string_view src) {
  std::vector<SourceLine> lines;
  lines.reserve(static_cast<size_t>(std::count(src.begin(), src.end(), '\n')) + 1);
  size_t pos = 0;
  while (pos < src.size()) {
    size_t nl = src.find('\n', pos);
    size_t end = nl == std::string_view::npos ? src.size() : nl;
    std::string_view line = src.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(SourceLine{});
    lines.back().raw = line;
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

// Which lines the lexer scans, which it skips, and which a text block or
// block comment takes.
void ClassifyLines(Script& s, const Warnings& w) {
  std::vector<SourceLine>& lines = s.lines;
  const uint32_t n = static_cast<uint32_t>(lines.size());
  // Tokens by the line their bytes stand on (always in line order).
  for (uint32_t k = 0; k < s.tokens.size(); ++k) {
    uint32_t at = s.tokens[k].Pos.line;
    if (at == 0 || at > n) continue;
    SourceLine& l = lines[at - 1];
    if (l.firstTok == l.endTok) l.firstTok = k;
    l.endTok = k + 1;
  }
  std::vector<uint8_t> hasBlock(n, 0);
  for (const Token& t : s.tokens) {
    if (t.Type != TokType::TxtBlk || t.Pos.line == 0 || t.Pos.line > n) continue;
    SourceLine& l = lines[t.Pos.line - 1];
    uint32_t close = static_cast<uint32_t>(std::min<int64_t>(t.Line, n));
    l.takenTo = std::max(l.takenTo, close);
    hasBlock[t.Pos.line - 1] = 1;
  }
  for (const BlockComment& c : w.blockComments) {
    if (c.line <= 0 || c.line > n) continue;
    SourceLine& l = lines[static_cast<size_t>(c.line - 1)];
    l.opensComment = true;
    l.takenTo = std::max(l.takenTo, static_cast<uint32_t>(std::min<int64_t>(c.lastLine, n)));
  }
  for (uint32_t i = 0; i < n; ++i) {
    SourceLine& l = lines[i];
    l.text = lex::TrimLine(l.raw);
    if (i == 0 && s.source.starts_with("#!")) {
      l.kind = Kind::Shebang;
      continue;
    }
    if (l.takenTo > i + 1) {
      // A comment's lines may lose trailing blanks; a text block's may not.
      for (uint32_t k = i + 1; k < l.takenTo; ++k) {
        lines[k].kind = Kind::Taken;
        lines[k].trimTaken = !hasBlock[i];
      }
    }
    if (l.kind == Kind::Taken) continue;
    size_t cut = lex::CommentStart(l.text);
    std::string_view code = cut == std::string_view::npos ? l.text : l.text.substr(0, cut);
    if (cut != std::string_view::npos) l.comment = l.text.substr(cut);
    bool nothing = code.empty() || (code.size() == 1 && IsBlankByte(static_cast<unsigned char>(code[0])));
    if (nothing) {
      l.kind = l.text.empty() ? Kind::Blank : Kind::Comment;
      l.comment = l.text;
    } else {
      l.kind = Kind::Code;
    }
  }
}

// Marks the conditions and arithmetic whose blanks the layout may change
// (those the evaluator reads), and the lines of statements the parser
// passes over with a warning (kept as written).
void MarkStatements(Script& s, const std::vector<StatementTokens>& ranges, const Warnings& w) {
  const std::vector<Token>& toks = s.tokens;
  s.exprText.assign(toks.size(), 0);
  std::vector<uint8_t> covered(toks.size(), 0);
  auto typeWord = [&](size_t i, std::string_view a, std::string_view b) {
    return i < toks.size() && (toks[i].is(TokType::Typesys, a) || toks[i].is(TokType::Typesys, b));
  };
  for (const StatementTokens& r : ranges) {
    const Token& t = toks[r.first];
    if (t.Type == TokType::Logic) {
      // A block covers its header, its "{" and its "}"; its body's
      // statements have ranges of their own.
      covered[r.first] = 1;
      if (r.first + 1 <= r.last) covered[r.first + 1] = 1;
      covered[r.last] = 1;
      if (t.SubType() == "if" || t.SubType() == "while") s.exprText[r.first] = 1;
      continue;
    }
    std::fill(covered.begin() + static_cast<ptrdiff_t>(r.first), covered.begin() + static_cast<ptrdiff_t>(r.last) + 1,
              1);
    // let x: int = ARITHMETIC;  output ARITHMETIC;  (arithmetic in a text
    // declaration or a mixed output is text, blanks included)
    bool decl = t.is(TokType::Keyword, "let") || t.is(TokType::Keyword, "declare");
    if (decl && r.first + 5 <= r.last && toks[r.first + 5].Type == TokType::Math &&
        typeWord(r.first + 3, "int", "float"))
      s.exprText[r.first + 5] = 1;
    if (t.is(TokType::Keyword, "output") && r.first + 2 < toks.size() && toks[r.first + 1].Type == TokType::Math &&
        toks[r.first + 2].is(TokType::Symbol, ";"))
      s.exprText[r.first + 1] = 1;
  }
  for (size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    if (covered[i] || lex::EndsStatement(t)) continue;
    if (t.Type == TokType::Identifier && t.Val.isStr()) {
      const std::string& word = t.Val.str();
      if (word == "break" || word == "continue" || word == "stop" || word == "skip") continue;
      if (word == "or" && i + 1 < toks.size() && toks[i + 1].Type == TokType::Logic) continue;
    }
    // (the lexer lists those lines in order)
    if (std::binary_search(w.commentLines.begin(), w.commentLines.end(), t.Line)) continue;
    if (t.Pos.line > 0 && t.Pos.line <= s.lines.size()) s.lines[t.Pos.line - 1].skipped = true;
  }
}

bool JoinsNext(const Script& s, uint32_t i) {
  const SourceLine& a = s.lines[i];
  const SourceLine& b = s.lines[i + 1];
  if (a.firstTok == a.endTok || b.firstTok == b.endTok) return false;
  const Token& last = s.tokens[a.endTok - 1];
  const Token& next = s.tokens[b.firstTok];
  if (last.is(TokType::Operator, "=")) return true;  // let x: int =  / 5;
  if (last.Type != TokType::RCurl) return false;
  if (next.Type == TokType::Logic) {
    std::string_view raw = b.raw.substr(next.Pos.column - 1);
    return raw.starts_with("else");
  }
  return next.is(TokType::Identifier, "or") && b.firstTok + 1 < s.tokens.size() &&
         s.tokens[b.firstTok + 1].Type == TokType::Logic;
}

std::vector<Group> MakeGroups(const Script& s) {
  std::vector<Group> groups;
  const uint32_t n = static_cast<uint32_t>(s.lines.size());
  int depth = 0;
  const Token* last = nullptr;  // the last token before the group
  for (uint32_t i = 0; i < n; ++i) {
    const SourceLine& l = s.lines[i];
    if (l.kind != Kind::Code) continue;
    Group g;
    g.first = i;
    g.depth = depth;
    g.continued = last && !lex::EndsStatement(*last);
    uint32_t j = i;
    if (l.opensComment) {
      // The text after "/*" is scanned on its line: kept as it is.
      g.verbatim = true;
    } else {
      while (!s.lines[j].takenTo && s.lines[j].comment.empty() && j + 1 < n && s.lines[j + 1].kind == Kind::Code &&
             !s.lines[j + 1].opensComment && JoinsNext(s, j))
        ++j;
    }
    g.last = std::max(j, s.lines[j].takenTo ? s.lines[j].takenTo - 1 : j);
    for (uint32_t k = g.first; k <= g.last; ++k) {
      const SourceLine& m = s.lines[k];
      if (m.kind != Kind::Code && m.kind != Kind::Taken) continue;
      if (m.skipped || (m.kind == Kind::Code && m.firstTok == m.endTok && !m.opensComment)) g.verbatim = true;
      for (uint32_t t = m.firstTok; t < m.endTok; ++t) {
        const Token& tok = s.tokens[t];
        if (tok.Type == TokType::LCurl) ++depth;
        if (tok.Type == TokType::RCurl) depth = std::max(0, depth - 1);
        last = &tok;
      }
    }
    groups.push_back(g);
    i = g.last;
  }
  return groups;
}

void Indent(std::string& out, int level) { out.append(static_cast<size_t>(std::max(level, 0)) * 4, ' '); }

// A kept line may end in a carriage return of its own (a text block's
// line, say): the lexer drops one before a line feed, so it gets a second.
void Put(std::string& out, const OutLine& o) {
  if (o.level >= 0) Indent(out, o.level);
  out += o.text;
  if (o.text.ends_with('\r')) out += '\r';
  out += '\n';
}

// The text a taken line keeps.
std::string_view TakenText(const SourceLine& l) {
  std::string_view t = l.raw;
  if (l.trimTaken) {
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  }
  return t;
}

// The formatted script: the groups' lines, with the comments, the "#!"
// line and single blank lines between them.
std::string Assemble(const Script& s, const std::vector<Group>& groups, const std::vector<std::vector<OutLine>>& laid) {
  std::string out;
  out.reserve(s.source.size() + s.source.size() / 8 + 16);
  bool blank = false;  // a blank line is due before the next line
  auto put = [&](const OutLine& o) {
    if (blank && !out.empty()) out += '\n';
    blank = false;
    Put(out, o);
  };
  size_t gi = 0;
  int depth = 0;
  const uint32_t n = static_cast<uint32_t>(s.lines.size());
  for (uint32_t i = 0; i < n; ++i) {
    const SourceLine& l = s.lines[i];
    switch (l.kind) {
      case Kind::Shebang: {
        std::string_view t = l.raw;
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        put({-1, std::string(t)});
        break;
      }
      case Kind::Blank: blank = true; break;
      case Kind::Comment: put({depth, std::string(l.comment)}); break;
      case Kind::Taken: break;  // written with its group
      case Kind::Code: {
        const Group& g = groups[gi];
        for (const OutLine& o : laid[gi]) put(o);
        // The level after the group, for the comments that follow it.
        depth = g.depth;
        for (uint32_t k = g.first; k <= g.last; ++k) {
          for (uint32_t t = s.lines[k].firstTok; t < s.lines[k].endTok; ++t) {
            if (s.tokens[t].Type == TokType::LCurl) ++depth;
            if (s.tokens[t].Type == TokType::RCurl) depth = std::max(0, depth - 1);
          }
        }
        i = g.last;
        ++gi;
        break;
      }
    }
  }
  return out;
}

// Whether the new layout of a group differs from its lines as they stand
// (but for indentation, which the lexer never sees). An unchanged group
// needs no proof.
bool Changed(const Script& s, const Group& g, const std::vector<OutLine>& lines) {
  size_t k = 0;
  for (uint32_t i = g.first; i <= g.last; ++i, ++k) {
    const SourceLine& l = s.lines[i];
    std::string_view was = l.kind == Kind::Taken ? TakenText(l) : l.text;
    if (k >= lines.size() || lines[k].text != was) return true;
  }
  return k != lines.size();
}

std::string GroupText(const std::vector<OutLine>& lines) {
  std::string text;
  for (const OutLine& o : lines) Put(text, o);
  return text;
}

// The group's original tokens: [begin, end).
std::pair<uint32_t, uint32_t> TokenRange(const Script& s, const Group& g) {
  uint32_t begin = UINT32_MAX, end = 0;
  for (uint32_t k = g.first; k <= g.last; ++k) {
    const SourceLine& l = s.lines[k];
    if (l.firstTok == l.endTok) continue;
    begin = std::min(begin, l.firstTok);
    end = std::max(end, l.endTok);
  }
  return begin == UINT32_MAX ? std::pair<uint32_t, uint32_t>{0, 0} : std::pair{begin, end};
}

bool SameTokens(const Script& s, std::pair<uint32_t, uint32_t> range, const Token* got, size_t count) {
  if (range.second - range.first != count) return false;
  for (size_t i = 0; i < count; ++i) {
    uint32_t k = range.first + static_cast<uint32_t>(i);
    if (!SameToken(s.tokens[k], got[i], s.exprText[k])) return false;
  }
  return true;
}

// Lexes one group's lines on their own; whether they give its tokens.
bool GroupHolds(const Script& s, const Group& g, const std::vector<OutLine>& lines) {
  try {
    std::vector<Token> got = Scan(GroupText(lines));
    AsReadBack(got);
    return SameTokens(s, TokenRange(s, g), got.data(), got.size());
  } catch (const ErrorReport&) {
    return false;
  }
}

// Lexes the new lines of the groups proving[begin, end), one after the
// other, in one go, and marks in `bad` every group whose tokens differ.
// False when the text does not lex at all.
bool ProveTogether(const Script& s, const std::vector<Group>& groups, const std::vector<std::vector<OutLine>>& laid,
                   const std::vector<uint32_t>& proving, size_t begin, size_t end, std::vector<uint8_t>& bad) {
  std::string text;
  std::vector<uint32_t> lastLine;  // of each group in `text`, 1-based
  uint32_t lines = 0;
  for (size_t p = begin; p < end; ++p) {
    for (const OutLine& o : laid[proving[p]]) Put(text, o);
    lines += static_cast<uint32_t>(laid[proving[p]].size());
    lastLine.push_back(lines);
  }
  std::vector<Token> got;
  try {
    got = Scan(text);
  } catch (const ErrorReport&) {
    return false;
  }
  AsReadBack(got);
  size_t k = 0;
  for (size_t p = begin; p < end; ++p) {
    size_t first = k;
    while (k < got.size() && got[k].Pos.line <= lastLine[p - begin]) ++k;
    uint32_t gi = proving[p];
    if (!SameTokens(s, TokenRange(s, groups[gi]), got.data() + first, k - first)) bad[gi] = 1;
  }
  return true;
}

// Proves the groups in `proving` a batch at a time (a batch's tokens are
// few enough to stay in the cache and to reuse one piece of memory); a
// batch that does not lex at all is proved group by group.
void Prove(const Script& s, const std::vector<Group>& groups, const std::vector<std::vector<OutLine>>& laid,
           const std::vector<uint32_t>& proving, std::vector<uint8_t>& bad) {
  constexpr size_t kBatchBytes = 64 << 10;
  size_t begin = 0;
  while (begin < proving.size()) {
    size_t end = begin, bytes = 0;
    while (end < proving.size() && (end == begin || bytes < kBatchBytes)) {
      for (const OutLine& o : laid[proving[end]]) bytes += o.text.size() + 16;
      ++end;
    }
    if (!ProveTogether(s, groups, laid, proving, begin, end, bad)) {
      for (size_t p = begin; p < end; ++p)
        if (!GroupHolds(s, groups[proving[p]], laid[proving[p]])) bad[proving[p]] = 1;
    }
    begin = end;
  }
}

}  // namespace

Formatted Format(std::string_view source) {
  Formatted f;
  source = WithoutBom(source);
  Script s;
  s.source = source;
  Warnings w;
  try {
    s.tokens = Scan(source, &w);
    AsReadBack(s.tokens);
    std::vector<StatementTokens> ranges;
    ParseTokensWithRanges(s.tokens, ranges, &w);
    s.lines = SplitLines(source);
    ClassifyLines(s, w);
    MarkStatements(s, ranges, w);
  } catch (ErrorReport& e) {
    f.error = std::move(e);
    return f;
  }
  std::vector<Group> groups = MakeGroups(s);
  std::vector<std::vector<OutLine>> laid(groups.size());
  auto asWritten = [&](size_t gi) {
    groups[gi].verbatim = true;
    laid[gi].clear();
    LayoutGroup(s, groups[gi], laid[gi]);
  };
  std::vector<uint32_t> proving;  // the groups whose new layout needs its proof
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    LayoutGroup(s, groups[gi], laid[gi]);
    if (groups[gi].verbatim || !Changed(s, groups[gi], laid[gi])) continue;
    // A new "[[[" or "/*" could take the lines of the groups after it:
    // such a group is proved alone.
    std::string text = GroupText(laid[gi]);
    if (text.find("[[[") != std::string::npos || text.find("/*") != std::string::npos) {
      if (!GroupHolds(s, groups[gi], laid[gi])) asWritten(gi);
      continue;
    }
    proving.push_back(static_cast<uint32_t>(gi));
  }
  // A group that fails its proof is written as it was.
  std::vector<uint8_t> bad(groups.size(), 0);
  Prove(s, groups, laid, proving, bad);
  for (uint32_t gi : proving)
    if (bad[gi]) asWritten(gi);
  f.text = Assemble(s, groups, laid);
  return f;
}

}  // namespace zvr::fmt
