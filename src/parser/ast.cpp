#include "parser/ast.h"

#include <cmath>
#include <functional>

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

// The tree file's bytes, laid out straight from the nodes: the same bytes
// json::Writer gives for a list of objects with sorted keys (this is one of
// the largest files the program writes). Each object's keys are written in
// byte order by hand.
class AstLayout {
 public:
  // With `spill`, the text is handed over in chunks as it grows.
  AstLayout(std::string& out, const std::function<void(std::string&)>& spill) : out_(out), spill_(spill) {}

  // A list of nodes whose line is indented `level` levels.
  void Nodes(const NodeList& nodes, int level) {
    if (nodes.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    bool first = true;
    for (const Node& n : nodes) {
      if (!first) out_ += ',';
      first = false;
      Break(level + 1);
      WriteNode(n, level + 1);
      if (spill_ && level == 0 && out_.size() >= json::CacheFile::kChunk) spill_(out_);
    }
    Break(level);
    out_ += ']';
  }

 private:
  void Break(int level) {
    out_ += '\n';
    out_.append(2 * static_cast<size_t>(level), ' ');
  }
  // An object's key on a line of its own at `level`; `key` is written as
  // it is (no key needs escaping).
  void Key(std::string_view key, int level, bool first = false) {
    if (!first) out_ += ',';
    Break(level);
    out_ += '"';
    out_ += key;
    out_ += "\": ";
  }
  void Text(std::string_view s) { json::AppendEscaped(out_, s); }
  void Val(const Value& v, int level) {
    if (!json::AppendValueAt(out_, v, level)) Fatal("json: unsupported value: " + TextForm(v));
  }
  void Open() { out_ += '{'; }
  // The first keys of most nodes: the line, then the meta object opened.
  void LineThenMeta(const Node& n, int k) {
    Key("line", k, true);
    Val(n.line, k);
    Key("meta", k);
    Open();
  }
  void Close(int level) {
    Break(level);
    out_ += '}';
  }

  // A node object whose line is indented `level` levels; its keys sit one
  // level further, and its meta object's keys one more.
  void WriteNode(const Node& n, int level) {
    const int k = level + 1, m = level + 2;
    Open();
    if (const auto* d = n.decl()) {
      LineThenMeta(n, k);
      bool first = true;
      if (d->math) {
        Key("math", m, first);
        out_ += *d->math ? "true" : "false";
        first = false;
      }
      if (d->ord_ref) {
        Key("ord-ref", m, first);
        first = false;
        if (d->ord_ref->empty()) {
          out_ += "{}";
        } else {
          Open();
          bool firstRef = true;
          for (const auto& [name, v] : *d->ord_ref) {
            // Element names are the script's: escaped like any text.
            if (!firstRef) out_ += ',';
            firstRef = false;
            Break(m + 1);
            Text(name);
            out_ += ": ";
            Val(v, m + 1);
          }
          Close(m);
        }
      }
      Key("raw_type", m, first);
      Text(d->raw_type);
      Close(k);
      Key("type", k);
      Text(n.type);
      Key("var_name", k);
      Text(d->var_name);
      Key("var_type", k);
      Text(d->var_type);
      Key("var_value", k);
      Val(d->var_value, k);
    } else if (const auto* o = n.output()) {
      LineThenMeta(n, k);
      Key("print_type", m, true);
      Text(o->print_type);
      Key("raw_type", m);
      Text(o->raw_type);
      Close(k);
      Key("type", k);
      Text(n.type);
      Key("value", k);
      Val(o->value, k);
    } else if (const auto* f = n.function()) {
      Key("call", k, true);
      Text(f->call);
      Key("line", k);
      Val(n.line, k);
      Key("meta", k);
      Open();
      if (f->call == "del") {
        Key("raw", m, true);
        Text(f->raw);
        Key("target", m);
        Val(f->target, m);
      } else {
        Key("input", m, true);
        Val(f->input, m);
        Key("perms", m);
        Val(f->perms, m);
        Key("target", m);
        Val(f->target, m);
      }
      Close(k);
      Key("type", k);
      Text(n.type);
    } else if (const auto* l = n.logic()) {
      Key("body", k, true);
      Nodes(l->body, k);
      if (l->condition) {
        Key("condition", k);
        Val(*l->condition, k);
      }
      Key("line", k);
      Val(n.line, k);
      Key("meta", k);
      Open();
      const bool repeat = l->sub_type == "repeat";
      if (repeat) {
        Key("iterator_var", m, true);
        Val(l->iterator_var, m);
      }
      Key("sub_type", m, !repeat);
      Text(l->sub_type);
      if (repeat) {
        Key("times", m);
        Val(l->times, m);
      }
      Close(k);
      Key("type", k);
      Text(n.type);
    } else if (const auto* e = n.incr()) {
      LineThenMeta(n, k);
      Key("incr_type", m, true);
      Text(e->incr_type);
      Key("new_val", m);
      Val(e->new_val, m);
      Key("target", m);
      Val(e->target, m);
      Close(k);
      Key("sub_type", k);
      Text(e->sub_type);
      Key("type", k);
      Text(n.type);
    } else if (const auto* c = n.loopControl()) {
      Key("line", k, true);
      Val(n.line, k);
      Key("statement", k);
      Text(c->statement);
    } else {
      Key("line", k, true);
      Val(n.line, k);
      Key("type", k);
      Text(n.type);
    }
    Close(level);
  }

  std::string& out_;
  const std::function<void(std::string&)>& spill_;
};

}  // namespace

std::string NodesToJson(const NodeList& nodes) {
  std::string out;
  // Top-level statements carry their blocks, so allow generously (room
  // left unused costs no memory that is touched).
  out.reserve(nodes.size() * 320 + 2);
  const std::function<void(std::string&)> noSpill;
  AstLayout(out, noSpill).Nodes(nodes, 0);
  return out;
}

void WriteAstFile(const NodeList& nodes) {
  json::CacheFolder folder;
  WriteAstFile(nodes, folder, true);
}

void WriteAstFile(const NodeList& nodes, json::CacheFolder& folder, bool removeOnSignal) {
  json::CacheFile file(kAstFile, folder, removeOnSignal);
  std::string out;
  out.reserve(json::CacheFile::kChunk + (64 << 10));
  const std::function<void(std::string&)> spill = [&](std::string& text) { file.Spill(text); };
  AstLayout(out, spill).Nodes(nodes, 0);
  file.Spill(out);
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
  n.compiled.reset();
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
