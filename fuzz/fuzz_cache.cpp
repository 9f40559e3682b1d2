// Arbitrary bytes as a cache file: the token reader and the statement
// tree reader must end with a fatal error or a value, never a crash; what
// they accept, written again, must read back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cache/readers.h"
#include "core/errors.h"
#include "core/output.h"
#include "lexer/token.h"
#include "parser/ast.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string sink, errSink;
  zvr::out::SetCapture(&sink, &errSink);
  try {
    std::string once = zvr::TokensToJson(zvr::TokensFromJson(text));
    if (zvr::TokensToJson(zvr::TokensFromJson(once)) != once) std::abort();
  } catch (const zvr::ErrorReport&) {
  }
  try {
    std::string once = zvr::NodesToJson(zvr::NodesFromJson(text));
    if (zvr::NodesToJson(zvr::NodesFromJson(once)) != once) std::abort();
  } catch (const zvr::ErrorReport&) {
  }
  zvr::out::SetCapture(nullptr);
  return 0;
}
