// The parser: tokens to the statement tree.
#pragma once

#include <vector>

#include "lexer/token.h"
#include "lexer/warnings.h"
#include "parser/ast.h"

namespace zvr {

// The top-level statement loop over a token list (no file access). When
// `warnings` is given, every statement passed over without a node adds a
// warning to it (block bodies included); its commentLines, filled by the
// lexer, name the lines that never warn.
NodeList ParseTokens(const std::vector<Token>& tokens, Warnings* warnings = nullptr);

// The statement loop over a block body's tokens.
NodeList ReRunParser(const std::vector<Token>& tokens);

}  // namespace zvr
