// The error box, fatal errors, cmpRegEx and the order reference pattern.
#include "core/errors.h"
#include "core/session_test_util.h"

#include <gtest/gtest.h>

#include "core/output.h"
#include "core/session.h"
#include "core/value.h"

namespace zvr {
namespace {

// Captures standard output and standard error for one test.
class Captured : public ::testing::Test {
 protected:
  // Every out::Write and out::WriteErr in a test lands in out_ and err_, so expectations compare
  // the exact bytes written.
  void SetUp() override { out::SetCapture(&out_, &err_); }
  void TearDown() override { out::SetCapture(nullptr); }
  std::string out_, err_;
};

using ErrorBox = Captured;

// `n` horizontal box-drawing lines.
std::string Rule(int n) {
  // Repeats the U+2500 horizontal line `n` times; an `n` of 0 or less gives an empty string.
  std::string s;
  for (int i = 0; i < n; ++i) s += "\u2500";
  return s;
}
// The expected top edge under kColourPalette: a corner, one rule, then the Red sequence before the
// error name.
const std::string kTop = "\u256D" + Rule(1) + "[\033[31mError: ";
// Reset closes the name before the twelve-rule tail, as BoxText draws it.
const std::string kTopEnd = "\033[0m]" + Rule(12) + "\n";
const std::string kBar = "\u2502";
// The bottom edge is 28 rules; BoxText adds one more newline after it, hence the extra "\n"
// closing each expected box.
const std::string kBottom = "\u2570" + Rule(28) + "\n";

// With AES false and an empty hint, only the Line, expression and Desc lines appear between the
// edges, with bars between them.
TEST_F(ErrorBox, LineDescriptionNoHint) {
  ZvrErr e = NewError("LexerErr", 3, "let x: int = 5 $;", "Invalid character somewhere in expression", false, "");
  std::string want = kTop + "LexerErr" + kTopEnd +                                                   //
                     kBar + " \033[1;96mLine:\033[0m 3\n" +                                          //
                     kBar + "\n" +                                                                   //
                     kBar + " \033[0;35mIn expression:\033[0m let x: int = 5 $;\n" +                 //
                     kBar + "\n" +                                                                   //
                     kBar + " \033[0;34mDesc:\033[0m Invalid character somewhere in expression\n" +  //
                     kBottom + "\n";
  EXPECT_EQ(BoxText(e, kColourPalette), want);
}

TEST_F(ErrorBox, UndeterminedLineApproximationAndHint) {
  // The escape bytes in the description are plain text, not marks, so they come through as
  // written.
  ZvrErr e = NewError("TypeMismatch", 0, "", "wrong \033[31mtype\033[0m", true, std::string(typemismatch));
  std::string want = kTop + "TypeMismatch" + kTopEnd +                                                           //
                     kBar + " \033[1;96mLine:\033[0m \033[3mUndetermined\033[23m\n" +                            //
                     kBar + "\n" +                                                                               //
                     kBar + " \033[0;35mIn expression:\033[0m \n" +                                              //
                     kBar + " \033[4;36m*The above expression is an approximation of what you typed\033[0m\n" +  //
                     kBar + "\n" +                                                                               //
                     kBar + " \033[0;34mDesc:\033[0m wrong \033[31mtype\033[0m\n" +                              //
                     kBar + " \033[1;92mHint:\033[0m Check your code, and make sure to use the right conversions\n" +
                     kBottom + "\n";
  EXPECT_EQ(BoxText(e, kColourPalette), want);
}

TEST_F(ErrorBox, NegativeAndLargeLineNumbersInDecimal) {
  // Line numbers are int64_t printed through std::to_string, so a negative line and one past the
  // 32-bit range both appear in decimal.
  EXPECT_NE(BoxText(NewError("E", -4, "", "", false, ""), kColourPalette).find("Line:\033[0m -4\n"), std::string::npos);
  EXPECT_NE(BoxText(NewError("E", 12345678901, "", "", false, ""), kColourPalette).find("Line:\033[0m 12345678901\n"),
            std::string::npos);
}

TEST_F(ErrorBox, ThrowPrintsNothingAndCarriesTheBoxWithStatusOne) {
  out::Write("before\n");
  ZvrErr e = NewError("FileError", 7, "del \"x\";", "gone", false, "look");
  // Throw must leave the output untouched; the box appears only once the test draws the caught
  // report.
  try {
    e.Throw();
    FAIL() << "Throw returned";
  } catch (const ErrorReport& r) {
    EXPECT_EQ(out_, "before\n");  // nothing at the raise site
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.kind, ReportKind::Box);
    EXPECT_EQ(r.line, 7);
    EXPECT_EQ(r.Summary(), "FileError: gone");
    // The expectation after the catch shows that the drawn box is added after the "before" already
    // captured.
    testing_util::DrawInto(r, out_, err_);
  }
  EXPECT_EQ(out_, "before\n" + BoxText(e, kColourPalette));
  EXPECT_EQ(err_, "");
}

TEST_F(ErrorBox, WithoutColourEveryProgramSequenceGoesAndNothingElse) {
  // The expression stands for script text: its escape bytes are the
  // script's own and stay.
  ZvrErr e = NewError("TypeMismatch", 0, "say \033[1mhi\033[0m", "The following value was not an int", true, "Fix it");
  // Under kPlainPalette every program sequence is empty, while the expression's own escape bytes,
  // being its text, survive.
  std::string want = "\u256D" + Rule(1) + "[Error: TypeMismatch]" + Rule(12) + "\n" +                         //
                     kBar + " Line: Undetermined\n" +                                                         //
                     kBar + "\n" +                                                                            //
                     kBar + " In expression: say \033[1mhi\033[0m\n" +                                        //
                     kBar + " *The above expression is an approximation of what you typed\n" + kBar + "\n" +  //
                     kBar + " Desc: The following value was not an int\n" +                                   //
                     kBar + " Hint: Fix it\n" +                                                               //
                     kBottom + "\n";
  EXPECT_EQ(BoxText(e, kPlainPalette), want);
  // Marks made with Cat draw as nothing under the plain palette, so no escape byte remains.
  EXPECT_EQ(BoxText(NewError("E", 4, Cat("x", Red, "y", Reset), "d", false, ""), kPlainPalette).find('\033'),
            std::string::npos);
  EXPECT_EQ(BlackholeText().Render(kPlainPalette), "You tried to divide by zero...A blackhole has opened nearby");
  // The test expects the null to lose its magenta under the plain palette, and each <nil> in a
  // string to become null.
  EXPECT_EQ(NullCheck(Value(), false).Render(kPlainPalette), "null");
  EXPECT_EQ(NullCheck(Value::Str("int + <nil>"), true).Render(kPlainPalette), "int + null");
}

TEST_F(ErrorBox, ColourIsAddedWhereTheTextIsDrawn) {
  EXPECT_EQ(BlackholeText().Render(kColourPalette),
            "You tried to divide by zero...\033[3mA blackhole has opened nearby\033[0m");
  // Rendering leaves the Styled text unchanged; the italic exists only as offsets in its marks.
  EXPECT_EQ(BlackholeText().text, "You tried to divide by zero...A blackhole has opened nearby");
  EXPECT_EQ(NullCheck(Value(), false).Render(kColourPalette), "\033[0;35mnull\033[0m");
  EXPECT_EQ(NullCheck(Value::Str("a <nil> b <nil>"), true).Render(kColourPalette),
            "a \033[0;35mnull\033[0m b \033[0;35mnull\033[0m");
  // rfind from position 0 returning 0 checks that the box starts with the coloured top edge.
  EXPECT_EQ(BoxText(NewError("E", 4, "", "", false, ""), kColourPalette).rfind(kTop + "E" + kTopEnd, 0), 0u);
}

TEST(NoColor, OnlyANonEmptyValueAsksForPlainText) {
  EXPECT_FALSE(NoColorAsked(nullptr));
  EXPECT_FALSE(NoColorAsked(""));
  EXPECT_TRUE(NoColorAsked("1"));
  // Only presence and non-emptiness count, so even "0" asks for plain text.
  EXPECT_TRUE(NoColorAsked("0"));  // any value at all, as the convention says
}

using Fatals = Captured;

TEST_F(Fatals, MessageOnStandardErrorStatusTwo) {
  // Output written before the failure stays on standard output; the fatal message goes only to
  // standard error.
  out::Write("partial");
  try {
    Fatal("open x.zvr: No such file or directory");
    FAIL() << "Fatal returned";
  } catch (const ErrorReport& r) {
    testing_util::DrawInto(r, out_, err_);
    EXPECT_EQ(r.status, 2);
  }
  EXPECT_EQ(out_, "partial");
  EXPECT_NE(err_.find("open x.zvr: No such file or directory"), std::string::npos);
  // Draw appends the newline that the message lacked.
  EXPECT_EQ(err_.back(), '\n');
}

TEST_F(Fatals, PatternThatDoesNotCompile) {
  try {
    // The unbalanced group fails to compile in RE2, which cmpRegEx turns into a fatal report with
    // status 2.
    cmpRegEx("abc", "a(b");
    FAIL() << "a bad pattern was accepted";
  } catch (const ErrorReport& r) {
    testing_util::DrawInto(r, out_, err_);
    EXPECT_EQ(r.status, 2);
  }
  EXPECT_FALSE(err_.empty());
}

TEST(CmpRegEx, UnanchoredSearchUnlessThePatternAnchors) {
  // Matching is a search anywhere in the text, so the bracket is found mid-statement.
  EXPECT_TRUE(cmpRegEx("let xs: ord = [1, 2];", "\\["));
  EXPECT_TRUE(cmpRegEx("output a[1] here", "\\w\\[\\w\\]"));
  // \w matches a single character, so a two-digit index does not fit \w\[\w\].
  EXPECT_FALSE(cmpRegEx("output a[12] here", "\\w\\[\\w\\]"));
  EXPECT_TRUE(cmpRegEx("abc", "b"));
  EXPECT_FALSE(cmpRegEx("abc", "^b"));
  EXPECT_FALSE(cmpRegEx("abc", "b$"));
  EXPECT_TRUE(cmpRegEx("abc", "^abc$"));
  EXPECT_TRUE(cmpRegEx("", ""));
  // Repeated use of one pattern gives the same answers.
  for (int i = 0; i < 3; ++i) {
    // Repeated calls must agree, whichever path, PlainMatch or the kept RE2, answers them.
    EXPECT_TRUE(cmpRegEx("x == 1", "=="));
    EXPECT_FALSE(cmpRegEx("x = 1", "=="));
  }
  // The escapes every pattern of the program relies on compile in RE2.
  EXPECT_TRUE(cmpRegEx("a_b", "a\\_b"));
  EXPECT_TRUE(cmpRegEx("a=b", "a\\=b"));
}

TEST(OrderReference, WholeTextMustBeAReference) {
  // By these cases, the whole text must be a name of letters with inner underscores, then a
  // bracketed index of digits or of one letter or underscore, then at most one semicolon; digits
  // in the name, spaces, an empty or negative index, or any other text around it fail.
  for (const char* yes : {"xs[0]", "my_list[12]", "xs[i];", "a[_]", "Ab__c[9]"}) EXPECT_TRUE(IsOrderRef(yes)) << yes;
  for (const char* no :
       {"xs2[0]", "xs[ii]", "xs [0]", "xs[0] ", "xs[0];;", "_xs[0]", "xs[]", "xs[0]x", "[0]", "output xs[0]", "xs[-1]"})
    EXPECT_FALSE(IsOrderRef(no)) << no;
}

}  // namespace
}  // namespace zvr
