// Arbitrary bytes as a script, run by the whole `run` pipeline (lexer,
// parser, validator, interpreter) in a scratch directory of its own.
//
// Confinement: the fuzzer runs as whatever user started it (often root),
// so a script's file statements may only name relative paths without a
// ".." component; everything else is refused as if the system had
// rejected the name. Standard input is empty. Each script gets a budget of
// statements, of text held in variables and printed, and of bytes on disk,
// so loops that never end or texts that double on every pass end the run
// early (a fatal error) instead of counting as hangs or running out of
// memory.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/output.h"
#include "core/session.h"
#include "engine/front.h"
#include "interpreter/interpreter.h"
#include "scratch.h"

using fuzz::ClearScratch;
using fuzz::InsideScratch;
using fuzz::scratch;

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMaxStatements = 20000;
constexpr size_t kMaxHeldBytes = 1 << 20;     // text in variables
constexpr size_t kMaxPrintedBytes = 4 << 20;  // captured output
constexpr uintmax_t kMaxDiskBytes = 4 << 20;  // files in the scratch directory

std::string sink, errSink;
int64_t statements = 0;
zvr::Session* current = nullptr;  // the session of the input being run

size_t HeldBytes(const zvr::Value& v, int depth) {
  if (v.isStr()) return v.str().size();
  size_t n = sizeof(zvr::Value);
  if (depth > 4) return n;
  if (v.isList())
    for (const zvr::Value& e : v.list()) n += HeldBytes(e, depth + 1);
  if (v.isMap())
    for (const auto& [k, e] : v.map()) n += k.size() + HeldBytes(e, depth + 1);
  return n;
}

uintmax_t DiskBytes() {
  uintmax_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (it->is_regular_file(sec)) total += it->file_size(sec);
  }
  return total;
}

void BeforeStatement() {
  if (++statements > kMaxStatements) zvr::Fatal("fuzz: statement budget used up");
  size_t held = 0;
  for (const auto& [name, v] : current->InterpreterVariables) held += name.size() + HeldBytes(v, 0);
  if (held > kMaxHeldBytes) zvr::Fatal("fuzz: variables hold too much text");
  if (sink.size() + errSink.size() > kMaxPrintedBytes) zvr::Fatal("fuzz: too much output");
  if (statements % 64 == 0 && DiskBytes() > kMaxDiskBytes) zvr::Fatal("fuzz: too much written to disk");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MakeScratch("fuzz-run");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClearScratch();
  {
    std::FILE* f = std::fopen((scratch + "/f.zvr").c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
  }
  // The working directory is the scratch directory only while the script
  // runs: libFuzzer writes its corpus and artifacts relative to the
  // directory it was started in.
  std::string home = fs::current_path().string();
  if (::chdir(scratch.c_str()) != 0) std::abort();
  statements = 0;
  sink.clear();
  errSink.clear();
  // A fresh session per input, confined to the scratch directory.
  zvr::Session s;
  zvr::StringOutput output(&sink);
  s.out = &output;
  s.confinement.pathAllowed = InsideScratch;
  s.confinement.beforeStatement = BeforeStatement;
  current = &s;
  zvr::Compiled c = zvr::CompileScript(std::string_view(reinterpret_cast<const char*>(data), size), s);
  std::optional<zvr::ErrorReport> report = c.error;
  if (c.ok()) {
    try {
      zvr::RunTree(s, c.tree);
    } catch (const zvr::ErrorReport& e) {
      report = e;
    }
  }
  if (report) {
    zvr::DrawnReport d = zvr::Draw(*report, zvr::kColourPalette);
    if (report->status != 1 && report->status != 2) std::abort();  // only 1 and 2 end a run early
    sink += d.out;
    errSink += d.err;
  }
  current = nullptr;
  if (::chdir(home.c_str()) != 0) std::abort();
  return 0;
}
