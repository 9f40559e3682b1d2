// Columns for editors and reports: byte offsets to UTF-16 code units and
// back (the language server's positions count those), and where an
// offending text stands on a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lexer/positions.h"

namespace zvr::names {

// The UTF-16 code units before byte `offset` (0-based) of `line`: two for a
// four-byte UTF-8 character, one for any other character, and one for a
// byte that is not part of valid UTF-8 (an editor shows it as one
// replacement character). An offset past the line counts the whole line.
uint32_t ByteToUtf16(std::string_view line, uint32_t offset);

// The byte offset (0-based) at which UTF-16 offset `units` falls in `line`.
// An offset inside a character (between the two units of a pair) gives
// that character's start; one past the line gives the line's size.
uint32_t Utf16ToByte(std::string_view line, uint32_t units);

// Where `text` (an unknown name, a bad value: UTF-8, as a report shows
// it) stands on line `line`: as a whole word outside double quotes if it
// stands so, else as a whole word, else anywhere; the leftmost of the
// best. A script in Latin-1 is searched as the lexer reads it. nullopt
// when the text is empty or not on that line.
std::optional<SourcePos> FindOnLine(const LineIndex& lines, uint32_t line, std::string_view text);

}  // namespace zvr::names
