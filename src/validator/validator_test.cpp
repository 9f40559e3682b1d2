// The validator's passes, fed with statement trees in their file form.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "cache/readers.h"
#include "core/session_test_util.h"
#include "validator/test_util.h"
#include "validator/validator.h"

namespace zvr {
namespace {

using testing_util::Box;
using testing_util::Capture;
using testing_util::kRed;
using testing_util::kReset;

// Copies of the colour codes as strings, so expected boxes can be built with + around the
// highlighted part, as in "output " + R + name + Z + ";".
const std::string R(kRed);
const std::string Z(kReset);
// The detail text shared by every VariableNotFound box below.
const char* kNotFound = "This variable was not found";

// ---- statement nodes in their file form ------------------------------------

std::string Q(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Builds a let node. `value` goes in as raw JSON, so strings are wrapped with Q while numbers,
// lists and {"read": ...} objects pass as they are. For example, Decl("x", "int", "5", "INT")
// gives
// {"type":"let","var_name":"x","var_type":"int","var_value":5,"line":1,"meta":{"math":false,"raw_type":"INT"}}.
std::string Decl(std::string_view name, std::string_view type, std::string_view value, std::string_view raw,
                 int line = 1, std::string_view moreMeta = R"("math":false)") {
  // The comma is added only when something comes before raw_type. An empty moreMeta, which the
  // concat tests use, yields meta holding raw_type alone rather than a leading comma.
  std::string meta = moreMeta.empty() ? "" : std::string(moreMeta) + ",";
  return R"({"type":"let","var_name":)" + Q(name) + R"(,"var_type":)" + Q(type) + R"(,"var_value":)" +
         std::string(value) + R"(,"line":)" + std::to_string(line) + R"(,"meta":{)" + meta + R"("raw_type":)" + Q(raw) +
         "}}";
}

// `value` is raw JSON: Q(name) for a single name or literal, and a JSON list for mixed output.
std::string Output(std::string_view value, std::string_view printType, std::string_view raw, int line = 1) {
  return R"({"type":"output","value":)" + std::string(value) + R"(,"line":)" + std::to_string(line) +
         R"(,"meta":{"print_type":)" + Q(printType) + R"(,"raw_type":)" + Q(raw) + "}}";
}

// perms is inserted unquoted, so a test can pass a number or a quoted JSON string such as "rw" to
// reach the permission check.
std::string Write(std::string_view target, std::string_view input, std::string_view perms = "666", int line = 1) {
  return R"({"type":"function","call":"write","line":)" + std::to_string(line) + R"(,"meta":{"input":)" + Q(input) +
         R"(,"perms":)" + std::string(perms) + R"(,"target":)" + Q(target) + "}}";
}

// Append nodes always carry perms 0; only the target and input vary.
std::string Append(std::string_view target, std::string_view input, int line = 1) {
  return R"({"type":"function","call":"append","line":)" + std::to_string(line) + R"(,"meta":{"input":)" + Q(input) +
         R"(,"perms":0,"target":)" + Q(target) + "}}";
}

// `raw` tells the pass whether `target` is a literal path ("STRING") or the name of a variable
// holding one ("IDENTIFIER").
std::string Del(std::string_view raw, std::string_view target, int line = 1) {
  return R"({"type":"function","call":"del","line":)" + std::to_string(line) + R"(,"meta":{"raw":)" + Q(raw) +
         R"(,"target":)" + Q(target) + "}}";
}

// `condition` is raw JSON: a quoted expression text such as "ghost < 1", or a bare true or false.
std::string Block(std::string_view subType, std::string_view condition, std::string_view body, int line = 1) {
  return R"({"type":"logic","condition":)" + std::string(condition) + R"(,"line":)" + std::to_string(line) +
         R"(,"meta":{"sub_type":)" + Q(subType) + R"(},"body":[)" + std::string(body) + "]}";
}

// `iterator` is raw JSON, either null for a repeat without a loop variable or Q(name). `times` is
// always written as a string.
std::string Repeat(std::string_view iterator, std::string_view times, std::string_view body, int line = 1) {
  return R"({"type":"logic","line":)" + std::to_string(line) + R"(,"meta":{"iterator_var":)" + std::string(iterator) +
         R"(,"sub_type":"repeat","times":)" + Q(times) + R"(},"body":[)" + std::string(body) + "]}";
}

// `newVal` is raw JSON: a number, or Q(name) for a value taken from a variable.
std::string Incr(std::string_view target, std::string_view op, std::string_view newVal, int line = 1) {
  return R"({"type":"expr","sub_type":"incr","line":)" + std::to_string(line) + R"(,"meta":{"incr_type":)" + Q(op) +
         R"(,"new_val":)" + std::string(newVal) + R"(,"target":)" + Q(target) + "}}";
}

// Nodes separated by commas (a body), and the same as a top-level list.
template <typename... Nodes>
std::string Seq(const Nodes&... nodes) {
  // The fold appends every node followed by a comma, and the trailing comma is then dropped.
  // Seq(a, b) builds "a,b," and returns "a,b"; Seq() stays empty, which gives an empty body.
  std::string s;
  ((s += std::string(nodes) + ","), ...);
  // Guarding on empty keeps pop_back from running on an empty string when no nodes are given.
  if (!s.empty()) s.pop_back();
  return s;
}

// Tree() gives "[]", the empty top-level list used by the first test.
template <typename... Nodes>
std::string Tree(const Nodes&... nodes) {
  return "[" + Seq(nodes...) + "]";
}

// Validates a whole tree from a fresh state.
testing_util::Outcome Validate(const std::string& json) {
  // Each call starts from a fresh session, so neither the variable table nor the record of written
  // paths carries over from an earlier validation; the afresh check in
  // OnlyAnEarlierWriteOfTheSamePathCounts depends on this.
  testing_util::FreshSession();
  // Capture runs the pass and collects its status and its stdout and stderr text. The tests below
  // expect 0 when every statement passes, 1 for a reported box and 2 for an environment failure.
  return Capture([&] { ValidateTree(testing_util::TestSession(), NodesFromJson(json)); });
}

// Reads the table the last pass left behind. A name never recorded yields a placeholder string, so
// a kind or text check on it fails visibly instead of following a null pointer.
const Value& Entry(std::string_view name) {
  // Static, so the returned reference stays valid after the function returns.
  static const Value missing = Value::Str("<not recorded>");
  const Value* v = Lookup(testing_util::TestSession().ValidatorVariables, name);
  return v ? *v : missing;
}

// A scratch directory for files that statements name.
class Files : public ::testing::Test {
 protected:
  // Each test using this fixture gets its own directory, so paths made in one test never exist in
  // another.
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/zvr-valid-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // Removes the directory and everything in it; the path is single-quoted for the shell.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Path(std::string_view name) const { return dir_ + "/" + std::string(name); }
  // Writes in binary mode so the bytes, including "\n", land exactly as given. The temporary
  // stream is closed at the end of the statement, before the path is returned.
  std::string Make(std::string_view name, std::string_view content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }
  // The directory made in SetUp; tests also use it directly as a path that exists and is a
  // directory.
  std::string dir_;
};

// ---- the pass as a whole -----------------------------------------------------

TEST(Validator, ValidTreeOfEveryFormPassesSilentlyAndChecksInOrder) {
  // An empty tree passes and prints nothing.
  EXPECT_EQ(Validate("[]").out, "");
  // One node of each form: declaration, simple and mixed output, write, append, increment, a
  // repeat whose body holds a break, and a node of an unknown type, which is passed over.
  auto o = Validate(Tree(Decl("x", "int", "5", "INT", 1), Output(Q("x"), "simple", "IDENTIFIER", 2),
                         Output(R"(["a", "x", 2])", "mixed", "none", 3), Write("out.txt", "x", "644", 4),
                         Append("out.txt", "x", 5), Incr("x", "+=", "1", 6),
                         Repeat(Q("i"), "3", Seq(Incr("x", "-=", Q("i"), 8), R"({"statement":"break","line":9})"), 7),
                         R"({"type":"mystery","line":10})"));
  // A passing pass prints nothing on either stream.
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  // The first failing statement ends the pass: nothing after it is looked at.
  o = Validate(Tree(Output(Q("a"), "simple", "IDENTIFIER", 1), Output(Q("b"), "simple", "IDENTIFIER", 2)));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, Box("VariableNotFound", 1, "output " + R + "a" + Z + ";", kNotFound));
}

// ---- declarations ------------------------------------------------------------

TEST(Validator, NamesHoldingLanguageWordsOrOperatorsAreRejected) {
  // Each of these names is rejected with UndefErr at the declaration's line.
  for (const char* name :
       {"undeclared", "a+b", "a-b", "a*b", "x=y", "a|b", R"(a\\b)", "ouputs", "my_read(f)x", "input(x)"}) {
    SCOPED_TRACE(name);
    auto o = Validate(Tree(Decl(name, "int", "5", "INT", 4)));
    EXPECT_EQ(o.status, 1);
    // R"(a\\b)" is the JSON escape for one backslash, so the box shows a\b.
    std::string shown = name == std::string(R"(a\\b)") ? R"(a\b)" : name;
    EXPECT_EQ(o.out, Box("UndefErr", 4, shown, "Change the variable name to not include Zivran funcs", "", false));
  }
  // Names that only contain such words in other shapes, like output_total, reader or writer(a),
  // are accepted.
  for (const char* name : {"output_total", "reader", "readme", "writer(a)", "x"}) {
    EXPECT_EQ(Validate(Tree(Decl(name, "int", "5", "INT"))).status, 0) << name;
  }
}

// Test of the concat rule for a non-string declaration.
TEST(Validator, ConcatenationMustBeAStringAndIsRecordedJoined) {
  // The concat rule comes before the value check.
  auto o = Validate(Tree(Decl("n", "int", R"(["a", "b"])", "concat", 3, "")));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, Box("TypeMismatch", 3, "let n: " + R + "int" + Z + " = ...",
                       "The concated variable declaration was not a string",
                       "All concats must be strings, unless the concats are all numbers, in which that would be math"));
  // The parts are joined with nothing between them: "Total" + ": " + "name" + "5" gives "Total:
  // name5". "name" stays literal text and is not looked up.
  o = Validate(Tree(Decl("s", "string", R"(["Total", ": ", "name", "5"])", "concat", 1, "")));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(TextForm(Entry("s")), "Total: name5");
}

// "number" is none of the known type words. ValidateVal returns false, and the caller reports
// UnknownType with the value in the expression.
TEST(Validator, UnknownTypeWordIsReported) {
  auto o = Validate(Tree(Decl("n", "number", "7", "INT", 2)));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, Box("UnknownType", 2, "let n: " + R + "number" + Z + " = 7;",
                       "The follwing type could not be executed", "Did you happen to make a typo?"));
}

TEST(Validator, ValueCheckFailureShowsTheDeclarationLine) {
  // 2.5 is not a whole number, so the int test fails. The box says "let x" because Mismatch builds
  // its expression with a fixed name, not the declared one.
  auto o = Validate(Tree(Decl("n", "int", "2.5", "FLOAT", 6)));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, Box("TypeMismatch", 6, "let x: int = " + R + "2.5" + Z + ";", "The following value was not an int",
                       testing_util::kConvHint));
}

TEST(Validator, EveryPassingDeclarationIsRecordedWithTheKindItWillHold) {
  // Cases of note: w is 2 with raw FLOAT but whole, so it is held as Int. big prints as 1000000,
  // not 1e+06. f from an INT literal is held as Float. c holds one code point. copy takes i's
  // value 5 at that point, before i is redeclared. The iterator " k " is recorded as k, starting
  // at 0.
  auto o = Validate(Tree(
      Decl("i", "int", "5", "INT"), Decl("w", "int", "2", "FLOAT"),  // let w: int = 2.0;
      Decl("big", "int", "1000000", "INT"), Decl("f", "float", "5", "INT"), Decl("g", "float", "2.5", "FLOAT"),
      Decl("b", "bool", Q("false"), "BOOL"), Decl("s", "string", Q("hi"), "STRING"), Decl("c", "char", Q("é"), "CHAR"),
      Decl("t", "string", R"(["one", "two"])", "TXT BLK"), Decl("copy", "int", Q("i"), "IDENTIFIER"),
      Decl("xs", "order", R"(["s", 1, 2.5, "i", "zz", 2000000])", "ORDER", 1, R"("math":false,"ord-ref":{"i":3})"),
      Repeat(Q(" k "), "2", ""), Decl("i", "int", "9", "INT")));
  // ASSERT stops here, so a failed pass does not also flood the log with Entry mismatches.
  ASSERT_EQ(o.status, 0) << o.out;
  struct Want {
    const char* name;
    Kind kind;
    const char* text;
  };
  // i appears once, with the 9 of its redeclaration.
  const Want wants[] = {
      {"i", Kind::Int, "9"},  // redeclaring replaces the entry
      {"w", Kind::Int, "2"},         {"f", Kind::Float, "5"},
      {"g", Kind::Float, "2.5"},     {"b", Kind::Bool, "false"},
      {"s", Kind::Str, "hi"},        {"c", Kind::Str, "é"},
      {"t", Kind::Str, "one \ntwo"}, {"copy", Kind::Int, "5"},  // t: a text block as the run stores it
      {"k", Kind::Int, "0"},         {"xs", Kind::List, "[hi 1 2.5 5 zz 2000000]"},
      {"big", Kind::Int, "1000000"},
  };
  // Each recorded entry must match both the expected kind and the expected text form.
  for (const Want& w : wants) {
    EXPECT_EQ(Entry(w.name).kind(), w.kind) << w.name;
    EXPECT_EQ(TextForm(Entry(w.name)), w.text) << w.name;
  }
  // Whole-number elements of an order are held as Int, not as the float the tree gives them.
  EXPECT_EQ(Entry("xs").list()[1].kind(), Kind::Int);
}

TEST(Validator, DeclarationFromAnUndeclaredVariableIsReported) {
  // For every type, a value taken from an undeclared name gives VariableNotFound with the name in
  // red.
  for (const char* type : {"int", "string", "bool", "float", "char", "order"}) {
    auto o = Validate(Tree(Decl("n", type, Q("ghost"), "IDENTIFIER", 5)));
    EXPECT_EQ(o.status, 1) << type;
    EXPECT_EQ(o.out,
              Box("VariableNotFound", 5, "let n: " + std::string(type) + " = " + R + "ghost" + Z + ";", kNotFound))
        << type;
  }
}

TEST(Validator, OrderLiteralNamesMustBeDeclaredAndTheArrowPointsAtTheFirstMissing) {
  // ["a", "zeta", 2, "beta"]: "a" is the first element and never checked.
  std::string order =
      Decl("xs", "order", R"(["a", "zeta", 2, "beta"])", "ORDER", 4, R"("math":false,"ord-ref":{"beta":3,"zeta":1})");
  // ord-ref lists beta before zeta, yet zeta at index 1 is reported first, because the arrow goes
  // to the lowest missing index.
  auto o = Validate(Tree(order));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, Box("VariableNotFound", 4, "let xs: order = [a zeta 2 beta] " + R + "--> zeta" + Z, kNotFound,
                       "The arrow points to which variable wasn't found"));
  // With zeta declared, beta at index 3 is the first missing element.
  o = Validate(Tree(Decl("zeta", "int", "1", "INT"), order));
  EXPECT_EQ(o.out, Box("VariableNotFound", 4, "let xs: order = [a zeta 2 beta] " + R + "--> beta" + Z, kNotFound,
                       "The arrow points to which variable wasn't found"));
  o = Validate(Tree(Decl("zeta", "int", "1", "INT"), Decl("beta", "int", "2", "INT"), order));
  EXPECT_EQ(o.status, 0);
  // zeta becomes 1, the literal 2 stays, and beta becomes 2. The first element "a" stays as
  // written.
  EXPECT_EQ(TextForm(Entry("xs")), "[a 1 2 2]");
}

TEST_F(Files, ReadDeclarationRecordsTheFileContentAndReportsAMissingFile) {
  // The whole file is recorded, trailing newline included.
  std::string path = Make("data.txt", "line one\nline two\n");
  std::string read = R"({"read":)" + Q(path) + "}";
  auto o = Validate(Tree(Decl("s", "string", read, "FUNC", 2), Output(Q("s"), "simple", "IDENTIFIER", 3)));
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(TextForm(Entry("s")), "line one\nline two\n");

  std::string missing = Path("nope.txt");
  // A missing file is a FileError box with the path in red, inside read(...).
  o = Validate(Tree(Decl("s", "string", R"({"read":)" + Q(missing) + "}", "FUNC", 2)));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out,
            Box("FileError", 2, "let s: string = read(" + R + missing + Z + ");", "The following file does not exist",
                "Make sure that the directory is specific to it's location"));
}

// A file that an earlier write creates counts as there for read and del,
// and a read takes the text written, not what is on disk now.
TEST_F(Files, FilesWrittenEarlierCountForReadAndDel) {
  std::string path = Path("made.txt");  // does not exist
  std::string read = R"({"read":)" + Q(path) + "}";
  auto o = Validate(Tree(Decl("msg", "string", Q("hello"), "STRING", 1), Write(path, "msg", "666", 2),
                         Decl("back", "string", read, "FUNC", 3), Del("STRING", path, 4)));
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(TextForm(Entry("back")), "hello");

  // The latest write before the read counts; the one on disk is not opened.
  std::string onDisk = Make("old.txt", "old content");
  std::string readOld = R"({"read":)" + Q(onDisk) + "}";
  o = Validate(Tree(Decl("a", "string", Q("first"), "STRING", 1), Decl("b", "int", "7", "INT", 2),
                    Write(onDisk, "a", "666", 3), Write(onDisk, "b", "644", 4),
                    Decl("back", "string", readOld, "FUNC", 5)));
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(TextForm(Entry("back")), "7");

  // A write in a body that may not run counts; a del (even in a body) keeps
  // the path; a del through a variable holding the path counts too.
  o = Validate(Tree(Decl("msg", "string", Q("x"), "STRING", 1),
                    Block("if", "false", Seq(Write(path, "msg", "666", 3), Del("STRING", path, 4)), 2),
                    Decl("back", "string", read, "FUNC", 6), Decl("p", "string", Q(path), "STRING", 7),
                    Del("IDENTIFIER", "p", 8)));
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(TextForm(Entry("back")), "x");
}

TEST_F(Files, OnlyAnEarlierWriteOfTheSamePathCounts) {
  std::string path = Path("made.txt");
  std::string read = R"({"read":)" + Q(path) + "}";
  std::string readBox =
      Box("FileError", 1, "let back: string = read(" + R + path + Z + ");", "The following file does not exist",
          "Make sure that the directory is specific to it's location");
  // The read comes before the write.
  auto o = Validate(Tree(Decl("back", "string", read, "FUNC", 1), Decl("msg", "string", Q("x"), "STRING", 2),
                         Write(path, "msg", "666", 3)));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, readBox);
  // Paths compare byte for byte: "dir/./made.txt" is another path.
  std::string other = dir_ + "/./made.txt";
  o = Validate(Tree(Decl("msg", "string", Q("x"), "STRING", 2), Write(other, "msg", "666", 3),
                    Decl("back", "string", read, "FUNC", 1)));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, readBox);
  // append creates nothing.
  o = Validate(Tree(Decl("msg", "string", Q("x"), "STRING", 2), Append(path, "msg", 3), Del("STRING", path, 4)));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, Box("FileError", 4, "del(" + R + path + Z + ");", "The following file does not exist",
                       "\033[3mMaybe you already deleted it?\033[23m"));
  // Each pass starts afresh: a path written by an earlier script is gone.
  o = Validate(Tree(Decl("back", "string", read, "FUNC", 1)));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, readBox);
}

TEST_F(Files, ReadOfADirectoryIsAnEnvironmentFailure) {
  // Reading a directory ends with status 2: nothing on stdout, and a message on stderr that
  // mentions a directory.
  auto o = Validate(Tree(Decl("s", "string", R"({"read":)" + Q(dir_) + "}", "FUNC", 2)));
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("directory"), std::string::npos) << o.err;
}

// ---- output --------------------------------------------------------------------

TEST(Validator, SimpleOutputLooksUpOnlyWhatIsNeitherLiteralNorElementReference) {
  struct Case {
    std::string value;
    const char* raw;
  };
  // None of these names is declared, yet simple output passes each without a lookup.
  const Case skipped[] = {
      {Q("anything"), "STRING"},
      {Q("q"), "CHAR"},
      {"42", "INT"},
      {"3.5", "FLOAT"},
      {Q("true"), "BOOL"},
      {Q("untrue"), "IDENTIFIER"},
      {Q("xs[i]"), "IDENTIFIER"},
      {Q("my_list[12]"), "IDENTIFIER"},
      {Q("x2"), "IDENTIFIER"},
      {Q("[a"), "IDENTIFIER"},
  };
  for (const Case& c : skipped) {
    EXPECT_EQ(Validate(Tree(Output(c.value, "simple", c.raw))).out, "") << c.value;
    // The same rule holds inside a block body.
    EXPECT_EQ(Validate(Tree(Repeat("null", "1", Output(c.value, "simple", c.raw)))).out, "") << c.value;
  }
  // Each of these is reported as VariableNotFound, at the top level and inside a repeat body
  // alike.
  for (const char* name : {"a", "xs[ii]", "a[i]b"}) {
    for (bool nested : {false, true}) {
      std::string out = Output(Q(name), "simple", "IDENTIFIER", 3);
      auto o = Validate(nested ? Tree(Repeat("null", "2", out, 2)) : Tree(out));
      EXPECT_EQ(o.status, 1) << name;
      EXPECT_EQ(o.out, Box("VariableNotFound", 3, "output " + R + name + Z + ";", kNotFound)) << name;
    }
  }
  // Mixed output is not checked.
  EXPECT_EQ(Validate(Tree(Output(R"(["ghost", "x"])", "mixed", "none"))).out, "");
}

// ---- file statements -------------------------------------------------------------

TEST(Validator, WriteNeedsADeclaredInputAndOctalPermissions) {
  // The input name must be declared before permissions matter.
  auto o = Validate(Tree(Write("f.txt", "data", "666", 3)));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, Box("VariableNotFound", 3, "write(f.txt, " + R + "data" + Z + ");", kNotFound));

  std::string data = Decl("data", "string", Q("x"), "STRING");
  // Accepted permissions; every digit is an octal digit.
  for (const char* perms : {"666", "644", "0", "1000", "777"}) {
    EXPECT_EQ(Validate(Tree(data, Write("f.txt", "data", perms))).out, "") << perms;
  }
  // Rejected: 8 and 9 are not octal digits, 1e+21 is not a plain number, and "rw" is a string.
  for (const char* perms : {"789", "8", "1e+21", R"("rw")"}) {
    o = Validate(Tree(data, Write("f.txt", "data", perms, 4)));
    EXPECT_EQ(o.status, 1) << perms;
    // The JSON quotes around "rw" do not appear in the box.
    std::string shown = perms == std::string(R"("rw")") ? "rw" : perms;
    EXPECT_EQ(o.out, Box("FileError", 4, "write(f.txt, data, " + R + shown + Z + ");",
                         "Invalid permissions were given to create this file",
                         "For Linux use the same number permission format that you'd do for chmod"))
        << perms;
  }
  // An element reference is not looked up as a name, but its permissions
  // are still checked.
  EXPECT_EQ(Validate(Tree(Write("f.txt", "xs[0]"))).out, "");
  EXPECT_EQ(Validate(Tree(Write("f.txt", "xs[0]", "9", 2))).status, 1);
  // xs2[0] is not an element reference: it is a name, and undeclared.
  EXPECT_EQ(Validate(Tree(Write("f.txt", "xs2[0]", "666", 2))).out,
            Box("VariableNotFound", 2, "write(f.txt, " + R + "xs2[0]" + Z + ");", kNotFound));
}

TEST(Validator, AppendNeedsADeclaredInputAtEveryLevel) {
  // The same box is expected at the top level and inside a repeat body.
  std::string expected = Box("VariableNotFound", 5, "append(log.txt, " + R + "data" + Z + ");", kNotFound);
  EXPECT_EQ(Validate(Tree(Append("log.txt", "data", 5))).out, expected);
  EXPECT_EQ(Validate(Tree(Repeat("null", "2", Append("log.txt", "data", 5)))).out, expected);
  EXPECT_EQ(Validate(Tree(Decl("data", "string", Q("x"), "STRING"), Append("log.txt", "data"))).out, "");
  // Element references pass undeclared, whether the index is a name or a number.
  for (const char* ref : {"xs[i]", "xs[10]"}) {
    EXPECT_EQ(Validate(Tree(Append("log.txt", ref))).out, "") << ref;
    EXPECT_EQ(Validate(Tree(Repeat("null", "2", Append("log.txt", ref)))).out, "") << ref;
  }
}

TEST_F(Files, DelNeedsAnExistingTargetWithAHintOnlyAtTheTopLevel) {
  // A path inside the fixture's directory that is never created.
  std::string gone = Path("gone.txt");
  std::string expr = "del(" + R + gone + Z + ");";
  auto o = Validate(Tree(Del("STRING", gone, 7)));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, Box("FileError", 7, expr, "The following file does not exist",
                       "\033[3mMaybe you already deleted it?\033[23m"));
  // Inside a body, the box drops the "already deleted" hint.
  o = Validate(Tree(Repeat("null", "1", Del("STRING", gone, 7))));
  EXPECT_EQ(o.out, Box("FileError", 7, expr, "The following file does not exist"));

  std::string here = Make("here.txt", "x");
  EXPECT_EQ(Validate(Tree(Del("STRING", here))).out, "");
  // A directory counts as an existing target for del.
  EXPECT_EQ(Validate(Tree(Del("STRING", dir_))).out, "");  // a directory exists too
}

TEST_F(Files, DelOfAVariableChecksTheNameThenThePathItHolds) {
  // An undeclared name is reported before any file is looked at.
  auto o = Validate(Tree(Del("IDENTIFIER", "f", 2)));
  // The box for an undeclared name shows the name, not a path.
  EXPECT_EQ(o.out, Box("VariableNotFound", 2, "del(" + R + "f" + Z + ");", kNotFound));

  std::string here = Make("here.txt", "x");
  EXPECT_EQ(Validate(Tree(Decl("f", "string", Q(here), "STRING"), Del("IDENTIFIER", "f"))).out, "");
  std::string gone = Path("gone.txt");
  // The declared variable holds a missing path. The box still shows the name f, but the detail is
  // a FileError.
  o = Validate(Tree(Decl("f", "string", Q(gone), "STRING"), Del("IDENTIFIER", "f", 3)));
  EXPECT_EQ(o.out, Box("FileError", 3, "del(" + R + "f" + Z + ");", "The following file does not exist",
                       "\033[3mMaybe you already deleted it?\033[23m"));
}

// ---- blocks and increments -----------------------------------------------------------

TEST(Validator, IncrementTargetMustBeDeclared) {
  // The box shows the target in red, then the operator and the new value as written.
  auto o = Validate(Tree(Incr("n", "+=", "1", 4)));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, Box("VariableNotFound", 4, R + "n" + Z + " += 1", kNotFound));
  // The target n is reported inside a body too. Nothing here shows whether the value name m would
  // be checked.
  o = Validate(Tree(Repeat("null", "1", Incr("n", "/=", Q("m"), 6))));
  EXPECT_EQ(o.out, Box("VariableNotFound", 6, R + "n" + Z + " /= m", kNotFound));
  EXPECT_EQ(Validate(Tree(Decl("n", "int", "1", "INT"), Incr("n", "*=", "2"))).out, "");
}

// Test of nested bodies sharing one variable table.
TEST(Validator, BodiesAreCheckedOnceWithTheSharedTable) {
  // A name declared in a body stays recorded after it, at every level.
  auto o = Validate(Tree(Repeat("null", "3", Seq(Repeat(Q("j"), "2", Decl("inner", "int", "1", "INT", 3), 2)), 1),
                         Output(Q("inner"), "simple", "IDENTIFIER", 5), Output(Q("j"), "simple", "IDENTIFIER", 6)));
  EXPECT_EQ(o.status, 0) << o.out;
  // The loop variable is recorded as an Int.
  EXPECT_EQ(Entry("j").kind(), Kind::Int);
  // A report inside a nested body shows the body statement's own line.
  o = Validate(Tree(Repeat(Q("i"), "2", Seq(Repeat("null", "2", Output(Q("ghost"), "simple", "IDENTIFIER", 9), 8)), 7),
                    Output(Q("x"), "simple", "IDENTIFIER", 11)));
  EXPECT_EQ(o.out, Box("VariableNotFound", 9, "output " + R + "ghost" + Z + ";", kNotFound));
  // An unknown block kind checks nothing.
  EXPECT_EQ(Validate(Tree(Block("until", "true", Output(Q("ghost"), "simple", "IDENTIFIER")))).out, "");
}

// Blocks nested `depth` levels deep, innermost holding `inner`.
NodeList Nested(int depth, Node inner) {
  // Builds the tree as Node structs rather than JSON. Each round wraps the current list in a
  // repeat block run once: depth 2 gives [repeat[repeat[inner]]], and depth 0 gives [inner].
  NodeList list{std::move(inner)};
  for (int i = 0; i < depth; ++i) {
    Node block;
    block.type = "logic";
    block.line = Value::Int(1);
    LogicNode logic;
    logic.sub_type = "repeat";
    logic.times = Value::Str("1");
    // The list is moved into the block's body, then reset to a fresh list before the block is
    // pushed into it.
    logic.body = std::move(list);
    block.data = std::move(logic);
    list = NodeList{};
    list.push_back(std::move(block));
  }
  return list;
}

TEST(Validator, NestingBeyondTheLimitIsFatalNotAStackOverflow) {
  // ok[0] is copied into Nested for each run, so both runs get the same innermost statement.
  NodeList ok = NodesFromJson(Tree(Incr("n", "+=", "1", 2)));
  testing_util::FreshSession();
  // At exactly kMaxNesting levels, the innermost increment is still reached, and its undeclared n
  // gives status 1.
  auto o = Capture([&] { ValidateTree(testing_util::TestSession(), Nested(kMaxNesting, ok[0])); });
  // The innermost statement is still reached and checked.
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, Box("VariableNotFound", 2, R + "n" + Z + " += 1", kNotFound));

  testing_util::FreshSession();
  // One level more ends with status 2 before the innermost statement is reached: nothing on
  // stdout, and a message on stderr that mentions "nested deeper than".
  o = Capture([&] { ValidateTree(testing_util::TestSession(), Nested(kMaxNesting + 1, ok[0])); });
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("nested deeper than"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace zvr
