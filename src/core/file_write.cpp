#include "core/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/io.h"

namespace zvr {
namespace {

std::optional<FileFailure> Failed(const char* what, int fd) {
  int e = errno;
  if (fd >= 0) ::close(fd);
  return FileFailure{what, e};
}

std::optional<FileFailure> Close(int fd) {
  if (::close(fd) != 0) return FileFailure{"close", errno};
  return std::nullopt;
}

// Cuts a file back to `length` after a failed write, whose reason (in
// errno) is the one reported.
void CutBack(int fd, off_t length) {
  int e = errno;
  [[maybe_unused]] int ignored = ::ftruncate(fd, length);
  errno = e;
}

// A new text for the existing regular file open as `fd`, described by `st`.
std::optional<FileFailure> ReplaceInPlace(int fd, const struct stat& st, std::string_view data) {
  const uint64_t oldSize = static_cast<uint64_t>(st.st_size), newSize = data.size();
  // Room for the whole new text where the file's blocks do not cover it
  // (it grows, or has holes): a full disk fails here, before any change.
  // A file system without the call is left to the order below.
  if (static_cast<uint64_t>(st.st_blocks) * 512 < newSize &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    return FileFailure{"write", errno};
  // The part past the old end first: if it fails, cutting the file back
  // to its old length restores it.
  if (newSize > oldSize && !io::WriteAll(fd, data.substr(oldSize), static_cast<off_t>(oldSize))) {
    CutBack(fd, static_cast<off_t>(oldSize));
    return FileFailure{"write", errno};
  }
  // Then the old part, in place, over blocks the file already has.
  if (!io::WriteAll(fd, data.substr(0, std::min(oldSize, newSize)), 0)) return FileFailure{"write", errno};
  if (newSize < oldSize && ::ftruncate(fd, static_cast<off_t>(newSize)) != 0) return FileFailure{"write", errno};
  return std::nullopt;
}

std::optional<FileFailure> WriteExisting(int fd, std::string_view data, const WriteMode& mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Failed("open", fd);
  if (S_ISREG(st.st_mode)) {
    if (std::optional<FileFailure> f = ReplaceInPlace(fd, st, data)) {
      ::close(fd);
      return f;
    }
  } else if (!io::WriteAll(fd, data)) {
    return Failed("write", fd);
  }
  if (mode.given && (st.st_mode & 07777) != mode.perms && ::fchmod(fd, mode.perms) != 0) return Failed("chmod", fd);
  return Close(fd);
}

// Removes the file that `fd` was created as, reached by `path` (through a
// link when `throughLink`), unless another file has taken its place.
void RemoveCreated(int fd, const std::string& path, bool throughLink) {
  struct stat mine {
  }, there{};
  if (::fstat(fd, &mine) != 0) return;
  std::string target = path;
  if (throughLink) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return;
    target = real.get();
  }
  if (::lstat(target.c_str(), &there) == 0 && there.st_dev == mine.st_dev && there.st_ino == mine.st_ino)
    ::unlink(target.c_str());
}

}  // namespace

std::optional<FileFailure> WriteFileText(const std::string& path, std::string_view data, const WriteMode& mode) {
  // A new file is made in one step, with its final permissions: those
  // given, or 0666 less the umask. The system takes the process's mask
  // away too, which the host handed in as `mode.umask`.
  const mode_t perms = mode.given ? mode.perms : 0666 & ~mode.umask;
  bool throughLink = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, perms);
  if (fd < 0 && errno == EEXIST) {
    // An existing file gets its new text in place; a link to a missing
    // file is written through, and its target made.
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) return WriteExisting(fd, data, mode);
    if (errno != ENOENT) return Failed("open", -1);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, perms);
    throughLink = true;
  }
  if (fd < 0) return Failed("open", -1);
  if (!io::WriteAll(fd, data)) {
    int e = errno;
    RemoveCreated(fd, path, throughLink);
    errno = e;
    return Failed("write", fd);
  }
  // Permissions given exactly: only where the umask took bits away.
  if (mode.given && (mode.perms & mode.umask) != 0 && ::fchmod(fd, mode.perms) != 0) return Failed("chmod", fd);
  return Close(fd);
}

std::optional<FileFailure> AppendFileText(const std::string& path, std::string_view data, bool& missing) {
  missing = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    missing = true;
    return std::nullopt;
  }
  size_t written = 0;
  std::string_view rest = data;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = n < 0 ? errno : EIO;
      // Cut back what this append added: the offset of an appending
      // descriptor is the end of the file.
      off_t end = written > 0 ? ::lseek(fd, 0, SEEK_CUR) : -1;
      if (end >= static_cast<off_t>(written)) CutBack(fd, end - static_cast<off_t>(written));
      errno = e;
      return Failed("write", fd);
    }
    written += static_cast<size_t>(n);
    rest.remove_prefix(static_cast<size_t>(n));
  }
  return Close(fd);
}

}  // namespace zvr
