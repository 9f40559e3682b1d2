// What the language server knows of one version of a document, worked
// out once per change and shared by every request about it: the
// diagnostics, the tokens, the names with their declarations, and the
// blocks and comments. The front end runs on the text in memory and never
// executes or writes anything.
//
// A text the lexer or the parser refuses still gets tokens (the lexer runs
// again without the lines it refused) and names read from those tokens
// alone, so completion, hover, symbols and highlights go on working while
// a statement is half typed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer/positions.h"
#include "lexer/token.h"
#include "lexer/warnings.h"
#include "lsp/lsp.h"
#include "lsp/text.h"
#include "names/names.h"

namespace zvr::lsp {

// What a declaration says of its variable.
struct DeclInfo {
  std::string type;                  // as written ("int", "ord", ...); "int" for a repeat's iterator
  std::optional<std::string> value;  // its value's text form, where the check knows it
  SourcePos statement;               // from its first token to the end of its last (one line)
  uint32_t statementEndLine = 0;     // the line the statement ends on
  uint32_t statementEndColumn = 0;   // the byte column just past its end
};

// A block: a header and braces, or a "{" that follows no header.
struct Block {
  std::string label;               // "if x > 1", "else", "while ...", "repeat ...", or "{ }"
  SourcePos header;                // the header token, or the "{"
  SourcePos open;                  // its "{"
  std::optional<SourcePos> close;  // its "}"; none when the text ends first
  size_t parent = names::kNone;    // the block around it
};

struct Analysis {
  // The text and its lines; Analysis is never moved, so `lines` (a view of
  // `text`) stays valid.
  explicit Analysis(std::string source) : text(std::move(source)), lines(text.str()) {}
  Analysis(const Analysis&) = delete;
  Analysis& operator=(const Analysis&) = delete;

  Text text;
  LineIndex lines;
  std::vector<Diagnostic> diagnostics;
  std::vector<Token> tokens;     // in the order of their places
  bool parsed = false;           // the parser took the whole text: the names are the exact ones
  std::vector<int64_t> refused;  // lines the lexer refused, left out of the tokens
  names::NameIndex names;
  std::vector<DeclInfo> decls;                          // one per occurrence; filled for declarations
  std::vector<size_t> declarations;                     // the declarations' occurrences in the order of their places
  std::vector<Block> blocks;                            // in the order of their "{"
  std::vector<BlockComment> comments;                   // block comments
  std::vector<std::pair<int64_t, int64_t>> textBlocks;  // text blocks: "[[[" line and closing line

  // The bytes of a declaration's statement when it stands on one line.
  std::string_view StatementText(const DeclInfo& d) const { return lines.bytes(d.statement); }

  // The token whose bytes hold line:column (1-based, bytes), else one that
  // ends right there; nullptr when none does.
  const Token* TokenAt(uint32_t line, uint32_t column) const;
};

// Analyses `text` of a document in folder `baseDir` (read() and del()
// targets resolve there, read through `reads` as Analyze does;
// `pathAllowed`, when set, confines them).
std::shared_ptr<const Analysis> Build(std::string text, const std::string& baseDir, ReadCache* reads = nullptr,
                                      bool (*pathAllowed)(std::string_view) = nullptr);

// The names of a token list alone, without a tree: for a text the parser
// refuses. Declarations are let and declare statements and a repeat's
// iterator; every other name a statement reads is a use, tied to the
// nearest declaration of its name before it.
names::NameIndex NamesFromTokens(const LineIndex& lines, const std::vector<Token>& tokens);

}  // namespace zvr::lsp
