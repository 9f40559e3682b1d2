// Arbitrary bytes as a script: the scanner, then the parser on the tokens
// as the token file hands them over (numbers come back as floats).
// Reports end a run with an ErrorReport; anything else is a finding. So is
// a cache file the program wrote that its reader refuses, or that does not
// settle after one read and write (the first write may still escape bytes
// that are not UTF-8, which read back as U+FFFD). Every token and every
// name of the name index must stand inside the script on the bytes that
// spell it, and FindOnLine must find each name on its line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cache/readers.h"
#include "core/errors.h"
#include "core/output.h"
#include "lexer/bytes.h"
#include "lexer/lexer.h"
#include "lexer/positions.h"
#include "names/columns.h"
#include "names/names.h"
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

void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// The names of the tokens as the pipeline hands them on.
void CheckNames(std::string_view src, std::vector<zvr::Token> tokens, const zvr::NodeList& nodes) {
  zvr::AsReadBack(tokens);
  std::vector<zvr::StatementTokens> ranges;
  zvr::NodeList tree = MustRead([&] { return zvr::ParseTokensWithRanges(tokens, ranges); });
  if (zvr::NodesToJson(tree) != zvr::NodesToJson(nodes)) Fail("the parse with ranges built another tree");
  zvr::names::NameIndex index = zvr::names::IndexNames(src, tokens, tree, ranges);
  if (std::string e = zvr::names::CheckNamePositions(src, index); !e.empty()) Fail(e);
  zvr::LineIndex lines(src);
  for (const zvr::names::Occurrence& o : index.occurrences) {
    std::optional<zvr::SourcePos> p = zvr::names::FindOnLine(lines, o.pos.line, o.name);
    std::string_view bytes = p ? lines.bytes(*p) : std::string_view();
    if (!p || (zvr::lex::ScriptText(bytes) != o.name && zvr::lex::Latin1ToUtf8(bytes) != o.name))
      Fail("FindOnLine misses " + o.name + " on line " + std::to_string(o.pos.line));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string sink, errSink;
  zvr::out::SetCapture(&sink, &errSink);
  const std::string_view src(reinterpret_cast<const char*>(data), size);
  std::vector<zvr::Token> tokens;
  try {
    tokens = zvr::Scan(src);
  } catch (const zvr::ErrorReport&) {
    zvr::out::SetCapture(nullptr);
    return 0;
  }
  if (std::string e = zvr::CheckTokenPositions(src, tokens); !e.empty()) Fail(e);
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
  CheckNames(src, std::move(tokens), nodes);
  zvr::out::SetCapture(nullptr);
  return 0;
}
