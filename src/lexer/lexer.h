// The lexer: a script's text to tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"
#include "lexer/token_run.h"
#include "lexer/warnings.h"

namespace zvr {

// The UTF-8 byte-order mark that some editors write at the start of a
// file. A script that starts with it is read without it: its lines and
// tokens are those of the text after it.
inline constexpr std::string_view kBom = "\xEF\xBB\xBF";
std::string_view WithoutBom(std::string_view text);

// The most a script may hold: 512 MiB.
inline constexpr size_t kMaxScriptBytes = size_t{512} << 20;

// Reads the script at `path` ("-": standard input, to its end), checking
// every line against the line limit before anything is scanned. An
// unreadable file, a line over 65,536 bytes with its line end, or a
// script over kMaxScriptBytes is fatal; reading stops at the first byte
// past a limit. A byte-order mark at the start is dropped.
std::string ReadScript(const std::string& path);

// The lexer: scans a whole script text into tokens (no file access).
// Warnings found are added to `warnings` when given (also those found
// before an error ends the stage). A script error ends the stage with a
// box (status 1); an unclosed string or a line over
// 65,536 bytes with its line end is fatal (status 2). A first line that
// starts with "#!" is a comment, so a script can be run as a command.
std::vector<Token> Scan(std::string_view source, Warnings* warnings = nullptr);
// Scan, giving the tokens as a run in pieces (for a parser that gives
// them back as it goes).
TokenRun ScanRun(std::string_view source, Warnings* warnings = nullptr);
// The same into an empty run of the caller's, whose onPieceFull, when set,
// gets each full piece while the scan goes on (the last piece ends with
// the scan). The run outlives a failed scan, for whoever holds its pieces.
void ScanRunInto(std::string_view source, Warnings* warnings, TokenRun& run);

}  // namespace zvr
