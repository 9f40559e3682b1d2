// The parser: tokens to the statement tree.
#pragma once

#include <vector>

#include "lexer/token.h"
#include "parser/ast.h"

namespace zvr {

// Parses the tokens and writes .zivran/cache/AST.json; returns the tree
// exactly as reading that file back gives it.
NodeList Parser(const std::vector<Token>& tokens);

// The top-level statement loop over a token list (no file access).
NodeList ParseTokens(const std::vector<Token>& tokens);

// The statement loop over a block body's tokens.
NodeList ReRunParser(const std::vector<Token>& tokens);

}  // namespace zvr
