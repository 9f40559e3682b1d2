// Arbitrary bytes as a script: the scanner, then the parser on the tokens
// as the token file hands them over (numbers come back as floats).
// Reports end a run with an ErrorReport; anything else is a finding. So is
// a cache file the program wrote that its reader refuses, or that does not
// settle after one read and write (the first write may still escape bytes
// that are not UTF-8, which read back as U+FFFD).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "core/output.h"
#include "lexer/lexer.h"
#include "parser/parser.h"

namespace {

// Reads back a file the program wrote itself: refusing it is a finding.
template <typename F>
auto MustRead(F read) {
  try {
    return read();
  } catch (const zvr::ErrorReport&) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string sink, errSink;
  zvr::out::SetCapture(&sink, &errSink);
  std::vector<zvr::Token> tokens;
  try {
    tokens = zvr::Scan(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const zvr::ErrorReport&) {
    zvr::out::SetCapture(nullptr);
    return 0;
  }
  std::string first = zvr::TokensToJson(tokens);
  std::vector<zvr::Token> readBack = MustRead([&] { return zvr::TokensFromJson(first); });
  std::string second = zvr::TokensToJson(readBack);
  if (zvr::TokensToJson(MustRead([&] { return zvr::TokensFromJson(second); })) != second) std::abort();

  zvr::NodeList nodes;
  try {
    nodes = zvr::ParseTokens(readBack);
  } catch (const zvr::ErrorReport&) {
    zvr::out::SetCapture(nullptr);
    return 0;
  }
  std::string ast = zvr::NodesToJson(nodes);
  if (zvr::NodesToJson(MustRead([&] { return zvr::NodesFromJson(ast); })) != ast) std::abort();
  zvr::out::SetCapture(nullptr);
  return 0;
}
