// The lexer: a script's text to tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"
#include "lexer/warnings.h"

namespace zvr {

// Reads the script at `path` ("-": standard input, to its end), checking
// every line against the line limit before anything is scanned. An
// unreadable file or a line over 65,536 bytes with its line end is fatal.
std::string ReadScript(const std::string& path);

// The lexer: scans a whole script text into tokens (no file access).
// Warnings found are added to `warnings` when given (also those found
// before an error ends the stage). A script error ends the stage with a
// box (status 1); an unclosed string or a line over
// 65,536 bytes with its line end is fatal (status 2). A first line that
// starts with "#!" is a comment, so a script can be run as a command.
std::vector<Token> Scan(std::string_view source, Warnings* warnings = nullptr);

}  // namespace zvr
