#include "lexer/bytes.h"

#include <cstdint>

#include "core/value.h"

namespace zvr::lex {
namespace {

void AppendLatin1(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  out.push_back(static_cast<char>(0xC0 | (c >> 6)));
  out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

// The length of the character at s[i] and whether it is a blank for line
// trimming (a byte that is not valid UTF-8 counts as one Latin-1 byte).
size_t UnitAt(std::string_view s, size_t i, bool& blank) {
  uint32_t cp = 0;
  size_t n = DecodeUtf8(s, i, cp);
  if (n == 0) {
    blank = IsBlankByte(static_cast<unsigned char>(s[i]));
    return 1;
  }
  blank = IsUnicodeSpace(cp);
  return n;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

size_t Utf8SeqLen(std::string_view s, size_t i) {
  uint32_t cp = 0;
  return DecodeUtf8(s, i, cp);
}

std::string Latin1ToUtf8(std::string_view s) {
  if (IsAscii(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (char c : s) AppendLatin1(out, static_cast<unsigned char>(c));
  return out;
}

std::string ScriptText(std::string_view s) {
  if (IsAscii(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t n = Utf8SeqLen(s, i);
    if (n == 0) {
      AppendLatin1(out, static_cast<unsigned char>(s[i]));
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

size_t ScriptTextOriginSlow(std::string_view s, size_t offset) {
  size_t i = 0, out = 0;
  while (i < s.size() && out < offset) {
    size_t n = Utf8SeqLen(s, i);
    if (n == 0) {
      out += 2;  // a byte that is not UTF-8 became a two-byte character
      n = 1;
    } else {
      out += n;
    }
    i += n;
  }
  return i;
}

std::string_view ConditionOf(std::string_view text, bool ifForm) {
  std::string_view cond = TrimSpaceUtf8(text);
  if (ifForm && cond.starts_with("if ")) cond = TrimSpaceUtf8(cond.substr(3));
  return cond;
}

std::string_view TrimLine(std::string_view s) {
  // Most lines are ASCII at both ends: an ASCII byte is a whole character,
  // so blanks there can go without decoding the line.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) < 0x80 && IsBlankByte(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) < 0x80 && IsBlankByte(static_cast<unsigned char>(s[e - 1]))) --e;
  if (b == e) return {};
  if (static_cast<unsigned char>(s[b]) < 0x80 && static_cast<unsigned char>(s[e - 1]) < 0x80) return s.substr(b, e - b);
  // Walk forward so every byte is read as part of the character it
  // belongs to; the end is the end of the last character that is no blank.
  size_t begin = 0, end = 0;
  bool seen = false;
  for (size_t i = 0; i < s.size();) {
    bool blank = false;
    size_t n = UnitAt(s, i, blank);
    if (!blank) {
      if (!seen) begin = i;
      seen = true;
      end = i + n;
    }
    i += n;
  }
  return seen ? s.substr(begin, end - begin) : std::string_view();
}

size_t CommentStart(std::string_view s) {
  constexpr size_t npos = std::string_view::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      size_t close = s.find('"', i + 1);
      if (close != npos) i = close;
    } else if (c == '\'' && s.substr(i, 3) == "'\"'") {
      i += 2;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      return i;
    }
  }
  return npos;
}

std::string_view PrepareLine(std::string_view raw) {
  std::string_view line = TrimLine(raw);
  size_t cut = CommentStart(line);
  return cut == std::string_view::npos ? line : line.substr(0, cut);
}

}  // namespace zvr::lex
