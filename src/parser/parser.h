// The parser: tokens to the statement tree.
#pragma once

#include <vector>

#include "lexer/token.h"
#include "lexer/token_run.h"
#include "lexer/warnings.h"
#include "parser/ast.h"

namespace zvr {

// The top-level statement loop over a token list (no file access). When
// `warnings` is given, every statement passed over without a node adds a
// warning to it (block bodies included); its commentLines, filled by the
// lexer, name the lines that never warn.
NodeList ParseTokens(const std::vector<Token>& tokens, Warnings* warnings = nullptr);

// ParseTokens over a run, giving back each piece of it once the top-level
// statements have read past it: the run is spent after.
NodeList ParseTokenRun(TokenRun& tokens, Warnings* warnings = nullptr);

// The tokens a statement took, by their index in the token list: its
// first token and the last one it consumed (for a block, its "}").
struct StatementTokens {
  size_t first = 0;
  size_t last = 0;
};

// ParseTokens, also telling for every node built the tokens its statement
// took, in the order the nodes are completed: the nodes of a block's body
// come before the block's own node.
NodeList ParseTokensWithRanges(const std::vector<Token>& tokens, std::vector<StatementTokens>& ranges,
                               Warnings* warnings = nullptr);

// The statement loop over a block body's tokens.
NodeList ReRunParser(const std::vector<Token>& tokens);

}  // namespace zvr
