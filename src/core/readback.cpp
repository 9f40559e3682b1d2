// What the later stages of a run are handed: the values as reading the
// cache files back would give them.
#include "core/readback.h"

#include <string>

namespace zvr::json {

// The writer escapes such a byte as \ufffd; every valid sequence is copied.
void FixUtf8Slow(std::string& s) {
  if (IsValidUtf8(s)) return;
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t n = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : DecodeUtf8(s, i, cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  s = std::move(out);
}

void ToReadBack(Value& v) {
  switch (v.kind()) {
    case Kind::Nil:
    case Kind::Bool: return;
    case Kind::Int: v = Value::Float(static_cast<double>(v.asInt())); return;
    case Kind::Float:
      if (v.asFloat() == 0) v = Value::Float(0.0);  // "-0" reads as 0
      return;
    case Kind::Str: FixUtf8(v.str()); return;
    case Kind::List: {
      List l = v.list();  // a copy of its own: read-back lists share nothing
      for (Value& e : l) ToReadBack(e);
      v = Value::OfList(std::move(l));
      return;
    }
    case Kind::Map: {
      Map m;
      // Keys are written in byte order; the reader keeps the last of equal keys.
      for (const auto& [k, e] : v.map()) {
        std::string key = k;
        FixUtf8(key);
        Value x = e;
        ToReadBack(x);
        m.insert_or_assign(std::move(key), std::move(x));
      }
      v = Value::OfMap(std::move(m));
      return;
    }
  }
}

}  // namespace zvr::json
