// The host of the interactive session: the interrupt, the choice between
// the terminal and plain lines, and the reader of plain lines.
#include "repl/repl.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <memory>
#include <string>

#include "core/errors.h"
#include "core/output.h"
#include "repl/entries.h"
#include "repl/terminal.h"

namespace zvr::repl {

namespace {

// The engine that SIGINT interrupts: the one value the handler can reach.
std::atomic<Engine*> interruptTarget{nullptr};
static_assert(std::atomic<Engine*>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
  // An atomic store in the engine: safe in a signal handler. At the
  // prompt it is harmless: every run starts by clearing it.
  if (Engine* e = interruptTarget.load()) e->Interrupt();
}

// SIGINT stops the running entry instead of the process while the session
// lasts; the handling before it comes back afterwards.
class InterruptGuard {
 public:
  explicit InterruptGuard(Engine& e) {
    interruptTarget.store(&e);
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked read or write wakes up
    ::sigaction(SIGINT, &sa, &old_);
  }
  ~InterruptGuard() {
    ::sigaction(SIGINT, &old_, nullptr);
    interruptTarget.store(nullptr);
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction old_ {};
};

// The lines of standard input. A line longer than the lexer takes is kept
// only as far as it needs to refuse it, so an endless line costs no more
// memory than that.
class LineReader {
 public:
  // False at the end of the input.
  bool Next(std::string& line) {
    line.clear();
    bool any = false, dropping = false;
    for (;;) {
      if (pos_ == buf_.size()) {
        if (!Fill()) return any;
      }
      any = true;
      size_t nl = buf_.find('\n', pos_);
      size_t end = nl == std::string::npos ? buf_.size() : nl;
      if (!dropping) {
        size_t room = kKeep - line.size();
        line.append(buf_, pos_, std::min(room, end - pos_));
        dropping = end - pos_ > room;
      }
      pos_ = nl == std::string::npos ? buf_.size() : nl + 1;
      if (nl != std::string::npos) return true;
    }
  }

 private:
  // One byte more than the lexer's line limit: enough for its report.
  static constexpr size_t kKeep = 65536 + 1;

  bool Fill() {
    buf_.resize(1 << 16);
    pos_ = 0;
    for (;;) {
      ssize_t n = ::read(0, buf_.data(), buf_.size());
      if (n < 0 && errno == EINTR) continue;
      buf_.resize(n > 0 ? static_cast<size_t>(n) : 0);
      return n > 0;
    }
  }

  std::string buf_;
  size_t pos_ = 0;
};

// Entries read from a file or a pipe: no banner, no prompt, no history.
int RunLines(Repl& repl) {
  LineReader reader;
  std::string line;
  while (reader.Next(line)) {
    if (repl.Feed(line).kind == Fed::Exit) return repl.Failed() ? 1 : 0;
  }
  repl.EndInput();
  return repl.Failed() ? 1 : 0;
}

}  // namespace

int RunSession(const Options& options) {
  Io io{[](std::string_view s) { out::Write(s); }, [](std::string_view s) { out::WriteErr(s); }};
  Settings settings;
  settings.colour = options.colour;
  settings.umask = options.umask;
  auto repl = std::make_unique<Repl>(std::move(io), settings);
  InterruptGuard guard(repl->engine());
  int status = 0;
  try {
    status = ::isatty(0) && ::isatty(1) ? RunTerminal(*repl, options) : RunLines(*repl);
    out::Flush();
  } catch (const ErrorReport& e) {
    // Standard output failed; what could not be written was told.
    status = e.status;
  }
  return status;
}

}  // namespace zvr::repl
