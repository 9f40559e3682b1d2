// The diagnostics of a text: the lexer, parser and validator run on it in
// memory with reports turned into data instead of printed.
#include <cctype>
#include <exception>
#include <optional>

#include "core/errors.h"
#include "core/output.h"
#include "core/state.h"
#include "lexer/lexer.h"
#include "lsp/lsp.h"
#include "parser/parser.h"
#include "validator/validator.h"

namespace zvr::lsp {
namespace {

// Sets up the process for one check and puts everything back after it:
// fresh tables, no printing (standard output is the protocol's channel;
// anything a stage still writes is caught and dropped), and the file rules
// of the editor's document.
class CheckScope {
 public:
  CheckScope(const std::string& baseDir, ReadCache& reads) : savedConfinement_(confinement), savedPrint_(printReports) {
    ResetState();
    printReports = false;
    confinement.baseDir = baseDir;
    confinement.readCache = &reads;
    out::SetCapture(&dropped_, &dropped_);
  }
  ~CheckScope() {
    out::SetCapture(nullptr);
    printReports = savedPrint_;
    confinement = savedConfinement_;
    ResetState();  // the validator's table is not needed until the next check
  }
  CheckScope(const CheckScope&) = delete;
  CheckScope& operator=(const CheckScope&) = delete;

 private:
  Confinement savedConfinement_;
  bool savedPrint_;
  std::string dropped_;
};

std::string TrimmedEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

Diagnostic FromExit(const ExitRequest& e) {
  if (e.box) return {e.box->Line, kError, StripEscapes(e.box->Name + ": " + e.box->Description)};
  std::string text = TrimmedEnd(StripEscapes(e.message));
  if (text.empty()) text = "the check ended without a report (status " + std::to_string(e.status) + ")";
  return {e.line, kError, std::move(text)};
}

}  // namespace

std::string StripEscapes(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\033') {
      s += text[i];
      continue;
    }
    // ESC [ parameters, then one final byte from @ to ~.
    if (i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() && !(text[j] >= '@' && text[j] <= '~')) ++j;
      i = j;
    }
  }
  return s;
}

Diagnostic FromWarning(std::string_view text) {
  constexpr std::string_view head = "warning: line ";
  Diagnostic d{0, kWarning, StripEscapes(text)};
  if (!text.starts_with(head)) return d;
  size_t i = head.size();
  int64_t line = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && line < (int64_t{1} << 40); ++i)
    line = line * 10 + (text[i] - '0');
  if (i == head.size() || text.substr(i, 2) != ": ") return d;
  return {line, kWarning, StripEscapes(text.substr(i + 2))};
}

std::vector<Diagnostic> Analyze(std::string_view text, const std::string& baseDir, ReadCache* reads) {
  // Warnings the stages return go first (FromWarning), then the error.
  std::vector<Diagnostic> diags;
  ReadCache own;
  ReadCache& files = reads ? *reads : own;
  files.BeginCheck();
  CheckScope scope(baseDir, files);
  Warnings warnings;
  std::optional<Diagnostic> error;
  try {
    // The values the stages see are those of a run, which hands over
    // what its cache files read back as.
    std::vector<Token> tokens = Scan(WithoutBom(text), &warnings);
    AsReadBack(tokens);
    NodeList nodes = ParseTokens(tokens, &warnings);
    AsReadBack(nodes);
    ValidateTree(nodes);
  } catch (const ExitRequest& e) {
    error = FromExit(e);
  } catch (const std::exception& e) {
    // Running out of memory on a huge text: the check fails, the server stays.
    error = Diagnostic{0, kError, std::string("fatal error: ") + e.what()};
  }
  files.EndCheck();
  for (const std::string& w : warnings.texts) diags.push_back(FromWarning(w));
  if (error) diags.push_back(std::move(*error));
  return diags;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FolderOfUri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size()) return {};
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return {};
  std::string_view rest = uri.substr(scheme.size());
  // file://host/path: only the path names the file here.
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return {};
  rest = rest.substr(slash);
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    int hi = 0, lo = 0;
    if (rest[i] == '%' && i + 2 < rest.size() && (hi = HexDigit(rest[i + 1])) >= 0 &&
        (lo = HexDigit(rest[i + 2])) >= 0) {
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      path += rest[i];
    }
  }
  size_t last = path.rfind('/');
  return last == 0 ? "/" : path.substr(0, last);
}

}  // namespace zvr::lsp
