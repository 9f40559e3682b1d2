/*
 * Runs a session's entries against one engine. `Feed` collects lines in `entry_` until the engine
 * no longer finds the text incomplete. `RunEntry` then tries the text as an expression first and
 * only otherwise runs it as statements. A line starting with "." at the first prompt goes to
 * `Command` instead. Successful statement entries and loaded scripts are appended to `saved_` for
 * .save. `Show` and `Fail` report to the err sink and set `failed_`, which .reset leaves as it is.
 */
#include "repl/entries.h"

#include <string>

#include "repl/files.h"

namespace zvr::repl {

const std::string_view kHelpText =
    "Type a statement to run it, or an expression (x * 2, x > 3) to see its value.\n"
    "A line that leaves a block, a text block or a statement open goes on at the\n"
    "\"...>\" prompt; the lines then run as one entry.\n"
    "  .help        this text\n"
    "  .vars        the variables, one a line: NAME: TYPE = VALUE\n"
    "  .reset       forget every variable and the entries to save\n"
    "  .load FILE   run a script file in this session\n"
    "  .save FILE   write the statement entries since .reset as a script\n"
    "  .exit        leave (Ctrl-D on an empty line too)\n"
    "Ctrl-C drops the line being typed, or stops the entry that is running.\n";

namespace {

EngineOptions OptionsFor(const Io& io, const Settings& s) {
  EngineOptions o;
  o.colour = s.colour;
  o.umask = s.umask;
  o.output = io.out;
  o.path_allowed = s.path_allowed;
  o.before_statement = s.before_statement;
  // No cache files, and no key wait after the binary-file warning.
  o.cache_dir.clear();
  o.key_wait = nullptr;
  return o;
}

// A trailing '\r' is stripped as well, so a line from a file with CRLF ends still names a dot
// command or its file exactly.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A file name as typed after a dot command, double quotes around it
// dropped.
std::string Argument(std::string_view rest) {
  rest = Trimmed(rest);
  // Quotes are dropped only when one stands at each end: `.load "my file"` gives `my file`, while
  // a lone leading quote stays part of the name.
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
  return std::string(rest);
}

// A saved entry stands somewhere in the middle of the saved script, where
// a "#!" line would be no comment: it becomes one.
std::string AsSaved(std::string text) {
  // "#!/x" is kept as "//#!/x"; the header comment above says this makes it a comment.
  if (text.starts_with("#!")) text.insert(0, "//");
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

}  // namespace

Repl::Repl(Io io, const Settings& settings)
    : io_(std::move(io)), settings_(settings), engine_(OptionsFor(io_, settings)) {}

Fed Repl::Feed(std::string_view line) {
  Fed fed;
  // Dot commands and blank-line skipping apply only when no entry is open; inside an open entry
  // every line, blank or dotted, becomes part of the text.
  if (entry_.empty()) {
    std::string_view t = Trimmed(line);
    if (t.empty()) return fed;
    if (t.front() == '.') {
      fed.kind = Command(t);
      fed.entry = std::string(t);
      return fed;
    }
  }
  // Each line is ended with '\n', so `Incomplete` and the run see the same line structure a script
  // file would have.
  entry_.append(line);
  entry_ += '\n';
  if (engine_.Incomplete(entry_)) {
    fed.kind = Fed::Open;
    return fed;
  }
  std::string text = std::move(entry_);
  entry_.clear();
  RunEntry(text);
  // Removes the last '\n', which is always there after the appends above, so history gets "…}"
  // rather than "…}\n".
  text.pop_back();
  fed.kind = Fed::Done;
  fed.entry = std::move(text);
  return fed;
}

bool Repl::EndInput() {
  if (entry_.empty()) return false;
  entry_.clear();
  Fail("incomplete entry dropped: the input ended before it was complete\n");
  return true;
}

std::vector<std::string> Repl::Names() const {
  std::vector<std::string> names;
  for (const Variable& v : engine_.Variables()) names.push_back(v.name);
  return names;
}

void Repl::RunEntry(const std::string& text) {
  // An expression entry prints its value and is not kept for .save; only text that is not an
  // expression reaches `Run`.
  if (std::optional<Result> r = engine_.Evaluate(text)) {
    Show(*r);  // an expression entry is not saved
    return;
  }
  Result r = engine_.Run(text, "entry");
  // Only an entry whose run ended with status 0 is kept, so .save never writes an entry that
  // failed.
  if (Show(r)) saved_.push_back(AsSaved(text));
}

bool Repl::Show(const Result& r) {
  for (const Diagnostic& d : r.diagnostics) {
    // Only warnings and the codes "fatal" and "interrupted" are written here; the tests find other
    // errors, such as VariableNotFound, in `out`.
    if (d.severity == Severity::Warning) {
      io_.err("warning: line " + std::to_string(d.line) + ": " + d.message + "\n");
    } else if (d.code == "fatal" || d.code == "interrupted") {
      // Boxes and the evaluator's messages are part of the output.
      io_.err(d.message + (d.message.ends_with('\n') ? "" : "\n"));
    }
  }
  if (r.status != 0) failed_ = true;
  return r.status == 0;
}

void Repl::Fail(std::string_view message) {
  io_.err(message);
  failed_ = true;
}

bool Repl::Allows(const std::string& path) const {
  // A null `path_allowed` means no confinement: every path is allowed.
  return settings_.path_allowed == nullptr || settings_.path_allowed(path);
}

Fed::Kind Repl::Command(std::string_view line) {
  // The name runs up to the first blank or tab, and the rest is the argument: ".load  \"a b\""
  // gives name ".load" and argument "a b".
  size_t blank = line.find_first_of(" \t");
  std::string_view name = line.substr(0, blank);
  std::string arg = blank == std::string_view::npos ? "" : Argument(line.substr(blank));
  bool takesFile = name == ".load" || name == ".save";
  if (takesFile && arg.empty()) {
    Fail("usage: " + std::string(name) + " FILE\n");
    return Fed::Done;
  }
  if (!takesFile && !arg.empty()) {
    Fail(std::string(name) + " takes no argument\n");
    return Fed::Done;
  }
  // The path check comes before the dispatch, so neither .load nor .save opens a refused path.
  if (takesFile && !Allows(arg)) {
    Fail(std::string(name) + " " + arg + ": not allowed here\n");
    return Fed::Done;
  }
  if (name == ".exit") return Fed::Exit;
  if (name == ".help") {
    io_.out(kHelpText);
  } else if (name == ".vars") {
    std::string list;
    for (const Variable& v : engine_.Variables()) list += v.name + ": " + v.type + " = " + v.value + "\n";
    io_.out(list);
  } else if (name == ".reset") {
    engine_.Reset();
    saved_.clear();
  } else if (name == ".load") {
    std::string text, error;
    // A loaded script that runs with status 0 is kept whole as one saved entry, with its "#!" line
    // turned into a comment.
    if (!LoadText(arg, text, error)) {
      Fail(error + "\n");
    } else if (Show(engine_.Run(text, arg))) {
      saved_.push_back(AsSaved(std::move(text)));
    }
  } else if (name == ".save") {
    std::string script, error;
    for (const std::string& e : saved_) script += e;
    // With mode 0666 and the default umask 022 the saved script gets 0644, as
    // SaveWritesAScriptThatRunReproduces checks.
    if (!SaveText(arg, script, 0666, settings_.umask, error)) Fail(error + "\n");
  } else {
    Fail("unknown command " + std::string(name) + " (.help lists the commands)\n");
  }
  return Fed::Done;
}

}  // namespace zvr::repl
