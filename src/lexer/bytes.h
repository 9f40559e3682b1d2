// How the scanner reads bytes: each byte is the ISO 8859-1 character of
// that code, while text copied into token values comes out as UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zvr::lex {

// A letter of ISO 8859-1: A-Z, a-z, 0xAA, 0xB5, 0xBA and 0xC0-0xFF except
// 0xD7 and 0xF7.
// Inline: the lexer asks it of nearly every byte.
inline bool IsLetter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Length of the valid UTF-8 sequence starting at s[i] (1 for ASCII), or 0
// when the byte there does not start one.
size_t Utf8SeqLen(std::string_view s, size_t i);

// Every byte as its ISO 8859-1 character in UTF-8 (names).
std::string Latin1ToUtf8(std::string_view s);

// Script text for literals, conditions and number texts: valid UTF-8 kept
// as it is, any other byte taken as ISO 8859-1. So UTF-8 and Latin-1
// scripts both give UTF-8 values, and UTF-8 text is never re-encoded.
std::string ScriptText(std::string_view s);

// Where the byte at `offset` of ScriptText(s) came from in `s` (s.size()
// for the end of the text). `textSize` is the size of that text: when it
// equals s.size(), no byte was re-encoded and the offset is the same.
size_t ScriptTextOriginSlow(std::string_view s, size_t offset);
inline size_t ScriptTextOrigin(std::string_view s, size_t textSize, size_t offset) {
  return textSize == s.size() ? offset : ScriptTextOriginSlow(s, offset);
}

// A block header's condition within `text` (the header after its block
// word, up to its "{", as ScriptText gives it): trimmed, and for "if" and
// "else" without one leading "if ".
std::string_view ConditionOf(std::string_view text, bool ifForm);

// Removes blanks at both ends of a script line: ASCII blanks, Unicode
// white space written in valid UTF-8 (so a UTF-8 no-break space), and a
// 0x85 or 0xA0 byte that is not part of valid UTF-8 (the Latin-1 blanks).
// The last byte of a UTF-8 letter such as "à" (C3 A0) is never cut.
std::string_view TrimLine(std::string_view s);

// Where a "//" comment starts in a trimmed line, or npos. A "//" between a
// pair of double quotes belongs to a string literal ("http://..."); the
// char literal '"' opens no string. A lone double quote opens nothing
// either, so a comment after it is still cut.
size_t CommentStart(std::string_view s);

// A line as the scanner gets it: trimmed, then cut at a comment (blanks
// before the "//" stay).
std::string_view PrepareLine(std::string_view raw);

}  // namespace zvr::lex
