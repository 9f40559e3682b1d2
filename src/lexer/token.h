// The token record and the token cache file (.zivran/cache/Tokens.json).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"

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
  Other,       // any other TYPE text met in a hand-edited file
};

std::string_view TokTypeName(TokType t);
TokType TokTypeFromName(std::string_view name);

// A text that most tokens leave empty, held in one pointer: a big script
// has hundreds of thousands of tokens, and every byte of the record counts.
class TokenText {
 public:
  TokenText() = default;
  TokenText(std::string s) { *this = std::move(s); }
  TokenText(const TokenText& o) : p_(o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr) {}
  TokenText(TokenText&&) noexcept = default;
  TokenText& operator=(const TokenText& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr;
    return *this;
  }
  TokenText& operator=(TokenText&&) noexcept = default;
  TokenText& operator=(std::string s) {
    if (s.empty())
      p_.reset();
    else
      p_ = std::make_unique<std::string>(std::move(s));
    return *this;
  }

  const std::string& str() const { return p_ ? *p_ : Empty(); }
  operator const std::string&() const { return str(); }
  bool empty() const { return !p_ || p_->empty(); }
  void clear() { p_.reset(); }
  // The text to change in place.
  std::string& edit() {
    if (!p_) p_ = std::make_unique<std::string>();
    return *p_;
  }
  bool operator==(std::string_view s) const { return str() == s; }
  bool operator==(const TokenText& o) const { return str() == o.str(); }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  std::unique_ptr<std::string> p_;
};

struct Token {
  TokType Type = TokType::Other;
  TokenText TypeName;  // the TYPE text; only kept for TokType::Other
  TokenText SubType;   // LOGIC tokens only: "while", "repeat" or "if"
  Value Val;           // string, int (lexer) / float (read back), list of strings
  int64_t Line = 0;

  std::string_view typeText() const {
    return Type == TokType::Other ? std::string_view(TypeName.str()) : TokTypeName(Type);
  }
  // Type and string value test, the parser's most common question.
  bool is(TokType t, std::string_view val) const { return Type == t && Val.isStr() && Val.str() == val; }
};

// The exact bytes of the token cache file ("[]" for no tokens).
std::string TokensToJson(const std::vector<Token>& tokens);

// Writes Tokens.json (those bytes) in `dir` (the command line's is
// .zivran/cache), streamed out in chunks.
void WriteTokensFile(const std::vector<Token>& tokens, std::string_view dir = ".zivran/cache");

// Makes `tokens` exactly what reading the token file back gives: the
// parser of the same run gets them so.
void AsReadBack(std::vector<Token>& tokens);

// Decodes a token file. Numbers in VAL come back as floats. A malformed
// file or a wrong shape is a fatal error (exit 2). These readers are in
// zvr_cache_reader, which only the unit tests and fuzz targets link.
std::vector<Token> TokensFromJson(std::string_view text);
// The same, reading the file at `path` (an unreadable file is fatal too).
std::vector<Token> TokensFromFile(const std::string& path);

inline constexpr std::string_view kTokensFile = "Tokens.json";

}  // namespace zvr
