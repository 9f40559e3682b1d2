#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "cli/commands.h"
#include "core/cache_file.h"
#include "core/errors.h"
#include "core/io.h"
#include "core/output.h"
#include "core/session.h"
#include "engine/front.h"
#include "interpreter/interpreter.h"
#include "lexer/lexer.h"
#include "lexer/token_run.h"

namespace zvr::cli {

namespace {

bool leaveAtExit = false;

// The key wait after the binary-file warning: one byte of standard input
// (none at its end). Ctrl-C meanwhile ends the run through the signal
// handler, before the value is printed.
void ReadKey() {
  unsigned char b = 0;
  for (;;) {
    ssize_t n = ::read(0, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    // A standard input left non-blocking by another program: wait for it.
    if (n < 0 && errno == EAGAIN) {
      io::Await(0, POLLIN);
      continue;
    }
    return;
  }
}

}  // namespace

// The stages of a big script build and drop tens of megabytes of tokens,
// nodes and tables. Served from one heap that is never given back to the
// system, later stages reuse the pages earlier ones faulted in. Nothing is
// marked for huge pages: on a machine without a free 2 MB page, each fault
// on such a mark waits for the kernel to compact memory.
void PrepareHeap(const std::string& /*path: any script is served alike*/) {
  static bool done = false;
  if (done) return;
  done = true;
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  // The thread that writes a big script's cache files shares that heap:
  // with a part of its own, what it frees would be of no use to the stages.
  mallopt(M_ARENA_MAX, 1);
}

// The token file of a big script, laid out on the worker a piece at a
// time. The worker's jobs use `file`, `layout` and `hasFuncs`, which the
// run reads only after waiting for them; `ended` is the run's own.
struct FileCache::Stream {
  std::optional<json::CacheFile> file;
  std::optional<TokensLayout> layout;
  bool hasFuncs = false;  // a FUNC token was laid out
  bool ended = false;     // the scan ended and the file's end was posted
  std::atomic<bool> abandoned{false};
};

FileCache::FileCache() = default;

FileCache::~FileCache() {
  try {
    Settle();
  } catch (...) {  // a failure nobody asked for is no one's to report
  }
}

void FileCache::Tokens(const std::vector<Token>& tokens) { WriteTokensFile(tokens, folder_, true); }

bool FileCache::TakesPieces(size_t bytes) {
  if (bytes < kBackgroundBytes) return false;
  try {
    worker_ = std::make_unique<Worker>();
  } catch (const std::system_error&) {
    return false;  // no thread to be had: the files are written in turn
  }
  stream_ = std::make_unique<Stream>();
  worker_->Post([this] {
    stream_->file.emplace(kTokensFile, folder_, true);
    stream_->layout.emplace(&*stream_->file);
    stream_->layout->text().reserve(json::CacheFile::kChunk + (64 << 10));
  });
  return true;
}

void FileCache::TokenPiece(std::span<Token> piece) {
  worker_->Post([s = stream_.get(), piece] {
    if (s->abandoned.load(std::memory_order_relaxed)) return;
    for (const Token& t : piece) s->hasFuncs |= t.Type == TokType::Func;
    s->layout->Add(piece);
    AsReadBack(piece);  // the parser's form, made here while the lexer goes on
  });
}

void FileCache::Tokens(const TokenRun& tokens) {
  if (!stream_) {
    WriteTokensFile(tokens, folder_, true);
    return;
  }
  // Every piece was posted (TokenPiece): what is left is the end.
  stream_->ended = true;
  worker_->Post([s = stream_.get()] {
    s->layout->End();
    s->file->Spill(s->layout->text());
    s->file->Commit();
    s->layout.reset();
  });
  worker_->Wait();
}

bool FileCache::WritesTreeLater(const NodeList& /*tree*/) {
  treeLater_ = stream_ && stream_->ended && !stream_->hasFuncs;
  return treeLater_;
}

void FileCache::Tree(const NodeList& tree) {
  if (!treeLater_) {
    WriteAstFile(tree, folder_, true);
    return;
  }
  worker_->Post([this, &tree] { WriteAstFile(tree, folder_, true); });
}

void FileCache::Settle() {
  if (stream_ && !stream_->ended) {
    // The scan failed: the token file is not written, and the new file
    // made for it goes.
    stream_->abandoned = true;
    try {
      worker_->Wait();
    } catch (...) {  // the scan's own failure is the one reported
    }
    stream_.reset();
  }
  if (worker_) worker_->Wait();
}

void LeaveMemoryAtExit() { leaveAtExit = true; }

int ShowReport(const ErrorReport& e, const HostSetup& setup) {
  DrawnReport d = Draw(e, PaletteFor(setup.colour));
  if (!d.out.empty()) {
    out::Write(d.out);
    out::Flush();
  }
  if (!d.err.empty()) out::WriteErr(d.err);
  return e.status;
}

// Each stage hands its result to the next in memory; the cache files are
// the record of the run, never read back.
int RunScript(const std::string& path, bool execute, const HostSetup& setup) {
  PrepareHeap(path);
  StandardOutput stdoutOutput;
  FileCache cache;
  auto* s = new Session;
  s->out = &stdoutOutput;
  s->palette = &PaletteFor(setup.colour);
  s->umask = setup.umask;
  s->keyWait = ReadKey;
  int status = 0;
  NodeList tree;
  try {
    Compiled c;
    {
      std::string source = ReadScript(path);
      FrontOptions o{&cache};
      o.text = &source;
      c = CompileScript(source, *s, o);
    }
    PrintWarnings(c.warnings);
    tree = std::move(c.tree);
    if (!c.ok()) {
      status = ShowReport(*c.error, setup);
    } else if (execute) {
      s->InterpreterVariables.reserve(tree.size());
      RunTreeOnce(*s, tree);
    }
  } catch (const ErrorReport& e) {
    status = ShowReport(e, setup);
  }
  s->out = nullptr;
  if (leaveAtExit) {
    // Still referenced, so never reported as leaked; freeing a big tree
    // and its tables node by node would only delay the exit.
    static auto* kept = new std::vector<void*>;  // never destroyed: a root until exit
    kept->push_back(new NodeList(std::move(tree)));
    kept->push_back(s);
  } else {
    delete s;
  }
  return status;
}

}  // namespace zvr::cli
