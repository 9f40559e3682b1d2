/*
 * Builds a NameIndex for a parsed script. First it checks that the tree has exactly one statement
 * range per node. It then pairs each node with its tokens in the parser's completion order. A
 * Walker then visits the tree in script order and sends each node kind to a handler, which decides
 * which tokens hold names and in which Role. `declared` always holds the latest declaration of
 * each name, so a use added later is tied to the nearest earlier one. The NameIndex queries and
 * CheckNamePositions are plain linear scans over the occurrences.
 */
#include <string>
#include <unordered_map>

#include "core/session.h"
#include "lexer/bytes.h"
#include "lexer/lexer.h"
#include "names/names.h"
#include "names/spans.h"

namespace zvr::names {
namespace {

// Counts nested block bodies as well, because `ranges` holds one entry for every node at any
// depth.
size_t CountNodes(const NodeList& nodes) {
  size_t n = 0;
  for (const Node& node : nodes) {
    ++n;
    if (const LogicNode* l = node.logic()) n += CountNodes(l->body);
  }
  return n;
}

// Pairs every node with its statement's tokens, in the order the parser
// completed them (a body's nodes before their block's).
void PairRanges(const NodeList& nodes, const std::vector<StatementTokens>& ranges, size_t& next,
                std::unordered_map<const Node*, StatementTokens>& out) {
  for (const Node& node : nodes) {
    // The body is paired before its block, and `next` is shared across the recursion, so the
    // pairing follows the single flat order of `ranges`.
    if (const LogicNode* l = node.logic()) PairRanges(l->body, ranges, next, out);
    out[&node] = ranges[next++];
  }
}

// A '[' in a name token's text marks an element reference. LookedUp refuses those, and Evaluated
// splits them into their names.
bool HasBracket(const Token& t) { return t.Val.isStr() && t.Val.str().find('[') != std::string::npos; }

struct Walker {
  const std::vector<Token>& toks;
  LineIndex lines;
  std::unordered_map<const Node*, StatementTokens> ranges;
  NameIndex index;
  std::unordered_map<std::string, size_t> declared;  // name -> its latest declaration

  // Token `k` of a statement, or null outside [r.first, r.last].
  const Token* At(const StatementTokens& r, size_t k) const {
    // Bounds-checks against both the statement and the whole token vector.
    return k >= r.first && k <= r.last && k < toks.size() ? &toks[k] : nullptr;
  }

  size_t Declared(const std::string& name) const {
    auto it = declared.find(name);
    return it == declared.end() ? kNone : it->second;
  }

  void Add(NameSpan n, const Token& in, Role role) {
    Occurrence o;
    // A declaration's own index is the vector's size before the push, so it points at itself.
    o.decl = role == Role::Declaration ? index.occurrences.size() : Declared(n.name);
    // A later declaration of the same name replaces the entry, so uses after it are tied to it.
    if (role == Role::Declaration) declared[n.name] = o.decl;
    o.name = std::move(n.name);
    o.pos = n.pos;
    o.line = in.Line;
    o.role = role;
    index.occurrences.push_back(std::move(o));
  }

  // A name token read for its value, or the names of the element
  // reference it spells (which the statement evaluates).
  void Evaluated(const Token* t) {
    if (!t || t->Type != TokType::Identifier) return;
    for (NameSpan& n : NameTokenNames(*t, lines)) Add(std::move(n), *t, Role::Use);
  }

  // A name token looked up as a name only: a reference is not evaluated.
  void LookedUp(const Token* t, Role role = Role::Use) {
    // Tokens with no bytes are skipped, since they have no place to mark.
    if (!t || t->Type != TokType::Identifier || HasBracket(*t) || !t->Val.isStr() || t->Pos.length == 0) return;
    Add(NameSpan{t->Val.str(), t->Pos}, *t, role);
  }

  // A quoted literal that the statement looks up as a name: a use when
  // that name is declared by now.
  bool Quoted(const Token* t) {
    if (!t) return false;
    std::optional<NameSpan> q = QuotedText(*t, lines);
    // An undeclared quoted text stays a literal, and the caller may then try it another way.
    if (!q || Declared(q->name) == kNone) return false;
    Add(std::move(*q), *t, Role::Use);
    return true;
  }

  void QuotedReference(const Token* t) {
    if (!t) return;
    for (NameSpan& n : QuotedReferenceNames(*t, lines)) Add(std::move(n), *t, Role::Use);
  }

  void Math(const Token* t) {
    if (!t) return;
    for (NameSpan& n : MathNames(*t, lines)) Add(std::move(n), *t, Role::Use);
  }

  void Declaration(const DeclNode& d, const StatementTokens& r) {
    // The declared value is taken to be the sixth token of the statement.
    const size_t value = r.first + 5;
    const Token* v = At(r, value);
    if (d.raw_type == "concat") {
      // Every token up to the ";" but the separators is a piece; only an
      // element reference among them is evaluated.
      for (size_t k = value; k < r.last; ++k) {
        const Token* t = At(r, k);
        // The token at `value` is never treated as a separator, even if it spells "," or "+".
        if (!t || (k > value && (t->is(TokType::Symbol, ",") || t->is(TokType::Operator, "+")))) continue;
        if (t->Type == TokType::Identifier && IsOrderRef(TextForm(t->Val))) {
          Evaluated(t);
        } else if (t->Type == TokType::String || t->Type == TokType::Char) {
          QuotedReference(t);
        } else {
          LookedUp(t, Role::AsText);
        }
      }
    } else if (d.raw_type == "ORDER") {
      // Each element that is a text is looked up as a name.
      for (size_t k = value + 1; k <= r.last; ++k) {
        const Token* t = At(r, k);
        if (!t || t->Type == TokType::RBracket) break;
        if (t->Type == TokType::String || t->Type == TokType::Char) {
          Quoted(t);
        } else {
          LookedUp(t);
        }
      }
    } else if (d.raw_type == "IDENTIFIER") {
      Evaluated(v);
    } else if (d.raw_type == "none") {
      Math(v);
    }
    // The declared name is added after the value's names. In "let x = 1 + x" the x on the right
    // therefore ties to the earlier declaration, not this one.
    if (const Token* name = At(r, r.first + 1); name && name->Type == TokType::Identifier)
      Add(NameSpan{d.var_name, name->Pos}, *name, Role::Declaration);
  }

  void Output(const OutputNode& o, const StatementTokens& r) {
    const Token* v = At(r, r.first + 1);
    if (o.print_type == "simple") {
      Evaluated(v);  // a quoted value prints as written
    } else if (o.print_type == "mathematics") {
      Math(v);
    } else if (o.print_type == "mixed") {
      // Every item up to the ";" but the commas; a text item names a
      // variable when there is one of that name, else it may be a reference.
      for (size_t k = r.first + 1; k < r.last; ++k) {
        const Token* t = At(r, k);
        if (!t) continue;
        if (t->Type == TokType::Identifier) {
          Evaluated(t);
        } else if ((t->Type == TokType::String || t->Type == TokType::Char) && !Quoted(t)) {
          QuotedReference(t);
        }
      }
    }
  }

  void Function(const FunctionNode& f, const StatementTokens& r) {
    if (f.call == "write" || f.call == "append") {
      // The data name of write and append is taken as the fifth token of the statement.
      Evaluated(At(r, r.first + 4));
    } else if (f.call == "del") {
      LookedUp(At(r, r.first + 2));
    }
  }

  void Logic(const LogicNode& l, const StatementTokens& r) {
    const Token* header = At(r, r.first);
    if (header && header->Type == TokType::Logic) {
      if (l.sub_type == "repeat") {
        // The count is read before the iterator is set.
        RepeatNames names = RepeatHeaderNames(*header, !l.iterator_var.isNil(), lines);
        for (NameSpan& n : names.count) Add(std::move(n), *header, Role::Use);
        if (names.iterator) Add(std::move(*names.iterator), *header, Role::Declaration);
      } else if (l.sub_type == "if" || l.sub_type == "while") {
        for (NameSpan& n : ConditionNames(*header, lines)) Add(std::move(n), *header, Role::Use);
      }
    }
    List(l.body);
  }

  void Increment(const StatementTokens& r) {
    LookedUp(At(r, r.first));
    const Token* v = At(r, r.first + 2);
    // The increment value is read as a declared quoted name if possible, otherwise as a plain name
    // token.
    if (!Quoted(v)) LookedUp(v);
  }

  void List(const NodeList& nodes) {
    for (const Node& node : nodes) {
      auto it = ranges.find(&node);
      // Nodes with no paired range are skipped.
      if (it == ranges.end()) continue;
      const StatementTokens& r = it->second;
      if (const DeclNode* d = node.decl()) {
        Declaration(*d, r);
      } else if (const OutputNode* o = node.output()) {
        Output(*o, r);
      } else if (const FunctionNode* f = node.function()) {
        Function(*f, r);
      } else if (const LogicNode* l = node.logic()) {
        Logic(*l, r);
      } else if (node.incr()) {
        Increment(r);
      }
    }
  }
};

}  // namespace

std::vector<size_t> NameIndex::References(std::string_view name) const {
  std::vector<size_t> out;
  for (size_t i = 0; i < occurrences.size(); ++i)
    if (occurrences[i].name == name) out.push_back(i);
  return out;
}

size_t NameIndex::At(uint32_t line, uint32_t column) const {
  size_t after = kNone;
  for (size_t i = 0; i < occurrences.size(); ++i) {
    const SourcePos& p = occurrences[i].pos;
    if (p.line != line || column < p.column) continue;
    // A name at column 5 with length 3 holds columns 5 to 7 and is returned at once. Column 8 only
    // counts if no name holds it.
    if (column < p.column + p.length) return i;
    // Only the first name that ends just before the cursor is remembered.
    if (column == p.column + p.length && after == kNone) after = i;
  }
  return after;
}

NameIndex IndexNames(std::string_view source, const std::vector<Token>& tokens, const NodeList& tree,
                     const std::vector<StatementTokens>& ranges) {
  Walker w{tokens, LineIndex(source), {}, {}, {}};
  // A mismatch makes pairing meaningless, so an empty index is returned instead.
  if (CountNodes(tree) != ranges.size()) return {};
  size_t next = 0;
  PairRanges(tree, ranges, next, w.ranges);
  w.List(tree);
  return std::move(w.index);
}

NameIndex IndexScript(std::string_view source) {
  std::vector<Token> tokens = Scan(source);
  std::vector<StatementTokens> ranges;
  NodeList tree = ParseTokensWithRanges(tokens, ranges);
  return IndexNames(source, tokens, tree, ranges);
}

std::string CheckNamePositions(std::string_view source, const NameIndex& index) {
  LineIndex lines(source);
  for (size_t i = 0; i < index.occurrences.size(); ++i) {
    const Occurrence& o = index.occurrences[i];
    std::string where = "name " + std::to_string(i) + " (" + o.name + ") at " + std::to_string(o.pos.line) + ":" +
                        std::to_string(o.pos.column) + "+" + std::to_string(o.pos.length);
    // A zero length or a place outside the text fails before its bytes are read.
    if (o.pos.length == 0 || !lines.inside(o.pos)) return where + " lies outside the script";
    std::string_view bytes = lines.bytes(o.pos);
    // Either reading of the bytes may spell the name, as the lexer reads text literals as UTF-8
    // and names as Latin-1.
    if (lex::ScriptText(bytes) != o.name && lex::Latin1ToUtf8(bytes) != o.name)
      return where + " does not stand on its bytes";
    if (o.role == Role::Declaration && o.decl != i) return where + " is a declaration of another";
    // A use may only point back to an earlier declaration of the same name, never forward.
    if (o.decl != kNone &&
        (o.decl > i || index.occurrences[o.decl].role != Role::Declaration || index.occurrences[o.decl].name != o.name))
      return where + " is tied to a wrong declaration";
  }
  return {};
}

}  // namespace zvr::names
