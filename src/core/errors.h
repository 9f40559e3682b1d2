// The error box, fatal errors and the pattern test shared by every stage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/colour.h"

namespace zvr {

// The shared hint text.
inline constexpr std::string_view typemismatch = "Check your code, and make sure to use the right conversions";

struct ZvrErr {
  std::string Name;
  int64_t Line = 0;
  std::string Expression;
  std::string Description;
  bool AES = false;
  std::string Hint;

  // Prints the box to standard output and ends the run with status 1.
  [[noreturn]] void Throw() const;
};

// Thrown to end the run: Throw and Check print what they must, then unwind
// to main, which flushes standard output and exits with `status`. It also
// carries what ended the run, for a caller that reports it its own way
// (the language server, which turns printing off).
struct ExitRequest {
  int status;
  std::optional<ZvrErr> box;  // a script error's box
  std::string message;        // a fatal error's text, or the evaluator's message
  int64_t line = 0;           // the script line of a fatal error or evaluator message; 0: unknown
};

// Whether Throw, Fatal and the validator's evaluator stop print their
// report before unwinding. The program always prints; the language server
// turns it off while it checks a text.
extern bool printReports;

ZvrErr NewError(std::string name, int64_t line, std::string expression, std::string description, bool aes,
                std::string hint);

// The description of a division by zero, its second sentence in italics.
std::string BlackholeText();

// The box exactly as Throw prints it, the trailing empty line included.
std::string BoxText(const ZvrErr& e);

// A fatal error of the environment: the message on standard error, exit 2.
// `line` is the script line it arose at, where one is known.
[[noreturn]] void Fatal(std::string_view message, int64_t line = 0);

// Ends the run with a fatal error when `err` holds one.
inline void Check(const std::optional<std::string>& err) {
  if (err) Fatal(*err);
}

// Whether `pattern` (RE2 syntax) matches anywhere in `find`. Each pattern
// is compiled once and kept; a pattern that fails to compile is fatal.
bool cmpRegEx(std::string_view find, std::string_view pattern);

}  // namespace zvr
