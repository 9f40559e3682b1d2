// The interactive session without its terminal: lines gather into entries,
// and each complete entry is run in one engine whose variables live on (a
// statement entry), evaluated (an expression entry) or obeyed (a dot
// command). The terminal, the non-terminal reader and the fuzzer feed it
// lines; it prints through the two functions it is given.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <zivran/zivran.h>

namespace zvr::repl {

// Where the session's text goes: what an entry prints, boxes included, to
// `out`; warnings and messages about the session itself to `err`.
struct Io {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
};

struct Settings {
  bool colour = true;
  mode_t umask = 022;
  // Confinement for hosts that feed untrusted entries (the fuzzer): see
  // zvr::EngineOptions. Dot commands that name files refuse what
  // path_allowed refuses.
  bool (*path_allowed)(std::string_view path) = nullptr;
  void (*before_statement)() = nullptr;
};

// What a line did.
struct Fed {
  enum Kind {
    Nothing,  // an empty line at the first prompt
    Open,     // the entry goes on: more lines are needed
    Done,     // an entry or a dot command finished
    Exit,     // .exit
  } kind = Nothing;
  std::string entry;  // with Done and Exit: the entry's text, as history keeps it
};

class Repl {
 public:
  Repl(Io io, const Settings& settings);

  // Adds one line, without its line end.
  Fed Feed(std::string_view line);
  // Whether an entry is being gathered (the prompt is then "...> ").
  bool Open() const { return !entry_.empty(); }
  // Forgets the entry being gathered (Ctrl-C at the prompt).
  void Drop() { entry_.clear(); }
  // The input has ended: an entry still open is dropped with a one-line
  // message and counts as failed. Returns whether one was open.
  bool EndInput();

  // Whether any entry failed (an error, an environment failure, an entry
  // left open at the end of the input).
  bool Failed() const { return failed_; }
  // The names of the session's variables, in order of first declaration.
  std::vector<std::string> Names() const;
  // The engine, for a host's interrupt.
  Engine& engine() { return engine_; }
  // The statement entries that .save would write, in order.
  const std::vector<std::string>& Saved() const { return saved_; }

 private:
  void RunEntry(const std::string& text);
  Fed::Kind Command(std::string_view line);
  // Shows what a run left besides its output: warnings, and the messages
  // of environment failures and interrupts. Returns whether it succeeded.
  bool Show(const Result& r);
  void Fail(std::string_view message);
  bool Allows(const std::string& path) const;

  Io io_;
  Settings settings_;
  Engine engine_;
  std::string entry_;               // the entry being gathered, each line ended by "\n"
  std::vector<std::string> saved_;  // successful statement entries since .reset
  bool failed_ = false;
};

// The text of .help.
extern const std::string_view kHelpText;

}  // namespace zvr::repl
