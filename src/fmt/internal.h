// The formatter's parts: expression texts, the layout of a run of script
// lines, and the comparison of tokens that proves a layout safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"

namespace zvr::fmt {

// An expression text (a condition, arithmetic) with one space around each
// binary operator and none inside brackets or after a unary operator;
// names, numbers and quoted texts keep their bytes. Empty when the text
// does not scan as expression tokens, or when the new text would scan to
// different ones.
std::optional<std::string> LayoutExpr(std::string_view text);

// Whether two expression texts scan to the same tokens (blanks between
// tokens are all the evaluator skips); texts that do not scan must be
// equal byte for byte.
bool SameExpr(std::string_view a, std::string_view b);

// Whether `b` is the token `a` as the parser sees it. `exprText`: the
// value is a condition or arithmetic whose blanks may differ.
bool SameToken(const Token& a, const Token& b, bool exprText);

// One script line as the lexer splits it, and what the formatter makes of
// it.
struct SourceLine {
  enum class Kind : uint8_t {
    Blank,    // nothing but blanks
    Comment,  // a "//" comment and nothing the lexer scans
    Code,     // text the lexer scans
    Shebang,  // the "#!" first line
    Taken,    // inside a text block or a block comment (kept as it is)
  };
  std::string_view raw;      // without its line end
  std::string_view text;     // trimmed at both ends
  std::string_view comment;  // the "//" comment at its end, if any
  Kind kind = Kind::Blank;
  bool trimTaken = false;     // Taken by a block comment only: trailing blanks may go
  bool opensComment = false;  // a "/*" stands on it
  bool skipped = false;       // holds a statement the parser passes over with a warning
  uint32_t takenTo = 0;       // a line opening a text block or comment: the last line it takes
  uint32_t firstTok = 0;      // its tokens: [firstTok, endTok) of the token list
  uint32_t endTok = 0;
};

// A line of the formatted script, before indentation.
struct OutLine {
  int level = 0;  // block level (four spaces each); -1: no indentation (kept lines)
  std::string text;
};

// What the layout of a run of lines needs to know about the script.
struct Script {
  std::string_view source;
  std::vector<SourceLine> lines;  // index 0 is line 1
  std::vector<Token> tokens;      // as the parser saw them
  std::vector<uint8_t> exprText;  // per token: its value is a condition or arithmetic to lay out
};

// A run of lines laid out together: [first, last] (0-based line indexes),
// joined where a statement continues on the next line or "}" meets
// "else". `depth` is the block level before its first token, `continued`
// whether it starts inside a statement.
struct Group {
  uint32_t first = 0;
  uint32_t last = 0;
  int depth = 0;
  bool continued = false;
  bool verbatim = false;  // each line as written, only indented anew
};

// The group's lines in the canonical layout, or as written when
// `g.verbatim`.
void LayoutGroup(const Script& s, const Group& g, std::vector<OutLine>& out);

}  // namespace zvr::fmt
