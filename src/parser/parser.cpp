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
void PairBraces(Script& script) {
  std::vector<size_t> open;  // the unclosed ones, as places in braces
  for (size_t i = 0; i < script.size(); ++i) {
    const TokType type = script.tok(i).Type;
    if (type == TokType::LCurl) {
      open.push_back(script.braces.size());
      script.braces.push_back({i, kNone});
    } else if (type == TokType::RCurl && !open.empty()) {
      script.braces[open.back()].second = i;
      open.pop_back();
    }
  }
}

NodeList ParseWhole(Script& script, bool body) {
  PairBraces(script);
  try {
    return ParseList(Span{script, 0, script.size(), 0, body});
  } catch (ErrorReport& e) {
    // Nothing is parsed after the statement that ran out of tokens, so a
    // report raised now is about the missing ones.
    e.endOfInput = script.ranOut;
    Warnings* warnings = script.warnings;
    if (e.endOfInput && warnings && warnings->openAtEnd == Warnings::Open::None)
      warnings->openAtEnd = script.blockOpen ? Warnings::Open::Block : Warnings::Open::Statement;
    throw;
  }
}

// Statements passed over on purpose: a stray ";" or brace, loop control
// outside a loop, "or" before a block header ("} or if c {"), and the
// text after a "/*" on its line.
bool PassedOverQuietly(const Span& list, size_t first) {
  const Token& t = list.script.tok(first);
  if (lex::EndsStatement(t)) return true;
  if (t.Type == TokType::Identifier && t.Val.isStr()) {
    const std::string& w = t.Val.str();
    if (w == "break" || w == "continue" || w == "stop" || w == "skip") return true;
    if (w == "or" && first + 1 < list.end && list.script.tok(first + 1).Type == TokType::Logic) return true;
  }
  const std::vector<int64_t>& lines = list.script.warnings->commentLines;
  return std::find(lines.begin(), lines.end(), t.Line) != lines.end();
}

// The statement [first, last] built no node: warn at its first token,
// unless the statement before it is still running on (it was passed over
// too and has not reached its ";"). Returns whether this one runs on.
bool NoteSkipped(const Span& list, size_t first, size_t last, bool runningOn) {
  const Token& t = list.script.tok(first);
  if (!runningOn && !PassedOverQuietly(list, first)) {
    std::string text = t.Type == TokType::TxtBlk ? "[[[" : TextForm(t.Val);
    // Marked on its token where that stands on the line the warning names.
    bool here = t.Pos.line != 0 && t.Pos.line == t.Line;
    list.script.warnings->list.push_back(
        {t.Line, here ? t.Pos.column : 0, "\"" + text + "\" starts no statement; skipped", here ? t.Pos.length : 0});
  }
  for (size_t i = first; i <= last && i < list.end; ++i) {
    if (lex::EndsStatement(list.script.tok(i))) return false;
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
    const Token& t = list.script.tok(c.index);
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
    // The next statement reads on from the token after this one.
    if (list.depth == 0 && list.script.run) list.script.run->DropBefore(c.index);
  }
  return ast;
}

}  // namespace parse

namespace {

parse::Script Whole(const std::vector<Token>& tokens, Warnings* warnings) {
  parse::Script script;
  script.list = tokens.data();
  script.count = tokens.size();
  script.warnings = warnings;
  return script;
}

}  // namespace

NodeList ParseTokens(const std::vector<Token>& tokens, Warnings* warnings) {
  parse::Script script = Whole(tokens, warnings);
  return parse::ParseWhole(script, false);
}

NodeList ParseTokenRun(TokenRun& tokens, Warnings* warnings) {
  parse::Script script;
  script.run = &tokens;
  script.count = tokens.size();
  script.warnings = warnings;
  return parse::ParseWhole(script, false);
}

NodeList ParseTokensWithRanges(const std::vector<Token>& tokens, std::vector<StatementTokens>& ranges,
                               Warnings* warnings) {
  ranges.clear();
  parse::Script script = Whole(tokens, warnings);
  script.ranges = &ranges;
  return parse::ParseWhole(script, false);
}

NodeList ReRunParser(const std::vector<Token>& tokens) {
  parse::Script script = Whole(tokens, nullptr);
  return parse::ParseWhole(script, true);
}

}  // namespace zvr
