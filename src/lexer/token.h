// The token record and the token cache file (.zivran/cache/Tokens.json).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/source_pos.h"
#include "core/value.h"

namespace zvr::json {
class CacheFile;
class CacheFolder;
}  // namespace zvr::json

namespace zvr {

enum class TokType : uint8_t {
  Keyword,     // "KEYWORD"
  Typesys,     // "TYPESYS"
  Func,        // "FUNC"
  Bool,        // "BOOL"
  Identifier,  // "IDENTIFIER"
  Logic,       // "LOGIC"
  Operator,    // "OPERATOR"
  Arrow,       // "ARROW"
  Symbol,      // "SYMBOL"
  Comma,       // "COMMA"
  LCurl,       // "LCURL"
  RCurl,       // "RCURL"
  LBracket,    // "LBRACKET"
  RBracket,    // "RBRACKET"
  Para,        // "PARA"
  Char,        // "CHAR"
  String,      // "STRING"
  Int,         // "INT"
  Float,       // "FLOAT"
  Math,        // "MATH"
  TxtBlk,      // "TXT BLK"
  Other,       // any other TYPE text, met only by the token reader
};

std::string_view TokTypeName(TokType t);
TokType TokTypeFromName(std::string_view name);

// The type words, which the lexer marks TYPESYS: int, float, bool, string,
// char, and order with its synonym ord.
inline constexpr std::string_view kTypeWords[] = {"int", "float", "bool", "string", "char", "order", "ord"};
inline bool IsTypeWord(std::string_view w) {
  for (std::string_view t : kTypeWords)
    if (w == t) return true;
  return false;
}

// The texts most tokens leave empty (the TYPE text of an unknown type and
// the SUB-TYPE), held behind one pointer: a big script has hundreds of
// thousands of tokens, and every byte of the record counts.
class RareTexts {
 public:
  RareTexts() = default;
  RareTexts(const RareTexts& o) : p_(o.p_ ? std::make_unique<Texts>(*o.p_) : nullptr) {}
  RareTexts(RareTexts&&) noexcept = default;
  RareTexts& operator=(const RareTexts& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<Texts>(*o.p_) : nullptr;
    return *this;
  }
  RareTexts& operator=(RareTexts&&) noexcept = default;

  const std::string& typeName() const { return p_ ? p_->typeName : Empty(); }
  const std::string& subType() const { return p_ ? p_->subType : Empty(); }
  void setTypeName(std::string s) { Set(&Texts::typeName, std::move(s)); }
  void setSubType(std::string s) { Set(&Texts::subType, std::move(s)); }
  // The texts to change in place (empty ones when there are none).
  std::string& editTypeName() { return Make().typeName; }
  std::string& editSubType() { return Make().subType; }

 private:
  struct Texts {
    std::string typeName;
    std::string subType;
  };
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  Texts& Make() {
    if (!p_) p_ = std::make_unique<Texts>();
    return *p_;
  }
  void Set(std::string Texts::*field, std::string s) {
    if (s.empty() && !p_) return;
    Make().*field = std::move(s);
    if (p_->typeName.empty() && p_->subType.empty()) p_.reset();
  }
  std::unique_ptr<Texts> p_;
};

struct Token {
  TokType Type = TokType::Other;
  SourcePos Pos;     // in memory only: the cache file does not hold it
  RareTexts Texts;   // TypeName() and SubType()
  Value Val;         // string, int (lexer) / float (read back), list of strings
  int64_t Line = 0;  // the line reports and the cache file show

  // The TYPE text; only kept for TokType::Other.
  const std::string& TypeName() const { return Texts.typeName(); }
  // LOGIC tokens only: "while", "repeat" or "if".
  const std::string& SubType() const { return Texts.subType(); }

  std::string_view typeText() const {
    return Type == TokType::Other ? std::string_view(TypeName()) : TokTypeName(Type);
  }
  // Type and string value test, the parser's most common question.
  bool is(TokType t, std::string_view val) const { return Type == t && Val.isStr() && Val.str() == val; }
};

class TokenRun;  // lexer/token_run.h

namespace lex {
// A ";" or a brace ends a statement.
inline bool EndsStatement(const Token& t) {
  return t.is(TokType::Symbol, ";") || t.Type == TokType::LCurl || t.Type == TokType::RCurl;
}
}  // namespace lex

// The bytes of the token cache file, laid out a piece of the token list at
// a time (so a writer may start before the lexer has made the rest). With
// a file, the text goes to it a chunk at a time as it grows; what is left
// at the end is text().
class TokensLayout {
 public:
  explicit TokensLayout(json::CacheFile* file) : file_(file) {}
  void Add(std::span<const Token> piece);
  // After the last piece ("[]" when there was none).
  void End();
  std::string& text() { return out_; }

 private:
  json::CacheFile* file_;
  std::string out_;
  bool first_ = true;
};

// The exact bytes of the token cache file ("[]" for no tokens).
std::string TokensToJson(const std::vector<Token>& tokens);

// Writes Tokens.json (those bytes) into `folder`, streamed out in chunks
// (`removeOnSignal` as json::CacheFile takes it); without a folder, into
// .zivran/cache.
void WriteTokensFile(const std::vector<Token>& tokens, json::CacheFolder& folder, bool removeOnSignal);
void WriteTokensFile(const std::vector<Token>& tokens);
void WriteTokensFile(const TokenRun& tokens, json::CacheFolder& folder, bool removeOnSignal);

// Makes `tokens` exactly what reading the token file back gives: the
// parser of the same run gets them so.
void AsReadBack(std::span<Token> tokens);
void AsReadBack(TokenRun& tokens);

inline constexpr std::string_view kTokensFile = "Tokens.json";

}  // namespace zvr
