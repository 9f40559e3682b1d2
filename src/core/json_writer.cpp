// The JSON writer: the exact bytes of the cache files.
#include "core/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/errors.h"

namespace zvr::json {

namespace {

// Bytes that are copied as they are: printable ASCII except the quote, the
// backslash and the three HTML characters.
constexpr std::array<bool, 256> PlainBytes() {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  return t;
}
constexpr std::array<bool, 256> kPlain = PlainBytes();

// A line feed and indentation for up to 40 levels, cut to size: a line
// break is then one append.
constexpr std::string_view kBreak =
    "\n                                                                                ";

}  // namespace

void Writer::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& l = stack_.back();
  const bool comma = l.count++ > 0;
  if (comma) out_.push_back(',');
  Break();
}

void Writer::Break() {
  const size_t indent = 2 * stack_.size();
  if (indent < kBreak.size()) {
    out_.append(kBreak.substr(0, indent + 1));
  } else {
    out_.push_back('\n');
    out_.append(indent, ' ');
  }
}

void Writer::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  stack_.push_back({false, 0});
}

void Writer::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  stack_.push_back({true, 0});
}

void Writer::EndArray() {
  bool any = stack_.back().count > 0;
  stack_.pop_back();
  if (any) Break();
  out_.push_back(']');
}

void Writer::EndObject() {
  bool any = stack_.back().count > 0;
  stack_.pop_back();
  if (any) Break();
  out_.push_back('}');
}

namespace {

// Lays out `"k": ` in `buf` when k needs no escaping and fits; the length
// laid out, or 0.
size_t PlainKey(std::string_view k, char (&buf)[64]) {
  if (k.size() + 4 > sizeof buf) return 0;
  char* q = buf;
  *q++ = '"';
  for (char c : k) {
    if (!kPlain[static_cast<unsigned char>(c)]) return 0;
    *q++ = c;
  }
  *q++ = '"';
  *q++ = ':';
  *q++ = ' ';
  return static_cast<size_t>(q - buf);
}

}  // namespace

void Writer::Key(std::string_view k) {
  BeforeValue();
  afterKey_ = true;
  // Keys are mostly short names: copied as they are checked, then one
  // append.
  char buf[64];
  if (size_t n = PlainKey(k, buf)) {
    out_.append(buf, n);
    return;
  }
  AppendEscaped(out_, k);
  out_ += ": ";
}

void Writer::String(std::string_view s) {
  BeforeValue();
  AppendEscaped(out_, s);
}

void Writer::Int(int64_t i) {
  BeforeValue();
  AppendInt(out_, i);
}

bool Writer::Float(double d) {
  BeforeValue();
  if (!std::isfinite(d)) {
    out_ += "null";
    return false;
  }
  AppendJsonFloat(out_, d);
  return true;
}

void Writer::Bool(bool b) {
  BeforeValue();
  out_ += b ? "true" : "false";
}

void Writer::Null() {
  BeforeValue();
  out_ += "null";
}

bool Writer::Write(const Value& v) {
  switch (v.kind()) {
    case Kind::Nil: Null(); return true;
    case Kind::Bool: Bool(v.asBool()); return true;
    case Kind::Int: Int(v.asInt()); return true;
    case Kind::Float: return Float(v.asFloat());
    case Kind::Str: String(v.str()); return true;
    case Kind::List: {
      bool ok = true;
      BeginArray();
      for (const Value& e : v.list()) ok = Write(e) && ok;
      EndArray();
      return ok;
    }
    case Kind::Map: {
      bool ok = true;
      BeginObject();
      for (const auto& [k, e] : v.map()) {
        Key(k);
        ok = Write(e) && ok;
      }
      EndObject();
      return ok;
    }
  }
  return true;
}

bool AppendNestedAt(std::string& out, const Value& v, int level) {
  // Laid out from level 0, then moved right: escaped text holds no raw line
  // feed, so every line feed in it is layout.
  Writer w;
  bool ok = w.Write(v);
  const size_t indent = 2 * static_cast<size_t>(level);
  std::string_view rest = w.text();
  for (size_t feed; (feed = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(feed + 1)) {
    out.append(rest.data(), feed + 1);
    out.append(indent, ' ');
  }
  out.append(rest);
  return ok;
}

void AppendJsonFloat(std::string& out, double d) {
  if (d == 0) {
    out += std::signbit(d) ? "-0" : "0";
    return;
  }
  double a = std::fabs(d);
  // A whole number below 2^53 is its own shortest form (line numbers, and
  // every integer read back as a float): its digits need no search.
  if (a < 0x1p53 && a == std::floor(a)) {
    AppendInt(out, static_cast<int64_t>(d));
    return;
  }
  std::string digits;
  int e = 0;
  ShortestDigits(d, digits, e);
  if (d < 0) out.push_back('-');
  AppendDigits(out, digits, e, !(a >= 1e-6 && a < 1e21), 1);
}

namespace {

const char kHex[] = "0123456789abcdef";

}  // namespace

void AppendEscaped(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    // Runs of plain bytes, the usual case, are copied in one go.
    size_t run = i;
    while (run < s.size() && kPlain[static_cast<unsigned char>(s[run])]) ++run;
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      if (i == s.size()) break;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      uint32_t cp = 0;
      size_t n = DecodeUtf8(s, i, cp);
      if (n == 0) {
        out += "\\ufffd";
        ++i;
        continue;
      }
      if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
        out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      } else {
        out.append(s, i, n);
      }
      i += n;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

}  // namespace zvr::json
