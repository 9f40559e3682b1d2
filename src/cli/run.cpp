#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "cli/commands.h"
#include "core/errors.h"
#include "core/state.h"
#include "interpreter/interpreter.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "validator/validator.h"

namespace zvr::cli {

namespace {

// The stages of a big script build and drop tens of megabytes of tokens,
// nodes and tables. Served from one heap that is never given back to the
// system, later stages reuse the pages earlier ones faulted in; and for a
// big script the room it will need is marked for huge pages, so touching
// it costs one fault per 2 MB instead of one per 4 KB.
void PrepareHeap(const std::string& path) {
  static bool done = false;
  if (done) return;
  done = true;
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  struct stat st {};
  if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // Room for the tokens and the tree of a script, per byte of it: the
  // tree's nodes too must land on huge pages, or each 4 KB of them costs
  // a fault of its own.
  constexpr size_t kPerByte = 64, kHuge = size_t{2} << 20, kMost = size_t{1} << 30;
  size_t want = std::min(static_cast<size_t>(st.st_size) * kPerByte, kMost);
  if (want < 8 * kHuge) return;
  void* room = std::malloc(want);
  if (!room) return;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(room) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(room) + want) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  std::free(room);  // stays in the heap, untouched, for the stages to use
}

bool leaveAtExit = false;

// The process's file-creation mask, read once for the run (reading it
// means setting it).
mode_t ProcessUmask() {
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

}  // namespace

void LeaveMemoryAtExit() { leaveAtExit = true; }

// Each stage hands its result to the next in memory; the cache files are
// the record of the run, never read back. The lexer's and parser's
// warnings are shown before the script is checked, and also when one of
// the two stages ends the run.
NodeList CheckScript(const std::string& path) {
  PrepareHeap(path);
  NodeList tree;
  Warnings warnings;
  try {
    std::vector<Token> tokens = Lexer(path, &warnings);
    tree = Parser(tokens, &warnings);
  } catch (const ExitRequest&) {
    PrintWarnings(warnings.texts);
    throw;
  }
  PrintWarnings(warnings.texts);
  // Each top-level statement declares at most one name: room for them up
  // front saves rehashing the tables as a big script fills them.
  ValidatorVariables.reserve(tree.size());
  ValidateTree(tree);
  return tree;
}

void RunScript(const std::string& path) {
  NodeList tree = CheckScript(path);
  InterpreterVariables.reserve(tree.size());
  RunTree(tree, RunOptions{ProcessUmask()});
  if (leaveAtExit) {
    // Still referenced, so never reported as leaked; freeing a big tree
    // and its tables node by node would only delay the exit.
    static auto* kept = new std::vector<void*>;  // never destroyed: a root until exit
    kept->push_back(new NodeList(std::move(tree)));
    kept->push_back(new VarTable(std::move(ValidatorVariables)));
    kept->push_back(new VarTable(std::move(InterpreterVariables)));
    ValidatorVariables.clear();
    InterpreterVariables.clear();
  }
}

}  // namespace zvr::cli
