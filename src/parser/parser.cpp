// The parser driver: runs the statement loop over the lexer's tokens and
// returns the statement tree. Block bodies run the same loop over their
// own range of the one token list (see block.cpp).
#include "parser/parser.h"

#include <algorithm>
#include <optional>
#include <string>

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

NodeList ParseWhole(const std::vector<Token>& tokens, bool body, Warnings* warnings,
                    std::vector<StatementTokens>* ranges = nullptr) {
  Script script{tokens, ClosingBraces(tokens), warnings, ranges};
  try {
    return ParseList(Span{script, 0, tokens.size(), 0, body});
  } catch (ErrorReport& e) {
    // Nothing is parsed after the statement that ran out of tokens, so a
    // report raised now is about the missing ones.
    e.endOfInput = script.ranOut;
    if (e.endOfInput && warnings && warnings->openAtEnd == Warnings::Open::None)
      warnings->openAtEnd = script.blockOpen ? Warnings::Open::Block : Warnings::Open::Statement;
    throw;
  }
}

// Statements passed over on purpose: a stray ";" or brace, loop control
// outside a loop, "or" before a block header ("} or if c {"), and the
// text after a "/*" on its line.
bool PassedOverQuietly(const Span& list, size_t first) {
  const Token& t = list.script.toks[first];
  if (lex::EndsStatement(t)) return true;
  if (t.Type == TokType::Identifier && t.Val.isStr()) {
    const std::string& w = t.Val.str();
    if (w == "break" || w == "continue" || w == "stop" || w == "skip") return true;
    if (w == "or" && first + 1 < list.end && list.script.toks[first + 1].Type == TokType::Logic) return true;
  }
  const std::vector<int64_t>& lines = list.script.warnings->commentLines;
  return std::find(lines.begin(), lines.end(), t.Line) != lines.end();
}

// The statement [first, last] built no node: warn at its first token,
// unless the statement before it is still running on (it was passed over
// too and has not reached its ";"). Returns whether this one runs on.
bool NoteSkipped(const Span& list, size_t first, size_t last, bool runningOn) {
  const Token& t = list.script.toks[first];
  if (!runningOn && !PassedOverQuietly(list, first)) {
    std::string text = t.Type == TokType::TxtBlk ? "[[[" : TextForm(t.Val);
    // Marked on its token where that stands on the line the warning names.
    bool here = t.Pos.line != 0 && t.Pos.line == t.Line;
    list.script.warnings->list.push_back(
        {t.Line, here ? t.Pos.column : 0, "\"" + text + "\" starts no statement; skipped", here ? t.Pos.length : 0});
  }
  for (size_t i = first; i <= last && i < list.end; ++i) {
    if (lex::EndsStatement(list.script.toks[i])) return false;
  }
  return true;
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
  bool runningOn = false;  // inside a statement passed over (warned about once)
  for (; c.index < list.end; ++c.index) {
    const Token& t = list.script.toks[c.index];
    const size_t first = c.index, built = ast.size();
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
        if (t.SubType() == "if" || t.SubType() == "while" || t.SubType() == "repeat") ParseBlock(c, ast);
        break;
      case TokType::Identifier: ParseIdentifier(c, ast); break;
      default: break;
    }
    if (ast.size() != built) {
      runningOn = false;
      if (list.script.ranges) {
        for (size_t k = built; k < ast.size(); ++k) list.script.ranges->push_back({first, c.index});
      }
    } else if (list.script.warnings) {
      runningOn = NoteSkipped(list, first, c.index, runningOn);
    }
  }
  return ast;
}

}  // namespace parse

NodeList ParseTokens(const std::vector<Token>& tokens, Warnings* warnings) {
  return parse::ParseWhole(tokens, false, warnings);
}

NodeList ParseTokensWithRanges(const std::vector<Token>& tokens, std::vector<StatementTokens>& ranges,
                               Warnings* warnings) {
  ranges.clear();
  return parse::ParseWhole(tokens, false, warnings, &ranges);
}

NodeList ReRunParser(const std::vector<Token>& tokens) { return parse::ParseWhole(tokens, true, nullptr); }

}  // namespace zvr
