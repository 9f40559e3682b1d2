#include "lexer/token.h"

#include <cmath>

#include "core/errors.h"
#include "core/json.h"
#include "core/json_dom.h"

namespace zvr {
namespace {

constexpr std::string_view kNames[] = {
    "KEYWORD", "TYPESYS", "FUNC",  "BOOL",   "IDENTIFIER", "LOGIC", "OPERATOR", "ARROW", "SYMBOL", "COMMA",   "LCURL",
    "RCURL",   "LBRACKET", "RBRACKET", "PARA", "CHAR",       "STRING", "INT",     "FLOAT", "MATH",   "TXT BLK",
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

std::string TokensToJson(const std::vector<Token>& tokens) {
  json::Writer w;
  w.text().reserve(tokens.size() * 64 + 2);
  w.BeginArray();
  for (const Token& t : tokens) {
    w.BeginObject();
    w.Key("LINE");
    w.Int(t.Line);
    if (t.Type == TokType::Logic) {
      w.Key("SUB-TYPE");
      w.String(t.SubType);
    }
    w.Key("TYPE");
    w.String(t.typeText());
    w.Key("VAL");
    if (!w.Write(t.Val)) Fatal("json: unsupported value: " + TextForm(t.Val));
    w.EndObject();
  }
  w.EndArray();
  return std::move(w.text());
}

std::vector<Token> TokensFromJson(std::string_view text) {
  json::Document doc;
  std::string err;
  if (!json::ParseDocument(text, doc, err)) Fatal("Tokens.json: " + err);
  std::vector<Token> out;
  simdjson::dom::element root = doc.root;
  if (root.is_null()) return out;
  simdjson::dom::array arr;
  if (root.get_array().get(arr)) BadShape("cannot decode the file into a list of tokens");
  out.reserve(arr.size());
  for (simdjson::dom::element item : arr) {
    Token t;
    if (item.is_null()) {
      out.push_back(std::move(t));
      continue;
    }
    simdjson::dom::object obj;
    if (item.get_object().get(obj)) BadShape("a token is not an object");
    for (auto field : obj) {
      std::string_view key = field.key;
      simdjson::dom::element val = field.value;
      if (key == "VAL") {
        t.Val = json::ElementToValue(val);
        continue;
      }
      if (val.is_null()) continue;
      if (key == "TYPE" || key == "SUB-TYPE") {
        std::string_view s;
        if (val.get_string().get(s)) BadShape(std::string(key) + " is not a string");
        if (key == "SUB-TYPE") {
          t.SubType = std::string(s);
        } else {
          t.Type = TokTypeFromName(s);
          t.TypeName = t.Type == TokType::Other ? std::string(s) : std::string();
        }
      } else if (key == "LINE") {
        int64_t i64 = 0;
        double d = 0;
        if (!val.get_int64().get(i64)) {
          t.Line = i64;
        } else if (!val.get_double().get(d) && d == std::trunc(d) && d >= -9.2233720368547758e18 &&
                   d < 9.2233720368547758e18) {
          t.Line = static_cast<int64_t>(d);
        } else {
          BadShape("LINE is not a 64-bit integer");
        }
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace zvr
