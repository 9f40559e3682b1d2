// Declarations: let|declare NAME ":" TYPE "=" VALUE ";"
#include "parser/rules.h"

namespace zvr::parse {

namespace {

// What the declaration reports reconstruct.
struct DeclHead {
  std::string grandType;  // "let" or "declare"
  std::string name;
  std::string type;
};

[[noreturn]] void ReportE1(const DeclHead& h, const Token& value) {
  ReportAt(&value, "MissingBreaker", value.Line,
           Cat(h.grandType, " ", h.name, ": ", h.type, " = ", TextForm(value.Val), " <-"),
           "This line is missing a semicolon");
}

// E5: the value (or an order element) `t` has no rule.
[[noreturn]] void ReportE5(const Cursor& c, const DeclHead& h, const Token* t) {
  ReportAt(t, "UnknownValue", c.lineOf(t), Cat(h.grandType, " ", h.name, ": ", h.type, " = ", Red, Shown(t), Reset),
           "The following value could not be correctly parsed",
           "Did you forget any quotes or accidently put a variable in the statement?");
}

Node DeclNodeOf(const DeclHead& h, int64_t line, DeclNode d) {
  d.var_name = h.name;
  d.var_type = h.type;
  return MakeNode(h.grandType, line, std::move(d));
}

// VALUE ("+" | ",") PIECE {["+" | ","] PIECE} ";"
// Every non-separator token up to the ";" is a piece, kept as its text.
void ParseConcat(Cursor& c, NodeList& ast, const DeclHead& h, const Token& first) {
  List pieces{Value::Str(TextForm(first.Val))};
  const Token* t = c.advance();  // the first separator
  for (; !IsSemicolon(t); t = c.advance()) {
    if (!t) ReportE1(h, first);
    if (!Is(t, TokType::Symbol, ",") && !Is(t, TokType::Operator, "+")) pieces.push_back(Value::Str(TextForm(t->Val)));
  }
  DeclNode d;
  d.var_value = Value::OfList(std::move(pieces));
  d.raw_type = "concat";
  ast.push_back(DeclNodeOf(h, t->Line, std::move(d)));
}

// "[" [FIRST {[","] ELEMENT}] "]"
// The first element is taken whatever its type; later ones must be
// literals or names. Names after the first are indexed in ord-ref.
void ParseOrder(Cursor& c, NodeList& ast, const DeclHead& h) {
  List items;
  Map refs;
  const Token* t = c.advance();
  if (!t) ReportE5(c, h, t);
  if (!Is(t, TokType::RBracket)) {  // "[]" is the empty order
    items.push_back(t->Val);
    int64_t position = 0;
    for (t = c.advance(); !Is(t, TokType::RBracket); t = c.advance()) {
      if (!t) ReportE5(c, h, t);
      switch (t->Type) {
        case TokType::String:
        case TokType::Int:
        case TokType::Bool:
        case TokType::Float:
        case TokType::Char:
          items.push_back(t->Val);
          ++position;
          break;
        case TokType::Identifier:
          items.push_back(t->Val);
          ++position;
          refs[TextForm(t->Val)] = Value::Int(position);  // a repeated name keeps its later position
          break;
        case TokType::Comma: break;
        default: ReportE5(c, h, t);
      }
    }
  }
  DeclNode d;
  d.var_value = Value::OfList(std::move(items));
  d.raw_type = "ORDER";
  d.math = false;
  d.ord_ref = std::move(refs);
  ast.push_back(DeclNodeOf(h, t->Line, std::move(d)));
  c.advance();  // the token after "]" is passed over unchecked
}

// "read" "(" FILE ")"
void ParseRead(Cursor& c, NodeList& ast, const DeclHead& h, const Token& word) {
  if (h.type != "string") {
    Report("TypeMismatch", word.Line, Cat(h.grandType, " ", h.name, ": ", Red, h.type, Reset, " = read(...);"),
           "The wrong type was assigned to read()", Cat("Change the type to ", Yellow, "string", Reset));
  }
  const Token* t = c.advance();
  if (!Is(t, TokType::Para)) {
    ReportAt(t, "MalformedSyntax", c.lineOf(t),
             Cat(h.grandType, " ", h.name, ": ", h.type, " = ", Red, "read...)", Reset, ";"),
             "The following read function was not properly closed",
             "Add a paranthesis before the string that calls the file (e.g. read(...))");
  }
  const Token* file = c.advance();
  t = c.advance();
  if (!file || !Is(t, TokType::Para)) {
    ReportAt(t, "MalformedSyntax", c.lineOf(t),
             Cat(h.grandType, " ", h.name, ": ", h.type, " = ", Red, "read(...", Reset, ";"),
             "The following read function was not properly closed",
             "Add a paranthesis after the string that calls the file (e.g. read(...))");
  }
  DeclNode d;
  d.var_value = Value::OfMap(Map{{"read", file->Val}});
  d.raw_type = "FUNC";
  d.math = false;
  ast.push_back(DeclNodeOf(h, t->Line, std::move(d)));
  c.advance();  // the token after ")" is passed over unchecked
}

// A literal, a name or a text block: ";" ends it, "+" or "," begins a
// concatenation.
void ParseSimpleValue(Cursor& c, NodeList& ast, const DeclHead& h, const Token& value) {
  const Token* next = c.peek();
  if (IsSemicolon(next)) {
    c.advance();
    DeclNode d;
    d.var_value = value.Val;
    d.raw_type = std::string(value.typeText());
    d.math = false;
    ast.push_back(DeclNodeOf(h, value.Line, std::move(d)));
  } else if (Is(next, TokType::Operator, "+") || Is(next, TokType::Symbol, ",")) {
    ParseConcat(c, ast, h, value);
  } else {
    ReportE1(h, value);
  }
}

}  // namespace

// let|declare NAME ":" TYPE "=" VALUE ";"
// VALUE: literal | name | text block | MATH | concatenation | order | read
void ParseDeclaration(Cursor& c, NodeList& ast) {
  DeclHead h;
  h.grandType = TextForm(c.current()->Val);
  const Token* t = c.advance();
  if (!Is(t, TokType::Identifier)) return;  // not a declaration: the keyword and this token are passed over
  h.name = TextForm(t->Val);

  t = c.advance();
  if (!Is(t, TokType::Symbol, ":")) {
    ReportAt(t, "LexerErr", c.lineOf(t), Cat(h.grandType, " ", h.name, Shown(t), " <-"),
             "Invalid character on this line", "Did you mean ':'?");
  }
  t = c.advance();
  if (!Is(t, TokType::Typesys) || !IsTypeWord(TextForm(t->Val))) {
    ReportAt(t, "TypeMismatch", c.lineOf(t), Cat(h.grandType, " ", h.name, ": ", Shown(t), " <-"),
             "The following line does not include a valid type");
  }
  h.type = TextForm(t->Val);
  t = c.advance();
  if (!Is(t, TokType::Operator, "=")) {
    ReportAt(t, "MalformedSyntax", c.lineOf(t), Cat(h.grandType, " ", h.name, ":", h.type, " ", Red, "??", Reset),
             "The following statement failed to abide by Zivran's syntax rules",
             "The \"??\" is where an \"=\" is expected");
  }

  const Token* value = c.advance();
  if (!value) ReportE5(c, h, value);
  switch (value->Type) {
    case TokType::Int:
    case TokType::Float:
    case TokType::Bool:
    case TokType::String:
    case TokType::Char:
    case TokType::Identifier:
    case TokType::TxtBlk: ParseSimpleValue(c, ast, h, *value); break;
    case TokType::LBracket: ParseOrder(c, ast, h); break;
    case TokType::Func:
      // Only read gives a value; another file word ends the statement here.
      if (value->is(TokType::Func, "read")) ParseRead(c, ast, h, *value);
      break;
    case TokType::Math: {
      // A MATH value without its ";" would otherwise vanish silently.
      if (!IsSemicolon(c.peek())) ReportE1(h, *value);
      c.advance();
      DeclNode d;
      d.var_value = value->Val;
      d.raw_type = "none";
      d.math = true;
      ast.push_back(DeclNodeOf(h, value->Line, std::move(d)));
      break;
    }
    default: ReportE5(c, h, value);
  }
}

}  // namespace zvr::parse
