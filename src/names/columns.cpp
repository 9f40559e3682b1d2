#include "names/columns.h"

#include <string>

#include "core/value.h"
#include "lexer/bytes.h"

namespace zvr::names {
namespace {

// Length of the character at line[i] and its UTF-16 units.
size_t CharAt(std::string_view line, size_t i, uint32_t& units) {
  uint32_t cp = 0;
  size_t n = DecodeUtf8(line, i, cp);
  if (n == 0) {
    units = 1;
    return 1;
  }
  units = cp >= 0x10000 ? 2 : 1;
  return n;
}

bool WordByte(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b >= 0x80;
}

// The best place of `text` in `view`: 2 a whole word outside quotes, 1 a
// whole word, 0 anywhere; npos when it is not there.
size_t BestMatch(std::string_view view, std::string_view text) {
  size_t best = std::string_view::npos;
  int bestScore = -1;
  size_t quotes = 0, counted = 0;  // the double quotes in view[0, counted)
  for (size_t at = view.find(text); at != std::string_view::npos; at = view.find(text, at + 1)) {
    size_t end = at + text.size();
    bool whole = (at == 0 || !WordByte(view[at - 1]) || !WordByte(text.front())) &&
                 (end == view.size() || !WordByte(view[end]) || !WordByte(text.back()));
    for (; counted < at; ++counted) quotes += view[counted] == '"';
    int score = whole ? (quotes % 2 == 0 ? 2 : 1) : 0;
    if (score > bestScore) {
      best = at;
      bestScore = score;
    }
    if (score == 2) break;
  }
  return best;
}

// Where byte `offset` of a Latin-1 reading of `src` came from.
size_t Latin1Origin(std::string_view src, size_t offset) {
  size_t i = 0;
  for (size_t out = 0; i < src.size() && out < offset; ++i) out += static_cast<unsigned char>(src[i]) < 0x80 ? 1 : 2;
  return i;
}

}  // namespace

uint32_t ByteToUtf16(std::string_view line, uint32_t offset) {
  uint32_t units = 0;
  for (size_t i = 0; i < line.size() && i < offset;) {
    uint32_t u = 0;
    i += CharAt(line, i, u);
    units += u;
  }
  return units;
}

uint32_t Utf16ToByte(std::string_view line, uint32_t units) {
  size_t i = 0;
  for (uint32_t seen = 0; i < line.size();) {
    uint32_t u = 0;
    size_t n = CharAt(line, i, u);
    if (seen + u > units) break;
    seen += u;
    i += n;
  }
  return static_cast<uint32_t>(i);
}

std::optional<SourcePos> FindOnLine(const LineIndex& lines, uint32_t line, std::string_view text) {
  std::string_view l = lines.line(line);
  if (text.empty() || l.empty()) return std::nullopt;
  auto found = [&](size_t begin, size_t end) {
    return SourcePos{line, static_cast<uint32_t>(begin) + 1, static_cast<uint32_t>(end - begin)};
  };
  if (size_t at = BestMatch(l, text); at != std::string_view::npos) return found(at, at + text.size());
  // The lexer reads text literals as UTF-8 where they are, names byte by
  // byte as Latin-1: a report's text may be either reading of the bytes.
  std::string script = lex::ScriptText(l);
  if (script.size() != l.size()) {
    if (size_t at = BestMatch(script, text); at != std::string_view::npos)
      return found(lex::ScriptTextOrigin(l, script.size(), at),
                   lex::ScriptTextOrigin(l, script.size(), at + text.size()));
  }
  std::string latin1 = lex::Latin1ToUtf8(l);
  if (latin1.size() != l.size() && latin1 != script) {
    if (size_t at = BestMatch(latin1, text); at != std::string_view::npos)
      return found(Latin1Origin(l, at), Latin1Origin(l, at + text.size()));
  }
  return std::nullopt;
}

}  // namespace zvr::names
