/*
 * Reads whole files and writes whole buffers over raw descriptors. ReadFile tries one read sized
 * to a regular file's length plus a byte, and hands anything else (a pipe, a device, a size of
 * zero, a short or long first read) to ReadRest, which keeps what was already read. ReadRest reads
 * 64 KiB at a time, checking the limit before each append and growing the string through
 * ReserveFor. WriteAll loops until every byte is taken, retrying after EINTR.
 */
#include "core/io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace zvr::io {

void Await(int fd, short events) {
  struct pollfd p {};
  p.fd = fd;
  p.events = events;
  ::poll(&p, 1, -1);  // any outcome: the caller's next try tells
}

std::string ReadTooBig(const std::string& path) {
  return "read " + path + ": file too big: read() takes at most " + std::to_string(kMaxReadText >> 20) + " MiB";
}

void ReserveFor(std::string& s, size_t more) {
  size_t need = s.size() + more;
  if (need <= s.capacity()) return;
  // A string of 70000 bytes needing room gets 131072; small strings get at least 65536.
  s.reserve(std::max(std::bit_ceil(need), size_t{1} << 16));
}

ReadEnd ReadRest(int fd, const std::string& path, std::string& data, std::string& error, size_t limit) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        Await(fd, POLLIN);
        continue;
      }
      error = "read " + path + ": " + std::strerror(errno);
      return ReadEnd::Failed;
    }
    if (n == 0) return ReadEnd::Done;
    size_t got = static_cast<size_t>(n);
    // Subtracting from the limit, instead of adding to the size, cannot overflow with the SIZE_MAX
    // default. Nothing from this read is appended once it would pass the limit.
    if (got > limit || data.size() > limit - got) return ReadEnd::TooBig;
    ReserveFor(data, got);
    data.append(buf, got);
  }
}

std::optional<std::string> ReadFile(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "open " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string data;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<uint64_t>(st.st_size) > kMaxReadText) {
      ::close(fd);
      error = ReadTooBig(path);
      return std::nullopt;
    }
    // One call for the whole file: asking for a byte more than its size
    // and getting exactly the size is its end.
    const size_t size = static_cast<size_t>(st.st_size);
    data.resize(size + 1);
    ssize_t n;
    do n = ::read(fd, data.data(), size + 1);
    while (n < 0 && errno == EINTR);
    // A read past the expected size means the file grew; that text is kept and ReadRest goes on
    // from there. A failed read leaves the string empty.
    data.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (n == static_cast<ssize_t>(size)) {
      ::close(fd);
      return data;
    }
    if (n < 0) {
      error = "read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
  }
  ReadEnd end = ReadRest(fd, path, data, error, kMaxReadText);
  ::close(fd);
  if (end == ReadEnd::TooBig) error = ReadTooBig(path);
  if (end != ReadEnd::Done) return std::nullopt;
  return data;
}

bool WriteAll(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    // A negative offset writes at the descriptor's own position; pwrite leaves that position
    // alone.
    ssize_t n = offset < 0 ? ::write(fd, data.data(), data.size()) : ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing becomes EIO, so the loop cannot spin and the caller still finds
    // errno set.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
    if (offset >= 0) offset += n;
  }
  return true;
}

}  // namespace zvr::io
