// Output statements: one value, one arithmetic text, or a mixed list.
#include "parser/rules.h"

namespace zvr::parse {

namespace {

[[noreturn]] void ReportO1(const Cursor& c, const Token* value) {
  ReportAt(value, "MissingBreaker", c.lineOf(value), Cat("output ", Shown(value), " <-"), "Missing semicolon");
}

Node OutputNodeOf(int64_t line, Value value, std::string printType, std::string rawType) {
  return MakeNode("output", line, OutputNode{std::move(value), std::move(printType), std::move(rawType)});
}

}  // namespace

// output VALUE ";"              simple (literal or name)
// output MATH ";"               mathematics
// output VALUE "," ITEM {[","] ITEM} [","] ";"   mixed
// A "[" after the value counts as the ";" (an element reference's tail
// is then met by the statement loop). Only the first "," is required; a
// ";" always ends the mixed list.
void ParseOutput(Cursor& c, NodeList& ast) {
  const Token* value = c.advance();
  if (!value) ReportO1(c, value);
  const Token* next = c.peek();

  if (IsSemicolon(next) || Is(next, TokType::LBracket)) {
    // The cursor stays on the value; the ";" begins no statement.
    switch (value->Type) {
      case TokType::Int:
      case TokType::Float:
      case TokType::Bool:
      case TokType::Char:
      case TokType::String:
      case TokType::Identifier:
        ast.push_back(OutputNodeOf(value->Line, value->Val, "simple", std::string(value->typeText())));
        break;
      case TokType::Math: ast.push_back(OutputNodeOf(value->Line, value->Val, "mathematics", "none")); break;
      default: break;  // a text block, a file word or a bracket prints nothing
    }
    return;
  }

  if (IsAnyComma(next)) {
    List items{value->Val};
    for (const Token* t = c.advance();; t = c.advance()) {
      if (!t) ReportO1(c, value);
      if (IsSemicolon(t)) {
        ast.push_back(OutputNodeOf(t->Line, Value::OfList(std::move(items)), "mixed", "none"));
        return;
      }
      if (!IsAnyComma(t)) items.push_back(t->Val);
    }
  }

  ReportO1(c, value);
}

}  // namespace zvr::parse
