// The command line: version layout, help, and the completion scripts as
// the shells themselves load them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cli/commands.h"
#include "core/output.h"

namespace zvr::cli {
namespace {

// Everything one call of Main leaves behind: its exit status, and standard output and standard
// error captured apart. Keeping them apart lets a test check which stream a message went to.
struct Result {
  int status;
  std::string out, err;
};

// Runs the command line in-process with both streams captured into r. Capture is turned off again
// before returning, so each call starts with empty strings and later output is not mixed in. Main
// is called without a host setup, so the default from its declaration applies.
Result RunMain(const std::vector<std::string>& args) {
  Result r;
  out::SetCapture(&r.out, &r.err);
  r.status = Main(args);
  out::SetCapture(nullptr);
  return r;
}

// getline drops each newline and adds no empty element after a final one: "a\n\nb\n" gives {"a",
// "", "b"}.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Version prints one empty line, five art rows and a blank row, each 59 wide, then an empty line
// and the tab-indented block: 12 lines in all. version has exactArgs -1, so extra words are
// accepted and change nothing.
TEST(Version, BannerThenVersionBlock) {
  Result r = RunMain({"version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Checked before splitting, since Lines would hide a missing final newline.
  ASSERT_EQ(r.out.back(), '\n');
  std::vector<std::string> l = Lines(r.out);
  ASSERT_EQ(l.size(), 12u) << r.out;
  EXPECT_EQ(l[0], "");
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(l[i].size(), 59u) << i;
    EXPECT_NE(l[i].find_first_not_of(' '), std::string::npos) << i;  // art, not blank
  }
  EXPECT_EQ(l[6], std::string(59, ' '));
  EXPECT_EQ(l[7], "");
  EXPECT_EQ(l[8], "\t\t\t-----------");
  EXPECT_EQ(l[9], "\t\tVersion: v0.8\t\t\t\t\t\t\t\t\t");
  // rfind(prefix, 0) == 0 tests that the line starts with the prefix. Only the prefix and a
  // non-empty rest are checked, so the codename and developer text can change without this test.
  EXPECT_EQ(l[10].rfind("\t\tCodename: ", 0), 0u);
  EXPECT_GT(l[10].size(), std::string("\t\tCodename: ").size());
  EXPECT_EQ(l[11].rfind("\t\tDeveloper: ", 0), 0u);
  EXPECT_GT(l[11].size(), std::string("\t\tDeveloper: ").size());

  Result extra = RunMain({"version", "extra", "more"});
  EXPECT_EQ(extra.status, 0);
  EXPECT_EQ(extra.out, r.out);
}

// The root help is the same whether asked for by help, -h or --help, and its long text comes
// first.
TEST(Help, SameTextFromEveryForm) {
  Result help = RunMain({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("ZVR-CLI gives you tools to run, validate, and interact with Zivran files directly from the "
                           "terminal. You can control ZESK behavior, inspect file structure, and customize script "
                           "execution with ease.\n",
                           0),
            0u);
  // Commands listed sorted by name, each with its short text.
  size_t at = 0;
  // Each line is searched from the previous match's position, so the order of the commands is
  // checked too. repl is not listed, and need not be, since find skips whatever lies between two
  // matches.
  for (const char* line : {"check       Check your Zivran files without running them",
                           "completion  Generate the autocompletion script for the specified shell",
                           "fmt         Format your Zivran files", "help        Help about any command",
                           "lsp         Start the language server for editors", "run         Execute your Zivran files",
                           "test        Test stuff", "version     See version info"}) {
    size_t pos = help.out.find(line, at);
    ASSERT_NE(pos, std::string::npos) << line;
    at = pos;
  }
  // The alias is not a second entry.
  EXPECT_EQ(help.out.find("validate "), std::string::npos);
  // A second "check " after the first one would mean the alias added another entry; the search
  // starts one past the first hit.
  EXPECT_EQ(help.out.find("check ", help.out.find("check ") + 1), std::string::npos);
  EXPECT_NE(help.out.find("  -V, --version   "), std::string::npos);
  EXPECT_EQ(RunMain({"-h"}).out, help.out);
  EXPECT_EQ(RunMain({"--help"}).out, help.out);

  // run has no long text, so its help starts with the short text. Typed after the command name, -h
  // and --help print the same help.
  Result run = RunMain({"help", "run"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Execute your Zivran files\n", 0), 0u);
  EXPECT_NE(run.out.find("run [filename].zvr"), std::string::npos);
  EXPECT_EQ(RunMain({"run", "-h"}).out, run.out);
  EXPECT_EQ(RunMain({"run", "--help"}).out, run.out);
}

// The alias reaches the same Command through Find, so "help validate" and "validate -h" print
// check's help word for word, alias line included.
TEST(Help, CheckShowsItsAliasAndAnswersToIt) {
  Result check = RunMain({"help", "check"});
  EXPECT_EQ(check.status, 0);
  EXPECT_NE(check.out.find("check [filename].zvr"), std::string::npos);
  EXPECT_NE(check.out.find("\nAliases: check, validate\n"), std::string::npos) << check.out;
  EXPECT_EQ(RunMain({"help", "validate"}).out, check.out);
  EXPECT_EQ(RunMain({"validate", "-h"}).out, check.out);
  EXPECT_EQ(RunMain({"check", "--help"}).out, check.out);
  // Only commands with an alias show the line.
  EXPECT_EQ(RunMain({"help", "run"}).out.find("Aliases"), std::string::npos);
}

// check takes exactly one argument. Zero or two are refused with status 1, and the count in the
// message leaves out the command word: {check, a.zvr, b.zvr} gives "received 2". The text is
// looked for in out, because Report also writes the bare message to standard output.
TEST(Check, TakesExactlyOnePath) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"check"}, {"validate"}, {"check", "a.zvr", "b.zvr"}}) {
    Result r = RunMain(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.out.find("accepts 1 arg(s), received " + std::to_string(args.size() - 1)), std::string::npos);
  }
}

// Only as the first word do --version and -V print the single version line, and what follows them
// is ignored. Later on they are unknown flags of the chosen command: the long form is named whole,
// the short one by its letter.
TEST(VersionFlag, OneLineOnlyAsTheFirstArgument) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"-V"}, {"-V", "run", "x.zvr"}}) {
    Result r = RunMain(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, "ZVR-CLI v0.8 (Ember)\n");
    EXPECT_EQ(r.err, "");
  }
  Result late = RunMain({"run", "--version"});
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.err.find("unknown flag: --version"), std::string::npos) << late.err;
  Result shortLate = RunMain({"version", "-V"});
  EXPECT_EQ(shortLate.status, 1);
  EXPECT_NE(shortLate.err.find("unknown shorthand flag: 'V' in -V"), std::string::npos) << shortLate.err;
}

// Commands() exposes the table in its own order, so this pins both the full set of commands, repl
// included, and their sorted order.
TEST(Commands, TableSortedByName) {
  std::vector<std::string> names;
  for (const Command& c : Commands()) names.emplace_back(c.name());
  EXPECT_EQ(names,
            (std::vector<std::string>{"check", "completion", "fmt", "help", "lsp", "repl", "run", "test", "version"}));
}

// For each supported shell, the completion command prints exactly what CompletionScript returns,
// and the script names every command and the alias. fish spells fmt's flag as "-l check", the
// others as "--check". An unknown shell gives status 1 and names the shell on standard error.
TEST(Completion, EveryShellOrAnError) {
  for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
    Result r = RunMain({"completion", shell});
    EXPECT_EQ(r.status, 0) << shell;
    EXPECT_EQ(r.out, CompletionScript(shell)) << shell;
    for (const char* name : {"check", "validate", "completion", "fmt", "help", "lsp", "run", "test", "version"})
      EXPECT_NE(r.out.find(name), std::string::npos) << shell << " lacks " << name;
    EXPECT_NE(r.out.find(std::string_view(shell) == "fish" ? "-l check" : "--check"), std::string::npos) << shell;
  }
  Result bad = RunMain({"completion", "tcsh"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("tcsh"), std::string::npos);
}

// Writes the completion script for `shell` to a temporary file.
class ShellScript : public ::testing::Test {
 protected:
  // path_ stays empty when a test is skipped before Write, so nothing is unlinked then.
  void TearDown() override {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  bool Have(const char* shell) {
    std::string cmd = "command -v " + std::string(shell) + " >/dev/null 2>&1";
    // system returns 0 only when command -v found the program on PATH.
    return std::system(cmd.c_str()) == 0;
  }
  // mkstemp creates a unique empty file and fills in the XXXXXX. The descriptor is closed because
  // the ofstream opens the file again by name and writes the script over it.
  void Write(const char* shell) {
    char tmpl[] = "/tmp/zvr-completion-XXXXXX";
    int fd = ::mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = tmpl;
    std::ofstream(path_) << CompletionScript(shell);
  }
  // Runs `script` with sh -c and returns its standard output.
  static std::string Capture(const std::string& script, int& status) {
    std::string out;
    // popen runs the string through sh. Standard error is captured only where the script sends it
    // to standard output, as every caller here does with 2>&1.
    FILE* p = ::popen(script.c_str(), "r");
    if (!p) {
      status = -1;
      return out;
    }
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // pclose returns the wait status, which is 0 only after a normal exit with code 0, so callers
    // compare it to 0.
    status = ::pclose(p);
    return out;
  }
  std::string path_;
};

// Each check sources the bash script and calls its completion function directly, the way bash does
// on Tab, then compares the sorted candidates.
TEST_F(ShellScript, BashCompletesSubcommands) {
  if (!Have("bash")) GTEST_SKIP() << "bash is not installed";
  Write("bash");
  // Calls the completion function the script registers for ZVR-CLI, in
  // `dir`; a stand-in compopt prints the options the function asks for.
  auto complete = [&](const std::string& words, int cword, const std::string& dir = ".") {
    // The function name is taken from the "complete -p ZVR-CLI" line. COMP_WORDS and COMP_CWORD
    // are set as bash sets them, and COMPREPLY is printed one entry per line. compopt is redefined
    // to print its arguments, so any option the function requests shows up as a line.
    std::string script = "cd " + dir + " && bash --norc --noprofile -c 'source " + path_ +
                         " && fn=$(complete -p ZVR-CLI | sed -E \"s/.*-F ([^ ]+).*/\\1/\") && "
                         "compopt() { local IFS=\" \"; printf \"compopt %s\\n\" \"$*\"; } && "
                         "COMP_WORDS=(" +
                         words + ") && COMP_CWORD=" + std::to_string(cword) +
                         " && $fn && printf \"%s\\n\" \"${COMPREPLY[@]}\"' 2>&1";
    int status = 0;
    std::string out = Capture(script, status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> l = Lines(out);
    // Sorted, so the comparisons do not depend on the order the function produced candidates in.
    std::sort(l.begin(), l.end());
    return l;
  };
  // An empty current word offers every command, the alias and the root's --version flag.
  std::vector<std::string> all = complete("ZVR-CLI \"\"", 1);
  for (const char* name :
       {"check", "validate", "completion", "help", "lsp", "repl", "run", "test", "version", "--version"})
    EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
  EXPECT_EQ(complete("ZVR-CLI ve", 1), std::vector<std::string>{"version"});
  EXPECT_EQ(complete("ZVR-CLI completion \"\"", 2), (std::vector<std::string>{"bash", "fish", "powershell", "zsh"}));
  // After help, command names are completed: "r" matches repl and run.
  EXPECT_EQ(complete("ZVR-CLI help r", 2), (std::vector<std::string>{"repl", "run"}));
  EXPECT_EQ(complete("ZVR-CLI rep", 1), std::vector<std::string>{"repl"});
  // help also completes the alias.
  EXPECT_EQ(complete("ZVR-CLI help va", 2), std::vector<std::string>{"validate"});

  // Paths after run and check: a directory ends in "/" (readline then adds
  // no space), a name with a blank is one word whether typed plain, with a
  // backslash or after a quote, and readline is asked to quote it.
  char tmpl[] = "/tmp/zvr-paths-XXXXXX";
  // A directory, a name with a blank and a second name starting with "m" are enough to check the
  // trailing slash, quoting and more than one match.
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::string cleanup = "rm -rf " + dir;
  ASSERT_EQ(
      std::system(("mkdir " + dir + "/examples && touch '" + dir + "/my script.zvr' " + dir + "/mine.zvr").c_str()), 0);
  // Path completions also ask for "-o filenames", which the redefined compopt prints as a line.
  // with() adds that line and sorts, as complete() does.
  std::vector<std::string> filenames{"compopt -o filenames"};
  auto with = [&](std::vector<std::string> v) {
    v.insert(v.begin(), filenames.begin(), filenames.end());
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(complete("ZVR-CLI run ex", 2, dir), with({"examples/"}));
  EXPECT_EQ(complete("ZVR-CLI check my", 2, dir), with({"my script.zvr"}));
  EXPECT_EQ(complete("ZVR-CLI validate my\\\\\\ s", 2, dir), with({"my script.zvr"}));
  // Here the element is "my s with its opening quote and no closing one, as for a word started
  // after a quote.
  EXPECT_EQ(complete("ZVR-CLI run \\\"my\\ s", 2, dir), with({"my script.zvr"}));
  // Two matches both come back, along with the filenames option.
  EXPECT_EQ(complete("ZVR-CLI run m", 2, dir), with({"mine.zvr", "my script.zvr"}));
  // fmt: its flags, and files at every place.
  EXPECT_EQ(complete("ZVR-CLI fmt -", 2, dir), (std::vector<std::string>{"--check", "--help", "-h", "-w"}));
  // After -w and one file, the next word still completes files, since fmt takes any number of
  // them.
  EXPECT_EQ(complete("ZVR-CLI fmt -w mine.zvr m", 4, dir), with({"mine.zvr", "my script.zvr"}));
  // EXPECT failures do not return, so the directory is still removed here.
  std::system(cleanup.c_str());
}

// compinit -u -D loads the completion system without a dump file and without its check of insecure
// directories. The script is sourced, its registration is read from _comps, and _ZVR-CLI is called
// with an empty first argument. _describe is redefined to print the array named by its last
// argument, so the output is the name:description entries the function builds.
TEST_F(ShellScript, ZshLoadsAndOffersSubcommands) {
  if (!Have("zsh")) GTEST_SKIP() << "zsh is not installed";
  Write("zsh");
  // compinit provides compdef; a stand-in _describe prints what the
  // function would offer.
  std::string script = "zsh -f -c 'autoload -Uz compinit && compinit -u -D && source " + path_ +
                       " && print -r -- \"registered:${_comps[ZVR-CLI]}\" && "
                       "_describe() { print -rl -- \"${(@P)${@[-1]}}\" } && "
                       "words=(ZVR-CLI \"\") && CURRENT=2 && _ZVR-CLI' 2>&1";
  int status = 0;
  std::string out = Capture(script, status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("registered:_ZVR-CLI\n"), std::string::npos) << out;
  // Each entry must end a line, so an entry with a longer description of the same start would not
  // pass.
  for (const char* entry :
       {"check:Check your Zivran files without running them", "validate:Check your Zivran files without running them",
        "completion:Generate the autocompletion script for the specified shell", "help:Help about any command",
        "lsp:Start the language server for editors", "run:Execute your Zivran files", "test:Test stuff",
        "version:See version info"})
    EXPECT_NE(out.find(std::string(entry) + "\n"), std::string::npos) << entry << "\n" << out;
}

// Installed as _ZVR-CLI on $fpath, the file is autoloaded by compinit, and
// the very first call (the first Tab of a session) must already complete.
TEST_F(ShellScript, ZshCompletesOnTheFirstTabWhenAutoloaded) {
  // The same check as above, but the script is found on fpath by compinit instead of being
  // sourced.
  if (!Have("zsh")) GTEST_SKIP() << "zsh is not installed";
  char tmpl[] = "/tmp/zvr-fpath-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  // compinit looks for files named after the function, so the script is written straight to
  // _ZVR-CLI in a directory put first on fpath.
  std::ofstream(dir + "/_ZVR-CLI") << CompletionScript("zsh");
  // Two calls in one shell. The first must print the command list at once, so the output starts
  // with the registration line followed by check. After "second", the call for "check" must ask
  // only for files, which the redefined _files prints as "files".
  std::string script = "zsh -f -c 'fpath=(" + dir +
                       " $fpath) && autoload -Uz compinit && compinit -u -D && "
                       "print -r -- \"registered:${_comps[ZVR-CLI]}\" && "
                       "_describe() { print -rl -- \"${(@P)${@[-1]}}\" } && "
                       "_files() { print -r -- files } && "
                       "words=(ZVR-CLI \"\") && CURRENT=2 && _ZVR-CLI && print -r -- second && "
                       "words=(ZVR-CLI check \"\") && CURRENT=3 && _ZVR-CLI' 2>&1";
  int status = 0;
  std::string out = Capture(script, status);
  // Removed before the checks, so a failed ASSERT does not leave the directory behind.
  std::system(("rm -rf " + dir).c_str());
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.rfind("registered:_ZVR-CLI\ncheck:", 0), 0u) << out;
  size_t second = out.find("second\n");
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_NE(out.substr(0, second).find("version:See version info\n"), std::string::npos) << out;
  EXPECT_EQ(out.substr(second), "second\nfiles\n");
}

// compadd is redefined to print its arguments one per line. For "fmt -" the output is "--"
// followed by the two flags; the word after "-w a.zvr" prints "files". The exact string pins both
// the order and that nothing else is offered.
TEST_F(ShellScript, ZshCompletesTheFlagsAndFilesOfFmt) {
  if (!Have("zsh")) GTEST_SKIP() << "zsh is not installed";
  Write("zsh");
  std::string script = "zsh -f -c 'autoload -Uz compinit && compinit -u -D && source " + path_ +
                       " && compadd() { print -rl -- \"$@\" } && _files() { print -r -- files } && "
                       "words=(ZVR-CLI fmt -) && CURRENT=3 && _ZVR-CLI && "
                       "words=(ZVR-CLI fmt -w a.zvr \"\") && CURRENT=5 && _ZVR-CLI' 2>&1";
  int status = 0;
  std::string out = Capture(script, status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "--\n-w\n--check\nfiles\n");
}

TEST_F(ShellScript, FishCompletesSubcommands) {
  if (!Have("fish")) GTEST_SKIP() << "fish is not installed";
  Write("fish");
  int status = 0;
  // complete -C prints the candidates for a command line, with a tab before any description. Names
  // are matched with their tab, so a substring of some other text does not count.
  std::string out = Capture(
      "fish --no-config -c 'source " + path_ + "; complete -C\"ZVR-CLI \"; complete -C\"ZVR-CLI completion \"' 2>&1",
      status);
  EXPECT_EQ(status, 0) << out;
  for (const char* name : {"check\t", "validate\t", "completion\t", "help\t", "lsp\t", "run\t", "test\t", "version\t",
                           "bash", "powershell"})
    EXPECT_NE(out.find(name), std::string::npos) << name << "\n" << out;

  // Paths after run and check: a directory with its "/", a name with a
  // blank as one candidate.
  char tmpl[] = "/tmp/zvr-paths-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  ASSERT_EQ(std::system(("mkdir " + dir + "/examples && touch '" + dir + "/my script.zvr'").c_str()), 0);
  out = Capture("cd " + dir + " && fish --no-config -c 'source " + path_ +
                    "; complete -C\"ZVR-CLI run ex\"; complete -C\"ZVR-CLI check my\"' 2>&1",
                status);
  std::system(("rm -rf " + dir).c_str());
  EXPECT_EQ(status, 0) << out;
  // Exactly two lines: the directory keeps its slash, and the name with a blank stays one
  // candidate.
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"examples/", "my script.zvr"})) << out;
  // fmt's flags come with descriptions, hence the tab after each.
  out = Capture("fish --no-config -c 'source " + path_ + "; complete -C\"ZVR-CLI fmt -\"' 2>&1", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("-w\t"), std::string::npos) << out;
  EXPECT_NE(out.find("--check\t"), std::string::npos) << out;
}

}  // namespace
}  // namespace zvr::cli

namespace zvr::cli {
namespace {

// A file that cannot be replaced is reported and left alone.
TEST(ReplaceFile, RefusesWhatItCannotReplace) {
  // A missing path and a directory are both refused, each with a message that names the cause. A
  // regular file has its contents replaced.
  char tmpl[] = "/tmp/zvr-replace-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::string error;
  // The message names the path that was given.
  EXPECT_FALSE(ReplaceFile(dir + "/missing.zvr", "x", error));
  EXPECT_NE(error.find("missing.zvr"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(ReplaceFile(dir, "x", error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  std::string file = dir + "/a.zvr";
  std::ofstream(file) << "old";
  EXPECT_TRUE(ReplaceFile(file, "new", error)) << error;
  std::ifstream in(file);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "new");
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
}  // namespace zvr::cli
