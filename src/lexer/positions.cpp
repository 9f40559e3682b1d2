/*
 * Checks token positions against the script text. LineIndex records where each line starts and
 * cuts a line out on demand, without its line feed or a trailing carriage return.
 * CheckTokenPositions builds one over the source and checks each token in turn. The position must
 * lie on a line, the covered bytes must spell the token, and the token must not start before the
 * previous one ends. It returns a description of the first failure, or an empty string when every
 * token passes.
 */
#include "lexer/positions.h"

#include <algorithm>

#include "lexer/bytes.h"

namespace zvr {

LineIndex::LineIndex(std::string_view source) : src_(source) {
  size_t pos = 0;
  // The loop never records a start at the very end, so "a\n" has one line and an empty source
  // none.
  while (pos < source.size()) {
    starts_.push_back(pos);
    size_t nl = source.find('\n', pos);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
}

std::string_view LineIndex::line(size_t n) const {
  if (n == 0 || n > starts_.size()) return {};
  size_t begin = starts_[n - 1];
  // A line with another after it ends at its line feed, just before the next start; the last ends
  // at its own line feed, if any, or the source end.
  size_t end = n < starts_.size() ? starts_[n] - 1 : std::min(src_.find('\n', begin), src_.size());
  std::string_view l = src_.substr(begin, end - begin);
  if (l.ends_with('\r')) l.remove_suffix(1);
  return l;
}

bool LineIndex::inside(const SourcePos& pos) const {
  if (pos.line == 0 || pos.line > starts_.size() || pos.column == 0) return false;
  size_t size = line(pos.line).size();
  // The first test keeps the subtraction from wrapping; on "ccc", column 4 passes with length 0
  // and fails with length 1.
  return pos.column - 1 <= size && pos.length <= size - (pos.column - 1);
}

std::string_view LineIndex::bytes(const SourcePos& pos) const {
  if (!inside(pos)) return {};
  return line(pos.line).substr(pos.column - 1, pos.length);
}

namespace {

using lex::ScriptText;

// Whether `bytes` spell token `t`; `lines` finds a text block's lines.
bool Spells(const Token& t, std::string_view bytes, const LineIndex& lines) {
  const bool str = t.Val.isStr();
  switch (t.Type) {
    case TokType::Identifier: return str && lex::Latin1ToUtf8(bytes) == t.Val.str();
    case TokType::String:
    case TokType::Char:
      if (bytes.size() < 2) return false;
      return str && bytes.front() == bytes.back() && (bytes.front() == '"' || bytes.front() == '\'') &&
             ScriptText(bytes.substr(1, bytes.size() - 2)) == t.Val.str();
    case TokType::Int: {
      auto n = TextToInt(ScriptText(bytes));
      return t.Val.isInt() && n && *n == t.Val.asInt();
    }
    case TokType::Float: {
      auto f = TextToFloat(ScriptText(bytes));
      return t.Val.isFloat() && f && *f == t.Val.asFloat();
    }
    case TokType::Math: return str && ScriptText(bytes) == t.Val.str();
    case TokType::Logic: {
      if (!str) return false;
      std::string_view word = t.SubType();
      // Else headers carry the sub-type "if" too, so their bytes are matched against "else".
      if (word == "if" && bytes.starts_with("else")) word = "else";
      if (!bytes.starts_with(word)) return false;
      // A header with no condition, such as a bare else, covers only its word.
      if (t.Val.str().empty()) return bytes == word;
      return ScriptText(bytes.substr(word.size())).ends_with(t.Val.str());
    }
    case TokType::TxtBlk: {
      if (bytes != "[[[" || !t.Val.isList()) return false;
      // The block's lines are those right above its closing line (Line),
      // which need not follow its "[[[" line: another block or a comment
      // opened earlier on that line takes the lines before them.
      const List& block = t.Val.list();
      // For "output [[[\nA\n]]]", Line is 3 and the size is 1, so the block's line is 2, which
      // must lie below the "[[[" line.
      if (t.Line <= static_cast<int64_t>(block.size()) || t.Line - static_cast<int64_t>(block.size()) < t.Pos.line + 1)
        return false;
      const size_t first = static_cast<size_t>(t.Line) - block.size();
      for (size_t k = 0; k < block.size(); ++k) {
        if (!block[k].isStr() || lines.line(first + k) != block[k].str()) return false;
      }
      return true;
    }
    default:
      // Symbols and words stand for their own bytes; the ";" a line end
      // adds has none of its own.
      if (t.Pos.length == 0) return t.Type == TokType::Symbol && str && t.Val.str() == ";";
      return str && bytes == t.Val.str();
  }
}

}  // namespace

std::string CheckTokenPositions(std::string_view source, const std::vector<Token>& tokens) {
  LineIndex lines(source);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    const SourcePos& p = t.Pos;
    std::string where = "token " + std::to_string(i) + " (" + std::string(t.typeText()) + " " + TextForm(t.Val) +
                        ") at " + std::to_string(p.line) + ":" + std::to_string(p.column) + "+" +
                        std::to_string(p.length);
    if (!lines.inside(p)) return where + " lies outside the script";
    if (!Spells(t, lines.bytes(p), lines)) return where + " does not stand on its bytes";
    if (i > 0) {
      const SourcePos& q = tokens[i - 1].Pos;
      // Order goes by Pos, not Line: a token starts on a later line, or on the same line at or
      // past the previous token's end.
      if (p.line < q.line || (p.line == q.line && p.column < q.column + q.length))
        return where + " does not follow the token before it";
    }
  }
  return {};
}

}  // namespace zvr
