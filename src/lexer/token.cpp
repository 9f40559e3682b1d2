#include "lexer/token.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <span>

#include "core/cache_file.h"
#include "core/errors.h"
#include "core/json_writer.h"
#include "core/readback.h"
#include "lexer/token_run.h"

namespace zvr {

// A big script holds hundreds of thousands of tokens: the record must not
// grow unnoticed.
static_assert(sizeof(Token) <= 72, "the token record grew");

namespace {

constexpr std::string_view kNames[] = {
    "KEYWORD", "TYPESYS", "FUNC",   "BOOL",  "IDENTIFIER", "LOGIC",    "OPERATOR",
    "ARROW",   "SYMBOL",  "COMMA",  "LCURL", "RCURL",      "LBRACKET", "RBRACKET",
    "PARA",    "CHAR",    "STRING", "INT",   "FLOAT",      "MATH",     "TXT BLK",
};

// A token's TYPE line and the start of its VAL line, for each known type,
// laid out when the program is built (the names need no escaping).
struct TypeLine {
  char text[48] = {};
  size_t size = 0;
  std::string_view view() const { return {text, size}; }
};

constexpr std::array<TypeLine, std::size(kNames)> MakeTypeLines() {
  std::array<TypeLine, std::size(kNames)> lines{};
  for (size_t i = 0; i < lines.size(); ++i) {
    TypeLine& l = lines[i];
    for (std::string_view part :
         {std::string_view(",\n    \"TYPE\": \""), kNames[i], std::string_view("\",\n    \"VAL\": ")})
      for (char c : part) l.text[l.size++] = c;
  }
  return lines;
}
constexpr std::array<TypeLine, std::size(kNames)> kTypeLines = MakeTypeLines();

}  // namespace

std::string_view TokTypeName(TokType t) {
  size_t i = static_cast<size_t>(t);
  return i < std::size(kNames) ? kNames[i] : std::string_view();
}

TokType TokTypeFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (kNames[i] == name) return static_cast<TokType>(i);
  return TokType::Other;
}

namespace {

// One token's object, as json::Writer lays out an object with sorted keys
// in a list, after the "[" (first) or the token before it.
[[gnu::always_inline]] inline void LayToken(std::string& out, const Token& t, bool first) {
  out += first ? "[\n  {\n    \"LINE\": " : ",\n  {\n    \"LINE\": ";
  AppendInt(out, t.Line);
  if (t.Type == TokType::Logic) {
    out += ",\n    \"SUB-TYPE\": ";
    json::AppendEscaped(out, t.SubType());
  }
  if (t.Type == TokType::Other) {
    out += ",\n    \"TYPE\": ";
    json::AppendEscaped(out, t.typeText());
    out += ",\n    \"VAL\": ";
  } else {
    out += kTypeLines[static_cast<size_t>(t.Type)].view();
  }
  if (!json::AppendValueAt(out, t.Val, 2)) Fatal("json: unsupported value: " + TextForm(t.Val));
  out += "\n  }";
}

}  // namespace

// The file is the largest the program writes: its bytes are laid out here
// directly rather than through json::Writer, and handed to the file a
// chunk at a time as they grow.
void TokensLayout::Add(std::span<const Token> piece) {
  for (const Token& t : piece) {
    LayToken(out_, t, first_);
    first_ = false;
    if (file_ && out_.size() >= json::CacheFile::kChunk) file_->Spill(out_);
  }
}

void TokensLayout::End() { out_ += first_ ? "[]" : "\n]"; }

std::string TokensToJson(const std::vector<Token>& tokens) {
  TokensLayout layout(nullptr);
  // More than a usual token takes, so the text is seldom copied to grow;
  // room left unused costs no memory that is touched.
  layout.text().reserve(tokens.size() * 96 + 2);
  layout.Add(tokens);
  layout.End();
  return std::move(layout.text());
}

namespace {

void WriteTokens(std::span<const std::span<const Token>> pieces, json::CacheFolder& folder, bool removeOnSignal) {
  json::CacheFile file(kTokensFile, folder, removeOnSignal);
  TokensLayout layout(&file);
  layout.text().reserve(json::CacheFile::kChunk + (64 << 10));
  for (std::span<const Token> piece : pieces) layout.Add(piece);
  layout.End();
  file.Spill(layout.text());
  file.Commit();
}

// The writer leaves SUB-TYPE out of every token but LOGIC ones.
[[gnu::always_inline]] inline void TokenAsReadBack(Token& t) {
  if (t.Type == TokType::Other) {
    if (!t.TypeName().empty()) json::FixUtf8(t.Texts.editTypeName());
    t.Type = TokTypeFromName(t.TypeName());
    if (t.Type != TokType::Other) t.Texts.setTypeName({});
  }
  if (t.Type == TokType::Logic) {
    if (!t.SubType().empty()) json::FixUtf8(t.Texts.editSubType());
  } else {
    t.Texts.setSubType({});
  }
  json::ToReadBack(t.Val);
}

}  // namespace

void WriteTokensFile(const std::vector<Token>& tokens) {
  json::CacheFolder folder;
  WriteTokensFile(tokens, folder, true);
}

void WriteTokensFile(const std::vector<Token>& tokens, json::CacheFolder& folder, bool removeOnSignal) {
  const std::span<const Token> all(tokens);
  WriteTokens({&all, 1}, folder, removeOnSignal);
}

void WriteTokensFile(const TokenRun& tokens, json::CacheFolder& folder, bool removeOnSignal) {
  std::vector<std::span<const Token>> pieces;
  for (size_t p = 0; p < tokens.PieceCount(); ++p) pieces.push_back(tokens.Piece(p));
  WriteTokens(pieces, folder, removeOnSignal);
}

void AsReadBack(std::span<Token> tokens) {
  for (Token& t : tokens) TokenAsReadBack(t);
}

void AsReadBack(TokenRun& tokens) {
  for (size_t p = 0; p < tokens.PieceCount(); ++p)
    for (Token& t : tokens.Piece(p)) TokenAsReadBack(t);
}

}  // namespace zvr
