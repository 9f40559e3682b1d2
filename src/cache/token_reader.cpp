// Decoding of the token cache file, for the unit tests and fuzz targets
// (the program hands tokens to the parser in memory).
#include <cmath>

#include "cache/json_dom.h"
#include "cache/readers.h"
#include "core/errors.h"
#include "lexer/token.h"

namespace zvr {
namespace {

[[noreturn]] void BadShape(const std::string& what) { Fatal("Tokens.json: " + what); }

}  // namespace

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
        t.Texts.setSubType(std::string(GetText(val, key)));
      } else {
        std::string_view s = GetText(val, key);
        t.Type = TokTypeFromName(s);
        t.Texts.setTypeName(t.Type == TokType::Other ? std::string(s) : std::string());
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
  if (!json::ReadPadded(path, text, err)) Fatal(err);
  return DecodeTokens(text);
}

}  // namespace zvr
