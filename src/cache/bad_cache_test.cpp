// The cache-file readers given a damaged file (the program itself never
// reads one back; the tests and fuzz targets do): each ends with a fatal
// error naming the file (status 2, nothing on standard output) before the
// stage fed from it runs any part of a tree, and never crashes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "cache/readers.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/session.h"
#include "core/session_test_util.h"
#include "interpreter/interpreter.h"
#include "lexer/token.h"
#include "parser/ast.h"
#include "parser/parser.h"
#include "validator/validator.h"

namespace zvr {
namespace {

namespace fs = std::filesystem;

class DamagedCache : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_util::FreshSession();
    old_ = fs::current_path();
    char tmpl[] = "/tmp/zvr-badcache-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
    fs::create_directories(".zivran/cache");
  }
  void TearDown() override {
    out::SetCapture(nullptr);
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    testing_util::FreshSession();
  }
  static void Put(const std::string& name, const std::string& text) {
    std::ofstream(".zivran/cache/" + name, std::ios::binary) << text;
  }
  // Runs a stage; returns standard error after checking the fatal status
  // and that nothing was printed (in particular no script output).
  static std::string FatalOf(const std::function<void()>& stage) {
    std::string o, e;
    out::SetCapture(&o, &e);
    int status = 0;
    try {
      stage();
    } catch (const ErrorReport& r) {
      testing_util::DrawInto(r, o, e);
      status = r.status;
    }
    out::SetCapture(nullptr);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(o, "");
    return e;
  }
  fs::path old_, dir_;
};

// The stages as they read a cache file: the program itself never does, but
// a reader that accepted a damaged file would hand its stage a wrong tree.
void ParseFile() { WriteAstFile(ParseTokens(TokensFromFile(".zivran/cache/Tokens.json"))); }
void ValidateFile() { ValidateTree(testing_util::TestSession(), LoadAst()); }
void RunFile() {
  NodeList tree = LoadAst();
  RunTree(testing_util::TestSession(), tree);
}

TEST_F(DamagedCache, ParserRefusesABadTokenFile) {
  // Cut off mid-object, a wrong shape, a missing file.
  for (const char* text : {R"([{"LINE": 1, "TYPE": "KEYWORD", "VAL": "out)", R"({"TYPE": "KEYWORD"})", "\x00\xff"}) {
    Put("Tokens.json", text);
    std::string err = FatalOf(ParseFile);
    EXPECT_NE(err.find("Tokens.json"), std::string::npos) << text << " -> " << err;
    EXPECT_FALSE(fs::exists(".zivran/cache/AST.json")) << text;
  }
}

TEST_F(DamagedCache, AnUnreadableFileIsNamedWithItsCause) {
  EXPECT_EQ(FatalOf(ParseFile), "open .zivran/cache/Tokens.json: No such file or directory\n");
  fs::create_directory(".zivran/cache/AST.json");
  EXPECT_EQ(FatalOf(ValidateFile), "read .zivran/cache/AST.json: Is a directory\n");
  EXPECT_EQ(FatalOf(RunFile), "read .zivran/cache/AST.json: Is a directory\n");
}

TEST_F(DamagedCache, LaterStagesRefuseABadTreeBeforeRunningAnything) {
  // The first node would print; the damage comes after it, so a stage that
  // ran the good part before decoding the rest would show output.
  const std::string good = R"({"type": "output", "value": "hi", "line": 1,
                               "meta": {"print_type": "simple", "raw_type": "STRING"}})";
  for (const std::string& text : {"[" + good + ", {\"type\": \"output\"", "[" + good + ", 7]",
                                  "[" + good + R"(, {"type": "logic", "meta": {}, "body": "x"}])", std::string()}) {
    Put("AST.json", text);
    for (auto stage : {&ValidateFile, &RunFile}) {
      std::string err = FatalOf(stage);
      EXPECT_NE(err.find("AST.json"), std::string::npos) << text << " -> " << err;
    }
  }
}

TEST_F(DamagedCache, TreeNestedBeyondTheBlockLimitIsRefusedByItsReader) {
  // One block deeper than the parser ever writes, yet shallow enough for the
  // JSON reader: the tree reader itself must refuse it.
  auto nested = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i)
      s += R"([{"type": "logic", "meta": {"sub_type": "if"}, "condition": true, "body": )";
    s += "[]";
    for (int i = 0; i < levels; ++i) s += "}]";
    return s;
  };
  EXPECT_EQ(NodesFromJson(nested(kMaxNesting)).size(), 1u);
  std::string err = FatalOf([&] { NodesFromJson(nested(kMaxNesting + 1)); });
  EXPECT_NE(err.find("nested deeper than 1000"), std::string::npos) << err;

  Put("AST.json", nested(kMaxNesting + 1));
  EXPECT_NE(FatalOf(RunFile).find("nested deeper"), std::string::npos);
}

}  // namespace
}  // namespace zvr
