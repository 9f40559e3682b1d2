// Where a report is about in its script: the place editors mark and the
// engine's diagnostics give.
#pragma once

#include <optional>

#include "core/errors.h"
#include "core/source_pos.h"
#include "lexer/positions.h"

namespace zvr {

// The bytes of `lines`' script that report `r` is about: the place its
// raise site gave, else its offending text, else the part its box's
// expression shows in red, found on the report's line. nullopt when none
// of them stands there (the whole line is meant).
std::optional<SourcePos> LocateReport(const LineIndex& lines, const ErrorReport& r);

}  // namespace zvr
