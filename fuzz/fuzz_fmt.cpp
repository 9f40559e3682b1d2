// Arbitrary bytes as a script for the formatter. A script the lexer or
// parser refuses must be refused with the report the front end gives; a
// formatted one must parse to the same statements as the original (lines
// and the blanks inside conditions and arithmetic aside), and formatting
// it again must change nothing. Every failure is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/output.h"
#include "fmt/fmt.h"
#include "fmt/fmt_test_util.h"

namespace {

void Fail(const std::string& what, std::string_view src, std::string_view formatted) {
  std::fprintf(stderr, "%s\n--- script:\n%.*s\n--- formatted:\n%.*s\n", what.c_str(), static_cast<int>(src.size()),
               src.data(), static_cast<int>(formatted.size()), formatted.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string sink, errSink;
  zvr::out::SetCapture(&sink, &errSink);
  std::string_view src(reinterpret_cast<const char*>(data), size);
  zvr::fmt::Formatted f = zvr::fmt::Format(src);
  if (src.starts_with("\xEF\xBB\xBF")) src.remove_prefix(3);  // dropped before anything else
  std::string before = zvr::fmt::testing::ComparableTree(src);
  if (!f.ok()) {
    if (before != "refused: " + f.error->Summary()) Fail("refused with another report than the front end's", src, "");
    zvr::out::SetCapture(nullptr);
    return 0;
  }
  std::string after = zvr::fmt::testing::ComparableTree(f.text);
  if (after != before) Fail("the statements differ:\n" + before + "\n+++\n" + after, src, f.text);
  zvr::fmt::Formatted again = zvr::fmt::Format(f.text);
  if (!again.ok() || again.text != f.text) Fail("formatting again changes it", src, f.text);
  zvr::out::SetCapture(nullptr);
  return 0;
}
