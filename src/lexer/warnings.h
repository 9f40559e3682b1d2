// Warnings of the lexer and the parser: findings that are not errors (the
// run goes on). The stages only collect them; a host shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvr {

struct Warning {
  int64_t line = 0;
  int64_t column = 0;  // 1-based byte column; 0 where unknown
  std::string text;    // without the "warning: line N: " head

  // As the command line prints it: "warning: line N: TEXT".
  std::string Shown() const { return "warning: line " + std::to_string(line) + ": " + text; }
};

struct Warnings {
  // In the order found.
  std::vector<Warning> list;
  // Lines whose tokens come from the rest of a line that opens a block
  // comment (that text is scanned as tokens and counts on the line where
  // the comment ends). The parser passes them over without a warning.
  std::vector<int64_t> commentLines;
  // What the text ended inside of, that would have gone on over the lines
  // after it: a text block or a block comment (the lexer's finding), a
  // block without its "}" or a statement short of tokens (the parser's,
  // with a report that says endOfInput).
  enum class Open : uint8_t { None, TextBlock, Comment, Block, Statement };
  Open openAtEnd = Open::None;
};

}  // namespace zvr
