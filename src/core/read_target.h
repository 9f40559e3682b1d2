// What a check knows of a file that read() names before any statement
// runs. The validator records it as the text the variable will hold; the
// run reads the file again, once, when the declaration runs.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <map>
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

// The read() targets of one document in an editor, which is checked again
// on every change: each file is read at most once until it changes (its
// size, times or identity), only a bounded prefix of it is ever held, and
// one check takes a bounded amount of file text in all.
class ReadCache {
 public:
  // A regular file longer than this reads as an empty text (its content
  // is as unknown as a pipe's), without being read.
  static constexpr size_t kFileLimit = size_t{1} << 20;
  // Past this much file text in one check, further targets read as empty.
  static constexpr size_t kCheckLimit = size_t{16} << 20;

  // As ReadTargetText, within the limits above.
  std::optional<std::string> Read(const std::string& path, std::string& error);

  // Around each check: files the check did not read are dropped after it.
  void BeginCheck();
  void EndCheck();

 private:
  struct Entry {
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime, ctime;
    bool known;        // false: not a regular file any more, or longer than kFileLimit
    std::string text;  // when known
    bool used = true;
  };
  std::map<std::string, Entry, std::less<>> entries_;
  size_t taken_ = 0;
};

}  // namespace zvr
