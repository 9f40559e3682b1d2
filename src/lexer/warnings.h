// Warnings of the lexer and the parser: findings that are not errors (the
// run goes on). The stages only collect them; a host shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvr {

struct Warning {
  int64_t line = 0;
  int64_t column = 0;  // 1-based byte column on `line`; 0 where unknown
  std::string text;    // without the "warning: line N: " head
  int64_t length = 0;  // the bytes from `column` that it is about

  // As the command line prints it: "warning: line N: TEXT".
  std::string Shown() const { return "warning: line " + std::to_string(line) + ": " + text; }
};

// A block comment: the "/*" and the lines it takes.
struct BlockComment {
  int64_t line = 0;      // where the "/*" stands (1-based)
  int64_t column = 0;    // its 1-based byte column
  int64_t lastLine = 0;  // the "*/" line, or the script's last line when none closes it
};

struct Warnings {
  // In the order found.
  std::vector<Warning> list;
  // Lines whose tokens come from the rest of a line that opens a block
  // comment (that text is scanned as tokens and counts on the line where
  // the comment ends). The parser passes them over without a warning.
  std::vector<int64_t> commentLines;
  // Every block comment, in the order met: tools that lay a script out
  // (the formatter, editors) must know which lines are comment.
  std::vector<BlockComment> blockComments;
  // What the text ended inside of, that would have gone on over the lines
  // after it: a text block or a block comment (the lexer's finding), a
  // block without its "}" or a statement short of tokens (the parser's,
  // with a report that says endOfInput).
  enum class Open : uint8_t { None, TextBlock, Comment, Block, Statement };
  Open openAtEnd = Open::None;
};

}  // namespace zvr
