// A variable table: name to script value.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "core/value.h"

namespace zvr {

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Entries are never erased while a run lasts, so a pointer to an entry
// stays valid until the table is cleared.
using VarTable = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;

// Looks a name up without building a string; nullptr when absent.
inline const Value* Lookup(const VarTable& t, std::string_view name) {
  auto it = t.find(name);
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace zvr
