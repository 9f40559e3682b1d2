// File functions: write, append, del.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "interpreter/test_util.h"

namespace zvr {
namespace {

using namespace testing_util;
namespace fs = std::filesystem;

// Each test gets the FileTest setup and teardown, with the process umask set to 077 in between;
// helpers read back bytes and permission bits of files the scripts made.
class FilesTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    oldMask_ = ::umask(077);  // permissions the script gives must not be reduced by it
  }
  // Restores the umask saved in SetUp so later tests see the process as it was.
  void TearDown() override {
    ::umask(oldMask_);
    FileTest::TearDown();
  }
  // Reads the file in binary mode so the bytes compare exactly with what write() or append() put
  // there.
  static std::string Slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void Put(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type; a failed stat is
  // reported as a test failure and gives 0.
  static unsigned Mode(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(name.c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  }
  mode_t oldMask_ = 0;
};

TEST_F(FilesTest, WriteCreatesExactBytesWithExactPermissions) {
  InterpreterVariables.emplace("v", Value::Str("hello"));
  struct Case {
    std::string file, perms;
    unsigned mode;
  };
  // Worked numbers: 0666 with the 077 bits cleared is 0600; 01777 keeps only its low nine bits,
  // 0777; "789" is not octal, so the mode is 0.
  const Case cases[] = {
      {"default.txt", "666", 0600},  // recorded for no permissions: 0666 less the umask
      {"rw.txt", "644", 0644},       // given: exactly
      {"sticky.txt", "1777", 0777},  // only the low nine bits
      {"bad.txt", "789", 0},         // not octal digits: no bits at all
  };
  for (const Case& c : cases) {
    Outcome r = RunJson(Join({Write(c.file, "v", c.perms)}), false, RunOptions{077});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Mode(c.file), c.mode) << c.file;
    // A mode-0 file cannot be opened for reading, so its contents are checked only when the
    // owner-read bit is set.
    if (c.mode & 0400) {
      EXPECT_EQ(Slurp(c.file), "hello");
    }
  }
}

TEST_F(FilesTest, WriteReplacesAndWritesTextForms) {
  InterpreterVariables.emplace("long", Value::Str("a longer text\n"));
  InterpreterVariables.emplace("n", Value::Int(5));
  InterpreterVariables.emplace("f", Value::Float(1000000));
  InterpreterVariables.emplace("none", Value());
  // a.txt is written twice: the shorter "5" must replace the longer text with no bytes left over.
  // An absent variable and a valueless one both write "<nil>".
  Outcome r = RunJson(Join({Write("a.txt", "long"), Write("a.txt", "n"), Write("b.txt", "none"),
                            Write("c.txt", "absent"), Write("d.txt", "f")}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp("a.txt"), "5");
  EXPECT_EQ(Slurp("b.txt"), "<nil>");
  EXPECT_EQ(Slurp("c.txt"), "<nil>");
  EXPECT_EQ(Slurp("d.txt"), "1e+06");
}

TEST_F(FilesTest, WriteThatCannotOpenIsFatal) {
  InterpreterVariables.emplace("v", Value::Str("x"));
  // The folder does not exist, so the write is fatal (status 2) and the output after it never
  // runs.
  Outcome r = RunJson(Join({Write("no/such/dir.txt", "v"), Out(R"("after")", "STRING")}));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no/such/dir.txt"), std::string::npos);
  EXPECT_EQ(r.out, "");
}

// Permissions without the owner-write bit make the next write fail.
TEST_F(FilesTest, WriteToReadOnlyFileIsFatal) {
  // Root can write through the read-only bits, so the expected failure would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write read-only files";
  InterpreterVariables.emplace("v", Value::Str("x"));
  // The second write gives no permissions, so the existing 0444 mode is kept and opening fails;
  // the file keeps its earlier bytes.
  Outcome r = RunJson(Join({Write("ro.txt", "v", "444"), Write("ro.txt", "v")}));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Slurp("ro.txt"), "x");
}

TEST_F(FilesTest, AppendAddsToAnExistingFile) {
  Put("log.txt", "a");
  InterpreterVariables.emplace("v", Value::Str("bc"));
  InterpreterVariables.emplace("none", Value());
  Outcome r = RunJson(Join({Append("log.txt", "v"), Append("log.txt", "v"), Append("log.txt", "none")}));
  ASSERT_EQ(r.status, 0) << r.err;
  // "a" plus "bc" twice plus the "<nil>" text form of a valueless variable.
  EXPECT_EQ(Slurp("log.txt"), "abcbc<nil>");
}

TEST_F(FilesTest, AppendToMissingFileIsAFileError) {
  InterpreterVariables.emplace("v", Value::Str("bc"));
  Outcome r = RunJson(Join({Append("missing.txt", "v"), Out(R"("after")", "STRING")}));
  // A FileError ends the run with status 1, not the fatal 2; the report box is the whole output,
  // and the file is not created.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            Box("FileError", 4, "append(\033[31mmissing.txt\033[0m, v);", "The following file does not exist",
                "append() requires the file being appended to exist. If you wanted to create one, use write()."));
  EXPECT_FALSE(fs::exists("missing.txt"));
}

TEST_F(FilesTest, DelRemovesFilesAndEmptyDirectoriesIgnoringFailures) {
  Put("plain.txt", "x");
  Put("held.txt", "x");
  Put("path", "x");  // a file named like the variable below
  Put("quoted", "x");
  Put("other.txt", "x");
  fs::create_directory("empty");
  fs::create_directory("full");
  Put("full/f", "x");
  InterpreterVariables.emplace("path", Value::Str("held.txt"));
  InterpreterVariables.emplace("quoted", Value::Str("other.txt"));
  // An IDENTIFIER target removes the path its variable holds; a STRING target removes that name
  // even when a variable shares it. The non-empty folder and the missing file fail silently, and
  // the run goes on to print "done".
  Outcome r = RunJson(
      Join({Del("STRING", "plain.txt"), Del("IDENTIFIER", "path"), Del("STRING", "quoted"), Del("STRING", "empty"),
            Del("STRING", "full"), Del("STRING", "never.txt"), Out(R"("done")", "STRING")}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "done\n");
  EXPECT_FALSE(fs::exists("plain.txt"));
  EXPECT_FALSE(fs::exists("held.txt"));  // the path the variable holds
  EXPECT_TRUE(fs::exists("path"));
  EXPECT_FALSE(fs::exists("quoted"));  // a quoted name is the file itself
  EXPECT_TRUE(fs::exists("other.txt"));
  EXPECT_FALSE(fs::exists("empty"));
  EXPECT_TRUE(fs::exists("full/f"));
}

// ---- with the evaluator ---------------------------------------------------

// Element references as input are evaluated at both levels; a failed one
// writes the text null.
TEST_F(FilesTest, ElementReferenceInputs) {
  Put("log.txt", "");
  InterpreterVariables.emplace("xs", Value::OfList(List{Value::Str("first"), Value::Int(2)}));
  // The script runs at both levels; a.txt and b.txt are rewritten each time, while log.txt gains
  // "2null" per run.
  for (bool body : {false, true}) {
    Outcome r = RunJson(Join({Write("a.txt", "xs[0]"), Write("b.txt", "xs[9]"), Append("log.txt", "xs[1]"),
                              Append("log.txt", "xs[7]")}),
                        body);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp("a.txt"), "first");
    EXPECT_EQ(Slurp("b.txt"), "null");
  }
  EXPECT_EQ(Slurp("log.txt"), "2null2null");
}

}  // namespace
}  // namespace zvr
