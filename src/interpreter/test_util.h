// Helpers for the interpreter's unit tests: statement trees written as
// JSON and decoded by the tree reader (so numbers arrive as floats, as the
// run hands them to the interpreter), and a run that captures output and
// the exit status.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "cache/readers.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/session.h"
#include "core/session_test_util.h"
#include "interpreter/interpreter.h"

namespace zvr::testing_util {

inline std::string Q(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Builds a JSON array by putting a comma before every item except the first, which is detected by
// the text still being just "["; an empty list gives "[]".
inline std::string Join(std::initializer_list<std::string> items) {
  std::string out = "[";
  for (const std::string& s : items) {
    if (out.size() > 1) out += ",";
    out += s;
  }
  return out + "]";
}

// let NAME: TYPE = VALUE;  value and math as JSON text.
inline std::string Let(std::string_view name, std::string_view type, std::string_view valueJson, std::string_view raw,
                       std::string_view mathJson = "false") {
  // The value and the math flag are pasted in verbatim, so callers must pass valid JSON; the name,
  // type and raw type are quoted through Q.
  return std::string(R"({"line":1,"meta":{"math":)") + std::string(mathJson) + R"(,"raw_type":)" + Q(raw) +
         R"(},"type":"let","var_name":)" + Q(name) + R"(,"var_type":)" + Q(type) + R"(,"var_value":)" +
         std::string(valueJson) + "}";
}

inline std::string Concat(std::string_view name, std::string_view partsJson) {
  return std::string(R"({"line":1,"meta":{"raw_type":"concat"},"type":"let","var_name":)") + Q(name) +
         R"(,"var_type":"string","var_value":)" + std::string(partsJson) + "}";
}

// With the defaults, Out(R"("five")") gives
// {"line":1,"meta":{"print_type":"simple","raw_type":"IDENTIFIER"},"type":"output","value":"five"},
// which the output code treats as a variable name because the raw type is neither STRING nor CHAR.
inline std::string Out(std::string_view valueJson, std::string_view raw = "IDENTIFIER",
                       std::string_view print = "simple") {
  return std::string(R"({"line":1,"meta":{"print_type":)") + Q(print) + R"(,"raw_type":)" + Q(raw) +
         R"(},"type":"output","value":)" + std::string(valueJson) + "}";
}

// Mixed takes a JSON array of pieces; Math quotes the expression so it reaches the interpreter as
// one string.
inline std::string Mixed(std::string_view piecesJson) { return Out(piecesJson, "none", "mixed"); }
inline std::string Math(std::string_view text) { return Out(Q(text), "none", "mathematics"); }

// Unlike the other builders, this one lets the caller set the node's line, which defaults to 3.
inline std::string Incr(std::string_view target, std::string_view op, std::string_view newJson, int line = 3) {
  return R"({"line":)" + std::to_string(line) + R"(,"meta":{"incr_type":)" + Q(op) + R"(,"new_val":)" +
         std::string(newJson) + R"(,"target":)" + Q(target) + R"(},"sub_type":"incr","type":"expr"})";
}

inline std::string Block(std::string_view sub, std::string_view cond, std::initializer_list<std::string> body) {
  return R"({"body":)" + Join(body) + R"(,"condition":)" + Q(cond) + R"(,"line":1,"meta":{"sub_type":)" + Q(sub) +
         R"(},"type":"logic"})";
}
inline std::string If(std::string_view cond, std::initializer_list<std::string> body) {
  return Block("if", cond, body);
}
inline std::string While(std::string_view cond, std::initializer_list<std::string> body) {
  return Block("while", cond, body);
}
// iterator empty: the plain form.
inline std::string Repeat(std::string_view iterator, std::string_view times, std::initializer_list<std::string> body) {
  // An empty iterator is written as JSON null; the repeat count is always quoted, so it arrives as
  // text.
  return R"({"body":)" + Join(body) + R"(,"line":1,"meta":{"iterator_var":)" +
         (iterator.empty() ? std::string("null") : Q(iterator)) + R"(,"sub_type":"repeat","times":)" + Q(times) +
         R"(},"type":"logic"})";
}

// A control word node holds only a line and the word, with no "type" key.
inline std::string Control(std::string_view word) { return R"({"line":1,"statement":)" + Q(word) + "}"; }

inline std::string Write(std::string_view target, std::string_view input, std::string_view permsJson = "666") {
  // The permissions are inserted as raw JSON, so the default 666 arrives as a number; Append
  // always writes 0.
  return R"({"call":"write","line":4,"meta":{"input":)" + Q(input) + R"(,"perms":)" + std::string(permsJson) +
         R"(,"target":)" + Q(target) + R"(},"type":"function"})";
}
inline std::string Append(std::string_view target, std::string_view input) {
  return R"({"call":"append","line":4,"meta":{"input":)" + Q(input) + R"(,"perms":0,"target":)" + Q(target) +
         R"(},"type":"function"})";
}
inline std::string Del(std::string_view raw, std::string_view target) {
  return R"({"call":"del","line":4,"meta":{"raw":)" + Q(raw) + R"(,"target":)" + Q(target) + R"(},"type":"function"})";
}

struct Outcome {
  std::string out;
  std::string err;
  int status = 0;
};

enum class RunAs { Tree, Body, Once };

// Runs the tree (top level, as one block body, or top level once) and
// captures everything.
inline Outcome RunNodeList(NodeList& nodes, RunAs as) {
  // The status stays 0 unless the run throws an ErrorReport.
  Outcome r;
  // Capture is set and the session's writer is pointed at r.out before the run, so interpreter
  // writes and captured streams land in this Outcome.
  out::SetCapture(&r.out, &r.err);
  Session& s = testing_util::TestSession();
  StringOutput output(&r.out);
  s.out = &output;
  try {
    switch (as) {
      case RunAs::Tree: RunTree(s, nodes); break;
      case RunAs::Body: reRunInterpreter(s, nodes); break;
      case RunAs::Once: RunTreeOnce(s, nodes); break;
    }
  } catch (const ErrorReport& e) {
    // A fatal report is drawn into the captured streams and its status recorded, so a test sees
    // the same text a user would.
    testing_util::DrawInto(e, r.out, r.err);
    r.status = e.status;
  }
  // The writer is a local object that dies on return, so the session must stop pointing at it
  // here.
  s.out = nullptr;
  out::SetCapture(nullptr);
  return r;
}

inline Outcome RunNodeList(NodeList& nodes, bool asBody = false) {
  // This overload only picks between the block-body and top-level runs; RunTreeOnce is reachable
  // only through the RunAs overload.
  return RunNodeList(nodes, asBody ? RunAs::Body : RunAs::Tree);
}

inline Outcome RunJson(const std::string& json, bool asBody = false) {
  NodeList nodes = NodesFromJson(json);
  return RunNodeList(nodes, asBody);
}

inline std::string Box(std::string name, int64_t line, std::string expression, std::string description,
                       std::string hint) {
  return BoxText(NewError(std::move(name), line, std::move(expression), std::move(description), true, std::move(hint)),
                 kColourPalette);
}

inline const Value& Var(std::string_view name) {
  // A missing variable yields this shared default Value, so a caller cannot tell it apart from a
  // variable that holds the default value.
  static const Value none;
  const Value* v = Lookup(testing_util::TestSession().InterpreterVariables, name);
  return v ? *v : none;
}

// Clean tables and flags before each case; file tests also get a scratch
// working directory of their own.
class InterpTest : public ::testing::Test {
 protected:
  // The session is reset both before and after each case so tables and flags set by one case never
  // reach the next.
  void SetUp() override { testing_util::FreshSession(); }
  void TearDown() override {
    out::SetCapture(nullptr);
    testing_util::FreshSession();
  }
};

class FileTest : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    old_ = std::filesystem::current_path();
    // mkdtemp fills in the X characters in place; if it fails, the ASSERT ends SetUp before the
    // working directory changes.
    char tmpl[] = "/tmp/zvr-interp-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Relative paths used by file tests now resolve inside the scratch directory.
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The old directory is restored before removal, so the process never sits in a deleted
    // directory.
    std::filesystem::current_path(old_);
    std::error_code ec;
    // Owner permissions are added back to every entry so that files or directories a test made
    // unreadable or unwritable can still be removed; errors are collected in ec and ignored.
    for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
    InterpTest::TearDown();
  }
  std::filesystem::path old_, dir_;
};

}  // namespace zvr::testing_util
