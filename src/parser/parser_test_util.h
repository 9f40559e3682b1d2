// Helpers for the parser tests: token lists from a compact notation, the
// tree as compact JSON, and capturing a report's box.
//
// Notation: tokens are separated by blanks; a line end starts the next
// script line (the first is line 1).
//   let declare output        KEYWORD        int float ... order  TYPESYS
//   read write append del remove  FUNC       true false           BOOL
//   "text"                    STRING         'c'                  CHAR
//   12  2.5                   INT / FLOAT, both as floats (as the parser gets them)
//   m`5 + 5`                  MATH           blk`a|b`  blk``      TXT BLK (lines split at |)
//   if`x > 1`  while`c`  repeat`i -> 3`  (bare if/while/repeat/else: empty header)  LOGIC
//   { } [ ] ( )               LCURL RCURL LBRACKET RBRACKET PARA
//   ; : ,                     SYMBOL         C,                   COMMA
//   ->                        ARROW          + - * / < > = += ... OPERATOR
//   any other word            IDENTIFIER
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/output.h"
#include "core/session_test_util.h"
#include "lexer/token.h"
#include "parser/ast.h"
#include "parser/parser.h"

namespace zvr::testing {

inline Token Tok(TokType type, Value val, int64_t line, std::string sub = {}) {
  Token t;
  t.Type = type;
  t.Val = std::move(val);
  t.Line = line;
  t.Texts.setSubType(std::move(sub));
  return t;
}

inline std::vector<Token> Toks(std::string_view src) {
  static const std::vector<std::string_view> kKeywords{"let", "declare", "output"};
  static const std::vector<std::string_view> kTypes{"bool", "string", "int", "char", "float", "ord", "order"};
  static const std::vector<std::string_view> kFuncs{"read", "write", "append", "del", "remove"};
  static const std::vector<std::string_view> kOps{
      "+", "-", "*", "/", ">", "<", "=", ">=", "<=", "==", "+=", "*=", "-=", "/=", "||", "&&"};
  auto in = [](const std::vector<std::string_view>& set, std::string_view w) {
    for (auto s : set)
      if (s == w) return true;
    return false;
  };
  std::vector<Token> out;
  int64_t line = 1;
  size_t i = 0;
  while (i < src.size()) {
    char ch = src[i];
    if (ch == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (ch == ' ' || ch == '\t') {
      ++i;
      continue;
    }
    if (ch == '"' || ch == '\'') {
      size_t close = src.find(ch, i + 1);
      std::string text(src.substr(i + 1, close - i - 1));
      out.push_back(Tok(ch == '"' ? TokType::String : TokType::Char, Value::Str(text), line));
      i = close + 1;
      continue;
    }
    size_t j = i;
    while (j < src.size() && src[j] != ' ' && src[j] != '\n' && src[j] != '`') ++j;
    std::string word(src.substr(i, j - i));
    if (j < src.size() && src[j] == '`') {  // word`text`
      size_t close = src.find('`', j + 1);
      std::string text(src.substr(j + 1, close - j - 1));
      i = close + 1;
      if (word == "m") {
        out.push_back(Tok(TokType::Math, Value::Str(text), line));
      } else if (word == "blk") {
        List lines;
        size_t from = 0;
        while (!text.empty()) {
          size_t bar = text.find('|', from);
          lines.push_back(Value::Str(text.substr(from, bar == std::string::npos ? bar : bar - from)));
          if (bar == std::string::npos) break;
          from = bar + 1;
        }
        out.push_back(Tok(TokType::TxtBlk, Value::OfList(std::move(lines)), line));
      } else {
        out.push_back(Tok(TokType::Logic, Value::Str(text), line, word == "else" ? "if" : word));
      }
      continue;
    }
    i = j;
    bool digits = !word.empty() && std::isdigit(static_cast<unsigned char>(word[0]));
    bool allDigits = digits && word.find_first_not_of("0123456789") == std::string::npos;
    bool decimal = digits && word.find_first_not_of("0123456789.") == std::string::npos;
    if (word == "if" || word == "while" || word == "repeat" || word == "else") {
      out.push_back(Tok(TokType::Logic, Value::Str(""), line, word == "else" ? "if" : word));
    } else if (in(kKeywords, word)) {
      out.push_back(Tok(TokType::Keyword, Value::Str(word), line));
    } else if (in(kTypes, word)) {
      out.push_back(Tok(TokType::Typesys, Value::Str(word), line));
    } else if (in(kFuncs, word)) {
      out.push_back(Tok(TokType::Func, Value::Str(word), line));
    } else if (word == "true" || word == "false") {
      out.push_back(Tok(TokType::Bool, Value::Str(word), line));
    } else if (allDigits || decimal) {
      out.push_back(Tok(allDigits ? TokType::Int : TokType::Float, Value::Float(std::stod(word)), line));
    } else if (word == "{" || word == "}") {
      out.push_back(Tok(word == "{" ? TokType::LCurl : TokType::RCurl, Value::Str(word), line));
    } else if (word == "[" || word == "]") {
      out.push_back(Tok(word == "[" ? TokType::LBracket : TokType::RBracket, Value::Str(word), line));
    } else if (word == "(" || word == ")") {
      out.push_back(Tok(TokType::Para, Value::Str(word), line));
    } else if (word == ";" || word == ":" || word == ",") {
      out.push_back(Tok(TokType::Symbol, Value::Str(word), line));
    } else if (word == "C,") {
      out.push_back(Tok(TokType::Comma, Value::Str(","), line));
    } else if (word == "->") {
      out.push_back(Tok(TokType::Arrow, Value::Str(word), line));
    } else if (in(kOps, word)) {
      out.push_back(Tok(TokType::Operator, Value::Str(word), line));
    } else {
      out.push_back(Tok(TokType::Identifier, Value::Str(word), line));
    }
  }
  return out;
}

// JSON text without the layout's blanks and line ends (strings untouched).
inline std::string Compact(std::string_view json) {
  std::string out;
  bool inString = false;
  for (size_t i = 0; i < json.size(); ++i) {
    char ch = json[i];
    if (inString) {
      out += ch;
      if (ch == '\\') {
        out += json[++i];
      } else if (ch == '"') {
        inString = false;
      }
    } else if (ch == '"') {
      inString = true;
      out += ch;
    } else if (ch != ' ' && ch != '\n') {
      out += ch;
    }
  }
  return out;
}

// The tree of a script (top level or block body) as compact JSON.
inline std::string Tree(std::string_view src, bool body = false) {
  std::vector<Token> toks = Toks(src);
  return Compact(NodesToJson(body ? ReRunParser(toks) : ParseTokens(toks)));
}

// Parses `toks` expecting a report; returns what was printed (the box).
// Fails the test when parsing succeeds or ends any other way.
inline std::string ReportOf(const std::vector<Token>& toks, bool body = false) {
  std::string out, err;
  out::SetCapture(&out, &err);
  int status = -1;
  try {
    body ? ReRunParser(toks) : ParseTokens(toks);
  } catch (const ErrorReport& e) {
    testing_util::DrawInto(e, out, err);
    status = e.status;
  }
  out::SetCapture(nullptr);
  EXPECT_EQ(status, 1) << "stderr: " << err;
  EXPECT_EQ(err, "");
  return out;
}

// The box of a parser report (all carry the approximation flag).
inline std::string Box(std::string name, int64_t line, std::string expression, std::string description,
                       std::string hint = {}) {
  return BoxText(NewError(std::move(name), line, std::move(expression), std::move(description), true, std::move(hint)),
                 kColourPalette);
}

}  // namespace zvr::testing

#define RED "\033[31m"
#define RESET "\033[0m"
