// The protocol side of the language server: message framing, JSON-RPC
// requests and notifications, the open documents and their diagnostics.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/io.h"
#include "lsp/lsp.h"

namespace zvr::lsp {
namespace {

using json = nlohmann::json;

// A header block longer than this is not a header block.
constexpr size_t kMaxHeader = 8192;

// JSON-RPC and protocol error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kServerNotInitialized = -32002;

// Splits the input into message bodies.
class Framer {
 public:
  explicit Framer(const Io& io) : io_(io) {}

  enum class Got { Body, End, Broken };

  // The next body. End: the input ended (a message cut short by the end is
  // dropped). Broken: the framing cannot be followed any more (logged).
  Got Next(std::string& body) {
    for (;;) {
      size_t end = buf_.find("\r\n\r\n", pos_);
      while (end == std::string::npos) {
        if (buf_.size() - pos_ > kMaxHeader) {
          io_.log("ZVR-CLI lsp: a header block without its end is longer than " + std::to_string(kMaxHeader) +
                  " bytes");
          return Got::Broken;
        }
        // Only the last three bytes can start a terminator seen later
        // (counted from pos_, which Fill may move).
        size_t seen = buf_.size() - pos_;
        size_t from = seen >= 3 ? seen - 3 : 0;
        if (!Fill()) return Got::End;
        end = buf_.find("\r\n\r\n", pos_ + from);
      }
      std::string_view header(buf_.data() + pos_, end - pos_);
      pos_ = end + 4;
      std::optional<uint64_t> length = ContentLength(header);
      if (!length) {
        // The body's length is unknown; what follows is read as the next
        // header block, whose Content-Length line is found again.
        io_.log("ZVR-CLI lsp: skipped a header block without a valid Content-Length");
        continue;
      }
      if (*length > kMaxBody) {
        io_.log("ZVR-CLI lsp: Content-Length " + std::to_string(*length) + " is over the limit of " +
                std::to_string(kMaxBody) + " bytes");
        return Got::Broken;
      }
      while (buf_.size() - pos_ < *length)
        if (!Fill()) return Got::End;
      body.assign(buf_, pos_, *length);
      pos_ += *length;
      return Got::Body;
    }
  }

 private:
  bool Fill() {
    if (pos_ > 0 && pos_ * 2 >= buf_.size()) {
      buf_.erase(0, pos_);
      pos_ = 0;
    }
    char chunk[1 << 16];
    size_t n = io_.read(chunk, sizeof chunk);
    if (n == 0) return false;
    buf_.append(chunk, n);
    return true;
  }

  // The value of the Content-Length header (case-insensitive name), found
  // on any line of the block so that a header after stray bytes still
  // counts; nullopt when missing or not a decimal number.
  static std::optional<uint64_t> ContentLength(std::string_view header) {
    constexpr std::string_view name = "content-length:";
    std::string lower(header);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = lower.rfind(name);
    if (at == std::string::npos) return std::nullopt;
    size_t i = at + name.size();
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < header.size() && header[i] >= '0' && header[i] <= '9'; ++i, ++digits) {
      if (v > kMaxBody) continue;  // already too big; keep it from overflowing
      v = v * 10 + static_cast<uint64_t>(header[i] - '0');
    }
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
    if (digits == 0 || (i < header.size() && header[i] != '\r')) return std::nullopt;
    return v;
  }

  const Io& io_;
  std::string buf_;
  size_t pos_ = 0;
};

// How deeply a message may nest arrays and objects. A deeper one is
// refused before anything of it is built: a message at its size limit
// nests tens of millions of levels, which would cost gigabytes.
constexpr int kMaxJsonDepth = 512;

// Whether the JSON text `body` nests arrays and objects deeper than
// kMaxJsonDepth (brackets inside strings do not count).
bool NestedTooDeep(std::string_view body) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// Counts a UTF-8 text in UTF-16 code units, the protocol's columns.
int64_t Utf16Length(std::string_view s) {
  int64_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
    if (c >= 0xF0) ++n;
  }
  return n;
}

// Where each line of a text starts; a line feed that ends the text starts
// no line after it.
std::vector<size_t> LineStarts(std::string_view text) {
  std::vector<size_t> starts{0};
  for (size_t nl = text.find('\n'); nl != std::string_view::npos && nl + 1 < text.size(); nl = text.find('\n', nl + 1))
    starts.push_back(nl + 1);
  return starts;
}

// The 0-based line a diagnostic marks, and that line's text: line 0 (not
// known) maps to the first line, a line past the end to the last.
std::pair<int64_t, std::string_view> LineOf(std::string_view text, const std::vector<size_t>& starts, int64_t line) {
  size_t at = line <= 0 ? 0 : std::min(static_cast<uint64_t>(line - 1), uint64_t{starts.size() - 1});
  std::string_view l = text.substr(starts[at]);
  l = l.substr(0, l.find('\n'));
  if (l.ends_with('\r')) l.remove_suffix(1);
  return {static_cast<int64_t>(at), l};
}

// One publish holds at most this many diagnostics. Past it: the first
// ones in order, then one saying how many more warnings there are, then
// the error that ends the list, if there is one.
constexpr size_t kMaxPublished = 1000;

void Cap(std::vector<Diagnostic>& diags) {
  if (diags.size() <= kMaxPublished) return;
  std::optional<Diagnostic> error;
  if (diags.back().severity == kError) {
    error = std::move(diags.back());
    diags.pop_back();
  }
  size_t keep = kMaxPublished - 1 - (error ? 1 : 0);
  Diagnostic note{diags[keep].line, kInformation, std::to_string(diags.size() - keep) + " more warnings are not shown"};
  diags.resize(keep);
  diags.push_back(std::move(note));
  if (error) diags.push_back(std::move(*error));
}

struct Document {
  std::string text;
  std::optional<json> version;  // echoed as given: it may pass 2^63
  ReadCache reads;              // its read() targets, kept until they change
};

const json* Field(const json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

const std::string* StringField(const json& j, const char* key) {
  const json* f = Field(j, key);
  return f && f->is_string() ? f->get_ptr<const std::string*>() : nullptr;
}

// An integer version, signed or not, as the client wrote it.
std::optional<json> VersionOf(const json& textDocument) {
  const json* v = Field(textDocument, "version");
  if (v && v->is_number_integer()) return *v;
  return std::nullopt;
}

class Server {
 public:
  explicit Server(const Io& io) : io_(io) {}

  bool ShutDown() const { return shutdown_; }
  bool WriteFailed() const { return writeFailed_; }

  // Handles one message body; returns the exit status once the client has
  // sent exit.
  std::optional<int> Handle(const std::string& body) {
    if (NestedTooDeep(body)) {
      Error(nullptr, kParseError, "Parse error: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      return std::nullopt;
    }
    json m = json::parse(body, nullptr, false);
    if (m.is_discarded()) {
      Error(nullptr, kParseError, "Parse error");
      return std::nullopt;
    }
    const json* id = Field(m, "id");
    if (!m.is_object() || (id && !id->is_string() && !id->is_number_integer() && !id->is_null())) {
      Error(nullptr, kInvalidRequest, "Invalid Request");
      return std::nullopt;
    }
    const std::string* method = StringField(m, "method");
    if (!method) {
      // A response to a request of ours (we send none) needs no answer.
      if (id && (Field(m, "result") || Field(m, "error"))) return std::nullopt;
      Error(id ? *id : json(nullptr), kInvalidRequest, "Invalid Request");
      return std::nullopt;
    }
    static const json kNoParams = json::object();
    const json* params = Field(m, "params");
    if (!params) params = &kNoParams;
    if (id) {
      Request(*id, *method);
      return std::nullopt;
    }
    if (*method == "exit") return shutdown_ ? 0 : 1;
    if (initialized_ && !shutdown_) Notification(*method, *params);
    return std::nullopt;
  }

 private:
  void Send(const json& msg) {
    // Script text in a message may be invalid UTF-8; it goes out replaced.
    std::string body = msg.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    frame += body;
    if (!io_.write(frame)) writeFailed_ = true;
  }

  void Reply(const json& id, json result) { Send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}); }

  void Error(const json& id, int code, std::string message) {
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::move(message)}}}});
  }

  void Request(const json& id, const std::string& method) {
    if (method == "initialize") {
      if (initialized_) return Error(id, kInvalidRequest, "initialize was already received");
      initialized_ = true;
      json sync = {{"openClose", true}, {"change", 1}};
      return Reply(id, {{"capabilities", {{"textDocumentSync", sync}}},
                        {"serverInfo", {{"name", "ZVR-CLI"}, {"version", "0.8"}}}});
    }
    if (!initialized_) return Error(id, kServerNotInitialized, "Server not initialized");
    if (shutdown_) return Error(id, kInvalidRequest, "Server is shutting down");
    if (method == "shutdown") {
      shutdown_ = true;
      return Reply(id, nullptr);
    }
    Error(id, kMethodNotFound, "Method not found: " + method);
  }

  // Notifications with parameters of the wrong shape are ignored, as the
  // protocol asks for every notification it cannot handle.
  void Notification(const std::string& method, const json& params) {
    const json* doc = Field(params, "textDocument");
    const std::string* uri = doc ? StringField(*doc, "uri") : nullptr;
    if (method == "textDocument/didOpen") {
      const std::string* text = doc ? StringField(*doc, "text") : nullptr;
      if (!uri || !text) return;
      Document& d = docs_[*uri];
      d.text = *text;
      d.version = VersionOf(*doc);
      Publish(*uri, d);
    } else if (method == "textDocument/didChange") {
      const json* changes = Field(params, "contentChanges");
      if (!uri || !changes || !changes->is_array() || changes->empty()) return;
      // Full synchronisation: the last change holds the whole text.
      const std::string* text = StringField(changes->back(), "text");
      if (!text) return;
      Document& d = docs_[*uri];
      d.text = *text;
      d.version = VersionOf(*doc);
      Publish(*uri, d);
    } else if (method == "textDocument/didClose") {
      if (!uri) return;
      docs_.erase(*uri);
      Send({{"jsonrpc", "2.0"},
            {"method", "textDocument/publishDiagnostics"},
            {"params", {{"uri", *uri}, {"diagnostics", json::array()}}}});
    }
  }

  void Publish(const std::string& uri, Document& d) {
    json list = json::array();
    std::vector<Diagnostic> diags = Analyze(d.text, FolderOfUri(uri), &d.reads, io_.pathAllowed);
    Cap(diags);
    const std::vector<size_t> starts = LineStarts(d.text);
    for (const Diagnostic& diag : diags) {
      auto [line, text] = LineOf(d.text, starts, diag.line);
      json range = {{"start", {{"line", line}, {"character", 0}}},
                    {"end", {{"line", line}, {"character", Utf16Length(text)}}}};
      list.push_back({{"range", range}, {"severity", diag.severity}, {"source", "ZVR-CLI"}, {"message", diag.message}});
    }
    json params = {{"uri", uri}, {"diagnostics", std::move(list)}};
    if (d.version) params["version"] = *d.version;
    Send({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", std::move(params)}});
  }

  const Io& io_;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool writeFailed_ = false;
  std::map<std::string, Document> docs_;
};

}  // namespace

int Serve(const Io& io) {
  Framer framer(io);
  Server server(io);
  std::string body;
  for (;;) {
    switch (framer.Next(body)) {
      case Framer::Got::End: return server.ShutDown() ? 0 : 1;
      case Framer::Got::Broken: return 1;
      case Framer::Got::Body: break;
    }
    if (std::optional<int> status = server.Handle(body)) return *status;
    if (server.WriteFailed()) {
      io.log("ZVR-CLI lsp: the client stopped reading");
      return 1;
    }
  }
}

int ServeStdio() {
  Io io;
  // A non-blocking standard input or output (another process's choice)
  // is waited for, as a blocking one would be.
  io.read = [](char* buf, size_t n) -> size_t {
    for (;;) {
      ssize_t got = ::read(0, buf, n);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return 0;
      zvr::io::Await(0, POLLIN);
    }
  };
  io.write = [](std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t put = ::write(1, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && errno == EAGAIN) {
        zvr::io::Await(1, POLLOUT);
        continue;
      }
      if (put <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
  };
  io.log = [](std::string_view line) {
    std::string s(line);
    s += '\n';
    ssize_t ignored = ::write(2, s.data(), s.size());
    (void)ignored;
  };
  return Serve(io);
}

}  // namespace zvr::lsp
