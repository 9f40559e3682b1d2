// Tab completion at the prompt: the word before the cursor completed from
// the language's words and the session's variable names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zvr::repl {

struct Completion {
  std::string insert;                // what to add after the cursor
  std::vector<std::string> matches;  // every candidate, sorted, when there are several
};

// `before`: the entry's text up to the cursor (earlier lines of an open
// entry not included); `firstLine`: whether it is the entry's first line,
// where a word that begins with "." is a dot command. A single candidate
// is completed with a blank after it; several are completed as far as
// they agree, and listed when that adds nothing.
Completion Complete(std::string_view before, bool firstLine, const std::vector<std::string>& names);

}  // namespace zvr::repl
