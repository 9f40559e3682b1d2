#include "core/read_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/json.h"

namespace zvr {

std::optional<std::string> ReadTargetText(const std::string& path, size_t limit, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = "open " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "read " + path + ": " + std::strerror(EISDIR);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > limit) return std::string();
  // Without blocking: should a FIFO take the file's place after the stat,
  // the open neither waits for a writer nor takes its data.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "open " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string data;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return data;
  }
  data.reserve(static_cast<size_t>(st.st_size));
  bool ok = json::ReadRest(fd, path, data, error);
  ::close(fd);
  if (!ok) return std::nullopt;
  if (data.size() > limit) data.clear();  // it grew meanwhile: no more known than of a longer file
  return data;
}

}  // namespace zvr
