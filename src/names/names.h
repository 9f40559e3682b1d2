// The name index of a script: every occurrence of every variable name
// with the place of its bytes, whether it declares the name or uses it,
// and for each use the declaration it belongs to. For editors and tools
// (finding, renaming and completing names); worked out on demand from the
// tokens and the tree, never by the stages that run a script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"
#include "parser/ast.h"
#include "parser/parser.h"

namespace zvr::names {

inline constexpr size_t kNone = std::numeric_limits<size_t>::max();

enum class Role : uint8_t {
  Declaration,  // let / declare NAME, a repeat's iterator
  Use,          // read for its variable's value
  AsText,       // written as a name but taken as its own text (a piece joined with "+")
};

struct Occurrence {
  std::string name;  // as the variable tables hold it (UTF-8)
  SourcePos pos;     // where its bytes stand
  int64_t line = 0;  // the line reports show for the token it is in
  Role role = Role::Use;
  // Its declaration, an index into NameIndex::occurrences: a declaration
  // itself; for a use (or a name taken as text), the nearest declaration
  // of the name before it in the validator's order; kNone when the name
  // has none there.
  size_t decl = kNone;
};

// Occurrences in the validator's order: statement by statement as the
// script reads, a block's header before its body, and within a statement
// the names it reads before the name it declares (so the value of
// "let x: int = 1 + x;" reads the x declared earlier). There are no
// scopes: all declarations of one name make one variable.
struct NameIndex {
  std::vector<Occurrence> occurrences;

  // Every occurrence of `name`, declarations and names taken as text
  // included, in order.
  std::vector<size_t> References(std::string_view name) const;
  // The occurrence whose bytes hold line:column (1-based, bytes); a column
  // just past a name counts when no name holds it (where the cursor stands
  // after typing one). kNone when there is none.
  size_t At(uint32_t line, uint32_t column) const;
};

// The index of a script given its text, its tokens as Scan made them and
// the tree and statement tokens ParseTokensWithRanges made of those
// tokens. Names in statements that build no node are not in it; nor is a
// tree that does not match its ranges (an empty index).
//
// What counts as a name follows what the interpreter does with each
// statement: the name a declaration declares and a repeat's iterator;
// a name value and the names of an element reference it evaluates
// (xs[i]: xs and i); the names in arithmetic, in if and while conditions
// and in a repeat's count; names among the items of an output with
// commas, of an order literal, and as an increment's target or value;
// the data name of write and append and the name del removes the file
// of. A quoted item of an output with commas or of an order literal, and
// a quoted increment value, are uses of the variable they name when one
// is declared before them (the interpreter takes them for that variable),
// and quoted element references that are evaluated give their names. A
// name among pieces joined with "+" is taken as its own text (AsText).
NameIndex IndexNames(std::string_view source, const std::vector<Token>& tokens, const NodeList& tree,
                     const std::vector<StatementTokens>& ranges);

// Scans and parses `source`, then indexes it. A script error ends it as
// Scan and ParseTokens end (by the exception they throw).
NameIndex IndexScript(std::string_view source);

// Empty when every occurrence of `index` lies inside `source`, its bytes
// there spell its name, and its declaration is a declaration of the same
// name no later than it; otherwise a description of the first that fails.
std::string CheckNamePositions(std::string_view source, const NameIndex& index);

}  // namespace zvr::names
