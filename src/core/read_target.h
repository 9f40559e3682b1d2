// What a check knows of a file that read() names before any statement
// runs. The validator records it as the text the variable will hold; the
// run reads the file again, once, when the declaration runs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zvr {

// The most one read() takes of a file: 512 MiB.
inline constexpr size_t kMaxReadText = size_t{512} << 20;

// The text of `path` as the validator sees it. Only a regular file is
// opened: a pipe, a FIFO or a device is never opened before the run, so
// its data stays for the run and opening a device has no side effect. Such
// a file, and a regular file longer than `limit` bytes, reads as an empty
// text, standing for content that cannot be known before the run. A
// directory, which no run can read, gives nullopt with `error` set as the
// run's read would set it; so does a file that cannot be opened or read.
std::optional<std::string> ReadTargetText(const std::string& path, size_t limit, std::string& error);

}  // namespace zvr
