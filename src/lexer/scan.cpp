// The scanning rules for one prepared line, tried in a fixed order at each
// character: blank, "->", two-character operator, "/*", separator,
// operator, word, "[[[", bracket/char literal, string, number, else error.
#include <algorithm>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "lexer/bytes.h"
#include "lexer/scanner.h"

namespace zvr::lex {
namespace {

constexpr size_t npos = std::string_view::npos;

bool IsTwoCharOperator(char a, char b) {
  switch (a) {
    case '>':
    case '<':
    case '=':
    case '+':
    case '*':
    case '-':
    case '/': return b == '=';
    case '&': return b == '&';
    case '|': return b == '|';
    default: return false;
  }
}

bool IsOperator(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '>' || c == '<' || c == '='; }

TokType BracketType(char c) {
  switch (c) {
    case '{': return TokType::LCurl;
    case '}': return TokType::RCurl;
    case '[': return TokType::LBracket;
    case ']': return TokType::RBracket;
    case '(':
    case ')': return TokType::Para;
    default: return TokType::Other;
  }
}

bool IsNumberStopper(char c) { return c == ')' || c == ']' || c == ',' || c == '{'; }

bool InWord(unsigned char c, bool indexCheck) {
  if (IsLetter(c) || c == '_') return true;
  return indexCheck && (IsDigit(c) || c == '[' || c == ']');
}

// "/*" ... a line that reads "*/". The lines in between are dropped; the
// current line goes on being scanned, its tokens now counted on the "*/"
// line (or one past the last line when the comment is never closed).
// A "*/" later on the "/*" line closes nothing, so a one-line comment
// swallows the lines after it: the user is told which.
void SkipBlockComment(Scanner& s, size_t at) {
  size_t k = s.index + 1;
  while (k < s.lines.size() && TrimLine(s.lines[k]) != "*/") ++k;
  bool closed = k < s.lines.size();
  size_t last = closed ? k : s.lines.size() - 1;  // 0-based, the last line dropped
  // Dropping only the closing line itself loses nothing.
  bool losesLines = closed ? k > s.index + 1 : last > s.index;
  if (s.warnings && losesLines && s.line.find("*/", at + 2) != npos) {
    // The column is on the line the warning names, which is where the
    // "/*" stands unless an earlier comment on it moved the count on.
    SourcePos pos = s.At(at, 2);
    bool here = pos.line == s.LineNo();
    s.warnings->list.push_back({s.LineNo(), here ? pos.column : 0,
                                "\"/*\" comments out lines " + std::to_string(s.LineNo() + 1) + " to " +
                                    std::to_string(last + 1) +
                                    "; a block comment ends only at a line that reads \"*/\"",
                                here ? 2 : 0});
  }
  if (s.warnings)
    s.warnings->blockComments.push_back({static_cast<int64_t>(s.posLine),
                                         static_cast<int64_t>(s.line.data() + at - s.lineStart) + 1,
                                         static_cast<int64_t>(last) + 1});
  s.index = k;
  s.afterComment = true;
  if (!closed && s.warnings) s.warnings->openAtEnd = Warnings::Open::Comment;
}

// "[[[" then the following lines, kept byte for byte, up to a line that
// starts with "]]]" in its first column (the rest of that line is ignored).
// The token counts on the closing line; its position is the "[[[" at `at`.
void ScanTextBlock(Scanner& s, size_t at) {
  List block;
  size_t k = s.index + 1;
  for (; k < s.lines.size() && !s.lines[k].starts_with("]]]"); ++k)
    block.push_back(Value::Str(std::string(s.lines[k])));
  if (k == s.lines.size() && s.warnings) s.warnings->openAtEnd = Warnings::Open::TextBlock;
  s.index = k;
  s.Add(TokType::TxtBlk, Value::OfList(std::move(block)), at, 3);
}

// "," is a COMMA when a "[" token other than the very last token stands on
// this line (a list literal), else a SYMBOL.
void ScanComma(Scanner& s, size_t at) {
  bool lastIsBracket = s.bracketPos != SIZE_MAX && s.bracketPos + 1 == s.tokens.size();
  int64_t line = lastIsBracket ? s.prevBracketLine : s.bracketLine;
  s.Add(line == s.LineNo() ? TokType::Comma : TokType::Symbol, ",", at);
}

// Block header: the word, then its condition up to the first "{" (or the
// end of the line). For "if" and "else" a leading "if " goes, so "else if
// x > 1 {" and "if x > 1 {" both give the condition x > 1. Only a leading
// one: an "if " inside the condition (a name ending in "if") is kept.
// The token's bytes run from the word (at `word`) to the condition's end.
size_t ScanHeader(Scanner& s, size_t word, size_t from, std::string_view subType, bool ifForm) {
  size_t brace = s.line.find('{', from);
  size_t end = brace == npos ? s.line.size() : brace;
  std::string_view raw = s.line.substr(from, end - from);
  std::string text = ScriptText(raw);
  std::string_view cond = ConditionOf(text, ifForm);
  size_t last =
      cond.empty() ? from : from + ScriptTextOrigin(raw, text.size(), cond.data() + cond.size() - text.data());
  s.Add(TokType::Logic, Value::Str(std::string(cond)), word, last - word, std::string(subType));
  return end;
}

// A word: letters and "_" (plus digits and brackets on a line holding an
// order element reference), classified as keyword, block word, file
// function, type, boolean or name.
size_t ScanWord(Scanner& s, size_t i) {
  size_t j = i;
  while (j < s.line.size() && InWord(static_cast<unsigned char>(s.line[j]), s.indexCheck)) ++j;
  std::string_view w = s.line.substr(i, j - i);
  if (w == "output" || w == "declare" || w == "let") {
    s.Add(TokType::Keyword, w, i);
  } else if (w == "while" || w == "repeat") {
    return ScanHeader(s, i, j, w, false);
  } else if (w == "if" || w == "else") {
    return ScanHeader(s, i, j, "if", true);
  } else if (w == "read" || w == "write" || w == "append" || w == "del" || w == "remove") {
    s.Add(TokType::Func, w, i);
  } else if (IsTypeWord(w)) {
    s.Add(TokType::Typesys, w, i);
  } else if (w == "true" || w == "false") {
    s.Add(TokType::Bool, w, i);
  } else {
    s.Add(TokType::Identifier, Value::Str(Latin1ToUtf8(w)), i, w.size());
  }
  return j;
}

// 'c': one byte, or one UTF-8 character, between single quotes.
size_t ScanChar(Scanner& s, size_t i) {
  std::string_view l = s.line;
  if (i + 2 < l.size() && l[i + 2] == '\'') {
    s.Add(TokType::Char, Value::Str(ScriptText(l.substr(i + 1, 1))), i, 3);
    return i + 3;
  }
  if (i + 1 < l.size()) {
    size_t n = Utf8SeqLen(l, i + 1);
    if (n >= 2 && i + 1 + n < l.size() && l[i + 1 + n] == '\'') {
      s.Add(TokType::Char, Value::Str(std::string(l.substr(i + 1, n))), i, n + 2);
      return i + 2 + n;
    }
  }
  // The quote and what follows it up to the next quote, if any.
  size_t close = s.line.find('\'', i + 1);
  Report(s, "LexerErr", Cat("Invalid ", Yellow, "char", Reset),
         Cat("A ", Yellow, "char", Reset, " is structured as, 'A'"), i, close == npos ? 1 : close + 1 - i);
}

// "text": up to the next double quote on the line, no escapes.
size_t ScanString(Scanner& s, size_t i) {
  size_t close = s.line.find('"', i + 1);
  if (close == npos) {
    // From the quote to the end of the line.
    ErrorReport r;
    r.message = "String ranged out";
    r.line = s.LineNo();
    r.pos = s.At(i, s.line.size() - i);
    throw r;
  }
  s.Add(TokType::String, Value::Str(ScriptText(s.line.substr(i + 1, close - i - 1))), i, close + 1 - i);
  return close + 1;
}

// A number text: from a digit on, everything up to a ";" or up to and
// including the character before a ")", "]", "," or "{". It is an INT
// when it reads as a 64-bit integer, a FLOAT when it holds "." and reads
// as a decimal number, and otherwise a MATH text for the evaluator.
size_t ScanNumber(Scanner& s, size_t i) {
  std::string_view l = s.line;
  size_t start = i, end = l.size(), next = l.size();
  bool floatCatch = false;
  for (; i < l.size(); ++i) {
    if (i + 1 < l.size() && IsNumberStopper(l[i + 1])) {
      end = next = i + 1;
      break;
    }
    if (l[i] == ';') {
      end = i;
      next = i + 1;  // the ";" goes; the end-of-line rule adds it back
      break;
    }
    if (l[i] == '.') floatCatch = true;
  }
  std::string_view source = l.substr(start, end - start);
  std::string raw = ScriptText(source);
  std::string_view text = TrimSpaceUtf8(raw);
  // The text starts with its digit, so only its end was trimmed.
  size_t len = ScriptTextOrigin(source, raw.size(), text.size());
  if (floatCatch) {
    if (auto f = TextToFloat(text)) {
      s.Add(TokType::Float, Value::Float(*f), start, len);
    } else {
      s.Add(TokType::Math, Value::Str(std::string(text)), start, len);
    }
  } else if (auto n = TextToInt(text)) {
    s.Add(TokType::Int, Value::Int(*n), start, len);
  } else {
    s.Add(TokType::Math, Value::Str(std::string(text)), start, len);
  }
  if (next == end + 1 && end < l.size() && l[end] == ';') {
    s.semiAt = end;
    s.semiAfter = s.tokens.size();
  }
  return next;
}

}  // namespace

void Scanner::Add(TokType type, Value val, size_t at, size_t len, std::string subType) {
  if (type == TokType::LBracket) {
    prevBracketLine = bracketLine;
    bracketLine = LineNo();
    bracketPos = tokens.size();
  }
  if (afterComment && warnings) {
    std::vector<int64_t>& quiet = warnings->commentLines;
    if (quiet.empty() || quiet.back() != LineNo()) quiet.push_back(LineNo());
  }
  // Built in place: moving a finished record in costs more than filling it.
  Token& t = tokens.emplace_back();
  t.Type = type;
  t.Pos.line = posLine;
  t.Pos.column = static_cast<uint32_t>(line.data() + at - lineStart) + 1;
  t.Pos.length = static_cast<uint32_t>(len);
  if (!subType.empty()) t.Texts.setSubType(std::move(subType));
  t.Val = std::move(val);
  t.Line = LineNo();
}

void ScanLine(Scanner& s) {
  std::string_view l = s.line;
  size_t i = 0;
  while (i < l.size()) {
    unsigned char c = static_cast<unsigned char>(l[i]);
    bool hasNext = i + 1 < l.size();
    char n = hasNext ? l[i + 1] : '\0';
    if (IsBlankByte(c)) {
      ++i;
    } else if (hasNext && c == '-' && n == '>') {
      s.Add(TokType::Arrow, l.substr(i, 2), i);
      i += 2;
    } else if (hasNext && IsTwoCharOperator(static_cast<char>(c), n)) {
      s.Add(TokType::Operator, l.substr(i, 2), i);
      i += 2;
    } else if (hasNext && c == '/' && n == '*') {
      SkipBlockComment(s, i);
      i += 2;
    } else if (c == ';' || c == ':') {
      s.Add(TokType::Symbol, l.substr(i, 1), i);
      ++i;
    } else if (c == ',') {
      ScanComma(s, i);
      ++i;
    } else if (IsOperator(static_cast<char>(c))) {
      s.Add(TokType::Operator, l.substr(i, 1), i);
      ++i;
    } else if (IsLetter(c)) {
      i = ScanWord(s, i);
    } else if (l.substr(i, 3) == "[[[") {
      ScanTextBlock(s, i);
      i += 3;
    } else if (TokType t = BracketType(static_cast<char>(c)); t != TokType::Other) {
      s.Add(t, l.substr(i, 1), i);
      ++i;
    } else if (c == '\'') {
      i = ScanChar(s, i);
    } else if (c == '"') {
      i = ScanString(s, i);
    } else if (IsDigit(c)) {
      i = ScanNumber(s, i);
    } else {
      Report(s, "LexerErr", "Invalid character somewhere in expression", "", i, std::max<size_t>(1, Utf8SeqLen(l, i)));
    }
  }
}

void EndOfLine(Scanner& s) {
  if (s.tokens.empty()) return;
  const Token& t = s.tokens.back();
  bool endType = t.Type == TokType::Symbol || t.Type == TokType::LCurl || t.Type == TokType::RCurl ||
                 t.Type == TokType::Operator || t.Type == TokType::Int;
  if (endType && t.Val.isStr()) {
    const std::string& v = t.Val.str();
    if (v == ";" || v == "{" || v == "}" || v == "=") return;
  }
  if (s.semiAfter == s.tokens.size()) {
    s.Add(TokType::Symbol, Value::Str(";"), s.semiAt, 1);
  } else {
    s.Add(TokType::Symbol, Value::Str(";"), s.line.size(), 0);
  }
}

void Report(const Scanner& s, std::string name, Styled description, Styled hint, size_t at, size_t len) {
  // The line as the user typed it, shown as UTF-8 like every other text.
  std::string_view bad = s.line.substr(at, len);
  NewError(std::move(name), s.LineNo(), ScriptText(s.line), std::move(description), false, std::move(hint))
      .Throw(ScriptText(bad), s.At(at, bad.size()));
}

}  // namespace zvr::lex
