// `fmt`: the formatter on the command line. It prints one formatted
// script, rewrites files in place (-w), or names the files that are not
// formatted (--check).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli/commands.h"
#include "core/io.h"
#include "core/output.h"
#include "fmt/fmt.h"
#include "lexer/lexer.h"

namespace zvr::cli {
namespace {

std::string Failed(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

// Whether the file starts with a byte-order mark: ReadScript drops it, and
// a file that holds one is not formatted until it is gone.
bool HasBom(const std::string& path) {
  if (path == "-") return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[3];
  size_t got = 0;
  while (got < sizeof head) {
    ssize_t n = ::read(fd, head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return std::string_view(head, got) == kBom;
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view text, std::string& error) {
  // A link is followed to the file it names, which is replaced; the link
  // stays a link.
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) {
    error = Failed("resolve", path, errno);
    return false;
  }
  std::string target = resolved;
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    error = Failed("stat", target, errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "cannot rewrite " + target + ": not a regular file";
    return false;
  }
  size_t slash = target.rfind('/');
  std::string dir = slash == 0 ? "/" : target.substr(0, slash);
  std::string temp = dir + (dir == "/" ? "" : "/") + "." + target.substr(slash + 1) + ".fmt-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = Failed("create a temporary file in", dir, errno);
    return false;
  }
  // Anything that fails leaves the old file as it was and no new one.
  auto fail = [&](const std::string& what, const std::string& on) {
    error = Failed(what, on, errno);
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  // The same owner (where this user may give it: otherwise the file
  // becomes this user's, as with any editor that saves by renaming) and
  // mode as the file; the owner first, as a change of owner may clear the
  // set-id bits of the mode.
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
  }
  if (::fchmod(fd, st.st_mode & 07777) != 0) return fail("change the mode of", temp);
  if (!io::WriteAll(fd, text)) return fail("write", temp);
  if (::fsync(fd) != 0) return fail("sync", temp);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("close", temp);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("rename " + temp + " over", target);
  return true;
}

int FmtCommand(const std::vector<std::string>& args, const HostSetup& setup, const std::string& usage) {
  bool write = false, check = false;
  std::vector<std::string> files;
  for (const std::string& a : args) {
    if (a == "-w") {
      write = true;
    } else if (a == "--check") {
      check = true;
    } else {
      files.push_back(a);
    }
  }
  auto misuse = [&](const std::string& message) {
    out::WriteErr("Error: " + message + "\n" + usage);
    out::Write(message + "\n");
    return 1;
  };
  if (write && check) return misuse("-w and --check cannot be used together");
  if (files.empty()) return misuse("requires at least 1 arg(s), only received 0");
  if (!write && !check && files.size() != 1)
    return misuse("accepts 1 arg(s) without -w or --check, received " + std::to_string(files.size()));
  if (write && std::find(files.begin(), files.end(), "-") != files.end())
    return misuse("-w cannot rewrite standard input");

  int status = 0;
  for (const std::string& file : files) {
    // A script that is not formatted gets the report `check` gives it;
    // with several files, the name first (on standard error).
    auto refuse = [&](const ErrorReport& e) {
      if (files.size() > 1) out::WriteErr(file + ": not formatted\n");
      status = std::max(status, ShowReport(e, setup));
    };
    PrepareHeap(file);
    std::string source;
    try {
      source = ReadScript(file);
    } catch (const ErrorReport& e) {
      refuse(e);
      continue;
    }
    fmt::Formatted r = fmt::Format(source);
    if (!r.ok()) {
      refuse(*r.error);
      continue;
    }
    if (!write && !check) {
      out::Write(r.text);
      continue;
    }
    if (r.text == source && !HasBom(file)) continue;  // an unchanged file is not touched
    if (check) {
      out::Write((file == "-" ? std::string("<standard input>") : file) + "\n");
      status = std::max(status, 1);
      continue;
    }
    std::string error;
    if (!ReplaceFile(file, r.text, error)) {
      out::WriteErr("fmt: " + error + "\n");
      status = 2;
    }
  }
  return status;
}

}  // namespace zvr::cli
