/*
 * Finds the bytes of a script that an error report is about. LocateReport tries the report's own
 * position first, then searches the report's line for its token, then for the red part of its
 * box's expression. RedPart takes that part from the styled marks.
 */
#include "engine/locate.h"

#include <cctype>
#include <string>
#include <string_view>

#include "names/columns.h"

namespace zvr {
namespace {

// The first text a box's expression shows in red, without the markers
// some reports point with ("???", "<--", "--> ").
std::string RedPart(const Styled& expression) {
  const auto& marks = expression.marks;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].second != Red) continue;
    size_t begin = marks[i].first;
    // A red span runs to the next mark's start, or to the text's end.
    size_t end = i + 1 < marks.size() ? marks[i + 1].first : expression.text.size();
    std::string_view part = std::string_view(expression.text).substr(begin, end - begin);
    if (part.starts_with("--> ")) part.remove_prefix(4);
    for (char c : part)
      if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
        return std::string(part);
    return {};
  }
  return {};
}

}  // namespace

std::optional<SourcePos> LocateReport(const LineIndex& lines, const ErrorReport& r) {
  // A line of 0 means the raise site gave no position.
  if (r.pos.line != 0 && lines.inside(r.pos)) return r.pos;
  if (r.line <= 0 || static_cast<uint64_t>(r.line) > lines.count()) return std::nullopt;
  auto line = static_cast<uint32_t>(r.line);
  if (!r.token.empty()) {
    if (auto at = names::FindOnLine(lines, line, r.token)) return at;
  }
  if (r.box) {
    std::string red = RedPart(r.box->Expression);
    if (!red.empty()) return names::FindOnLine(lines, line, red);
  }
  return std::nullopt;
}

}  // namespace zvr
