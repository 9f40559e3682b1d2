// File statements: write, append, del and remove.
#include "parser/rules.h"

namespace zvr::parse {

namespace {

inline constexpr std::string_view kNotClosed = "The following function was not properly closed";

struct FileArgs {
  Value target;  // the file name
  Value input;   // the name of the variable written
};

// "(" FILE "," NAME -- the arguments write and append share; `word` is
// the statement's word as the reports show it.
FileArgs ParseFileArgs(Cursor& c, std::string_view word) {
  const Token* t = c.advance();
  if (!Is(t, TokType::Para, "(")) {
    ReportAt(t, "MalformedSyntax", c.lineOf(t), Cat(word, Red, "???", Reset, "..., ...);"), std::string(kNotClosed),
             Cat("Add a paranthesis before the string that calls the file (e.g. ", word, "(..., ...))"));
  }
  t = c.advance();
  if (!Is(t, TokType::String)) {
    ReportAt(t, "TypeMismatch", c.lineOf(t), Cat(word, "(", Red, Shown(t), Reset, ", ...);"),
             "The value for the file was not a string");
  }
  FileArgs args;
  args.target = t->Val;
  std::string file = TextForm(t->Val);
  t = c.advance();
  if (!Is(t, TokType::Symbol, ",")) {
    ReportAt(t, "MalformedSyntax", c.lineOf(t), Cat(word, "(", file, Red, "???", Reset, "...);"),
             "A comma was missing in the write function",
             Cat("The ", Red, "\"???\"", Reset, " indicates where to insert the comma"));
  }
  t = c.advance();
  if (!Is(t, TokType::Identifier)) {
    ReportAt(t, "MalformedSyntax", c.lineOf(t), Cat(word, "(", file, ", ", Red, Shown(t), Reset, ");"),
             "A variable was not used for the input argument",
             Cat("Literals are not allowed in ", word, "() besides for the file call argument"));
  }
  args.input = t->Val;
  return args;
}

// The closing ")" of write or append is missing.
[[noreturn]] void ReportNotClosed(const Cursor& c, const Token* t, std::string_view word) {
  ReportAt(t, "MalformedSyntax", c.lineOf(t), Cat(word, "(..., ...", Red, "???", Reset, ";"), std::string(kNotClosed),
           Cat("Add a paranthesis after the string that inputs to the file (e.g. ", word, "(..., ...))"));
}

Node FunctionNodeOf(int64_t line, FunctionNode f) { return MakeNode("function", line, std::move(f)); }

// write "(" FILE "," NAME ")"            perms 666 (the default, not given)
// write "(" FILE "," NAME "," DIGITS ")"
void ParseWrite(Cursor& c, NodeList& ast) {
  FileArgs args = ParseFileArgs(c, "write");
  const Token* t = c.advance();
  if (Is(t, TokType::Para, ")")) {
    ast.push_back(FunctionNodeOf(t->Line, FunctionNode{"write", args.target, args.input, Value::Int(666), {}, false}));
    c.advance();  // the token after ")" is passed over unchecked
    return;
  }
  if (!Is(t, TokType::Symbol, ",")) ReportNotClosed(c, t, "write");
  t = c.advance();
  if (!Is(t, TokType::Int)) {
    ReportAt(t, "TypeMismatch", c.lineOf(t),
             Cat("write(", TextForm(args.target), ", ", TextForm(args.input), ", ", Red, Shown(t), Reset, ");"),
             "The permission input was not a number",
             "Write the permission number as you'd do for Linux's chmod. Example: 644.");
  }
  Value perms = t->Val;
  t = c.advance();
  // Without its ")" the statement would otherwise vanish silently.
  if (!Is(t, TokType::Para, ")")) ReportNotClosed(c, t, "write");
  ast.push_back(FunctionNodeOf(t->Line, FunctionNode{"write", args.target, args.input, std::move(perms), {}, true}));
}

// append "(" FILE "," NAME ")"
void ParseAppend(Cursor& c, NodeList& ast) {
  FileArgs args = ParseFileArgs(c, "append");
  const Token* t = c.advance();
  if (!Is(t, TokType::Para, ")")) ReportNotClosed(c, t, "append");
  ast.push_back(FunctionNodeOf(t->Line, FunctionNode{"append", args.target, args.input, Value::Int(0), {}, false}));
  c.advance();  // the token after ")" is passed over unchecked
}

// del|remove "(" FILE-or-NAME ")"
void ParseDel(Cursor& c, NodeList& ast, const std::string& word) {
  const Token* t = c.advance();
  if (!Is(t, TokType::Para, "(")) {
    ReportAt(t, "MalformedSyntax", c.lineOf(t), Cat(word, Red, "???", Reset, "...);"), std::string(kNotClosed),
             "Add a paranthesis before the string that calls the file (e.g. del(...))");
  }
  t = c.advance();
  if (!Is(t, TokType::String) && !Is(t, TokType::Identifier)) {
    ReportAt(t, "TypeMismatch", c.lineOf(t), Cat(word, "(", Red, Shown(t), Reset, ");"),
             "The value for the file was either not a string or variable");
  }
  FunctionNode f;
  f.call = "del";
  f.raw = std::string(t->typeText());
  f.target = t->Val;
  t = c.advance();
  if (!Is(t, TokType::Para, ")")) {
    ReportAt(t, "MalformedSyntax", c.lineOf(t), Cat(word, "(...", Red, "???", Reset, ";"), std::string(kNotClosed),
             "Add a paranthesis after the string that calls the file (e.g. del(...))");
  }
  ast.push_back(FunctionNodeOf(t->Line, std::move(f)));
  c.advance();  // the token after ")" is passed over unchecked
}

}  // namespace

// A file word at the start of a statement; `read` begins none.
void ParseFunction(Cursor& c, NodeList& ast) {
  std::string word = TextForm(c.current()->Val);
  if (word == "write") {
    ParseWrite(c, ast);
  } else if (word == "append") {
    ParseAppend(c, ast);
  } else if (word == "del" || word == "remove") {
    ParseDel(c, ast, word);
  }
}

}  // namespace zvr::parse
