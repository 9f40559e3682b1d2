// The JSON reader: text to script values (every number a float). Only the
// unit tests and fuzz targets link it; the program never reads JSON.
#include <simdjson.h>

#include <algorithm>
#include <vector>

#include "cache/json_dom.h"

namespace zvr::json {

namespace {

// A JSON scalar as a script value (every number a float).
Value ScalarToValue(simdjson::dom::element el) {
  using simdjson::dom::element_type;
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
  bool object = false;
  simdjson::dom::array::iterator it, end;
  simdjson::dom::object::iterator oit, oend;
};

// An empty list or map for `el`, pushed on `open` when it has members.
Value OpenValue(simdjson::dom::element el, std::vector<OpenContainer>& open) {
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
  if (text.empty()) {
    error = "unexpected end of JSON input";
    return false;
  }
  if (auto err = doc.parser.allocate(text.size() + 64, kMaxDepth); err) {
    error = simdjson::error_message(err);
    return false;
  }
  doc.text = simdjson::padded_string(text);
  auto err = doc.parser.parse(doc.text).get(doc.root);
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
  return ElementToValue(doc.root);
}

}  // namespace zvr::json
