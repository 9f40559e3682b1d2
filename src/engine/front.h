// The front end every host shares: source text to tokens, tree and
// warnings, checked against a session, with the first error as data.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/session.h"
#include "lexer/token.h"
#include "lexer/token_run.h"
#include "lexer/warnings.h"
#include "parser/ast.h"
#include "parser/parser.h"

namespace zvr {

// Receives the tokens and the tree as each stage builds them, before the
// later stages see them (the command line writes its cache files from
// them). A sink may end the run with a fatal report.
class CacheSink {
 public:
  virtual ~CacheSink() = default;
  // The tokens as one list (when they are kept) or as a run.
  virtual void Tokens(const std::vector<Token>& tokens) = 0;
  virtual void Tokens(const TokenRun& tokens) = 0;
  virtual void Tree(const NodeList& tree) = 0;

  // A sink may go on working while the stages do. Before scanning `bytes`
  // of source, the front asks whether the sink takes the run's pieces:
  // each full piece as the lexer makes them, the rest once it is done
  // (TokenPiece), then Tokens. Such a sink lays each piece out and then
  // puts it in its read-back form (AsReadBack) itself, before Tokens
  // returns.
  // Given the tree, it asks whether the sink may go on reading it after
  // Tree returns: the tree it then gets is already as read back, and stays
  // as it is until Settle. Settle waits for all of it, drops what a failed
  // scan left (its pieces last until then), and throws the first failure.
  virtual bool TakesPieces(size_t /*bytes*/) { return false; }
  virtual void TokenPiece(std::span<Token> /*piece*/) {}
  virtual bool WritesTreeLater(const NodeList& /*tree*/) { return false; }
  virtual void Settle() {}
};

struct FrontOptions {
  CacheSink* cache = nullptr;
  bool keepTokens = false;  // tokens are dropped once parsed unless kept
  bool validate = true;     // false: lex and parse only
  // When given: the tokens each node's statement took (ParseTokensWithRanges).
  std::vector<StatementTokens>* ranges = nullptr;
  // When given: the string that `source` views, emptied and freed once it
  // is scanned, so a big script's text is not held while its tree grows.
  std::string* text = nullptr;
};

struct Compiled {
  std::vector<Token> tokens;  // with keepTokens, also when the parser refused them
  NodeList tree;
  std::vector<Warning> warnings;  // the lexer's, then the parser's
  // The lexer's block comments (Warnings::blockComments).
  std::vector<BlockComment> blockComments;
  std::optional<ErrorReport> error;  // the first error; nothing after it ran
  // The text ended too early: inside a text block, a block comment, a
  // block without its "}" or a statement whose next token would be past
  // the end. More lines may complete it (the interactive prompt waits for
  // them); as a script it is what `error` says, or runs as it stands.
  Warnings::Open open = Warnings::Open::None;
  bool incomplete() const { return open != Warnings::Open::None; }
  bool ok() const { return !error; }
};

// Whether the whole lines `added` after a text that ended open (`open`)
// leave it open for the same reason, so that checking the longer text
// again would tell nothing new: lines inside an open text block or
// comment that do not close it, and lines without a "}" after a block
// without its "}" (lexed alone: a line that fails, or that opens a text
// block or comment, is left to a whole check). False when only a whole
// check can tell.
bool StaysOpen(Warnings::Open open, std::string_view added);

// Lexes, parses and (unless told not to) validates `source` against the
// session's validator table; runs nothing. The tokens and the tree that
// the later stages get are what the cache files read back as, so a run
// never depends on whether the files were written. A byte-order mark at
// the start is not part of the script.
Compiled CompileScript(std::string_view source, Session& s, const FrontOptions& o = {});

}  // namespace zvr
