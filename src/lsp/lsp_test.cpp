// The language server's checks of a text: which report becomes which
// diagnostic, and that a check leaves the process as the program needs it.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/output.h"
#include "core/session.h"
#include "lsp/lsp.h"

namespace zvr::lsp {
namespace {

struct Case {
  const char* text;
  int64_t line;
  const char* message;  // nullptr: no diagnostic
};

TEST(Analyze, FirstReportOfEachStage) {
  const Case cases[] = {
      {"let x: int = 5;\noutput x;\n", 0, nullptr},
      // Lexer box (its description carries colour codes, removed here).
      {"let c: char = 'ab';\n", 1, "LexerErr: Invalid char"},
      // Fatal errors of the lexer, at the line where they arose.
      {"output 1;\noutput 2;\noutput \"no end\n", 3, "String ranged out"},
      // Parser and validator boxes; only the first report counts.
      {"let x: int = 5;\noutput y;\noutput z;\n", 2, "VariableNotFound: This variable was not found"},
      // The evaluator's message, at the statement's line.
      {"output 1;\nlet n: int = 5 + ghost;\n", 2, "invalid operation: int + null (1:3)\n | 5 + ghost\n | ..^"},
  };
  for (const Case& c : cases) {
    std::vector<Diagnostic> d = Analyze(c.text, "");
    if (!c.message) {
      EXPECT_TRUE(d.empty()) << c.text << d.front().message;
      continue;
    }
    ASSERT_EQ(d.size(), 1u) << c.text;
    EXPECT_EQ(d[0].line, c.line) << c.text;
    EXPECT_EQ(d[0].severity, kError);
    EXPECT_EQ(d[0].message, c.message) << c.text;
  }
}

TEST(Analyze, PrintsNothingAndKeepsNothing) {
  std::string out, err;
  out::SetCapture(&out, &err);
  std::vector<Diagnostic> d = Analyze("let a: int = 1;\noutput ghost;\n", "/tmp");
  EXPECT_EQ(d.size(), 1u);
  // A second check starts from nothing: a is not known to it.
  d = Analyze("output a;\n", "/tmp");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].message, "VariableNotFound: This variable was not found");
  out::SetCapture(nullptr);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

TEST(Lsp, FolderOfUri) {
  const std::pair<const char*, const char*> cases[] = {
      {"file:///home/me/a.zvr", "/home/me"},
      {"file:///home/my%20dir/%C3%A9.zvr", "/home/my dir"},
      {"FILE://localhost/srv/x.zvr", "/srv"},
      {"file:///a.zvr", "/"},
      {"file:///home/100%/a.zvr", "/home/100%"},  // a bad escape stays as written
      {"untitled:Untitled-1", ""},
      {"file:", ""},
  };
  for (auto [uri, folder] : cases) EXPECT_EQ(FolderOfUri(uri), folder) << uri;
}

}  // namespace
}  // namespace zvr::lsp
