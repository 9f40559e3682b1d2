/*
 * Tests ValidateVal, which checks a value against a declared type word, given a line number and a
 * raw token kind. Each table row runs through Capture, which records printed output and exit
 * status. A fitting value returns true and prints nothing, a misfit prints a TypeMismatch box and
 * exits with status 1, and an unknown type word returns false silently. SCOPED_TRACE labels each
 * row so a failing expectation names its case.
 */
#include <gtest/gtest.h>

#include "validator/test_util.h"
#include "validator/validator.h"

namespace zvr {
namespace {

using testing_util::Box;
using testing_util::Capture;
using testing_util::kConvHint;
using testing_util::kRed;
using testing_util::kReset;

// One passing row: the declared type word, the value to check, and the raw token kind given as
// ValidateVal's fourth argument.
struct FitCase {
  const char* type;
  Value value;
  const char* raw;
};

TEST(ValidateVal, ValuesThatFitTheirTypePass) {
  // The value's text form decides the result, so Str("5") fits int even with raw STRING. Rows with
  // raw IDENTIFIER or "none" pass even when the text would not fit, such as "other" as float. The
  // int bound is exact: "9223372036854775807" passes here but one more fails in the misfit table.
  // Char accepts one multibyte character such as é, € or 😀.
  const FitCase cases[] = {
      {"int", Value::Float(42), "INT"},
      {"int", Value::Float(-7), "INT"},
      {"int", Value::Str("5"), "STRING"},  // the text form is what counts
      {"int", Value::Float(5.5), "none"},  // arithmetic: not tested here
      {"int", Value::Str("1e+21"), "IDENTIFIER"},
      {"int", Value::Str("9223372036854775807"), "INT"},
      {"int", Value::Float(1e6), "INT"},  // prints as 1e+06 but is a whole number
      {"int", Value::Float(-9.2e18), "INT"},
      {"string", Value::Float(3), "STRING"},
      {"string", Value::Str("x"), "FUNC"},
      {"string", Value::Str("x"), "concat"},
      {"string", Value::Str("x"), "TXT BLK"},
      {"string", Value::Str("other"), "IDENTIFIER"},
      {"float", Value::Float(3), "INT"},
      {"float", Value::Str("3.5"), "FLOAT"},
      {"float", Value::Str("-2e10"), "FLOAT"},
      {"float", Value::Str("NaN"), "FLOAT"},
      {"float", Value::Str("Inf"), "FLOAT"},
      {"float", Value::Str("-infinity"), "FLOAT"},
      {"float", Value::Str("2 * x"), "none"},
      {"float", Value::Str("other"), "IDENTIFIER"},
      {"bool", Value::Str("true"), "BOOL"},
      {"bool", Value::Str("false"), "BOOL"},
      {"bool", Value::Str("flag"), "IDENTIFIER"},
      {"char", Value::Str("a"), "CHAR"},
      {"char", Value::Str("é"), "CHAR"},
      {"char", Value::Str("z"), "STRING"},
      {"char", Value::Str("€"), "STRING"},
      {"char", Value::Str("😀"), "STRING"},
      {"char", Value::Str("c"), "IDENTIFIER"},
      {"ord", Value::Str("text"), "STRING"},
      {"order", Value::OfList(List{Value::Float(1)}), "ORDER"},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + TextForm(c.value) + " " + c.raw);
    bool result = false;
    // result starts false, so the later EXPECT_TRUE can only pass if ValidateVal itself returned
    // true.
    auto o = Capture([&] { result = ValidateVal(c.type, c.value, 3, c.raw); });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(result);
  }
}

// One failing row: expression is the expected highlighted statement inside the box, and desc is
// the expected explanation line.
struct MisfitCase {
  const char* type;
  Value value;
  const char* raw;
  std::string expression;
  const char* desc;
};

// Wraps text in the red and reset codes, matching how int and string misfits mark the offending
// value.
std::string Colored(std::string_view s) { return std::string(kRed) + std::string(s) + std::string(kReset); }

TEST(ValidateVal, ValuesThatDoNotFitEndTheRunWithATypeMismatch) {
  // Float(1e21) fails although Str("1e+21") with IDENTIFIER passed, and Str("1e+06") fails
  // although Float(1e6) passed. A leading space, an underscore, or a value one past the int64
  // maximum all fail int. Float, bool and char expectations show the value uncolored, and a lone
  // \xff byte is not a char.
  const MisfitCase cases[] = {
      {"int", Value::Float(5.5), "FLOAT", "let x: int = " + Colored("5.5") + ";", "The following value was not an int"},
      {"int", Value::Float(1e21), "INT", "let x: int = " + Colored("1e+21") + ";",
       "The following value was not an int"},
      {"int", Value::Float(1e19), "INT", "let x: int = " + Colored("1e+19") + ";",
       "The following value was not an int"},
      {"int", Value::Str("1e+06"), "STRING", "let x: int = " + Colored("1e+06") + ";",
       "The following value was not an int"},
      {"int", Value::Str("1_000"), "STRING", "let x: int = " + Colored("1_000") + ";",
       "The following value was not an int"},
      {"int", Value::Str("9223372036854775808"), "INT", "let x: int = " + Colored("9223372036854775808") + ";",
       "The following value was not an int"},
      {"int", Value::Str(" 5"), "STRING", "let x: int = " + Colored(" 5") + ";", "The following value was not an int"},
      {"string", Value::Str("a"), "CHAR", "let x: string = " + Colored("a") + ";",
       "The following value was not a string"},
      {"string", Value::Float(5), "INT", "let x: string = " + Colored("5") + ";",
       "The following value was not a string"},
      {"float", Value::Str("abc"), "FLOAT", "let x: float = abc;", "The following value was not a float"},
      {"float", Value::Str("1e400"), "FLOAT", "let x: float = 1e400;", "The following value was not a float"},
      {"bool", Value::Str("True"), "STRING", "let x: bool = True;", "The following value was not a boolean"},
      {"bool", Value::Str("TRUE"), "STRING", "let x: bool = TRUE;", "The following value was not a boolean"},
      {"bool", Value::Float(1), "INT", "let x: bool = 1;", "The following value was not a boolean"},
      {"bool", Value::Str("yes"), "STRING", "let x: bool = yes;", "The following value was not a boolean"},
      {"char", Value::Str("ab"), "STRING", "let x: char = ab;", "The following value was not a char"},
      {"char", Value::Str("'a'"), "STRING", "let x: char = 'a';", "The following value was not a char"},
      {"char", Value::Str(""), "STRING", "let x: char = ;", "The following value was not a char"},
      {"char", Value::Str("\xff"), "STRING", "let x: char = \xff;", "The following value was not a char"},
      {"char", Value::Float(5), "INT", "let x: char = 5;", "The following value was not a char"},
  };
  for (const MisfitCase& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + TextForm(c.value) + " " + c.raw);
    // The return value is not checked because the misfit ends the run with status 1. The line
    // number 7 must appear in the expected box.
    auto o = Capture([&] { ValidateVal(c.type, c.value, 7, c.raw); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, Box("TypeMismatch", 7, c.expression, c.desc, kConvHint));
  }
}

TEST(ValidateVal, UnknownTypeWordReturnsFalseWithoutAReport) {
  // Type words are matched exactly, so the capitalised "Int", the empty string and "list" are all
  // unknown.
  for (const char* type : {"integer", "", "Int", "list"}) {
    // result starts true, so EXPECT_FALSE proves ValidateVal returned false rather than leaving
    // the initial value.
    bool result = true;
    auto o = Capture([&] { result = ValidateVal(type, Value::Float(1), 1, "INT"); });
    EXPECT_EQ(o.status, 0) << type;
    EXPECT_EQ(o.out, "") << type;
    EXPECT_FALSE(result) << type;
  }
}

}  // namespace
}  // namespace zvr
