// For tests and fuzz targets: the statement tree of a script in a form two
// layouts of one script share, worked out apart from the formatter (from
// the parser's nodes, not from tokens).
#pragma once

#include <string>
#include <string_view>

#include "core/errors.h"
#include "expr/scan.h"
#include "lexer/lexer.h"
#include "parser/ast.h"
#include "parser/parser.h"

namespace zvr::fmt::testing {

// An expression text as its tokens, each by its own bytes; blanks between
// them do not count. A text that does not scan stays as it is.
inline std::string ExprTokens(std::string_view text) {
  expr::Scanner scan{text};
  expr::Fault fault;
  std::string out = "expr:";
  for (;;) {
    expr::Token t;
    if (!scan.Next(t, fault)) return std::string(text);
    if (t.type == expr::Tok::End) return out;
    out += std::string(text.substr(t.pos, t.len));
    out += '\x1f';
  }
}

// Lines set to 0; conditions of if and while, and arithmetic that is
// computed (int and float declarations, arithmetic outputs), as tokens.
inline void Comparable(NodeList& nodes) {
  for (Node& n : nodes) {
    n.line = Value::Int(0);
    if (LogicNode* l = n.logic()) {
      if (l->condition && l->condition->isStr()) *l->condition = Value::Str(ExprTokens(l->condition->str()));
      Comparable(l->body);
    } else if (DeclNode* d = n.decl()) {
      if (d->math == true && (d->var_type == "int" || d->var_type == "float") && d->var_value.isStr())
        d->var_value = Value::Str(ExprTokens(d->var_value.str()));
    } else if (OutputNode* o = n.output()) {
      if (o->print_type == "mathematics" && o->value.isStr()) o->value = Value::Str(ExprTokens(o->value.str()));
    }
  }
}

// The tree as JSON, or "refused: " and the report's summary.
inline std::string ComparableTree(std::string_view source) {
  try {
    std::vector<Token> tokens = Scan(source);
    AsReadBack(tokens);
    NodeList tree = ParseTokens(tokens);
    AsReadBack(tree);
    Comparable(tree);
    return NodesToJson(tree);
  } catch (const ErrorReport& e) {
    return "refused: " + e.Summary();
  }
}

}  // namespace zvr::fmt::testing
