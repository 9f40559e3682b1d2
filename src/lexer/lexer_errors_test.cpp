// The lexer's reports and fatal errors, the token cache file it writes,
// and arbitrary bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cache/readers.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/session_test_util.h"
#include "lexer/bytes.h"
#include "lexer/lexer.h"

namespace zvr {
namespace {

// The result of one captured run: the tokens when the callback sets them, the status of a thrown
// ErrorReport (0 when nothing is thrown), and everything written to the captured output and error
// streams.
struct Outcome {
  std::vector<Token> tokens;
  int status = 0;
  std::string out, err;
};

// Runs f with the program's output captured into the Outcome's strings. An ErrorReport is turned
// into text in those same strings and its status is kept, so each test checks what a user would
// see for both success and failure.
template <typename F>
Outcome Capture(F f) {
  Outcome o;
  out::SetCapture(&o.out, &o.err);
  try {
    f(o);
  } catch (const ErrorReport& e) {
    testing_util::DrawInto(e, o.out, o.err);
    o.status = e.status;
  }
  // The catch does not rethrow, so capture is turned off here on both the normal path and the
  // report path.
  out::SetCapture(nullptr);
  return o;
}

// No Warnings sink is passed, so these tests check only tokens, status and printed text.
Outcome ScanOf(std::string_view src) {
  return Capture([&](Outcome& o) { o.tokens = Scan(src); });
}

// The \033[...m runs are ANSI colour escapes. The expected texts carry them because boxes are
// compared byte for byte with kColourPalette applied.
const std::string kCharDesc = "Invalid \033[1;93mchar\033[0m";
const std::string kCharHint = "A \033[1;93mchar\033[0m is structured as, 'A'";
const std::string kOtherDesc = "Invalid character somewhere in expression";
const std::string kCrunchDesc = "A deprecated function was found";
const std::string kCrunchHint = "crunch() is no longer used. Do math instead. (e.g. output 5 + 5).";

TEST(LexerReports, InvalidCharBoxByteForByte) {
  Outcome o = ScanOf("output 1\n  let c: char = 'AB'  // two\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "");
  // The expression is the line trimmed and cut at "//"; the blanks before
  // the comment stay.
  EXPECT_EQ(o.out,
            "\u256D\u2500[\033[31mError: LexerErr\033[0m]"
            "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\n"
            "\u2502 \033[1;96mLine:\033[0m 2\n"
            "\u2502\n"
            "\u2502 \033[0;35mIn expression:\033[0m let c: char = 'AB'  \n"
            "\u2502\n"
            "\u2502 \033[0;34mDesc:\033[0m Invalid \033[1;93mchar\033[0m\n"
            "\u2502 \033[1;92mHint:\033[0m A \033[1;93mchar\033[0m is structured as, 'A'\n"
            "\u2570\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
            "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\n"
            "\n");
}

TEST(LexerReports, NameLineExpressionDescriptionHint) {
  struct Case {
    std::string src, name;
    int64_t line;
    std::string expression, description, hint;
  };
  // Each case must give exactly one box, equal to BoxText of the NewError built from the row, so
  // name, line, wording and colours must all match.
  const std::vector<Case> cases = {
      {"x = a != b", "LexerErr", 1, "x = a != b", kOtherDesc, ""},
      {"output x % 2", "LexerErr", 1, "output x % 2", kOtherDesc, ""},
      {"let _x: int = 1", "LexerErr", 1, "let _x: int = 1", kOtherDesc, ""},
      {"output a | b", "LexerErr", 1, "output a | b", kOtherDesc, ""},
      {"output a & b", "LexerErr", 1, "output a & b", kOtherDesc, ""},
      {"output 1\n\t#", "LexerErr", 2, "#", kOtherDesc, ""},
      {"x.y = 1", "LexerErr", 1, "x.y = 1", kOtherDesc, ""},
      // A byte that is no ISO 8859-1 letter (0xD7 is the multiplication
      // sign); the box shows the line as UTF-8.
      {"output x\xD7y", "LexerErr", 1, "output x×y", kOtherDesc, ""},
      {std::string("output \0", 8), "LexerErr", 1, std::string("output \0", 8), kOtherDesc, ""},
      // Char literals: two characters, or a quote too near the line end.
      {"c = 'AB'", "LexerErr", 1, "c = 'AB'", kCharDesc, kCharHint},
      {"c = 'A", "LexerErr", 1, "c = 'A", kCharDesc, kCharHint},
      {"c = '", "LexerErr", 1, "c = '", kCharDesc, kCharHint},
      {"c = 'éé'", "LexerErr", 1, "c = 'éé'", kCharDesc, kCharHint},
      // Lines after a text block or block comment keep their own numbers;
      // text after "/*" counts on the "*/" line.
      {"x = [[[\na\n]]]\n!", "LexerErr", 4, "!", kOtherDesc, ""},
      {"/* !\n*/", "LexerErr", 2, "/* !", kOtherDesc, ""},
      // crunch( is looked for before the line is scanned.
      {"a = 1\n\n  crunch(1, 2, 3);  // old\n", "DeprecationErr", 3, "crunch(1, 2, 3);  ", kCrunchDesc, kCrunchHint},
      {"output % crunch(a,b,c)", "DeprecationErr", 1, "output % crunch(a,b,c)", kCrunchDesc, kCrunchHint},
      {"x = crunch( a, b, c)", "DeprecationErr", 1, "x = crunch( a, b, c)", kCrunchDesc, kCrunchHint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("script: " + c.src);
    Outcome o = ScanOf(c.src);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, BoxText(NewError(c.name, c.line, c.expression, c.description, false, c.hint), kColourPalette));
    EXPECT_EQ(o.err, "");
  }
}

// With two arguments this is not the deprecated three-argument form, so the scan succeeds and the
// first token is an ordinary name.
TEST(LexerReports, CrunchWithFewerArgumentsIsAName) {
  Outcome o = ScanOf("crunch(a, b)");
  EXPECT_EQ(o.status, 0) << o.out;
  ASSERT_FALSE(o.tokens.empty());
  EXPECT_TRUE(o.tokens[0].is(TokType::Identifier, "crunch"));
}

// The limit is 65,536 bytes counting the line end. For example, 65,535 + "\n" = 65,536 fits, but
// 65,536 + "\n" = 65,537 fails. CR LF adds two bytes: 65,534 + 2 fits and 65,535 + 2 fails. A last
// line without an end is counted as if it had one: 65,535 + 1 fits, 65,536 + 1 fails on that line.
TEST(LexerFatal, UnclosedStringsAndLongLines) {
  const std::string a65535(65535, 'a');
  struct Case {
    std::string label, src;
    std::string errHas;  // empty: the scan must succeed
  };
  const std::vector<Case> cases = {
      {"unclosed string", "output 1\noutput \"abc", "String ranged out\n"},
      {"comment cut inside an unclosed string", "output \"http://x", "String ranged out\n"},
      {"line end fits", a65535 + "\n", ""},
      {"last line without line end fits", a65535, ""},
      {"CR LF fits", a65535.substr(1) + "\r\n", ""},
      {"one byte too many", a65535 + "a\nb", "line 1"},
      {"last line counts its missing line end", "b\n" + a65535 + "a", "line 2"},
      {"CR counts", a65535 + "\r\n", "line 1"},
      // The whole file is read before any line is scanned.
      {"before an earlier report", "crunch(1, 2, 3)\n" + a65535 + "aa\n", "line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Outcome o = ScanOf(c.src);
    // An empty errHas marks the cases that fit, each a single long name.
    if (c.errHas.empty()) {
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.tokens.size(), 2u);  // the long name and its ";"
      continue;
    }
    // A fatal error prints nothing to out; its message in err must name the line or reason given
    // in the row.
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
  }
}

// Runs Lexer in a fresh directory of its own.
class LexerFile : public ::testing::Test {
 protected:
  // mkdtemp makes a unique directory, and the test works inside it. The relative s.zvr and .zivran
  // cache path then land there, so runs never see each other's files.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    char tmpl[] = "/tmp/zvr-lexer-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::filesystem::current_path(dir_);
  }
  // The test leaves the directory before removing it, so later tests do not run in a deleted
  // working directory.
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // Files are written and read in binary mode so that bytes such as \r and \xFF pass through
  // unchanged.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Follows the whole path from file to cache file. A report from ReadScript or Scan stops the run
  // before WriteTokensFile, which the failure test below depends on.
  static Outcome Lex(const std::string& script) {
    Write("s.zvr", script);
    return Capture([](Outcome&) { WriteTokensFile(Scan(ReadScript("s.zvr"))); });
  }
  const std::string kFile = ".zivran/cache/Tokens.json";
  std::filesystem::path old_, dir_;
};

TEST_F(LexerFile, WritesTheTokenFileExactly) {
  ASSERT_EQ(Lex("output \"<&>\", 2.0\nwhile x {\n[[[\n\tq\xFF\n]]]\n[[[\n]]]\n").status, 0);
  EXPECT_EQ(Read(kFile), R"([
  {
    "LINE": 1,
    "TYPE": "KEYWORD",
    "VAL": "output"
  },
  {
    "LINE": 1,
    "TYPE": "STRING",
    "VAL": "\u003c\u0026\u003e"
  },
  {
    "LINE": 1,
    "TYPE": "SYMBOL",
    "VAL": ","
  },
  {
    "LINE": 1,
    "TYPE": "FLOAT",
    "VAL": 2
  },
  {
    "LINE": 1,
    "TYPE": "SYMBOL",
    "VAL": ";"
  },
  {
    "LINE": 2,
    "SUB-TYPE": "while",
    "TYPE": "LOGIC",
    "VAL": "x"
  },
  {
    "LINE": 2,
    "TYPE": "LCURL",
    "VAL": "{"
  },
  {
    "LINE": 5,
    "TYPE": "TXT BLK",
    "VAL": [
      "\tq\ufffd"
    ]
  },
  {
    "LINE": 5,
    "TYPE": "SYMBOL",
    "VAL": ";"
  },
  {
    "LINE": 7,
    "TYPE": "TXT BLK",
    "VAL": []
  },
  {
    "LINE": 7,
    "TYPE": "SYMBOL",
    "VAL": ";"
  }
])");

  // A second run replaces the file; no tokens give "[]".
  ASSERT_EQ(Lex("// only comments\n/*\nlet x = 1\n*/\n").status, 0);
  // Comment-only and empty scripts still replace the file, writing "[]".
  EXPECT_EQ(Read(kFile), "[]");
  ASSERT_EQ(Lex("").status, 0);
  EXPECT_EQ(Read(kFile), "[]");
}

// "x = 7" and "y = 7.5" give x, =, 7, ; and y, =, 7.5, ; which is 8 tokens. The INT token keeps
// its type but reads back with the float value 7.0.
TEST_F(LexerFile, IntAndFloatReadBackAsFloats) {
  ASSERT_EQ(Lex("x = 7\ny = 7.5").status, 0);
  std::vector<Token> back = TokensFromJson(Read(kFile));
  ASSERT_EQ(back.size(), 8u);
  EXPECT_EQ(back[2].Type, TokType::Int);
  ASSERT_TRUE(back[2].Val.isFloat());
  EXPECT_EQ(back[2].Val.asFloat(), 7.0);
  EXPECT_EQ(back[6].Type, TokType::Float);
  EXPECT_EQ(back[6].Val.asFloat(), 7.5);
  EXPECT_EQ(back[6].Line, 2);
}

// Neither a status-1 report nor a status-2 fatal error reaches WriteTokensFile, so the earlier
// file stays byte for byte.
TEST_F(LexerFile, FailuresLeaveTheEarlierFile) {
  ASSERT_EQ(Lex("output 1").status, 0);
  const std::string before = Read(kFile);
  ASSERT_NE(before, "");

  Outcome report = Lex("output 2\nx = !");
  EXPECT_EQ(report.status, 1);
  Outcome ranged = Lex("output \"x");
  EXPECT_EQ(ranged.status, 2);
  EXPECT_EQ(ranged.err, "String ranged out\n");
  EXPECT_EQ(Read(kFile), before);
}

// The fatal message must name the path and the system's text for ENOENT. No .zivran directory may
// appear, because nothing is written after a failed read.
TEST_F(LexerFile, UnreadableScriptIsFatal) {
  Outcome missing = Capture([](Outcome&) { WriteTokensFile(Scan(ReadScript("missing.zvr"))); });
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("missing.zvr"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find(std::strerror(ENOENT)), std::string::npos) << missing.err;
  EXPECT_FALSE(std::filesystem::exists(".zivran"));

  // A directory named like a script is also unreadable as a script and is fatal in the same way.
  std::filesystem::create_directory("dir.zvr");
  Outcome dir = Capture([](Outcome&) { WriteTokensFile(Scan(ReadScript("dir.zvr"))); });
  EXPECT_EQ(dir.status, 2);
  EXPECT_NE(dir.err.find("dir.zvr"), std::string::npos) << dir.err;
  EXPECT_FALSE(std::filesystem::exists(".zivran"));
}

// The script reader checks every line as it reads, in pieces: the limits
// are those of the scanner, wherever a line falls across a piece.
TEST_F(LexerFile, ReaderChecksEveryLineAsItReads) {
  const std::string a65535(65535, 'a');
  std::string shortLines;
  for (int i = 0; i < 40000; ++i) shortLines += "x\n";
  struct Case {
    std::string label, src, errHas;  // errHas empty: the text comes back whole
  };
  const std::vector<Case> cases = {
      {"fits", a65535 + "\n" + a65535, ""},
      {"CR LF fits", a65535.substr(1) + "\r\n", ""},
      {"one byte too many", a65535 + "a\nb", "script line 1 is too long"},
      {"CR counts", a65535 + "\r\n", "script line 1 is too long"},
      {"last line counts its missing line end", shortLines + a65535 + "a", "script line 40001 is too long"},
      {"before an earlier report", "crunch(1, 2, 3)\n" + a65535 + "aa\n", "script line 2 is too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Write("s.zvr", c.src);
    std::string text;
    Outcome o = Capture([&](Outcome&) { text = ReadScript("s.zvr"); });
    if (c.errHas.empty()) {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(text, c.src);
      continue;
    }
    EXPECT_EQ(o.status, 2);
    // The message must start with the expected text, not just contain it.
    EXPECT_EQ(o.err.find(c.errHas), 0u) << o.err;
  }
}

// Whatever the bytes, the lexer either reports (status 1 with a box, or a
// fatal status 2) or gives tokens whose texts are UTF-8 (text-block lines
// excepted) and which make a token file that reads back.
void CheckAnyBytes(const std::string& src) {
  // Status 1 must print a box, which is checked by its opening corner. A fatal status 2 is
  // accepted without looking at its text.
  Outcome o = ScanOf(src);
  if (o.status != 0) {
    ASSERT_TRUE(o.status == 1 || o.status == 2) << o.status;
    if (o.status == 1) {
      ASSERT_TRUE(o.out.starts_with("\u256D\u2500[")) << o.out;
    }
    return;
  }
  for (const Token& t : o.tokens) {
    if (t.Type == TokType::TxtBlk) {
      ASSERT_TRUE(t.Val.isList());
      continue;
    }
    // Any token other than a text block must carry a string, integer or float, and strings must be
    // valid UTF-8.
    ASSERT_TRUE(t.Val.isStr() || t.Val.isInt() || t.Val.isFloat());
    if (t.Val.isStr()) {
      ASSERT_TRUE(IsValidUtf8(t.Val.str())) << t.Val.str();
    }
  }
  // The round trip checks only that the JSON reads back without a report and with the same token
  // count; the values are not compared.
  std::string json = TokensToJson(o.tokens);
  Outcome back = Capture([&](Outcome& b) { b.tokens = TokensFromJson(json); });
  ASSERT_EQ(back.status, 0) << back.err;
  ASSERT_EQ(back.tokens.size(), o.tokens.size());
}

// Ten templates with 256 bytes each make 2,560 scans. These put every byte, including NUL, CR and
// quotes, into names, literals, text blocks, comments and line ends.
TEST(LexerBytes, EveryByteInEveryPlace) {
  const std::vector<std::string> templates = {
      "output @;", "let x@: int = 1", "c = '@'",        "s = \"@\"",   "if @ {",
      "5@",        "[[[\n@\n]]]\n@",  "xs[@] = [@, 1]", "@/*\n@\n*/@", "@@\n@\r@\n@",
  };
  for (int b = 0; b < 256; ++b) {
    for (const std::string& t : templates) {
      std::string src = t;
      // Every '@' gets the same byte, so a template such as "@@\n@\r@\n@" tests that byte in
      // several places at once.
      for (char& c : src)
        if (c == '@') c = static_cast<char>(b);
      SCOPED_TRACE("byte " + std::to_string(b) + " in: " + t);
      CheckAnyBytes(src);
    }
  }
}

TEST(LexerBytes, EveryPairOfBytes) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const char pair[2] = {static_cast<char>(a), static_cast<char>(b)};
      // Each pair is tested once bare after a name and once inside a char literal; for example
      // bytes 0x41 and 0x42 give "x AB 'AB'".
      std::string src = "x " + std::string(pair, 2) + " '" + std::string(pair, 2) + "'";
      SCOPED_TRACE("bytes " + std::to_string(a) + " " + std::to_string(b));
      CheckAnyBytes(src);
      // The test stops at the first failure, so a broken lexer cannot flood the log with up to
      // 65,536 failures.
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace zvr
