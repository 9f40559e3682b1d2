// The JSON reader (library zvr_cache_reader, linked by the unit tests and
// fuzz targets only): text to values, and direct access to a parsed
// document for readers that decode cache files into typed records without
// building a Value tree first.
#pragma once

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/session.h"
#include "core/value.h"

namespace zvr::json {

// Parses JSON text into a Value (numbers as floats). On failure returns
// nullopt and sets `error`. Nesting deeper than kMaxDepth is a failure: a
// statement tree as deep as the parser allows (two levels per block, a few
// more for the innermost node) fits; deeper files would only exhaust the
// stack of the stages that walk them.
inline constexpr size_t kMaxDepth = 2 * kMaxNesting + 16;
std::optional<Value> Parse(std::string_view text, std::string& error);

struct Document {
  simdjson::dom::parser parser;
  simdjson::padded_string text;
  simdjson::dom::element root;
};

// Parses `text` into `doc`; false with `error` set on failure (empty text
// included).
bool ParseDocument(std::string_view text, Document& doc, std::string& error);

// A JSON value as a script value (every number a float).
Value ElementToValue(simdjson::dom::element el);

// ---- streaming reads -------------------------------------------------------
// The cache files are decoded in one forward pass over the text (no tree of
// the whole document in memory), straight from the buffer the file was read
// into.

// Reads a whole file into the padded buffer the JSON reader needs, with no
// second copy; false with the system's reason in `error`.
bool ReadPadded(const std::string& path, simdjson::padded_string& out, std::string& error);

struct Stream {
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
};

// Starts reading `text` (which must outlive `s`); false with `error` set
// when it cannot start (empty text included).
bool StartStream(const simdjson::padded_string& text, Stream& s, std::string& error);

// Reads one JSON value as a script value (every number a float), checking
// its whole syntax; `depth` is how deep in the document it sits, refused
// beyond kMaxDepth.
simdjson::error_code StreamValue(simdjson::ondemand::value v, Value& out, size_t depth);

// A string value, or a member's key. Text without escapes is taken from
// the file's buffer as it stands (valid while the buffer lives); only text
// with escapes is decoded into the reader's own buffer.
simdjson::error_code StreamText(simdjson::ondemand::value v, std::string_view& out);
simdjson::error_code StreamKey(simdjson::ondemand::field& f, std::string_view& out);

// Whether the document holds nothing after its root value.
simdjson::error_code StreamEnd(Stream& s);

}  // namespace zvr::json
