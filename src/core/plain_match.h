// Plain matchers for the fixed patterns that nearly every script meets at
// start-up (the order element reference, the validator's literal and
// name tests, the repeat iterator form). Compiling a regular expression
// costs far more than one short script's whole run; these give the same
// answer as the pattern, which plain_match_test.cpp checks over every
// class of input.
#pragma once

#include <optional>
#include <string_view>

namespace zvr {

// An order element reference: ^([A-Za-z]+\_*?)+\[([0-9]+|\w)\];?$
bool PlainOrderRef(std::string_view text);

// Whether `pattern` (found anywhere in `text`) matches, when `pattern` is
// one of the fixed patterns known here and the answer needs no Unicode
// reading of `text`; nullopt otherwise (the regular expression decides).
std::optional<bool> PlainMatch(std::string_view text, std::string_view pattern);

}  // namespace zvr
