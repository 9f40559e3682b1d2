// The parser driver: reads the token file, runs the statement loop and
// writes the statement tree. Block bodies run the same loop over their
// own range of the one token list (see block.cpp).
#include "parser/parser.h"

#include <optional>
#include <string>

#include "core/json.h"
#include "parser/rules.h"

namespace zvr {
namespace parse {

namespace {

// Pairs every "{" with its "}" by brace counting, in one pass.
std::vector<size_t> ClosingBraces(const std::vector<Token>& toks) {
  std::vector<size_t> closing(toks.size(), kNone);
  std::vector<size_t> open;
  for (size_t i = 0; i < toks.size(); ++i) {
    if (toks[i].Type == TokType::LCurl) {
      open.push_back(i);
    } else if (toks[i].Type == TokType::RCurl && !open.empty()) {
      closing[open.back()] = i;
      open.pop_back();
    }
  }
  return closing;
}

NodeList ParseWhole(const std::vector<Token>& tokens, bool body) {
  Script script{tokens, ClosingBraces(tokens)};
  return ParseList(Span{script, 0, tokens.size(), 0, body});
}

}  // namespace

// Dispatch on each statement's first token. A token that begins no
// statement (a stray ";", a brace, a number, a `read` word) is passed over.
NodeList ParseList(const Span& list) {
  NodeList ast;
  // The whole script's list is the one that grows large: room for a
  // statement every four tokens spares copying it as it grows (room left
  // unused costs no memory that is touched).
  if (list.depth == 0) ast.reserve((list.end - list.begin) / 4);
  Cursor c{list, list.begin};
  for (; c.index < list.end; ++c.index) {
    const Token& t = list.script.toks[c.index];
    switch (t.Type) {
      case TokType::Keyword:
        if (t.is(TokType::Keyword, "let") || t.is(TokType::Keyword, "declare")) {
          ParseDeclaration(c, ast);
        } else if (t.is(TokType::Keyword, "output")) {
          ParseOutput(c, ast);
        }
        break;
      case TokType::Func: ParseFunction(c, ast); break;
      case TokType::Logic:
        if (t.SubType == "if" || t.SubType == "while" || t.SubType == "repeat") ParseBlock(c, ast);
        break;
      case TokType::Identifier: ParseIdentifier(c, ast); break;
      default: break;
    }
  }
  return ast;
}

}  // namespace parse

NodeList ParseTokens(const std::vector<Token>& tokens) { return parse::ParseWhole(tokens, false); }

NodeList ReRunParser(const std::vector<Token>& tokens) { return parse::ParseWhole(tokens, true); }

NodeList Parser(const std::vector<Token>& tokens) {
  NodeList ast = ParseTokens(tokens);
  WriteAstFile(ast);
  AsReadBack(ast);
  return ast;
}

}  // namespace zvr
