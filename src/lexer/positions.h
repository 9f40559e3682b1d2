// Token positions against the script text: the script's lines by number,
// and a check that every token stands where its bytes are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"

namespace zvr {

// The script's lines as the lexer splits them (at line feeds; a carriage
// return before a line feed or at the end dropped), found by number.
class LineIndex {
 public:
  explicit LineIndex(std::string_view source);

  size_t count() const { return starts_.size(); }
  // Line `n` (1-based) without its line end; empty outside the script.
  std::string_view line(size_t n) const;
  // The bytes a position covers; empty when it lies outside its line.
  std::string_view bytes(const SourcePos& pos) const;
  // Whether a position lies inside its line (a zero length may stand just
  // past the line's last byte).
  bool inside(const SourcePos& pos) const;

 private:
  std::string_view src_;
  std::vector<size_t> starts_;  // where each line begins in the source
};

// Empty when every token of `tokens` (as Scan made them from `source`)
// stands inside the script and its bytes there spell it: a word its text,
// a literal its quotes and text, a number its digits, a header its block
// word up to its condition, a text block "[[[" with its lines below.
// Otherwise a description of the first token that does not.
std::string CheckTokenPositions(std::string_view source, const std::vector<Token>& tokens);

}  // namespace zvr
