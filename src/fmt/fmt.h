// The formatter: a script in the one canonical layout.
//
// Four spaces per block level, one statement per line ending in ";",
// "let NAME: TYPE = VALUE;", one space around binary operators and after
// commas, "{" on its header's line, "}" on its own line ("} else {" and
// "} or if ... {" joined), at most one blank line in a row, no trailing
// blanks, one newline at the end. Comments, the "#!" line, text blocks and
// the words as written (synonyms included) are kept; a leading byte-order
// mark is dropped.
//
// The layout never changes what the script does: the formatted script
// lexes to the same tokens, statement by statement, as the original
// (up to line numbers and the blanks inside conditions and arithmetic,
// which the evaluator skips). A line whose new layout would lex
// differently keeps its original text, as do statements the parser
// passes over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace zvr::fmt {

struct Formatted {
  std::string text;                  // the formatted script (when ok)
  std::optional<ErrorReport> error;  // why it was not formatted
  bool ok() const { return !error; }
};

// Formats a whole script. A script that the lexer or the parser refuses is
// not formatted: `error` is the report `check` gives for it (a box, or a
// fatal error such as an unclosed string). Failures of validation (an
// unknown name, a missing file) do not matter: nothing is validated.
Formatted Format(std::string_view source);

}  // namespace zvr::fmt
