// zvr::Engine: a session, the front end and the interpreter behind the
// public header. A host of the engine like the command line, with output
// and reports kept as data.
#include <unistd.h>

#include <zivran/zivran.h>
#include <cerrno>
#include <exception>
#include <map>
#include <string>

#include "core/errors.h"
#include "core/session.h"
#include "engine/front.h"
#include "interpreter/interpreter.h"

namespace zvr {
namespace {

// Standard output written directly (an engine has no signal-safe buffer
// of the command line's; it writes what it has at every flush).
class FdOutput final : public Output {
 public:
  void Flush() override {
    std::string_view rest = buf_;
    while (!rest.empty()) {
      ssize_t n = ::write(1, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        break;
      }
      rest.remove_prefix(static_cast<size_t>(n));
    }
    buf_.clear();
  }
  // Whether any output could not be written; cleared by the call.
 protected:
  void Put(std::string_view s) override {
    buf_.append(s);
    if (buf_.size() >= (64 << 10)) Flush();
  }

 public:
  bool TakeFailure() {
    bool f = failed_;
    failed_ = false;
    return f;
  }

 private:
  std::string buf_;
  bool failed_ = false;
};

class FileCache : public CacheSink {
 public:
  explicit FileCache(const std::string& folder) : folder_(folder) {}
  void Tokens(const std::vector<Token>& tokens) override { WriteTokensFile(tokens, folder_); }
  void Tree(const NodeList& tree) override { WriteAstFile(tree, folder_); }

 private:
  const std::string& folder_;
};

std::string CodeOf(const ErrorReport& e) {
  switch (e.kind) {
    case ReportKind::Box: return e.box ? e.box->Name : "error";
    case ReportKind::Message: return "evaluator";
    case ReportKind::Fatal: return "fatal";
    case ReportKind::Interrupted: return "interrupted";
  }
  return "error";
}

int Clamp(int64_t v) { return v < 0 || v > INT32_MAX ? 0 : static_cast<int>(v); }

// The declared type of every name a tree declares, in order of first
// declaration (block bodies in place).
void NoteDeclarations(const NodeList& nodes, std::vector<std::string>& order, std::map<std::string, std::string>& types,
                      int depth = 0) {
  if (depth > kMaxNesting) return;
  for (const Node& n : nodes) {
    const std::string* name = nullptr;
    std::string type;
    if (const DeclNode* d = n.decl()) {
      name = &d->var_name;
      type = d->var_type == "ord" ? "order" : d->var_type;
    } else if (const LogicNode* l = n.logic()) {
      if (l->sub_type == "repeat" && l->iterator_var.isStr()) {
        std::string it(TrimSpaceUtf8(l->iterator_var.str()));
        if (!types.contains(it)) order.push_back(it);
        types[it] = "int";
      }
      NoteDeclarations(l->body, order, types, depth + 1);
      continue;
    } else {
      continue;
    }
    if (!types.contains(*name)) order.push_back(*name);
    types[*name] = type;
  }
}

}  // namespace

struct Engine::Impl {
  EngineOptions options;
  Session session;
  FdOutput stdoutOutput;
  std::vector<std::string> order;            // names in order of first declaration
  std::map<std::string, std::string> types;  // their declared types

  void Report(const ErrorReport& e, Result& r) {
    r.status = e.status;
    Diagnostic d;
    d.line = Clamp(e.line);
    d.code = CodeOf(e);
    d.message = e.Summary();
    r.diagnostics.push_back(std::move(d));
    DrawnReport drawn = Draw(e, *session.palette);
    if (!drawn.out.empty()) session.Write(drawn.out);
  }

  Result Do(std::string_view source, bool run) {
    Result r;
    Session& s = session;
    s.interrupted.store(false, std::memory_order_relaxed);
    StringOutput captured(&r.output);
    s.out = options.capture_output ? static_cast<Output*>(&captured) : &stdoutOutput;
    // A check changes nothing, and an entry that fails before it runs
    // leaves the session as it was.
    VarTable validatorBefore = s.ValidatorVariables;
    WrittenFiles writtenBefore = s.written;
    FileCache cache(options.cache_dir);
    FrontOptions fo;
    if (run && !options.cache_dir.empty()) fo.cache = &cache;
    try {
      Compiled c = Compile(source, s, fo);
      for (const Warning& w : c.warnings)
        r.diagnostics.push_back({Clamp(w.line), Clamp(w.column), 0, Severity::Warning, "warning", w.text});
      if (!c.ok() || !run) {
        s.ValidatorVariables = std::move(validatorBefore);
        s.written = std::move(writtenBefore);
        if (!c.ok()) Report(*c.error, r);
      } else {
        NoteDeclarations(c.tree, order, types);
        try {
          ++s.runs;
          RunTree(s, c.tree);
        } catch (const ErrorReport& e) {
          // What ran is kept; what the validator recorded for statements
          // that never ran is not: the names the run made stand for
          // themselves.
          s.ValidatorVariables = std::move(validatorBefore);
          for (const auto& [name, value] : s.InterpreterVariables)
            if (!s.ValidatorVariables.contains(name)) s.ValidatorVariables.emplace(name, value);
          Report(e, r);
        }
      }
    } catch (const std::exception& e) {
      // Out of memory on a huge text or list: the engine stays usable.
      r.status = 2;
      r.diagnostics.push_back({0, 0, 0, Severity::Error, "fatal", std::string("fatal error: ") + e.what()});
    }
    if (!options.capture_output) {
      stdoutOutput.Flush();
      if (stdoutOutput.TakeFailure()) {
        r.status = 2;
        r.diagnostics.push_back({0, 0, 0, Severity::Error, "fatal", "standard output could not be written"});
      }
    }
    s.out = nullptr;
    return r;
  }
};

Engine::Engine(EngineOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  Session& s = impl_->session;
  s.confinement.baseDir = impl_->options.base_dir;
  s.palette = &PaletteFor(impl_->options.colour);
  s.umask = impl_->options.umask;
  s.keyWait = impl_->options.key_wait;
}

Engine::~Engine() = default;

Result Engine::Run(std::string_view source, std::string_view) { return impl_->Do(source, true); }

Result Engine::Check(std::string_view source, std::string_view) { return impl_->Do(source, false); }

void Engine::Interrupt() { impl_->session.Interrupt(); }

std::vector<Variable> Engine::Variables() const {
  std::vector<Variable> vars;
  const Session& s = impl_->session;
  for (const std::string& name : impl_->order) {
    const Value* v = Lookup(s.InterpreterVariables, name);
    if (!v) continue;
    std::string type = impl_->types.at(name);
    vars.push_back({name, type, v->isNil() ? "null" : TextForm(*v)});
  }
  return vars;
}

void Engine::Reset() {
  impl_->session.Clear();
  impl_->order.clear();
  impl_->types.clear();
}

}  // namespace zvr
