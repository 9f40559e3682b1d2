// The lexer's driver: the script's lines and their preparation (trimming,
// comments, the crunch( check).
#include "lexer/lexer.h"

#include <fcntl.h>
#include <poll.h>
#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/io.h"
#include "lexer/bytes.h"
#include "lexer/scanner.h"

namespace zvr {
namespace {

constexpr size_t npos = std::string_view::npos;

// A line must fit in 65,536 bytes together with its line end.
constexpr size_t kMaxLine = 65536;

[[noreturn]] void LineTooLong(size_t number) {
  Fatal("script line " + std::to_string(number) + " is too long: a line may hold at most " + std::to_string(kMaxLine) +
            " bytes including its line end",
        static_cast<int64_t>(number));
}

// The lexer's patterns read each byte as one Latin-1 character, as the
// scanner does, so any byte (invalid UTF-8 included) can stand for ".".
// They are fixed texts; one that does not compile is fatal.
const RE2& Checked(const RE2& re) {
  if (!re.ok()) Fatal("regexp: " + re.error());
  return re;
}

RE2::Options Latin1() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

const RE2& CrunchPattern() {
  static const RE2 re(R"(crunch\(\s?.+\,\s?.+\,\s?.+\);?)", Latin1());
  return Checked(re);
}

// An order element reference anywhere in the line (unanchored, and the
// index may be several word characters).
const RE2& OrderRefPattern() {
  static const RE2 re(R"(([A-Za-z]+\_*?)+\[([0-9]+|\w+)\];?)", Latin1());
  return Checked(re);
}

bool Matches(std::string_view text, const RE2& re) {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re);
}

// Lines split on line feeds, one carriage return before a line feed or at
// the end of the file dropped. A file that ends with a line feed has no
// empty line after it.
std::vector<std::string_view> SplitLines(std::string_view src) {
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<size_t>(std::count(src.begin(), src.end(), '\n')) + 1);
  size_t pos = 0;
  while (pos < src.size()) {
    size_t nl = src.find('\n', pos);
    size_t end = nl == npos ? src.size() : nl;
    if (end - pos + 1 > kMaxLine) LineTooLong(lines.size() + 1);
    std::string_view line = src.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == npos) break;
    pos = nl + 1;
  }
  return lines;
}

// Scans into `sink`, a list or a run.
void ScanInto(std::string_view source, Warnings* warnings, lex::TokenSink sink) {
  lex::Scanner s;
  s.tokens = sink;
  s.lines = SplitLines(source);
  s.warnings = warnings;
  // "#!/usr/bin/env -S ZVR-CLI run": the line that lets the system run
  // the script; the next line is still line 2.
  for (s.index = source.starts_with("#!") ? 1 : 0; s.index < s.lines.size(); ++s.index) {
    std::string_view line = lex::PrepareLine(s.lines[s.index]);
    if (line.empty() || (line.size() == 1 && IsBlankByte(static_cast<unsigned char>(line[0])))) continue;
    s.line = line;
    s.posLine = static_cast<uint32_t>(s.index + 1);
    s.lineStart = s.lines[s.index].data();
    s.semiAfter = SIZE_MAX;
    if (line.find("crunch(") != npos && Matches(line, CrunchPattern()))
      lex::Report(s, "DeprecationErr", "A deprecated function was found",
                  "crunch() is no longer used. Do math instead. (e.g. output 5 + 5).", line.find("crunch("), 6);
    s.indexCheck = line.find('[') != npos && Matches(line, OrderRefPattern());
    s.afterComment = false;
    lex::ScanLine(s);
    lex::EndOfLine(s);
  }
}

}  // namespace

std::vector<Token> Scan(std::string_view source, Warnings* warnings) {
  std::vector<Token> tokens;
  // Scripts run about one token per five bytes; reserving up front saves
  // the copies of repeated growth.
  tokens.reserve(source.size() / 4 + 16);
  ScanInto(source, warnings, lex::TokenSink{&tokens, nullptr});
  return tokens;
}

TokenRun ScanRun(std::string_view source, Warnings* warnings) {
  TokenRun run;
  ScanInto(source, warnings, lex::TokenSink{nullptr, &run});
  return run;
}

void ScanRunInto(std::string_view source, Warnings* warnings, TokenRun& run) {
  ScanInto(source, warnings, lex::TokenSink{nullptr, &run});
}

std::string_view WithoutBom(std::string_view text) {
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return text;
}

// Read in pieces, each checked as it arrives: a line past the limit ends
// the read before more of it is held, so a huge file without line ends
// costs one piece of memory, not its size. A byte-order mark at the start
// is dropped before any line is counted.
std::string ReadScript(const std::string& path) {
  bool stdinput = path == "-";
  int fd = stdinput ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fatal("open " + path + ": " + std::strerror(errno));
  auto fail = [&](const std::string& message) {
    if (!stdinput) ::close(fd);
    Fatal(message);
  };
  const std::string tooBig =
      "script " + path + " is too big: a script may hold at most " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
  std::string text;
  struct stat st {};
  // Room for a usual script up front; a bigger one grows as it is read.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<uint64_t>(st.st_size) > kMaxScriptBytes) fail(tooBig);
    io::ReserveFor(text, std::min<size_t>(static_cast<size_t>(st.st_size), size_t{16} << 20));
  }
  // Each piece lands in a buffer that is never cleared first and is then
  // appended: a short script costs neither zeroing nor touching 64 KB.
  constexpr size_t kPiece = 1 << 16;
  std::unique_ptr<char[]> piece = std::make_unique_for_overwrite<char[]>(kPiece);
  size_t lineLen = 0, lines = 1;
  // The bytes before `scanned` have been checked against the line limit;
  // none are until the start is known to hold a byte-order mark or not.
  size_t scanned = 0;
  bool bomChecked = false;
  for (;;) {
    ssize_t n = ::read(fd, piece.get(), kPiece);
    if (n < 0) {
      int e = errno;
      if (e == EINTR) continue;
      if (e == EAGAIN) {
        io::Await(fd, POLLIN);
        continue;
      }
      fail("read " + path + ": " + std::strerror(e));
    }
    if (n == 0) break;
    size_t old = text.size();
    // Input without an end (yes | ZVR-CLI run -) stops at the cap, before
    // it takes the memory.
    if (old + static_cast<size_t>(n) > kMaxScriptBytes) fail(tooBig);
    io::ReserveFor(text, static_cast<size_t>(n));
    text.append(piece.get(), static_cast<size_t>(n));
    if (!bomChecked) {
      if (text.size() < kBom.size()) continue;
      bomChecked = true;
      if (text.starts_with(kBom)) text.erase(0, kBom.size());
    }
    // A line's bytes before its line feed, plus the line end, fit the limit.
    const char* p = text.data() + scanned;
    const char* end = text.data() + text.size();
    scanned = text.size();
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      size_t part = static_cast<size_t>((nl ? nl : end) - p);
      lineLen += part;
      if (lineLen + 1 > kMaxLine) {
        if (!stdinput) ::close(fd);
        LineTooLong(lines);
      }
      if (!nl) break;
      lineLen = 0;
      ++lines;
      p = nl + 1;
    }
  }
  if (!stdinput) ::close(fd);
  return text;
}

}  // namespace zvr
