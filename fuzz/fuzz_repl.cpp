// Arbitrary bytes as lines typed into one interactive session: each line
// is fed as the prompt feeds it, so entries, expression entries and dot
// commands follow one another in the same engine.
//
// Checks beyond "no crash, hang, leak or sanitizer report":
// - after every line the session is still usable: once the input is done
//   (its open entry dropped), the entry 1 + 1 prints 2;
// - the engine that remembers the last open entry says of every prefix of
//   the input whether it is complete exactly as a fresh engine does.
//
// Confinement as in fuzz_run: a scratch directory under /tmp that is the
// current one while an input runs, only relative paths without ".." for
// file statements and for .load and .save, empty standard input, and a
// budget of statements, memory and output per input, which interrupts the
// running entry when it is used up.
#include <fcntl.h>
#include <sanitizer/allocator_interface.h>
#include <stdlib.h>
#include <unistd.h>

#include <zivran/zivran.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "repl/entries.h"
#include "scratch.h"

using fuzz::ClearScratch;
using fuzz::InsideScratch;
using fuzz::scratch;

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMaxStatements = 20000;
constexpr size_t kMaxPrintedBytes = 4 << 20;
constexpr size_t kMaxHeapGrowth = size_t{256} << 20;

std::string printed;
int64_t statements = 0;
size_t heapAtStart = 0;
zvr::Engine* current = nullptr;

void BeforeStatement() {
  bool over = ++statements > kMaxStatements || printed.size() > kMaxPrintedBytes;
  if (!over && statements % 16 == 0) over = __sanitizer_get_current_allocated_bytes() > heapAtStart + kMaxHeapGrowth;
  // The same stop as Ctrl-C: the entry ends at its next statement.
  if (over && current) current->Interrupt();
}

// Every line of the input, each ended by a line feed.
template <typename Each>
void Lines(std::string_view input, Each each) {
  for (size_t start = 0; start < input.size();) {
    size_t nl = input.find('\n', start);
    size_t end = nl == std::string_view::npos ? input.size() : nl;
    if (!each(input.substr(start, end - start))) return;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MakeScratch("fuzz-repl");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // The remembered verdicts against fresh ones, prefix by prefix.
  {
    zvr::Engine remembering;
    std::string prefix;
    Lines(input, [&](std::string_view line) {
      prefix.append(line);
      prefix += '\n';
      zvr::Engine fresh;
      if (remembering.Incomplete(prefix) != fresh.Incomplete(prefix)) std::abort();
      return true;
    });
  }

  ClearScratch();
  std::string home = fs::current_path().string();
  if (::chdir(scratch.c_str()) != 0) std::abort();
  printed.clear();
  statements = 0;
  heapAtStart = __sanitizer_get_current_allocated_bytes();
  {
    zvr::repl::Settings settings;
    settings.colour = (size & 1) != 0;
    settings.path_allowed = InsideScratch;
    settings.before_statement = BeforeStatement;
    zvr::repl::Io io{[](std::string_view s) {
                       if (printed.size() <= kMaxPrintedBytes) printed.append(s);
                     },
                     [](std::string_view s) {
                       if (printed.size() <= kMaxPrintedBytes) printed.append(s);
                     }};
    zvr::repl::Repl repl(io, settings);
    current = &repl.engine();
    Lines(input, [&](std::string_view line) { return repl.Feed(line).kind != zvr::repl::Fed::Exit; });
    repl.EndInput();
    // Still usable.
    printed.clear();
    repl.Feed("1 + 1");
    if (printed != "2\n") std::abort();
    current = nullptr;
  }
  if (::chdir(home.c_str()) != 0) std::abort();
  return 0;
}
