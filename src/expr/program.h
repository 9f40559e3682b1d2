// The compiled form of an expression text, shared by the parser, the
// constant check and the runner. Not part of the public API.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"
#include "expr/expr.h"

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

// Where an operand of a linear step comes from.
enum class Src : uint8_t { Stack, Const, Name };

// A number or truth value as the linear form holds it: a Scalar without
// initialisers, so a stack of them costs nothing to set up.
struct Word {
  Scalar::Kind kind;
  union {
    int64_t i;
    double d;
    bool b;
  };
};

// One step of a program's linear form (quick.cpp): the tree flattened in
// postfix order, with constant and name operands of an operation folded
// into the step, so the scalar runner walks an array instead of recursing.
struct Step {
  Op op;  // Const and Name push one value; And/Or test the top
  Src srcA = Src::Stack, srcB = Src::Stack;
  uint32_t nameA = 0, nameB = 0;  // Src::Name: index into names
  uint32_t jump = 0;              // And/Or: the step after the right operand
  Word kA{}, kB{};                // Src::Const: the constant
};

// How deep the linear form's stack may grow; deeper programs take the
// recursive runner.
inline constexpr uint32_t kMaxLinearStack = 16;

struct Program {
  std::string text;  // the source, for the position part of messages
  std::vector<Node> nodes;
  std::vector<Value> consts;
  std::vector<std::string> names;
  uint32_t root = 0;
  // The linear form, empty when the program has an operand other than a
  // number or truth value constant, an index, or too deep a stack.
  std::vector<Step> steps;
};

// Builds `program.steps` (leaves them empty when the program does not
// qualify).
void BuildSteps(Program& program);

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
