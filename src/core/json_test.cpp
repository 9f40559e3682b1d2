// JSON of the cache files: writer bytes and the cache directory.
#include "core/cache_file.h"
#include "core/io.h"
#include "core/json_writer.h"
#include "core/session_test_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "core/output.h"

namespace zvr {
namespace {

// Writes `v` through a fresh Writer with no spill set, so the whole text stays in `out_` and is
// returned; the expectation fails the test on any value the writer refuses.
std::string Json(const Value& v) {
  json::Writer w;
  EXPECT_TRUE(w.Write(v));
  return w.text();
}

// AppendEscaped adds the enclosing quotes itself, so every expected string below starts and ends
// with a quote.
std::string Escaped(std::string_view s) {
  std::string out;
  json::AppendEscaped(out, s);
  return out;
}

// Calls AppendJsonFloat directly, past the finiteness check that Writer::Float and AppendValueAt
// make.
std::string JsonFloat(double d) {
  std::string out;
  json::AppendJsonFloat(out, d);
  return out;
}

TEST(JsonWriter, IndentedLayoutWithSortedKeys) {
  Map inner;
  inner["z"] = Value::Bool(false);
  inner["a"] = Value();
  Map obj;
  obj["VAL"] = Value::OfList(List{Value::Str("x"), Value::OfList(List{}), Value::Float(2)});
  obj["LINE"] = Value::Int(4);
  obj["TYPE"] = Value::Str("TXT BLK");
  obj["meta"] = Value::OfMap(inner);
  obj["empty"] = Value::OfMap(Map{});
  Value root = Value::OfList(List{Value::OfMap(obj), Value::Str("s")});
  // Keys come out in byte order: capitals (0x41 to 0x5A) sort before lower case, so "VAL" precedes
  // "empty". Float(2) prints as "2" because a whole number below 2^53 takes the integer path.
  // Empty "[]" and "{}" stay on one line because EndArray and EndObject only break when the
  // level's count is above zero.
  EXPECT_EQ(Json(root),
            "[\n"
            "  {\n"
            "    \"LINE\": 4,\n"
            "    \"TYPE\": \"TXT BLK\",\n"
            "    \"VAL\": [\n"
            "      \"x\",\n"
            "      [],\n"
            "      2\n"
            "    ],\n"
            "    \"empty\": {},\n"
            "    \"meta\": {\n"
            "      \"a\": null,\n"
            "      \"z\": false\n"
            "    }\n"
            "  },\n"
            "  \"s\"\n"
            "]");
}

TEST(JsonWriter, EmptyContainersAndScalars) {
  EXPECT_EQ(Json(Value::OfList(List{})), "[]");
  EXPECT_EQ(Json(Value::OfMap(Map{})), "{}");
  // The empty map is the list's only element: one break before it at indent 2, then one break at
  // indent 0 before the closing bracket.
  EXPECT_EQ(Json(Value::OfList(List{Value::OfMap(Map{})})), "[\n  {}\n]");
  EXPECT_EQ(Json(Value::Bool(true)), "true");
  EXPECT_EQ(Json(Value()), "null");
  EXPECT_EQ(Json(Value::Int(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(Json(Value::Str("a")), "\"a\"");
}

TEST(JsonWriter, KeysSortByBytes) {
  Map m;
  // Expected order: "" first, 'B' (0x42) before 'a' (0x61), '-' (0x2D) before '_' (0x5F) before
  // 'b', and the key led by 0xC3 last, since that byte is above every ASCII byte.
  for (const char* k : {"b", "B", "\xC3\xA9", "a-b", "a_b", "ab", ""}) m[k] = Value::Int(1);
  EXPECT_EQ(
      Json(Value::OfMap(m)),
      "{\n  \"\": 1,\n  \"B\": 1,\n  \"a-b\": 1,\n  \"a_b\": 1,\n  \"ab\": 1,\n  \"b\": 1,\n  \"\xC3\xA9\": 1\n}");
}

// Lines deeper than forty levels and keys that are long or need escaping
// take the writer's slower paths; the layout is the same.
TEST(JsonWriter, DeepNestingAndUnusualKeys) {
  // 70 bytes plus the quotes, colon and space exceed PlainKey's 64-byte buffer, so this key goes
  // through AppendEscaped; "a<b" takes the same path because '<' is not a plain byte.
  const std::string longKey(70, 'k');
  Map m;
  m["a<b"] = Value::Int(1);
  m[longKey] = Value::Int(2);
  Value v = Value::OfMap(m);
  // 45 levels go past the forty that kBreak covers, so the deepest breaks append their spaces
  // separately.
  constexpr int kDepth = 45;
  for (int i = 0; i < kDepth; ++i) v = Value::OfList(List{v});
  std::string want;
  for (int i = 0; i < kDepth; ++i) want += std::string(2 * i, ' ') + "[\n";
  const std::string in(2 * kDepth, ' ');
  // The map sits at depth 45: its braces are indented 90 spaces and its keys 92.
  want += in + "{\n" + in + "  \"a\\u003cb\": 1,\n" + in + "  \"" + longKey + "\": 2\n" + in + "}";
  // Each list holds one element, so EndArray breaks before every closing bracket, innermost first.
  for (int i = kDepth - 1; i >= 0; --i) {
    want += '\n';
    want.append(2 * i, ' ');
    want += ']';
  }
  EXPECT_EQ(Json(v), want);
}

TEST(JsonWriter, NonFiniteFloatsAreRefused) {
  json::Writer w;
  // HUGE_VAL is an infinity; the false result rises through the enclosing list because Write
  // carries `ok` up from each element.
  EXPECT_FALSE(w.Write(Value::OfList(List{Value::Float(HUGE_VAL)})));
  json::Writer n;
  EXPECT_FALSE(n.Float(std::nan("")));
}

TEST(JsonEscaping, HtmlSafeControlAndInvalidBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "\"plain text\""},
      {"a<b>&c", "\"a\\u003cb\\u003e\\u0026c\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f\x0b\x1b", 5), "\"\\u0000\\u0001\\u001f\\u000b\\u001b\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", "\"\\u2028|\\u2029\""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},  // kept as UTF-8
      {"a\xFFz", "\"a\\ufffdz\""},
      {"\xC3", "\"\\ufffd\""},                                   // truncated sequence at the end
      {"\xC3(", "\"\\ufffd(\""},                                 // lead byte without continuation
      {"\x80\xBF", "\"\\ufffd\\ufffd\""},                        // lone continuation bytes
      {"\xC0\xAF", "\"\\ufffd\\ufffd\""},                        // overlong encoding
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // UTF-16 surrogate
      {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // beyond U+10FFFF
      {"\xE2\x80\xAA", "\"\xE2\x80\xAA\""},                      // U+202A is kept
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Escaped(in), want) << want;
}

TEST(JsonNumbers, ShortestPlainOrExponent) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {5, "5"},
      {2, "2"},
      {-7, "-7"},
      {2.5, "2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1000000, "1000000"},
      {-0.0, "-0"},
      {9007199254740991.0, "9007199254740991"},
      {-9007199254740991.0, "-9007199254740991"},
      {9007199254740992.0, "9007199254740992"},
      {18014398509481988.0, "18014398509481988"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-2.5e-10, "-2.5e-10"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.2345e22, "1.2345e+22"},
      {1e100, "1e+100"},
      {-1e21, "-1e+21"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  // 1e-6 is still plain while 1e21 switches to exponent form, as the bounds are a >= 1e-6 and a <
  // 1e21. 2^53 itself misses the integer path (a < 0x1p53), takes the shortest-digits search and
  // gives the same digits. -0 keeps its sign through the signbit check.
  for (auto [d, want] : cases) EXPECT_EQ(JsonFloat(d), want) << want;
  EXPECT_EQ(Json(Value::Int(123)), "123");
}

// Runs each test in a fresh directory (the cache directory is relative to
// the current one) with a known file-creation mask.
class CacheDir : public ::testing::Test {
 protected:
  // The cache folder is relative, so each test runs in its own mkdtemp directory. umask(0) makes
  // the created modes exactly those asked for, and output is captured into `out_` and `err_`.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    char tmpl[] = "/tmp/zvr-cache-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::filesystem::current_path(dir_);
    oldMask_ = ::umask(0);
    out::SetCapture(&out_, &err_);
  }
  void TearDown() override {
    out::SetCapture(nullptr);
    ::umask(oldMask_);
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // The 07777 mask drops the file-type bits and keeps the permission, setuid, setgid and sticky
  // bits.
  static int Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return static_cast<int>(st.st_mode & 07777);
  }
  // WriteCacheFile reports a fatal failure by throwing ErrorReport; its text is drawn into `err_`
  // and its status returned, or 0 when nothing was thrown.
  int WriteStatus(std::string_view name, std::string_view text) {
    try {
      json::WriteCacheFile(name, text);
    } catch (const ErrorReport& r) {
      testing_util::DrawInto(r, out_, err_);
      return r.status;
    }
    return 0;
  }
  std::filesystem::path old_, dir_;
  mode_t oldMask_ = 0;
  std::string out_, err_;
};

TEST_F(CacheDir, CreatesDirectoriesAndReplacesTheFile) {
  ASSERT_EQ(WriteStatus("Tokens.json", "[\n  1,\n  2\n]"), 0) << err_;
  // With the umask at 0, these are the documented 0766 for folders and 0666 for the file.
  EXPECT_EQ(Mode(".zivran"), 0766);
  EXPECT_EQ(Mode(".zivran/cache"), 0766);
  EXPECT_EQ(Mode(".zivran/cache/Tokens.json"), 0666);
  EXPECT_EQ(Slurp(".zivran/cache/Tokens.json"), "[\n  1,\n  2\n]");
  // A shorter second write leaves no trace of the first.
  ASSERT_EQ(WriteStatus("Tokens.json", "[]"), 0) << err_;
  // The new file is renamed over the old one, so no bytes remain past the shorter text.
  EXPECT_EQ(Slurp(".zivran/cache/Tokens.json"), "[]");
  EXPECT_EQ(err_, "");
}

TEST_F(CacheDir, ExistingDirectoriesKeepTheirModes) {
  ASSERT_EQ(::mkdir(".zivran", 0700), 0);
  ASSERT_EQ(WriteStatus("AST.json", "[]"), 0) << err_;
  // A folder that already exists is used as it is; its mode is not changed.
  EXPECT_EQ(Mode(".zivran"), 0700);
  EXPECT_EQ(Slurp(".zivran/cache/AST.json"), "[]");
}

TEST_F(CacheDir, FileInTheWayIsFatal) {
  { std::ofstream(".zivran") << "not a directory"; }
  EXPECT_EQ(WriteStatus("Tokens.json", "[]"), 2);
  EXPECT_NE(err_.find("Tokens.json"), std::string::npos) << err_;
  // The message names the file and the system's reason, here the text for ENOTDIR.
  EXPECT_NE(err_.find("Not a directory"), std::string::npos) << err_;
  // The file in the way is left as it was.
  EXPECT_EQ(Slurp(".zivran"), "not a directory");
}

TEST_F(CacheDir, CacheDirectoryInTheWayIsFatal) {
  ASSERT_EQ(::mkdir(".zivran", 0777), 0);
  { std::ofstream(".zivran/cache") << "x"; }
  EXPECT_EQ(WriteStatus("AST.json", "[]"), 2);
  EXPECT_NE(err_.find("AST.json"), std::string::npos) << err_;
}

TEST_F(CacheDir, UnwritableFileIsFatal) {
  ASSERT_EQ(WriteStatus("AST.json", "[1]"), 0);
  std::filesystem::remove(".zivran/cache/AST.json");
  std::filesystem::create_directory(".zivran/cache/AST.json");
  // A directory at the target name makes the rename over it fail, which is fatal with status 2.
  EXPECT_EQ(WriteStatus("AST.json", "[]"), 2);
  EXPECT_NE(err_.find("AST.json"), std::string::npos) << err_;
}

TEST_F(CacheDir, ReadFileWholeOrWithTheReason) {
  std::string err;
  // Sizes around the one-call read and the chunked one.
  for (size_t size : {size_t{0}, size_t{1}, size_t{11}, size_t{65536}, size_t{65537}, size_t{200000}}) {
    std::string text(size, 'x');
    // Letters are varied every seventh byte, so a piece read out of place shows up as a mismatch.
    for (size_t i = 0; i < size; i += 7) text[i] = static_cast<char>('a' + i % 26);
    { std::ofstream("f.txt", std::ios::binary) << text; }
    std::optional<std::string> got = io::ReadFile("f.txt", err);
    ASSERT_TRUE(got.has_value()) << size << ": " << err;
    EXPECT_EQ(*got, text) << size;
  }
  // A file whose size says 0 but that has a text.
  std::optional<std::string> status = io::ReadFile("/proc/self/status", err);
  ASSERT_TRUE(status.has_value()) << err;
  EXPECT_NE(status->find("Name:"), std::string::npos);
  EXPECT_FALSE(io::ReadFile("missing.txt", err).has_value());
  EXPECT_NE(err.find("missing.txt"), std::string::npos) << err;
  // The error names both the path and the system's reason.
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
}

}  // namespace
}  // namespace zvr
