// The token run: pieces, giving them back, and taking it whole.
#include "lexer/token_run.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "lexer/lexer.h"

namespace zvr {
namespace {

constexpr size_t kPiece = TokenRun::kPiece;

TokenRun Numbered(size_t n) {
  TokenRun run;
  for (size_t i = 0; i < n; ++i) {
    Token& t = run.emplace_back();
    t.Type = TokType::Identifier;
    t.Line = static_cast<int64_t>(i);
    // Longer than a string holds in place, so a token given back twice
    // or never would show under the sanitizers.
    t.Val = Value::Str("name number " + std::to_string(i) + " of the run");
  }
  return run;
}

TEST(TokenRun, HoldsTokensAcrossPieces) {
  TokenRun run = Numbered(2 * kPiece + 3);
  ASSERT_EQ(run.size(), 2 * kPiece + 3);
  for (size_t i : {size_t{0}, kPiece - 1, kPiece, 2 * kPiece + 2}) {
    EXPECT_EQ(run[i].Line, static_cast<int64_t>(i));
    EXPECT_EQ(run[i].Val.str(), "name number " + std::to_string(i) + " of the run");
  }
  EXPECT_EQ(run.back().Line, static_cast<int64_t>(2 * kPiece + 2));
}

TEST(TokenRun, GivesBackOnlyWholePiecesBeforeTheToken) {
  TokenRun run = Numbered(3 * kPiece);
  run.DropBefore(kPiece - 1);  // inside the first piece: nothing goes
  EXPECT_EQ(run[0].Line, 0);
  run.DropBefore(2 * kPiece + 1);  // the first two go; the third stays whole
  EXPECT_EQ(run[2 * kPiece].Line, static_cast<int64_t>(2 * kPiece));
  EXPECT_EQ(run[3 * kPiece - 1].Line, static_cast<int64_t>(3 * kPiece - 1));
  run.DropBefore(kPiece);  // already given back: nothing changes
  run.DropBefore(10 * kPiece);
  EXPECT_EQ(run.size(), 3 * kPiece);  // the count stays; the tokens are gone
}

TEST(TokenRun, TakesAllAndMoves) {
  TokenRun run = Numbered(kPiece + 1);
  TokenRun moved = std::move(run);
  EXPECT_TRUE(run.empty());
  std::vector<Token> all = moved.TakeAll();
  EXPECT_TRUE(moved.empty());
  ASSERT_EQ(all.size(), kPiece + 1);
  EXPECT_EQ(all[kPiece].Line, static_cast<int64_t>(kPiece));
  EXPECT_EQ(all[kPiece].Val.str(), "name number " + std::to_string(kPiece) + " of the run");

  TokenRun empty;
  EXPECT_TRUE(empty.TakeAll().empty());
}

TEST(TokenRun, ScanRunGivesWhatScanGives) {
  const std::string source = "let a: int = 1;\nif a > 0 {\n  output a;\n}\nlet t: string = [[[\n x\n]]]\n";
  std::vector<Token> flat = Scan(source);
  TokenRun run = ScanRun(source);
  ASSERT_EQ(run.size(), flat.size());
  for (size_t i = 0; i < flat.size(); ++i) {
    EXPECT_EQ(run[i].Type, flat[i].Type) << i;
    EXPECT_EQ(run[i].Line, flat[i].Line) << i;
    EXPECT_EQ(TextForm(run[i].Val), TextForm(flat[i].Val)) << i;
  }
  EXPECT_EQ(TokensToJson(run.TakeAll()), TokensToJson(flat));
}

}  // namespace
}  // namespace zvr
