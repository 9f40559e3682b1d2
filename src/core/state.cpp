#include "core/state.h"

#include <fcntl.h>
#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/plain_match.h"
#include "core/read_target.h"

namespace zvr {

VarTable InterpreterVariables;
VarTable ValidatorVariables;
bool breakFlag = false;
bool contFlag = false;
bool isBinary = false;
Confinement confinement;

const re2::RE2& re2() {
  static const re2::RE2 compiled(re2::StringPiece(pat2.data(), pat2.size()));
  return compiled;
}

// The pattern is compiled only for callers that want it as a pattern; the
// test itself is the plain matcher (plain_match_test.cpp holds them equal).
bool IsOrderRef(std::string_view text) { return PlainOrderRef(text); }

namespace {

std::string Resolved(const std::string& path) {
  if (confinement.baseDir.empty() || path.starts_with('/')) return path;
  return confinement.baseDir + "/" + path;
}

// A name with a NUL byte in it names no file (the system would see only
// the part before the NUL); nor does one the confinement refuses.
bool Nameable(const std::string& path) {
  return path.find('\0') == std::string::npos && confinement.baseDir.find('\0') == std::string::npos &&
         ScriptPathAllowed(path);
}

}  // namespace

bool ScriptFileExists(const std::string& path) {
  struct stat st {};
  return Nameable(path) && ::stat(Resolved(path).c_str(), &st) == 0;
}

bool ScriptPathExists(const std::string& path) {
  struct stat st {};
  return Nameable(path) && ::lstat(Resolved(path).c_str(), &st) == 0;
}

std::optional<std::string> ReadScriptFile(const std::string& path, std::string& error) {
  if (!Nameable(path)) {
    error = "open " + path + ": " + std::strerror(EINVAL);
    return std::nullopt;
  }
  if (confinement.readCache) return confinement.readCache->Read(Resolved(path), error);
  return ReadTargetText(Resolved(path), error);
}

void ResetState() {
  InterpreterVariables.clear();
  ValidatorVariables.clear();
  breakFlag = contFlag = isBinary = false;
}

}  // namespace zvr
