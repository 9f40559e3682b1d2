#include "fmt/fmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/session.h"
#include "engine/front.h"
#include "fmt/fmt_test_util.h"
#include "fmt/internal.h"

namespace zvr::fmt {
namespace {

using testing::ComparableTree;

// Every formatted script keeps the contract: formatting it again changes
// nothing, and it parses to the same statements as the original.
void ExpectContract(std::string_view source, const std::string& formatted) {
  Formatted again = Format(formatted);
  ASSERT_TRUE(again.ok()) << formatted;
  EXPECT_EQ(again.text, formatted) << "not idempotent";
  // The byte-order mark goes before anything else.
  if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
  EXPECT_EQ(ComparableTree(formatted), ComparableTree(source)) << formatted;
}

struct Case {
  const char* name;
  const char* in;
  const char* out;
};

// The layout, case by case; each expected text is the canonical layout
// of its input.
const Case kCases[] = {
    {"declaration spacing", "let   x:int=5", "let x: int = 5;\n"},
    {"synonyms stay", "declare name :string= \"Zivran\"\nlet xs:ord=[1,2 ,x]\n",
     "declare name: string = \"Zivran\";\nlet xs: ord = [1, 2, x];\n"},
    {"arithmetic of a number declaration", "let y: int = 2+x*3\nlet f: float = 1.5*x/ 4",
     "let y: int = 2 + x * 3;\nlet f: float = 1.5 * x / 4;\n"},
    {"arithmetic output", "output 1+x*-2;", "output 1 + x * -2;\n"},
    {"output list", "output \"a\",x ,  \"b\"", "output \"a\", x, \"b\";\n"},
    {"file calls", "write( \"out.txt\" ,data,644 )\nappend(\"out.txt\",data)\nremove( f )\ndel(\"x.txt\")",
     "write(\"out.txt\", data, 644);\nappend(\"out.txt\", data);\nremove(f);\ndel(\"x.txt\");\n"},
    {"increments", "x+=1\ny -= 2 *3", "x += 1;\ny -= 2 *3;\n"},
    {"concatenation", "let s: string = \"a\"+b +\"c\"\nlet t: string = \"a\" ,b",
     "let s: string = \"a\" + b + \"c\";\nlet t: string = \"a\", b;\n"},
    {"one statement per line", "let a: string = \"x\"; let b: string = \"y\"; output a",
     "let a: string = \"x\";\nlet b: string = \"y\";\noutput a;\n"},
    {"block on one line", "if x>1 { output x; }", "if x > 1 {\n    output x;\n}\n"},
    {"empty block", "while x < 3 {}", "while x < 3 {\n}\n"},
    {"else joined", "if x > 1 {\noutput \"big\"\n}\nelse {\noutput \"small\"\n}",
     "if x > 1 {\n    output \"big\";\n} else {\n    output \"small\";\n}\n"},
    {"else if and or if joined", "if a {\n}\nelse if b {\n}\nor if c {\n}else{\n}",
     "if a {\n} else if b {\n} or if c {\n} else {\n}\n"},
    {"nesting", "repeat i -> 3 {\nwhile n<10 {\nn += 1\n}\n}\nwhile n<10 {\nif n == 5 { break; }\nn += 1\n}",
     "repeat i -> 3 {\n    while n < 10 {\n        n += 1;\n    }\n}\nwhile n < 10 {\n    if n == 5 {\n        "
     "break;\n    }\n"
     "    n += 1;\n}\n"},
    {"loop words as written", "while true {\nstop\n}\nrepeat 3 {\nskip;\n}",
     "while true {\n    stop;\n}\nrepeat 3 {\n    skip;\n}\n"},
    // The blanks around "->" decide a repeat's form: its header stays as written.
    {"repeat header as written", "repeat   i->10   {\n}\nrepeat  3 {\n}", "repeat i->10 {\n}\nrepeat 3 {\n}\n"},
    {"condition texts", "if s==\"a  b\"&&!done {\n}\nwhile (n+1)*2<=xs[0] {\n}",
     "if s == \"a  b\" && !done {\n}\nwhile (n + 1) * 2 <= xs[0] {\n}\n"},
    // Conditions and arithmetic are taken whole: "/*" and "[[[" in them
    // open nothing, and a broken one is not spread out.
    {"/* and [[[ inside conditions and arithmetic", "let y: int = 2 /*3\nif s==\"[[[\" {\n}\noutput 1",
     "let y: int = 2 /*3;\nif s == \"[[[\" {\n}\noutput 1;\n"},
    {"condition the evaluator cannot read", "if x \xE2\x89\xA0   1 {\n}", "if x \xE2\x89\xA0   1 {\n}\n"},
    // Arithmetic that ends up as text (a text declaration, a mixed output)
    // keeps its blanks: they are printed.
    {"arithmetic kept where it is text", "let s: string = \"n=\", 5+5\noutput \"a\", 1+2",
     "let s: string = \"n=\", 5+5;\noutput \"a\", 1+2;\n"},
    {"arithmetic kept in an order or bool", "let o: order = 1+2\nlet b: bool = 1<2",
     "let o: order = 1+2;\nlet b: bool = 1<2;\n"},
    {"unary minus", "output \"t\", -5", "output \"t\", -5;\n"},
    // Whether a "-" is unary depends on the token before it, wherever the
    // lines break: the second run must lay it out as the first did.
    {"minus after a brace", "output \"a\", {-{ 1;", "output \"a\", {\n    - {\n        1;\n"},
    {"comments",
     "// top\nlet z: int = 1;   // one\nif z > 0 {\n// inside\noutput z;    // show\n  // before the brace\n}\n",
     "// top\nlet z: int = 1; // one\nif z > 0 {\n    // inside\n    output z; // show\n    // before the brace\n}\n"},
    {"comment before code that follows", "if a {\noutput 1\n}\n        // about b\nlet b: int = 2",
     "if a {\n    output 1;\n}\n// about b\nlet b: int = 2;\n"},
    {"blank lines", "\n\n\nlet a: int = 1\n\n\n\nlet b: int = 2\n\n\n", "let a: int = 1;\n\nlet b: int = 2;\n"},
    {"trailing blanks and tabs", "\tlet a: int = 1;  \t\n", "let a: int = 1;\n"},
    {"line ends", "output 1\r\noutput 2\r\n", "output 1;\noutput 2;\n"},
    // A text block's line ending in a carriage return of its own keeps it.
    {"carriage return in a text block", "let s: string = [[[\r\nx\r\r\n]]]\r\n", "let s: string = [[[\nx\r\r\n]]]\n"},
    {"byte-order mark dropped", "\xEF\xBB\xBFoutput 1", "output 1;\n"},
    {"#! line kept", "#!/usr/bin/env -S ZVR-CLI run  \n\n\noutput 1", "#!/usr/bin/env -S ZVR-CLI run\n\noutput 1;\n"},
    {"declaration continued after =", "let c: int =\n    3;", "let c: int = 3;\n"},
    {"text block kept", "if true {\nlet s: string = [[[\n  keep   this  \n ]]] not yet\n]]] ignored\noutput s\n}",
     "if true {\n    let s: string = [[[\n  keep   this  \n ]]] not yet\n]]] ignored\n    output s;\n}\n"},
    {"block comment kept", "/*\n  note   \n*/\noutput 1\n   /*\n\tindented\n   */\noutput 2",
     "/*\n  note\n*/\noutput 1;\n/*\n\tindented\n   */\noutput 2;\n"},
    // Text after "/*" on its line is scanned as code: that line stays.
    {"code on a /* line", "output \"a\";    /* tail\nx\n*/\noutput 2", "output \"a\";    /* tail\nx\n*/\noutput 2;\n"},
    {"skipped statements stay as written", "print   \"hello\";\nif true {\n   ouput  \"x\"\n}",
     "print   \"hello\";\nif true {\n    ouput  \"x\"\n}\n"},
    // A number takes in the rest of its line up to a ";": the ";" after
    // the 5 is not a token, so "output" here is an element of the list.
    {"a line that would lex differently stays", "output \"a\", 5; output \"b\";", "output \"a\", 5; output \"b\";\n"},
    // Spaced out, "[ [ [" would become "[[[", a text block.
    {"no new text block", "output xs, [ [ [1]]];", "output xs, [ [ [1]]];\n"},
    {"order element references", "output xs[0]\nlet y: int = xs[i]", "output xs[0];\nlet y: int = xs[i];\n"},
    {"Latin-1 names", "let caf\xE9: int = 1\noutput caf\xE9", "let caf\xE9: int = 1;\noutput caf\xE9;\n"},
    {"empty script", "\n\n  \n", ""},
    {"comments only", "// a\n\n\n// b", "// a\n\n// b\n"},
};

TEST(Format, Layout) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Formatted f = Format(c.in);
    ASSERT_TRUE(f.ok()) << f.error->Summary();
    EXPECT_EQ(f.text, c.out);
    ExpectContract(c.in, f.text);
  }
}

// What `check` shows for a script the lexer or parser refuses.
DrawnReport CheckReport(std::string_view source) {
  Session s;
  Compiled c = CompileScript(source, s);
  EXPECT_FALSE(c.ok());
  return c.ok() ? DrawnReport{} : Draw(*c.error, kPlainPalette);
}

TEST(Format, RefusedScriptsGetTheReportOfCheck) {
  const char* refused[] = {
      "output \"abc",         // a string not closed: fatal
      "let x int = 5",        // a parser box
      "output x!",            // a lexer box
      "if x > 1\noutput x",   // a header without "{"
      "output 1; output 2;",  // the first number takes the ";"
      "let x: int = crunch(1, 2, 3)",
  };
  for (const char* src : refused) {
    SCOPED_TRACE(src);
    Formatted f = Format(src);
    ASSERT_FALSE(f.ok());
    EXPECT_TRUE(f.text.empty());
    DrawnReport want = CheckReport(src);
    DrawnReport got = Draw(*f.error, kPlainPalette);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, want.err);
    Session s;
    EXPECT_EQ(f.error->status, CompileScript(src, s).error->status);
  }
}

TEST(Format, ScriptsThatOnlyFailValidationAreFormatted) {
  for (const char* src : {"output   y", "let t: string = read( \"missing.txt\" )", "x += 1"}) {
    SCOPED_TRACE(src);
    Session s;
    ASSERT_FALSE(CompileScript(src, s).ok());
    Formatted f = Format(src);
    ASSERT_TRUE(f.ok());
    ExpectContract(src, f.text);
  }
}

TEST(Format, ExpressionLayout) {
  struct {
    const char* in;
    const char* out;  // nullptr: not laid out
  } cases[] = {
      {"a+b*c", "a + b * c"},
      {"-x--1", "-x - -1"},
      {"!(a||b)and not c", "!(a || b) and not c"},
      {"xs[ i+1 ]>=2**3^2", "xs[i + 1] >= 2 ** 3 ^ 2"},
      {"s=='a  b'", "s == 'a  b'"},
      {"x;", "x;"},
      {"x = 1", nullptr},  // "=" alone does not scan
      {"10 /* 2", nullptr},
      {"a +", nullptr},
      {"(a)(b)", nullptr},
      {"\"open", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::optional<std::string> got = LayoutExpr(c.in);
    if (!c.out) {
      EXPECT_FALSE(got);
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.out);
    EXPECT_TRUE(SameExpr(c.in, *got));
  }
  EXPECT_FALSE(SameExpr("a < b", "a<=b"));
  EXPECT_FALSE(SameExpr("\"a b\"", "\"ab\""));
  EXPECT_FALSE(SameExpr("1.50", "1.5"));
}

// Scripts put together at random from pieces of every statement form and
// of the lexer's quirks, with their blanks squeezed out or doubled: each
// keeps the contract, and each refused one is refused as the front end
// refuses it.
TEST(Format, RandomScriptsKeepTheContract) {
  const char* pieces[] = {
      "let x: int = 5",
      "let y: int = 2 + x * 3",
      "let s: string = \"a b\" + x + \"c\"",
      "let t: string = \"n=\", 5+5",
      "let xs: order = [1, x, \"two\"]",
      "let o: order = 1+2",
      "declare f: float = 2.50",
      "let b: bool = true",
      "let c: char = 'c'",
      "output x",
      "output \"hi\", x, 1+2",
      "output 1 + x * 2",
      "output xs[0]",
      "output -x",
      "output \"t\", -5",
      "if x > 1 {",
      "} else {",
      "} or if x == 2 {",
      "else if y<3 {",
      "while x < 10 {",
      "repeat i -> 3 {",
      "repeat i->3 {",
      "repeat  2  {",
      "}",
      "x += 1",
      "x -= 2 * 3",
      "break",
      "continue;",
      "stop",
      "skip",
      "write(\"f.txt\", s)",
      "write(\"f.txt\", s, 644)",
      "append(\"f.txt\", s)",
      "del(\"f.txt\")",
      "remove(s)",
      "let r: string = read(\"f.txt\")",
      "// a comment",
      "/*",
      "*/",
      "let poem: string = [[[",
      "  line one  ",
      "]]]",
      "print \"x\"",
      ";",
      "{",
      "output xs, [ [ [1]]]",
      "output \"a\", 5; output \"b\";",
      "let c: int =",
      "if s == \"a  b\" && !done {",
      "if x \xE2\x89\xA0 1 {",
      "let caf\xE9: int = 1",
      "output \"//\"",
      "output 'x'",
      "while (x + 1) * 2 <= xs[0] {",
  };
  const size_t n = sizeof pieces / sizeof pieces[0];
  uint64_t seed = 0x2545F4914F6CDD1DULL;
  auto next = [&](uint64_t bound) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed % bound;
  };
  int formatted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string src;
    if (next(20) == 0) src += "#!/usr/bin/env -S ZVR-CLI run\n";
    for (uint64_t lines = 1 + next(12); lines > 0; --lines) {
      std::string line = pieces[next(n)];
      if (next(4) == 0) line += std::string(next(2) ? "; " : " ") + pieces[next(n)];
      switch (next(6)) {
        case 0: line.erase(std::remove(line.begin(), line.end(), ' '), line.end()); break;
        case 1: {
          std::string wide;
          for (char c : line) wide += c == ' ' ? std::string("  ") : std::string(1, c);
          line = wide;
          break;
        }
        default: break;
      }
      if (next(5) == 0) line = std::string(next(3), '\t') + line + std::string(next(3), ' ');
      if (next(6) == 0) line += " // note";
      src += line;
      src += next(8) == 0 ? "\n\n" : "\n";
    }
    SCOPED_TRACE(src);
    Formatted f = Format(src);
    std::string before = ComparableTree(src);
    if (!f.ok()) {
      EXPECT_EQ(before, "refused: " + f.error->Summary());
      continue;
    }
    ++formatted;
    ExpectContract(src, f.text);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(formatted, 500);
}

// Every golden script and example the lexer and parser accept keeps the
// contract.
TEST(Format, GoldenScriptsKeepTheContract) {
  namespace fs = std::filesystem;
  int formatted = 0;
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(ZVR_SOURCE_DIR) / "tests/scripts"))
    if (e.path().extension() == ".zvr") paths.push_back(e.path());
  for (const auto& e : fs::directory_iterator(fs::path(ZVR_SOURCE_DIR) / "examples"))
    if (e.path().extension() == ".zvr") paths.push_back(e.path());
  for (const fs::path& p : paths) {
    SCOPED_TRACE(p.string());
    std::ifstream in(p, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    std::string src = buf.str();
    Formatted f = Format(src);
    if (!f.ok()) {
      EXPECT_EQ(ComparableTree(src).rfind("refused: ", 0), 0u) << "refused a script the parser takes";
      continue;
    }
    ++formatted;
    ExpectContract(src, f.text);
  }
  EXPECT_GT(formatted, 100);
}

}  // namespace
}  // namespace zvr::fmt
