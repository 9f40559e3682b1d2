// Completion: what may be typed at a position, told from the text of its
// line up to the cursor and the names declared above it; and the one line
// of help about each word of the language that completion and hover show.
#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lsp/features.h"

namespace zvr::lsp {
namespace {

// Completion item kinds of the protocol.
constexpr int kFunction = 3;
constexpr int kVariable = 6;
constexpr int kKeyword = 14;
constexpr int kSnippet = 15;
constexpr int kConstant = 21;
constexpr int kTypeParameter = 25;
constexpr int kSnippetFormat = 2;

// The most variables one answer offers.
constexpr size_t kMaxVariables = 1000;

struct Help {
  std::string_view word;
  std::string_view text;
};

constexpr Help kHelp[] = {
    {"let", "let NAME: TYPE = VALUE; declares a variable (declaring it again gives it a new value)"},
    {"declare", "declare NAME: TYPE = VALUE; is the same as let"},
    {"output", "output VALUE; prints a value on a line; output A, B, ...; prints several on one line"},
    {"if", "if CONDITION { ... } runs its block once when the condition holds"},
    {"else",
     "else { ... } always runs: it is not tied to the if before it; else if CONDITION { ... } is an if of its own"},
    {"or", "or if CONDITION { ... } is an if of its own, not tied to the one before it"},
    {"while", "while CONDITION { ... } runs its block again and again while the condition holds"},
    {"repeat", "repeat COUNT { ... } runs its block COUNT times; repeat NAME -> COUNT { ... } also counts NAME from 0"},
    {"break", "break leaves the innermost loop at once (stop is the same)"},
    {"stop", "stop leaves the innermost loop at once (break is the same)"},
    {"continue", "continue goes on with the next run of the innermost loop (skip is the same)"},
    {"skip", "skip goes on with the next run of the innermost loop (continue is the same)"},
    {"read", "read(\"FILE\") gives the text of a file, as the value of a string declaration"},
    {"write",
     "write(\"FILE\", NAME); writes a variable's value to a file; write(\"FILE\", NAME, 644); also sets its "
     "permissions"},
    {"append", "append(\"FILE\", NAME); adds a variable's value to the end of a file"},
    {"del", "del(\"FILE\"); deletes a file; del(NAME); deletes the file a variable names (remove is the same)"},
    {"remove", "remove(\"FILE\"); deletes a file (del is the same)"},
    {"int", "int: a whole number (64 bits), such as 42"},
    {"float", "float: a decimal number (64 bits), such as 2.5"},
    {"bool", "bool: true or false"},
    {"string", "string: a text, such as \"hello\", or a text block"},
    {"char", "char: one character, such as 'A'"},
    {"order", "order: a list of values, such as [1, 2, 3] (ord is the same)"},
    {"ord", "ord: a list of values, such as [1, 2, 3] (order is the same)"},
    {"true", "true: a truth value"},
    {"false", "false: a truth value"},
};

constexpr std::string_view kStatementWords[] = {"let",    "declare", "output", "if",       "else", "while",
                                                "repeat", "break",   "stop",   "continue", "skip"};
constexpr std::string_view kFileWords[] = {"write", "append", "del", "remove"};
constexpr std::string_view kTypes[] = {"int", "float", "bool", "string", "char", "order", "ord"};

struct Snippet {
  std::string_view word;
  std::string_view body;
  std::string_view detail;
};

constexpr Snippet kSnippets[] = {
    {"let", "let ${1:name}: ${2:int} = ${3:0};$0", "let NAME: TYPE = VALUE;"},
    {"if", "if ${1:condition} {\n\t$0\n}", "if CONDITION { ... }"},
    {"while", "while ${1:condition} {\n\t$0\n}", "while CONDITION { ... }"},
    {"repeat", "repeat ${1:i} -> ${2:10} {\n\t$0\n}", "repeat NAME -> COUNT { ... }"},
};

bool IsNameByte(unsigned char c) { return std::isalpha(c) || c == '_'; }

// Whether byte `at` of `line` lies in a text in double quotes or after a
// "//" comment, read as the lexer reads the line.
bool InTextOrComment(std::string_view line, size_t at) {
  for (size_t i = 0; i < line.size() && i < at; ++i) {
    char c = line[i];
    if (c == '"') {
      size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos || close >= at) return true;  // typing the text, or inside it
      i = close;
    } else if (c == '\'' && line.substr(i, 3) == "'\"'") {
      i += 2;
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
      return true;
    }
  }
  return false;
}

// Whether script line `line` lies inside a block comment or a text block,
// or is a text block's closing line (whose rest is ignored).
bool InsideText(const Analysis& a, int64_t line) {
  for (const BlockComment& c : a.comments)
    if (line > c.line && line <= c.lastLine) return true;
  for (const auto& [first, last] : a.textBlocks)
    if (line > first && line <= last) return true;
  return false;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (prefix.size() > s.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  return s;
}

// The word before `s`'s end made of name bytes, and what stands before it.
std::pair<std::string_view, std::string_view> LastWord(std::string_view s) {
  size_t start = s.size();
  while (start > 0 && IsNameByte(static_cast<unsigned char>(s[start - 1]))) --start;
  return {s.substr(start), s.substr(0, start)};
}

enum class Where { Nothing, Type, Statement, Value };

// What may come at the end of `before` (the line up to the word typed).
Where ContextOf(std::string_view before) {
  std::string_view b = TrimRight(before);
  if (b.empty() || b.ends_with('{') || b.ends_with('}') || b.ends_with(';')) return Where::Statement;
  // let NAME:  (a type comes next)  and  let  (a new name: nothing to offer)
  std::string_view head = TrimLeft(b);
  auto [last, rest] = LastWord(b);
  std::string_view restTrimmed = TrimRight(rest);
  bool declaration = head.starts_with("let ") || head.starts_with("declare ") || head == "let" || head == "declare";
  if (declaration && b.ends_with(':')) return Where::Type;
  if ((last == "let" || last == "declare") && TrimLeft(restTrimmed).empty()) return Where::Nothing;
  return Where::Value;
}

// Items sort by a group mark, then by label.
std::string SortText(char group, std::string_view label) {
  std::string s;
  s.reserve(label.size() + 1);
  s.push_back(group);
  s.append(label);
  return s;
}

struct Items {
  json list = json::array();
  std::string_view typed;

  void Add(std::string_view label, int kind, std::string_view detail, char order) {
    if (!StartsWithNoCase(label, typed)) return;
    json item = {{"label", label}, {"kind", kind}, {"sortText", SortText(order, label)}};
    if (!detail.empty()) item["detail"] = detail;
    list.push_back(std::move(item));
  }
};

// The variables declared above script place line:column, the nearest
// declaration of each name: (occurrence, analysis) pairs.
// Offers at most kMaxVariables variables, the nearest above the cursor;
// the list is then incomplete, and the client asks again as more is typed.
bool AddVariables(const DocState& doc, const Spot& at, Items& items) {
  const Analysis& a = *doc.now;
  std::unordered_set<std::string_view> seen;
  auto above = [&](const SourcePos& p) {
    return p.line < at.line || (p.line == at.line && p.column + p.length < at.column);
  };
  // The declarations above the cursor are a prefix of those in place
  // order; from its end, the first of each name is the nearest.
  auto end = std::partition_point(a.declarations.begin(), a.declarations.end(),
                                  [&](size_t i) { return above(a.names.occurrences[i].pos); });
  size_t offered = 0;
  for (auto it = end; it != a.declarations.begin();) {
    size_t i = *--it;
    const std::string& name = a.names.occurrences[i].name;
    if (!StartsWithNoCase(name, items.typed) || !seen.insert(name).second) continue;
    if (offered == kMaxVariables) return true;
    items.Add(name, kVariable, a.decls[i].type, '1');
    ++offered;
  }
  // Names the last text that parsed declared on lines the lexer refuses
  // now (a declaration being edited) are offered too.
  if (a.refused.empty() || !doc.lastParsed) return false;
  const Analysis& p = *doc.lastParsed;
  std::unordered_map<std::string_view, std::string_view> earlier;
  for (size_t i = 0; i < p.names.occurrences.size(); ++i) {
    const names::Occurrence& o = p.names.occurrences[i];
    if (o.role != names::Role::Declaration || o.pos.line >= at.line || seen.contains(o.name)) continue;
    if (std::find(a.refused.begin(), a.refused.end(), o.pos.line) != a.refused.end()) earlier[o.name] = p.decls[i].type;
  }
  for (const auto& [name, type] : earlier) items.Add(name, kVariable, type, '1');
  return false;
}

}  // namespace

std::string_view HelpFor(std::string_view word) {
  for (const Help& h : kHelp)
    if (h.word == word) return h.text;
  return {};
}

Answer Completion(const DocState& doc, const json& params, const ClientCaps& caps) {
  const Analysis& a = *doc.now;
  json empty = {{"isIncomplete", false}, {"items", json::array()}};
  std::optional<Spot> at = SpotOf(a, params);
  if (!at) return Answer{empty};
  std::string_view line = a.text.line(at->line - 1);
  size_t cursor = at->column - 1;
  if (InsideText(a, at->line) || InTextOrComment(line, cursor)) return Answer{empty};
  auto [typed, before] = LastWord(line.substr(0, cursor));
  Items items{json::array(), typed};
  bool incomplete = false;
  switch (ContextOf(before)) {
    case Where::Nothing: return Answer{empty};
    case Where::Type:
      for (std::string_view t : kTypes) items.Add(t, kTypeParameter, HelpFor(t), '1');
      break;
    case Where::Statement:
      incomplete = AddVariables(doc, *at, items);
      for (std::string_view w : kStatementWords) items.Add(w, kKeyword, HelpFor(w), '2');
      for (std::string_view w : kFileWords) items.Add(w, kFunction, HelpFor(w), '3');
      if (caps.snippets) {
        for (const Snippet& s : kSnippets) {
          if (!StartsWithNoCase(s.word, typed)) continue;
          items.list.push_back({{"label", s.word},
                                {"kind", kSnippet},
                                {"detail", s.detail},
                                {"insertText", s.body},
                                {"insertTextFormat", kSnippetFormat},
                                {"sortText", SortText('4', s.word)}});
        }
      }
      break;
    case Where::Value:
      incomplete = AddVariables(doc, *at, items);
      items.Add("true", kConstant, HelpFor("true"), '2');
      items.Add("false", kConstant, HelpFor("false"), '2');
      items.Add("read", kFunction, HelpFor("read"), '3');
      break;
  }
  return Answer{{{"isIncomplete", incomplete}, {"items", std::move(items.list)}}};
}

}  // namespace zvr::lsp
