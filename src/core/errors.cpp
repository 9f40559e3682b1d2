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
    s += "\033[3mUndetermined\033[23m";
  }
  s += "\n│\n";
  s += "│ \033[0;35mIn expression:\033[0m ";
  s += e.Expression;
  s += '\n';
  if (e.AES) s += "│ \033[4;36m*The above expression is an approximation of what you typed\033[0m\n";
  s += "│\n│ \033[0;34mDesc:\033[0m ";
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

void ZvrErr::Throw() const {
  out::Write(BoxText(*this));
  out::Flush();
  throw ExitRequest{1};
}

void Fatal(std::string_view message) {
  std::string m(message);
  if (m.empty() || m.back() != '\n') m.push_back('\n');
  out::WriteErr(m);
  throw ExitRequest{2};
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
