// The outline of a document: its variables with their types inside the
// blocks that hold them, and the ranges an editor can fold (blocks, text
// blocks and block comments).
#include <algorithm>
#include <tuple>
#include <vector>

#include "lsp/features.h"

namespace zvr::lsp {
namespace {

// Symbol kinds of the protocol.
constexpr int kNamespace = 3;
constexpr int kVariable = 13;

struct Place {
  uint32_t line = 0;
  uint32_t column = 0;
  bool operator<(const Place& o) const { return std::tie(line, column) < std::tie(o.line, o.column); }
  bool operator<=(const Place& o) const { return !(o < *this); }
};

Place Start(const SourcePos& p) { return {p.line, p.column}; }
Place End(const SourcePos& p) { return {p.line, p.column + p.length}; }

// One entry of the outline: a block or a declaration.
struct Entry {
  std::string name;
  std::string detail;
  int kind = kVariable;
  Place from, to;       // what it spans
  SourcePos selection;  // its name, or its header
  std::vector<size_t> children;
};

std::vector<Entry> Entries(const Analysis& a, std::vector<size_t>& roots) {
  std::vector<Entry> all;
  const Place end = {static_cast<uint32_t>(a.text.lineCount()), ~uint32_t{0}};
  for (const Block& b : a.blocks) {
    Entry e;
    e.name = b.label;
    e.kind = kNamespace;
    e.from = Start(b.header);
    e.to = b.close ? End(*b.close) : end;
    e.selection = b.header;
    all.push_back(std::move(e));
  }
  for (size_t i = 0; i < a.names.occurrences.size(); ++i) {
    const names::Occurrence& o = a.names.occurrences[i];
    if (o.role != names::Role::Declaration) continue;
    const DeclInfo& d = a.decls[i];
    Entry e;
    e.name = o.name;
    e.detail = d.type;
    e.from = d.statement.line ? Start(d.statement) : Start(o.pos);
    e.to = d.statementEndLine ? Place{d.statementEndLine, d.statementEndColumn} : End(o.pos);
    if (e.to < End(o.pos)) e.to = End(o.pos);
    if (End(o.pos) <= e.from && Start(o.pos) < e.from) e.from = Start(o.pos);
    e.selection = o.pos;
    all.push_back(std::move(e));
  }
  // In the order of their places, each inside the innermost block that
  // spans it (a repeat's counter inside its repeat).
  std::vector<size_t> order(all.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    if (all[x].from < all[y].from || all[y].from < all[x].from) return all[x].from < all[y].from;
    return all[x].kind == kNamespace && all[y].kind != kNamespace;  // a block before what its header declares
  });
  std::vector<size_t> open;
  for (size_t i : order) {
    while (!open.empty() && all[open.back()].to <= all[i].from) open.pop_back();
    (open.empty() ? roots : all[open.back()].children).push_back(i);
    if (all[i].kind == kNamespace) open.push_back(i);
  }
  return all;
}

Range RangeBetween(const Analysis& a, Place from, Place to) {
  if (to.column == ~uint32_t{0}) {
    // To the end of the text.
    size_t last = a.text.lineCount() - 1;
    to = Place{static_cast<uint32_t>(last + 1), static_cast<uint32_t>(a.text.line(last).size() + 1)};
  }
  return Range{a.text.At(from.line, from.column), a.text.At(to.line, to.column)};
}

json Tree(const Analysis& a, const std::vector<Entry>& all, size_t i) {
  const Entry& e = all[i];
  json s = {{"name", e.name},
            {"kind", e.kind},
            {"range", RangeJson(RangeBetween(a, e.from, e.to))},
            {"selectionRange", RangeJson(a.text.RangeOf(e.selection))}};
  if (!e.detail.empty()) s["detail"] = e.detail;
  json children = json::array();
  for (size_t c : e.children) children.push_back(Tree(a, all, c));
  if (!children.empty()) s["children"] = std::move(children);
  return s;
}

void Flat(const DocState& doc, const std::vector<Entry>& all, size_t i, const std::string& container, json& out) {
  const Entry& e = all[i];
  json s = {
      {"name", e.name}, {"kind", e.kind}, {"location", LocationJson(doc.uri, RangeBetween(*doc.now, e.from, e.to))}};
  if (!container.empty()) s["containerName"] = container;
  out.push_back(std::move(s));
  for (size_t c : e.children) Flat(doc, all, c, e.name, out);
}

}  // namespace

Answer DocumentSymbols(const DocState& doc, const ClientCaps& caps) {
  const Analysis& a = *doc.now;
  std::vector<size_t> roots;
  std::vector<Entry> all = Entries(a, roots);
  json out = json::array();
  for (size_t i : roots) {
    if (caps.hierarchicalSymbols) {
      out.push_back(Tree(a, all, i));
    } else {
      Flat(doc, all, i, "", out);
    }
  }
  return Answer{std::move(out)};
}

Answer FoldingRanges(const DocState& doc) {
  const Analysis& a = *doc.now;
  const auto lastLine = static_cast<int64_t>(a.text.lineCount()) - 1;
  json out = json::array();
  // 0-based lines; a range needs two lines or more.
  auto add = [&](int64_t start, int64_t end, const char* kind) {
    end = std::min(end, lastLine);
    if (start < 0 || end <= start) return;
    json r = {{"startLine", start}, {"endLine", end}};
    if (kind) r["kind"] = kind;
    out.push_back(std::move(r));
  };
  // A block folds up to the line before its "}", which stays in sight.
  for (const Block& b : a.blocks)
    if (b.close) add(int64_t{b.header.line} - 1, int64_t{b.close->line} - 2, nullptr);
  for (const auto& [open, close] : a.textBlocks) add(open - 1, close - 2, nullptr);
  for (const BlockComment& c : a.comments) add(c.line - 1, c.lastLine - 1, "comment");
  return Answer{std::move(out)};
}

}  // namespace zvr::lsp
