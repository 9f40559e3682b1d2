#include "parser/ast.h"

#include <cmath>

#include "core/errors.h"
#include "core/json.h"
#include "core/json_dom.h"
#include "core/state.h"

namespace zvr {

int64_t Node::lineInt() const {
  if (line.isInt()) return line.asInt();
  if (line.isFloat()) {
    double d = std::trunc(line.asFloat());
    if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) return 0;
    return static_cast<int64_t>(d);
  }
  return 0;
}

// ---- writing ---------------------------------------------------------------

namespace {

void WriteValue(json::Writer& w, const Value& v) {
  if (!w.Write(v)) Fatal("json: unsupported value: " + TextForm(v));
}

void WriteNodes(json::Writer& w, const NodeList& nodes);

void WriteNode(json::Writer& w, const Node& n) {
  w.BeginObject();
  if (const auto* d = n.decl()) {
    w.Key("line");
    WriteValue(w, n.line);
    w.Key("meta");
    w.BeginObject();
    if (d->math) {
      w.Key("math");
      w.Bool(*d->math);
    }
    if (d->ord_ref) {
      w.Key("ord-ref");
      w.BeginObject();
      for (const auto& [k, v] : *d->ord_ref) {
        w.Key(k);
        WriteValue(w, v);
      }
      w.EndObject();
    }
    w.Key("raw_type");
    w.String(d->raw_type);
    w.EndObject();
    w.Key("type");
    w.String(n.type);
    w.Key("var_name");
    w.String(d->var_name);
    w.Key("var_type");
    w.String(d->var_type);
    w.Key("var_value");
    WriteValue(w, d->var_value);
  } else if (const auto* o = n.output()) {
    w.Key("line");
    WriteValue(w, n.line);
    w.Key("meta");
    w.BeginObject();
    w.Key("print_type");
    w.String(o->print_type);
    w.Key("raw_type");
    w.String(o->raw_type);
    w.EndObject();
    w.Key("type");
    w.String(n.type);
    w.Key("value");
    WriteValue(w, o->value);
  } else if (const auto* f = n.function()) {
    w.Key("call");
    w.String(f->call);
    w.Key("line");
    WriteValue(w, n.line);
    w.Key("meta");
    w.BeginObject();
    if (f->call == "del") {
      w.Key("raw");
      w.String(f->raw);
      w.Key("target");
      WriteValue(w, f->target);
    } else {
      w.Key("input");
      WriteValue(w, f->input);
      w.Key("perms");
      WriteValue(w, f->perms);
      w.Key("target");
      WriteValue(w, f->target);
    }
    w.EndObject();
    w.Key("type");
    w.String(n.type);
  } else if (const auto* l = n.logic()) {
    w.Key("body");
    WriteNodes(w, l->body);
    if (l->condition) {
      w.Key("condition");
      WriteValue(w, *l->condition);
    }
    w.Key("line");
    WriteValue(w, n.line);
    w.Key("meta");
    w.BeginObject();
    bool repeat = l->sub_type == "repeat";
    if (repeat) {
      w.Key("iterator_var");
      WriteValue(w, l->iterator_var);
    }
    w.Key("sub_type");
    w.String(l->sub_type);
    if (repeat) {
      w.Key("times");
      WriteValue(w, l->times);
    }
    w.EndObject();
    w.Key("type");
    w.String(n.type);
  } else if (const auto* e = n.incr()) {
    w.Key("line");
    WriteValue(w, n.line);
    w.Key("meta");
    w.BeginObject();
    w.Key("incr_type");
    w.String(e->incr_type);
    w.Key("new_val");
    WriteValue(w, e->new_val);
    w.Key("target");
    WriteValue(w, e->target);
    w.EndObject();
    w.Key("sub_type");
    w.String(e->sub_type);
    w.Key("type");
    w.String(n.type);
  } else if (const auto* c = n.loopControl()) {
    w.Key("line");
    WriteValue(w, n.line);
    w.Key("statement");
    w.String(c->statement);
  } else {
    w.Key("line");
    WriteValue(w, n.line);
    w.Key("type");
    w.String(n.type);
  }
  w.EndObject();
}

void WriteNodes(json::Writer& w, const NodeList& nodes) {
  w.BeginArray();
  for (const Node& n : nodes) WriteNode(w, n);
  w.EndArray();
}

}  // namespace

std::string NodesToJson(const NodeList& nodes) {
  json::Writer w;
  w.text().reserve(nodes.size() * 200 + 2);
  WriteNodes(w, nodes);
  return std::move(w.text());
}

// ---- reading ---------------------------------------------------------------

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

[[noreturn]] void BadShape(const std::string& what) { Fatal("AST.json: " + what); }

std::string Quoted(std::string_view prefix, std::string_view key) {
  std::string s(prefix);
  s += '"';
  s += key;
  s += '"';
  return s;
}

std::string GetString(object obj, std::string_view key, bool required) {
  element el;
  if (obj.at_key(key).get(el)) {
    if (required) BadShape(Quoted("a node has no ", key));
    return {};
  }
  std::string_view s;
  if (el.get_string().get(s)) BadShape(Quoted("", key) + " is not a string");
  return std::string(s);
}

Value GetValue(object obj, std::string_view key) {
  element el;
  if (obj.at_key(key).get(el)) return Value();
  return json::ElementToValue(el);
}

object GetMeta(object obj) {
  element el;
  object meta;
  if (obj.at_key("meta").get(el) || el.get_object().get(meta)) BadShape("\"meta\" is missing or not an object");
  return meta;
}

// Decodes everything of one node into `n` except a logic node's body,
// which it leaves in `body` (returning true) for the caller to decode.
// Kept apart from the recursion over bodies so that each level of nesting
// costs the stack only the small frame of DecodeNodesInto.
[[gnu::noinline]] bool DecodeNode(element el, Node& n, element& body) {
  object obj;
  if (el.get_object().get(obj)) BadShape("a node is not an object");
  n.line = GetValue(obj, "line");
  element typeEl;
  std::string_view type;
  bool hasType = !obj.at_key("type").get(typeEl);
  if (hasType && typeEl.get_string().get(type)) {
    n.data = OtherNode{};  // a type that is not text names no statement
    return false;
  }
  n.type = std::string(type);
  if (!hasType) {
    element st;
    std::string_view s;
    if (!obj.at_key("statement").get(st) && !st.get_string().get(s)) {
      n.data = LoopControlNode{std::string(s)};
    } else {
      n.data = OtherNode{};
    }
    return false;
  }
  if (type == "let" || type == "declare") {
    DeclNode d;
    d.var_name = GetString(obj, "var_name", true);
    d.var_type = GetString(obj, "var_type", true);
    d.var_value = GetValue(obj, "var_value");
    object meta = GetMeta(obj);
    d.raw_type = GetString(meta, "raw_type", false);
    element m;
    if (!meta.at_key("math").get(m) && !m.is_null()) {
      bool b = false;
      if (m.get_bool().get(b)) BadShape("\"math\" is not a boolean");
      d.math = b;
    }
    element ref;
    if (!meta.at_key("ord-ref").get(ref) && !ref.is_null()) {
      Value v = json::ElementToValue(ref);
      if (!v.isMap()) BadShape("\"ord-ref\" is not an object");
      d.ord_ref = v.map();
    }
    n.data = std::move(d);
  } else if (type == "output") {
    OutputNode o;
    o.value = GetValue(obj, "value");
    object meta = GetMeta(obj);
    o.print_type = GetString(meta, "print_type", false);
    o.raw_type = GetString(meta, "raw_type", false);
    n.data = std::move(o);
  } else if (type == "function") {
    FunctionNode f;
    f.call = GetString(obj, "call", false);
    object meta = GetMeta(obj);
    f.target = GetValue(meta, "target");
    f.input = GetValue(meta, "input");
    f.perms = GetValue(meta, "perms");
    f.raw = GetString(meta, "raw", false);
    n.data = std::move(f);
  } else if (type == "logic") {
    LogicNode l;
    object meta = GetMeta(obj);
    l.sub_type = GetString(meta, "sub_type", false);
    l.iterator_var = GetValue(meta, "iterator_var");
    l.times = GetValue(meta, "times");
    element c;
    if (!obj.at_key("condition").get(c)) l.condition = json::ElementToValue(c);
    bool hasBody = !obj.at_key("body").get(body) && !body.is_null();
    n.data = std::move(l);
    return hasBody;
  } else if (type == "expr") {
    IncrNode e;
    e.sub_type = GetString(obj, "sub_type", false);
    object meta = GetMeta(obj);
    e.incr_type = GetString(meta, "incr_type", false);
    e.target = GetValue(meta, "target");
    e.new_val = GetValue(meta, "new_val");
    n.data = std::move(e);
  } else {
    n.data = OtherNode{};
  }
  return false;
}

// `depth` counts the blocks around the list: a hand-edited file nested
// deeper than any script may be is refused before it can exhaust the stack.
void DecodeNodesInto(element el, NodeList& out, int depth) {
  if (el.is_null()) return;
  if (depth > kMaxNesting) Fatal("AST.json: blocks nested deeper than " + std::to_string(kMaxNesting) + " levels");
  simdjson::dom::array arr;
  if (el.get_array().get(arr)) BadShape("a statement list is not an array");
  out.reserve(arr.size());
  for (element item : arr) {
    out.emplace_back();
    element body;
    if (DecodeNode(item, out.back(), body)) DecodeNodesInto(body, std::get<LogicNode>(out.back().data).body, depth + 1);
  }
}

}  // namespace

NodeList NodesFromJson(std::string_view text) {
  json::Document doc;
  std::string err;
  if (!json::ParseDocument(text, doc, err)) Fatal("AST.json: " + err);
  NodeList nodes;
  DecodeNodesInto(doc.root, nodes, 0);
  return nodes;
}

NodeList LoadAst() {
  std::string err;
  std::optional<std::string> text = json::ReadFile(".zivran/cache/AST.json", err);
  return NodesFromJson(text ? *text : std::string());
}

}  // namespace zvr
