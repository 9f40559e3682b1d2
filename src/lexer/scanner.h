// The line scanner's state, shared by the driver (lexer.cpp) and the
// scanning rules (scan.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"
#include "lexer/token_run.h"
#include "lexer/warnings.h"

namespace zvr::lex {

// Where the scanner puts its tokens: one list (Scan) or a run (ScanRun).
struct TokenSink {
  std::vector<Token>* list = nullptr;
  TokenRun* run = nullptr;

  size_t size() const { return list ? list->size() : run->size(); }
  bool empty() const { return size() == 0; }
  Token& back() { return list ? list->back() : run->back(); }
  Token& emplace_back() { return list ? list->emplace_back() : run->emplace_back(); }
};

struct Scanner {
  std::vector<std::string_view> lines;  // the script's lines as read
  size_t index = 0;                     // the current line, 0-based; block comments and text blocks move it on
  std::string_view line;                // the prepared line being scanned
  // Where that line stands in the script, for the tokens' positions: its
  // 1-based number (not moved by block comments and text blocks) and the
  // start of the line as read, before trimming.
  uint32_t posLine = 0;
  const char* lineStart = nullptr;
  bool indexCheck = false;  // the line holds an order element reference
  TokenSink tokens;
  Warnings* warnings = nullptr;  // where warnings go; none are kept when null
  bool afterComment = false;     // the rest of this line follows a "/*"

  // Where the last two "[" tokens stand, so that a "," finds an earlier
  // bracket on its line without looking through every token again.
  size_t bracketPos = SIZE_MAX;  // position of the last "[" token
  int64_t bracketLine = 0;       // its line
  int64_t prevBracketLine = 0;   // line of the "[" token before it

  // A number text that stopped at a ";" took it; when that number ends
  // the line, the ";" the line end adds stands at that byte.
  size_t semiAt = 0;            // the ";" in `line`
  size_t semiAfter = SIZE_MAX;  // the token count right after that number

  int64_t LineNo() const { return static_cast<int64_t>(index) + 1; }
  // Where line[at, at + len) stands in the script.
  SourcePos At(size_t at, size_t len) const {
    return SourcePos{posLine, static_cast<uint32_t>(line.data() + at - lineStart) + 1, static_cast<uint32_t>(len)};
  }
  // A token whose bytes are line[at, at + len).
  void Add(TokType type, Value val, size_t at, size_t len, std::string subType = {});
  // A token holding its own bytes line[at, at + text.size()).
  void Add(TokType type, std::string_view text, size_t at) {
    Add(type, Value::Str(std::string(text)), at, text.size());
  }
};

// Scans s.line into tokens.
void ScanLine(Scanner& s);

// Adds the ";" a line leaves out, unless the last token already ends a
// statement or opens/closes a block.
void EndOfLine(Scanner& s);

// Ends the run with a LexerErr or DeprecationErr box about the line;
// the offending bytes are line[at, at + len).
[[noreturn]] void Report(const Scanner& s, std::string name, Styled description, Styled hint, size_t at, size_t len);

}  // namespace zvr::lex
