// File functions: write, append, del, and the file reading behind read(...).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/json.h"
#include "core/session.h"
#include "interpreter/internal.h"

namespace zvr::interp {

bool binaryCheck(std::string_view data) {
  size_t nonPrintable = 0;
  for (unsigned char c : data)
    if (!((c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r')) ++nonPrintable;
  if (data.empty()) return false;  // no share of anything: not binary
  return static_cast<double>(nonPrintable) / static_cast<double>(data.size()) > 0.3;
}

namespace {
// A file name with a NUL byte in it would silently name a shorter path;
// a harness may also refuse paths outside its scratch directory.
bool BadPath(const Session& s, const std::string& path) {
  return path.find('\0') != std::string::npos || !s.confinement.Allows(path);
}
}  // namespace

std::string ReadTargetFile(Session& s, const std::string& path) {
  std::string room;  // the path below the base folder, when there is one
  if (BadPath(s, path)) Fatal("open " + path + ": " + std::strerror(EINVAL));
  std::string err;
  std::optional<std::string> data = json::ReadFile(s.confinement.Resolved(path, room), err);
  if (!data) Fatal(err);
  s.isBinary = binaryCheck(*data);
  return std::move(*data);
}

FilePlan PrepareFunction(const FunctionNode& f, int64_t line) {
  FilePlan p;
  p.line = line;
  p.target = TextForm(f.target);
  if (f.call == "write" || f.call == "append") {
    p.call = f.call == "write" ? FilePlan::Call::Write : FilePlan::Call::Append;
    p.input = TextForm(f.input);
    if (IsOrderRef(p.input)) {
      p.inputIsRef = true;
      p.ref.Set(p.input);
    }
    // Permissions not written as octal digits give 0; only the low nine
    // bits (rwx for owner, group, others) are applied.
    std::optional<int64_t> octal = TextToOctal(TextForm(f.perms));
    p.mode = static_cast<unsigned>(static_cast<uint64_t>(octal.value_or(0)) & 0777u);
    p.modeGiven = f.permsGiven;
  } else if (f.call == "del") {
    p.call = FilePlan::Call::Del;
    p.targetIsLiteral = f.raw == "STRING";
  }
  return p;
}

namespace {

// The data of write and append: an element reference is evaluated (no
// value, or a failed evaluation, gives the text null); otherwise the
// variable's value, as its text form (<nil> when it holds none).
std::string InputText(Session& s, const FilePlan& p) {
  if (p.inputIsRef) {
    expr::Result r = p.ref.Eval(s);
    if (!r.ok || r.value.isNil()) return "null";
    return TextForm(r.value);
  }
  const Value* v = Lookup(s.InterpreterVariables, p.input);
  return v ? TextForm(*v) : TextForm(Value());
}

[[noreturn]] void FileFatal(const char* what, const std::string& path, int err) {
  Fatal(std::string(what) + " " + path + ": " + std::strerror(err));
}

// Writes every byte; false with errno set on failure.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Opens `path` for writing, emptied. An existing file (also through a link
// the user made) keeps its mode meanwhile; a missing one is created
// readable and writable by its owner only until its text is complete.
// Sets `created` when the file is new.
int OpenForWrite(const std::string& path, bool& created, mode_t mask) {
  created = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  created = true;
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // EEXIST: a link to a missing file, or a file made meanwhile; either
  // way this write gives it its first content.
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0 && (mask & 0600) != 0 && ::fchmod(fd, 0600) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// write("file", data[, perms]);  exact bytes, then the permission bits:
// those given, exactly (no creation mask applies to a chmod); without
// them a new file gets 0666 less the umask and an existing one keeps its
// mode.
void RunWrite(Session& s, const FilePlan& p) {
  std::string room;  // the path below the base folder, when there is one
  std::string data = InputText(s, p);
  if (BadPath(s, p.target)) FileFatal("open", p.target, EINVAL);
  bool created = false;
  mode_t mask = s.umask;
  int fd = OpenForWrite(s.confinement.Resolved(p.target, room), created, mask);
  if (fd < 0) FileFatal("open", p.target, errno);
  if (!WriteAll(fd, data)) {
    int e = errno;
    ::close(fd);
    FileFatal("write", p.target, e);
  }
  if (p.modeGiven || created) {
    mode_t mode = p.modeGiven ? static_cast<mode_t>(p.mode) : (0666 & ~mask);
    if (::fchmod(fd, mode) != 0) {
      int e = errno;
      ::close(fd);
      FileFatal("chmod", p.target, e);
    }
  }
  if (::close(fd) != 0) FileFatal("close", p.target, errno);
}

// append("file", data);  the file must exist; it is closed right after.
void RunAppend(Session& s, const FilePlan& p) {
  std::string room;  // the path below the base folder, when there is one
  std::string data = InputText(s, p);
  int fd = BadPath(s, p.target)
               ? -1
               : ::open(s.confinement.Resolved(p.target, room).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    NewError("FileError", p.line, Cat("append(", Red, p.target, Reset, ", ", p.input, ");"),
             "The following file does not exist", true,
             "append() requires the file being appended to exist. If you wanted to create one, use write().")
        .Throw();
  }
  if (!WriteAll(fd, data)) {
    int e = errno;
    ::close(fd);
    FileFatal("write", p.target, e);
  }
  if (::close(fd) != 0) FileFatal("close", p.target, errno);
}

// del("file");  del(name);  a name holding a path removes that path.
// Failures (missing file, non-empty directory) are ignored.
void RunDel(Session& s, const FilePlan& p) {
  std::string room;  // the path below the base folder, when there is one
  std::string path = p.target;
  if (!p.targetIsLiteral) {
    if (const Value* v = Lookup(s.InterpreterVariables, p.target)) path = TextForm(*v);
  }
  if (!BadPath(s, path)) std::remove(s.confinement.Resolved(path, room).c_str());
}

}  // namespace

void RunFunction(Session& s, const FilePlan& p) {
  switch (p.call) {
    case FilePlan::Call::Nothing: return;
    case FilePlan::Call::Write: RunWrite(s, p); return;
    case FilePlan::Call::Append: RunAppend(s, p); return;
    case FilePlan::Call::Del: RunDel(s, p); return;
  }
}

}  // namespace zvr::interp
