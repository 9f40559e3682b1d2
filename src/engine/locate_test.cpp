// Diagnostics on the bytes they are about: every stage's reports and
// warnings give the line, column and length of the offending token.
#include <gtest/gtest.h>
#include <zivran/zivran.h>

#include <string>
#include <vector>

namespace zvr {
namespace {

struct Case {
  const char* script;
  const char* code;  // the diagnostic's code
  int line, column, length;
};

TEST(Locate, ErrorsMarkTheOffendingToken) {
  const Case cases[] = {
      // Lexer: the refused character or literal, an unclosed text to the line's end.
      {"output 1;\noutput x.y;\n", "LexerErr", 2, 9, 1},
      {"output 1;\nlet c: char = 'ab';\n", "LexerErr", 2, 15, 4},
      {"let s: string = \"open;\n", "fatal", 1, 17, 6},
      {"output 1;\noutput crunch(1, 2, 3);\n", "DeprecationErr", 2, 8, 6},
      // Parser: the token where the statement goes wrong.
      {"let x: int = ;\n", "UnknownValue", 1, 14, 1},
      {"let x int = 5;\n", "LexerErr", 1, 7, 3},
      {"let x: int 5;\n", "MalformedSyntax", 1, 12, 1},
      {"let x: int = 1;\nx += y + 1;\n", "UnknownValue", 2, 8, 1},
      {"let x: int = 1;\nx = 2;\n", "PKGError", 2, 3, 1},
      {"let d: int = 1;\nwrite(\"f.txt\", 5);\n", "MalformedSyntax", 2, 16, 1},
      // Validator: the unknown name or the bad value, found on the line.
      {"let x: int = 5;\noutput y;\n", "VariableNotFound", 2, 8, 1},
      {"let x: int = \"five\";\n", "TypeMismatch", 1, 15, 4},
      {"let a: int = 1;\nlet o: order = [a, b];\n", "VariableNotFound", 2, 20, 1},
      {"output 1;\nlet n: int = 5 + ghost;\n", "evaluator", 2, 14, 9},
      {"del(\"missing.txt\");\n", "FileError", 1, 6, 11},
      {"ghost += 1;\n", "VariableNotFound", 1, 1, 5},
      {"let x: int = 5;\n\tif x > 0 {\n\t\toutput ghost;\n\t}\n", "VariableNotFound", 3, 10, 5},
      // Non-ASCII text before the name: columns count bytes.
      {"write(\"\xc3\xa9.txt\", ghost);\n", "VariableNotFound", 1, 17, 5},
      // A word that also stands in a text is found outside it.
      {"output \"y\";\noutput \"y\", y;\noutput y;\n", "VariableNotFound", 3, 8, 1},
  };
  for (const Case& c : cases) {
    EngineOptions o;
    o.base_dir = "/nonexistent-folder";
    Engine engine(o);
    Result r = engine.Check(c.script);
    ASSERT_FALSE(r.diagnostics.empty()) << c.script;
    const Diagnostic& d = r.diagnostics.back();
    EXPECT_EQ(d.severity, Severity::Error) << c.script;
    EXPECT_EQ(d.code, c.code) << c.script << d.message;
    EXPECT_EQ(std::vector<int>({d.line, d.column, d.length}), std::vector<int>({c.line, c.column, c.length}))
        << c.script << d.message;
  }
}

TEST(Locate, WarningsCarryTheirColumns) {
  const Case cases[] = {
      {"output 1;\n5;\n", "warning", 2, 1, 1},
      {"output 1;\n  stray;\n", "warning", 2, 3, 5},
      {"/* note */\nlet x: int = 1;\n*/\n", "warning", 1, 1, 2},
      {"output 1;\n   /* one line */\noutput 2;\n*/\n", "warning", 2, 4, 2},
  };
  for (const Case& c : cases) {
    Engine engine;
    Result r = engine.Check(c.script);
    ASSERT_EQ(r.diagnostics.size(), 1u) << c.script;
    const Diagnostic& d = r.diagnostics[0];
    EXPECT_EQ(d.severity, Severity::Warning) << c.script;
    EXPECT_EQ(std::vector<int>({d.line, d.column, d.length}), std::vector<int>({c.line, c.column, c.length}))
        << c.script << d.message;
  }
}

// A block without its "}" is marked at its header; a missing token marks
// nothing (the whole line is meant): column and length stay 0.
TEST(Locate, MissingTokens) {
  Engine engine;
  Result r = engine.Check("output 1;\nif 1 > 0 {\noutput 2;\n");
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].code, "MalformedSyntax");
  EXPECT_EQ(r.diagnostics[0].line, 2);
  EXPECT_EQ(r.diagnostics[0].column, 1);
  // The value is missing: the script ends after the "=".
  r = engine.Check("output 1;\nlet x: int =\n");
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].code, "UnknownValue");
  EXPECT_EQ(std::vector<int>({r.diagnostics[0].line, r.diagnostics[0].column, r.diagnostics[0].length}),
            std::vector<int>({2, 0, 0}));
}

}  // namespace
}  // namespace zvr
