/*
 * Turns expression text into tokens one at a time. Scanner::Next skips blanks, then picks a token
 * by its first byte: quotes go to ScanString, a digit or a dot before a digit goes to ScanNumber,
 * and Next reads operators, names and keywords itself. Each helper fills the Token and sets t.len,
 * and Next moves `at` past the token by that length. A malformed token sets the Fault's message
 * and byte offset and returns false, leaving `at` at the token's start.
 */
#include "expr/scan.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace zvr::expr {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Names are ASCII only, so a non-ASCII byte ends a name; on the next call it is either skipped as
// a blank or rejected as an unexpected character.
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

// Returns -1 for a non-hex byte, so the escape loop tests a single value for both a bad byte and
// the end of the text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the blank at `s` (0 if none): ASCII white space and the UTF-8
// encodings of the Unicode space characters.
size_t BlankLength(std::string_view s) {
  // Bytes are read as unsigned so lead bytes above 0x7F compare correctly. s[0] is read unchecked:
  // Next only calls this with a nonempty view.
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  switch (b(0)) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f': return 1;
    // Each multi-byte case checks the length before reading further bytes, so a sequence cut off
    // at the end of the text is not a blank.
    case 0xC2: return s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0) ? 2 : 0;
    case 0xE1: return s.size() >= 3 && b(1) == 0x9A && b(2) == 0x80 ? 3 : 0;  // U+1680
    case 0xE2:
      if (s.size() < 3) return 0;
      if (b(1) == 0x80)  // U+2000 to U+200A, U+2028, U+2029, U+202F
        return (b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF ? 3 : 0;
      return b(1) == 0x81 && b(2) == 0x9F ? 3 : 0;                            // U+205F
    case 0xE3: return s.size() >= 3 && b(1) == 0x80 && b(2) == 0x80 ? 3 : 0;  // U+3000
    default: return 0;
  }
}

// Encodes cp in one to four bytes. For example, 0xE9 is below 0x800 and becomes 0xC3 (0xC0 | 3)
// then 0xA9 (0x80 | 0x29). The string-escape caller has already refused surrogates and values
// above 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Returns false so a caller can record the error and return in one statement.
bool Fail(Fault& fault, size_t pos, std::string msg) {
  fault.message = std::move(msg);
  fault.pos = static_cast<uint32_t>(pos);
  return false;
}

// digits [ "." digits ] [ ("e" | "E") [sign] digits ], or "." digits ...
bool ScanNumber(std::string_view text, size_t start, Token& t, Fault& fault) {
  size_t p = start, n = text.size();
  bool isFloat = false;
  while (p < n && IsDigit(text[p])) ++p;
  if (p < n && text[p] == '.') {
    isFloat = true;
    ++p;
    while (p < n && IsDigit(text[p])) ++p;
  }
  if (p < n && (text[p] == 'e' || text[p] == 'E')) {
    size_t q = p + 1;
    if (q < n && (text[q] == '+' || text[q] == '-')) ++q;
    // An exponent marker without digits, as in 2e or 2e+, fails the whole literal rather than
    // ending the number before a name.
    if (q >= n || !IsDigit(text[q])) return Fail(fault, start, "malformed number");
    while (q < n && IsDigit(text[q])) ++q;
    isFloat = true;
    p = q;
  }
  // A name character or a second dot right after the literal, as in 12abc or 1.2.3, makes it
  // malformed rather than two tokens.
  if (p < n && (IsNameChar(text[p]) || text[p] == '.')) return Fail(fault, start, "malformed number");
  std::string_view lit = text.substr(start, p - start);
  // len is set before conversion so that Next can advance past the literal on success.
  t.len = static_cast<uint32_t>(lit.size());
  if (isFloat) {
    t.type = Tok::Float;
    auto r = std::from_chars(lit.data(), lit.data() + lit.size(), t.f);
    if (r.ec == std::errc::result_out_of_range) {
      // from_chars does not tell overflow from underflow; strtod does (the
      // text is plain digits, so its locale does not matter).
      std::string copy(lit);
      errno = 0;
      t.f = std::strtod(copy.c_str(), nullptr);
      // Only overflow fails: an underflowing literal such as 1e-400 keeps strtod's tiny or zero
      // result and succeeds.
      if (std::isinf(t.f)) return Fail(fault, start, "float literal " + copy + " out of range");
    } else if (r.ec != std::errc() || r.ptr != lit.data() + lit.size()) {
      return Fail(fault, start, "malformed number");
    }
    return true;
  }
  // Only digits reach here. The test v > (UINT64_MAX - d) / 10 runs before v * 10 + d, so the
  // accumulation never wraps.
  uint64_t v = 0;
  for (char c : lit) {
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return Fail(fault, start, "integer literal " + std::string(lit) + " out of range");
    v = v * 10 + d;
  }
  // 9223372036854775808 exceeds INT64_MAX, so it becomes only a MinInt token holding INT64_MIN.
  // Any larger literal fails.
  constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
  if (v > kMinMagnitude) return Fail(fault, start, "integer literal " + std::string(lit) + " out of range");
  t.type = v == kMinMagnitude ? Tok::MinInt : Tok::Int;
  t.i = v == kMinMagnitude ? INT64_MIN : static_cast<int64_t>(v);
  return true;
}

// A string between double or single quotes, with backslash escapes.
bool ScanString(std::string_view text, size_t start, Token& t, Fault& fault) {
  // text[start] is the opening quote, either kind; the other kind of quote may appear inside
  // unescaped.
  char quote = text[start];
  size_t p = start + 1, n = text.size();
  t.type = Tok::Str;
  t.s.clear();
  while (p < n && text[p] != quote) {
    char c = text[p];
    if (c != '\\') {
      t.s += c;
      ++p;
      continue;
    }
    size_t esc = p;
    // A backslash as the last byte leaves p at n, and the unterminated-string error below reports
    // it.
    if (++p >= n) break;
    char e = text[p++];
    switch (e) {
      // These continue statements continue the while loop, since a switch does not capture
      // continue.
      case 'n': t.s += '\n'; continue;
      case 't': t.s += '\t'; continue;
      case 'r': t.s += '\r'; continue;
      case 'a': t.s += '\a'; continue;
      case 'b': t.s += '\b'; continue;
      case 'f': t.s += '\f'; continue;
      case 'v': t.s += '\v'; continue;
      case '\\':
      case '"':
      case '\'': t.s += e; continue;
      default: break;
    }
    // e is the first of three octal digits. \101 gives 65, \400 gives 256 and fails, and \12
    // followed by a non-octal byte fails.
    if (e >= '0' && e <= '7') {  // exactly three octal digits, at most \377
      uint32_t v = static_cast<uint32_t>(e - '0');
      for (int k = 0; k < 2; ++k, ++p) {
        if (p >= n || text[p] < '0' || text[p] > '7') return Fail(fault, esc, "invalid octal escape in string literal");
        v = v * 8 + static_cast<uint32_t>(text[p] - '0');
      }
      if (v > 0xFF) return Fail(fault, esc, "invalid octal escape in string literal");
      t.s += static_cast<char>(v);
      continue;
    }
    int digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
    if (digits == 0) return Fail(fault, esc, std::string("invalid escape \\") + e + " in string literal");
    uint32_t v = 0;
    for (int k = 0; k < digits; ++k, ++p) {
      int h = p < n ? HexDigit(text[p]) : -1;
      if (h < 0) return Fail(fault, esc, std::string("invalid escape \\") + e + " in string literal");
      v = v * 16 + static_cast<uint32_t>(h);
    }
    if (e == 'x') {
      t.s += static_cast<char>(v);
    } else if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
      return Fail(fault, esc, "invalid Unicode escape in string literal");
    } else {
      AppendUtf8(t.s, v);
    }
  }
  if (p >= n) return Fail(fault, start, "string literal not terminated");
  // len spans both quotes and the raw escapes, so it differs from the size of the decoded t.s.
  t.len = static_cast<uint32_t>(p + 1 - start);
  return true;
}

}  // namespace

bool Scanner::Next(Token& t, Fault& fault) {
  while (at < text.size()) {
    size_t k = BlankLength(text.substr(at));
    if (k == 0) break;
    at += k;
  }
  // pos is taken after the blanks. At the end, End has pos equal to the text size and len 0, and
  // further calls keep returning End.
  t.pos = static_cast<uint32_t>(at);
  t.len = 1;
  if (at >= text.size()) {
    t.type = Tok::End;
    t.len = 0;
    return true;
  }
  size_t start = at;
  char c = text[at];
  // A next of '\0' at the end of the text makes every two-byte check fail there.
  char next = at + 1 < text.size() ? text[at + 1] : '\0';
  auto one = [&](Tok type) {
    t.type = type;
    at += 1;
    return true;
  };
  auto two = [&](Tok type) {
    t.type = type;
    t.len = 2;
    at += 2;
    return true;
  };
  switch (c) {
    case '(': return one(Tok::LParen);
    case ')': return one(Tok::RParen);
    case '[': return one(Tok::LBrack);
    case ']': return one(Tok::RBrack);
    case '+': return one(Tok::Plus);
    case '-': return one(Tok::Minus);
    case '/': return one(Tok::Slash);
    case '%': return one(Tok::Percent);
    case '^': return one(Tok::Pow);
    case ';': return one(Tok::Semi);
    // Both ** and ^ give Pow.
    case '*': return next == '*' ? two(Tok::Pow) : one(Tok::Star);
    case '<': return next == '=' ? two(Tok::Le) : one(Tok::Lt);
    case '>': return next == '=' ? two(Tok::Ge) : one(Tok::Gt);
    case '!': return next == '=' ? two(Tok::Ne) : one(Tok::Not);
    case '=':
      if (next == '=') return two(Tok::Eq);
      // A lone = is an error with a hint, not an assignment token.
      return Fail(fault, start, "unexpected \"=\" (comparison is \"==\")");
    case '&':
      if (next == '&') return two(Tok::And);
      return Fail(fault, start, "unexpected \"&\" (logical and is \"&&\")");
    case '|':
      if (next == '|') return two(Tok::Or);
      return Fail(fault, start, "unexpected \"|\" (logical or is \"||\")");
    case '"':
    case '\'':
      if (!ScanString(text, start, t, fault)) return false;
      at = start + t.len;
      return true;
    default: break;
  }
  // .5 is a number, while a dot not followed by a digit falls through to the unexpected-character
  // error.
  if (IsDigit(c) || (c == '.' && IsDigit(next))) {
    if (!ScanNumber(text, start, t, fault)) return false;
    at = start + t.len;
    return true;
  }
  // Keywords are case-sensitive: True is a Name. and, or and not give the same tokens as &&, ||
  // and !.
  if (IsNameStart(c)) {
    size_t p = at;
    while (p < text.size() && IsNameChar(text[p])) ++p;
    std::string_view word = text.substr(at, p - at);
    t.len = static_cast<uint32_t>(word.size());
    at = p;
    if (word == "true")
      t.type = Tok::True;
    else if (word == "false")
      t.type = Tok::False;
    else if (word == "nil")
      t.type = Tok::Nil;
    else if (word == "and")
      t.type = Tok::And;
    else if (word == "or")
      t.type = Tok::Or;
    else if (word == "not")
      t.type = Tok::Not;
    else
      t.type = Tok::Name;
    return true;
  }
  // Show a whole UTF-8 sequence rather than a lone lead byte.
  size_t len = 1;
  while (start + len < text.size() && (static_cast<unsigned char>(text[start + len]) & 0xC0) == 0x80 && len < 4) ++len;
  // Control bytes are reported by number. Other bytes are shown with up to three following
  // continuation bytes.
  if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
    return Fail(fault, start, "unexpected control character " + std::to_string(static_cast<unsigned char>(c)));
  return Fail(fault, start, "unexpected character \"" + std::string(text.substr(start, len)) + "\"");
}

}  // namespace zvr::expr
