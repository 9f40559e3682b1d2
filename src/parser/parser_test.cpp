#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "cache/readers.h"
#include "core/cache_file.h"
#include "core/session_test_util.h"
#include "lexer/lexer.h"
#include "lexer/token_run.h"
#include "parser/parser_test_util.h"

namespace zvr::testing {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh directory, as `run` does in the script's.
class ParserFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "zvr-parser-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  // The token file as the lexer writes it: numbers as integers.
  static void WriteTokens(std::vector<Token> toks) {
    for (Token& t : toks)
      if (t.Type == TokType::Int) t.Val = Value::Int(static_cast<int64_t>(t.Val.asFloat()));
    json::WriteCacheFile(kTokensFile, TokensToJson(toks));
  }
  static void WriteRaw(const std::string& text) { json::WriteCacheFile(kTokensFile, text); }

  static std::string Ast() {
    std::ifstream in(".zivran/cache/AST.json", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the parser on the token file; returns the exit status it ended with (0 when it
  // returned) and collects standard error.
  static int Run(std::string* err) {
    std::string out;
    out::SetCapture(&out, err);
    int status = 0;
    try {
      WriteAstFile(ParseTokens(TokensFromFile(".zivran/cache/" + std::string(kTokensFile))));
    } catch (const ErrorReport& e) {
      testing_util::DrawInto(e, out, *err);
      status = e.status;
    }
    out::SetCapture(nullptr);
    return status;
  }

  fs::path old_, dir_;
};

TEST_F(ParserFiles, WritesTheTreeFileByteForByte) {
  WriteTokens(
      Toks("let x : int = 5 ;\n"
           "output \"<&>\" , x ;\n"
           "repeat`2` { x += 1 ; }\n"
           "let xs : order = [ 1 C, y ] ;\n"
           "if { }\n"
           "write ( \"f\" , x ) ;"));
  std::string err;
  ASSERT_EQ(Run(&err), 0) << err;
  EXPECT_EQ(Ast(), R"([
  {
    "line": 1,
    "meta": {
      "math": false,
      "raw_type": "INT"
    },
    "type": "let",
    "var_name": "x",
    "var_type": "int",
    "var_value": 5
  },
  {
    "line": 2,
    "meta": {
      "print_type": "mixed",
      "raw_type": "none"
    },
    "type": "output",
    "value": [
      "\u003c\u0026\u003e",
      "x"
    ]
  },
  {
    "body": [
      {
        "line": 3,
        "meta": {
          "incr_type": "+=",
          "new_val": 1,
          "target": "x"
        },
        "sub_type": "incr",
        "type": "expr"
      }
    ],
    "line": 3,
    "meta": {
      "iterator_var": null,
      "sub_type": "repeat",
      "times": "2"
    },
    "type": "logic"
  },
  {
    "line": 4,
    "meta": {
      "math": false,
      "ord-ref": {
        "y": 1
      },
      "raw_type": "ORDER"
    },
    "type": "let",
    "var_name": "xs",
    "var_type": "order",
    "var_value": [
      1,
      "y"
    ]
  },
  {
    "body": [],
    "condition": true,
    "line": 5,
    "meta": {
      "sub_type": "if"
    },
    "type": "logic"
  },
  {
    "call": "write",
    "line": 6,
    "meta": {
      "input": "x",
      "perms": 666,
      "target": "f"
    },
    "type": "function"
  }
])");
}

TEST_F(ParserFiles, NoStatementsGiveAnEmptyList) {
  std::string err;
  for (const char* tokens : {"[]", "null"}) {
    WriteRaw(tokens);
    ASSERT_EQ(Run(&err), 0) << err;
    EXPECT_EQ(Ast(), "[]") << tokens;
  }
  // Tokens that begin no statement.
  WriteTokens(Toks("; } { 5 + read"));
  ASSERT_EQ(Run(&err), 0) << err;
  EXPECT_EQ(Ast(), "[]");
}

TEST_F(ParserFiles, UnreadableTokenFileIsFatal) {
  std::string err;
  EXPECT_EQ(Run(&err), 2);  // no file at all
  EXPECT_NE(err, "");
  EXPECT_FALSE(fs::exists(".zivran/cache/AST.json"));
  for (const char* bad : {"", "[{\"TYPE\": ", "{\"TYPE\": \"INT\"}"}) {
    err.clear();
    WriteRaw(bad);
    EXPECT_EQ(Run(&err), 2) << bad;
    EXPECT_NE(err, "") << bad;
  }
}

TEST_F(ParserFiles, ReportWritesNoTreeFile) {
  WriteTokens(Toks("output x ;\nlet x = 1 ;"));
  std::string err;
  EXPECT_EQ(Run(&err), 1);
  EXPECT_FALSE(fs::exists(".zivran/cache/AST.json"));
}

// Token numbers come back from the file as floats and stay floats in the
// nodes; lines and the default permissions are integers.
TEST(ParserKinds, NodeValuesKeepTheirKinds) {
  std::vector<Token> lexed =
      Toks("let x : int = 5 ;\nwrite ( \"f\" , x ) ;\nappend ( \"f\" , x ) ;\nlet xs : order = [ 1 C, y ] ;");
  for (Token& t : lexed)
    if (t.Type == TokType::Int) t.Val = Value::Int(static_cast<int64_t>(t.Val.asFloat()));
  NodeList tree = ParseTokens(TokensFromJson(TokensToJson(lexed)));
  ASSERT_EQ(tree.size(), 4u);
  EXPECT_TRUE(tree[0].decl()->var_value.isFloat());
  EXPECT_TRUE(tree[0].line.isInt());
  EXPECT_EQ(tree[0].line.asInt(), 1);
  ASSERT_TRUE(tree[1].function()->perms.isInt());
  EXPECT_EQ(tree[1].function()->perms.asInt(), 666);
  ASSERT_TRUE(tree[2].function()->perms.isInt());
  EXPECT_EQ(tree[2].function()->perms.asInt(), 0);
  const Map& refs = *tree[3].decl()->ord_ref;
  ASSERT_EQ(refs.count("y"), 1u);
  EXPECT_TRUE(refs.at("y").isInt());
  EXPECT_TRUE(tree[3].decl()->var_value.list()[0].isFloat());
}

// Whether the script gave permissions to write travels in memory only: the
// file records 666 for both, so a tree read back takes 666 as not given.
TEST(ParserKinds, WriteKnowsWhetherPermissionsWereGiven) {
  NodeList tree = ParseTokens(TokensFromJson(
      TokensToJson(Toks("write ( \"a\" , x ) ;\nwrite ( \"b\" , x , 666 ) ;\nwrite ( \"c\" , x , 600 ) ;"))));
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_FALSE(tree[0].function()->permsGiven);
  EXPECT_TRUE(tree[1].function()->permsGiven);
  EXPECT_TRUE(tree[2].function()->permsGiven);
  std::string json = NodesToJson(tree);
  EXPECT_EQ(json.find("permsGiven"), std::string::npos);
  NodeList back = NodesFromJson(json);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_FALSE(back[0].function()->permsGiven);
  EXPECT_FALSE(back[1].function()->permsGiven);
  EXPECT_TRUE(back[2].function()->permsGiven);
}

// One report compared with the box's bytes written out in full.
TEST(ParserReports, BoxBytes) {
  EXPECT_EQ(ReportOf(Toks("let x : int\n5 ;")),
            "╭─[\033[31mError: MalformedSyntax\033[0m]────────────\n"
            "│ \033[1;96mLine:\033[0m 2\n"
            "│\n"
            "│ \033[0;35mIn expression:\033[0m let x:int \033[31m??\033[0m\n"
            "│ \033[4;36m*The above expression is an approximation of what you typed\033[0m\n"
            "│\n"
            "│ \033[0;34mDesc:\033[0m The following statement failed to abide by Zivran's syntax rules\n"
            "│ \033[1;92mHint:\033[0m The \"??\" is where an \"=\" is expected\n"
            "╰────────────────────────────\n"
            "\n");
}

}  // namespace
}  // namespace zvr::testing

namespace zvr::testing {
namespace {

// A script of several token pieces whose blocks and skipped statements
// stand across the pieces' edges.
std::string Spanning(bool openAtEnd) {
  std::string s;
  for (int i = 0; i < 2500; ++i) {
    std::string n = "v";  // names hold letters only
    for (int k = i; k > 0; k /= 26) n += static_cast<char>('a' + k % 26);
    s += "let " + n + ": int = " + std::to_string(i) + ";\n";
    if (i % 7 == 0) s += "if " + n + " > 3 {\n  output " + n + ";\n  " + n + " += 1;\n}\n";
    if (i % 11 == 0) s += "5;\n";  // starts no statement: a warning
  }
  if (openAtEnd) s += "while 1 > 0 {\n  output 1;\n";
  return s;
}

// Parsed from a run that is given back as the parser goes, a script
// gives the tree, warnings and report it gives from one list.
TEST(ParserRun, GivesWhatTheListGives) {
  for (bool open : {false, true}) {
    SCOPED_TRACE(open);
    const std::string source = Spanning(open);
    Warnings fromList, fromRun;
    std::vector<Token> list = Scan(source, &fromList);
    ASSERT_GT(list.size(), 3 * TokenRun::kPiece);
    TokenRun run = ScanRun(source, &fromRun);
    std::optional<ErrorReport> listError, runError;
    std::string listTree, runTree;
    try {
      listTree = NodesToJson(ParseTokens(list, &fromList));
    } catch (const ErrorReport& e) {
      listError = e;
    }
    try {
      runTree = NodesToJson(ParseTokenRun(run, &fromRun));
    } catch (const ErrorReport& e) {
      runError = e;
    }
    EXPECT_EQ(runTree, listTree);
    ASSERT_EQ(runError.has_value(), open);
    ASSERT_EQ(listError.has_value(), open);
    if (open) {
      EXPECT_TRUE(runError->endOfInput);
      EXPECT_EQ(runError->line, listError->line);
      EXPECT_EQ(runError->status, listError->status);
      EXPECT_EQ(runError->pos.column, listError->pos.column);
      EXPECT_EQ(fromRun.openAtEnd, Warnings::Open::Block);
    } else {
      EXPECT_NE(runTree.find("\"vdsd\""), std::string::npos);  // the last one, 2499
    }
    ASSERT_EQ(fromRun.list.size(), fromList.list.size());
    EXPECT_GT(fromRun.list.size(), 100u);
    for (size_t i = 0; i < fromList.list.size(); ++i) EXPECT_EQ(fromRun.list[i].Shown(), fromList.list[i].Shown());
  }
}

}  // namespace
}  // namespace zvr::testing
