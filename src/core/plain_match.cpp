#include "core/plain_match.h"

#include <algorithm>

#include "core/session.h"

namespace zvr {

namespace {

// The fixed patterns, as the validator and the parser spell them.
constexpr std::string_view kLiteral = R"((true|false|[0-9]|^\[|\.))";
constexpr std::string_view kBadName =
    R"(((write|read|append|input)\((|.+)\)|declare|ouput|[\+|\-|\*|\\|\+\=|\-\=|\\\=|\*\=]))";
constexpr std::string_view kIterator = R"(([A-Za-z]|\_|\d+)+\s->\s\(?.+\)?)";

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWord(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
// \s of the patterns: tab, line feed, form feed, carriage return, space.
bool IsSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool Ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool Has(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// (true|false|[0-9]|^\[|\.)  Only ASCII bytes can match, so any text.
bool Literal(std::string_view s) {
  if (!s.empty() && s[0] == '[') return true;
  if (std::any_of(s.begin(), s.end(), [](char c) { return IsDigit(c) || c == '.'; })) return true;
  return Has(s, "true") || Has(s, "false");
}

// ((write|read|append|input)\((|.+)\)|declare|ouput|[+|\-*\\=]) on ASCII
// text: a call needs a ')' after its '(' on the same line.
bool BadName(std::string_view s) {
  if (s.find_first_of("+|-*\\=") != std::string_view::npos) return true;
  if (Has(s, "declare") || Has(s, "ouput")) return true;
  for (std::string_view kw : {"write(", "read(", "append(", "input("}) {
    for (size_t at = s.find(kw); at != std::string_view::npos; at = s.find(kw, at + 1)) {
      size_t end = s.find_first_of(")\n", at + kw.size());
      if (end != std::string_view::npos && s[end] == ')') return true;
    }
  }
  return false;
}

// ([A-Za-z]|\_|\d+)+\s->\s\(?.+\)? on ASCII text: a word character, a
// blank, "->", a blank and one more character on the line.
bool Iterator(std::string_view s) {
  for (size_t at = s.find("->"); at != std::string_view::npos; at = s.find("->", at + 1)) {
    if (at < 2 || at + 3 >= s.size()) continue;
    if (IsWord(s[at - 2]) && IsSpace(s[at - 1]) && IsSpace(s[at + 2]) && s[at + 3] != '\n') return true;
  }
  return false;
}

}  // namespace

bool PlainOrderRef(std::string_view s) {
  size_t i = 0;
  if (s.empty() || !IsLetter(s[0])) return false;
  while (i < s.size() && (IsLetter(s[i]) || s[i] == '_')) ++i;
  if (i == s.size() || s[i] != '[') return false;
  const size_t open = ++i;
  while (i < s.size() && s[i] != ']') ++i;
  if (i == s.size()) return false;
  std::string_view index = s.substr(open, i - open);
  const bool digits = !index.empty() && std::all_of(index.begin(), index.end(), IsDigit);
  if (!digits && !(index.size() == 1 && IsWord(index[0]))) return false;
  ++i;
  if (i < s.size() && s[i] == ';') ++i;
  return i == s.size();
}

std::optional<bool> PlainMatch(std::string_view text, std::string_view pattern) {
  if (pattern == kLiteral) return Literal(text);
  if (pattern == pat2) return PlainOrderRef(text);
  if (!Ascii(text)) return std::nullopt;  // '.' reads UTF-8 sequences
  if (pattern == kBadName) return BadName(text);
  if (pattern == kIterator) return Iterator(text);
  return std::nullopt;
}

}  // namespace zvr
