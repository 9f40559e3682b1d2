/*
 * Defines the command table of the program's command line and the dispatcher that runs it. Main
 * stores the host setup in a file-level variable that the run, check, fmt and repl actions read,
 * then Dispatch picks a command from the first word and walks the rest for -h/--help, the
 * command's own flags and "--". It then checks the argument count and calls the action. Help,
 * usage and the Commands() list are all built from the one table, so its order is the order users
 * see. An ErrorReport thrown from an action is printed by ShowReport; other exceptions, and output
 * that could not be written, end with status 2.
 */
#include "cli/commands.h"

#include <algorithm>
#include <array>
#include <exception>

#include "core/errors.h"
#include "core/output.h"
#include "core/value.h"
#include "expr/expr.h"
#include "lsp/lsp.h"
#include "repl/repl.h"

namespace zvr::cli {
namespace {

// How main started the program; set by Main before any command runs.
HostSetup setup;

// Root action, reached when no command word is given. Dispatch rejects any leftover plain word for
// the root before calling it, so this only runs with an empty argument list.
int Welcome(const std::vector<std::string>&) {
  out::Write("Welcome to ZVR-CLI! Use --help for usage info\n");
  return 0;
}

// Five lines of block letters spelling ZVR-CLI, centred in 59 columns.
// clang-format off
constexpr std::array<std::string_view, 5> kArt = {
    "#####  #   #  ####          ####  #      #####",
    "   #   #   #  #   #        #      #        #  ",
    "  #    #   #  ####  #####  #      #        #  ",
    " #      # #   #  #         #      #        #  ",
    "#####    #    #   #         ####  #####  #####",
};
// clang-format on
constexpr size_t kBannerWidth = 59;

// Each art row gets half the spare width, rounded down, as spaces on the left and the rest on the
// right, up to 59 columns: a 46-character row gets 6 spaces before and 7 after. The widths use
// unsigned subtraction, so every art row must be at most 59 characters.
int Version(const std::vector<std::string>&) {
  std::string s = "\n";
  for (std::string_view line : kArt) {
    size_t left = (kBannerWidth - line.size()) / 2;
    std::string row(left, ' ');
    row += line;
    row.append(kBannerWidth - row.size(), ' ');
    s += row + "\n";
  }
  // A full-width blank row, then an empty line, then the text block; cli_test checks this layout
  // line by line, including the trailing tabs of the version line.
  s += std::string(kBannerWidth, ' ') + "\n";
  s += "\n";
  s += "\t\t\t-----------\n";
  s += "\t\tVersion: v0.8\t\t\t\t\t\t\t\t\t\n";
  s += "\t\tCodename: Ember\n";
  s += "\t\tDeveloper: The ZVR-CLI developers\n";
  out::Write(s);
  return 0;
}

// args[0] exists because run and check both have exactArgs 1 and Dispatch checks the count before
// calling. RunScript gets true here and false for check, whose help text says it runs none of the
// statements.
int Run(const std::vector<std::string>& args) { return RunScript(args[0], true, setup); }

int CheckCommand(const std::vector<std::string>& args) { return RunScript(args[0], false, setup); }

// Declared ahead because Fmt needs its own usage text, and both functions read kCommands, which is
// defined further down.
std::string UsageText(const Command& c);
const Command* Find(std::string_view name);

// The usage text is looked up by name each call; Find cannot return null here since "fmt" is in
// kCommands.
int Fmt(const std::vector<std::string>& args) { return FmtCommand(args, setup, UsageText(*Find("fmt"))); }

int Lsp(const std::vector<std::string>&) {
  // Buffered output is written out before the server takes over standard input and output, so
  // earlier text goes out ahead of the protocol stream.
  out::Flush();
  return lsp::ServeStdio();
}

int Repl(const std::vector<std::string>&) {
  repl::Options o;
  o.colour = setup.colour;
  o.umask = setup.umask;
  // kVersionLine ends in the newline Dispatch prints with it; the repl gets the line without that
  // last character.
  o.versionLine = kVersionLine.substr(0, kVersionLine.size() - 1);
  return repl::RunSession(o);
}

// Evaluates the fixed expression i == 2 with i bound to integer 0 and prints the result through
// Sprintln; if evaluation fails, its error text is printed and the status is 1.
int Test(const std::vector<std::string>&) {
  VarTable table;
  table.emplace("i", Value::Int(0));
  expr::Result r = expr::Evaluate("i == 2", table);
  if (!r.ok) {
    out::Write(r.error + "\n");
    return 1;
  }
  out::Write(Sprintln(r.value));
  return 0;
}

int Completion(const std::vector<std::string>& args);
int Help(const std::vector<std::string>& args);

// exactArgs -1 allows any count here, but Dispatch reports any plain word left for the root as an
// unknown command.
const Command kRoot{kRootName, "Run and manage Zivran scripts from the terminal",
                    "ZVR-CLI gives you tools to run, validate, and interact with Zivran files directly from the "
                    "terminal. You can control ZESK behavior, inspect file structure, and customize script "
                    "execution with ease.",
                    -1, Welcome};

// Kept sorted by name, because help and Commands() list the entries in table order. Each entry
// gives the use text (its leading word is what name() returns), short and long help, exactArgs (-1
// for any count), the action, then an optional alias and an optional list of flags with their
// help.
const Command kCommands[] = {
    {"check [filename].zvr", "Check your Zivran files without running them",
     "Check reads, parses and validates a Zivran file exactly as run does, and runs none of its statements: no "
     "file is written, appended to or deleted. A valid script prints nothing and ends with status 0; for an "
     "invalid one the error report of run is printed and the status is 1.",
     1, CheckCommand, "validate"},
    {"completion [bash|zsh|fish|powershell]", "Generate the autocompletion script for the specified shell",
     "Generate the autocompletion script for ZVR-CLI for the specified shell.\nSee each sub-command's help "
     "for details on how to use the generated script.",
     -1, Completion},
    {"fmt [filename].zvr...",
     "Format your Zivran files",
     "Fmt lays a Zivran file out in the one standard layout: four spaces per block level, one statement per "
     "line ending in \";\", one space around operators and after commas, \"{\" on the line of its if, while or "
     "repeat and \"}\" on a line of its own. Comments, text blocks and the words as you wrote them stay as they "
     "are, and the formatted script does exactly what the original does.\nWithout a flag it prints the "
     "formatted file (\"-\": standard input). A file the program cannot read as a script is not formatted: "
     "fmt prints the error report of check and ends with its status.",
     -1,
     Fmt,
     "",
     {{"-w", "write the result back to each file that changes (an unchanged file is not touched)"},
      {"--check", "print the names of the files that would change; exit status 1 if any would"}}},
    {"help [command]", "Help about any command",
     "Help provides help for any command in the application.\nSimply type ./ZVR-CLI help [path to command] for "
     "full details.",
     -1, Help},
    {"lsp", "Start the language server for editors",
     "Start the language server: the Language Server Protocol over standard input and output, for an editor "
     "to start.\nIt reports the first error the lexer, parser or validator finds in each open script as you "
     "type,\nwithout running the script or writing any file.",
     0, Lsp},
    {"repl", "Start an interactive session",
     "Repl reads Zivran statements and expressions one entry at a time and runs each at once, in one session "
     "whose variables live on: an expression such as x * 2 prints its value, and a line that leaves a block "
     "open goes on at the next prompt.\nType .help at the prompt for its commands (.vars, .reset, .load, "
     ".save, .exit). In a terminal lines are edited with history and Tab completion; from a file or a pipe the "
     "entries run without prompts, and the exit status is 1 when any of them failed.",
     0, Repl},
    {"run [filename].zvr", "Execute your Zivran files", "", 1, Run},
    {"test", "Test stuff", "", -1, Test},
    {"version", "See version info", "", -1, Version},
};

// Matches the name or the alias, so "validate" finds check. The non-empty test keeps an empty
// argument, such as help "", from matching an entry that has no alias.
const Command* Find(std::string_view name) {
  for (const Command& c : kCommands)
    if (c.name() == name || (!c.alias.empty() && c.alias == name)) return &c;
  return nullptr;
}

// For the root, names are padded to 10 columns and followed by two spaces, so "check" is followed
// by 7 spaces; a name of 10 or more keeps its length. A long flag is indented six spaces so it
// lines up past a short flag's "-x, " column. Each flag is padded to at least 15 columns with two
// spaces at minimum: "  -w" and "      --check" both start their help at column 15.
std::string UsageText(const Command& c) {
  std::string s = "Usage:\n";
  if (&c == &kRoot) {
    s += "  " + std::string(kRootName) + " [flags]\n";
    s += "  " + std::string(kRootName) + " [command]\n\n";
    s += "Available Commands:\n";
    for (const Command& sub : kCommands) {
      std::string n(sub.name());
      n.resize(std::max<size_t>(n.size(), 10), ' ');
      s += "  " + n + "  " + std::string(sub.shortText) + "\n";
    }
    s += "\nFlags:\n  -h, --help      help for " + std::string(kRootName) + "\n";
    s += "  -V, --version   version for " + std::string(kRootName) + "\n\n";
    s += "Use \"" + std::string(kRootName) + " [command] --help\" for more information about a command.\n";
    return s;
  }
  s += "  " + std::string(kRootName) + " " + std::string(c.use) + " [flags]\n\n";
  if (!c.alias.empty()) s += "Aliases: " + std::string(c.name()) + ", " + std::string(c.alias) + "\n\n";
  s += "Flags:\n";
  for (const auto& [flag, help] : c.flags) {
    std::string f = (flag.starts_with("--") ? "      " : "  ") + std::string(flag);
    f.resize(std::max<size_t>(f.size() + 2, 15), ' ');
    s += f + std::string(help) + "\n";
  }
  // Every command's flag list ends with -h/--help, after its own flags.
  s += "  -h, --help   help for " + std::string(c.name()) + "\n";
  return s;
}

void PrintHelp(const Command& c) {
  // Falls back to the short text when the long text is empty, as it is for run, test and version.
  std::string_view text = c.longText.empty() ? c.shortText : c.longText;
  out::Write(std::string(text) + "\n\n" + UsageText(c));
}

// The parser's report on standard error, then the error text again on
// standard output; a failure, so exit status 1.
int Report(const std::string& message, const std::string& tail) {
  // tail is the usage hint or the full usage text, written to standard error only and after the
  // message.
  out::WriteErr("Error: " + message + "\n" + tail);
  out::Write(message + "\n");
  return 1;
}

// Only the first argument is looked at. An unknown topic still ends with status 0, printing the
// root usage after the message; an alias resolves through Find, so "help validate" prints check's
// text.
int Help(const std::vector<std::string>& args) {
  if (args.empty()) {
    PrintHelp(kRoot);
    return 0;
  }
  if (const Command* c = Find(args[0])) {
    PrintHelp(*c);
    return 0;
  }
  out::Write("Unknown help topic [`" + args[0] + "`]\n" + UsageText(kRoot));
  return 0;
}

int Completion(const std::vector<std::string>& args) {
  // With no shell named, completion prints its own help with the list of shells and status 0.
  // Extra arguments after the shell name are ignored.
  if (args.empty()) {
    out::Write(std::string(Find("completion")->longText) + "\n\n" + "Usage:\n  " + std::string(kRootName) +
               " completion [command]\n\n" +
               "Available Commands:\n  bash        Generate the autocompletion script for bash\n"
               "  fish        Generate the autocompletion script for fish\n"
               "  powershell  Generate the autocompletion script for powershell\n"
               "  zsh         Generate the autocompletion script for zsh\n");
    return 0;
  }
  std::string script = CompletionScript(args[0]);
  // An empty script from CompletionScript marks an unknown shell, which gives status 1.
  if (script.empty())
    return Report("unknown command \"" + args[0] + "\" for \"" + std::string(kRootName) + " completion\"",
                  "Run '" + std::string(kRootName) + " completion --help' for usage.\n");
  out::Write(script);
  return 0;
}

// Worked cases: for "run --version", run is selected and --version is not one of its flags, so the
// result is "unknown flag: --version" with status 1. For "version -V", it is "unknown shorthand
// flag: 'V' in -V".
int Dispatch(const std::vector<std::string>& argv) {
  // The version flag belongs to the root command alone: only as the first
  // argument, and what follows it is ignored, as `version` ignores it.
  if (!argv.empty() && (argv[0] == "--version" || argv[0] == "-V")) {
    out::Write(kVersionLine);
    return 0;
  }
  const Command* cmd = &kRoot;
  size_t first = 0;
  // An empty first word, or one starting with "-", leaves the root selected, and that word is then
  // handled by the loop below.
  if (!argv.empty() && !argv[0].empty() && argv[0][0] != '-') {
    cmd = Find(argv[0]);
    if (!cmd)
      return Report("unknown command \"" + argv[0] + "\" for \"" + std::string(kRootName) + "\"",
                    "Run '" + std::string(kRootName) + " --help' for usage.\n");
    first = 1;
  }
  std::vector<std::string> args;
  bool flagsDone = false;
  // After "--", every word is a plain argument, even -h. Before it, -h/--help prints the selected
  // command's help at once, with status 0, whatever else follows.
  for (size_t i = first; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (!flagsDone && a == "--") {
      flagsDone = true;
    } else if (!flagsDone && (a == "-h" || a == "--help")) {
      PrintHelp(*cmd);
      return 0;
    } else if (!flagsDone &&
               std::any_of(cmd->flags.begin(), cmd->flags.end(), [&](const auto& f) { return f.first == a; })) {
      args.push_back(a);
    } else if (!flagsDone && a.size() > 1 && a[0] == '-') {
      // A long flag is named only up to any "=", so "--color=x" is reported as "--color"; a short
      // one is named by its first letter only.
      std::string msg = a[1] == '-' ? "unknown flag: " + a.substr(0, a.find('='))
                                    : "unknown shorthand flag: '" + a.substr(1, 1) + "' in " + a;
      return Report(msg, UsageText(*cmd));
    } else {
      args.push_back(a);
    }
  }
  // A plain word can reach the root only after a leading flag, "--" or an empty first word, as in
  // "-- run"; it is reported as an unknown command.
  if (cmd == &kRoot && !args.empty())
    return Report("unknown command \"" + args[0] + "\" for \"" + std::string(kRootName) + "\"",
                  "Run '" + std::string(kRootName) + " --help' for usage.\n");
  // Flags kept in args count toward exactArgs. Only fmt has a flag list, and it accepts any count.
  if (cmd->exactArgs >= 0 && args.size() != static_cast<size_t>(cmd->exactArgs))
    return Report("accepts " + std::to_string(cmd->exactArgs) + " arg(s), received " + std::to_string(args.size()),
                  UsageText(*cmd));
  return cmd->action(args);
}

}  // namespace

// A view over the static table, so it stays valid for the whole run.
std::span<const Command> Commands() { return kCommands; }

int Main(const std::vector<std::string>& args, const HostSetup& hostSetup) {
  // Stored before Dispatch, since the run, check, fmt and repl actions read it.
  setup = hostSetup;
  int status = 0;
  try {
    status = Dispatch(args);
  } catch (const ErrorReport& e) {
    // ShowReport prints the report with the stored setup and returns the status to exit with.
    status = ShowReport(e, setup);
  } catch (const std::exception& e) {
    // Running out of memory (a huge text or list built by a script) ends
    // the run as a failure of the environment rather than an abort that
    // would lose the buffered output.
    out::WriteErr(std::string("fatal error: ") + e.what() + "\n");
    status = 2;
  }
  // Output that could not be written is never reported as success.
  if (!out::Finish()) status = 2;
  return status;
}

}  // namespace zvr::cli
