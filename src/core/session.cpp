#include "core/session.h"

#include <fcntl.h>
#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/plain_match.h"
#include "core/read_target.h"

namespace zvr {

const re2::RE2& re2() {
  static const re2::RE2 compiled(re2::StringPiece(pat2.data(), pat2.size()));
  return compiled;
}

// The pattern is compiled only for callers that want it as a pattern; the
// test itself is the plain matcher (plain_match_test.cpp holds them equal).
bool IsOrderRef(std::string_view text) { return PlainOrderRef(text); }

const std::string& Confinement::BelowBase(const std::string& path, std::string& room) const {
  if (path.starts_with('/')) return path;
  room = baseDir + "/" + path;
  return room;
}

void Session::Clear() {
  InterpreterVariables.clear();
  ValidatorVariables.clear();
  written.clear();
  breakFlag = contFlag = isBinary = false;
}

bool ScriptFileExists(const Confinement& c, const std::string& path) {
  std::string room;  // the path below the base folder, when there is one
  struct stat st {};
  return c.Names(path) && ::stat(c.Resolved(path, room).c_str(), &st) == 0;
}

bool ScriptPathExists(const Confinement& c, const std::string& path) {
  std::string room;  // the path below the base folder, when there is one
  struct stat st {};
  return c.Names(path) && ::lstat(c.Resolved(path, room).c_str(), &st) == 0;
}

std::optional<std::string> ReadCheckedFile(const Confinement& c, const std::string& path, std::string& error) {
  std::string room;  // the path below the base folder, when there is one
  if (!c.Names(path)) {
    error = "open " + path + ": " + std::strerror(EINVAL);
    return std::nullopt;
  }
  if (c.readCache) return c.readCache->Read(c.Resolved(path, room), error);
  return ReadTargetText(c.Resolved(path, room), error);
}

}  // namespace zvr
