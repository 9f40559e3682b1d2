// What the interactive prompt asks of the engine: whether an entry is
// complete (the lexer's and the parser's verdict), and the evaluation of
// an entry that is an expression.
#include <gtest/gtest.h>

#include <zivran/zivran.h>

#include <string>

namespace zvr {
namespace {

struct Case {
  const char* source;
  bool incomplete;
};

TEST(Entry, IncompleteWhenTheInputEndsTooEarly) {
  const Case cases[] = {
      // Waiting for more lines: an open block, text block or comment, a
      // line ending in "=".
      {"if x > 1 {\n", true},
      {"while true {\n  output 1;\n", true},
      {"while true {\n\n", true},
      {"repeat i -> 3 {\n  if i > 1 {\n  }\n", true},
      {"if a {\n} else {\n", true},
      {"let s: string = [[[\n", true},
      {"let s: string = [[[\nhello\n  ]]] indented does not close\n", true},
      {"output [[[\n", true},
      {"/* a comment\n", true},
      {"let x: int =\n", true},
      {"let x: int =\n\n", true},
      // Complete: it runs, or it is an error whatever follows.
      {"", false},
      {"output 1;\n", false},
      {"let x: int = 5\n", false},
      {"if x > 1 { output x; }\n", false},
      {"while true {\n}\n", false},
      {"let s: string = [[[\nhello\n]]]\n", false},
      {"/* a comment\n*/\n", false},
      {"}\n", false},
      {"if x > 1\n", false},              // no "{": the missing left brace
      {"x = 5\n", false},                 // assignment is refused at once
      {"let x: number = 1\n", false},     // no type word
      {"let x = [[[\n", false},           // E8 stands whatever the text block holds
      {"let s: string = \"ab\n", false},  // a string never goes past its line
      {"output 1 #\n", false},            // a character the lexer refuses
      {"if x {\n output #\n", false},     // a lexer error inside an open block
      {"x * 2\n", false},
  };
  Engine engine;
  for (const Case& c : cases) EXPECT_EQ(engine.Incomplete(c.source), c.incomplete) << c.source;
}

TEST(Entry, CheckingLineByLineGivesTheWholeChecksVerdict) {
  // The prompt asks again at every line; an engine that remembers the last
  // open text must answer as a fresh one does for every prefix.
  const char* entries[] = {
      "while true {\n  output 1\n\n  let t: string = [[[\n  }\n]]]\n  if 1 > 0 {\n  }\n}\n",
      "let s: string = [[[\n{\n  ]]]\n}\n]]] the rest is ignored\n",
      "/*\n}\n  */  \n */\noutput 1\n",
      "if a {\n  output #\n}\n",
      "if a {\n  x = [[[\n]]]\n}\n",
      "repeat 3 {\n  /* note\n*/\n}\n",
      "if a {\n#!x\n}\n",
      "let x: int =\n\n5\n",
      "if a {\n  output \"}\"\n}\n",
      "if a {\n  output '}'\n  output \"unclosed\n}\n",
  };
  for (const char* entry : entries) {
    Engine remembering;
    std::string_view all(entry);
    for (size_t end = all.find('\n'); end != std::string_view::npos; end = all.find('\n', end + 1)) {
      std::string_view prefix = all.substr(0, end + 1);
      Engine fresh;
      EXPECT_EQ(remembering.Incomplete(prefix), fresh.Incomplete(prefix)) << prefix;
    }
  }
}

TEST(Entry, IncompleteRunsAndChangesNothing) {
  EngineOptions o;
  Engine engine(o);
  EXPECT_FALSE(engine.Incomplete("let x: int = 5\n"));
  EXPECT_TRUE(engine.Incomplete("let y: int = 6\nif y > 1 {\n"));
  EXPECT_TRUE(engine.Variables().empty());
}

TEST(Entry, AnIncompleteScriptStillFailsAsItDid) {
  // What the prompt waits on is an error box when it is a whole script.
  Engine engine;
  Result r = engine.Run("if 1 > 0 {\n  output 1;\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.diagnostics.empty());
  EXPECT_EQ(r.diagnostics.back().code, "MalformedSyntax");
}

std::string Shown(const std::optional<Result>& r) { return r ? r->output : "(no expression)"; }

TEST(Entry, ExpressionEntriesPrintTheirValueAsOutputDoes) {
  Engine engine;
  ASSERT_EQ(engine.Run("let x: int = 5\nlet s: string = \"b\"\nlet f: float = 2.5\n").status, 0);
  const struct {
    const char* entry;
    const char* shown;
  } cases[] = {
      {"x * 2", "10\n"},  // refused as `output x * 2;`, whose arithmetic begins with a name
      {"x > 3", "true\n"},
      {"x", "5\n"},
      {"\"a\" + s", "ab\n"},
      {"x * 2;", "10\n"},
      {"  x + 1  \n", "6\n"},
      {"f * 2", "5\n"},
      {"10 / 4", "2.5\n"},
      {"1000000.0 * 1", "1e+06\n"},
      {"x + 1 // the next one", "6\n"},
      {"\"a//b\" + s // joined", "a//bb\n"},
  };
  for (const auto& c : cases) {
    std::optional<Result> r = engine.Evaluate(c.entry);
    EXPECT_EQ(Shown(r), c.shown) << c.entry;
    if (r) {
      EXPECT_EQ(r->status, 0) << c.entry;
    }
  }
  // The statement form of the first is refused by the statement rules.
  EXPECT_NE(engine.Run("output x * 2;").status, 0);
}

TEST(Entry, OnlyAnEntryWithoutStatementsThatIsAnExpressionIsOne) {
  Engine engine;
  ASSERT_EQ(engine.Run("let x: int = 5\n").status, 0);
  for (const char* entry :
       {"output x;", "let y: int = 1", "hello world", "x = 5", "if x > 1 {", "", "// note", "x *", "output 1; x * 2"}) {
    std::optional<Result> r = engine.Evaluate(entry);
    EXPECT_FALSE(r.has_value()) << entry;
  }
  // Nothing of those ran.
  ASSERT_EQ(engine.Variables().size(), 1u);
}

TEST(Entry, ARefusedExpressionShowsTheEvaluatorsMessage) {
  Engine engine;
  std::optional<Result> r = engine.Evaluate("nothere * 2");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 1);
  ASSERT_EQ(r->diagnostics.size(), 1u);
  EXPECT_EQ(r->diagnostics[0].code, "evaluator");
  EXPECT_FALSE(r->output.empty());
  EXPECT_EQ(r->output.back(), '\n');
  EXPECT_NE(r->output.find(r->diagnostics[0].message), std::string::npos);
}

TEST(Entry, OutputGoesToTheHostsFunctionAsItIsPrinted) {
  std::string seen;
  int pieces = 0;
  EngineOptions o;
  o.output = [&](std::string_view s) {
    seen += s;
    ++pieces;
  };
  Engine engine(o);
  Result r = engine.Run("output 1;\noutput 2;\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(seen, "1\n2\n");
  EXPECT_GE(pieces, 2);
  seen.clear();
  ASSERT_TRUE(engine.Evaluate("3 * 3").has_value());
  EXPECT_EQ(seen, "9\n");
}

}  // namespace
}  // namespace zvr
