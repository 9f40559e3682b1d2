// Warnings of the lexer and the parser: findings that are not errors (the
// run goes on). The stages only collect them; the command prints them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvr {

struct Warnings {
  // "warning: line N: ..." texts, in the order found, without line ends.
  std::vector<std::string> texts;
  // Lines whose tokens come from the rest of a line that opens a block
  // comment (that text is scanned as tokens and counts on the line where
  // the comment ends). The parser passes them over without a warning.
  std::vector<int64_t> commentLines;
};

}  // namespace zvr
