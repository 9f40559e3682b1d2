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

// Declared ahead because DiffMap and DiffValue call each other.
inline std::string DiffValue(const Value& a, const Value& b, const std::string& where);

// Walks both maps in step in their own key order, which is only valid once the sizes match; each
// path step adds ".key", e.g. "token 3" with key "a" gives "token 3.a".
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
  // Kinds are compared first, so each case below may call the same accessor on both values.
  if (a.kind() != b.kind())
    return where + ": kind " + std::string(KindName(a.kind())) + " vs " + std::string(KindName(b.kind()));
  switch (a.kind()) {
    case Kind::Nil: return {};
    case Kind::Bool: return a.asBool() == b.asBool() ? std::string() : where + ": bool";
    case Kind::Int: return a.asInt() == b.asInt() ? std::string() : where + ": int";
    case Kind::Float: {
      double x = a.asFloat(), y = b.asFloat();
      // Compares the bits rather than using ==, so -0.0 differs from 0.0 and two NaNs with the
      // same bits count as equal.
      return std::memcmp(&x, &y, sizeof x) == 0 ? std::string()
                                                : where + ": float " + TextForm(a) + " vs " + TextForm(b);
    }
    case Kind::Str:
      return a.str() == b.str() ? std::string() : where + ": text \"" + a.str() + "\" vs \"" + b.str() + "\"";
    case Kind::List: {
      // A decoded list is its own; so must the handed-over one be.
      if (a.listPtr().use_count() != 1 || b.listPtr().use_count() != 1) return where + ": shared list";
      if (a.list().size() != b.list().size()) return where + ": list length";
      for (size_t i = 0; i < a.list().size(); ++i)
        if (auto d = DiffValue(a.list()[i], b.list()[i], where + "[" + std::to_string(i) + "]"); !d.empty()) return d;
      return {};
    }
    case Kind::Map: {
      // Same single-owner rule for maps, read from the variant's pointer directly.
      if (std::get<MapPtr>(a.v).use_count() != 1 || std::get<MapPtr>(b.v).use_count() != 1)
        return where + ": shared map";
      return DiffMap(a.map(), b.map(), where);
    }
  }
  // Reached only for a kind outside the cases above.
  return {};
}

inline std::string DiffText(const std::string& a, const std::string& b, const std::string& where) {
  return a == b ? std::string() : where + ": \"" + a + "\" vs \"" + b + "\"";
}

// Counts are compared first; the token type and line are then reported as bare labels without
// their values.
inline std::string DiffTokens(const std::vector<Token>& a, const std::vector<Token>& b) {
  if (a.size() != b.size()) return "token count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    std::string at = "token " + std::to_string(i);
    if (a[i].Type != b[i].Type) return at + ": type";
    if (a[i].Line != b[i].Line) return at + ": line";
    // All three differences are computed, and the first non-empty one in the order TYPE, SUB-TYPE,
    // value is returned.
    for (std::string d :
         {DiffText(a[i].TypeName(), b[i].TypeName(), at + " TYPE"),
          DiffText(a[i].SubType(), b[i].SubType(), at + " SUB-TYPE"), DiffValue(a[i].Val, b[i].Val, at)})
      if (!d.empty()) return d;
  }
  return {};
}

// The default "tree" makes top-level paths read "tree[2] type" and so on; declared ahead because
// logic bodies recurse through DiffNode.
inline std::string DiffNodes(const NodeList& a, const NodeList& b, const std::string& where = "tree");

// Every member the file holds; the in-memory marks of later stages are not
// compared.
inline std::string DiffNode(const Node& a, const Node& b, const std::string& at) {
  // After the variant indexes match, b holds the same alternative as a, so each branch below tests
  // only a's accessor.
  if (a.data.index() != b.data.index()) return at + ": node kind";
  std::vector<std::string> d = {DiffText(a.type, b.type, at + " type"), DiffValue(a.line, b.line, at + " line")};
  if (auto* xd = a.decl(), *yd = b.decl(); xd) {
    d.push_back(DiffText(xd->var_name, yd->var_name, at + " var_name"));
    d.push_back(DiffText(xd->var_type, yd->var_type, at + " var_type"));
    d.push_back(DiffValue(xd->var_value, yd->var_value, at + " var_value"));
    d.push_back(DiffText(xd->raw_type, yd->raw_type, at + " raw_type"));
    // Compared with != and reported without the values.
    if (xd->math != yd->math) d.push_back(at + " math");
    // Presence is compared first; contents are compared only when a has the map, which by then b
    // has too.
    if (xd->ord_ref.has_value() != yd->ord_ref.has_value()) d.push_back(at + " ord-ref");
    if (xd->ord_ref) d.push_back(DiffMap(*xd->ord_ref, *yd->ord_ref, at + " ord-ref"));
  } else if (auto* xo = a.output(), *yo = b.output(); xo) {
    d.push_back(DiffValue(xo->value, yo->value, at + " value"));
    d.push_back(DiffText(xo->print_type, yo->print_type, at + " print_type"));
    d.push_back(DiffText(xo->raw_type, yo->raw_type, at + " raw_type"));
  } else if (auto* xf = a.function(), *yf = b.function(); xf) {
    d.push_back(DiffText(xf->call, yf->call, at + " call"));
    d.push_back(DiffValue(xf->target, yf->target, at + " target"));
    d.push_back(DiffValue(xf->input, yf->input, at + " input"));
    d.push_back(DiffValue(xf->perms, yf->perms, at + " perms"));
    d.push_back(DiffText(xf->raw, yf->raw, at + " raw"));
  } else if (auto* xl = a.logic(), *yl = b.logic(); xl) {
    d.push_back(DiffText(xl->sub_type, yl->sub_type, at + " sub_type"));
    // The same presence-then-contents rule applies to the condition.
    if (xl->condition.has_value() != yl->condition.has_value()) d.push_back(at + " condition");
    if (xl->condition) d.push_back(DiffValue(*xl->condition, *yl->condition, at + " condition"));
    d.push_back(DiffValue(xl->iterator_var, yl->iterator_var, at + " iterator_var"));
    d.push_back(DiffValue(xl->times, yl->times, at + " times"));
    // Nested bodies recurse with an extended path such as "tree[0] body[1] sub_type".
    d.push_back(DiffNodes(xl->body, yl->body, at + " body"));
  } else if (auto* xi = a.incr(), *yi = b.incr(); xi) {
    d.push_back(DiffText(xi->sub_type, yi->sub_type, at + " sub_type"));
    d.push_back(DiffText(xi->incr_type, yi->incr_type, at + " incr_type"));
    d.push_back(DiffValue(xi->target, yi->target, at + " target"));
    d.push_back(DiffValue(xi->new_val, yi->new_val, at + " new_val"));
  } else if (auto* xc = a.loopControl(), *yc = b.loopControl(); xc) {
    d.push_back(DiffText(xc->statement, yc->statement, at + " statement"));
  }
  // Every difference is computed up front, and the order of the push_back calls decides which one
  // is reported.
  for (const std::string& s : d)
    if (!s.empty()) return s;
  return {};
}

// Lengths are compared before any node, so a missing node is reported as a count rather than as a
// difference in a later node.
inline std::string DiffNodes(const NodeList& a, const NodeList& b, const std::string& where) {
  if (a.size() != b.size())
    return where + ": " + std::to_string(a.size()) + " vs " + std::to_string(b.size()) + " nodes";
  for (size_t i = 0; i < a.size(); ++i)
    if (auto d = DiffNode(a[i], b[i], where + "[" + std::to_string(i) + "]"); !d.empty()) return d;
  return {};
}

}  // namespace zvr::readback
