// The requests about names: hover, definition, references, highlights and
// rename, and the dispatch of every document request.
#include "lsp/features.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <variant>
#include <vector>

namespace zvr::lsp {
namespace {

using names::kNone;
using names::Occurrence;
using names::Role;

// Highlight kinds as the protocol numbers them: 2 marks a read of the variable, 3 a write, which
// Highlights gives each declaration.
constexpr int kHighlightRead = 2;
constexpr int kHighlightWrite = 3;

// Words a new name must not be: the language's own words, the evaluator's
// word operators and literals, and the loop-control words.
constexpr std::string_view kReserved[] = {
    "output", "declare", "let",    "while",   "repeat",   "if",         "else",     "read",  "write",
    "append", "del",     "remove", "bool",    "string",   "int",        "char",     "float", "ord",
    "order",  "true",    "false",  "break",   "stop",     "continue",   "skip",     "or",    "and",
    "not",    "nil",     "in",     "matches", "contains", "startsWith", "endsWith", "input"};

// Bytes of 0x80 and above count as word bytes, so a UTF-8 letter next to `word` keeps it from
// standing alone.
bool IsWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// Whether `word` stands as a whole word in `text`.
bool HasWord(std::string_view text, std::string_view word) {
  // Each match is tried in turn, moving on one byte after the last start, so overlapping matches
  // are seen too; for "ab" in "cab ab" the first hit at 1 follows "c" and fails, and the one at 4
  // succeeds.
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    size_t end = at + word.size();
    // A match stands alone when neither its left nor its right byte is a word byte; either edge of
    // the text counts as a boundary.
    if ((at == 0 || !IsWordByte(static_cast<unsigned char>(text[at - 1]))) &&
        (end == text.size() || !IsWordByte(static_cast<unsigned char>(text[end]))))
      return true;
  }
  return false;
}

// Why `name` cannot be a new variable name, or empty when it can: a name
// is a letter and then letters or "_" (a digit would split it), none of
// the language's words, and nothing the check refuses in a name or takes
// for a literal.
std::string BadName(std::string_view name) {
  // The checks run in order and the first that fails gives the reason, so "1x" is refused for its
  // first byte before its other bytes are looked at.
  if (name.empty()) return "a name cannot be empty";
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return "a name begins with a letter (A to Z, a to z)";
  for (char c : name)
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_')
      return "a name holds only letters (A to Z, a to z) and \"_\"";
  // Only an exact match with a reserved word is refused here; a name that merely contains one,
  // such as "letter", passes this step.
  if (std::find(std::begin(kReserved), std::end(kReserved), name) != std::end(kReserved))
    return "\"" + std::string(name) + "\" is a word of the language";
  for (std::string_view part : {"declare", "ouput", "true", "false"})
    if (name.find(part) != std::string_view::npos)
      return "a name that holds \"" + std::string(part) + "\" is checked as something else";
  return {};
}

// Whether `word` already stands in a script's tokens as a name or inside
// a text, condition or arithmetic, where a rename to it would change what
// the script means.
bool UsedInTokens(const Analysis& a, std::string_view word) {
  // Every token of the current analysis is scanned, not only the names, so a word sitting inside a
  // string, char, condition or arithmetic token also blocks the rename.
  for (const Token& t : a.tokens) {
    switch (t.Type) {
      case TokType::Identifier:
      case TokType::String:
      case TokType::Char:
      case TokType::Logic:
      case TokType::Math:
        // Only tokens whose value is a string are searched; a token of these kinds holding another
        // value never blocks a rename.
        if (t.Val.isStr() && HasWord(t.Val.str(), word)) return true;
        break;
      default: break;
    }
  }
  return false;
}

// An AsText occurrence only spells the name inside a text, so every feature that follows the
// variable leaves it out.
bool Renamable(const Occurrence& o) { return o.role != Role::AsText; }

json Null() { return json(nullptr); }

Answer Fail(int code, std::string message) { return Answer(code, std::move(message)); }

// The occurrence of a name at the request's position, or kNone.
size_t OccurrenceAt(const Analysis& a, const json& params) {
  // A request whose position is missing, malformed or past the end gets kNone, the same as a
  // position on no name.
  std::optional<Spot> s = SpotOf(a, params);
  return s ? a.names.At(s->line, s->column) : kNone;
}

Range RangeOf(const Analysis& a, const Occurrence& o) { return a.text.RangeOf(o.pos); }

// Inline code in Markdown, whatever backquotes the text holds.
std::string Code(std::string_view s) {
  // The fence must be longer than the longest run of backquotes in `s`: for "a`b" the longest run
  // is 1, giving "``a`b``".
  size_t run = 0, longest = 0;
  for (char c : s) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  std::string fence(longest + 1, '`');
  // A backquote at either end would merge with the fence, so one space pads both sides: "`x"
  // becomes "`` `x ``".
  bool pad = s.starts_with('`') || s.ends_with('`');
  return fence + (pad ? " " : "") + std::string(s) + (pad ? " " : "") + fence;
}

// The value the last text that parsed gave declaration `decl` of the
// document now: known when that text declared the name once, in a
// statement written exactly as this one.
std::optional<std::string> EarlierValue(const DocState& doc, size_t decl) {
  // There is no earlier value when no text has parsed yet, or when the current text is itself the
  // last parsed one, since its own decls already hold what it knows.
  if (!doc.lastParsed || doc.lastParsed == doc.now) return std::nullopt;
  const Analysis& a = *doc.now;
  const Analysis& p = *doc.lastParsed;
  // An empty statement text, which Describe gives a declaration spread over several lines, cannot
  // be matched and yields no value.
  std::string_view statement = a.StatementText(a.decls[decl]);
  if (statement.empty()) return std::nullopt;
  std::optional<std::string> found;
  int declarations = 0;
  for (size_t i = 0; i < p.names.occurrences.size(); ++i) {
    const Occurrence& o = p.names.occurrences[i];
    // Only declarations of the same name in the last parsed analysis are counted; its decls run
    // parallel to its occurrences, so index i serves both.
    if (o.role != Role::Declaration || o.name != a.names.occurrences[decl].name) continue;
    ++declarations;
    if (p.StatementText(p.decls[i]) == statement) found = p.decls[i].value;
  }
  // Two or more declarations of the name make the match ambiguous, so a value found then is
  // dropped.
  return declarations == 1 ? found : std::nullopt;
}

json HoverJson(const std::string& text, bool markdown, const Range& r) {
  return {{"contents", {{"kind", markdown ? "markdown" : "plaintext"}, {"value", text}}}, {"range", RangeJson(r)}};
}

Answer HoverName(const DocState& doc, size_t i, const ClientCaps& caps) {
  const Analysis& a = *doc.now;
  const Occurrence& o = a.names.occurrences[i];
  const bool md = caps.markdown;
  std::string text;
  // A name spelled inside a text gets a note on how a joined piece is read, and no type or value.
  if (o.role == Role::AsText) {
    text = (md ? Code(o.name) : o.name) + " stands for its own text here: a piece joined with " +
           (md ? Code("+") : "+") + " is taken as written, not as a variable.";
  } else if (o.decl == kNone) {
    text = (md ? Code(o.name) : o.name) + " is not declared above this line.";
  } else {
    const DeclInfo& d = a.decls[o.decl];
    const Occurrence& decl = a.names.occurrences[o.decl];
    std::string head = o.name + (d.type.empty() ? "" : ": " + d.type);
    text = md ? "```zivran\n" + head + "\n```\n" : head + "\n";
    text += "Declared on line " + std::to_string(decl.pos.line) + ".";
    std::optional<std::string> value = d.value;
    // The earlier parse is asked only when this text did not parse and its own analysis knows no
    // value.
    if (!value && !a.parsed) value = EarlierValue(doc, o.decl);
    if (value) text += " Value: " + (md ? Code(*value) : *value) + ".";
  }
  return Answer{HoverJson(text, md, RangeOf(a, o))};
}

Answer Hover(const DocState& doc, const json& params, const ClientCaps& caps) {
  const Analysis& a = *doc.now;
  std::optional<Spot> s = SpotOf(a, params);
  if (!s) return Answer{Null()};
  // A name at the position takes precedence; only a position on no name falls through to the help
  // for language words.
  if (size_t i = a.names.At(s->line, s->column); i != kNone) return HoverName(doc, i, caps);
  const Token* t = a.TokenAt(s->line, s->column);
  if (!t) return Answer{Null()};
  std::string word;
  switch (t->Type) {
    case TokType::Keyword:
    case TokType::Func:
    case TokType::Typesys:
    case TokType::Bool:
    case TokType::Identifier: word = TextForm(t->Val); break;
    case TokType::Logic: {
      // The header's word, as written ("if", "else", "while", "repeat").
      std::string_view bytes = a.lines.bytes(t->Pos);
      // The token's source bytes are cut at the first space or tab, so a header "while x < 3"
      // yields "while".
      word = std::string(bytes.substr(0, bytes.find_first_of(" \t")));
      break;
    }
    default: break;
  }
  // A word without help, including the empty word left by other token kinds, gives a null hover.
  std::string_view help = HelpFor(word);
  if (help.empty()) return Answer{Null()};
  return Answer{HoverJson(std::string(help), caps.markdown, a.text.RangeOf(t->Pos))};
}

Answer Definition(const DocState& doc, const json& params) {
  const Analysis& a = *doc.now;
  size_t i = OccurrenceAt(a, params);
  // A text that only spells the name has no definition, and neither does a use that no declaration
  // resolves to.
  if (i == kNone || !Renamable(a.names.occurrences[i])) return Answer{Null()};
  size_t d = a.names.occurrences[i].decl;
  if (d == kNone) return Answer{Null()};
  return Answer{LocationJson(doc.uri, RangeOf(a, a.names.occurrences[d]))};
}

// Every occurrence of the variable at the request's position that names
// it (texts that only spell it are not), in the order of their places.
std::vector<size_t> SameVariable(const Analysis& a, size_t i) {
  std::vector<size_t> out;
  // Starting on a text occurrence, or on none, gives an empty list, so references, highlights and
  // rename all answer with nothing there.
  if (i == kNone || !Renamable(a.names.occurrences[i])) return out;
  // The occurrences are gathered by name through References and then filtered, so any occurrence
  // returned for the name, other than an AsText one, is included.
  for (size_t k : a.names.References(a.names.occurrences[i].name))
    if (Renamable(a.names.occurrences[k])) out.push_back(k);
  // Sorting puts them in document order, line first and then column, whatever order References
  // returns.
  std::sort(out.begin(), out.end(), [&](size_t x, size_t y) {
    const SourcePos& p = a.names.occurrences[x].pos;
    const SourcePos& q = a.names.occurrences[y].pos;
    return p.line != q.line ? p.line < q.line : p.column < q.column;
  });
  return out;
}

Answer References(const DocState& doc, const json& params) {
  const Analysis& a = *doc.now;
  bool withDeclarations = false;
  // The declaration is left out unless context.includeDeclaration is present and is the boolean
  // true; a missing or non-boolean value counts as false.
  if (const auto ctx = params.find("context"); ctx != params.end() && ctx->is_object()) {
    auto inc = ctx->find("includeDeclaration");
    withDeclarations = inc != ctx->end() && inc->is_boolean() && inc->get<bool>();
  }
  json list = json::array();
  for (size_t k : SameVariable(a, OccurrenceAt(a, params))) {
    const Occurrence& o = a.names.occurrences[k];
    // Only the Declaration role is dropped here; every use of the variable stays in the list.
    if (o.role == Role::Declaration && !withDeclarations) continue;
    list.push_back(LocationJson(doc.uri, RangeOf(a, o)));
  }
  return Answer{std::move(list)};
}

Answer Highlights(const DocState& doc, const json& params) {
  const Analysis& a = *doc.now;
  json list = json::array();
  for (size_t k : SameVariable(a, OccurrenceAt(a, params))) {
    const Occurrence& o = a.names.occurrences[k];
    list.push_back({{"range", RangeJson(RangeOf(a, o))},
                    {"kind", o.role == Role::Declaration ? kHighlightWrite : kHighlightRead}});
  }
  return Answer{std::move(list)};
}

// Why the thing at the request's position cannot be renamed, or the
// occurrence that can.
std::variant<size_t, std::string> RenameTarget(const DocState& doc, const json& params) {
  const Analysis& a = *doc.now;
  // A rename is refused outright on a text that does not parse, even where the names index could
  // place the variable.
  if (!a.parsed) return std::string("the script does not parse as it stands; rename needs a script the parser takes");
  std::optional<Spot> s = SpotOf(a, params);
  if (!s) return std::string("the position lies past the end of the document");
  size_t i = a.names.At(s->line, s->column);
  // A name at the position settles the answer; a token is looked at only to explain why nothing
  // there can be renamed.
  if (i != kNone) {
    if (!Renamable(a.names.occurrences[i])) return std::string("this is a text that spells the name, not the variable");
    return i;
  }
  const Token* t = a.TokenAt(s->line, s->column);
  if (!t) return std::string("there is no variable name here");
  switch (t->Type) {
    case TokType::Keyword:
    case TokType::Func:
    case TokType::Logic: return std::string("a keyword cannot be renamed");
    case TokType::Typesys: return std::string("a type cannot be renamed");
    case TokType::Bool:
    case TokType::Int:
    case TokType::Float:
    case TokType::String:
    case TokType::Char:
    case TokType::Math:
    case TokType::TxtBlk: return std::string("a literal cannot be renamed");
    default: return std::string("only a variable's name can be renamed");
  }
}

Answer PrepareRename(const DocState& doc, const json& params) {
  auto target = RenameTarget(doc, params);
  if (auto* why = std::get_if<std::string>(&target)) return Fail(kRequestFailed, *why);
  // Reaching this line means the variant holds an index, so this std::get cannot throw.
  const Occurrence& o = doc.now->names.occurrences[std::get<size_t>(target)];
  // The placeholder offers the current name, and the range covers this one occurrence.
  return Answer{{{"range", RangeJson(RangeOf(*doc.now, o))}, {"placeholder", o.name}}};
}

Answer Rename(const DocState& doc, const json& params) {
  auto newName = params.find("newName");
  // The new name is read before the target, so a request lacking it fails with invalid params
  // whatever the position holds.
  if (newName == params.end() || !newName->is_string()) return Fail(kInvalidParams, "newName is missing");
  auto target = RenameTarget(doc, params);
  if (auto* why = std::get_if<std::string>(&target)) return Fail(kRequestFailed, *why);
  const Analysis& a = *doc.now;
  size_t i = std::get<size_t>(target);
  const std::string& to = newName->get_ref<const std::string&>();
  const std::string& from = a.names.occurrences[i].name;
  // A rename to the same name skips both checks and still returns one edit for each occurrence,
  // each writing the name it already has.
  if (to != from) {
    if (std::string why = BadName(to); !why.empty())
      return Fail(kRequestFailed, "cannot rename to \"" + to + "\": " + why);
    // A new name already present in the script, even inside a text, is refused because it would
    // change what the script means.
    if (UsedInTokens(a, to))
      return Fail(kRequestFailed, "cannot rename to \"" + to + "\": that name already stands in the script");
  }
  json edits = json::array();
  // One edit goes to each occurrence SameVariable returns, all under the document's URI in the
  // changes map.
  for (size_t k : SameVariable(a, i))
    edits.push_back({{"range", RangeJson(RangeOf(a, a.names.occurrences[k]))}, {"newText", to}});
  return Answer{{{"changes", {{doc.uri, std::move(edits)}}}}};
}

json EmptyAnswer(std::string_view method) {
  // These four requests answer a single result, so their empty answer is null; every other method
  // gets an empty list.
  if (method == "textDocument/hover" || method == "textDocument/definition" || method == "textDocument/prepareRename" ||
      method == "textDocument/rename")
    return Null();
  return json::array();
}

}  // namespace

ClientCaps ReadClientCaps(const json& capabilities) {
  ClientCaps caps;
  const json* td = nullptr;
  if (capabilities.is_object()) {
    auto it = capabilities.find("textDocument");
    if (it != capabilities.end() && it->is_object()) td = &*it;
  }
  // Without a textDocument object every capability keeps its default of false.
  if (!td) return caps;
  // The value at a path of object keys, or null.
  auto at = [&](std::initializer_list<const char*> path) -> const json* {
    const json* j = td;
    for (const char* key : path) {
      if (!j->is_object()) return nullptr;
      auto it = j->find(key);
      if (it == j->end()) return nullptr;
      j = &*it;
    }
    return j;
  };
  // A flag is true only when the path ends in the boolean true; a missing or non-boolean value
  // reads as false.
  auto flag = [&](std::initializer_list<const char*> path) {
    const json* j = at(path);
    return j && j->is_boolean() && j->get<bool>();
  };
  caps.snippets = flag({"completion", "completionItem", "snippetSupport"});
  caps.hierarchicalSymbols = flag({"documentSymbol", "hierarchicalDocumentSymbolSupport"});
  caps.prepareRename = flag({"rename", "prepareSupport"});
  // Markdown is on when any string entry of hover.contentFormat is "markdown"; the order of the
  // entries is not looked at.
  if (const json* formats = at({"hover", "contentFormat"}); formats && formats->is_array()) {
    for (const json& f : *formats)
      if (f.is_string() && f.get_ref<const std::string&>() == "markdown") caps.markdown = true;
  }
  return caps;
}

json ServerCapabilities(const ClientCaps& caps) {
  json c = {
      {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
      {"completionProvider", {{"resolveProvider", false}}},
      {"hoverProvider", true},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"documentHighlightProvider", true},
      {"documentSymbolProvider", true},
      {"foldingRangeProvider", true},
      {"documentFormattingProvider", true},
  };
  // Rename options with prepareProvider may only go to a client that asks first.
  c["renameProvider"] = caps.prepareRename ? json{{"prepareProvider", true}} : json(true);
  return c;
}

bool IsDocumentRequest(std::string_view method) {
  static constexpr std::string_view kMethods[] = {"textDocument/completion",
                                                  "textDocument/hover",
                                                  "textDocument/definition",
                                                  "textDocument/references",
                                                  "textDocument/documentHighlight",
                                                  "textDocument/prepareRename",
                                                  "textDocument/rename",
                                                  "textDocument/documentSymbol",
                                                  "textDocument/foldingRange",
                                                  "textDocument/formatting"};
  return std::find(std::begin(kMethods), std::end(kMethods), method) != std::end(kMethods);
}

Answer AnswerRequest(std::string_view method, const json& params, const DocState* doc, const ClientCaps& caps) {
  // With no document, or with one not yet analysed, every method, including ones not handled here,
  // gets its empty answer.
  if (!doc || !doc->now) return Answer{EmptyAnswer(method)};
  if (method == "textDocument/completion") return Completion(*doc, params, caps);
  if (method == "textDocument/hover") return Hover(*doc, params, caps);
  if (method == "textDocument/definition") return Definition(*doc, params);
  if (method == "textDocument/references") return References(*doc, params);
  if (method == "textDocument/documentHighlight") return Highlights(*doc, params);
  if (method == "textDocument/prepareRename") return PrepareRename(*doc, params);
  if (method == "textDocument/rename") return Rename(*doc, params);
  if (method == "textDocument/documentSymbol") return DocumentSymbols(*doc, caps);
  if (method == "textDocument/foldingRange") return FoldingRanges(*doc);
  if (method == "textDocument/formatting") return Formatting(*doc);
  return Answer{EmptyAnswer(method)};
}

std::optional<Spot> SpotOf(const Analysis& a, const json& params) {
  auto pos = params.find("position");
  if (pos == params.end() || !pos->is_object()) return std::nullopt;
  auto line = pos->find("line"), character = pos->find("character");
  if (line == pos->end() || character == pos->end() || !line->is_number_integer() || !character->is_number_integer())
    return std::nullopt;
  // The protocol's line and character are checked against the text by Offset, which refuses a
  // place past the end.
  Position p{line->get<int64_t>(), character->get<int64_t>()};
  std::optional<size_t> offset = a.text.Offset(p);
  if (!offset) return std::nullopt;
  auto l = static_cast<size_t>(p.line);
  return Spot{static_cast<uint32_t>(l + 1), static_cast<uint32_t>(*offset - a.text.lineStart(l) + 1)};
}

json RangeJson(const Range& r) {
  return {{"start", {{"line", r.start.line}, {"character", r.start.character}}},
          {"end", {{"line", r.end.line}, {"character", r.end.character}}}};
}

json LocationJson(const std::string& uri, const Range& r) { return {{"uri", uri}, {"range", RangeJson(r)}}; }

}  // namespace zvr::lsp
