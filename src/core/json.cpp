/*
 * Turns script values into indented JSON text, turns JSON text into script values, and reads and
 * writes the files behind them. Writer appends to out_ as its calls arrive, keeping one Level per
 * open array or object to place commas and indentation; Write walks a Value through those calls.
 * Parsing keeps the simdjson parser and a padded copy of the text together in a Document, and
 * ElementToValue then copies the DOM into Values with an explicit stack. Cache files go under
 * .zivran/cache, and any failure there is handed to Fatal.
 */
#include "core/json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "core/json_dom.h"

namespace zvr::json {

// Puts no separator right after a key (the value follows ": " on the key's line) or at top level;
// otherwise a comma unless this is the level's first member, then a newline and two spaces per
// open level. Members of {"a":1,"b":2} come out as "\n  \"a\": 1" and ",\n  \"b\": 2".
void Writer::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& l = stack_.back();
  if (l.count++ > 0) out_.push_back(',');
  out_.push_back('\n');
  out_.append(2 * stack_.size(), ' ');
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

// Must close a matching BeginArray. An array with no members stays "[]" on one line; otherwise the
// bracket goes on its own line, indented for the level outside it.
void Writer::EndArray() {
  bool any = stack_.back().count > 0;
  stack_.pop_back();
  if (any) {
    out_.push_back('\n');
    out_.append(2 * stack_.size(), ' ');
  }
  out_.push_back(']');
}

// Works like EndArray: an empty object prints "{}".
void Writer::EndObject() {
  bool any = stack_.back().count > 0;
  stack_.pop_back();
  if (any) {
    out_.push_back('\n');
    out_.append(2 * stack_.size(), ' ');
  }
  out_.push_back('}');
}

void Writer::Key(std::string_view k) {
  BeforeValue();
  AppendEscaped(out_, k);
  out_ += ": ";
  // The next value call sees this flag and skips the separator, so the value follows the colon.
  afterKey_ = true;
}

void Writer::String(std::string_view s) {
  BeforeValue();
  AppendEscaped(out_, s);
}

void Writer::Int(int64_t i) {
  BeforeValue();
  // 24 bytes hold the longest int64, "-9223372036854775808", at 20 characters.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, static_cast<size_t>(res.ptr - buf));
}

bool Writer::Float(double d) {
  BeforeValue();
  // Non-finite doubles have no JSON form: null takes their place, and false tells the caller that
  // the value was changed.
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
      // Write comes before && so every element is still written after an earlier one failed; the
      // result is false if any float anywhere became null.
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

void AppendJsonFloat(std::string& out, double d) {
  // Zero is handled apart so its sign survives: -0.0 prints "-0".
  if (d == 0) {
    out += std::signbit(d) ? "-0" : "0";
    return;
  }
  double a = std::fabs(d);
  std::string digits;
  int e = 0;
  ShortestDigits(d, digits, e);
  if (d < 0) out.push_back('-');
  // The flag passed is true only for magnitudes below 1e-6 or at least 1e21, the range kept out of
  // plain notation.
  AppendDigits(out, digits, e, !(a >= 1e-6 && a < 1e21), 1);
}

namespace {

const char kHex[] = "0123456789abcdef";

}  // namespace

namespace {

// Bytes that are copied as they are: printable ASCII except the quote, the
// backslash and the three HTML characters.
constexpr std::array<bool, 256> PlainBytes() {
  // Built at compile time; every byte below 0x20 or from 0x80 up stays false and takes the slower
  // path below.
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  return t;
}
constexpr std::array<bool, 256> kPlain = PlainBytes();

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
      // U+2028 and U+2029 (E2 80 A8 and E2 80 A9) are legal inside JSON strings but end lines in
      // JavaScript, so they are escaped.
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

namespace {

// A JSON scalar as a script value (every number a float).
Value ScalarToValue(simdjson::dom::element el) {
  using simdjson::dom::element_type;
  // Signed and unsigned integers both become floats, so those past 2^53 lose low digits; a failed
  // get, null and any other type give a default Value.
  switch (el.type()) {
    case element_type::INT64: {
      int64_t i = 0;
      if (el.get_int64().get(i)) return Value();
      return Value::Float(static_cast<double>(i));
    }
    case element_type::UINT64: {
      uint64_t u = 0;
      if (el.get_uint64().get(u)) return Value();
      return Value::Float(static_cast<double>(u));
    }
    case element_type::DOUBLE: {
      double d = 0;
      if (el.get_double().get(d)) return Value();
      return Value::Float(d);
    }
    case element_type::STRING: {
      std::string_view sv;
      if (el.get_string().get(sv)) return Value();
      return Value::Str(std::string(sv));
    }
    case element_type::BOOL: {
      bool b = false;
      if (el.get_bool().get(b)) return Value();
      return Value::Bool(b);
    }
    default: return Value();
  }
}

// One list or map being filled, with the position in its JSON container.
struct OpenContainer {
  Value value;
  // True when oit and oend are in use; false for it and end.
  bool object = false;
  simdjson::dom::array::iterator it, end;
  simdjson::dom::object::iterator oit, oend;
};

// An empty list or map for `el`, pushed on `open` when it has members.
Value OpenValue(simdjson::dom::element el, std::vector<OpenContainer>& open) {
  // An empty or unreadable container is returned without a stack entry, so the loop never visits
  // it. Arrays reserve their member count up front.
  OpenContainer c;
  if (el.type() == simdjson::dom::element_type::ARRAY) {
    simdjson::dom::array arr;
    c.value = Value::OfList(List{});
    if (el.get_array().get(arr) || arr.begin() == arr.end()) return c.value;
    c.value.list().reserve(arr.size());
    c.it = arr.begin();
    c.end = arr.end();
  } else {
    simdjson::dom::object obj;
    c.value = Value::OfMap(Map{});
    c.object = true;
    if (el.get_object().get(obj) || obj.begin() == obj.end()) return c.value;
    c.oit = obj.begin();
    c.oend = obj.end();
  }
  // The copy returned goes into the parent's slot while the stack entry keeps filling its own, so
  // the result relies on the two sharing storage.
  Value v = c.value;
  open.push_back(std::move(c));
  return v;
}

bool IsContainer(simdjson::dom::element el) {
  auto t = el.type();
  return t == simdjson::dom::element_type::ARRAY || t == simdjson::dom::element_type::OBJECT;
}

}  // namespace

// Containers are filled from an explicit stack rather than by recursion,
// so a deeply nested file costs heap, never call stack.
Value ElementToValue(simdjson::dom::element root) {
  if (!IsContainer(root)) return ScalarToValue(root);
  std::vector<OpenContainer> open;
  Value result = OpenValue(root, open);
  // Each turn fills one member of the innermost open container, or pops it once its iterator
  // reaches the end; a non-empty nested container is pushed and filled before its later siblings.
  while (!open.empty()) {
    OpenContainer& top = open.back();
    simdjson::dom::element el;
    Value* slot;
    if (top.object) {
      if (top.oit == top.oend) {
        open.pop_back();
        continue;
      }
      Map& m = top.value.map();
      // A repeated key is assigned again, so the later value wins: {"a":1,"a":2} gives a = 2.
      auto [pos, fresh] = m.insert_or_assign(std::string(top.oit.key()), Value());
      (void)fresh;
      slot = &pos->second;
      el = top.oit.value();
      ++top.oit;
    } else {
      if (top.it == top.end) {
        open.pop_back();
        continue;
      }
      List& l = top.value.list();
      l.emplace_back();
      slot = &l.back();
      el = *top.it;
      ++top.it;
    }
    // `top` may move when a container is pushed; `slot` points into the
    // container's own storage, which does not.
    *slot = IsContainer(el) ? OpenValue(el, open) : ScalarToValue(el);
  }
  return result;
}

namespace {

// The writer puts floats from 2^63 up to 1e21 in plain notation (1e20 is
// "100000000000000000000"), and the reader refuses integer literals that
// do not fit 64 bits. Every number becomes a float anyway, so such literals
// get a ".0" and are read as the floats they stand for. Digits inside
// strings are left alone.
std::string WidenLongIntegers(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t i = 0, n = text.size();
  while (i < n) {
    char c = text[i];
    // A string is copied untouched up to its closing quote; a backslash skips the byte after it,
    // so \" does not end the string, and an unclosed string runs to the end of the text.
    if (c == '"') {
      size_t j = i + 1;
      while (j < n && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, n);
      out.append(text, i, j - i);
      i = j;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      size_t j = i + (c == '-' ? 1 : 0);
      size_t start = j;
      while (j < n && text[j] >= '0' && text[j] <= '9') ++j;
      bool integer = j >= n || (text[j] != '.' && text[j] != 'e' && text[j] != 'E');
      out.append(text, i, j - i);
      // From 19 digits on, ".0" is added even when the value would fit, which does no harm since
      // every number becomes a float: 12345678901234567890 becomes 12345678901234567890.0.
      if (integer && j - start >= 19) out += ".0";
      i = j;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace

bool ParseDocument(std::string_view text, Document& doc, std::string& error) {
  // Empty text is refused here, with its own message, before the parser is touched.
  if (text.empty()) {
    error = "unexpected end of JSON input";
    return false;
  }
  // The parser gets room for the text plus 64 bytes and accepts nesting up to kMaxDepth; doc.root
  // refers into the parser's storage, so it is valid only while doc lives.
  if (auto err = doc.parser.allocate(text.size() + 64, kMaxDepth); err) {
    error = simdjson::error_message(err);
    return false;
  }
  doc.text = simdjson::padded_string(text);
  auto err = doc.parser.parse(doc.text).get(doc.root);
  // Only a number error gets a second try, and only when widening changed the text; otherwise the
  // same error would come back. The parser is sized again for the longer text.
  if (err == simdjson::NUMBER_ERROR) {
    std::string widened = WidenLongIntegers(text);
    if (widened.size() != text.size()) {
      if (auto e = doc.parser.allocate(widened.size() + 64, kMaxDepth); e) {
        error = simdjson::error_message(e);
        return false;
      }
      doc.text = simdjson::padded_string(widened);
      err = doc.parser.parse(doc.text).get(doc.root);
    }
  }
  if (err) {
    error = simdjson::error_message(err);
    return false;
  }
  return true;
}

std::optional<Value> Parse(std::string_view text, std::string& error) {
  Document doc;
  if (!ParseDocument(text, doc, error)) return std::nullopt;
  // The Values are built while doc, and with it the DOM, still exists.
  return ElementToValue(doc.root);
}

std::optional<std::string> ReadFile(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "open " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string data;
  struct stat st {};
  // A regular file's size is reserved up front; reading goes on 64 KiB at a time until end of
  // file, with no cap on the size.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

void WriteCacheFile(std::string_view name, std::string_view text) {
  // Every message names the cache file, so the user knows which stage's
  // output could not be written.
  std::string path = ".zivran/cache/" + std::string(name);
  // The message carries the path, the failing step and the system's reason.
  auto fail = [&](const std::string& what, int e) {
    Fatal("cannot write " + path + ": " + what + ": " + std::strerror(e));
  };
  for (const char* dir : {".zivran", ".zivran/cache"}) {
    // An existing entry is accepted and then checked: a plain file named .zivran reports "mkdir
    // .zivran" with ENOTDIR's text. The mode asked for is reduced by the umask.
    if (::mkdir(dir, 0766) != 0 && errno != EEXIST) {
      int e = errno;
      fail(std::string("mkdir ") + dir, e);
    }
    struct stat st {};
    if (::stat(dir, &st) != 0) {
      int e = errno;
      fail(std::string("stat ") + dir, e);
    }
    if (!S_ISDIR(st.st_mode)) fail(std::string("mkdir ") + dir, ENOTDIR);
  }
  // The old contents are overwritten in place and the file is cut to the
  // new length afterwards: a truncation to zero makes the file system
  // force the data out on close, which costs milliseconds on every run.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    int e = errno;
    fail("open", e);
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      fail("write", e);
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  // Drops what is left of a longer old text: 100 old bytes and 60 new ones leave bytes 60 to 99
  // cut off.
  if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
    int e = errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {  // a pipe or device has no length to cut
      ::close(fd);
      fail("truncate", e);
    }
  }
  // A failed close is reported as well, because a write error can first appear there.
  if (::close(fd) != 0) {
    int e = errno;
    fail("close", e);
  }
}

}  // namespace zvr::json
