/*
 * Reads the files that read() names, for the validator. Peek stats a path and opens it only when
 * it is a regular file within a byte limit, and ReadTargetText turns the outcome into text, an
 * empty text for content that cannot be known, or nullopt with an error. ReadCache keeps one entry
 * per path and reads a file again only when its device, inode, size, mtime or ctime changed. Calls
 * go BeginCheck, then Read for each target, then EndCheck, which drops entries that no Read of
 * that check touched.
 */
#include "core/read_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/io.h"

namespace zvr {
namespace {

enum class Got { Text, Unknown, TooBig, Failed };

// Stats `path` and reads it only when it is a regular file of at most
// `limit` bytes; `st` describes what was read.
Got Peek(const std::string& path, size_t limit, struct stat& st, std::string& text, std::string& error) {
  if (::stat(path.c_str(), &st) != 0) {
    error = "open " + path + ": " + std::strerror(errno);
    return Got::Failed;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "read " + path + ": " + std::strerror(EISDIR);
    return Got::Failed;
  }
  if (!S_ISREG(st.st_mode)) return Got::Unknown;
  // This size comes from the stat before the open; the limit is passed to ReadRest as well, and
  // its TooBig result is mapped below.
  if (static_cast<uint64_t>(st.st_size) > limit) return Got::TooBig;
  // Without blocking: should a FIFO take the file's place after the stat,
  // the open neither waits for a writer nor takes its data.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "open " + path + ": " + std::strerror(errno);
    return Got::Failed;
  }
  // fstat on the open descriptor rewrites `st`, so what the cache stores describes the file
  // actually read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Got::Unknown;
  }
  text.clear();
  text.reserve(static_cast<size_t>(st.st_size));
  io::ReadEnd end = io::ReadRest(fd, path, text, error, limit);
  ::close(fd);
  if (end == io::ReadEnd::Failed) return Got::Failed;
  return end == io::ReadEnd::TooBig ? Got::TooBig : Got::Text;
}

}  // namespace

std::optional<std::string> ReadTargetText(const std::string& path, std::string& error) {
  struct stat st {};
  std::string text;
  switch (Peek(path, io::kMaxReadText, st, text, error)) {
    case Got::Text: return text;
    // Content that cannot be known before the run is an empty text, not an error.
    case Got::Unknown: return std::string();
    case Got::TooBig: error = io::ReadTooBig(path); return std::nullopt;
    case Got::Failed: return std::nullopt;
  }
  return std::nullopt;
}

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::optional<std::string> ReadCache::Read(const std::string& path, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = "open " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "read " + path + ": " + std::strerror(EISDIR);
    return std::nullopt;
  }
  // Returns without touching the cache, so any older entry for this path stays unused and EndCheck
  // drops it.
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kFileLimit) return std::string();
  auto it = entries_.find(path);
  if (it == entries_.end() || it->second.dev != st.st_dev || it->second.ino != st.st_ino ||
      it->second.size != st.st_size || !SameTime(it->second.mtime, st.st_mtim) ||
      !SameTime(it->second.ctime, st.st_ctim)) {
    // Read now; what is kept is described by the open file's own status.
    std::string text;
    Got got = Peek(path, kFileLimit, st, text, error);
    if (got == Got::Failed) return std::nullopt;
    // A file that turns out too big or not regular is still stored, with known false, so it is not
    // read again until it changes.
    if (got != Got::Text) text.clear();
    Entry e{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, got == Got::Text, std::move(text)};
    it = entries_.insert_or_assign(path, std::move(e)).first;
  }
  Entry& e = it->second;
  e.used = true;
  // The check cannot underflow, because taken_ grows only by sizes that fit. With taken_ at 15.5
  // MiB, a 1 MiB text does not fit in the remaining 0.5 MiB and reads as empty, though its entry
  // stays.
  if (!e.known || e.text.size() > kCheckLimit - taken_) return std::string();
  taken_ += e.text.size();
  return e.text;
}

void ReadCache::BeginCheck() {
  taken_ = 0;
  for (auto& [path, e] : entries_) e.used = false;
}

void ReadCache::EndCheck() {
  std::erase_if(entries_, [](const auto& kv) { return !kv.second.used; });
}

}  // namespace zvr
