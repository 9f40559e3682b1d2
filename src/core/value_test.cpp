// Script values: text forms, conversions from text, Contains, NullCheck.
#include "core/value.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zvr {
namespace {

// One row of the float table: a double and the exact text its text form must give.
struct FloatCase {
  double value;
  const char* text;
};

// 123456 is whole and below a million, so it prints as an integer. 1000000 is not below a million,
// so its digits "1" with exponent 6 take exponent form. 0.0001 has exponent -4 and stays plain,
// while 0.00001 has -5 and does not. -0.0 keeps its sign bit.
TEST(FloatText, ShortestDigitsLaidOutByExponent) {
  const FloatCase cases[] = {
      {5, "5"},
      {2.5, "2.5"},
      {100000, "100000"},
      {123456, "123456"},
      {1000000, "1e+06"},
      {1234567, "1.234567e+06"},
      {1234567.5, "1.2345675e+06"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1e-05"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {1.5e-300, "1.5e-300"},
      {999999, "999999"},
      {-999999, "-999999"},
      {-0.0, "-0"},
      {0, "0"},
      {-5, "-5"},
      {-2.5, "-2.5"},
      {-1000000, "-1e+06"},
      {-0.00001, "-1e-05"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {HUGE_VAL, "+Inf"},
      {-HUGE_VAL, "-Inf"},
      {std::nan(""), "NaN"},
  };
  // FormatFloat and the float Value's text form must both give the row's text.
  for (const FloatCase& c : cases) {
    EXPECT_EQ(FormatFloat(c.value), c.text) << c.text;
    EXPECT_EQ(TextForm(Value::Float(c.value)), c.text) << c.text;
  }
}

TEST(TextForm, EveryKind) {
  EXPECT_EQ(TextForm(Value()), "<nil>");
  EXPECT_EQ(TextForm(Value::Bool(true)), "true");
  EXPECT_EQ(TextForm(Value::Bool(false)), "false");
  EXPECT_EQ(TextForm(Value::Int(-42)), "-42");
  // The most negative integer, whose magnitude fits no positive int64_t, still prints in full.
  EXPECT_EQ(TextForm(Value::Int(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(TextForm(Value::Int(1000000)), "1000000");  // integers never take the exponent form
  EXPECT_EQ(TextForm(Value::Str("a \"b\"\n")), "a \"b\"\n");
  EXPECT_EQ(TextForm(Value::Str("")), "");
}

// Nested lists print their own brackets, and an empty list prints "[]".
TEST(TextForm, ListsAndMapsNest) {
  EXPECT_EQ(TextForm(Value::OfList(List{})), "[]");
  EXPECT_EQ(TextForm(Value::OfList(List{Value::Float(1), Value::Str("a"), Value()})), "[1 a <nil>]");
  Value inner = Value::OfList(List{Value::Str("b"), Value::Int(2)});
  EXPECT_EQ(TextForm(Value::OfList(List{Value::Str("a"), inner, Value::OfList(List{})})), "[a [b 2] []]");

  EXPECT_EQ(TextForm(Value::OfMap(Map{})), "map[]");
  Map m;
  m["b"] = Value::Float(2.5);
  m["a"] = Value::OfList(List{Value::Bool(true)});
  m["\xC3\xA9"] = Value::Int(3);  // a byte above 0x7F sorts after ASCII
  m["Z"] = Value();
  // Entries print in key byte order, so "Z" (0x5A) comes before "a" and "b"; nil values print
  // "<nil>".
  EXPECT_EQ(TextForm(Value::OfMap(m)), "map[Z:<nil> a:[true] b:2.5 \xC3\xA9:3]");
}

// A copied Value shares its list, so pushing through b shows in a.
TEST(TextForm, ListsAreSharedByReference) {
  Value a = Value::OfList(List{Value::Int(1)});
  Value b = a;
  b.list().push_back(Value::Int(2));
  EXPECT_EQ(TextForm(a), "[1 2]");
}

TEST(Sprintln, TextFormThenLineEnd) {
  // Sprintln is the text form plus a line end, so the float million keeps its exponent form.
  EXPECT_EQ(Sprintln(Value::Float(1000000)), "1e+06\n");
  EXPECT_EQ(Sprintln(Value::Bool(false)), "false\n");
  EXPECT_EQ(Sprintln(Value()), "<nil>\n");
}

TEST(TextToInt, AcceptedAndRejected) {
  const std::pair<const char*, int64_t> ok[] = {
      {"0", 0},
      {"7", 7},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
  };
  for (auto [text, want] : ok) {
    std::optional<int64_t> got = TextToInt(text);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(*got, want) << text;
  }
  // Blanks, points, exponents, prefixes, underscores and doubled signs all fail.
  // 9223372036854775808 is one past INT64_MAX and -9223372036854775809 is one past INT64_MIN.
  for (const char* bad : {"", "+", "-", " 5", "5 ", "5.0", "2.5", "<nil>", "1e3", "0x10", "1_000", "five", "--5",
                          "9223372036854775808", "-9223372036854775809", "99999999999999999999"}) {
    EXPECT_FALSE(TextToInt(bad).has_value()) << "'" << bad << "'";
  }
}

TEST(TextToInt, ThroughTextForms) {
  // A number read back from a cache file is a float; whole values convert.
  EXPECT_EQ(TextToInt(TextForm(Value::Float(7))), 7);
  // The text form of 7.5 holds a point, so it is not an integer text.
  EXPECT_FALSE(TextToInt(TextForm(Value::Float(7.5))).has_value());
  // 1e+06 is the text form of the float one million: no longer digits only.
  EXPECT_FALSE(TextToInt(TextForm(Value::Float(1000000))).has_value());
  EXPECT_FALSE(TextToInt(TextForm(Value())).has_value());
}

TEST(TextToFloat, AcceptedAndRejected) {
  // ".5" and "5." pass because a digit on one side of the point suffices; "1e-400" underflows and
  // reads as 0 through the strtod path.
  const std::pair<const char*, double> ok[] = {
      {"5", 5},
      {"-2.5", -2.5},
      {"+2.5", 2.5},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"1E-3", 0.001},
      {"1e+06", 1e6},
      {"1.2345675e+06", 1234567.5},
      {"007.50", 7.5},
      {"1e-400", 0},
      {"5e-324", 5e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (auto [text, want] : ok) {
    std::optional<double> got = TextToFloat(text);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(*got, want) << text;
  }
  // A tiny value written out in full underflows to zero like its exponent form.
  std::string tiny = "0." + std::string(400, '0') + "1";
  ASSERT_TRUE(TextToFloat(tiny).has_value());
  EXPECT_EQ(*TextToFloat(tiny), 0);

  // Infinity words in any letter case, with or without a "+", read as positive infinity.
  for (const char* inf : {"+Inf", "Inf", "inf", "INF", "infinity", "+Infinity"}) {
    std::optional<double> got = TextToFloat(inf);
    ASSERT_TRUE(got.has_value()) << inf;
    EXPECT_EQ(*got, HUGE_VAL) << inf;
  }
  ASSERT_TRUE(TextToFloat("-Inf").has_value());
  EXPECT_EQ(*TextToFloat("-Inf"), -HUGE_VAL);
  ASSERT_TRUE(TextToFloat("NaN").has_value());
  EXPECT_TRUE(std::isnan(*TextToFloat("NaN")));

  // "1e400", "-1e400" and "1.8e308" overflow, which strtod reports as infinity, so they are
  // refused. "." and "e5" have no mantissa digit.
  for (const char* bad : {"", "+", ".", "-.", "e5", "1e", "1e+", " 1", "1 ", "1.2.3", "0x10", "1_0", "<nil>", "true",
                          "1e400", "-1e400", "1.8e308", "infx", "5f"}) {
    EXPECT_FALSE(TextToFloat(bad).has_value()) << "'" << bad << "'";
  }
}

// Each float text form, exponent and subnormal forms included, reads back to the identical double.
TEST(TextToFloat, ReadsBackEveryFloatTextForm) {
  for (double d : {0.1 + 0.2, 1e21, 1234567.5, 0.00001, -2.5, 5e-324, 1.7976931348623157e308}) {
    std::optional<double> got = TextToFloat(FormatFloat(d));
    ASSERT_TRUE(got.has_value()) << FormatFloat(d);
    EXPECT_EQ(*got, d);
  }
}

TEST(TextToBool, ExactWordsOnly) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(TextToBool(t), std::optional(true)) << t;
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(TextToBool(f), std::optional(false)) << f;
  // Casings other than the listed ones, surrounding blanks, other digits and longer words all
  // fail.
  for (const char* bad : {"", "tRUE", "yes", " true", "true ", "2", "<nil>", "truee"})
    EXPECT_FALSE(TextToBool(bad).has_value()) << "'" << bad << "'";
}

TEST(TextToOctal, OctalDigitsOnly) {
  EXPECT_EQ(TextToOctal("666"), 0666);
  EXPECT_EQ(TextToOctal("0755"), 0755);
  EXPECT_EQ(TextToOctal("+444"), 0444);
  EXPECT_EQ(TextToOctal("-7"), -7);
  EXPECT_EQ(TextToOctal("0"), 0);
  // Twenty-one octal sevens are 63 one-bits, exactly INT64_MAX; "1000000000000000000000" is 8^21 =
  // 2^63, one past it.
  EXPECT_EQ(TextToOctal("777777777777777777777"), INT64_MAX);
  for (const char* bad : {"", "8", "668", "9", "6.5", "0o666", " 666", "1e3", "<nil>", "1000000000000000000000"})
    EXPECT_FALSE(TextToOctal(bad).has_value()) << "'" << bad << "'";
}

TEST(Contains, SameKindAndContent) {
  List strings{Value::Str("4"), Value::Str("5")};
  EXPECT_TRUE(Contains(strings, Value::Str("5")));
  // Contains needs the same kind, so a string "5" matches neither the float 5 nor the integer 5.
  EXPECT_FALSE(Contains(strings, Value::Float(5)));
  EXPECT_FALSE(Contains(strings, Value::Int(5)));

  List floats{Value::Float(5), Value::Float(2.5)};
  EXPECT_TRUE(Contains(floats, Value::Float(5)));
  EXPECT_FALSE(Contains(floats, Value::Int(5)));
  EXPECT_FALSE(Contains(floats, Value::Str("5")));
  // Floats compare exactly, so a value a tiny step away does not match.
  EXPECT_FALSE(Contains(floats, Value::Float(5.0000001)));

  List ints{Value::Int(5)};
  EXPECT_TRUE(Contains(ints, Value::Int(5)));
  EXPECT_FALSE(Contains(ints, Value::Float(5)));

  List mixed{Value::Bool(true), Value()};
  EXPECT_TRUE(Contains(mixed, Value::Bool(true)));
  EXPECT_FALSE(Contains(mixed, Value::Bool(false)));
  EXPECT_FALSE(Contains(mixed, Value::Str("true")));
  EXPECT_FALSE(Contains(List{}, Value::Str("")));
}

TEST(NullCheck, AbsentValuesInMagenta) {
  // The magenta null is a 7-byte colour start, "null" and a 4-byte reset: 15 bytes in all.
  const std::string magenta = "\033[0;35mnull\033[0m";
  EXPECT_EQ(magenta.size(), 15u);
  EXPECT_EQ(NullCheck(Value(), false).Render(kColourPalette), magenta);
  // Without stringCheck only an absent value turns magenta; the string "<nil>" and a nil inside a
  // list print as text.
  EXPECT_EQ(NullCheck(Value::Str("<nil>"), false).Render(kColourPalette), "<nil>");
  EXPECT_EQ(NullCheck(Value::Float(2.5), false).Render(kColourPalette), "2.5");
  EXPECT_EQ(NullCheck(Value::OfList(List{Value::Str("a"), Value()}), false).Render(kColourPalette), "[a <nil>]");

  EXPECT_EQ(NullCheck(Value(), true).Render(kColourPalette), magenta);
  // With stringCheck every "<nil>" in the text form turns magenta, including the string "<nil>"
  // itself.
  EXPECT_EQ(NullCheck(Value::Str("<nil>"), true).Render(kColourPalette), magenta);
  EXPECT_EQ(NullCheck(Value::OfList(List{Value::Str("a"), Value(), Value()}), true).Render(kColourPalette),
            "[a " + magenta + " " + magenta + "]");
  // "<nil><nil" holds one whole "<nil>" plus a trailing "<nil", which is kept as text.
  EXPECT_EQ(NullCheck(Value::Str("cannot add <nil> and <nil><nil"), true).Render(kColourPalette),
            "cannot add " + magenta + " and " + magenta + "<nil");
  EXPECT_EQ(NullCheck(Value::Str("no absent values"), true).Render(kColourPalette), "no absent values");
}

TEST(Trimming, BlankBytesAndUnicodeSpaces) {
  // TrimBlanks works byte by byte, so the single bytes 0x85 and 0xA0 are trimmed too.
  EXPECT_EQ(TrimBlanks(" \t\r\n\v\f x y \x85\xA0"), "x y");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimBlanks(""), "");
  // U+00A0 and U+3000 in UTF-8 around the text; an é (C3 A9) stays.
  EXPECT_EQ(TrimSpaceUtf8("\xC2\xA0 \xC3\xA9 \xE3\x80\x80"), "\xC3\xA9");
  EXPECT_EQ(TrimSpaceUtf8(" \t "), "");
  // A lone 0xA0 byte is not UTF-8 white space and is kept.
  EXPECT_EQ(TrimSpaceUtf8("\xA0x "), "\xA0x");
}

TEST(WholeNumber, IntsWholeFloatsInRangeAndNumberTexts) {
  EXPECT_EQ(WholeNumber(Value::Int(-7)), -7);
  // The float 1e6 is whole and converts, even though its text form is "1e+06".
  EXPECT_EQ(WholeNumber(Value::Float(1e6)), 1000000);
  // -2^63 is exactly INT64_MIN, while 2^63 is one past INT64_MAX and fails below.
  EXPECT_EQ(WholeNumber(Value::Float(-0x1p63)), INT64_MIN);
  EXPECT_EQ(WholeNumber(Value::Str("12")), 12);
  // Fractions, NaN, infinities, texts with a point, booleans and nil all give nothing.
  for (const Value& v :
       {Value::Float(2.5), Value::Float(0x1p63), Value::Float(std::nan("")),
        Value::Float(-std::numeric_limits<double>::infinity()), Value::Str("1.0"), Value::Bool(true), Value()})
    EXPECT_FALSE(WholeNumber(v)) << TextForm(v);
}

TEST(JoinTextBlock, LinesEndInABlankAndALineEndThenTheWholeIsTrimmed) {
  // The lines join as "  first \nsecond   \n", and the outer trim leaves "first \nsecond"; an
  // empty block gives "".
  EXPECT_EQ(JoinTextBlock({Value::Str("  first"), Value::Str("second  ")}).str(), "first \nsecond");
  EXPECT_EQ(JoinTextBlock({Value::Str("a"), Value::Int(5)}).str(), "a \n5");
  EXPECT_EQ(JoinTextBlock({}).str(), "");
}

TEST(Utf8, ValidSequencesAndSingleCodePoints) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  // A lone continuation byte, an overlong "/", a surrogate, past U+10FFFF, cut short.
  for (std::string_view bad : {"\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xE2\x82"})
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
  EXPECT_TRUE(IsOneCodePoint("x"));
  EXPECT_TRUE(IsOneCodePoint("\xF0\x9F\x98\x80"));
  // Empty text, two code points, a truncated sequence and a surrogate are not one code point.
  for (std::string_view no : {"", "xy", "\xC3\xA9x", "\xC3", "\xED\xA0\x80"}) EXPECT_FALSE(IsOneCodePoint(no)) << no;
}

TEST(FileInputText, NullForAnEmptyElementReferenceNilForAnEmptyName) {
  const Value five = Value::Int(5), nil;
  // Only the missing-or-nil case depends on fromRef: "null" for an element reference, "<nil>" for
  // a name.
  EXPECT_EQ(FileInputText(&five, true), "5");
  EXPECT_EQ(FileInputText(&five, false), "5");
  EXPECT_EQ(FileInputText(nullptr, true), "null");
  EXPECT_EQ(FileInputText(&nil, true), "null");
  EXPECT_EQ(FileInputText(nullptr, false), "<nil>");
  EXPECT_EQ(FileInputText(&nil, false), "<nil>");
}

}  // namespace
}  // namespace zvr

namespace zvr {
namespace {

// The digits the standard library's shortest conversion gives, read from
// its scientific form.
void LibraryDigits(double a, std::string& digits, int& exponent) {
  // Follows the same extraction as ShortestDigits' general path, but stoi reads the exponent, "+"
  // sign included.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = s.find('e');
  digits.clear();
  for (char c : s.substr(0, e))
    if (c != '.') digits.push_back(c);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  exponent = std::stoi(std::string(s.substr(e + 1)));
}

// Short decimals take a quicker way to their digits than other numbers:
// both must give the library's shortest digits.
TEST(FloatText, ShortDecimalsGetTheShortestDigits) {
  // A fixed seed makes the random values the same on every run, so any failure repeats.
  std::mt19937_64 rng(11);
  std::vector<double> values = {
      0.1,       0.2,    0.3, 2.5,        3.14159, 999999.5, 999999.999999999, 0.000123, 1e-9, 123456.789012345,
      0.1 + 0.2, 5e-324, 1e6, 1e6 - 1e-10};
  for (int i = 0; i < 20000; ++i) {
    const int k = static_cast<int>(rng() % 10);
    const double scale = std::pow(10.0, k);
    // Values below a million with at most k decimals: the quick path's domain.
    values.push_back(static_cast<double>(rng() % static_cast<uint64_t>(1e6 * scale)) / scale);
    values.push_back(static_cast<double>(rng() % (uint64_t{1} << 53)) / scale);  // past a million too
    uint64_t bits = rng() % 0x4330000000000000ull;                               // below 2^52, as bit patterns
    double any;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
  }
  for (double v : values) {
    // Zero is skipped because ShortestDigits needs a non-zero value.
    if (v == 0) continue;
    std::string got, want;
    int gotE = 0, wantE = 0;
    ShortestDigits(v, got, gotE);
    LibraryDigits(v, want, wantE);
    // Digits and exponent must both match the library's; ASSERT stops at the first differing value
    // and prints it.
    ASSERT_EQ(got, want) << v;
    ASSERT_EQ(gotE, wantE) << v;
  }
}

}  // namespace
}  // namespace zvr
