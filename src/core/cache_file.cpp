// The cache files' writer (json::CacheFile).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/cache_file.h"
#include "core/errors.h"
#include "core/output.h"

namespace zvr::json {
namespace {

// A name for a new cache file that no other run is using; the file is
// created with O_EXCL, so a clash only costs another try.
std::string TempName(const std::string& name, unsigned attempt) {
  static std::atomic<unsigned> counter{0};  // engines on several threads write cache files
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  unsigned long mix = static_cast<unsigned long>(ts.tv_nsec) ^ (static_cast<unsigned long>(ts.tv_sec) << 20) ^
                      (static_cast<unsigned long>(++counter) << 40) ^ attempt;
  std::string temp = name + ".tmp-" + std::to_string(::getpid()) + "-";
  char buf[17];
  std::snprintf(buf, sizeof buf, "%lx", mix & 0xffffffffffUL);
  return temp + buf;
}

// Removes the new cache files <name>.json.tmp-PID-... that runs which no
// longer exist left in the folder `dir` (killed by SIGKILL, say). One whose
// PID names a process, or that was written to in the last minute, is left
// alone: a run of another PID namespace sharing the folder may be writing it.
void RemoveStale(int dir) {
  int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* list = ::fdopendir(fd);
  if (!list) {
    ::close(fd);
    return;
  }
  constexpr std::string_view kMark = ".json.tmp-";
  const time_t now = ::time(nullptr);
  while (const dirent* e = ::readdir(list)) {
    std::string_view entry(e->d_name);
    size_t mark = entry.find(kMark);
    if (mark == std::string_view::npos || mark == 0) continue;
    std::string_view digits = entry.substr(mark + kMark.size());
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || pid <= 0 || end == digits.data() + digits.size() || *end != '-') continue;
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || now - st.st_mtime < 60)
      continue;
    ::unlinkat(dir, e->d_name, 0);
  }
  ::closedir(list);
}

}  // namespace

CacheFolder::~CacheFolder() {
  if (fd_ >= 0) ::close(fd_);
}

int CacheFile::OpenDirs(std::string_view folder) {
  // Each folder is opened relative to the one before, never through a
  // link: a link planted at .zivran or .zivran/cache would send the files
  // (and the removal of the old ones) anywhere its owner chose.
  int parent = AT_FDCWD;
  if (folder.starts_with('/')) {
    parent = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) Fail("open /", errno);
  }
  size_t at = 0;
  while (at < folder.size()) {
    size_t end = folder.find('/', at);
    if (end == std::string_view::npos) end = folder.size();
    const std::string name(folder.substr(at, end - at));
    const std::string shown(folder.substr(0, end));
    at = end + 1;
    if (name.empty()) continue;  // a doubled or leading slash
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
      if (::mkdirat(parent, name.c_str(), 0766) != 0 && errno != EEXIST) {
        int e = errno;
        if (parent != AT_FDCWD) ::close(parent);
        Fail("mkdir " + shown, e);
      }
      fd = ::openat(parent, name.c_str(), kFlags);
    }
    if (fd < 0) {
      int e = errno;
      struct stat st {};
      const bool link =
          e == ENOTDIR && ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      if (parent != AT_FDCWD) ::close(parent);
      if (link) FailText(shown + " is a symbolic link; the cache folders are never followed through one");
      Fail(std::string(e == ENOTDIR ? "mkdir " : "open ") + shown, e);
    }
    if (parent != AT_FDCWD) ::close(parent);
    parent = fd;
  }
  int dir = parent == AT_FDCWD ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : parent;
  if (dir < 0) Fail("open .", errno);
  return dir;
}

CacheFile::CacheFile(std::string_view name, CacheFolder& folder, bool removeOnSignal)
    : path_(folder.path_ + "/" + std::string(name)), name_(name), removeOnSignal_(removeOnSignal) {
  if (folder.fd_ < 0) {
    folder.fd_ = OpenDirs(folder.path_);
    RemoveStale(folder.fd_);
  }
  dir_ = folder.fd_;
  for (unsigned attempt = 0;; ++attempt) {
    temp_ = TempName(name_, attempt);
    fd_ = ::openat(dir_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      if (removeOnSignal_) out::RemoveOnSignal(dir_, temp_.c_str());
      return;
    }
    int e = errno;
    temp_.clear();
    if (e != EEXIST || attempt >= 100) Fail("open", e);
  }
}

CacheFile::~CacheFile() {
  if (fd_ >= 0) ::close(fd_);
  RemoveTemp();
}

void CacheFile::RemoveTemp() {
  if (temp_.empty()) return;
  ::unlinkat(dir_, temp_.c_str(), 0);
  if (removeOnSignal_) out::RemoveOnSignal(-1, "");  // after: a signal in between removes it again, harmlessly
  temp_.clear();
}

void CacheFile::Fail(const std::string& what, int err) { FailText(what + ": " + std::strerror(err)); }

void CacheFile::FailText(const std::string& text) {
  // Every message names the cache file, so the user knows which stage's
  // output could not be written.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  RemoveTemp();
  Fatal("cannot write " + path_ + ": " + text);
}

void CacheFile::Spill(std::string& data) {
  std::string_view rest = data;
  while (!rest.empty()) {
    ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("write", errno);
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  data.clear();
}

void CacheFile::Commit() {
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    int e = errno;
    Fail("close", e);
  }
  // The new file trades places with the old one, which is then removed: a
  // plain rename over an existing file makes the file system force the new
  // data out first, which costs milliseconds on every run. Where there is
  // no old file (or no exchange), a plain rename does the same.
  // A directory in the way is refused by the plain rename, never swapped.
  struct stat st {};
  bool exchange = ::fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode);
  if (exchange && ::renameat2(dir_, temp_.c_str(), dir_, name_.c_str(), RENAME_EXCHANGE) == 0) {
    RemoveTemp();  // now the old file; a failure leaves only a stray old copy
  } else if (::renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) {
    int e = errno;
    Fail("rename", e);
  } else {
    if (removeOnSignal_) out::RemoveOnSignal(-1, "");
    temp_.clear();
  }
}

void WriteCacheFile(std::string_view name, std::string_view text) {
  CacheFolder folder;
  CacheFile f(name, folder);
  std::string data(text);
  f.Spill(data);
  f.Commit();
}

}  // namespace zvr::json
