#include "engine/front.h"

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "validator/validator.h"

namespace zvr {

Compiled Compile(std::string_view source, Session& s, const FrontOptions& o) {
  Compiled c;
  Warnings warnings;
  try {
    {
      std::vector<Token> tokens = Scan(WithoutBom(source), &warnings);
      if (o.cache) o.cache->Tokens(tokens);
      AsReadBack(tokens);
      c.tree = ParseTokens(tokens, &warnings);
      if (o.keepTokens) c.tokens = std::move(tokens);
    }  // the tokens are no longer needed
    if (o.cache) o.cache->Tree(c.tree);
    AsReadBack(c.tree);
    c.warnings = std::move(warnings.list);
    // Each top-level statement declares at most one name: room for them up
    // front saves rehashing the table as a big script fills it.
    if (o.validate) {
      if (s.ValidatorVariables.empty()) s.ValidatorVariables.reserve(c.tree.size());
      ValidateTree(s, c.tree);
    }
  } catch (ErrorReport& e) {
    if (c.warnings.empty()) c.warnings = std::move(warnings.list);
    c.error = std::move(e);
  }
  return c;
}

}  // namespace zvr
