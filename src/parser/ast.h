// Statement nodes and the statement tree cache file (.zivran/cache/AST.json).
//
// Nodes are typed records; their JSON form (keys, key order, value kinds)
// is fixed. Fields that the file holds as dynamic values stay Values so a
// tree read back from the file behaves exactly like the one written.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/value.h"

namespace zvr::json {
class CacheFolder;
}
namespace zvr::expr {
struct Program;
}

namespace zvr {

struct Node;
using NodeList = std::vector<Node>;

// let / declare
struct DeclNode {
  std::string var_name;
  std::string var_type;
  Value var_value;
  // meta
  std::string raw_type;
  std::optional<bool> math;    // absent for concatenations
  std::optional<Map> ord_ref;  // order literals only ("ord-ref")
};

struct OutputNode {
  Value value;
  // meta
  std::string print_type;  // "simple", "mathematics", "mixed"
  std::string raw_type;
};

// write / append / del
struct FunctionNode {
  std::string call;  // "write", "append", "del"
  // meta: write and append carry target, input, perms; del carries raw, target
  Value target;
  Value input;
  Value perms;
  std::string raw;
  // write: whether the script gave permissions. Kept in memory only: the
  // file records 666 for the default, so a tree read back from the file
  // takes any perms other than 666 as given.
  bool permsGiven = false;
};

// if / while / repeat
struct LogicNode {
  std::string sub_type;            // meta sub_type
  std::optional<Value> condition;  // if and while
  Value iterator_var;              // repeat: name text or null
  Value times;                     // repeat: count text
  NodeList body;
};

// x += v
struct IncrNode {
  std::string sub_type;  // "incr" (on the node itself)
  std::string incr_type;
  Value target;
  Value new_val;
};

// break / continue (block bodies only; no type)
struct LoopControlNode {
  std::string statement;  // "break" or "continue"
};

// A node whose type names no statement: only the tree reader makes one,
// from a file the parser did not write.
struct OtherNode {};

struct Node {
  std::string type;  // "let", "declare", "output", "function", "logic", "expr"; empty for loop control
  Value line;        // integer when built by the parser, float when read back
  std::variant<DeclNode, OutputNode, FunctionNode, LogicNode, IncrNode, LoopControlNode, OtherNode> data;

  // A later stage's own prepared form of this node (compiled expressions,
  // resolved names); never written to the file.
  mutable std::shared_ptr<void> prepared;
  // The validator's compiled form of an arithmetic declaration's value,
  // which the interpreter takes rather than parsing the same text again;
  // never written to the file.
  mutable std::shared_ptr<const expr::Program> compiled;

  // The line as a whole number, truncated toward zero (0 when not a number).
  int64_t lineInt() const;

  DeclNode* decl() { return std::get_if<DeclNode>(&data); }
  const DeclNode* decl() const { return std::get_if<DeclNode>(&data); }
  OutputNode* output() { return std::get_if<OutputNode>(&data); }
  const OutputNode* output() const { return std::get_if<OutputNode>(&data); }
  FunctionNode* function() { return std::get_if<FunctionNode>(&data); }
  const FunctionNode* function() const { return std::get_if<FunctionNode>(&data); }
  LogicNode* logic() { return std::get_if<LogicNode>(&data); }
  const LogicNode* logic() const { return std::get_if<LogicNode>(&data); }
  IncrNode* incr() { return std::get_if<IncrNode>(&data); }
  const IncrNode* incr() const { return std::get_if<IncrNode>(&data); }
  const LoopControlNode* loopControl() const { return std::get_if<LoopControlNode>(&data); }
};

// The exact bytes of the statement tree file ("[]" for no statements).
std::string NodesToJson(const NodeList& nodes);

// Writes AST.json (those bytes) into `folder`, streamed out in chunks
// (`removeOnSignal` as json::CacheFile takes it); without a folder, into
// .zivran/cache.
void WriteAstFile(const NodeList& nodes, json::CacheFolder& folder, bool removeOnSignal);
void WriteAstFile(const NodeList& nodes);

// Makes `nodes` exactly what reading the tree file back gives (numbers as
// floats, text as valid UTF-8, members the writer leaves out empty): the
// validator and the interpreter of the same run get the tree so.
void AsReadBack(NodeList& nodes);

inline constexpr std::string_view kAstFile = "AST.json";

}  // namespace zvr
