// The language server's checks of a text: which report becomes which
// diagnostic, and that a check leaves the process as the program needs it.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/output.h"
#include "core/state.h"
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

TEST(Analyze, PrintsNothingAndRestoresTheProcess) {
  std::string out, err;
  out::SetCapture(&out, &err);
  confinement.baseDir = "/keep";
  std::vector<Diagnostic> d = Analyze("output ghost;\n", "/tmp");
  EXPECT_EQ(d.size(), 1u);
  out::SetCapture(nullptr);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_TRUE(printReports);
  EXPECT_EQ(confinement.baseDir, "/keep");
  EXPECT_EQ(confinement.readCache, nullptr);
  EXPECT_TRUE(ValidatorVariables.empty());
  confinement = Confinement{};
}

TEST(Lsp, FromWarning) {
  Diagnostic d = FromWarning("warning: line 12: \"print\" starts no statement; skipped");
  EXPECT_EQ(d.line, 12);
  EXPECT_EQ(d.severity, kWarning);
  EXPECT_EQ(d.message, "\"print\" starts no statement; skipped");
  d = FromWarning("warning: something else");
  EXPECT_EQ(d.line, 0);
  EXPECT_EQ(d.message, "warning: something else");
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

TEST(Lsp, StripEscapes) {
  EXPECT_EQ(StripEscapes("a\033[31mb\033[0m\033[1;92mc\033[3m"), "abc");
  EXPECT_EQ(StripEscapes("cut\033["), "cut");
  EXPECT_EQ(StripEscapes("plain"), "plain");
}

}  // namespace
}  // namespace zvr::lsp
