// The JSON writer: lays out the exact bytes of the cache files (two-space
// indent, keys as given by the caller, HTML-safe escaping, shortest
// numbers). The readers, for the tests and fuzz targets, are in src/cache/.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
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

  // Hands the text written so far to `spill` (which empties it) whenever
  // it holds `chunk` bytes or more, at the next call of MaybeSpill: a big
  // file is streamed out instead of being built whole.
  void SetSpill(std::function<void(std::string&)> spill, size_t chunk) {
    spill_ = std::move(spill);
    chunk_ = chunk;
  }
  void MaybeSpill() {
    if (spill_ && out_.size() >= chunk_) spill_(out_);
  }

 private:
  void BeforeValue();
  void Break();  // a line feed and the indentation of the current level
  struct Level {
    bool object;
    int count;
  };
  std::string out_;
  std::vector<Level> stack_;
  bool afterKey_ = false;
  std::function<void(std::string&)> spill_;
  size_t chunk_ = 0;
};

void AppendEscaped(std::string& out, std::string_view s);
// Shortest float as JSON writes it: plain between 1e-6 and 1e21,
// exponent form otherwise ("1e+21", "1e-7").
void AppendJsonFloat(std::string& out, double d);
// A list or map for AppendValueAt.
bool AppendNestedAt(std::string& out, const Value& v, int level);
// A value as the writer lays it out when the line that holds it is
// indented `level` levels: scalars in place, a list or map over lines
// indented from there. False for a value JSON cannot hold (a float that
// is not finite). Inline: the cache-file writers call it for every value.
inline bool AppendValueAt(std::string& out, const Value& v, int level) {
  switch (v.kind()) {
    case Kind::Nil: out += "null"; return true;
    case Kind::Bool: out += v.asBool() ? "true" : "false"; return true;
    case Kind::Int: AppendInt(out, v.asInt()); return true;
    case Kind::Float:
      if (!std::isfinite(v.asFloat())) return false;
      AppendJsonFloat(out, v.asFloat());
      return true;
    case Kind::Str: AppendEscaped(out, v.str()); return true;
    default: return AppendNestedAt(out, v, level);
  }
}

}  // namespace zvr::json
