// The diagnostics of a text: the front end runs on it in memory, in a
// session of its own, and its warnings and first error are data.
#include <cctype>
#include <exception>
#include <optional>

#include "core/errors.h"
#include "core/session.h"
#include "engine/front.h"
#include "lsp/lsp.h"

namespace zvr::lsp {

std::vector<Diagnostic> Analyze(std::string_view text, const std::string& baseDir, ReadCache* reads,
                                bool (*pathAllowed)(std::string_view)) {
  // Warnings go first, then the error.
  std::vector<Diagnostic> diags;
  ReadCache own;
  ReadCache& files = reads ? *reads : own;
  files.BeginCheck();
  // Nothing runs, so nothing is printed; the session's files are those of
  // the editor's document, read within the cache's limits.
  Session s;
  std::string dropped;
  StringOutput output(&dropped);
  s.out = &output;
  s.confinement.baseDir = baseDir;
  s.confinement.readCache = &files;
  s.confinement.pathAllowed = pathAllowed;
  std::optional<Diagnostic> error;
  Compiled c;
  try {
    c = Compile(text, s);
  } catch (const std::exception& e) {
    // Running out of memory on a huge text: the check fails, the server stays.
    error = Diagnostic{0, kError, std::string("fatal error: ") + e.what()};
  }
  files.EndCheck();
  for (const Warning& w : c.warnings) diags.push_back({w.line, kWarning, w.text});
  if (c.error) {
    std::string message = c.error->Summary();
    if (message.empty()) message = "the check ended without a report (status " + std::to_string(c.error->status) + ")";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
      message.pop_back();
    error = Diagnostic{c.error->line, kError, std::move(message)};
  }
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
