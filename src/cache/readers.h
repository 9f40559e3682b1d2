// The cache-file readers: the token list and the statement tree decoded
// from their JSON. The program never reads a cache file back (its stages
// hand their results on in memory), so only the unit tests and the fuzz
// targets link these (library zvr_cache_reader).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"
#include "parser/ast.h"

namespace zvr {

// Decodes a token file. Numbers in VAL come back as floats. A malformed
// file or a wrong shape is a fatal error (exit 2).
std::vector<Token> TokensFromJson(std::string_view text);
// The same, reading the file at `path` (an unreadable file is fatal too).
std::vector<Token> TokensFromFile(const std::string& path);

// Decodes a statement tree file. A malformed file, or a node of a known
// kind whose keys do not have the kinds the parser writes, is a fatal
// error (exit 2). Nodes of unknown type decode as OtherNode.
NodeList NodesFromJson(std::string_view text);

// Reads .zivran/cache/AST.json and decodes it (fatal on failure).
NodeList LoadAst();

}  // namespace zvr
