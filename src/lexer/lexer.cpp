#include "lexer/lexer.h"

#include "core/errors.h"

namespace zvr {

std::vector<Token> Scan(std::string_view) { Fatal("lexer: not built yet"); }

void Lexer(const std::string&) { Fatal("lexer: not built yet"); }

}  // namespace zvr
