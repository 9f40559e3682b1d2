// Decoding of the statement tree file, for the unit tests and fuzz targets
// (the program hands the tree to its stages in memory).
#include "cache/json_dom.h"
#include "cache/readers.h"
#include "core/errors.h"
#include "core/session.h"
#include "parser/ast.h"

namespace zvr {

// ---- reading ---------------------------------------------------------------

namespace {

namespace od = simdjson::ondemand;

[[noreturn]] void BadShape(const std::string& what) { Fatal("AST.json: " + what); }
[[noreturn]] void Broken(simdjson::error_code e) { Fatal("AST.json: " + std::string(simdjson::error_message(e))); }

std::string Quoted(std::string_view prefix, std::string_view key) {
  std::string s(prefix);
  s += '"';
  s += key;
  s += '"';
  return s;
}

// A member that must be text when the node's kind reads it.
struct TextField {
  bool present = false;
  bool text = false;
  std::string s;
};

// A member read as a plain value; absent reads as null.
struct ValueField {
  bool present = false;
  Value v;
};

// The members of one node (and of its "meta" object) as found in the
// file. Only the first of a repeated key counts. Which of them matter, and
// which must be text, depends on the node's "type", which the file names
// last, so they are all gathered first and checked in DecodeNode.
struct NodeFields {
  ValueField line, var_value, value, condition;
  TextField type, statement, var_name, var_type, call, sub_type;
  bool hasMeta = false, metaIsObject = false;
  TextField raw_type, print_type, meta_sub_type, incr_type, raw;
  ValueField math, ord_ref, target, input, perms, iterator_var, times, new_val;
  bool hasBody = false;  // a first "body" that is not null
};

// JSON depth of the members of a node inside `blocks` blocks.
size_t MemberDepth(int blocks) { return 2 * static_cast<size_t>(blocks) + 2; }

void ReadValue(od::value v, ValueField& f, size_t depth) {
  if (f.present) {
    Value ignored;
    if (auto e = json::StreamValue(v, ignored, depth)) Broken(e);
    return;
  }
  f.present = true;
  if (auto e = json::StreamValue(v, f.v, depth)) Broken(e);
}

void ReadText(od::value v, TextField& f, size_t depth) {
  od::json_type type;
  if (auto e = v.type().get(type)) Broken(e);
  if (f.present || type != od::json_type::string) {
    Value ignored;  // still read, to check it
    if (auto e = json::StreamValue(v, ignored, depth)) Broken(e);
    f.present = true;
    return;
  }
  std::string_view s;
  if (auto e = json::StreamText(v, s)) Broken(e);
  f = TextField{true, true, std::string(s)};
}

void ReadMeta(od::value v, NodeFields& n, size_t depth) {
  if (n.hasMeta) {
    Value ignored;
    if (auto e = json::StreamValue(v, ignored, depth)) Broken(e);
    return;
  }
  n.hasMeta = true;
  od::json_type type;
  if (auto e = v.type().get(type)) Broken(e);
  if (type != od::json_type::object) {
    Value ignored;
    if (auto e = json::StreamValue(v, ignored, depth)) Broken(e);
    return;
  }
  n.metaIsObject = true;
  od::object obj;
  if (auto e = v.get_object().get(obj)) Broken(e);
  for (auto item : obj) {
    od::field field;
    std::string_view key;
    if (auto e = std::move(item).get(field)) Broken(e);
    if (auto e = json::StreamKey(field, key)) Broken(e);
    od::value val = field.value();
    if (key == "raw_type")
      ReadText(val, n.raw_type, depth + 1);
    else if (key == "print_type")
      ReadText(val, n.print_type, depth + 1);
    else if (key == "sub_type")
      ReadText(val, n.meta_sub_type, depth + 1);
    else if (key == "incr_type")
      ReadText(val, n.incr_type, depth + 1);
    else if (key == "raw")
      ReadText(val, n.raw, depth + 1);
    else if (key == "math")
      ReadValue(val, n.math, depth + 1);
    else if (key == "ord-ref")
      ReadValue(val, n.ord_ref, depth + 1);
    else if (key == "target")
      ReadValue(val, n.target, depth + 1);
    else if (key == "input")
      ReadValue(val, n.input, depth + 1);
    else if (key == "perms")
      ReadValue(val, n.perms, depth + 1);
    else if (key == "iterator_var")
      ReadValue(val, n.iterator_var, depth + 1);
    else if (key == "times")
      ReadValue(val, n.times, depth + 1);
    else if (key == "new_val")
      ReadValue(val, n.new_val, depth + 1);
    else {
      Value ignored;
      if (auto e = json::StreamValue(val, ignored, depth + 1)) Broken(e);
    }
  }
}

// Gathers every member except "body", which is only noted: whether it is
// decoded as a block depends on the type, so it is read in a second pass.
void ReadFields(od::object obj, NodeFields& n, size_t depth, bool& bodies) {
  bool sawBody = false;
  for (auto item : obj) {
    od::field field;
    std::string_view key;
    if (auto e = std::move(item).get(field)) Broken(e);
    if (auto e = json::StreamKey(field, key)) Broken(e);
    od::value val = field.value();
    if (key == "body") {
      od::json_type type;
      if (auto e = val.type().get(type)) Broken(e);
      if (!sawBody) n.hasBody = type != od::json_type::null;
      sawBody = bodies = true;
      continue;  // left unread for the second pass
    }
    if (key == "line")
      ReadValue(val, n.line, depth);
    else if (key == "var_value")
      ReadValue(val, n.var_value, depth);
    else if (key == "value")
      ReadValue(val, n.value, depth);
    else if (key == "condition")
      ReadValue(val, n.condition, depth);
    else if (key == "type")
      ReadText(val, n.type, depth);
    else if (key == "statement")
      ReadText(val, n.statement, depth);
    else if (key == "var_name")
      ReadText(val, n.var_name, depth);
    else if (key == "var_type")
      ReadText(val, n.var_type, depth);
    else if (key == "call")
      ReadText(val, n.call, depth);
    else if (key == "sub_type")
      ReadText(val, n.sub_type, depth);
    else if (key == "meta")
      ReadMeta(val, n, depth);
    else {
      Value ignored;
      if (auto e = json::StreamValue(val, ignored, depth)) Broken(e);
    }
  }
}

std::string GetString(const TextField& f, std::string_view key, bool required) {
  if (!f.present) {
    if (required) BadShape(Quoted("a node has no ", key));
    return {};
  }
  if (!f.text) BadShape(Quoted("", key) + " is not a string");
  return f.s;
}

void NeedMeta(const NodeFields& f) {
  if (!f.metaIsObject) BadShape("\"meta\" is missing or not an object");
}

// Builds the node from its gathered members, checking the ones its kind
// reads; true when it is a block whose body is to be decoded.
bool DecodeNode(NodeFields& f, Node& n) {
  n.line = std::move(f.line.v);
  if (f.type.present && !f.type.text) {
    n.data = OtherNode{};  // a type that is not text names no statement
    return false;
  }
  n.type = f.type.s;
  if (!f.type.present) {
    if (f.statement.present && f.statement.text) {
      n.data = LoopControlNode{f.statement.s};
    } else {
      n.data = OtherNode{};
    }
    return false;
  }
  const std::string& type = n.type;
  if (type == "let" || type == "declare") {
    DeclNode d;
    d.var_name = GetString(f.var_name, "var_name", true);
    d.var_type = GetString(f.var_type, "var_type", true);
    d.var_value = std::move(f.var_value.v);
    NeedMeta(f);
    d.raw_type = GetString(f.raw_type, "raw_type", false);
    if (f.math.present && !f.math.v.isNil()) {
      if (!f.math.v.isBool()) BadShape("\"math\" is not a boolean");
      d.math = f.math.v.asBool();
    }
    if (f.ord_ref.present && !f.ord_ref.v.isNil()) {
      if (!f.ord_ref.v.isMap()) BadShape("\"ord-ref\" is not an object");
      d.ord_ref = f.ord_ref.v.map();
    }
    n.data = std::move(d);
  } else if (type == "output") {
    OutputNode o;
    o.value = std::move(f.value.v);
    NeedMeta(f);
    o.print_type = GetString(f.print_type, "print_type", false);
    o.raw_type = GetString(f.raw_type, "raw_type", false);
    n.data = std::move(o);
  } else if (type == "function") {
    FunctionNode fn;
    fn.call = GetString(f.call, "call", false);
    NeedMeta(f);
    fn.target = std::move(f.target.v);
    fn.input = std::move(f.input.v);
    fn.perms = std::move(f.perms.v);
    fn.raw = GetString(f.raw, "raw", false);
    // The file cannot tell a default from an explicit 666.
    fn.permsGiven =
        !(fn.perms.isInt() && fn.perms.asInt() == 666) && !(fn.perms.isFloat() && fn.perms.asFloat() == 666);
    n.data = std::move(fn);
  } else if (type == "logic") {
    LogicNode l;
    NeedMeta(f);
    l.sub_type = GetString(f.meta_sub_type, "sub_type", false);
    l.iterator_var = std::move(f.iterator_var.v);
    l.times = std::move(f.times.v);
    if (f.condition.present) l.condition = std::move(f.condition.v);
    n.data = std::move(l);
    return f.hasBody;
  } else if (type == "expr") {
    IncrNode e;
    e.sub_type = GetString(f.sub_type, "sub_type", false);
    NeedMeta(f);
    e.incr_type = GetString(f.incr_type, "incr_type", false);
    e.target = std::move(f.target.v);
    e.new_val = std::move(f.new_val.v);
    n.data = std::move(e);
  } else {
    n.data = OtherNode{};
  }
  return false;
}

void DecodeList(od::array arr, NodeList& out, int depth);

// A "body" member: a list of statements one block deeper, or null.
void DecodeBody(od::value v, NodeList& out, int depth) {
  od::json_type type;
  if (auto e = v.type().get(type)) Broken(e);
  if (type == od::json_type::null) {
    bool isNull = false;
    if (auto e = v.is_null().get(isNull)) Broken(e);
    if (!isNull) Broken(simdjson::N_ATOM_ERROR);
    return;
  }
  if (depth > kMaxNesting) Fatal("AST.json: blocks nested deeper than " + std::to_string(kMaxNesting) + " levels");
  od::array arr;
  if (type != od::json_type::array) BadShape("a statement list is not an array");
  if (auto e = v.get_array().get(arr)) Broken(e);
  DecodeList(arr, out, depth);
}

// The node's members up to its body, in a frame that is gone before the
// body is decoded; true when the node is a block with a body.
[[gnu::noinline]] bool GatherNode(od::object obj, Node& n, int depth, bool& bodies) {
  NodeFields f;
  ReadFields(obj, f, MemberDepth(depth), bodies);
  return DecodeNode(f, n);
}

// One node. Its first "body" becomes the block's statements when it is a
// logic node; any other "body" is still read, to check it.
void DecodeItem(od::value v, Node& n, int depth) {
  od::object obj;
  bool bodies = false, block = false;
  if (v.get_object().get(obj)) BadShape("a node is not an object");
  block = GatherNode(obj, n, depth, bodies);
  if (!bodies) return;
  if (auto e = obj.reset().error()) Broken(e);
  bool first = true;
  for (auto item : obj) {
    od::field field;
    std::string_view key;
    if (auto e = std::move(item).get(field)) Broken(e);
    if (auto e = json::StreamKey(field, key)) Broken(e);
    if (key != "body") continue;
    if (first && block) {
      DecodeBody(field.value(), std::get<LogicNode>(n.data).body, depth + 1);
    } else {
      Value ignored;
      if (auto e = json::StreamValue(field.value(), ignored, MemberDepth(depth))) Broken(e);
    }
    first = false;
  }
}

// `depth` counts the blocks around the list: a hand-edited file nested
// deeper than any script may be is refused before it can exhaust the stack.
void DecodeList(od::array arr, NodeList& out, int depth) {
  for (auto item : arr) {
    od::value v;
    if (auto e = item.get(v)) Broken(e);
    out.emplace_back();
    DecodeItem(v, out.back(), depth);
  }
}

NodeList DecodeTree(const simdjson::padded_string& text) {
  json::Stream s;
  std::string err;
  if (!json::StartStream(text, s, err)) Fatal("AST.json: " + err);
  NodeList nodes;
  od::json_type type;
  if (auto e = s.doc.type().get(type)) Broken(e);
  if (type == od::json_type::null) {
    bool isNull = false;
    if (auto e = s.doc.is_null().get(isNull)) Broken(e);
    if (!isNull) Broken(simdjson::N_ATOM_ERROR);
  } else {
    od::array arr;
    if (type != od::json_type::array) BadShape("a statement list is not an array");
    if (auto e = s.doc.get_array().get(arr)) Broken(e);
    // Room for about as many statements as the writer puts in a file this
    // long; counting them first would cost a second walk over the file.
    nodes.reserve(text.size() / 192);
    DecodeList(arr, nodes, 0);
  }
  if (auto e = json::StreamEnd(s)) Broken(e);
  return nodes;
}

}  // namespace

NodeList NodesFromJson(std::string_view text) { return DecodeTree(simdjson::padded_string(text)); }

NodeList LoadAst() {
  simdjson::padded_string text;
  std::string err;
  if (!json::ReadPadded(".zivran/cache/AST.json", text, err)) Fatal(err);
  return DecodeTree(text);
}

}  // namespace zvr
