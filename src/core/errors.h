// Errors as data: the error box, the evaluator's message and fatal errors
// of the environment are reports that unwind to the host that started the
// stage; nothing is printed where they are raised. One renderer draws them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/colour.h"
#include "core/source_pos.h"

namespace zvr {

// The shared hint text.
inline constexpr std::string_view typemismatch = "Check your code, and make sure to use the right conversions";

struct ZvrErr {
  std::string Name;
  int64_t Line = 0;
  Styled Expression;
  Styled Description;
  bool AES = false;
  Styled Hint;

  // Ends the stage with this box (status 1). `token` is the offending
  // text when the raise site knows it, `pos` where its bytes stand when
  // it knows that too (ErrorReport).
  [[noreturn]] void Throw(std::string token = {}, SourcePos pos = {}) const;
};

enum class ReportKind : uint8_t {
  Box,          // an error box on standard output, status 1
  Message,      // the evaluator's message on standard output, status 1
  Fatal,        // a failure of the environment on standard error, status 2
  Interrupted,  // the host asked the run to stop, status 1
};

// What ended a stage. Thrown by the raise site and caught by the host,
// which draws it (Draw) or turns it into a diagnostic.
struct ErrorReport {
  int status = 2;
  ReportKind kind = ReportKind::Fatal;
  std::optional<ZvrErr> box;
  std::string message;  // plain text: the fatal error's or the evaluator's message
  Styled drawn;         // Message: exactly what standard output shows
  int64_t line = 0;     // the script line; 0: unknown
  // The offending text (an unknown name, a bad value) when the raise site
  // knows it; hosts locate it on `line` for a column.
  std::string token;
  // Where the offending bytes stand, when the raise site holds their token
  // (the lexer's and the parser's reports); all zero otherwise.
  SourcePos pos;
  // The text ended before the statement or block did (what the parser
  // needed next lies past the end): more lines may complete it.
  bool endOfInput = false;

  // The text of a diagnostic: the box's name and description, or the
  // message.
  std::string Summary() const;
};

ZvrErr NewError(std::string name, int64_t line, Styled expression, Styled description, bool aes, Styled hint);

// The description of a division by zero, its second sentence in italics.
Styled BlackholeText();

// The box, the trailing empty line included, drawn with `p`.
std::string BoxText(const ZvrErr& e, const Palette& p);

// What a host writes for a report: `out` to standard output, `err` to
// standard error.
struct DrawnReport {
  std::string out;
  std::string err;
};
DrawnReport Draw(const ErrorReport& r, const Palette& p);

// A fatal error of the environment (status 2). `line` is the script line
// it arose at, where one is known.
[[noreturn]] void Fatal(std::string_view message, int64_t line = 0);

// Whether `pattern` (RE2 syntax) matches anywhere in `find`. Each pattern
// is compiled once and kept; a pattern that fails to compile is fatal.
bool cmpRegEx(std::string_view find, std::string_view pattern);

}  // namespace zvr
