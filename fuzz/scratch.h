// The scratch directory a fuzz target runs scripts in: made once under
// /tmp, emptied before each input, removed at exit. Standard input is
// /dev/null, so a binary warning's key press reads end of input.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string scratch;  // absolute path of the scratch directory

// Relative, and never stepping up: the path stays inside the scratch
// directory (scripts cannot make links, so nothing there leads outside).
inline bool InsideScratch(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

inline void ClearScratch() {
  std::error_code ec;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(scratch, ec)) {
    std::error_code rec;
    std::filesystem::remove_all(e.path(), rec);
  }
}

inline void RemoveScratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}

// `name` is the fuzz target's, part of the directory's name.
inline void MakeScratch(const std::string& name) {
  std::string tmpl = "/tmp/zvr-" + name + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  scratch = tmpl;
  std::atexit(RemoveScratch);
  int null = ::open("/dev/null", O_RDONLY);
  if (null < 0 || ::dup2(null, 0) < 0) std::abort();
  ::close(null);
}

}  // namespace fuzz
