// The tokenizer of expression texts: one token at a time, blanks of every
// kind skipped between tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "expr/program.h"

namespace zvr::expr {

enum class Tok : uint8_t {
  End,
  Int,
  MinInt,  // 9223372036854775808: valid only right after a unary minus
  Float,
  Str,
  Name,
  True,
  False,
  Nil,
  LParen,
  RParen,
  LBrack,
  RBrack,
  Or,   // || or
  And,  // && and
  Not,  // ! not
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  Pow,   // ** or ^
  Semi,  // one ";" is allowed at the end
};

struct Token {
  Tok type = Tok::End;
  uint32_t pos = 0;  // byte offset in the text
  uint32_t len = 0;
  int64_t i = 0;
  double f = 0;
  std::string s;  // decoded string literal
};

struct Scanner {
  std::string_view text;
  size_t at = 0;

  // Reads the next token into `t`; false with `fault` set on a malformed
  // token (bad number, unterminated string, unknown character).
  bool Next(Token& t, Fault& fault);
};

}  // namespace zvr::expr
