// Helpers for the validator's unit tests: run a check with captured
// output, and the error box as the user sees it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/output.h"
#include "core/session.h"
#include "core/session_test_util.h"

namespace zvr::testing_util {

struct Outcome {
  std::string out;
  std::string err;
  int status = 0;  // 0 when the check returned
};

// Runs `f` with standard output and error captured; an ended run gives its
// exit status.
inline Outcome Capture(const std::function<void()>& f) {
  Outcome o;
  out::SetCapture(&o.out, &o.err);
  try {
    f();
  } catch (const ErrorReport& e) {
    testing_util::DrawInto(e, o.out, o.err);
    o.status = e.status;
  }
  out::SetCapture(nullptr);
  return o;
}

// The error box, written out piece by piece as the user sees it (with the
// approximation note unless `aes` is false).
inline std::string Box(std::string_view name, int line, std::string_view expression, std::string_view desc,
                       std::string_view hint = "", bool aes = true) {
  std::string s = "╭─[\033[31mError: " + std::string(name) + "\033[0m]────────────\n";
  s += "│ \033[1;96mLine:\033[0m " + std::to_string(line) + "\n";
  s += "│\n";
  s += "│ \033[0;35mIn expression:\033[0m " + std::string(expression) + "\n";
  if (aes) s += "│ \033[4;36m*The above expression is an approximation of what you typed\033[0m\n";
  s += "│\n";
  s += "│ \033[0;34mDesc:\033[0m " + std::string(desc) + "\n";
  if (!hint.empty()) s += "│ \033[1;92mHint:\033[0m " + std::string(hint) + "\n";
  s += "╰────────────────────────────\n\n";
  return s;
}

inline constexpr std::string_view kRed = "\033[31m";
inline constexpr std::string_view kReset = "\033[0m";
inline constexpr std::string_view kConvHint = "Check your code, and make sure to use the right conversions";

}  // namespace zvr::testing_util
