#include "lexer/token.h"

#include <charconv>
#include <cmath>

#include "core/errors.h"
#include "core/json.h"
#include "core/json_dom.h"

namespace zvr {
namespace {

constexpr std::string_view kNames[] = {
    "KEYWORD", "TYPESYS", "FUNC",   "BOOL",  "IDENTIFIER", "LOGIC",    "OPERATOR",
    "ARROW",   "SYMBOL",  "COMMA",  "LCURL", "RCURL",      "LBRACKET", "RBRACKET",
    "PARA",    "CHAR",    "STRING", "INT",   "FLOAT",      "MATH",     "TXT BLK",
};

[[noreturn]] void BadShape(const std::string& what) { Fatal("Tokens.json: " + what); }

}  // namespace

std::string_view TokTypeName(TokType t) {
  size_t i = static_cast<size_t>(t);
  return i < std::size(kNames) ? kNames[i] : std::string_view();
}

TokType TokTypeFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (kNames[i] == name) return static_cast<TokType>(i);
  return TokType::Other;
}

namespace {

// A token's VAL as the writer lays it out two levels deep. Scalars are
// formatted in place; a list or map is laid out by the writer and indented
// by those two levels (escaped text holds no raw line feed, so every line
// feed in it is layout). False for a value JSON cannot hold.
bool AppendVal(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Nil: out += "null"; return true;
    case Kind::Bool: out += v.asBool() ? "true" : "false"; return true;
    case Kind::Int: {
      char buf[24];
      auto res = std::to_chars(buf, buf + sizeof buf, v.asInt());
      out.append(buf, static_cast<size_t>(res.ptr - buf));
      return true;
    }
    case Kind::Float:
      if (!std::isfinite(v.asFloat())) return false;
      json::AppendJsonFloat(out, v.asFloat());
      return true;
    case Kind::Str: json::AppendEscaped(out, v.str()); return true;
    case Kind::List:
    case Kind::Map: {
      json::Writer w;
      bool ok = w.Write(v);
      for (char c : w.text()) {
        out.push_back(c);
        if (c == '\n') out += "    ";
      }
      return ok;
    }
  }
  return false;
}

}  // namespace

// The same bytes as json::Writer lays out for a list of objects with sorted
// keys, written directly: this file is the largest the program writes.
std::string TokensToJson(const std::vector<Token>& tokens) {
  if (tokens.empty()) return "[]";
  std::string out;
  // More than a usual token takes, so the text is seldom copied to grow;
  // room left unused costs no memory that is touched.
  out.reserve(tokens.size() * 96 + 2);
  out += '[';
  char num[24];
  for (const Token& t : tokens) {
    out += out.size() == 1 ? "\n  {\n    \"LINE\": " : ",\n  {\n    \"LINE\": ";
    auto res = std::to_chars(num, num + sizeof num, t.Line);
    out.append(num, static_cast<size_t>(res.ptr - num));
    if (t.Type == TokType::Logic) {
      out += ",\n    \"SUB-TYPE\": ";
      json::AppendEscaped(out, t.SubType);
    }
    out += ",\n    \"TYPE\": ";
    json::AppendEscaped(out, t.typeText());
    out += ",\n    \"VAL\": ";
    if (!AppendVal(out, t.Val)) Fatal("json: unsupported value: " + TextForm(t.Val));
    out += "\n  }";
  }
  out += "\n]";
  return out;
}

namespace {

namespace od = simdjson::ondemand;

[[noreturn]] void Broken(simdjson::error_code e) { Fatal("Tokens.json: " + std::string(simdjson::error_message(e))); }

// A null member is checked to be a well-formed null; false when `v` is
// something else.
bool SkipNull(od::value v) {
  od::json_type type;
  if (auto e = v.type().get(type)) Broken(e);
  if (type != od::json_type::null) return false;
  bool isNull = false;
  if (auto e = v.is_null().get(isNull)) Broken(e);
  if (!isNull) Broken(simdjson::N_ATOM_ERROR);
  return true;
}

std::string_view GetText(od::value v, std::string_view key) {
  od::json_type type;
  std::string_view s;
  if (auto e = v.type().get(type)) Broken(e);
  if (type != od::json_type::string) BadShape(std::string(key) + " is not a string");
  if (auto e = json::StreamText(v, s)) Broken(e);
  return s;
}

int64_t GetLine(od::value v) {
  int64_t i64 = 0;
  double d = 0;
  od::json_type type;
  if (auto e = v.type().get(type)) Broken(e);
  if (type != od::json_type::number) BadShape("LINE is not a 64-bit integer");
  if (!v.get_int64().get(i64)) return i64;
  if (auto e = v.get_double().get(d)) Broken(e);
  if (d == std::trunc(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) return static_cast<int64_t>(d);
  BadShape("LINE is not a 64-bit integer");
}

// One token object; members are taken in file order, so a repeated key
// keeps its last value. Unknown members are still read, to check them.
Token DecodeToken(od::object obj) {
  Token t;
  for (auto item : obj) {
    od::field field;
    std::string_view key;
    if (auto e = std::move(item).get(field)) Broken(e);
    if (auto e = json::StreamKey(field, key)) Broken(e);
    od::value val = field.value();
    if (key == "VAL") {
      if (auto e = json::StreamValue(val, t.Val, 2)) Broken(e);
      continue;
    }
    if (key == "TYPE" || key == "SUB-TYPE" || key == "LINE") {
      if (SkipNull(val)) continue;
      if (key == "LINE") {
        t.Line = GetLine(val);
      } else if (key == "SUB-TYPE") {
        t.SubType = std::string(GetText(val, key));
      } else {
        std::string_view s = GetText(val, key);
        t.Type = TokTypeFromName(s);
        t.TypeName = t.Type == TokType::Other ? std::string(s) : std::string();
      }
      continue;
    }
    Value ignored;
    if (auto e = json::StreamValue(val, ignored, 2)) Broken(e);
  }
  return t;
}

std::vector<Token> DecodeTokens(const simdjson::padded_string& text) {
  json::Stream s;
  std::string err;
  if (!json::StartStream(text, s, err)) Fatal("Tokens.json: " + err);
  std::vector<Token> out;
  od::json_type type;
  if (auto e = s.doc.type().get(type)) Broken(e);
  if (type == od::json_type::null) {
    bool isNull = false;
    if (auto e = s.doc.is_null().get(isNull)) Broken(e);
    if (!isNull) Broken(simdjson::N_ATOM_ERROR);
  } else {
    od::array arr;
    if (type != od::json_type::array) BadShape("cannot decode the file into a list of tokens");
    if (auto e = s.doc.get_array().get(arr)) Broken(e);
    // Room for about as many tokens as the writer puts in a file this
    // long; counting them first would cost a second walk over the file.
    out.reserve(text.size() / 64);
    for (auto item : arr) {
      od::value v;
      if (auto e = item.get(v)) Broken(e);
      if (SkipNull(v)) {
        out.emplace_back();
        continue;
      }
      od::object obj;
      if (v.get_object().get(obj)) BadShape("a token is not an object");
      out.push_back(DecodeToken(obj));
    }
  }
  if (auto e = json::StreamEnd(s)) Broken(e);
  return out;
}

}  // namespace

std::vector<Token> TokensFromJson(std::string_view text) { return DecodeTokens(simdjson::padded_string(text)); }

std::vector<Token> TokensFromFile(const std::string& path) {
  simdjson::padded_string text;
  std::string err;
  // An unreadable file decodes as empty content, which is a fatal decode error.
  if (!json::ReadPadded(path, text, err)) text = simdjson::padded_string();
  return DecodeTokens(text);
}

}  // namespace zvr
