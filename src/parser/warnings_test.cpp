// Warnings of the lexer and parser: which scripts warn, with what text,
// and the shebang line. Tokens go through the token file's text form, as
// they do between the two stages of a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cache/readers.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/session_test_util.h"
#include "lexer/lexer.h"
#include "parser/parser.h"

namespace zvr {
namespace {

struct Found {
  std::vector<std::string> warnings;
  size_t nodes = 0;
  int status = 0;
};

Found LexParse(std::string_view src) {
  std::string out, err;
  out::SetCapture(&out, &err);
  Found f;
  Warnings w;
  try {
    std::vector<Token> toks = TokensFromJson(TokensToJson(Scan(src, &w)));
    f.nodes = ParseTokens(toks, &w).size();
  } catch (const ErrorReport& e) {
    testing_util::DrawInto(e, out, err);
    f.status = e.status;
  }
  out::SetCapture(nullptr);
  for (const Warning& x : w.list) f.warnings.push_back(x.Shown());
  return f;
}

std::string Skipped(int line, std::string_view text) {
  return "warning: line " + std::to_string(line) + ": \"" + std::string(text) + "\" starts no statement; skipped";
}

std::string Swallowed(int line, int from, int to) {
  return "warning: line " + std::to_string(line) + ": \"/*\" comments out lines " + std::to_string(from) + " to " +
         std::to_string(to) + "; a block comment ends only at a line that reads \"*/\"";
}

TEST(Warnings, StatementsPassedOver) {
  struct Case {
    std::string src;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"print \"hello\";\n", {Skipped(1, "print")}},
      {"ouput \"x\";\n", {Skipped(1, "ouput")}},
      // x, "+", "+" and ";": one statement, one warning.
      {"let x: int = 1;\nx++;\n", {Skipped(2, "x")}},
      // Silent up to the ";", then the next statement warns again.
      {"print \"a\" \"b\" \"c\";\nshout 1;\n", {Skipped(1, "print"), Skipped(2, "shout")}},
      {"5;\n\"text\";\n", {Skipped(1, "5"), Skipped(2, "text")}},
      {"read(\"f\");\n", {Skipped(1, "read")}},
      {"let 5 = 1;\n", {Skipped(1, "let")}},
      {"output [[[\nline\n]]];\n", {Skipped(1, "output")}},
      // A statement after a warned one on the same line warns on its own.
      {"let a: int = 1;\nfoo output a;\n", {Skipped(2, "foo")}},
      // Bodies warn with their own lines, once, at every depth.
      {"if true {\n  nope;\n  while false {\n    deeper 1;\n  }\n}\n", {Skipped(2, "nope"), Skipped(4, "deeper")}},
      {"repeat 2 {\n  huh;\n}\n", {Skipped(2, "huh")}},
      // No warning: stray ";" and braces, loop control outside a loop,
      // "or" before a block header, the rest of a "/*" line.
      {";\n;;\n", {}},
      {"}\n{\n", {}},
      {"break;\ncontinue;\nstop;\nskip;\n", {}},
      {"let a: int = 1;\nif a > 0 {\n  output a;\n} or if a > 5 {\n  output 5;\n}\n", {}},
      {"output \"one\"; /* the rest is text\n*/\noutput 2;\n", {}},
      // "or" before anything else is an ordinary unknown word.
      {"or 1;\n", {Skipped(1, "or")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("script: " + c.src);
    Found f = LexParse(c.src);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.warnings, c.want);
  }
}

TEST(Warnings, BlockCommentClosedOnItsOwnLine) {
  struct Case {
    std::string src;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"output 1; /* note */\noutput 2;\noutput 3;\n*/\noutput 4;\n", {Swallowed(1, 2, 4)}},
      // Never closed: to the last line.
      {"let a: int = 1;\n/* note */\noutput a;\noutput 2;\n", {Swallowed(2, 3, 4)}},
      // Nothing after it, or only the closing line: nothing is lost.
      {"output 1; /* note */\n", {}},
      {"/* note */\n*/\noutput 1;\n", {}},
      // A "*/" before the "/*" closes nothing either way.
      {"output 1; */ /*\n*/\n", {}},
      // Inside a string it opens no comment.
      {"output \"/* x */\";\noutput 2;\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("script: " + c.src);
    EXPECT_EQ(LexParse(c.src).warnings, c.want);
  }
}

TEST(Warnings, KeptWhenAnErrorEndsTheRun) {
  Found f = LexParse("print 1;\nlet x: int 5;\n");
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.warnings, std::vector<std::string>{Skipped(1, "print")});
}

TEST(Shebang, FirstLineIsACommentAndLinesKeepTheirNumbers) {
  std::vector<Token> toks = Scan("#!/usr/bin/env -S ZVR-CLI run\noutput 1;\n");
  ASSERT_FALSE(toks.empty());
  EXPECT_EQ(toks.front().Line, 2);
  EXPECT_TRUE(toks.front().is(TokType::Keyword, "output"));
  // Only as the first two bytes: elsewhere "#" is still an invalid character.
  for (std::string_view src : {"output 1;\n#!x\n", " #!x\n", "#x\n"}) {
    SCOPED_TRACE(std::string(src));
    EXPECT_EQ(LexParse(src).status, 1);
  }
  EXPECT_EQ(LexParse("#!").status, 0);
}

}  // namespace
}  // namespace zvr
