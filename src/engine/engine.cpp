// zvr::Engine: a session, the front end and the interpreter behind the
// public header. A host of the engine like the command line, with output
// and reports kept as data.
#include <unistd.h>

#include <zivran/zivran.h>
#include <cerrno>
#include <exception>
#include <map>
#include <string>

#include "core/cache_file.h"
#include "core/errors.h"
#include "core/session.h"
#include "engine/front.h"
#include "engine/locate.h"
#include "expr/expr.h"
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

// Output handed to the host's function as it is printed.
class SinkOutput final : public Output {
 public:
  explicit SinkOutput(const std::function<void(std::string_view)>& sink) : sink_(sink) {}
  void Flush() override {}

 protected:
  void Put(std::string_view s) override { sink_(s); }

 private:
  const std::function<void(std::string_view)>& sink_;
};

class FileCache : public CacheSink {
 public:
  explicit FileCache(const std::string& folder) : folder_(folder) {}
  // The command line's signal handlers are not the engine's to use.
  void Tokens(const std::vector<Token>& tokens) override { WriteTokensFile(tokens, folder_, false); }
  void Tokens(const TokenRun& tokens) override { WriteTokensFile(tokens, folder_, false); }
  void Tree(const NodeList& tree) override { WriteAstFile(tree, folder_, false); }

 private:
  json::CacheFolder folder_;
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

// The text of an expression entry: its lines joined, each without a "//"
// comment (one outside double quotes), and without the ";" that may end
// it.
std::string ExpressionText(std::string_view entry) {
  std::string text;
  bool quoted = false, comment = false;
  for (size_t i = 0; i < entry.size(); ++i) {
    char c = entry[i];
    if (c == '\n' || c == '\r') {
      quoted = comment = false;
      text += ' ';
    } else if (!comment && !quoted && c == '/' && i + 1 < entry.size() && entry[i + 1] == '/') {
      comment = true;
    } else if (!comment) {
      if (c == '"') quoted = !quoted;
      text += c;
    }
  }
  text = std::string(TrimSpaceUtf8(text));
  if (text.ends_with(';')) text.pop_back();
  return std::string(TrimSpaceUtf8(text));
}

}  // namespace

struct Engine::Impl {
  EngineOptions options;
  Session session;
  // The last text Incomplete found open, and why: a longer text that only
  // adds lines that cannot close it is open too.
  std::string openText;
  Warnings::Open openWhy = Warnings::Open::None;
  FdOutput stdoutOutput;
  SinkOutput sinkOutput{options.output};
  std::vector<std::string> order;            // names in order of first declaration
  std::map<std::string, std::string> types;  // the types of their latest declarations

  // Only declarations that stored a value count: a run that ends early,
  // or a block that does not run, declares nothing after that point.
  void NoteDeclarations(const NodeList& tree) {
    DeclarationsRun(session, tree, [&](const std::string& name, const std::string& type) {
      auto [it, added] = types.insert_or_assign(name, type == "ord" ? "order" : type);
      if (added) order.push_back(name);
    });
  }

  void Report(const ErrorReport& e, Result& r, std::string_view source) {
    r.status = e.status;
    Diagnostic d;
    d.line = Clamp(e.line);
    if (std::optional<SourcePos> at = LocateReport(LineIndex(source), e)) {
      d.line = Clamp(at->line);
      d.column = Clamp(at->column);
      d.length = Clamp(at->length);
    }
    d.code = CodeOf(e);
    d.message = e.Summary();
    r.diagnostics.push_back(std::move(d));
    DrawnReport drawn = Draw(e, *session.palette);
    if (!drawn.out.empty()) session.Write(drawn.out);
  }

  // Where a call's output goes: the host's function, `captured`, or
  // standard output.
  Output* Sink(StringOutput& captured) {
    if (options.output) return &sinkOutput;
    return options.capture_output ? static_cast<Output*>(&captured) : &stdoutOutput;
  }

  // Reports a write failure of standard output as the call's failure.
  void Finish(Result& r) {
    if (!options.output && !options.capture_output) {
      stdoutOutput.Flush();
      if (stdoutOutput.TakeFailure()) {
        r.status = 2;
        r.diagnostics.push_back({0, 0, 0, Severity::Error, "fatal", "standard output could not be written"});
      }
    }
    session.out = nullptr;
  }

  Result Do(std::string_view source, bool run) {
    Result r;
    Session& s = session;
    s.interrupted.store(false, std::memory_order_relaxed);
    StringOutput captured(&r.output);
    s.out = Sink(captured);
    // A check changes nothing, and an entry that fails before it runs
    // leaves the session as it was.
    VarTable validatorBefore = s.ValidatorVariables;
    WrittenFiles writtenBefore = s.written;
    FileCache cache(options.cache_dir);
    FrontOptions fo;
    if (run && !options.cache_dir.empty()) fo.cache = &cache;
    try {
      Compiled c = CompileScript(source, s, fo);
      for (const Warning& w : c.warnings)
        r.diagnostics.push_back(
            {Clamp(w.line), Clamp(w.column), Clamp(w.length), Severity::Warning, "warning", w.text});
      if (!c.ok() || !run) {
        s.ValidatorVariables = std::move(validatorBefore);
        s.written = std::move(writtenBefore);
        if (!c.ok()) Report(*c.error, r, source);
      } else {
        try {
          ++s.runs;
          RunTree(s, c.tree);
          NoteDeclarations(c.tree);
        } catch (const ErrorReport& e) {
          NoteDeclarations(c.tree);
          // What ran is kept; what the validator recorded for statements
          // that never ran is not: the names the run made stand for
          // themselves.
          s.ValidatorVariables = std::move(validatorBefore);
          for (const auto& [name, value] : s.InterpreterVariables)
            if (!s.ValidatorVariables.contains(name)) s.ValidatorVariables.emplace(name, value);
          Report(e, r, source);
        }
      }
    } catch (const std::exception& e) {
      // Out of memory on a huge text or list: the engine stays usable.
      r.status = 2;
      r.diagnostics.push_back({0, 0, 0, Severity::Error, "fatal", std::string("fatal error: ") + e.what()});
    }
    Finish(r);
    return r;
  }

  std::optional<Result> Evaluate(std::string_view entry) {
    Session& s = session;
    FrontOptions fo;
    fo.validate = false;
    try {
      Compiled c = CompileScript(entry, s, fo);
      if (!c.ok() || c.incomplete() || !c.tree.empty()) return std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;  // out of memory: a run of the entry will say so
    }
    std::string text = ExpressionText(entry);
    if (text.empty() || !expr::IsExpression(text)) return std::nullopt;
    Result r;
    StringOutput captured(&r.output);
    s.out = Sink(captured);
    try {
      expr::Result v = expr::Evaluate(text, s.InterpreterVariables);
      if (v.ok) {
        // As output prints a variable's value.
        if (v.value.isNil()) {
          s.WriteStyled(Cat(MagentaNull(), "\n"));
        } else {
          s.Write(TextForm(v.value) + "\n");
        }
      } else {
        // As the check of a condition shows a refusal.
        Styled shown = NullCheck(Value::Str(std::move(v.error)), true);
        ErrorReport e;
        e.status = 1;
        e.kind = ReportKind::Message;
        e.line = 1;
        e.message = shown.text;
        e.drawn = Cat(Style::Red, shown, Style::Reset, "\n");
        e.token = text;  // the expression the evaluator refused
        Report(e, r, entry);
      }
    } catch (const std::exception& e) {
      r.status = 2;
      r.diagnostics.push_back({0, 0, 0, Severity::Error, "fatal", std::string("fatal error: ") + e.what()});
    }
    Finish(r);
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
  s.confinement.pathAllowed = impl_->options.path_allowed;
  s.confinement.beforeStatement = impl_->options.before_statement;
}

Engine::~Engine() = default;

Result Engine::Run(std::string_view source, std::string_view) { return impl_->Do(source, true); }

Result Engine::Check(std::string_view source, std::string_view) { return impl_->Do(source, false); }

bool Engine::Incomplete(std::string_view source) {
  Impl& i = *impl_;
  // An entry typed line by line is checked at every line; a long open
  // block would cost a whole check of all its lines each time.
  if (i.openWhy != Warnings::Open::None && source.size() > i.openText.size() && source.starts_with(i.openText) &&
      StaysOpen(i.openWhy, source.substr(i.openText.size()))) {
    i.openText.append(source.substr(i.openText.size()));
    return true;
  }
  FrontOptions fo;
  fo.validate = false;
  try {
    Compiled c = CompileScript(source, i.session, fo);
    i.openWhy = c.open;
    i.openText = c.incomplete() ? std::string(source) : std::string();
    return c.incomplete();
  } catch (const std::exception&) {
    i.openWhy = Warnings::Open::None;
    return false;  // out of memory: the run will say so
  }
}

std::optional<Result> Engine::Evaluate(std::string_view entry) { return impl_->Evaluate(entry); }

void Engine::Interrupt() { impl_->session.Interrupt(); }

std::vector<Variable> Engine::Variables() const {
  std::vector<Variable> vars;
  const Session& s = impl_->session;
  for (const std::string& name : impl_->order) {
    const Value* v = Lookup(s.InterpreterVariables, name);
    if (!v) continue;
    // A name that holds nothing prints as null, and has no type.
    if (v->isNil())
      vars.push_back({name, "", "null"});
    else
      vars.push_back({name, impl_->types.at(name), TextForm(*v)});
  }
  return vars;
}

void Engine::Reset() {
  impl_->session.Clear();
  impl_->order.clear();
  impl_->types.clear();
}

}  // namespace zvr
