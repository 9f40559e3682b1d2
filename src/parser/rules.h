// Internals shared by the statement rules: the token cursor over one
// statement list (the whole script or a block body), the report helper
// and the statement functions the dispatch calls.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "lexer/token.h"
#include "lexer/token_run.h"
#include "lexer/warnings.h"
#include "parser/ast.h"
#include "parser/parser.h"

namespace zvr::parse {

inline constexpr size_t kNone = std::numeric_limits<size_t>::max();

// The whole token list (one list, or a run whose pieces the top-level
// loop gives back behind it), and for every "{" the position of the "}"
// that closes it (kNone when the list ends first). Found once up front, so
// a block's body is captured by a lookup instead of a rescan at every
// level.
struct Script {
  const Token* list = nullptr;
  TokenRun* run = nullptr;
  size_t count = 0;
  // Each "{" and its "}", in the order of the "{"s.
  std::vector<std::pair<size_t, size_t>> braces;
  Warnings* warnings = nullptr;                    // statements passed over are told here
  std::vector<StatementTokens>* ranges = nullptr;  // when asked for: each node's tokens
  // Set when a statement asked for a token past the end of the whole list
  // or a block found no "}": a report raised then says that the input
  // ended too early (ErrorReport::endOfInput).
  mutable bool ranOut = false;
  mutable bool blockOpen = false;  // what ran out was a block's "}"

  const Token& tok(size_t i) const { return list ? list[i] : (*run)[i]; }
  size_t size() const { return count; }
  // The "}" that closes the "{" at `open`.
  size_t closing(size_t open) const {
    auto it = std::lower_bound(braces.begin(), braces.end(), std::pair<size_t, size_t>{open, 0});
    return it != braces.end() && it->first == open ? it->second : kNone;
  }
};

// One statement list: the tokens [begin, end) of the script.
struct Span {
  const Script& script;
  size_t begin;
  size_t end;
  int depth;  // blocks around this list
  bool body;  // a block body (loop-control words are statements here)
};

// The token cursor. A statement never reads past its list's end:
// current() is nullptr there, and the caller raises the report the
// missing token's position raises.
struct Cursor {
  const Span& list;
  size_t index;

  const Token* current() const { return At(index); }
  const Token* advance() {
    ++index;
    return current();
  }
  // The token after the current one, without moving.
  const Token* peek() const { return At(index + 1); }
  const Token* At(size_t i) const {
    if (i < list.end) return &list.script.tok(i);
    if (i >= list.script.size()) list.script.ranOut = true;
    return nullptr;
  }
  // The line a report shows for `t`: its own, or for a missing token the
  // line of the list's last token.
  int64_t lineOf(const Token* t) const {
    if (t) return t->Line;
    return list.end > list.begin ? list.script.tok(list.end - 1).Line : 0;
  }
};

inline bool Is(const Token* t, TokType type) { return t && t->Type == type; }
inline bool Is(const Token* t, TokType type, std::string_view val) { return t && t->is(type, val); }
inline bool IsSemicolon(const Token* t) { return Is(t, TokType::Symbol, ";"); }
// A "," of either lexer type (COMMA after a "[" on the line, SYMBOL else).
inline bool IsAnyComma(const Token* t) { return Is(t, TokType::Symbol, ",") || Is(t, TokType::Comma, ","); }

// A token's value as reports show it; empty for a missing token.
inline std::string Shown(const Token* t) { return t ? TextForm(t->Val) : std::string(); }

// Every parser report shows a reconstructed expression, so the
// approximation flag is always set.
[[noreturn]] inline void Report(std::string name, int64_t line, Styled expression, Styled description,
                                Styled hint = {}) {
  NewError(std::move(name), line, std::move(expression), std::move(description), true, std::move(hint)).Throw();
}

// The same report about token `at`, which the host marks in the script
// (a missing token, null, marks nothing).
[[noreturn]] inline void ReportAt(const Token* at, std::string name, int64_t line, Styled expression,
                                  Styled description, Styled hint = {}) {
  NewError(std::move(name), line, std::move(expression), std::move(description), true, std::move(hint))
      .Throw(at ? TextForm(at->Val) : std::string(), at ? at->Pos : SourcePos{});
}

template <typename Data>
Node MakeNode(std::string type, int64_t line, Data data) {
  Node n;
  n.type = std::move(type);
  n.line = Value::Int(line);
  n.data = std::move(data);
  return n;
}

// The statement loop over one list.
NodeList ParseList(const Span& list);

// Statement rules. Each is entered with the cursor on the statement's
// first token and leaves it on the last token it consumed.
void ParseDeclaration(Cursor& c, NodeList& ast);
void ParseOutput(Cursor& c, NodeList& ast);
void ParseFunction(Cursor& c, NodeList& ast);
void ParseBlock(Cursor& c, NodeList& ast);
void ParseIdentifier(Cursor& c, NodeList& ast);

}  // namespace zvr::parse
