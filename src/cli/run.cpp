#include <malloc.h>

#include "cli/commands.h"
#include "interpreter/interpreter.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "validator/validator.h"

namespace zvr::cli {

namespace {

// The stages of a big script each build and drop buffers of tens of
// megabytes. Served from the heap, and kept there once freed, the later
// stages reuse pages already faulted in instead of mapping fresh ones.
void KeepFreedMemory() {
  static bool done = false;
  if (done) return;
  done = true;
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

}  // namespace

// Each stage hands its result to the next in memory; the cache files are
// the record of the run, never read back.
void RunScript(const std::string& path) {
  KeepFreedMemory();
  NodeList tree;
  {
    std::vector<Token> tokens = Lexer(path);
    tree = Parser(tokens);
  }
  ValidateTree(tree);
  RunTree(tree);
}

}  // namespace zvr::cli
