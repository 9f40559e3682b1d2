// Shared pieces of the validator's statement checks (not part of the
// module's public interface).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/colour.h"
#include "core/session.h"
#include "core/value.h"
#include "expr/expr.h"
#include "parser/ast.h"

namespace zvr::valid {

// Where a statement list is checked: the top level (depth 0) or a block
// body. The only rule that differs between them is the hint of a missing
// del target.
struct Level {
  int depth = 0;
  bool top() const { return depth == 0; }
};

// The statement checks, one per statement form.
void CheckDeclaration(Session& s, const Node& node, const DeclNode& decl);
void CheckOutput(Session& s, const Node& node, const OutputNode& output);
void CheckFunction(Session& s, const Node& node, const FunctionNode& fn, Level level);
void CheckIncrement(Session& s, const Node& node, const IncrNode& incr);
void CheckLogic(Session& s, const Node& node, const LogicNode& logic, Level level);

// The statement loop shared by both passes.
void CheckList(Session& s, const NodeList& nodes, Level level);

// Which statement asked the evaluator; it decides how a refusal is shown.
enum class EvalSite { Declaration, Output, Condition };

// Evaluates `text` against ValidatorVariables. When the evaluator refuses
// it, prints its message in red the way `site` asks and ends the run with
// status 1 (no box); the ErrorReport carries the message and `line`.
// With `compiled`, the program is handed back for the interpreter.
Value EvaluateOrStop(Session& s, std::string_view text, EvalSite site, int64_t line,
                     expr::ProgramPtr* compiled = nullptr);

bool IsNaN(const Value& v);

// The recorded value of a name, or nullptr.
const Value* Recorded(Session& s, std::string_view name);
void Record(Session& s, std::string_view name, Value v);

// The variable-name check and the literal test of simple output.
inline constexpr std::string_view pat0 =
    R"(((write|read|append|input)\((|.+)\)|declare|ouput|[\+|\-|\*|\\|\+\=|\-\=|\\\=|\*\=]))";
inline constexpr std::string_view pat1 = R"((true|false|[0-9]|^\[|\.))";

inline constexpr std::string_view kNotFound = "This variable was not found";

}  // namespace zvr::valid
