// Direct access to a parsed JSON document, for readers that decode cache
// files into typed records without building a Value tree first.
#pragma once

#include <simdjson.h>

#include <string>
#include <string_view>

#include "core/value.h"

namespace zvr::json {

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

}  // namespace zvr::json
