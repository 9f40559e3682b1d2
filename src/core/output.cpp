#include "core/output.h"

#include <unistd.h>

#include <cerrno>

namespace zvr::out {
namespace {

struct Buffer {
  std::string data;
  std::string* capture = nullptr;
  std::string* captureErr = nullptr;
  int lineMode = -1;  // -1 unknown, 0 block, 1 line (terminal)
};

Buffer& Buf() {
  static Buffer b;
  return b;
}

void WriteAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed pipe or full disk: output is lost, the run goes on
    }
    s.remove_prefix(static_cast<size_t>(n));
  }
}

constexpr size_t kFlushAt = 1 << 16;

}  // namespace

void Write(std::string_view s) {
  Buffer& b = Buf();
  if (b.capture) {
    b.capture->append(s);
    return;
  }
  if (b.lineMode < 0) b.lineMode = ::isatty(1) ? 1 : 0;
  b.data.append(s);
  if (b.data.size() >= kFlushAt || (b.lineMode == 1 && s.find('\n') != std::string_view::npos)) Flush();
}

void Flush() {
  Buffer& b = Buf();
  if (b.data.empty()) return;
  WriteAll(1, b.data);
  b.data.clear();
}

void SetCapture(std::string* out, std::string* err) {
  Flush();
  Buf().capture = out;
  Buf().captureErr = err;
}

void WriteErr(std::string_view s) {
  Flush();
  Buffer& b = Buf();
  if (b.capture) {
    if (b.captureErr) b.captureErr->append(s);
    return;
  }
  WriteAll(2, s);
}

}  // namespace zvr::out
