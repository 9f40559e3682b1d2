// Formatting: the formatter's layout of the whole script, sent as the one
// edit that replaces the lines that differ.
#include <string>
#include <string_view>

#include "fmt/fmt.h"
#include "lsp/features.h"

namespace zvr::lsp {
namespace {

// The length of `s`'s first `count` lines, line feeds included.
size_t LinesLength(std::string_view s, size_t count) {
  size_t at = 0;
  for (size_t n = 0; n < count && at < s.size(); ++n) {
    size_t nl = s.find('\n', at);
    at = nl == std::string_view::npos ? s.size() : nl + 1;
  }
  return at;
}

// Splits `s` after each line feed (a last line without one included).
std::vector<std::string_view> Lines(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t at = 0; at < s.size();) {
    size_t nl = s.find('\n', at);
    size_t end = nl == std::string_view::npos ? s.size() : nl + 1;
    out.push_back(s.substr(at, end - at));
    at = end;
  }
  return out;
}

}  // namespace

Answer Formatting(const DocState& doc) {
  const Text& text = doc.now->text;
  fmt::Formatted f = fmt::Format(text.str());
  // A script the lexer or the parser refuses is left as it is; its
  // diagnostics say why.
  if (!f.ok()) return Answer(nullptr);
  if (f.text == text.str()) return Answer(json::array());
  std::vector<std::string_view> was = Lines(text.str()), now = Lines(f.text);
  size_t same = 0;
  while (same < was.size() && same < now.size() && was[same] == now[same]) ++same;
  size_t tail = 0;
  while (tail < was.size() - same && tail < now.size() - same &&
         was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
    ++tail;
  size_t from = LinesLength(text.str(), same);
  size_t to = LinesLength(text.str(), was.size() - tail);
  size_t newFrom = LinesLength(f.text, same);
  size_t newTo = LinesLength(f.text, now.size() - tail);
  Range r{text.PositionOf(from), text.PositionOf(to)};
  json edit = {{"range", RangeJson(r)}, {"newText", f.text.substr(newFrom, newTo - newFrom)}};
  return Answer(json::array({std::move(edit)}));
}

}  // namespace zvr::lsp
