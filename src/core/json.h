// JSON of the cache files. The writer lays out the exact bytes of the
// cache files (two-space indent, keys as given by the caller, HTML-safe
// escaping, shortest numbers); the reader turns a file into Values with
// every number a float.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "core/value.h"

namespace zvr::json {

class Writer {
 public:
  void BeginArray();
  void EndArray();
  void BeginObject();
  void EndObject();
  // Object keys must be given in byte order by the caller.
  void Key(std::string_view k);
  void String(std::string_view s);
  void Int(int64_t i);
  // Fails (returns false) on infinities and NaN, which JSON cannot hold.
  bool Float(double d);
  void Bool(bool b);
  void Null();
  // Any script value; maps are written with sorted keys. False when a
  // float in it cannot be written.
  bool Write(const Value& v);

  std::string& text() { return out_; }

 private:
  void BeforeValue();
  struct Level {
    bool object;
    int count;
  };
  std::string out_;
  std::vector<Level> stack_;
  bool afterKey_ = false;
};

void AppendEscaped(std::string& out, std::string_view s);
// Shortest float as JSON writes it: plain between 1e-6 and 1e21,
// exponent form otherwise ("1e+21", "1e-7").
void AppendJsonFloat(std::string& out, double d);

// Parses JSON text into a Value (numbers as floats). On failure returns
// nullopt and sets `error`. Nesting deeper than kMaxDepth is a failure: a
// statement tree as deep as the parser allows (two levels per block, a few
// more for the innermost node) fits; deeper files would only exhaust the
// stack of the stages that walk them.
inline constexpr size_t kMaxDepth = 2 * kMaxNesting + 16;
std::optional<Value> Parse(std::string_view text, std::string& error);

// Reads a whole file; nullopt when it cannot be read, with the system's
// reason in `error`.
std::optional<std::string> ReadFile(const std::string& path, std::string& error);

// Creates ./.zivran/cache (0766 before the umask) and writes `text` to
// ./.zivran/cache/<name> (0666 before the umask). Any failure is fatal,
// naming the file and the system's reason.
void WriteCacheFile(std::string_view name, std::string_view text);

}  // namespace zvr::json
