/*
 * Draws styled text by inserting each mark's escape sequence from a palette at its offset, and
 * builds the magenta null.
 */
#include "core/colour.h"

namespace zvr {

std::string Styled::Render(const Palette& p) const {
  if (marks.empty()) return text;
  std::string s;
  s.reserve(text.size() + marks.size() * 8);
  size_t from = 0;
  for (const auto& [at, style] : marks) {
    s.append(text, from, at - from);
    s += p[style];
    from = at;
  }
  s.append(text, from, std::string::npos);
  return s;
}

Styled MagentaNull() { return Cat(Magenta, "null", Reset); }

}  // namespace zvr
