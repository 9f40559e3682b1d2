// The expression evaluator: arithmetic, comparisons, logic and element
// references over script values and a variable table. It knows nothing of
// scripts, tokens or error boxes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"
#include "core/vartable.h"

namespace zvr::expr {

struct Program;  // the compiled form of one expression text
using ProgramPtr = std::shared_ptr<const Program>;

struct Result {
  Value value;        // the result when ok
  std::string error;  // the message when not ok
  bool ok = true;
};

// Evaluates `text` against `vars` in one step. Every failure, a malformed
// text included, is an error of this call.
// With `compiled`, the program is also handed back (left as it was for a
// malformed text), so that a later stage need not parse the text again.
Result Evaluate(std::string_view text, const VarTable& vars, ProgramPtr* compiled = nullptr);

// Whether `text` is a well-formed expression (whatever its names hold and
// whether its operations would succeed).
bool IsExpression(std::string_view text);

// Compiles `text` without a table: rejects malformed texts and operations
// that literal operands make invalid (1 + true, 5 % 0). nullptr and
// `error` set on failure.
ProgramPtr Compile(std::string_view text, std::string& error);
// Compile for a program Evaluate handed back for the same text.
ProgramPtr Compile(ProgramPtr parsed, std::string& error);

// Runs a compiled program against `vars` (only read, never changed).
Result Run(const Program& program, const VarTable& vars);

// How many distinct names a compiled program reads (the size of the slot
// array RunSlots takes).
size_t NameCount(const Program& program);
// The k-th of those names (k < NameCount).
const std::string& NameAt(const Program& program, size_t k);

// Runs a compiled program like Run, with its names resolved through
// `slots` (NameCount entries): a null slot is looked up in `vars` and
// filled when the name is there, so a caller that keeps the array skips
// the lookup next time. Only sound while no entry of `vars` is erased.
// Returns the result, which points into `vars`, the program or `scratch`;
// nullptr on failure, with the message in `*error` unless it is null.
const Value* RunSlots(const Program& program, const VarTable& vars, const Value** slots, Value& scratch,
                      std::string* error);

// A number or truth value held in a machine word.
struct Scalar {
  enum Kind : uint8_t { Int, Float, Bool } kind = Int;
  union {
    int64_t i = 0;
    double d;
    bool b;
  };
};

// Runs a compiled program over numbers and truth values without building
// values, with names resolved through `slots` as RunSlots does. False when
// an operand is anything else (an absent name included) or an operation
// would fail: RunSlots then gives the result or the message. When true,
// `out` is exactly what RunSlots would give.
bool RunScalar(const Program& program, const VarTable& vars, const Value** slots, Scalar& out);

// A program's steps specialised to the kinds its names hold, kept by the
// caller beside the slots (one per slot array).
struct TypedSteps;
struct TypedDelete {
  void operator()(TypedSteps* t) const;
};
using TypedPtr = std::unique_ptr<TypedSteps, TypedDelete>;

// RunScalar through typed steps: made from the kinds the names hold at the
// first run and kept in `typed`; each run checks that every name still
// holds its kind and makes the steps again when one changed. Same result
// and the same declines as RunScalar, which it takes whenever the kinds
// have no typed form or a step would fail.
bool RunTyped(const Program& program, const VarTable& vars, const Value** slots, TypedPtr& typed, Scalar& out);

// For callers that keep variables in machine words for many runs (the
// interpreter's loop programs). A number or truth value as such a caller
// holds it; the kind is known from elsewhere.
union Cell {
  int64_t i;
  double d;
  bool b;
};
// The names the typed steps read (indices into the program's names) with
// the kinds they were made for, in the order RunTypedCells takes them, and
// the kind of the result. False when `typed` holds no usable steps.
struct TypedInput {
  uint32_t name;
  Kind kind;
};
bool TypedInputs(const TypedPtr& typed, std::vector<TypedInput>& inputs, Scalar::Kind& result);
// Runs the steps with the k-th input's value in cells[at[k]], which must
// hold the kind TypedInputs gave. False where RunTyped would decline or
// fail; `out` is then unchanged.
bool RunTypedCells(const TypedSteps& t, const uint32_t* at, const Cell* cells, Scalar& out);

// A program that is one operation (+, -, * or a comparison) on two
// operands, each a name or an integer constant: the shape of loop
// conditions and counters, which a caller may run inline. When both
// operands hold integers the result is an integer (+ - *, wrapping) or a
// truth value (comparisons) exactly as the runners give it; otherwise the
// caller takes RunScalar or RunSlots.
struct PairForm {
  enum Op : uint8_t { None, Add, Sub, Mul, Lt, Gt, Le, Ge, Eq, Ne } op = None;
  bool aName = false, bName = false;  // name operands: index into the slots
  uint32_t a = 0, b = 0;
  int64_t ka = 0, kb = 0;  // constant operands
};
PairForm PairFormOf(const Program& program);

// Evaluate and Compile compile each distinct text once and keep it. These
// two do the same without keeping anything: for texts built from values,
// which rarely repeat ("5 + 1", "6 + 1", ...), and for measuring the
// compiler itself.
Result EvaluateUncached(std::string_view text, const VarTable& vars);
ProgramPtr CompileUncached(std::string_view text, std::string& error);

}  // namespace zvr::expr
