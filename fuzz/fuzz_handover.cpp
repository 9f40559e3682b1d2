// Arbitrary bytes as a script: the tokens and the tree a run hands to its
// next stage in memory must be exactly what decoding the cache files it
// writes gives (value kinds, float bits, texts, members the files leave
// out, lists that share nothing). Any difference is a finding. The tree as
// read back must also lay out as the same bytes: a big run writes AST.json
// from it, after the later stages have it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cache/readback_compare.h"
#include "cache/readers.h"
#include "core/errors.h"
#include "core/output.h"
#include "lexer/lexer.h"
#include "parser/parser.h"

namespace {

void Differ(const std::string& what) {
  std::fprintf(stderr, "handover differs from the file: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string sink, errSink;
  zvr::out::SetCapture(&sink, &errSink);
  try {
    std::vector<zvr::Token> tokens = zvr::Scan(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string text = zvr::TokensToJson(tokens);
    zvr::AsReadBack(tokens);
    if (auto d = zvr::readback::DiffTokens(tokens, zvr::TokensFromJson(text)); !d.empty()) Differ(d);

    zvr::NodeList tree = zvr::ParseTokens(tokens);
    std::string ast = zvr::NodesToJson(tree);
    zvr::AsReadBack(tree);
    if (auto d = zvr::readback::DiffNodes(tree, zvr::NodesFromJson(ast)); !d.empty()) Differ(d);
    if (zvr::NodesToJson(tree) != ast) Differ("the tree as read back lays out other bytes");
  } catch (const zvr::ErrorReport&) {
    // A script error (or a value the writer refuses) ends the run: nothing
    // is handed over.
  }
  zvr::out::SetCapture(nullptr);
  return 0;
}
