/*
 * Wraps POSIX calls for the files the session touches. `LoadText` reads a regular file in 64 KiB
 * pieces. `SaveText` writes to a temporary file beside the target and renames it over the target.
 * `HistoryPath` picks the history location from the environment, and `MakeParents` creates the
 * missing directories above a path. Failures come back as text built from the failing call's
 * errno.
 */
#include "repl/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/io.h"

namespace zvr::repl {

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  // Must be called before any other system call, such as `close`, that could change errno.
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool LoadText(const std::string& path, std::string& text, std::string& error) {
  // O_NONBLOCK keeps opening a FIFO that has no writer from hanging; the regular-file check below
  // then refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = SystemError("open", path);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "open " + path + ": not a regular file";
    ::close(fd);
    return false;
  }
  text.clear();
  constexpr size_t kPiece = 1 << 16;
  std::unique_ptr<char[]> piece = std::make_unique_for_overwrite<char[]>(kPiece);
  for (;;) {
    ssize_t n = ::read(fd, piece.get(), kPiece);
    // A read cut short by a signal is retried; `InterruptGuard` installs SIGINT without
    // SA_RESTART, so reads can return EINTR.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = SystemError("read", path);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(piece.get(), static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool SaveText(const std::string& path, const std::string& text, mode_t mode, mode_t umask, std::string& error) {
  // An empty name or one ending in "/" names no file, so the call fails before any temporary file
  // is created.
  if (path.empty() || path.back() == '/') {
    error = "save " + path + ": not a file name";
    return false;
  }
  // The temporary file sits in the target's own directory, so the final rename stays within one
  // file system.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    error = SystemError("create", tmp);
    return false;
  }
  // `fchmod` sets the mode explicitly, because the mode `mkstemp` creates the file with is not
  // `mode` less `umask`.
  bool ok = io::WriteAll(fd, text) && ::fchmod(fd, mode & ~umask) == 0;
  if (!ok) error = SystemError("write", tmp);
  // A close error is recorded only when nothing failed before it, so the first failure's message
  // is the one kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = SystemError("write", tmp);
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = SystemError("rename to", path);
  }
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

std::string HistoryPath() {
  // Only an absolute XDG_STATE_HOME counts; a relative one is ignored.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/zivran/history";
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home) + "/.local/state/zivran/history";
  return "";
}

bool MakeParents(const std::string& path) {
  // The search starts at index 1 so a leading "/" never yields an empty directory name; the last
  // component is never created: "/a/b/h" makes "/a" and then "/a/b".
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace zvr::repl
