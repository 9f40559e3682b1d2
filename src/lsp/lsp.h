// The language server: the Language Server Protocol over a byte stream
// (JSON-RPC with Content-Length framing) and the diagnostics it publishes,
// found by the lexer, parser and validator on the text in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/read_target.h"

namespace zvr::lsp {

inline constexpr int kError = 1;
inline constexpr int kWarning = 2;
inline constexpr int kInformation = 3;

struct Diagnostic {
  int64_t line = 0;  // the script line, 1-based; 0 when not known
  int severity = kError;
  std::string message;  // plain text, no escape sequences
};

// What the stages report for a script text, in order: at most one error
// (a box, the evaluator's message or a fatal error) ends the list. Nothing
// runs and no file is written; read() and del() targets resolve against
// `baseDir` (the working directory when empty), and a read() target is
// read through `reads` (one for the check alone when null): within its
// limits, and never when it is not a regular file (core/read_target.h).
// `pathAllowed`, when set, confines the files the check may look at (a
// refused path names nothing).
std::vector<Diagnostic> Analyze(std::string_view text, const std::string& baseDir, ReadCache* reads = nullptr,
                                bool (*pathAllowed)(std::string_view) = nullptr);

// The folder of a file: URI, percent-decoded; empty for any other URI.
std::string FolderOfUri(std::string_view uri);

// The connection. `read` fills up to `n` bytes and returns how many, 0 at
// the end of input; `write` sends bytes and says whether they went out;
// `log` takes a line for standard error.
struct Io {
  std::function<size_t(char* buf, size_t n)> read;
  std::function<bool(std::string_view bytes)> write;
  std::function<void(std::string_view line)> log;
  // Confines the files the checks may look at (harnesses); none: any.
  bool (*pathAllowed)(std::string_view path) = nullptr;
};

// A message body may hold at most this many bytes.
inline constexpr size_t kMaxBody = size_t{64} << 20;

// Serves until the client sends exit or the input ends, and returns the
// exit status: 0 after a shutdown request, 1 without one, and 1 when the
// input breaks the framing beyond repair (a body over kMaxBody).
int Serve(const Io& io);

// Serve over standard input and output, messages on standard error.
int ServeStdio();

}  // namespace zvr::lsp
