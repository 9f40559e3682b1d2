/*
 * Builds and draws the reports that end a stage. Throw turns a ZvrErr into a Box report and Fatal
 * builds an environment failure; both are thrown as ErrorReport. The host hands the caught report
 * to Draw, which chooses the box, the rendered message or a line for standard error by its kind.
 * cmpRegEx tries PlainMatch first, then an RE2 compiled once per pattern.
 */
#include "core/errors.h"

#include <re2/re2.h>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/plain_match.h"

namespace zvr {

ZvrErr NewError(std::string name, int64_t line, Styled expression, Styled description, bool aes, Styled hint) {
  return ZvrErr{std::move(name), line, std::move(expression), std::move(description), aes, std::move(hint)};
}

Styled BlackholeText() { return Cat("You tried to divide by zero...", Italic, "A blackhole has opened nearby", Reset); }

// Every sequence comes from `p`, so kPlainPalette gives the same box with empty sequences; the
// expression, description and hint are drawn with the same palette.
std::string BoxText(const ZvrErr& e, const Palette& p) {
  std::string s;
  s += "╭─[";
  s += p[Red];
  s += "Error: ";
  s += e.Name;
  s += p[Reset];
  s += "]────────────\n";
  s += "│ ";
  s += p[Turq];
  s += "Line:";
  s += p[Reset];
  s += ' ';
  if (e.Line != 0) {
    s += std::to_string(e.Line);
  } else {
    s += p[Italic];
    s += "Undetermined";
    s += p[ItalicOff];
  }
  s += "\n│\n│ ";
  s += p[Magenta];
  s += "In expression:";
  s += p[Reset];
  s += ' ';
  s += e.Expression.Render(p);
  s += '\n';
  if (e.AES) {
    s += "│ ";
    s += p[UnderCyan];
    s += "*The above expression is an approximation of what you typed";
    s += p[Reset];
    s += '\n';
  }
  s += "│\n│ ";
  s += p[Blue];
  s += "Desc:";
  s += p[Reset];
  s += ' ';
  s += e.Description.Render(p);
  s += '\n';
  if (!e.Hint.empty()) {
    s += "│ ";
    s += p[Green];
    s += "Hint:";
    s += p[Reset];
    s += ' ';
    s += e.Hint.Render(p);
    s += '\n';
  }
  s += "╰────────────────────────────\n";
  // An empty line follows the box, so it ends in two newlines.
  s += '\n';
  return s;
}

std::string ErrorReport::Summary() const {
  // Only the description's plain text is used, so its style marks never reach a diagnostic.
  if (box) return box->Name + ": " + box->Description.text;
  return message;
}

DrawnReport Draw(const ErrorReport& r, const Palette& p) {
  DrawnReport d;
  switch (r.kind) {
    case ReportKind::Box:
      if (r.box) d.out = BoxText(*r.box, p);
      break;
    case ReportKind::Message: d.out = r.drawn.Render(p); break;
    case ReportKind::Fatal:
    case ReportKind::Interrupted:
      // An empty message was already told (a failure to write standard
      // output names itself where it happens).
      if (!r.message.empty()) {
        d.err = r.message;
        // A message already ending in a newline gets no second one.
        if (d.err.back() != '\n') d.err.push_back('\n');
      }
      break;
  }
  return d;
}

void ZvrErr::Throw(std::string token, SourcePos pos) const {
  ErrorReport r;
  r.status = 1;
  r.kind = ReportKind::Box;
  r.line = Line;
  r.box = *this;
  r.token = std::move(token);
  r.pos = pos;
  throw r;
}

// The report keeps its defaults, status 2 and kind Fatal, which Draw sends to standard error.
void Fatal(std::string_view message, int64_t line) {
  ErrorReport r;
  r.message = std::string(message);
  r.line = line;
  throw r;
}

bool cmpRegEx(std::string_view find, std::string_view pattern) {
  if (std::optional<bool> plain = PlainMatch(find, pattern)) return *plain;
  // Engines on several threads share the compiled patterns.
  static std::mutex lock;
  static std::unordered_map<std::string, std::unique_ptr<RE2>> compiled;
  std::lock_guard<std::mutex> held(lock);
  auto it = compiled.find(std::string(pattern));
  if (it == compiled.end()) {
    auto re = std::make_unique<RE2>(re2::StringPiece(pattern.data(), pattern.size()), RE2::Quiet);
    // Fatal throws while the lock is held; lock_guard releases it during unwinding, and the failed
    // pattern is not stored.
    if (!re->ok()) Fatal("regexp: " + re->error());
    it = compiled.emplace(std::string(pattern), std::move(re)).first;
  }
  // PartialMatch searches anywhere in `find`; only anchors written in the pattern tie it to an
  // end.
  return RE2::PartialMatch(re2::StringPiece(find.data(), find.size()), *it->second);
}

}  // namespace zvr
