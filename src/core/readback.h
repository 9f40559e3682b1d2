// What the later stages of a run are handed (core/readback.cpp).
#pragma once

#include <string>

#include "core/value.h"

namespace zvr::json {

// A later stage of the same run is handed what reading the cache file back
// would give, built in memory: every number a float (integers above 2^53
// rounded, -0 as 0), each byte that is not UTF-8 as U+FFFD (map keys too,
// the later key winning when two become one), lists and maps unshared.

// `s` with each byte that starts no valid UTF-8 sequence replaced by U+FFFD.
// Inline for the common case, a short ASCII text: every name and word a
// run hands on goes through it.
void FixUtf8Slow(std::string& s);
inline void FixUtf8(std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return FixUtf8Slow(s);
}
// Makes `v` what it reads back as (a written value is finite: the writer
// refuses others).
void ToReadBack(Value& v);

}  // namespace zvr::json
