#include "parser/ast.h"

#include <cmath>

#include "core/cache_file.h"
#include "core/errors.h"
#include "core/json_writer.h"
#include "core/readback.h"
#include "core/session.h"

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
  for (const Node& n : nodes) {
    WriteNode(w, n);
    w.MaybeSpill();
  }
  w.EndArray();
}

}  // namespace

std::string NodesToJson(const NodeList& nodes) {
  json::Writer w;
  // Top-level statements carry their blocks, so allow generously (room
  // left unused costs no memory that is touched).
  w.text().reserve(nodes.size() * 320 + 2);
  WriteNodes(w, nodes);
  return std::move(w.text());
}

void WriteAstFile(const NodeList& nodes) {
  json::CacheFolder folder;
  WriteAstFile(nodes, folder, true);
}

void WriteAstFile(const NodeList& nodes, json::CacheFolder& folder, bool removeOnSignal) {
  json::CacheFile file(kAstFile, folder, removeOnSignal);
  json::Writer w;
  w.text().reserve(json::CacheFile::kChunk + (64 << 10));
  w.SetSpill([&](std::string& text) { file.Spill(text); }, json::CacheFile::kChunk);
  WriteNodes(w, nodes);
  file.Spill(w.text());
  file.Commit();
}

// ---- what the file reads back as -------------------------------------------

namespace {

void Fix(std::string& s) { json::FixUtf8(s); }

void ToReadBack(Value& v) { json::ToReadBack(v); }

// Members the writer leaves out read back as null or empty text.
void NodeToReadBack(Node& n) {
  Fix(n.type);
  ToReadBack(n.line);
  n.prepared.reset();
  if (auto* d = n.decl()) {
    Fix(d->var_name);
    Fix(d->var_type);
    Fix(d->raw_type);
    ToReadBack(d->var_value);
    if (d->ord_ref) {
      Value m = Value::OfMap(std::move(*d->ord_ref));
      ToReadBack(m);
      d->ord_ref = std::move(m.map());
    }
  } else if (auto* o = n.output()) {
    ToReadBack(o->value);
    Fix(o->print_type);
    Fix(o->raw_type);
  } else if (auto* f = n.function()) {
    bool del = f->call == "del";
    Fix(f->call);
    ToReadBack(f->target);
    if (del) {
      f->input = Value();
      f->perms = Value();
      Fix(f->raw);
    } else {
      ToReadBack(f->input);
      ToReadBack(f->perms);
      f->raw.clear();
    }
  } else if (auto* l = n.logic()) {
    bool repeat = l->sub_type == "repeat";
    Fix(l->sub_type);
    if (l->condition) ToReadBack(*l->condition);
    if (repeat) {
      ToReadBack(l->iterator_var);
      ToReadBack(l->times);
    } else {
      l->iterator_var = Value();
      l->times = Value();
    }
    AsReadBack(l->body);
  } else if (auto* e = n.incr()) {
    Fix(e->sub_type);
    Fix(e->incr_type);
    ToReadBack(e->target);
    ToReadBack(e->new_val);
  } else if (auto* c = std::get_if<LoopControlNode>(&n.data)) {
    Fix(c->statement);
  }
}

}  // namespace

void AsReadBack(NodeList& nodes) {
  for (Node& n : nodes) NodeToReadBack(n);
}

}  // namespace zvr
