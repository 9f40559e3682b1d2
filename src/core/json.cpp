#include "core/json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <simdjson.h>

#include "core/errors.h"
#include "core/json_dom.h"

namespace zvr::json {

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

void Writer::EndArray() {
  bool any = stack_.back().count > 0;
  stack_.pop_back();
  if (any) {
    out_.push_back('\n');
    out_.append(2 * stack_.size(), ' ');
  }
  out_.push_back(']');
}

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
  afterKey_ = true;
}

void Writer::String(std::string_view s) {
  BeforeValue();
  AppendEscaped(out_, s);
}

void Writer::Int(int64_t i) {
  BeforeValue();
  out_ += std::to_string(i);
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

void AppendJsonFloat(std::string& out, double d) {
  if (d == 0) {
    out += std::signbit(d) ? "-0" : "0";
    return;
  }
  double a = std::fabs(d);
  if (a >= 1e-6 && a < 1e21) {
    // Plain notation with the shortest digits.
    std::string digits;
    int e = 0;
    ShortestDigits(d, digits, e);
    if (d < 0) out.push_back('-');
    int n = static_cast<int>(digits.size());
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
    return;
  }
  std::string digits;
  int e = 0;
  ShortestDigits(d, digits, e);
  if (d < 0) out.push_back('-');
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1, std::string::npos);
  }
  out.push_back('e');
  out.push_back(e < 0 ? '-' : '+');
  out += std::to_string(e < 0 ? -e : e);
}

namespace {

const char kHex[] = "0123456789abcdef";

// Length of a valid UTF-8 sequence starting at s[i], or 0.
size_t Utf8Len(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t r;
  if (c >= 0xC2 && c <= 0xDF) n = 2, r = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, r = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, r = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    r = (r << 6) | (cc & 0x3F);
  }
  if (n == 3 && (r < 0x800 || (r >= 0xD800 && r <= 0xDFFF))) return 0;
  if (n == 4 && (r < 0x10000 || r > 0x10FFFF)) return 0;
  return n;
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t n = Utf8Len(s, i);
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

Value ElementToValue(simdjson::dom::element el) {
  using simdjson::dom::element_type;
  switch (el.type()) {
    case element_type::ARRAY: {
      simdjson::dom::array arr;
      List l;
      if (!el.get_array().get(arr)) {
        l.reserve(arr.size());
        for (simdjson::dom::element e : arr) l.push_back(ElementToValue(e));
      }
      return Value::OfList(std::move(l));
    }
    case element_type::OBJECT: {
      simdjson::dom::object obj;
      Map m;
      if (!el.get_object().get(obj))
        for (auto field : obj) m.insert_or_assign(std::string(field.key), ElementToValue(field.value));
      return Value::OfMap(std::move(m));
    }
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
    case element_type::NULL_VALUE: return Value();
  }
  return Value();
}

bool ParseDocument(std::string_view text, Document& doc, std::string& error) {
  if (text.empty()) {
    error = "unexpected end of JSON input";
    return false;
  }
  if (auto err = doc.parser.allocate(text.size() + 64, kMaxDepth); err) {
    error = simdjson::error_message(err);
    return false;
  }
  doc.text = simdjson::padded_string(text);
  if (auto err = doc.parser.parse(doc.text).get(doc.root); err) {
    error = simdjson::error_message(err);
    return false;
  }
  return true;
}

std::optional<Value> Parse(std::string_view text, std::string& error) {
  Document doc;
  if (!ParseDocument(text, doc, error)) return std::nullopt;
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
  for (const char* dir : {".zivran", ".zivran/cache"}) {
    if (::mkdir(dir, 0766) != 0 && errno != EEXIST) Fatal(std::string("mkdir ") + dir + ": " + std::strerror(errno));
    struct stat st {};
    if (::stat(dir, &st) != 0) Fatal(std::string("stat ") + dir + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) Fatal(std::string("mkdir ") + dir + ": " + std::strerror(ENOTDIR));
  }
  std::string path = ".zivran/cache/" + std::string(name);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fatal("open " + path + ": " + std::strerror(errno));
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      Fatal("write " + path + ": " + std::strerror(e));
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) Fatal("close " + path + ": " + std::strerror(errno));
}

}  // namespace zvr::json
