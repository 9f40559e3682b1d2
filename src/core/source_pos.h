// Where some bytes stand in a script, for tokens, names and reports.
#pragma once

#include <cstdint>

namespace zvr {

// Where a token's bytes stand in the script: the line and the byte column
// of its first byte (both 1-based, the column counted in the line as read,
// blanks and tabs included) and how many bytes it spans on that line.
// This is the true place, which can differ from Token::Line: tokens after
// a "[[[" or "/*" on the same line count on a later line for reports.
// A ";" the lexer adds at a line's end has length 0 and stands just past
// the last byte scanned. A text block stands at its "[[[" (length 3); its
// lines are those right above its closing line (the line Line names),
// usually the lines after the "[[[". Tokens the token reader decodes
// carry no position (all zero): their JSON does not hold it.
struct SourcePos {
  uint32_t line = 0;
  uint32_t column = 0;
  uint32_t length = 0;
};

}  // namespace zvr
