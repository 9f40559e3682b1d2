// Names inside tokens: the names a block condition, a repeat header, an
// arithmetic text or an element reference reads, each with the place of
// its bytes in the script. Worked out on demand from a token and the
// script's text; the stages that run a script never call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/positions.h"
#include "lexer/token.h"

namespace zvr::names {

// A name and where its bytes stand.
struct NameSpan {
  std::string name;  // as the variable tables hold it (UTF-8)
  SourcePos pos;
};

// The names an expression text reads, in order. `text` is the text the
// evaluator gets and `src` the script bytes it was made of: ScriptText
// of `src`, or with `latin1` every byte read as ISO 8859-1 (the form of a
// name token). `src` starts at `line`:`column`. Literals, operators and
// the words true, false, nil, and, or, not are no names. A text the
// evaluator would refuse yields the names before the fault.
std::vector<NameSpan> ExpressionNames(std::string_view text, std::string_view src, uint32_t line, uint32_t column,
                                      bool latin1 = false);

// The names of an if or while header's condition.
std::vector<NameSpan> ConditionNames(const Token& header, const LineIndex& lines);

// A repeat header: with `iteratorForm` (NAME -> COUNT), the iterator it
// declares and the names its count reads; otherwise the names of the
// whole header text, which is the count.
struct RepeatNames {
  std::optional<NameSpan> iterator;
  std::vector<NameSpan> count;
};
RepeatNames RepeatHeaderNames(const Token& header, bool iteratorForm, const LineIndex& lines);

// A name token as a whole ("x"), or the names of the element reference it
// spells ("xs[i]": xs and i).
std::vector<NameSpan> NameTokenNames(const Token& t, const LineIndex& lines);

// The names an arithmetic (MATH) token reads.
std::vector<NameSpan> MathNames(const Token& t, const LineIndex& lines);

// The text between a quoted literal's quotes (a STRING or CHAR token),
// standing for itself: where a quoted piece is taken for a name.
std::optional<NameSpan> QuotedText(const Token& t, const LineIndex& lines);

// The names of an element reference written in quotes ("xs[0]"), which
// some statements evaluate all the same.
std::vector<NameSpan> QuotedReferenceNames(const Token& t, const LineIndex& lines);

}  // namespace zvr::names
