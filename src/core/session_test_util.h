// For unit tests: the session the stages under test share, made afresh by
// each test, and reports drawn the way the command line draws them.
#pragma once

#include <memory>
#include <string>

#include "core/colour.h"
#include "core/errors.h"
#include "core/session.h"

namespace zvr::testing_util {

inline std::unique_ptr<Session>& HeldSession() {
  static std::unique_ptr<Session> held;
  return held;
}

// The current test's session (made on first use).
inline Session& TestSession() {
  std::unique_ptr<Session>& s = HeldSession();
  if (!s) s = std::make_unique<Session>();
  return *s;
}

// Starts a new session: no variables, flags clear, no confinement.
inline void FreshSession() { HeldSession() = std::make_unique<Session>(); }

// Appends what the command line shows for `e` (in colour) to `out` and
// `err`.
inline void DrawInto(const ErrorReport& e, std::string& out, std::string& err) {
  DrawnReport d = Draw(e, kColourPalette);
  out += d.out;
  err += d.err;
}

}  // namespace zvr::testing_util
