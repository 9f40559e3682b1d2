// JSON of the cache files. The writer lays out the exact bytes of the
// cache files (two-space indent, keys as given by the caller, HTML-safe
// escaping, shortest numbers). The reader, which turns a file into Values
// with every number a float, is in core/json_dom.h.
#pragma once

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

// A cache file being written: ./.zivran and ./.zivran/cache (0766 before
// the umask) are made where missing and opened without following links (a
// link there is refused), the text goes to a new file made only for this
// run in that folder (0666 before the umask), and Commit renames it over
// <name> there. Readers see the old file or the new one, whole; a link at
// that path is replaced, never written through. Any failure is fatal,
// naming the file and the system's reason, and removes the new file,
// leaving the old one as it was. Implemented in core/cache_file.cpp.
class CacheFile;

// The folder one run's cache files go in. The first file written there
// opens it (and removes the new files that killed runs left behind); the
// others use it as opened.
class CacheFolder {
 public:
  static constexpr std::string_view kDefault = ".zivran/cache";
  explicit CacheFolder(std::string_view path = kDefault) : path_(path) {}
  ~CacheFolder();
  CacheFolder(const CacheFolder&) = delete;
  CacheFolder& operator=(const CacheFolder&) = delete;

 private:
  friend class CacheFile;
  std::string path_;
  int fd_ = -1;
};

class CacheFile {
 public:
  // `folder`: where the cache files go, made where missing.
  // `removeOnSignal`: the new file is named to the command line's signal
  // handlers, which remove it if the process dies meanwhile. They know one
  // file for the whole process, so an engine (which may share the process
  // with other engines on other threads) leaves it off.
  CacheFile(std::string_view name, CacheFolder& folder, bool removeOnSignal = true);
  ~CacheFile();
  CacheFile(const CacheFile&) = delete;
  CacheFile& operator=(const CacheFile&) = delete;

  // Writes `data` whole and empties it.
  void Spill(std::string& data);
  void Commit();

  // Text is handed to the file in pieces of about this size.
  static constexpr size_t kChunk = 1 << 20;

 private:
  [[noreturn]] void Fail(const std::string& what, int err);
  [[noreturn]] void FailText(const std::string& text);
  // Opens (making where missing) `folder`, part by part; the folder's
  // descriptor.
  int OpenDirs(std::string_view folder);
  void RemoveTemp();
  std::string path_;  // <folder>/<name>, as messages show it
  std::string name_;  // <name>, in dir_
  std::string temp_;  // the new file's name in dir_, while it exists
  int dir_ = -1;      // the folder's, which owns it
  int fd_ = -1;
  bool removeOnSignal_;
};

// Writes a whole text as the cache file <name>.
void WriteCacheFile(std::string_view name, std::string_view text);

// ---- the values a reader of the cache files gets ----------------------------
// A later stage of the same run is handed what reading the cache file back
// would give, built in memory: every number a float (integers above 2^53
// rounded, -0 as 0), each byte that is not UTF-8 as U+FFFD (map keys too,
// the later key winning when two become one), lists and maps unshared.

// `s` with each byte that starts no valid UTF-8 sequence replaced by U+FFFD.
void FixUtf8(std::string& s);
// Makes `v` what it reads back as (a written value is finite: the writer
// refuses others).
void ToReadBack(Value& v);

}  // namespace zvr::json
