/*
 * Turns script values into text and reads integers, floats and booleans back from text, along with
 * the UTF-8 decoding and trimming the stages use. A float goes through AppendFloat, then
 * ShortestDigits, then AppendDigits. ShortestDigits uses a quick search for short decimals below a
 * million and otherwise the standard library's shortest scientific form. AppendDigits lays the
 * digits out plainly or with an exponent. AppendText recurses through lists and maps and underlies
 * TextForm, Sprintln, JoinTextBlock and NullCheck. The text readers accept a whole text or
 * nothing. DecodeUtf8 is the one decoder behind IsValidUtf8, IsOneCodePoint and TrimSpaceUtf8.
 */
#include "core/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace zvr {

std::string_view KindName(Kind k) {
  switch (k) {
    case Kind::Nil: return "<nil>";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Float: return "float";
    case Kind::Str: return "string";
    case Kind::List: return "list";
    case Kind::Map: return "map";
  }
  return "?";
}

namespace {

// The shortest digits of a number below a million with at most nine
// decimals (2.5, 0.125, 3.14159), found without the general search: the
// fewest decimals k whose nearest integer m = a * 10^k reads back as `a`.
// Below a million the doubles lie less than 10^-9 apart, so no other m of
// k decimals reads back as `a` too: m's digits are the shortest ones.
bool ShortDecimalDigits(double a, std::string& digits, int& exponent) {
  // Each power is exact as a double, so a * kTen[k] rounds only once.
  static constexpr double kTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  // The negated test also turns away NaN, and zero gives no digits here.
  if (!(a < 1e6) || a <= 0) return false;
  // Example 2.5: at k = 0, llround makes m = 3, which does not read back; at k = 1, m = 25 and 25
  // / 10 == 2.5, giving digits "25" and exponent 0.
  for (int k = 0; k <= 9; ++k) {
    const double scaled = a * kTen[k];
    // From 2^53 up not every integer is a double, so the general search takes over.
    if (scaled >= 0x1p53) return false;
    const auto m = static_cast<int64_t>(std::llround(scaled));
    if (m == 0 || static_cast<double>(m) / kTen[k] != a) continue;
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, m);
    const int n = static_cast<int>(res.ptr - buf);
    digits.assign(buf, static_cast<size_t>(n));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // The exponent is the power of ten of the first digit: 0.000123 matches at k = 6 with m = 123,
    // so n = 3 and 3 - 1 - 6 = -4.
    exponent = n - 1 - k;
    return true;
  }
  return false;
}

}  // namespace

void ShortestDigits(double d, std::string& digits, int& exponent) {
  if (ShortDecimalDigits(std::fabs(d), digits, exponent)) return;
  // Scientific form of the shortest round-trip representation:
  // "d.ddde+XX" or "de-XX".
  char buf[64];
  // With no precision given, to_chars writes the shortest digits that read back as the same
  // double, e.g. "1.2345675e+06".
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = s.find('e');
  digits.clear();
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits.push_back(s[i]);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exp = 0;
  // from_chars refuses a leading "+", so it is skipped; a "-" is left for from_chars to read, so
  // "e-05" gives -5.
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp);
  exponent = exp;
}

void AppendDigits(std::string& out, const std::string& digits, int e, bool exponentForm, int minExponentDigits) {
  if (exponentForm) {
    // Exponent form needs non-empty digits: "15" with e = 6 gives "1.5e+06", and "1" with e = 100
    // gives "1e+100".
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('e');
    out.push_back(e < 0 ? '-' : '+');
    std::string exp = std::to_string(e < 0 ? -e : e);
    if (static_cast<int>(exp.size()) < minExponentDigits) out.append(minExponentDigits - exp.size(), '0');
    out += exp;
    return;
  }
  int n = static_cast<int>(digits.size());
  // Below one, "1" with e = -3 gives "0.001". Otherwise "12" with e = 2 is padded to "120", and
  // "15" with e = 0 is split to "1.5".
  if (e < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-e - 1), '0');
    out += digits;
  } else if (e + 1 >= n) {
    out += digits;
    out.append(static_cast<size_t>(e + 1 - n), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(e + 1));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(e + 1), std::string::npos);
  }
}

void AppendFloat(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "+Inf" : "-Inf";
    return;
  }
  // Tests the sign bit rather than d < 0, so negative zero prints as "-0".
  if (std::signbit(d)) out.push_back('-');
  if (d == 0) {
    out.push_back('0');
    return;
  }
  // Below a million a whole number prints as its digits, with no search
  // for the shortest form.
  if (double a = std::fabs(d); a < 1e6 && a == std::floor(a)) {
    // The a < 1e6 test keeps the cast in range: 123456 prints as an integer, while 1e6 goes on to
    // "1e+06".
    AppendInt(out, static_cast<int64_t>(a));
    return;
  }
  std::string digits;
  int e = 0;
  ShortestDigits(d, digits, e);
  // Exponent form applies when e < -4 or e >= 6: 0.0001 (e = -4) stays "0.0001", while 0.00001 (e
  // = -5) becomes "1e-05".
  AppendDigits(out, digits, e, e < -4 || e >= 6, 2);
}

std::string FormatFloat(double d) {
  std::string s;
  AppendFloat(s, d);
  return s;
}

void AppendText(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Nil: out += "<nil>"; break;
    case Kind::Bool: out += v.asBool() ? "true" : "false"; break;
    case Kind::Int: AppendInt(out, v.asInt()); break;
    case Kind::Float: AppendFloat(out, v.asFloat()); break;
    // Strings go in unquoted, so a list holding "a b" and a list holding "a" and "b" both print
    // "[a b]".
    case Kind::Str: out += v.str(); break;
    case Kind::List: {
      out.push_back('[');
      bool first = true;
      for (const Value& e : v.list()) {
        if (!first) out.push_back(' ');
        first = false;
        AppendText(out, e);
      }
      out.push_back(']');
      break;
    }
    case Kind::Map: {
      out += "map[";
      bool first = true;
      for (const auto& [k, e] : v.map()) {
        if (!first) out.push_back(' ');
        first = false;
        out += k;
        out.push_back(':');
        AppendText(out, e);
      }
      out.push_back(']');
      break;
    }
  }
}

std::string TextForm(const Value& v) {
  if (v.isStr()) return v.str();
  std::string s;
  AppendText(s, v);
  return s;
}

std::string Sprintln(const Value& v) {
  std::string s = TextForm(v);
  s.push_back('\n');
  return s;
}

std::optional<int64_t> WholeNumber(const Value& v) {
  switch (v.kind()) {
    case Kind::Int: return v.asInt();
    case Kind::Float: {
      double d = v.asFloat();
      // Whole and within [-2^63, 2^63): NaN and infinities fail the tests.
      if (!(d >= -0x1p63 && d < 0x1p63) || std::trunc(d) != d) return std::nullopt;
      return static_cast<int64_t>(d);
    }
    // Only an all-digit text with an optional sign converts, so "1.0" gives nothing.
    case Kind::Str: return TextToInt(v.str());
    default: return std::nullopt;
  }
}

std::string FileInputText(const Value* v, bool fromRef) {
  // For an element reference, a missing value and a nil value both write "null"; in every other
  // case a missing value writes "<nil>".
  if (fromRef && (!v || v->isNil())) return "null";
  return v ? TextForm(*v) : TextForm(Value());
}

Value JoinTextBlock(const List& lines) {
  std::string raw;
  for (const Value& line : lines) {
    AppendText(raw, line);
    // Every line, the last one too, gets " \n". The trim below removes only the ends of the whole,
    // so lines "a" and 5 give "a \n5".
    raw += " \n";
  }
  return Value::Str(std::string(TrimSpaceUtf8(raw)));
}

Styled NullCheck(const Value& v, bool stringCheck) {
  // Only the value itself is tested: a string "<nil>", or a nil inside a list, prints as plain
  // text.
  if (!stringCheck) return v.isNil() ? MagentaNull() : Styled(TextForm(v));
  std::string text = TextForm(v);
  Styled outText;
  size_t pos = 0;
  // The scan resumes past each hit, so matches never overlap: "<nil><nil" replaces its first five
  // bytes and keeps "<nil" as text.
  for (size_t hit; (hit = text.find("<nil>", pos)) != std::string::npos; pos = hit + 5) {
    outText += std::string_view(text).substr(pos, hit - pos);
    outText += MagentaNull();
  }
  outText += std::string_view(text).substr(pos);
  return outText;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Optional sign then one or more digits of the base; the value must fit
// in a signed 64-bit integer.
std::optional<int64_t> ParseSigned(std::string_view s, int base) {
  if (s.empty()) return std::nullopt;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t acc = 0;
  // The magnitude limit is 2^63 for a negative result and 2^63 - 1 otherwise.
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (char c : s) {
    // This test holds for bases up to ten: base 8 refuses '8' and '9', and blanks and points fail
    // here too.
    if (c < '0' || c >= '0' + base) return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // acc * base + d <= limit exactly when acc <= (limit - d) / base in integer division, so the
    // check runs before any step could overflow.
    if (acc > (limit - d) / static_cast<uint64_t>(base)) return std::nullopt;
    acc = acc * static_cast<uint64_t>(base) + d;
  }
  if (neg) return acc == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(acc);
  return static_cast<int64_t>(acc);
}

bool EqualsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<int64_t> TextToInt(std::string_view s) { return ParseSigned(s, 10); }
std::optional<int64_t> TextToOctal(std::string_view s) { return ParseSigned(s, 8); }

std::optional<double> TextToFloat(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string_view body = s;
  bool neg = false;
  // The sign comes off first because from_chars refuses a leading "+". It goes back on at the end,
  // so "-1e-400" gives negative zero.
  if (body[0] == '+' || body[0] == '-') {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (EqualsFold(body, "inf") || EqualsFold(body, "infinity")) return neg ? -HUGE_VAL : HUGE_VAL;
  if (EqualsFold(body, "nan")) return std::nan("");
  // Decimal syntax only: digits, an optional point with digits on at
  // least one side, an optional exponent with digits.
  size_t i = 0, n = body.size(), mant = 0;
  while (i < n && IsDigit(body[i])) ++i, ++mant;
  if (i < n && body[i] == '.') {
    ++i;
    while (i < n && IsDigit(body[i])) ++i, ++mant;
  }
  // mant counts digits on both sides of the point: ".5" and "5." pass, while "." and "e5" fail.
  if (mant == 0) return std::nullopt;
  if (i < n && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < n && (body[i] == '+' || body[i] == '-')) ++i;
    size_t ed = 0;
    while (i < n && IsDigit(body[i])) ++i, ++ed;
    if (ed == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  double d = 0;
  auto r = std::from_chars(body.data(), body.data() + n, d);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero (or the nearest subnormal); overflow is out
    // of range. strtod tells them apart by its result (the program never
    // changes the locale, so the decimal point is ".").
    std::string copy(body);
    // The copy is NUL-terminated for strtod. "1e400" overflows to infinity and is refused;
    // "1e-400" underflows to 0 and is kept.
    d = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(d)) return std::nullopt;
  } else if (r.ec != std::errc() || r.ptr != body.data() + n) {
    return std::nullopt;
  }
  return neg ? -d : d;
}

std::optional<bool> TextToBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
  return std::nullopt;
}

bool SameValue(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Nil: return true;
    case Kind::Bool: return a.asBool() == b.asBool();
    case Kind::Int: return a.asInt() == b.asInt();
    case Kind::Float: return a.asFloat() == b.asFloat();
    case Kind::Str: return a.str() == b.str();
    // Lists and maps compare by identity, meaning the same shared object, so two separately built
    // lists with equal elements differ.
    case Kind::List: return a.listPtr() == b.listPtr();
    case Kind::Map: return &a.map() == &b.map();
  }
  return false;
}

// SameValue needs equal kinds, so the string "5" does not match the integer 5.
bool Contains(const List& list, const Value& v) {
  for (const Value& e : list)
    if (SameValue(e, v)) return true;
  return false;
}

// Each byte is judged alone, so the bytes 0x85 and 0xA0 are trimmed wherever they stand at an end.
std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlankByte(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsBlankByte(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool IsUnicodeSpace(uint32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return r >= 0x2000 && r <= 0x200A;
  }
}

size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& r) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    r = c;
    return 1;
  }
  // Bytes from 0xC2 up lead multi-byte sequences. Continuation bytes 0x80-0xBF and the overlong
  // leads 0xC0 and 0xC1 give n = 0.
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  r = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    r = (r << 6) | (cc & 0x3F);
  }
  // Refuses overlong three- and four-byte forms, surrogates and code points past U+10FFFF: ED A0
  // 80 decodes to 0xD800 and gives 0.
  if ((n == 3 && (r < 0x800 || (r >= 0xD800 && r <= 0xDFFF))) || (n == 4 && (r < 0x10000 || r > 0x10FFFF))) return 0;
  return n;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t n = DecodeUtf8(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool IsOneCodePoint(std::string_view s) {
  uint32_t cp = 0;
  // The empty check keeps DecodeUtf8 from reading s[0] of an empty view.
  return !s.empty() && DecodeUtf8(s, 0, cp) == s.size();
}

std::string_view TrimSpaceUtf8(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    uint32_t r = 0;
    size_t n = DecodeUtf8(s, b, r);
    if (n == 0 || !IsUnicodeSpace(r)) break;
    b += n;
  }
  size_t e = s.size();
  while (e > b) {
    // Step back over one code point: find its start.
    size_t st = e - 1;
    while (st > b && (static_cast<unsigned char>(s[st]) & 0xC0) == 0x80 && e - st < 4) --st;
    uint32_t r = 0;
    size_t n = DecodeUtf8(s, st, r);
    // The sequence must end exactly at e. For E3 80 80 at the end, st steps back over both 80
    // bytes, decodes three bytes to U+3000 and trims it.
    if (n != e - st || !IsUnicodeSpace(r)) break;
    e = st;
  }
  return s.substr(b, e - b);
}

}  // namespace zvr
