// Writing a cache file safely (implemented in core/cache_file.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zvr::json {

// A cache file being written: ./.zivran and ./.zivran/cache (0766 before
// the umask) are made where missing and opened without following links (a
// link there is refused), the text goes to a new file made only for this
// run in that folder (0666 before the umask), and Commit renames it over
// <name> there. Readers see the old file or the new one, whole; a link at
// that path is replaced, never written through. Any failure is fatal,
// naming the file and the system's reason, and removes the new file,
// leaving the old one as it was.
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

}  // namespace zvr::json
