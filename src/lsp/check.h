// The front end as the language server runs it on a document's text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/vartable.h"
#include "engine/front.h"
#include "lsp/lsp.h"

namespace zvr::lsp {

struct Checked {
  Compiled c;
  std::vector<Diagnostic> diagnostics;  // as Analyze gives them
  // With forNames: the statement tokens of each node, and what the check
  // recorded for each name it declared.
  std::vector<StatementTokens> ranges;
  VarTable validated;
};

// Lexes, parses and validates `text` as Analyze does; `forNames` keeps
// what the name index and the hovers need as well.
Checked Check(std::string_view text, const std::string& baseDir, ReadCache* reads,
              bool (*pathAllowed)(std::string_view), bool forNames);

}  // namespace zvr::lsp
