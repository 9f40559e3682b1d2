// Arbitrary bytes as what an editor sends the language server: the server
// loop reads them in pieces whose sizes the first byte chooses (so
// messages arrive split at every point) and must end without a crash, a
// hang or a leak. Everything it writes must be well-formed frames holding
// JSON. Script paths are refused, so no read() target is ever opened.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/session.h"
#include "lsp/lsp.h"

namespace {

bool RefuseAll(std::string_view) { return false; }

// Frames are "Content-Length: N\r\n\r\n" and N bytes of JSON, back to back.
void CheckFrames(std::string_view out) {
  constexpr std::string_view head = "Content-Length: ";
  while (!out.empty()) {
    if (!out.starts_with(head)) std::abort();
    size_t end = out.find("\r\n\r\n");
    if (end == std::string_view::npos) std::abort();
    size_t n = std::stoul(std::string(out.substr(head.size(), end - head.size())));
    out.remove_prefix(end + 4);
    if (out.size() < n) std::abort();
    if (!nlohmann::json::accept(out.substr(0, n))) std::abort();
    out.remove_prefix(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = data[0] % 64 + 1;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string out;
  zvr::lsp::Io io;
  io.read = [&](char* buf, size_t n) {
    size_t k = std::min({n, piece, in.size()});
    in.copy(buf, k);
    in.remove_prefix(k);
    return k;
  };
  io.write = [&](std::string_view bytes) {
    out += bytes;
    return true;
  };
  io.log = [](std::string_view) {};
  io.pathAllowed = RefuseAll;
  int status = zvr::lsp::Serve(io);
  if (status != 0 && status != 1) std::abort();
  CheckFrames(out);
  return 0;
}
