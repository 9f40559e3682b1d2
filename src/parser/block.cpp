// Blocks (if, while, repeat) with their nested bodies, and the statements
// that begin with a name: increments, the unsupported plain assignment
// and, in bodies, break and continue.
#include "core/session.h"
#include "parser/rules.h"

namespace zvr::parse {

namespace {

// A repeat header of the form NAME -> COUNT (blanks around the arrow).
inline constexpr std::string_view kIteratorForm = R"(([A-Za-z]|\_|\d+)+\s->\s\(?.+\)?)";

std::string Trimmed(std::string_view s) { return std::string(TrimSpaceUtf8(s)); }

// A block's node without its body, and the header as reports show it.
struct Header {
  LogicNode node;
  std::string shown;      // "if <cond>", "while <cond>", "repeat <i> -> <n>", "repeat <n>"
  std::string_view what;  // the block as descriptions name it
};

// The header work and the reports stay out of ParseBlock, the one frame
// that recursion over nested bodies repeats, so deep nesting stays cheap
// on the stack.
[[gnu::noinline]] Header ReadHeader(const Token& t) {
  Header h;
  h.node.sub_type = t.SubType();
  if (t.SubType() == "if") {
    h.node.condition = TextForm(t.Val).empty() ? Value::Bool(true) : t.Val;  // an empty if (else) always runs
    h.shown = Cat("if ", TextForm(*h.node.condition));
    h.what = "if-statement";
  } else if (t.SubType() == "while") {
    h.node.condition = t.Val;
    h.shown = Cat("while ", TextForm(t.Val));
    h.what = "while loop";
  } else {
    std::string cond = TextForm(t.Val);
    if (cmpRegEx(cond, kIteratorForm)) {
      std::string iterator = Trimmed(std::string_view(cond).substr(0, cond.find('-')));
      std::string count = Trimmed(std::string_view(cond).substr(cond.find('>') + 1));
      h.shown = Cat("repeat ", iterator, " -> ", count);
      h.node.iterator_var = Value::Str(std::move(iterator));
      h.node.times = Value::Str(std::move(count));
    } else {
      // Anything else is a count, checked when the loop runs.
      h.shown = Cat("repeat ", cond);
      h.node.times = Value::Str(std::move(cond));
    }
    h.what = "repeat loop";
  }
  return h;
}

// The block reports mark the header.
[[noreturn, gnu::noinline]] void ReportLeftBrace(const Token& header, const Header& h, int64_t line) {
  ReportAt(&header, "MalformedSyntax", line, Cat(h.shown, " ", Red, "???", Reset, " \n ... }"),
           Cat("This ", h.what, " is missing a left-standing curly brace"));
}

[[noreturn, gnu::noinline]] void ReportRightBrace(const Token& header, const Header& h, int64_t line) {
  ReportAt(&header, "MalformedSyntax", line, Cat(h.shown, " { \n ... ", Red, "???", Reset),
           Cat("This ", h.what, " is missing a right-standing curly brace"));
}

[[noreturn, gnu::noinline]] void ReportTooDeep(const Token& header, const Header& h, int64_t line) {
  ReportAt(&header, "NestingTooDeep", line, Cat(h.shown, " { ..."),
           Cat("Blocks are nested too deeply (the limit is ", std::to_string(kMaxNesting), " levels)"));
}

[[gnu::noinline]] void AppendLogic(NodeList& ast, int64_t line, LogicNode&& node) {
  ast.push_back(MakeNode("logic", line, std::move(node)));
}

}  // namespace

// if COND "{" BODY "}"
// while COND "{" BODY "}"
// repeat NAME "->" COUNT "{" BODY "}"  |  repeat COUNT "{" BODY "}"
// The body is exactly the tokens between "{" and its matching "}"; it is
// parsed as a list of its own and the cursor ends on that "}".
void ParseBlock(Cursor& c, NodeList& ast) {
  const Token& header = *c.current();
  Header h = ReadHeader(header);
  if (!Is(c.advance(), TokType::LCurl)) ReportLeftBrace(header, h, header.Line);
  size_t close = c.list.script.closing(c.index);
  if (close == kNone || close >= c.list.end) {
    if (close == kNone) c.list.script.ranOut = c.list.script.blockOpen = true;
    // The capture reads to the end of the list; an if shows where it stopped.
    ReportRightBrace(header, h, header.SubType() == "if" ? c.lineOf(nullptr) : header.Line);
  }
  if (c.list.depth + 1 > kMaxNesting) ReportTooDeep(header, h, header.Line);
  h.node.body = ParseList(Span{c.list.script, c.index + 1, close, c.list.depth + 1, true});
  c.index = close;
  AppendLogic(ast, header.Line, std::move(h.node));
}

// NAME ("+=" | "-=" | "*=" | "/=") VALUE ";"   increment by one token
// NAME "=" ...                                 not available: I2
// break|stop, continue|skip                    loop control, in bodies
// A name followed by anything else builds nothing; the token after it is
// passed over, unless it is a block header.
void ParseIdentifier(Cursor& c, NodeList& ast) {
  const Token& name = *c.current();
  std::string exprVal = TextForm(name.Val);
  if (c.list.body) {
    if (exprVal == "break" || exprVal == "stop") {
      ast.push_back(MakeNode("", name.Line, LoopControlNode{"break"}));
    } else if (exprVal == "continue" || exprVal == "skip") {
      ast.push_back(MakeNode("", name.Line, LoopControlNode{"continue"}));
    }
  }
  // A block header right after the name ("or if c {") still begins its
  // block, so it is not passed over with the name.
  if (Is(c.peek(), TokType::Logic)) return;
  const Token* op = c.advance();
  if (!Is(op, TokType::Operator)) return;
  std::string incrType = TextForm(op->Val);

  if (incrType == "+=" || incrType == "-=" || incrType == "*=" || incrType == "/=") {
    const Token* value = c.advance();
    const Token* end = c.advance();
    if (!value || !IsSemicolon(end)) {
      // The token where the ";" should stand, else the value.
      ReportAt(end ? end : value, "UnknownValue", c.lineOf(end),
               Cat(exprVal, " ", incrType, " ", Shown(value), " ", Red, "<--", Reset),
               "An unknown value or known misplaced value is in this line",
               "self-incr can only have a single value to be added to itself");
    }
    ast.push_back(MakeNode("expr", end->Line, IncrNode{"incr", incrType, name.Val, value->Val}));
    return;
  }
  if (incrType == "=") {
    // Assignment to an existing variable is not part of the language yet,
    // at the top level and in bodies alike.
    ReportAt(op, "PKGError", op->Line, Cat(exprVal, " = ..."), "The \"expression\" pkg was not included",
             "Upgrade to v0.9!");
  }
}

}  // namespace zvr::parse
