#include "core/errors.h"

#include <re2/re2.h>

#include <memory>
#include <optional>
#include <unordered_map>

#include "core/output.h"
#include "core/plain_match.h"

namespace zvr {

ZvrErr NewError(std::string name, int64_t line, std::string expression, std::string description, bool aes,
                std::string hint) {
  return ZvrErr{std::move(name), line, std::move(expression), std::move(description), aes, std::move(hint)};
}

std::string BlackholeText() {
  std::string s = "You tried to divide by zero...";
  s += Italic;
  s += "A blackhole has opened nearby";
  s += Reset;
  return s;
}

// Every escape sequence comes from the palette, so with colours off the
// box is the same text without them.
std::string BoxText(const ZvrErr& e) {
  std::string s;
  s += "╭─[";
  s += Red;
  s += "Error: ";
  s += e.Name;
  s += Reset;
  s += "]────────────\n";
  s += "│ ";
  s += Turq;
  s += "Line:";
  s += Reset;
  s += ' ';
  if (e.Line != 0) {
    s += std::to_string(e.Line);
  } else {
    s += Italic;
    s += "Undetermined";
    s += ItalicOff;
  }
  s += "\n│\n│ ";
  s += Magenta;
  s += "In expression:";
  s += Reset;
  s += ' ';
  s += e.Expression;
  s += '\n';
  if (e.AES) {
    s += "│ ";
    s += UnderCyan;
    s += "*The above expression is an approximation of what you typed";
    s += Reset;
    s += '\n';
  }
  s += "│\n│ ";
  s += Blue;
  s += "Desc:";
  s += Reset;
  s += ' ';
  s += e.Description;
  s += '\n';
  if (!e.Hint.empty()) {
    s += "│ ";
    s += Green;
    s += "Hint:";
    s += Reset;
    s += ' ';
    s += e.Hint;
    s += '\n';
  }
  s += "╰────────────────────────────\n";
  s += '\n';
  return s;
}

bool printReports = true;

void ZvrErr::Throw() const {
  if (printReports) {
    out::Write(BoxText(*this));
    out::Flush();
  }
  throw ExitRequest{1, *this, {}, 0};
}

void Fatal(std::string_view message, int64_t line) {
  std::string m(message);
  if (printReports) {
    if (m.empty() || m.back() != '\n') m.push_back('\n');
    out::WriteErr(m);
  }
  throw ExitRequest{2, std::nullopt, std::string(message), line};
}

bool cmpRegEx(std::string_view find, std::string_view pattern) {
  if (std::optional<bool> plain = PlainMatch(find, pattern)) return *plain;
  static std::unordered_map<std::string, std::unique_ptr<RE2>> compiled;
  auto it = compiled.find(std::string(pattern));
  if (it == compiled.end()) {
    auto re = std::make_unique<RE2>(re2::StringPiece(pattern.data(), pattern.size()), RE2::Quiet);
    if (!re->ok()) Fatal("regexp: " + re->error());
    it = compiled.emplace(std::string(pattern), std::move(re)).first;
  }
  return RE2::PartialMatch(re2::StringPiece(find.data(), find.size()), *it->second);
}

}  // namespace zvr
