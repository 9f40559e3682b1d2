// For the engine's tests: scratch directories, and the golden cases run by
// engines through the public header.
#pragma once

#include <stdlib.h>
#include <zivran/zivran.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zvr::testing_util {

namespace fs = std::filesystem;

// A scratch directory, removed with everything in it.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    char tmpl[] = "/tmp/zvr-engine-XXXXXX";
    if (::mkdtemp(tmpl)) path = tmpl;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string str() const { return path.string(); }
};

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void Spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The first diagnostic with `code`, or nullptr.
inline const Diagnostic* Find(const Result& r, const std::string& code) {
  for (const Diagnostic& d : r.diagnostics)
    if (d.code == code) return &d;
  return nullptr;
}

inline std::string Codes(const Result& r) {
  std::string s;
  for (const Diagnostic& d : r.diagnostics) s += d.code + " (" + d.message + "); ";
  return s;
}

// ---- the golden cases, each run by an engine of its own --------------------

struct GoldenCase {
  fs::path script;
  fs::path base;  // NAME without .zvr, where its .out and friends sit
};

inline bool Exists(const fs::path& base, const char* ext) { return fs::exists(base.string() + ext); }

inline std::vector<GoldenCase> GoldenCases() {
  std::vector<GoldenCase> cases;
  const fs::path root(ZVR_SOURCE_DIR);
  for (auto it = fs::recursive_directory_iterator(root / "tests/scripts"); it != fs::end(it); ++it) {
    const fs::directory_entry& e = *it;
    // What a case's setup or expected files hold is no case of its own.
    if (e.is_directory() && (e.path().extension() == ".setup" || e.path().extension() == ".files"))
      it.disable_recursion_pending();
    if (!e.is_regular_file() || e.path().extension() != ".zvr") continue;
    fs::path base = e.path();
    base.replace_extension();
    // Other command lines, environments and standard inputs are those of
    // a process.
    if (Exists(base, ".args") || Exists(base, ".env") || Exists(base, ".stdin")) continue;
    cases.push_back({e.path(), base});
  }
  for (const auto& e : fs::directory_iterator(root / "examples"))
    if (e.path().extension() == ".zvr") cases.push_back({e.path(), root / "tests/examples" / e.path().stem()});
  std::sort(cases.begin(), cases.end(), [](const GoldenCase& a, const GoldenCase& b) { return a.script < b.script; });
  return cases;
}

// What differs from the case's expectations (its .out, .status and
// .files); empty when nothing does. The engine's base directory is a
// scratch directory holding the case's setup, as the current directory of
// the case's process does.
inline std::string RunGolden(const GoldenCase& c) try {
  ScratchDir dir;
  const std::string base = c.base.string();
  if (fs::is_directory(base + ".setup"))
    fs::copy(base + ".setup", dir.path, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const std::string name = c.script.filename().string();
  fs::copy_file(c.script, dir.path / name);

  EngineOptions opts;
  opts.base_dir = dir.str();
  opts.colour = true;  // the golden cases run without NO_COLOR
  opts.cache_dir = (dir.path / ".zivran/cache").string();
  Engine engine(opts);
  Result r = engine.Run(Slurp(c.script), name);

  std::string failures;
  int status = Exists(c.base, ".status") ? std::stoi(Slurp(base + ".status")) : 0;
  if (r.status != status)
    failures += "status " + std::to_string(r.status) + ", expected " + std::to_string(status) + "; " + Codes(r) + "\n";
  if (r.output != Slurp(base + ".out")) failures += "output differs:\n" + r.output + "\n";
  if (fs::is_directory(base + ".files")) {
    for (const auto& e : fs::recursive_directory_iterator(base + ".files")) {
      if (!e.is_regular_file()) continue;
      fs::path rel = fs::relative(e.path(), base + ".files");
      if (!fs::exists(dir.path / rel) || Slurp(dir.path / rel) != Slurp(e.path()))
        failures += "file " + rel.string() + " missing or different\n";
    }
  }
  // Leave the tree removable whatever modes the script set.
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir.path, ec))
    if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  return failures;
} catch (const std::exception& e) {
  return std::string("the case could not be run: ") + e.what();
}

}  // namespace zvr::testing_util
