#include "core/output.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/io.h"

namespace zvr::out {
namespace {

// The buffer sits at namespace scope so that the signal handler reaches it
// without a guard. Bytes [start, used) are printed but not yet written.
// Write copies new bytes behind `used` before it publishes them, so the
// handler only ever sees whole Write calls.
constexpr size_t kCap = 1 << 16;
char buf[kCap];
std::atomic<size_t> used{0};
std::atomic<size_t> start{0};
static_assert(std::atomic<size_t>::is_always_lock_free);

// Set while Flush is inside write(2): the handler cannot know how much of
// the buffer that call has taken, so it only notes the signal, and Flush
// (whose write the signal interrupts, the handlers being installed without
// SA_RESTART) finishes the job.
std::atomic<bool> flushing{false};
std::atomic<int> pendingSignal{0};

std::string* capture = nullptr;
std::string* captureErr = nullptr;
int lineMode = -1;    // -1 unknown, 0 block, 1 line (terminal)
int stdoutError = 0;  // EBADF when descriptor 1 was closed at start
bool lost = false;    // standard output failed; later output is dropped

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The file RemoveOnSignal names: the name is written before the folder is
// published, so the handler sees a whole name or none.
char removeName[256];
std::atomic<int> removeDir{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Writes to a descriptor until done or any error (EINTR included: during
// the last write before dying a second signal means "stop now"). A
// non-blocking descriptor that is full is waited for.
void WriteSome(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EAGAIN) {
      io::Await(fd, POLLOUT);
      continue;
    }
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// The last write before dying: what the reader takes, as long as it keeps
// taking it. A write is made only when poll says there is room, in pieces
// a pipe takes whole (PIPE_BUF), so it never blocks; a reader that takes
// nothing for kStallMs (or a second signal, which ends the wait) ends it.
// Only async-signal-safe calls.
void WriteWhileTaken(int fd, const char* p, size_t n) {
  constexpr int kStallMs = 200;
  while (n > 0) {
    struct pollfd pfd {};
    pfd.fd = fd;
    pfd.events = POLLOUT;
    if (::poll(&pfd, 1, kStallMs) <= 0) return;
    ssize_t w = ::write(fd, p, n < PIPE_BUF ? n : PIPE_BUF);
    if (w < 0 && errno == EAGAIN) continue;  // another writer took the room
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Ends the process by `sig` with its default action, so that the parent
// sees death by that signal. Only async-signal-safe calls. From a handler
// the raised signal stays blocked until the handler returns, and is then
// delivered at once.
void RaiseDefault(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

// Writes what is pending while the reader takes it, removes the file
// RemoveOnSignal names, then dies by `sig`.
void Die(int sig) {
  if (int dir = removeDir.exchange(-1); dir >= 0) ::unlinkat(dir, removeName, 0);
  size_t s = start.load(std::memory_order_acquire);
  size_t u = used.load(std::memory_order_acquire);
  if (s < u && stdoutError == 0) WriteWhileTaken(1, buf + s, u - s);
  RaiseDefault(sig);
}

extern "C" void OnEndSignal(int sig) {
  if (flushing.load()) {
    pendingSignal.store(sig);
    return;
  }
  Die(sig);
}

// SIGPIPE comes from the write that fails with EPIPE, which is all that
// is needed of it.
extern "C" void OnPipe(int) {}

// Whether SIGPIPE was ignored when the program started (Init leaves it so).
bool PipeIgnored() {
  struct sigaction now {};
  return ::sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// Dies by a signal from the main flow (not inside a handler).
[[noreturn]] void DieNow(int sig) {
  Die(sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::abort();  // not reached: the default action of these signals ends the process
}

void ReportLost(int err) {
  lost = true;
  std::string line = std::string("write standard output: ") + std::strerror(err) + "\n";
  WriteSome(2, line.data(), line.size());
}

// Writes [start, used). On a failure other than a gone reader it reports
// the error once and returns false.
bool Drain() {
  size_t u = used.load(std::memory_order_relaxed);
  if (u == 0) return true;
  int err = stdoutError;
  flushing.store(true);
  size_t s = start.load(std::memory_order_relaxed);
  while (err == 0 && s < u) {
    if (int sig = pendingSignal.load()) DieNow(sig);
    ssize_t n = ::write(1, buf + s, u - s);
    if (n < 0) {
      // A pipe another process made non-blocking is full: wait for its
      // reader (a signal ends the wait, and the loop takes it).
      if (errno == EAGAIN) {
        io::Await(1, POLLOUT);
      } else if (errno != EINTR) {
        err = errno;
      }
      continue;
    }
    s += static_cast<size_t>(n);
    start.store(s, std::memory_order_release);
  }
  used.store(0, std::memory_order_release);
  start.store(0, std::memory_order_release);
  flushing.store(false);
  // A signal noted before `flushing` was cleared is handled here; a later
  // one finds the buffer empty and consistent.
  if (int sig = pendingSignal.load()) DieNow(sig);
  // The reader has gone: end quietly by SIGPIPE, unless SIGPIPE was
  // ignored at start (then it is a write failure like any other).
  if (err == EPIPE && !PipeIgnored()) DieNow(SIGPIPE);
  if (err != 0) {
    ReportLost(err);
    return false;
  }
  return true;
}

}  // namespace

void Init() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free descriptor, which is this one.
    ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (fd == 1) stdoutError = EBADF;
  }
  // Write errors come back as EPIPE (a script's file may be a pipe too);
  // for standard output Drain turns that into death by SIGPIPE. A SIGPIPE
  // ignored at start stays ignored; otherwise a handler that does nothing
  // takes it, which also tells the two cases apart later.
  struct sigaction pipe {};
  if (::sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler != SIG_IGN) {
    pipe.sa_handler = OnPipe;
    sigemptyset(&pipe.sa_mask);
    pipe.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &pipe, nullptr);
  }
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndSignals) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked write to a full pipe must wake up
  for (int sig : kEndSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

void Write(std::string_view s) {
  if (capture) {
    capture->append(s);
    return;
  }
  if (lost) return;
  if (lineMode < 0) lineMode = ::isatty(1) ? 1 : 0;
  size_t u = used.load(std::memory_order_relaxed);
  while (s.size() >= kCap - u) {
    size_t n = kCap - u;
    std::memcpy(buf + u, s.data(), n);
    used.store(kCap, std::memory_order_release);
    s.remove_prefix(n);
    Flush();
    u = 0;
  }
  std::memcpy(buf + u, s.data(), s.size());
  used.store(u + s.size(), std::memory_order_release);
  if (lineMode == 1 && s.find('\n') != std::string_view::npos) Flush();
}

void RemoveOnSignal(int dirFd, const char* name) {
  removeDir.store(-1);
  if (dirFd < 0 || std::strlen(name) >= sizeof removeName) return;
  std::memcpy(removeName, name, std::strlen(name) + 1);
  removeDir.store(dirFd);
}

void Flush() {
  if (!Drain()) throw ErrorReport{};  // status 2; the failure was told where it happened
}

bool Finish() {
  if (capture) return true;
  Drain();
  return !lost;
}

void SetCapture(std::string* out, std::string* err) {
  Flush();
  capture = out;
  captureErr = err;
}

void WriteErr(std::string_view s) {
  if (capture) {
    if (captureErr) captureErr->append(s);
    return;
  }
  Drain();
  WriteSome(2, s.data(), s.size());
}

}  // namespace zvr::out
