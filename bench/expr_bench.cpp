// The evaluator on the hot path of scripts: a loop condition and the
// arithmetic of a loop body, evaluated against a table once per iteration,
// a string join, and the compiler itself on a 30-token text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/vartable.h"
#include "expr/expr.h"

namespace {

using zvr::Value;
using zvr::VarTable;
namespace expr = zvr::expr;

// A table the size of a small script's, with the loop counter in it.
VarTable ScriptTable() {
  VarTable t;
  for (int k = 0; k < 20; ++k) t.emplace("v" + std::to_string(k), Value::Float(k));
  t.emplace("i", Value::Int(123456));
  t.emplace("greeting", Value::Str("Hello, "));
  t.emplace("name", Value::Str("Zivran scripter"));
  t.emplace("a", Value::Int(5));
  t.emplace("b", Value::Float(2.5));
  t.emplace("c", Value::Int(12));
  t.emplace("d", Value::Int(7));
  t.emplace("e", Value::Float(1.25));
  t.emplace("f", Value::Bool(false));
  return t;
}

void Evaluate(benchmark::State& state, const char* text) {
  const VarTable t = ScriptTable();
  if (!expr::Evaluate(text, t).ok) state.SkipWithError("evaluation failed");
  for (auto _ : state) benchmark::DoNotOptimize(expr::Evaluate(text, t));
}

// A while condition: cached after the first iteration.
void BM_CachedCompare(benchmark::State& state) { Evaluate(state, "i < 1000000"); }
BENCHMARK(BM_CachedCompare);

// The arithmetic of a loop body, evaluated in one step.
void BM_CachedArith(benchmark::State& state) { Evaluate(state, "3 + i * 2 - i / 4"); }
BENCHMARK(BM_CachedArith);

// The same arithmetic compiled once and run (an int math declaration).
void BM_RunCompiledArith(benchmark::State& state) {
  const VarTable t = ScriptTable();
  std::string err;
  expr::ProgramPtr p = expr::Compile("3 + i * 2 - i / 4", err);
  if (!p) state.SkipWithError(err.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(expr::Run(*p, t));
}
BENCHMARK(BM_RunCompiledArith);

// The same arithmetic and a float condition as a loop body runs them: the
// scalar runner, then the typed steps made for the kinds the names hold.
void Scalars(benchmark::State& state, const char* text, bool typed) {
  const VarTable t = ScriptTable();
  std::string err;
  expr::ProgramPtr p = expr::Compile(text, err);
  if (!p) state.SkipWithError(err.c_str());
  std::vector<const Value*> slots(expr::NameCount(*p), nullptr);
  expr::TypedPtr steps;
  expr::Scalar q;
  for (auto _ : state) {
    bool ok = typed ? expr::RunTyped(*p, t, slots.data(), steps, q) : expr::RunScalar(*p, t, slots.data(), q);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(q);
  }
}
void BM_ScalarArith(benchmark::State& state) { Scalars(state, "3 + i * 2 - i / 4", false); }
BENCHMARK(BM_ScalarArith);
void BM_TypedArith(benchmark::State& state) { Scalars(state, "3 + i * 2 - i / 4", true); }
BENCHMARK(BM_TypedArith);
void BM_ScalarFloatCompare(benchmark::State& state) { Scalars(state, "b > 100000", false); }
BENCHMARK(BM_ScalarFloatCompare);
void BM_TypedFloatCompare(benchmark::State& state) { Scalars(state, "b > 100000", true); }
BENCHMARK(BM_TypedFloatCompare);

// Joining two strings: the result needs its own storage.
void BM_StringJoin(benchmark::State& state) { Evaluate(state, "greeting + name"); }
BENCHMARK(BM_StringJoin);

// An element reference, as order element references are evaluated.
void BM_CachedElement(benchmark::State& state) {
  VarTable t = ScriptTable();
  t.emplace("xs", Value::OfList(zvr::List{Value::Int(1), Value::Int(2), Value::Int(3)}));
  for (auto _ : state) benchmark::DoNotOptimize(expr::Evaluate("xs[-1]", t));
}
BENCHMARK(BM_CachedElement);

// Compiling a 30-token condition from scratch (parse and constant check).
void BM_Compile30Tokens(benchmark::State& state) {
  const char* text = "(a + 2) * b - c / 4 + 1 >= 10 && (d % 3 == 1 || e < 2.5) && !f";
  std::string err;
  if (!expr::CompileUncached(text, err)) state.SkipWithError(err.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(expr::CompileUncached(text, err));
}
BENCHMARK(BM_Compile30Tokens);

// A text built from values, seen once ("+=" builds "5 + 1", "6 + 1", ...).
void BM_UncachedSmall(benchmark::State& state) {
  const VarTable t = ScriptTable();
  for (auto _ : state) benchmark::DoNotOptimize(expr::EvaluateUncached("123456 + 1", t));
}
BENCHMARK(BM_UncachedSmall);

}  // namespace
