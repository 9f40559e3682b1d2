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
#include "lsp/features.h"
#include "lsp/lsp.h"
#include "lsp/model.h"

namespace zvr::lsp {
namespace {

// A header block longer than this is not a header block.
constexpr size_t kMaxHeader = 8192;

// JSON-RPC and protocol error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInternalError = -32603;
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

// The ranged changes of one didChange may move at most this many bytes of
// text in all (each moves the text after it): a few seconds of work.
constexpr size_t kMaxEditBytes = size_t{8} << 30;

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
  Diagnostic note{
      diags[keep].line, kInformation, std::to_string(diags.size() - keep) + " more warnings are not shown", {}};
  diags.resize(keep);
  diags.push_back(std::move(note));
  if (error) diags.push_back(std::move(*error));
}

struct Document {
  DocState state;               // its text is that of state.now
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
      Request(*id, *method, *params);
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

  void Request(const json& id, const std::string& method, const json& params) {
    if (method == "initialize") {
      if (initialized_) return Error(id, kInvalidRequest, "initialize was already received");
      initialized_ = true;
      const json* caps = Field(params, "capabilities");
      caps_ = ReadClientCaps(caps ? *caps : json());
      return Reply(
          id, {{"capabilities", ServerCapabilities(caps_)}, {"serverInfo", {{"name", "ZVR-CLI"}, {"version", "0.8"}}}});
    }
    if (!initialized_) return Error(id, kServerNotInitialized, "Server not initialized");
    if (shutdown_) return Error(id, kInvalidRequest, "Server is shutting down");
    if (method == "shutdown") {
      shutdown_ = true;
      return Reply(id, nullptr);
    }
    if (IsDocumentRequest(method)) {
      if (!params.is_object()) return Error(id, kInvalidParams, "params must be an object");
      const json* doc = Field(params, "textDocument");
      const std::string* uri = doc ? StringField(*doc, "uri") : nullptr;
      auto it = uri ? docs_.find(*uri) : docs_.end();
      try {
        Answer a = AnswerRequest(method, params, it == docs_.end() ? nullptr : &it->second.state, caps_);
        if (a.error != 0) return Error(id, a.error, std::move(a.message));
        return Reply(id, std::move(a.result));
      } catch (const std::exception& e) {
        // Out of memory on a huge answer: this request fails, the server stays.
        return Error(id, kInternalError, std::string("Internal error: ") + e.what());
      }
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
      d.state = DocState{*uri, nullptr, nullptr};
      d.version = VersionOf(*doc);
      Update(d, *text);
    } else if (method == "textDocument/didChange") {
      const json* changes = Field(params, "contentChanges");
      if (!uri || !changes || !changes->is_array() || changes->empty()) return;
      auto it = docs_.find(*uri);
      bool tooMuch = false;
      std::optional<std::string> text = Changed(it == docs_.end() ? nullptr : &it->second, *changes, tooMuch);
      if (tooMuch) {
        // The server's copy of the text is lost: the document counts as
        // closed until it is opened again.
        io_.log("ZVR-CLI lsp: the changes of " + *uri + " move more than " + std::to_string(kMaxEditBytes >> 30) +
                " GiB of text; the document is closed");
        docs_.erase(*uri);
        return PublishNone(*uri);
      }
      if (!text) return;
      Document& d = it == docs_.end() ? docs_[*uri] : it->second;
      d.state.uri = *uri;
      d.version = VersionOf(*doc);
      Update(d, std::move(*text));
    } else if (method == "textDocument/didClose") {
      if (!uri) return;
      docs_.erase(*uri);
      PublishNone(*uri);
    }
  }

  void PublishNone(const std::string& uri) {
    Send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
  }

  // The text after a didChange's changes, in order: a change with a range
  // replaces that range (incremental synchronisation), one without holds
  // the whole text. nullopt when a change has no text, or a ranged change
  // comes for a document that is not open. Each ranged change moves the
  // text after it; `tooMuch` is set, and nothing changed, when they would
  // move more than kMaxEditBytes in all (many changes to a huge text).
  static std::optional<std::string> Changed(const Document* d, const json& changes, bool& tooMuch) {
    std::optional<Text> text;
    if (d && d->state.now) text.emplace(d->state.now->text.str());
    size_t moved = 0;
    for (const json& change : changes) {
      const std::string* with = StringField(change, "text");
      if (!with) return std::nullopt;
      const json* range = Field(change, "range");
      if (!range) {
        text.emplace(*with);
        continue;
      }
      std::optional<Range> r = RangeOfJson(*range);
      if (!text || !r) return std::nullopt;
      moved += text->str().size() + with->size();
      if (moved > kMaxEditBytes) {
        tooMuch = true;
        return std::nullopt;
      }
      text->Edit(*r, *with);
    }
    if (!text) return std::nullopt;
    return text->str();
  }

  static std::optional<Range> RangeOfJson(const json& range) {
    auto position = [](const json* p) -> std::optional<Position> {
      if (!p) return std::nullopt;
      const json* line = Field(*p, "line");
      const json* character = Field(*p, "character");
      if (!line || !character || !line->is_number_integer() || !character->is_number_integer()) return std::nullopt;
      return Position{line->get<int64_t>(), character->get<int64_t>()};
    };
    std::optional<Position> start = position(Field(range, "start")), end = position(Field(range, "end"));
    if (!start || !end) return std::nullopt;
    return Range{*start, *end};
  }

  // Analyses the document's new text, once for every request until the
  // next change, and publishes its diagnostics.
  void Update(Document& d, std::string text) {
    d.state.now = Build(std::move(text), FolderOfUri(d.state.uri), &d.reads, io_.pathAllowed);
    if (d.state.now->parsed) d.state.lastParsed = d.state.now;
    Publish(d.state.uri, d);
  }

  void Publish(const std::string& uri, const Document& d) {
    const Analysis& a = *d.state.now;
    json list = json::array();
    std::vector<Diagnostic> diags = a.diagnostics;
    Cap(diags);
    for (const Diagnostic& diag : diags) {
      Range range = diag.pos.line != 0 ? a.text.RangeOf(diag.pos) : a.text.LineRange(diag.line);
      list.push_back(
          {{"range", RangeJson(range)}, {"severity", diag.severity}, {"source", "ZVR-CLI"}, {"message", diag.message}});
    }
    json params = {{"uri", uri}, {"diagnostics", std::move(list)}};
    if (d.version) params["version"] = *d.version;
    Send({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", std::move(params)}});
  }

  const Io& io_;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool writeFailed_ = false;
  ClientCaps caps_;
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
