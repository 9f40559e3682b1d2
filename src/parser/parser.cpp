#include "parser/parser.h"

#include "core/errors.h"

namespace zvr {

NodeList ParseTokens(const std::vector<Token>&) { Fatal("parser: not built yet"); }
NodeList ReRunParser(const std::vector<Token>&) { Fatal("parser: not built yet"); }
void Parser() { Fatal("parser: not built yet"); }

}  // namespace zvr
