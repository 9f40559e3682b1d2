// What a check knows of a file that read() names before any statement
// runs. The validator records it as the text the variable will hold; the
// run reads the file again, once, when the declaration runs.
#pragma once

#include <optional>
#include <string>

namespace zvr {

// The text of `path` as the validator sees it. Only a regular file is
// opened: a pipe, a FIFO or a device is never opened before the run, so
// its data stays for the run and opening a device has no side effect. Such
// a file reads as an empty text, standing for content that cannot be
// known before the run. Nullopt, with `error` set as the run's read would
// set it, for a directory (which no run can read), a regular file larger
// than a read() takes (io::kMaxReadText), and a file that cannot be opened
// or read.
std::optional<std::string> ReadTargetText(const std::string& path, std::string& error);

}  // namespace zvr
