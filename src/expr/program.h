// The compiled form of an expression text, shared by the parser, the
// constant check and the runner. Not part of the public API.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"

namespace zvr::expr {

enum class Op : uint8_t {
  Const,  // a = index into consts
  Name,   // a = index into names
  Index,  // a[b]
  Neg,    // -a
  Not,    // !a
  Or,     // a || b
  And,    // a && b
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  Pow,
};

inline constexpr uint32_t kNoPos = UINT32_MAX;

// How deeply parentheses, unary operators and power chains may nest while
// parsing, and how tall the finished tree may grow (long operator chains).
// Both bound the recursion of the parser, the check and the runner so that
// a hostile text gives an error instead of exhausting the stack.
inline constexpr int kMaxDepth = 128;
inline constexpr int kMaxHeight = 1000;

struct Node {
  Op op;
  uint32_t pos;  // byte offset of the operator in the text, for messages
  uint32_t a = 0;
  uint32_t b = 0;
};

struct Program {
  std::string text;  // the source, for the position part of messages
  std::vector<Node> nodes;
  std::vector<Value> consts;
  std::vector<std::string> names;
  uint32_t root = 0;
};

// A failure while parsing, checking or running: the message and the byte
// offset of the fault (kNoPos when unknown).
struct Fault {
  std::string message;
  uint32_t pos = kNoPos;
};

// The message, then " (line:column)" and the two caret lines when the
// fault's position is known and its line of `text` is not empty.
std::string FormatError(std::string_view text, const Fault& fault);

}  // namespace zvr::expr
