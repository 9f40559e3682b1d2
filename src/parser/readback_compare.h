// Comparing what a stage hands the next one in memory with what decoding
// the cache file gives: value kinds, float bits and sharing included. For
// the unit tests and fuzz targets (header only).
#pragma once

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "core/value.h"
#include "lexer/token.h"
#include "parser/ast.h"

namespace zvr::readback {

// Declared ahead because DiffMap and DiffValue call each other for nested maps and lists.
inline std::string DiffValue(const Value& a, const Value& b, const std::string& where);

// Walks both maps in step and pairs entries by position, so equal maps must also iterate their
// keys in the same order. Returns the first key or value mismatch, extending the path with ".key",
// e.g. "tree[3] ord-ref.y: ...".
inline std::string DiffMap(const Map& a, const Map& b, const std::string& where) {
  if (a.size() != b.size()) return where + ": map size";
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first) return where + ": key \"" + i->first + "\" vs \"" + j->first + "\"";
    if (auto d = DiffValue(i->second, j->second, where + "." + i->first); !d.empty()) return d;
  }
  return {};
}

// The first difference as "where: what", or empty.
inline std::string DiffValue(const Value& a, const Value& b, const std::string& where) {
  // Kinds are compared first so each case below can read both sides with the same accessor; an Int
  // 1 and a Float 1.0 differ here, which is how a number read back with the wrong kind is caught.
  if (a.kind() != b.kind())
    return where + ": kind " + std::string(KindName(a.kind())) + " vs " + std::string(KindName(b.kind()));
  switch (a.kind()) {
    case Kind::Nil: return {};
    case Kind::Bool: return a.asBool() == b.asBool() ? std::string() : where + ": bool";
    case Kind::Int: return a.asInt() == b.asInt() ? std::string() : where + ": int";
    // Compared by bit pattern, not ==: 0.0 and -0.0 differ here, and two NaNs with the same bits
    // count as equal.
    case Kind::Float: {
      double x = a.asFloat(), y = b.asFloat();
      return std::memcmp(&x, &y, sizeof x) == 0 ? std::string()
                                                : where + ": float " + TextForm(a) + " vs " + TextForm(b);
    }
    case Kind::Str:
      return a.str() == b.str() ? std::string() : where + ": text \"" + a.str() + "\" vs \"" + b.str() + "\"";
    case Kind::List: {
      // A decoded list is its own; so must the handed-over one be.
      if (a.listPtr().use_count() != 1 || b.listPtr().use_count() != 1) return where + ": shared list";
      // Length first, then elements in order, each tagged with its index, e.g. "tree[0]
      // var_value[1]".
      if (a.list().size() != b.list().size()) return where + ": list length";
      for (size_t i = 0; i < a.list().size(); ++i)
        if (auto d = DiffValue(a.list()[i], b.list()[i], where + "[" + std::to_string(i) + "]"); !d.empty()) return d;
      return {};
    }
    // Maps get the same ownership test as lists before their entries are compared.
    case Kind::Map: {
      if (std::get<MapPtr>(a.v).use_count() != 1 || std::get<MapPtr>(b.v).use_count() != 1)
        return where + ": shared map";
      return DiffMap(a.map(), b.map(), where);
    }
  }
  // Reached only if kind() gives a value that none of the cases names.
  return {};
}

inline std::string DiffText(const std::string& a, const std::string& b, const std::string& where) {
  return a == b ? std::string() : where + ": \"" + a + "\" vs \"" + b + "\"";
}

// Type and line are checked directly and end the comparison first; after that the type name,
// sub-type and value are compared in that order. All three difference texts are built before any
// is checked.
inline std::string DiffTokens(const std::vector<Token>& a, const std::vector<Token>& b) {
  if (a.size() != b.size()) return "token count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    std::string at = "token " + std::to_string(i);
    if (a[i].Type != b[i].Type) return at + ": type";
    if (a[i].Line != b[i].Line) return at + ": line";
    for (std::string d :
         {DiffText(a[i].TypeName(), b[i].TypeName(), at + " TYPE"),
          DiffText(a[i].SubType(), b[i].SubType(), at + " SUB-TYPE"), DiffValue(a[i].Val, b[i].Val, at)})
      if (!d.empty()) return d;
  }
  return {};
}

// Declared ahead because DiffNode recurses into block bodies through DiffNodes.
inline std::string DiffNodes(const NodeList& a, const NodeList& b, const std::string& where = "tree");

// Every member the file holds; the in-memory marks of later stages are not
// compared.
inline std::string DiffNode(const Node& a, const Node& b, const std::string& at) {
  // Each branch below reads y as soon as x is non-null, relying on this node-kind check.
  if (a.data.index() != b.data.index()) return at + ": node kind";
  // Differences are collected in a fixed order (type, line, then the members of the node's kind),
  // and the first non-empty one is what gets reported.
  std::vector<std::string> d = {DiffText(a.type, b.type, at + " type"), DiffValue(a.line, b.line, at + " line")};
  if (auto* x = a.decl(), *y = b.decl(); x) {
    d.push_back(DiffText(x->var_name, y->var_name, at + " var_name"));
    d.push_back(DiffText(x->var_type, y->var_type, at + " var_type"));
    d.push_back(DiffValue(x->var_value, y->var_value, at + " var_value"));
    d.push_back(DiffText(x->raw_type, y->raw_type, at + " raw_type"));
    if (x->math != y->math) d.push_back(at + " math");
    if (x->ord_ref.has_value() != y->ord_ref.has_value()) d.push_back(at + " ord-ref");
    if (x->ord_ref) d.push_back(DiffMap(*x->ord_ref, *y->ord_ref, at + " ord-ref"));
  } else if (auto* x = a.output(), *y = b.output(); x) {
    d.push_back(DiffValue(x->value, y->value, at + " value"));
    d.push_back(DiffText(x->print_type, y->print_type, at + " print_type"));
    d.push_back(DiffText(x->raw_type, y->raw_type, at + " raw_type"));
  } else if (auto* x = a.function(), *y = b.function(); x) {
    d.push_back(DiffText(x->call, y->call, at + " call"));
    d.push_back(DiffValue(x->target, y->target, at + " target"));
    d.push_back(DiffValue(x->input, y->input, at + " input"));
    d.push_back(DiffValue(x->perms, y->perms, at + " perms"));
    d.push_back(DiffText(x->raw, y->raw, at + " raw"));
  } else if (auto* x = a.logic(), *y = b.logic(); x) {
    d.push_back(DiffText(x->sub_type, y->sub_type, at + " sub_type"));
    if (x->condition.has_value() != y->condition.has_value()) d.push_back(at + " condition");
    if (x->condition) d.push_back(DiffValue(*x->condition, *y->condition, at + " condition"));
    d.push_back(DiffValue(x->iterator_var, y->iterator_var, at + " iterator_var"));
    d.push_back(DiffValue(x->times, y->times, at + " times"));
    // Block bodies are compared recursively with a longer path, e.g. "tree[2] body[0] sub_type".
    d.push_back(DiffNodes(x->body, y->body, at + " body"));
  } else if (auto* x = a.incr(), *y = b.incr(); x) {
    d.push_back(DiffText(x->sub_type, y->sub_type, at + " sub_type"));
    d.push_back(DiffText(x->incr_type, y->incr_type, at + " incr_type"));
    d.push_back(DiffValue(x->target, y->target, at + " target"));
    d.push_back(DiffValue(x->new_val, y->new_val, at + " new_val"));
  } else if (auto* x = a.loopControl(), *y = b.loopControl(); x) {
    d.push_back(DiffText(x->statement, y->statement, at + " statement"));
  }
  // An empty return means every compared member matched.
  for (const std::string& s : d)
    if (!s.empty()) return s;
  return {};
}

// With the default path, a mismatch reads like "tree[3] var_name: ...", and a count mismatch like
// "tree: 4 vs 3 nodes".
inline std::string DiffNodes(const NodeList& a, const NodeList& b, const std::string& where) {
  if (a.size() != b.size())
    return where + ": " + std::to_string(a.size()) + " vs " + std::to_string(b.size()) + " nodes";
  for (size_t i = 0; i < a.size(); ++i)
    if (auto d = DiffNode(a[i], b[i], where + "[" + std::to_string(i) + "]"); !d.empty()) return d;
  return {};
}

}  // namespace zvr::readback
