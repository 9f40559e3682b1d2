// The language server's requests about a document: completion, hover,
// definition, references, rename, highlights, symbols, folding and
// formatting. Each answers from the document's analysis (model.h) and
// changes nothing.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/model.h"

namespace zvr::lsp {

using json = nlohmann::json;

// What the client said it can take in its initialize request.
struct ClientCaps {
  bool snippets = false;             // completion items holding snippets
  bool hierarchicalSymbols = false;  // document symbols as a tree
  bool markdown = false;             // hover text in Markdown
  bool prepareRename = false;        // it asks before it renames
};

ClientCaps ReadClientCaps(const json& capabilities);

// The capabilities the server announces to a client that has `caps`.
json ServerCapabilities(const ClientCaps& caps);

// An open document: the analysis of its text now, and the last analysis
// of a text the parser took whole (for types and values while the text
// does not parse; may be the same one, or none).
struct DocState {
  std::string uri;
  std::shared_ptr<const Analysis> now;
  std::shared_ptr<const Analysis> lastParsed;
};

// JSON-RPC and protocol error codes the requests answer with.
inline constexpr int kInvalidParams = -32602;
inline constexpr int kRequestFailed = -32803;

// A request's answer: its result, or an error.
struct Answer {
  json result;
  int error = 0;  // 0: none
  std::string message;

  Answer(json r = nullptr) : result(std::move(r)) {}  // NOLINT: a result is an answer
  Answer(int code, std::string why) : result(nullptr), error(code), message(std::move(why)) {}
};

// Whether `method` is one of the document requests answered here.
bool IsDocumentRequest(std::string_view method);

// Answers `method` with `params` about `doc`: null when the document is not
// open, which gets the method's empty answer.
Answer AnswerRequest(std::string_view method, const json& params, const DocState* doc, const ClientCaps& caps);

// --- shared by the requests (features.cpp, complete.cpp, outline.cpp) ----

// A place a request points at, in the script's terms (1-based line,
// 1-based byte column), or nullopt when it lies past the end.
struct Spot {
  uint32_t line = 0;
  uint32_t column = 0;
};
std::optional<Spot> SpotOf(const Analysis& a, const json& params);

json RangeJson(const Range& r);
json LocationJson(const std::string& uri, const Range& r);

Answer Completion(const DocState& doc, const json& params, const ClientCaps& caps);
Answer DocumentSymbols(const DocState& doc, const ClientCaps& caps);
Answer FoldingRanges(const DocState& doc);
Answer Formatting(const DocState& doc);

// One line of help about a word of the language (a keyword, block word,
// file function, type or truth value); empty for any other word.
std::string_view HelpFor(std::string_view word);

}  // namespace zvr::lsp
