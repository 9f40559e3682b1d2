// The front end every host shares: source text to tokens, tree and
// warnings, checked against a session, with the first error as data.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/session.h"
#include "lexer/token.h"
#include "lexer/warnings.h"
#include "parser/ast.h"

namespace zvr {

// Receives the tokens and the tree as each stage builds them, before the
// later stages see them (the command line writes its cache files from
// them). A sink may end the run with a fatal report.
class CacheSink {
 public:
  virtual ~CacheSink() = default;
  virtual void Tokens(const std::vector<Token>& tokens) = 0;
  virtual void Tree(const NodeList& tree) = 0;
};

struct FrontOptions {
  CacheSink* cache = nullptr;
  bool keepTokens = false;  // tokens are dropped once parsed unless kept
  bool validate = true;     // false: lex and parse only
};

struct Compiled {
  std::vector<Token> tokens;  // with keepTokens
  NodeList tree;
  std::vector<Warning> warnings;     // the lexer's, then the parser's
  std::optional<ErrorReport> error;  // the first error; nothing after it ran
  bool ok() const { return !error; }
};

// Lexes, parses and (unless told not to) validates `source` against the
// session's validator table; runs nothing. The tokens and the tree that
// the later stages get are what the cache files read back as, so a run
// never depends on whether the files were written. A byte-order mark at
// the start is not part of the script.
Compiled Compile(std::string_view source, Session& s, const FrontOptions& o = {});

}  // namespace zvr
