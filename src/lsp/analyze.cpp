// The diagnostics of a text: the front end runs on it in memory, in a
// session of its own, and its warnings and first error are data.
#include <cctype>
#include <exception>
#include <optional>

#include "core/errors.h"
#include "core/session.h"
#include "engine/front.h"
#include "engine/locate.h"
#include "lsp/check.h"
#include "lsp/lsp.h"

namespace zvr::lsp {

Checked Check(std::string_view text, const std::string& baseDir, ReadCache* reads,
              bool (*pathAllowed)(std::string_view), bool forNames) {
  Checked r;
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
  FrontOptions o;
  if (forNames) {
    o.keepTokens = true;
    o.ranges = &r.ranges;
  }
  std::optional<Diagnostic> error;
  try {
    r.c = CompileScript(text, s, o);
  } catch (const std::exception& e) {
    // Running out of memory on a huge text: the check fails, the server stays.
    r.c = Compiled{};
    error = Diagnostic{0, kError, std::string("fatal error: ") + e.what(), {}};
  }
  files.EndCheck();
  // Warnings go first, then the error.
  for (const Warning& w : r.c.warnings) {
    Diagnostic d{w.line, kWarning, w.text, {}};
    if (w.column > 0 && w.line > 0)
      d.pos =
          SourcePos{static_cast<uint32_t>(w.line), static_cast<uint32_t>(w.column), static_cast<uint32_t>(w.length)};
    r.diagnostics.push_back(std::move(d));
  }
  if (r.c.error) {
    const ErrorReport& e = *r.c.error;
    std::string message = e.Summary();
    if (message.empty()) message = "the check ended without a report (status " + std::to_string(e.status) + ")";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
      message.pop_back();
    error = Diagnostic{e.line, kError, std::move(message), {}};
    if (std::optional<SourcePos> at = LocateReport(LineIndex(text), e)) {
      error->line = at->line;
      error->pos = *at;
    }
  }
  if (error) r.diagnostics.push_back(std::move(*error));
  if (forNames) r.validated = std::move(s.ValidatorVariables);
  return r;
}

std::vector<Diagnostic> Analyze(std::string_view text, const std::string& baseDir, ReadCache* reads,
                                bool (*pathAllowed)(std::string_view)) {
  return Check(text, baseDir, reads, pathAllowed, false).diagnostics;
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
