// The interactive session without a terminal: gathering lines into
// entries, what entries keep and change, the dot commands, and Tab
// completion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <zivran/zivran.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "repl/complete.h"
#include "repl/entries.h"

namespace zvr::repl {
namespace {

namespace fs = std::filesystem;

// A session whose output and messages are collected.
struct Fixture {
  // What the session wrote to each sink, gathered here for comparison.
  std::string out, err;
  // Colour is off so that no escape sequences reach the compared text; the sinks capture `this`,
  // so a Fixture must stay where it was built.
  Repl repl{Io{[this](std::string_view s) { out += s; }, [this](std::string_view s) { err += s; }},
            Settings{.colour = false}};

  // Feeds each line; returns the kind of the last.
  Fed::Kind Lines(std::initializer_list<std::string_view> lines) {
    // An empty list yields Nothing.
    Fed::Kind k = Fed::Nothing;
    for (std::string_view l : lines) k = repl.Feed(l).kind;
    return k;
  }
  // `out` is cleared before and after, so the listing holds only .vars' text and later checks
  // start from empty output.
  std::string Vars() {
    out.clear();
    repl.Feed(".vars");
    std::string v = out;
    out.clear();
    return v;
  }
};

// A scratch directory that is the current one while it lives.
struct InScratch {
  fs::path home = fs::current_path();
  fs::path dir;
  InScratch() {
    std::string tmpl = (fs::temp_directory_path() / "zvr-repl-XXXXXX").string();
    // `mkdtemp` fills in the XXXXXX in place and creates the directory.
    dir = ::mkdtemp(tmpl.data());
    // Relative names in .load and .save then land in the scratch directory.
    fs::current_path(dir);
  }
  ~InScratch() {
    // The old directory is restored before the scratch one is removed, so the process never stays
    // in a deleted directory.
    fs::current_path(home);
    fs::remove_all(dir);
  }
};

std::string ReadAll(const fs::path& p) {
  // Binary mode, so the bytes compare exactly.
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Session, LinesGatherUntilTheEntryIsComplete) {
  Fixture f;
  EXPECT_EQ(f.Lines({"let n: int = 2"}), Fed::Done);
  EXPECT_EQ(f.Lines({"repeat i -> n {"}), Fed::Open);
  EXPECT_TRUE(f.repl.Open());
  // Inside an open block a blank line is part of the entry; only at the first prompt is it
  // Nothing.
  EXPECT_EQ(f.Lines({""}), Fed::Open);  // an empty line does not end an open block
  EXPECT_EQ(f.Lines({"  output i;"}), Fed::Open);
  EXPECT_EQ(f.out, "");
  Fed last = f.repl.Feed("}");
  EXPECT_EQ(last.kind, Fed::Done);
  // The lines are joined with '\n' and the last one gets none, because `Feed` removes the final
  // line end.
  EXPECT_EQ(last.entry, "repeat i -> n {\n\n  output i;\n}");  // one history item
  // With n = 2 the loop prints i as 0 and 1, and nothing is printed before the closing brace
  // completes the entry.
  EXPECT_EQ(f.out, "0\n1\n");
  EXPECT_FALSE(f.repl.Open());
  // A text block and a line ending in "=" go on too.
  EXPECT_EQ(f.Lines({"let t: string = [[[", "a", "]]]"}), Fed::Done);
  EXPECT_EQ(f.Lines({"let u: string =", "\"b\""}), Fed::Done);
  f.out.clear();
  f.Lines({"output t, u;"});
  // `output t, u` prints the values with no separator, so "ab" shows that t holds "a" and u holds
  // "b".
  EXPECT_EQ(f.out, "ab\n");
  EXPECT_EQ(f.err, "");
  EXPECT_FALSE(f.repl.Failed());
}

TEST(Session, AnEmptyLineAtTheFirstPromptIsNothing) {
  Fixture f;
  EXPECT_EQ(f.Lines({""}), Fed::Nothing);
  // Blanks and tabs alone are trimmed away and also count as Nothing.
  EXPECT_EQ(f.Lines({"   \t"}), Fed::Nothing);
  EXPECT_FALSE(f.repl.Open());
  EXPECT_EQ(f.out + f.err, "");
}

TEST(Session, AnEntryThatFailsBeforeRunningChangesNothing) {
  Fixture f;
  f.Lines({"let x: int = 5"});
  // The validator refuses the second line: the first never runs.
  f.Lines({"if true {", "let y: int = 1", "output nothere", "}"});
  EXPECT_NE(f.out.find("VariableNotFound"), std::string::npos) << f.out;
  EXPECT_TRUE(f.repl.Failed());
  // Only x, from the earlier entry, exists.
  EXPECT_EQ(f.Vars(), "x: int = 5\n");
  // A later entry that uses the name sees that it was never declared.
  f.Lines({"output y"});
  EXPECT_NE(f.out.find("VariableNotFound"), std::string::npos) << f.out;
}

TEST(Session, AFatalErrorWhileRunningKeepsWhatRan) {
  Fixture f;
  // These are two separate entries; the second one passes validation and fails only when its loop
  // count is used.
  f.Lines({"let a: int = 1", "repeat 2.5 { }"});  // the count fails only when the loop runs
  EXPECT_NE(f.err.find("repeat"), std::string::npos) << f.err;
  EXPECT_TRUE(f.repl.Failed());
  // The variable from the earlier entry survives the failed one.
  EXPECT_EQ(f.Vars(), "a: int = 1\n");
  f.out.clear();
  // An expression entry after a failure still works: a + 1 prints 2.
  f.Lines({"a + 1"});
  EXPECT_EQ(f.out, "2\n");
}

TEST(Session, ExpressionEntries) {
  Fixture f;
  f.Lines({"let x: int = 5", "let s: string = \"b\""});
  f.Lines({"x * 2"});
  f.Lines({"x > 3"});
  f.Lines({"\"a\" + s"});
  f.Lines({"x"});
  // Each expression entry prints its value on its own line, and a string + joins the strings.
  EXPECT_EQ(f.out, "10\ntrue\nab\n5\n");
  EXPECT_EQ(f.err, "");
  // Anything else that starts no statement gets the usual warning.
  f.Lines({"hello there"});
  // A line that starts no statement only gets a warning and does not set Failed.
  EXPECT_EQ(f.err, "warning: line 1: \"hello\" starts no statement; skipped\n");
  EXPECT_FALSE(f.repl.Failed());
  f.Lines({"nothere + 1"});
  // An expression naming an unknown variable does set Failed.
  EXPECT_TRUE(f.repl.Failed());
}

TEST(Session, VarsListsEveryVariableInOrderOfFirstDeclaration) {
  Fixture f;
  f.Lines({"let b: string = \"two words\"", "let a: float = 2.5", "let xs: order = [1, 2]", "let ok: bool = true",
           "let b: string = \"again\"", "repeat i -> 2 { }"});
  // Redeclaring b keeps its first place but takes the new value; the loop variable i stays with
  // its last value, 1.
  EXPECT_EQ(f.Vars(), "b: string = again\na: float = 2.5\nxs: order = [1 2]\nok: bool = true\ni: int = 1\n");
}

TEST(Session, ResetForgetsVariablesAndTheEntriesToSave) {
  Fixture f;
  f.Lines({"let x: int = 1"});
  // The one statement entry is kept for .save.
  ASSERT_EQ(f.repl.Saved().size(), 1u);
  f.Lines({".reset"});
  EXPECT_EQ(f.Vars(), "");
  EXPECT_TRUE(f.repl.Saved().empty());
  f.Lines({"output x"});
  EXPECT_NE(f.out.find("VariableNotFound"), std::string::npos);
}

TEST(Session, SaveWritesAScriptThatRunReproduces) {
  InScratch scratch;
  std::ofstream("part.zvr") << "let base: int = 40\n";
  Fixture f;
  f.Lines({"let greeting: string = \"hi\""});
  f.Lines({".load part.zvr"});
  // Neither the expression entry nor the failed entry appears in the script.
  f.Lines({"base + 2"});        // an expression entry: not saved
  f.Lines({"output nothere"});  // failed: not saved
  f.Lines({"repeat i -> 2 {", "  output greeting, i;", "}"});
  f.Lines({"let total: int = 2 + 40"});
  f.Lines({".save saved.zvr"});
  EXPECT_EQ(f.err, "");
  std::string script = ReadAll("saved.zvr");
  // The saved order is entry order: greeting, then the loaded script's base, then the loop, then
  // total.
  EXPECT_EQ(script,
            "let greeting: string = \"hi\"\nlet base: int = 40\nrepeat i -> 2 {\n  output greeting, i;\n}\n"
            "let total: int = 2 + 40\n");
  // 0666 less the default umask 022 gives owner read and write, and read for group and others.
  EXPECT_EQ(fs::status(fs::path("saved.zvr")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // Running it gives what the session printed for those entries.
  Engine engine;
  Result r = engine.Run(script);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "hi0\nhi1\n");
  std::vector<Variable> vars = engine.Variables();
  // The four variables are greeting, base, i and total, in order of first declaration, so total is
  // at index 3.
  ASSERT_EQ(vars.size(), 4u);
  EXPECT_EQ(vars[3].name, "total");
  EXPECT_EQ(vars[3].value, "42");
}

TEST(Session, SaveReplacesALinkInsteadOfWritingThroughIt) {
  InScratch scratch;
  std::ofstream("target.txt") << "keep";
  fs::create_symlink("target.txt", "link.zvr");
  Fixture f;
  f.Lines({"let x: int = 1", ".save link.zvr"});
  // The rename replaces the link itself, so the file it pointed to keeps "keep".
  EXPECT_EQ(ReadAll("target.txt"), "keep");
  EXPECT_FALSE(fs::is_symlink("link.zvr"));
  EXPECT_EQ(ReadAll("link.zvr"), "let x: int = 1\n");
}

TEST(Session, AShebangLineOfALoadedFileStaysAComment) {
  InScratch scratch;
  // The script starts with a "#!" line.
  std::ofstream("tool.zvr") << "#!/usr/bin/env -S ZVR-CLI run\noutput 7\n";
  Fixture f;
  f.Lines({"output 1", ".load tool.zvr", ".save all.zvr"});
  EXPECT_EQ(f.out, "1\n7\n");
  Engine engine;
  // The saved copy holds that line as "//#!…", so running the whole script still succeeds and
  // prints both values.
  Result r = engine.Run(ReadAll("all.zvr"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "1\n7\n");
}

TEST(Session, DotCommandMistakesFail) {
  InScratch scratch;
  // A directory, used below for the "not a regular file" case and for ".save dir/".
  fs::create_directory("dir");
  const struct {
    const char* line;
    const char* err;
  } cases[] = {
      {".load", "usage: .load FILE\n"},
      {".save", "usage: .save FILE\n"},
      {".vars now", ".vars takes no argument\n"},
      {".frobnicate", "unknown command .frobnicate (.help lists the commands)\n"},
      {".load missing.zvr", "open missing.zvr: No such file or directory\n"},
      {".load dir", "open dir: not a regular file\n"},
  };
  // A fresh Fixture for each case, so the err text and Failed of one case do not carry into the
  // next.
  for (const auto& c : cases) {
    Fixture f;
    f.Lines({c.line});
    EXPECT_EQ(f.err, c.err) << c.line;
    EXPECT_TRUE(f.repl.Failed()) << c.line;
  }
  Fixture f;
  // A name ending in "/" is refused as not a file name, and the directory is left as it was.
  f.Lines({".save dir/"});
  EXPECT_TRUE(f.repl.Failed());
  EXPECT_TRUE(fs::is_directory("dir"));
}

TEST(Session, DotCommandsOnlyStartAnEntry) {
  Fixture f;
  // At the first prompt .exit ends the session.
  EXPECT_EQ(f.Lines({".exit"}), Fed::Exit);
  // Inside an open entry a line starting with "." is part of it, where
  // the lexer refuses it at once.
  EXPECT_EQ(f.Lines({"if true {", ".exit"}), Fed::Done);
  EXPECT_NE(f.out.find("LexerErr"), std::string::npos);
  f.out.clear();
  // Blanks around a dot command are trimmed before it is recognised.
  f.Lines({"  .help  "});
  EXPECT_EQ(f.out, kHelpText);
}

TEST(Session, AnEntryOpenAtTheEndOfInputIsDroppedAndFails) {
  Fixture f;
  f.Lines({"while true {", "output 1"});
  // True because an entry was open; its text is dropped without running, so `out` stays empty.
  EXPECT_TRUE(f.repl.EndInput());
  EXPECT_EQ(f.err, "incomplete entry dropped: the input ended before it was complete\n");
  EXPECT_EQ(f.out, "");
  EXPECT_TRUE(f.repl.Failed());
  EXPECT_FALSE(f.repl.Open());
  Fixture g;
  // With no entry open, EndInput reports false and marks nothing as failed.
  EXPECT_FALSE(g.repl.EndInput());
  EXPECT_FALSE(g.repl.Failed());
}

TEST(Session, BadInputIsAnErrorLikeAScripts) {
  Fixture f;
  // The explicit length keeps the NUL byte inside the line.
  f.Lines({std::string_view("output \0;", 9)});
  EXPECT_NE(f.out.find("LexerErr"), std::string::npos) << f.out;
  f.out.clear();
  // 70000 bytes is more than the 65536-byte line limit named in repl.cpp, so the session reports
  // the line as too long.
  f.Lines({std::string(70000, 'x')});
  EXPECT_NE(f.err.find("too long"), std::string::npos) << f.err;
  // Invalid UTF-8 prints as the same script prints it.
  const char* bad = "let u: string = \"\xff\xfe\"\noutput u\n";
  f.out.clear();
  f.Lines({"let u: string = \"\xff\xfe\"", "output u"});
  // The session's output is compared with that of the same text run as a script.
  EXPECT_EQ(f.out, Engine().Run(bad).output);
  EXPECT_FALSE(f.out.empty());
  // The session goes on.
  f.out.clear();
  f.Lines({"1 + 1"});
  EXPECT_EQ(f.out, "2\n");
}

TEST(Session, NoCacheFilesAndNoKeyWait) {
  InScratch scratch;
  std::ofstream("bin.dat") << std::string(
      "\x7f"
      "ELF\0\0\0",
      7);
  Fixture f;
  f.Lines({"let b: string = read(\"bin.dat\")", "output b"});
  // The binary-file warning, then the value at once: no key is read.
  EXPECT_NE(f.out.find("WARNING"), std::string::npos) << f.out;
  // With the cache directory cleared, no ".zivran" directory appears in the scratch directory.
  EXPECT_FALSE(fs::exists(".zivran"));
}

TEST(Completion, CompletesWordsAndNames) {
  // "total" and "tally" share "ta", and "t" also matches the word "true".
  const std::vector<std::string> names = {"total", "tally", "x"};
  const struct {
    const char* before;
    bool first;
    const char* insert;
    std::vector<std::string> matches;
  } cases[] = {
      {"ou", true, "tput ", {}},
      {"let x: str", true, "ing ", {}},
      {"wr", true, "ite ", {}},
      {"output to", true, "tal ", {}},
      {"output t", true, "", {"tally", "total", "true"}},
      {"output ta", true, "lly ", {}},
      {"re", true, "", {"read", "remove", "repeat"}},
      {"rem", true, "ove ", {}},
      {"output zz", true, "", {}},
      {".v", true, "ars ", {}},
      {".", true, "", {".exit", ".help", ".load", ".reset", ".save", ".vars"}},
      {"  .re", true, "set ", {}},
      {".re", false, "", {"read", "remove", "repeat"}},  // inside an entry "." is no command
      {"de", true, "", {"declare", "del"}},
      {"dec", true, "lare ", {}},
  };
  // Each case is checked with the same names; `first` says whether `before` is on the entry's
  // first line.
  for (const auto& c : cases) {
    Completion got = Complete(c.before, c.first, names);
    EXPECT_EQ(got.insert, c.insert) << c.before;
    EXPECT_EQ(got.matches, c.matches) << c.before;
  }
}

}  // namespace
}  // namespace zvr::repl
