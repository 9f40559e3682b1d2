// A document's text as the protocol addresses it: 0-based lines split at
// line feeds, and characters counted in UTF-16 code units. Converts those
// positions to the byte places the engine's tokens and names carry, and
// applies the ranged edits of incremental synchronisation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/source_pos.h"

namespace zvr::lsp {

struct Position {
  int64_t line = 0;       // 0-based
  int64_t character = 0;  // UTF-16 code units into the line
};

struct Range {
  Position start;
  Position end;
};

class Text {
 public:
  explicit Text(std::string text = {});

  const std::string& str() const { return text_; }
  // One more than the line feeds: a text ending in one has an empty last
  // line, where the protocol's positions may stand.
  size_t lineCount() const { return starts_.size(); }
  // Line `i` (0-based) without its line feed and a carriage return before
  // it; empty past the end.
  std::string_view line(size_t i) const;
  // Where line `i` begins in the text.
  size_t lineStart(size_t i) const { return starts_[i]; }

  // The byte offset of `p`; nullopt when it lies past the end of the text
  // or of its line, or is negative.
  std::optional<size_t> Offset(Position p) const;
  // The same, moved back onto the text: a line past the end means the
  // end, a character past its line the line's end (as the protocol asks
  // of edits).
  size_t ClampedOffset(Position p) const;

  // The protocol's position of a script place: 1-based line, 1-based byte
  // column.
  Position At(uint32_t line, uint32_t column) const;
  // The protocol's position of byte `offset` (the end past the text).
  Position PositionOf(size_t offset) const;
  // The range a script place covers; a place outside the text is moved
  // onto its last line.
  Range RangeOf(const SourcePos& p) const;
  // The whole of line `line` (1-based; 0 or past the end: the nearest line
  // that holds text, the first or the last).
  Range LineRange(int64_t line) const;

  // Replaces the bytes of `range` (clamped onto the text) with `with`.
  void Edit(const Range& range, std::string_view with);

 private:
  void Index();

  std::string text_;
  std::vector<size_t> starts_;
};

}  // namespace zvr::lsp
