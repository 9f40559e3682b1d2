/*
 * Keeps a document's bytes together with `starts_`, the byte offset where each line begins.
 * Positions in protocol form (line, UTF-16 units) and script places (1-based line, byte column)
 * are turned into byte offsets and back by finding the line in `starts_` and counting units with
 * the `names` column helpers. `starts_` always begins with 0 and has one entry per line feed after
 * that. `Index` builds it once, and `Edit` patches it in place so the text is never rescanned.
 */
#include "lsp/text.h"

#include <algorithm>
#include <utility>

#include "names/columns.h"

namespace zvr::lsp {

Text::Text(std::string text) : text_(std::move(text)) { Index(); }

void Text::Index() {
  starts_.assign(1, 0);
  // Each line feed at byte `at` begins a line at `at + 1`, so "a\nb" gives starts {0, 2}.
  for (size_t at = text_.find('\n'); at != std::string::npos; at = text_.find('\n', at + 1)) starts_.push_back(at + 1);
}

std::string_view Text::line(size_t i) const {
  if (i >= starts_.size()) return {};
  // A line that is not last ends one byte before the next start, which drops its line feed. The
  // last line runs to the end of the text.
  size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : text_.size();
  std::string_view l(text_.data() + starts_[i], end - starts_[i]);
  if (l.ends_with('\r')) l.remove_suffix(1);
  return l;
}

std::optional<size_t> Text::Offset(Position p) const {
  // A line equal to lineCount() is already out of range.
  if (p.line < 0 || p.character < 0 || static_cast<uint64_t>(p.line) >= starts_.size()) return std::nullopt;
  std::string_view l = line(static_cast<size_t>(p.line));
  uint32_t units = names::ByteToUtf16(l, static_cast<uint32_t>(l.size()));
  // A character equal to the line's unit count is accepted: it is the position just after the last
  // character.
  if (static_cast<uint64_t>(p.character) > units) return std::nullopt;
  return starts_[static_cast<size_t>(p.line)] + names::Utf16ToByte(l, static_cast<uint32_t>(p.character));
}

size_t Text::ClampedOffset(Position p) const {
  if (p.line < 0) return 0;
  if (static_cast<uint64_t>(p.line) >= starts_.size()) return text_.size();
  std::string_view l = line(static_cast<size_t>(p.line));
  uint32_t units = names::ByteToUtf16(l, static_cast<uint32_t>(l.size()));
  // For example, "héllo" has 5 units, so character 9 clamps to 5, and Utf16ToByte then gives byte
  // 6.
  auto character = static_cast<uint32_t>(std::clamp<int64_t>(p.character, 0, units));
  return starts_[static_cast<size_t>(p.line)] + names::Utf16ToByte(l, character);
}

Position Text::At(uint32_t line, uint32_t column) const {
  size_t i = line == 0 ? 0 : std::min<size_t>(line - 1, starts_.size() - 1);
  std::string_view l = this->line(i);
  uint32_t offset = column == 0 ? 0 : column - 1;
  return Position{static_cast<int64_t>(i), names::ByteToUtf16(l, offset)};
}

Position Text::PositionOf(size_t offset) const {
  offset = std::min(offset, text_.size());
  size_t i = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
  std::string_view l = line(i);
  return Position{static_cast<int64_t>(i), names::ByteToUtf16(l, static_cast<uint32_t>(offset - starts_[i]))};
}

Range Text::RangeOf(const SourcePos& p) const {
  // A column of 0 is read as 1 before the length is added. Column 3 with length 4 ends at column
  // 7, which is byte 6 of the line.
  return Range{At(p.line, p.column), At(p.line, (p.column == 0 ? 1 : p.column) + p.length)};
}

Range Text::LineRange(int64_t line) const {
  // The empty line after a final line feed holds nothing to mark.
  size_t last = starts_.size() > 1 && text_.ends_with('\n') ? starts_.size() - 2 : starts_.size() - 1;
  size_t i = line <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(line - 1), last);
  std::string_view l = this->line(i);
  auto n = static_cast<int64_t>(i);
  return Range{{n, 0}, {n, names::ByteToUtf16(l, static_cast<uint32_t>(l.size()))}};
}

void Text::Edit(const Range& range, std::string_view with) {
  size_t a = ClampedOffset(range.start), b = ClampedOffset(range.end);
  if (b < a) std::swap(a, b);
  text_.replace(a, b - a, with);
  // The lines that began inside the replaced bytes are gone, the new
  // bytes' line feeds begin lines, and the lines after move along.
  size_t first = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), a) - starts_.begin());
  size_t last = static_cast<size_t>(std::upper_bound(starts_.begin() + first, starts_.end(), b) - starts_.begin());
  // Every start from `last` on is above `b`, so the subtraction cannot wrap.
  for (size_t i = last; i < starts_.size(); ++i) starts_[i] = starts_[i] - (b - a) + with.size();
  std::vector<size_t> fresh;
  for (size_t at = with.find('\n'); at != std::string_view::npos; at = with.find('\n', at + 1))
    fresh.push_back(a + at + 1);
  starts_.erase(starts_.begin() + first, starts_.begin() + last);
  starts_.insert(starts_.begin() + first, fresh.begin(), fresh.end());
}

}  // namespace zvr::lsp
