// The handover in memory: for every golden script and example, the tokens
// the parser gets and the tree the validator and interpreter get are
// exactly what decoding the cache files the run wrote gives.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cache/readback_compare.h"
#include "cache/readers.h"
#include "cli/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/session.h"
#include "engine/front.h"
#include "lexer/lexer.h"
#include "lexer/token.h"
#include "parser/ast.h"
#include "parser/parser.h"

namespace zvr {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Handover : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char tmpl[] = "/tmp/zvr-handover-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
  }
  void TearDown() override {
    out::SetCapture(nullptr);
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path old_, dir_;
};

// The front end of a run with its cache files written: the tokens and
// the tree the later stages get (not validated: a run hands them over
// before the validator sees them).
Compiled Handed(const std::string& source) {
  Session s;
  cli::FileCache cache;
  FrontOptions o;
  o.cache = &cache;
  o.keepTokens = true;
  o.validate = false;
  return CompileScript(source, s, o);
}

TEST_F(Handover, EveryGoldenScriptAndExampleHandsOverWhatTheFilesHold) {
  std::vector<fs::path> scripts;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(ZVR_SOURCE_DIR) / "tests/scripts"))
    if (e.path().extension() == ".zvr") scripts.push_back(e.path());
  for (const auto& e : fs::directory_iterator(fs::path(ZVR_SOURCE_DIR) / "examples"))
    if (e.path().extension() == ".zvr") scripts.push_back(e.path());
  ASSERT_GT(scripts.size(), 100u);
  size_t trees = 0;
  for (const fs::path& script : scripts) {
    SCOPED_TRACE(script.string());
    fs::remove_all(".zivran");
    Compiled c = Handed(Slurp(script.string()));
    if (!c.ok()) continue;
    std::vector<Token> fromFile = TokensFromFile(".zivran/cache/Tokens.json");
    EXPECT_EQ(readback::DiffTokens(c.tokens, fromFile), "");
    EXPECT_EQ(readback::DiffNodes(c.tree, LoadAst()), "");
    // The file is the bytes the writer lays out for the tree as parsed.
    EXPECT_EQ(Slurp(".zivran/cache/AST.json"), NodesToJson(ParseTokens(fromFile)));
    ++trees;
  }
  EXPECT_GT(trees, scripts.size() / 2);
}

// Each effect of the round trip, on a script that has them all: integers
// as floats (also past 2^53), -0, bytes that are not UTF-8, members the
// file leaves out, and lists that share nothing.
TEST_F(Handover, TheRoundTripEffectsAreKept) {
  std::ofstream("s.zvr", std::ios::binary) << "let a: int = 9007199254740993;\n"
                                              "let f: float = 0.0 * 1;\n"
                                              "output \"x\xff\";\n"
                                              "let o: order = [1, \"k\xfe\"];\n"
                                              "output o[1];\n"
                                              "let p: order = [1, 2];\n"
                                              "del(\"gone\");\n"
                                              "write(\"f\", a);\n"
                                              "if a > 1 {\n  output a;\n}\n"
                                              "repeat`2` {\n  output 1;\n}\n";
  Compiled c = Handed(Slurp("s.zvr"));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(readback::DiffTokens(c.tokens, TokensFromFile(".zivran/cache/Tokens.json")), "");
  for (const Token& t : c.tokens) {
    EXPECT_FALSE(t.Val.isInt()) << t.Line;
    if (t.Type != TokType::Logic) {
      EXPECT_EQ(t.SubType(), "");
    }
  }
  EXPECT_EQ(readback::DiffNodes(c.tree, LoadAst()), "");
  ASSERT_GE(c.tree.size(), 1u);
  EXPECT_TRUE(c.tree[0].line.isFloat());
}

// A script big enough that both files are written in many pieces: the
// pieces make the same bytes as the whole text.
TEST_F(Handover, FilesWrittenInPiecesHoldTheWholeText) {
  {
    std::ofstream s("big.zvr");
    for (int i = 0; i < 30000; ++i) {
      std::string name = "v";
      for (int k = i; k > 0; k /= 26) name += static_cast<char>('a' + k % 26);
      s << "let " << name << ": string = \"text " << i << "\";\noutput " << name << ";\n";
    }
  }
  std::vector<Token> raw = Scan(Slurp("big.zvr"));
  Compiled c = Handed(Slurp("big.zvr"));
  ASSERT_TRUE(c.ok());
  std::string text = Slurp(".zivran/cache/Tokens.json");
  ASSERT_GT(text.size(), 3u << 20);
  EXPECT_EQ(text, TokensToJson(raw));
  std::vector<Token> tokens = c.tokens;
  std::string ast = Slurp(".zivran/cache/AST.json");
  ASSERT_GT(ast.size(), 2u << 20);
  EXPECT_EQ(ast, NodesToJson(ParseTokens(tokens)));
}

}  // namespace
}  // namespace zvr
