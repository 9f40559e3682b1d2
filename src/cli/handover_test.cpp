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
#include "lexer/token_run.h"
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
    // The file is the bytes the writer lays out for the tree as parsed,
    // and for the tree as read back (from which a big run writes it).
    std::string ast = Slurp(".zivran/cache/AST.json");
    EXPECT_EQ(ast, NodesToJson(ParseTokens(fromFile)));
    EXPECT_EQ(ast, NodesToJson(c.tree));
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
  EXPECT_EQ(Slurp(".zivran/cache/AST.json"), NodesToJson(c.tree));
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

// A script big enough that the command line writes its cache files on a
// thread of their own while the stages go on.
std::string BigScript(std::string_view last) {
  std::string s;
  for (int i = 0; s.size() < cli::FileCache::kBackgroundBytes * 2; ++i) {
    std::string name = "v";
    for (int k = i; k > 0; k /= 26) name += static_cast<char>('a' + k % 26);
    s += "let " + name + ": int = " + std::to_string(i) + ";\noutput " + name + ";\n";
  }
  return s += last;
}

Compiled CompileBig(const std::string& source) {
  Session s;
  cli::FileCache cache;
  FrontOptions o;
  o.cache = &cache;
  return CompileScript(source, s, o);
}

// Every way a big run can end: the files hold what a run written in turn
// writes, or (when the lexer fails) what they held before and nothing
// more; a file that cannot be written is the failure reported, as it came
// before any later stage.
TEST_F(Handover, BigScriptsWriteTheFilesAStageAtATimeWouldWrite) {
  const std::string kOld = "old";
  struct Case {
    const char* what;
    std::string last;   // the script's last lines
    bool tokensNew;     // Tokens.json is the new text
    bool treeNew;       // AST.json is too
    std::string error;  // the reported error's kind ("" for none)
  };
  const Case cases[] = {
      {"runs", "output 1;\n", true, true, ""},
      {"with a file function", "let t: string = read(\"s.zvr\");\n", true, true, ""},
      {"lexer error", "let ok: bool = v != 2\n", false, false, "LexerErr"},
      {"parser error", "output crunch(1);\n", true, false, "MissingBreaker"},
      {"validator error", "output nosuchname;\n", true, true, "VariableNotFound"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove_all(".zivran");
    fs::create_directories(".zivran/cache");
    std::ofstream(".zivran/cache/Tokens.json") << kOld;
    std::ofstream(".zivran/cache/AST.json") << kOld;
    std::string source = BigScript(k.last);
    std::ofstream("s.zvr") << source;
    Compiled c = CompileBig(source);
    EXPECT_EQ(c.ok() || !c.error->box ? "" : c.error->box->Name, k.error);
    if (!k.error.empty()) {
      EXPECT_TRUE(c.error && c.error->box);
    }
    std::vector<Token> tokens = k.tokensNew ? Scan(source) : std::vector<Token>();
    // (Compared as truth values: the texts run to megabytes.)
    EXPECT_TRUE(Slurp(".zivran/cache/Tokens.json") == (k.tokensNew ? TokensToJson(tokens) : kOld));
    std::string tree = kOld;
    if (k.treeNew) {
      AsReadBack(tokens);
      tree = NodesToJson(ParseTokens(tokens));
    }
    EXPECT_TRUE(Slurp(".zivran/cache/AST.json") == tree);
    // The stages got the tree the file reads back as.
    if (k.treeNew) {
      EXPECT_EQ(readback::DiffNodes(c.tree, LoadAst()), "");
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(".zivran/cache")) ++files;
    EXPECT_EQ(files, 2u) << "a new file was left behind";
  }
}

// A sink that takes the pieces hands them back as the file reads back,
// the parser's form (integers past 2^53 as floats, bytes that are not
// UTF-8 replaced), with the file written from them as they were.
TEST_F(Handover, ThePiecesTakenComeBackAsTheFileReadsBack) {
  const std::string source = BigScript("let a: int = 9007199254740993;\noutput \"x\xff\";\n");
  TokenRun run = ScanRun(source);
  {
    cli::FileCache cache;
    ASSERT_TRUE(cache.TakesPieces(source.size()));
    for (size_t p = 0; p < run.PieceCount(); ++p) cache.TokenPiece(run.Piece(p));
    cache.Tokens(run);
    cache.Settle();
  }
  std::vector<Token> tokens = run.TakeAll();
  EXPECT_TRUE(Slurp(".zivran/cache/Tokens.json") == TokensToJson(Scan(source)));
  EXPECT_EQ(readback::DiffTokens(tokens, TokensFromFile(".zivran/cache/Tokens.json")), "");
}

TEST_F(Handover, ABigRunsUnwritableFileIsTheFailureReported) {
  const std::string source = BigScript("output nosuchname;\n");
  // No folder for the tokens: what the run reports is what a small
  // script's run reports, not the validator's error that would follow.
  std::ofstream(".zivran") << "a file";
  Compiled small = CompileBig("output 1;\n");
  ASSERT_FALSE(small.ok());
  Compiled big = CompileBig(source);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error->kind, ReportKind::Fatal);
  EXPECT_EQ(big.error->message, small.error->message);
  // The tree's file cannot take the place of a folder: written while the
  // validator runs, its failure still comes first.
  fs::remove(".zivran");
  fs::create_directories(".zivran/cache/AST.json/inside");
  big = CompileBig(source);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error->kind, ReportKind::Fatal);
  EXPECT_TRUE(big.error->message.starts_with("cannot write .zivran/cache/AST.json: ")) << big.error->message;
  EXPECT_TRUE(Slurp(".zivran/cache/Tokens.json") == TokensToJson(Scan(source)));
}

}  // namespace
}  // namespace zvr
