// Streaming reads of the cache files: the file goes straight into the
// reader's padded buffer and is walked once, so memory stays near the size
// of the text plus the records decoded from it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cache/json_dom.h"
#include "core/io.h"

namespace zvr::json {

namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::SUCCESS;

bool ReadPadded(const std::string& path, simdjson::padded_string& out, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "open " + path + ": " + std::strerror(errno);
    return false;
  }
  // A regular file is read in place at its known size; anything that
  // turns out shorter or longer (a pipe, a file being rewritten) is
  // gathered and copied once.
  struct stat st {};
  size_t want = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  simdjson::padded_string buf(want);
  size_t got = 0;
  while (got < want) {
    ssize_t n = ::read(fd, buf.data() + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  std::string rest;
  bool ok = io::ReadRest(fd, path, rest, error) == io::ReadEnd::Done;
  ::close(fd);
  if (!ok) return false;
  if (got == want && rest.empty()) {
    out = std::move(buf);
  } else {
    std::string all(buf.data(), got);
    all += rest;
    out = simdjson::padded_string(all);
  }
  return true;
}

bool StartStream(const simdjson::padded_string& text, Stream& s, std::string& error) {
  if (text.size() == 0) {
    error = "unexpected end of JSON input";
    return false;
  }
  error_code err = s.parser.allocate(text.size(), kMaxDepth);
  if (!err) err = s.parser.iterate(text).get(s.doc);
  if (err) {
    error = simdjson::error_message(err);
    return false;
  }
  return true;
}

// Past the root value the reader has no location left to report.
error_code StreamEnd(Stream& s) {
  return s.doc.current_location().error() == simdjson::OUT_OF_BOUNDS ? SUCCESS : simdjson::TRAILING_CONTENT;
}

namespace {

// Length of the text before the closing quote when `p` (just past an
// opening quote) holds no escape; npos otherwise. Every string in a
// document the reader accepted has its closing quote.
size_t PlainLength(const char* p) {
  size_t n = 0;
  while (p[n] != '"' && p[n] != '\\') ++n;
  return p[n] == '"' ? n : std::string_view::npos;
}

}  // namespace

error_code StreamText(od::value v, std::string_view& out) {
  std::string_view tok = v.raw_json_token();
  if (tok.starts_with('"')) {
    size_t n = PlainLength(tok.data() + 1);
    if (n != std::string_view::npos) {
      od::raw_json_string raw;
      if (error_code e = v.get_raw_json_string().get(raw)) return e;
      out = tok.substr(1, n);
      return SUCCESS;
    }
  }
  return v.get_string().get(out);
}

error_code StreamKey(od::field& f, std::string_view& out) {
  const char* p = f.key().raw();
  size_t n = PlainLength(p);
  if (n != std::string_view::npos) {
    out = std::string_view(p, n);
    return SUCCESS;
  }
  return f.unescaped_key().get(out);
}

namespace {

// A scalar (any value but a list or map) of the given type.
error_code StreamScalar(od::value v, od::json_type type, Value& out) {
  switch (type) {
    case od::json_type::number: {
      // Integers are read as integers first, so "-0" is the integer zero
      // (a positive float), as the tree reader has it.
      int64_t i = 0;
      uint64_t u = 0;
      double d = 0;
      if (!v.get_int64().get(i)) {
        out = Value::Float(static_cast<double>(i));
      } else if (!v.get_uint64().get(u)) {
        out = Value::Float(static_cast<double>(u));
      } else if (!v.get_double().get(d)) {
        out = Value::Float(d);
      } else {
        return simdjson::NUMBER_ERROR;
      }
      return SUCCESS;
    }
    case od::json_type::string: {
      std::string_view s;
      if (error_code e = StreamText(v, s)) return e;
      out = Value::Str(std::string(s));
      return SUCCESS;
    }
    case od::json_type::boolean: {
      bool b = false;
      if (v.get_bool().get(b)) {
        return v.raw_json_token().starts_with('f') ? simdjson::F_ATOM_ERROR : simdjson::T_ATOM_ERROR;
      }
      out = Value::Bool(b);
      return SUCCESS;
    }
    case od::json_type::null: {
      bool isNull = false;
      if (v.is_null().get(isNull) || !isNull) return simdjson::N_ATOM_ERROR;
      out = Value();
      return SUCCESS;
    }
    default: return simdjson::TAPE_ERROR;
  }
}

// One list or map being filled, with the reader's place in it. `started`
// is set once its first member was taken: the place moves on only after
// that member was read whole.
struct OpenContainer {
  List* list = nullptr;
  Map* map = nullptr;
  bool started = false;
  od::array_iterator it, end;
  od::object_iterator oit, oend;
};

// Makes `out` an empty list or map for `v` and pushes it on `open`.
error_code Open(od::value v, od::json_type type, Value& out, std::vector<OpenContainer>& open) {
  OpenContainer c;
  if (type == od::json_type::array) {
    od::array arr;
    if (error_code e = v.get_array().get(arr)) return e;
    out = Value::OfList(List{});
    c.list = &out.list();
    if (error_code e = arr.begin().get(c.it)) return e;
    if (error_code e = arr.end().get(c.end)) return e;
  } else {
    od::object obj;
    if (error_code e = v.get_object().get(obj)) return e;
    out = Value::OfMap(Map{});
    c.map = &out.map();
    if (error_code e = obj.begin().get(c.oit)) return e;
    if (error_code e = obj.end().get(c.oend)) return e;
  }
  open.push_back(c);
  return SUCCESS;
}

bool IsContainer(od::json_type t) { return t == od::json_type::array || t == od::json_type::object; }

}  // namespace

// Lists and maps are filled from an explicit stack rather than by
// recursion, so a deeply nested file costs heap, never call stack.
error_code StreamValue(od::value v, Value& out, size_t depth) {
  od::json_type type;
  if (error_code e = v.type().get(type)) return e;
  if (!IsContainer(type)) return StreamScalar(v, type, out);
  if (depth >= kMaxDepth) return simdjson::DEPTH_ERROR;
  std::vector<OpenContainer> open;
  if (error_code e = Open(v, type, out, open)) return e;
  while (!open.empty()) {
    OpenContainer& top = open.back();
    od::value child;
    Value* slot;
    if (top.list) {
      if (top.started) ++top.it;
      top.started = true;
      if (!(top.it != top.end)) {
        open.pop_back();
        continue;
      }
      if (error_code e = (*top.it).get(child)) return e;
      top.list->emplace_back();
      slot = &top.list->back();
    } else {
      if (top.started) ++top.oit;
      top.started = true;
      if (!(top.oit != top.oend)) {
        open.pop_back();
        continue;
      }
      od::field f;
      std::string_view key;
      if (error_code e = (*top.oit).get(f)) return e;
      if (error_code e = StreamKey(f, key)) return e;
      // A repeated key keeps its last value.
      slot = &top.map->insert_or_assign(std::string(key), Value()).first->second;
      child = f.value();
    }
    if (error_code e = child.type().get(type)) return e;
    if (!IsContainer(type)) {
      if (error_code e = StreamScalar(child, type, *slot)) return e;
      continue;
    }
    // `top` may move when a container is pushed; `slot` points into the
    // container's own storage, which does not.
    if (depth + open.size() >= kMaxDepth) return simdjson::DEPTH_ERROR;
    if (error_code e = Open(child, type, *slot, open)) return e;
  }
  return SUCCESS;
}

}  // namespace zvr::json
