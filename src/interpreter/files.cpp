// File functions: write, append, del, and the file reading behind read(...).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/file_write.h"
#include "core/io.h"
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

std::string ReadTargetFile(Session& s, const std::string& path) {
  std::string room;  // the path below the base folder, when there is one
  if (!s.confinement.Names(path)) Fatal("open " + path + ": " + std::strerror(EINVAL));
  std::string err;
  std::optional<std::string> data = io::ReadFile(s.confinement.Resolved(path, room), err);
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
    } else {
      p.inputVar.name = p.input;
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

// The data of write and append: an element reference is evaluated,
// otherwise the variable's value is taken.
std::string InputText(Session& s, const FilePlan& p) {
  if (p.inputIsRef) {
    expr::Result r = p.ref.Eval(s);
    return FileInputText(r.ok ? &r.value : nullptr, true);
  }
  return FileInputText(p.inputVar.Find(s), false);
}

[[noreturn]] void FileFatal(const char* what, const std::string& path, int err) {
  Fatal(std::string(what) + " " + path + ": " + std::strerror(err));
}

[[noreturn]] void FileFatal(const FileFailure& f, const std::string& path) { FileFatal(f.what, path, f.err); }

// write("file", data[, perms]);  exact bytes, then the permission bits:
// those given, exactly; without them a new file gets 0666 less the umask
// and an existing one keeps its mode. A failure leaves the file as it was.
void RunWrite(Session& s, const FilePlan& p) {
  std::string room;  // the path below the base folder, when there is one
  std::string data = InputText(s, p);
  if (!s.confinement.Names(p.target)) FileFatal("open", p.target, EINVAL);
  WriteMode mode{static_cast<mode_t>(p.mode), p.modeGiven, s.umask};
  if (std::optional<FileFailure> f = WriteFileText(s.confinement.Resolved(p.target, room), data, mode))
    FileFatal(*f, p.target);
}

// append("file", data);  the file must exist; it is closed right after. A
// failed append is cut back to the old length.
void RunAppend(Session& s, const FilePlan& p) {
  std::string room;  // the path below the base folder, when there is one
  std::string data = InputText(s, p);
  bool missing = !s.confinement.Names(p.target);
  std::optional<FileFailure> f;
  if (!missing) f = AppendFileText(s.confinement.Resolved(p.target, room), data, missing);
  if (missing) {
    NewError("FileError", p.line, Cat("append(", Red, p.target, Reset, ", ", p.input, ");"),
             "The following file does not exist", true,
             "append() requires the file being appended to exist. If you wanted to create one, use write().")
        .Throw();
  }
  if (f) FileFatal(*f, p.target);
}

// del("file");  del(name);  a name holding a path removes that path.
// Failures (missing file, non-empty directory) are ignored.
void RunDel(Session& s, const FilePlan& p) {
  std::string room;  // the path below the base folder, when there is one
  std::string path = p.target;
  if (!p.targetIsLiteral) {
    if (const Value* v = Lookup(s.InterpreterVariables, p.target)) path = TextForm(*v);
  }
  if (s.confinement.Names(path)) std::remove(s.confinement.Resolved(path, room).c_str());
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
