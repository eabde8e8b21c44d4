/*
 * Pins down the text, number, date and code page helpers and the replaceable system hooks, one
 * GoogleTest case per topic. Many expectations are Dutch (decimal comma, thousand point, day
 * before month), so the first locale case states the environment that the later ones rely on.
 * Conversions are checked through tables of input and expected output, and failures through the
 * exact text of the raised EConvertError. Format settings and hooks are shared between tests, so a
 * test that changes them holds a guard object that puts them back when its block ends.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/base/Seams.h"
#include "framework/base/SysUtils.h"

using namespace kelnor;

namespace {

// The message of the EConvertError that f raises, or "" when none.
template <class F>
AnsiString ConvertErrorOf(F f) {
  // An exception of another type passes through and fails the test. Since no error gives an empty
  // text, comparing the result with a real message also proves that f did raise.
  try {
    f();
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return AnsiString();
}

// Fixes the clock for the block.
class FixedClock {
 public:
  explicit FixedClock(TDateTime at) {
    // The time is captured by value, so the hook stays valid after the constructor's argument is
    // gone.
    Seams().Now = [at] { return at; };
  }

 private:
  // A member is constructed before the constructor body runs, so the guard has saved the hooks by
  // the time Now is replaced. Its destruction ends the fixed time.
  TSeamGuard guard_;
};

}  // namespace

// ---- The users' locale ------------------------------------------------------------

TEST(Locale, DutchFactsOfTheTestEnvironment) {
  // 0x413 is Dutch as used in the Netherlands. If these facts differ on a machine, later failures
  // in this program come from its settings rather than from the helpers.
  EXPECT_EQ(GetUserDefaultLCID(), 0x413u);
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 850u);
  char raw[64] = {};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, raw, sizeof raw);
  EXPECT_STREQ(raw, "d-M-yyyy");

  const TFormatSettings& fs = FormatSettings();
  EXPECT_EQ(fs.DecimalSeparator, ',');
  EXPECT_EQ(fs.ThousandSeparator, '.');
  EXPECT_EQ(fs.DateSeparator, '-');
  EXPECT_EQ(fs.TimeSeparator, ':');
  EXPECT_EQ(fs.ListSeparator, ';');
  // Windows pictures become our codes: month M -> m, minutes m -> n, H -> h.
  EXPECT_EQ(fs.ShortDateFormat, "d-m-yyyy");
  // A capital H left in the picture would mean that the Windows format was taken over without
  // translation.
  EXPECT_EQ(fs.LongTimeFormat.find('H'), AnsiString::npos);
  EXPECT_NE(fs.LongTimeFormat.find("nn"), AnsiString::npos) << fs.LongTimeFormat;
  // The name arrays count from zero: index 2 is the third month, and day index 0 is Sunday, so
  // Tuesday is index 2.
  EXPECT_EQ(fs.LongMonthNames[2], "maart");
  EXPECT_EQ(fs.LongDayNames[0], "zondag");
  EXPECT_EQ(fs.LongDayNames[2], "dinsdag");
}

TEST(Locale, GuardPutsSettingsBack) {
  {
    // The inner block matters: the guard has to be destroyed before the last check, which expects
    // the comma again.
    TFormatSettingsGuard guard;
    FormatSettings().DecimalSeparator = '.';
    EXPECT_EQ(FloatToStr(1.5), "1.5");
  }
  EXPECT_EQ(FloatToStr(1.5), "1,5");
}

// ---- Code pages ---------------------------------------------------------------------

TEST(CodePages, ConversionsKeepAccentsAndEuro) {
  EXPECT_EQ(AnsiToWide("caf\xE9"), L"caf\u00E9");
  EXPECT_EQ(WideToAnsi(L"caf\u00E9"), "caf\xE9");
  // The euro sign shows the three forms apart: U+20AC as a wide character, the bytes E2 82 AC in
  // UTF-8, and the single byte 80 in code page 1252.
  EXPECT_EQ(WideToUtf8(L"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Utf8ToWide("\xC3\xA9"), L"\u00E9");
  EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC"), "\x80");
  EXPECT_EQ(AnsiToUtf8("\xE9"), "\xC3\xA9");
  EXPECT_EQ(AnsiToWide(""), L"");
}

// ---- Strings ------------------------------------------------------------------------

TEST(Strings, PositionsAndCopies) {
  // Positions count from 1, which leaves 0 free to mean "not found". An empty search text also
  // gives 0.
  EXPECT_EQ(Pos("c", "abc"), 3);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Pos("x", "abc"), 0);
  // The search starts at the given position, so from 2 the first "a" is passed over and the one at
  // 3 is found. Starts outside the text, here 0 and 4, give 0 instead of an error.
  EXPECT_EQ(PosEx("a", "aXa", 2), 3);
  EXPECT_EQ(PosEx("a", "aXa", 0), 0);
  EXPECT_EQ(PosEx("a", "aXa", 4), 0);
  // The first argument is a set of characters, not a substring. In C:\a\b the colon is at 2 and
  // the backslashes at 3 and 5, so the last hit is 5.
  EXPECT_EQ(LastDelimiter("\\:", "C:\\a\\b"), 5);
  EXPECT_EQ(LastDelimiter(".", "abc"), 0);

  // A start below 1 is moved to 1 without shortening the count, so two characters still come back.
  // A count past the end is cut off, and a negative one gives an empty text.
  EXPECT_EQ(Copy("abc", 0, 2), "ab");
  EXPECT_EQ(Copy("abc", 2, 100), "bc");
  EXPECT_EQ(Copy("abc", 4, 1), "");
  EXPECT_EQ(Copy("abc", 1, -1), "");

  // The edits below build on each other, so changing one step changes what the later ones expect.
  // Deleting 2 characters from position 2 takes "bc" out of "abcdef".
  AnsiString s = "abcdef";
  Delete(s, 2, 2);
  EXPECT_EQ(s, "adef");
  Delete(s, 0, 2);  // out of range: nothing
  EXPECT_EQ(s, "adef");
  Delete(s, 3, 100);
  EXPECT_EQ(s, "ad");
  // The new text goes in front of the character at the given position: before "d", the second of
  // "ad". Unlike Delete, Insert pulls an index out of range to the nearest end, so 99 appends and
  // -3 puts the text first.
  Insert("XY", s, 2);
  EXPECT_EQ(s, "aXYd");
  Insert("!", s, 99);
  EXPECT_EQ(s, "aXYd!");
  Insert("<", s, -3);
  EXPECT_EQ(s, "<aXYd!");
  EXPECT_EQ(StringOfChar('-', 3), "---");
  EXPECT_EQ(StringOfChar('-', -1), "");
}

TEST(Strings, TrimAndQuotes) {
  EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  // Bytes above 0x7F are text, not blanks.
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");

  // A quote inside the text is doubled, so that it can be told from the closing one.
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
  struct {
    const char* in;
    const char* out;
  } dequote[] = {
      {"'it''s'", "it's"}, {"abc", "abc"}, {"'abc", "'abc"}, {"'a'b", "a"}, {"''", ""}, {"", ""},
  };
  // Text comes back unchanged when it lacks the opening or the closing quote. Reading stops at the
  // closing quote, so 'a'b gives a and drops the b.
  for (auto& c : dequote) EXPECT_EQ(AnsiDequotedStr(c.in, '\''), c.out) << c.in;
}

TEST(Strings, StringReplaceCases) {
  // Without rfReplaceAll only the first match changes. Matching goes from left to right and
  // resumes after the replaced part, so in "aaa" the first two letters become "b" and the single
  // "a" left over cannot match "aa". An empty search text leaves the input as it is, and ignoring
  // case covers accented letters too.
  struct {
    const char* s;
    const char* from;
    const char* to;
    int flags;
    const char* out;
  } cases[] = {
      {"a-b-c", "-", "+", 0, "a+b-c"},
      {"a-b-c", "-", "+", rfReplaceAll, "a+b+c"},
      {"aaa", "aa", "b", rfReplaceAll, "ba"},
      {"Abc abc ABC", "abc", "x", rfReplaceAll | rfIgnoreCase, "x x x"},
      {"Abc abc", "abc", "x", rfReplaceAll, "Abc x"},
      {"\xC9t\xE9", "\xE9", "e", rfReplaceAll | rfIgnoreCase, "ete"},
      {"abc", "", "x", rfReplaceAll, "abc"},
      {"", "a", "x", rfReplaceAll, ""},
      {"abc", "abc", "", 0, ""},
  };
  for (auto& c : cases) EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.out) << c.s << " " << c.from;
}

TEST(Strings, CaseAndComparison) {
  EXPECT_EQ(UpperCase("abc\xE9"), "ABC\xE9");  // ASCII only
  EXPECT_EQ(LowerCase("ABC\xC9"), "abc\xC9");
  EXPECT_EQ(AnsiUpperCase("abc\xE9"), "ABC\xC9");  // the locale maps accents
  EXPECT_EQ(AnsiLowerCase("\xC9"), "\xE9");
  EXPECT_EQ(WideUpperCase(L"\u00E9"), L"\u00C9");
  EXPECT_EQ(WideLowerCase(L"\u00C9"), L"\u00E9");

  // The order is that of the byte values: "A" is 0x41 and "a" is 0x61, so capitals come first.
  EXPECT_LT(CompareStr("ABC", "abc"), 0);
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_LT(CompareText("ab", "abc"), 0);
  // The underscore is 0x5F, above "A" (0x41) but below "a" (0x61). Folding to lower case would
  // turn this result around.
  EXPECT_GT(CompareText("_", "a"), 0);  // folding goes to upper case
  EXPECT_TRUE(SameText("Kelnor", "KELNOR"));
  // The comparison without the Ansi prefix folds ASCII letters only, so the two forms of e-acute
  // stay different.
  EXPECT_FALSE(SameText("\xE9", "\xC9"));

  // Byte order puts e-acute after f; the locale's collation puts it before.
  EXPECT_GT(CompareText("\xE9", "f"), 0);
  EXPECT_LT(AnsiCompareText("\xE9", "f"), 0);
  EXPECT_LT(AnsiCompareStr("\xE9t\xE9", "fa"), 0);
  EXPECT_GT(AnsiCompareText("f", "\xE9"), 0);
  // The literals are split because a hexadecimal escape takes in each hex digit that follows, and
  // "C" and "c" are hex digits.
  EXPECT_EQ(AnsiCompareText("\xC9" "COLE", "\xE9" "cole"), 0);
  EXPECT_NE(AnsiCompareStr("\xC9" "COLE", "\xE9" "cole"), 0);
  EXPECT_TRUE(AnsiSameText("\xC9t\xE9", "\xE9T\xC9"));
  EXPECT_FALSE(AnsiSameStr("a", "A"));
  EXPECT_LT(WideCompareText(L"\u00E9", L"f"), 0);
  EXPECT_EQ(WideCompareText(L"\u00C9", L"\u00E9"), 0);
  EXPECT_NE(WideCompareStr(L"\u00C9", L"\u00E9"), 0);

  // The part searched for comes first and the text second. A part longer than the text cannot
  // match, as the next line shows.
  EXPECT_TRUE(AnsiStartsText("KEL", "kelnor"));
  EXPECT_FALSE(AnsiStartsText("kelnorx", "kelnor"));
  EXPECT_TRUE(AnsiEndsText(".TXT", "a.txt"));
  EXPECT_TRUE(AnsiContainsText("Caf\xC9 Noir", "\xE9 n"));
  EXPECT_FALSE(AnsiContainsText("abc", "d"));
  EXPECT_EQ(AnsiPos("b", "abc"), 2);
}

// ---- Numbers --------------------------------------------------------------------------

TEST(Numbers, IntegerTextBothWays) {
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The second argument is a minimum number of digits, never a limit: 0x123456789 asked for with 2
  // keeps its nine digits. The plain int -1 is written as 32 bits, not 64.
  EXPECT_EQ(IntToHex(-1, 8), "FFFFFFFF");
  EXPECT_EQ(IntToHex(0x123456789LL, 2), "123456789");

  // Blanks may lead but not trail. A dollar sign or 0x starts a hexadecimal number, which may fill
  // all 32 bits, so $FFFFFFFF reads as -1, while decimal 2147483648 is one too many and fails. A
  // sign or prefix without digits fails as well.
  struct {
    const char* s;
    bool ok;
    int v;
  } cases[] = {
      {"123", true, 123},          {" 42", true, 42},         {"-17", true, -17},
      {"+5", true, 5},             {"$1F", true, 31},         {"0x1f", true, 31},
      {"-$10", true, -16},         {"$FFFFFFFF", true, -1},   {"-2147483648", true, INT32_MIN},
      {"2147483647", true, INT32_MAX}, {"2147483648", false, 0}, {"", false, 0},
      {"12a", false, 0},           {"1 ", false, 0},          {"-", false, 0},
      {"$", false, 0},             {"1.5", false, 0},         {"$1G", false, 0},
  };
  for (auto& c : cases) {
    int v = 0;
    EXPECT_EQ(TryStrToInt(c.s, v), c.ok) << '"' << c.s << '"';
    // The value is compared only after success, so nothing is promised about v when the text is
    // refused. The default -99 occurs nowhere in the table and cannot be mistaken for a parsed
    // number.
    if (c.ok) {
      EXPECT_EQ(v, c.v) << c.s;
      EXPECT_EQ(StrToInt(c.s), c.v);
    } else {
      EXPECT_EQ(StrToIntDef(c.s, -99), -99) << c.s;
    }
  }
  EXPECT_EQ(ConvertErrorOf([] { StrToInt("12a"); }), "'12a' is not a valid integer value");
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  // This is INT64_MAX plus one, so overflow takes the default instead of wrapping round.
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 7), 7);
  EXPECT_EQ(StrToInt64("$100000000"), 0x100000000LL);
}

TEST(Numbers, FloatsUseTheDecimalComma) {
  // Values are written with at most 15 significant digits, hence the 15 threes for one third.
  // Fixed notation holds while the whole part fits in those digits: 999999999999999 is written out
  // and 1e15 becomes 1E15. At the small end 0.0001 is still fixed and 0.00001 is not.
  struct {
    double v;
    const char* s;
  } cases[] = {
      {1.5, "1,5"},       {0.1, "0,1"},           {-2.25, "-2,25"},         {0, "0"},
      {1e20, "1E20"},     {0.00001, "1E-5"},      {0.0001, "0,0001"},       {1.0 / 3, "0,333333333333333"},
      {1234567, "1234567"}, {123456789012345678.0, "1,23456789012346E17"}, {1e15, "1E15"},
      {999999999999999.0, "999999999999999"}, {-1.5e-7, "-1,5E-7"},
  };
  for (auto& c : cases) EXPECT_EQ(FloatToStr(c.v), c.s) << c.v;

  EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
  // Blanks on both sides are accepted here, whereas the integer conversion refuses a trailing one.
  EXPECT_DOUBLE_EQ(StrToFloat(" 2,5e3 "), 2500);
  EXPECT_DOUBLE_EQ(StrToFloat("-,5"), -0.5);
  EXPECT_DOUBLE_EQ(StrToFloat("7"), 7);
  // The point is refused even where it would be a correct thousand separator, as in 1.000,5. A
  // lone comma or an exponent without digits is no number either.
  for (const char* bad : {"1.5", "abc", "", "1,5,0", "1e", "1.000,5", ","})
    EXPECT_EQ(StrToFloatDef(bad, -1), -1) << bad;
  EXPECT_EQ(ConvertErrorOf([] { StrToFloat("1.5"); }), "'1.5' is not a valid floating point value");

  // ffNumber groups the thousands, ffFixed does not. The last argument is the number of decimals
  // in both.
  EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 18, 2), "1.234.567,89");
  EXPECT_EQ(FloatToStrF(-1234.5, ffFixed, 18, 1), "-1234,5");
  EXPECT_EQ(FloatToStrF(-0.001, ffFixed, 18, 2), "0,00");  // no sign on a zero
  // Four significant digits turn 1,2345 into 1,235, and the last argument gives the exponent at
  // least two digits.
  EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2), "1,235E+03");
  EXPECT_EQ(FloatToStrF(1.25, ffGeneral, 2, 0), "1,3");
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false, true), "False");
}

TEST(Numbers, FormatFloatPictures) {
  // A zero in the picture forces a digit and a # shows one only when needed, so #.## writes 0.5 as
  // ",5". Point and comma in the picture stand for the locale's decimal separator and for
  // grouping, whatever characters the locale uses. Semicolons divide the picture into parts for
  // positive, negative and zero. The negative part gets the value without its sign, so -1.5 in
  // (0.00) gives (1,50).
  struct {
    const char* format;
    double v;
    const char* out;
  } cases[] = {
      {"0.00", 1234.5, "1234,50"},
      {"#,##0.00", 1234567.891, "1.234.567,89"},
      {"#,##0", 999, "999"},
      {"#,##0", 0, "0"},
      {"#.##", 0.5, ",5"},
      {"0.##", 2, "2"},
      {"0.0#", 2.456, "2,46"},
      {"000", 7, "007"},
      {"0", -3.4, "-3"},
      {"0.00;(0.00)", -1.5, "(1,50)"},
      {"0.00;(0.00);'nul'", 0, "nul"},
      {"0.0E+00", 1234, "1,2E+03"},
      {"0.00E-0", 0.00125, "1,25E-3"},
      {"\"EUR \"0.00", 3, "EUR 3,00"},
      {"0 %", 50, "50 %"},
      {"", 1.5, "1,5"},
      // Written halves round away from zero; 2.675 is stored just below the half.
      {"0", 0.5, "1"},
      {"0", -0.5, "-1"},
      {"0.0", 0.25, "0,3"},
      {"0.00", 2.675, "2,67"},
      {"0.00", 9.996, "10,00"},
  };
  for (auto& c : cases) EXPECT_EQ(FormatFloat(c.format, c.v), c.out) << c.format;
}

TEST(Numbers, RoundIsHalfToEven) {
  // A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. FormatFloat differs here, as it
  // writes 0.5 with picture "0" as 1. A double holds 1e12 + 0.5 exactly, so that row is a real tie
  // as well.
  struct {
    double v;
    int64_t r;
  } cases[] = {{0.5, 0},  {1.5, 2},   {2.5, 2},   {3.5, 4},   {-0.5, 0}, {-1.5, -2},
               {-2.5, -2}, {0.49, 0}, {1.6, 2},   {-1.6, -2}, {1e12 + 0.5, 1000000000000}};
  for (auto& c : cases) EXPECT_EQ(Round(c.v), c.r) << c.v;
  // Trunc cuts towards zero, so -1.9 becomes -1 and not -2.
  EXPECT_EQ(Trunc(-1.9), -1);
  EXPECT_EQ(Trunc(1.9), 1);
}

TEST(Format, CasesUnderTheDutchLocale) {
  // The pointer is only printed, never followed. The expected text has 16 digits, the width of a
  // 64-bit pointer.
  const void* p = reinterpret_cast<const void*>(static_cast<intptr_t>(0x1234));
  // A star takes its width or precision from the argument list, and a negative width aligns to the
  // left. An explicit index also sets where counting goes on: after %0:s a plain %s takes argument
  // 1, which gives "b a b". Precision means minimum digits for %d (the sign not counted), maximum
  // length for %s, decimals for %f and significant digits for %e, so %.3e shows 1,25.
  struct {
    const char* format;
    std::vector<TVarRec> args;
    const char* out;
  } cases[] = {
      {"%n", {1234567.891}, "1.234.567,89"},
      {"%.0n", {1234567.4}, "1.234.567"},
      {"%.3d", {7}, "007"},
      {"%.3d", {-7}, "-007"},
      {"%5d|", {-7}, "   -7|"},
      {"%-5s|", {"ab"}, "ab   |"},
      {"%5s|", {"ab"}, "   ab|"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%x", {255}, "FF"},
      {"%X", {255}, "FF"},
      {"%.4x", {255}, "00FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%u", {-1}, "4294967295"},
      {"%*d", {5, 42}, "   42"},
      {"%-*d|", {4, 1}, "1   |"},
      {"%*d|", {-4, 1}, "1   |"},
      {"%.*f", {1, 2.25}, "2,3"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%s=%d", {"x", 3}, "x=3"},
      {"%f", {1.5}, "1,50"},
      {"%.1f", {-1234.56}, "-1234,6"},
      {"%e", {1234.5}, "1,23450000000000E+003"},
      {"%.3e", {-0.000125}, "-1,25E-004"},
      {"%g", {0.5}, "0,5"},
      {"%g", {1e20}, "1E20"},
      {"%d%%", {50}, "50%"},
      {"%s", {'c'}, "c"},
      {"%s", {WideString(L"caf\u00E9")}, "caf\xE9"},
      // A letter the code page lacks: its path text, not the code page's "?".
      {"%s.txt", {WideString(L"\u0141\u00F3d\u017A")}, "<U+0141>\xF3" "d<U+017A>.txt"},
      {"%p", {p}, "0000000000001234"},
      {"%3d|%-3d|", {1, 2}, "  1|2  |"},
      {"%D %S", {3, "a"}, "3 a"},
      {"no args", {}, "no args"},
  };
  for (auto& c : cases) EXPECT_EQ(Format(c.format, c.args), c.out) << c.format;
  // Where the currency symbol stands depends on the locale, so amount and symbol are looked for
  // separately.
  AnsiString money = Format("%m", {1234.5});
  EXPECT_NE(money.find("1.234,50"), AnsiString::npos) << money;
  EXPECT_NE(money.find(FormatSettings().CurrencyString), AnsiString::npos) << money;
}

TEST(Format, BadFormatOrArgumentRaises) {
  // Arguments are not converted between kinds: %d refuses 1.5 and %f refuses the integer 1. Too
  // few arguments, an unknown letter and a specifier that ends before its letter raise the same
  // error.
  struct {
    const char* format;
    std::vector<TVarRec> args;
  } cases[] = {
      {"%d", {"x"}}, {"%s %s", {"a"}}, {"%d", {1.5}}, {"%f", {1}}, {"%", {}},
      {"%y", {1}},   {"%5", {1}},      {"%s", {2}},   {"%*d", {"w", 1}}, {"%x", {1.0}},
  };
  for (auto& c : cases) {
    AnsiString format = c.format;
    AnsiString message = ConvertErrorOf([&] { Format(format, c.args); });
    EXPECT_EQ(message, "Format '" + format + "' invalid or incompatible with argument") << format;
  }
}

// ---- Dates --------------------------------------------------------------------------

TEST(Dates, EncodeAndDecode) {
  // Day 0 is 30 December 1899 and earlier dates are negative. The whole part of a TDateTime counts
  // days and the fraction is the time of day, so noon is 0.5.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
  EXPECT_EQ(EncodeDate(2024, 2, 29) - EncodeDate(2024, 2, 28), 1);
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  // DayOfWeek counts from Sunday as 1 to Saturday as 7.
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 1)), 2);   // a Monday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // a Saturday
  // 1900 divides by 100 but not by 400, so it is no leap year; 2000 divides by 400 and is one.
  EXPECT_EQ(DaysInAMonth(1900, 2), 28);
  EXPECT_EQ(DaysInAMonth(2000, 2), 29);

  // Every day over several centuries decodes to what encoded it.
  for (int serial = -40000; serial < 120000; serial += 7) {
    int y, m, d;
    DecodeDate(serial, y, m, d);
    // Steps of 7 sample the range from about 1790 to 2228. ASSERT stops at the first mismatch, as
    // one wrong rule could otherwise report thousands of failures.
    ASSERT_EQ(EncodeDate(y, m, d), serial) << y << "-" << m << "-" << d;
  }
  TDateTime dt = EncodeDate(2024, 3, 5) + EncodeTime(23, 59, 59, 999);
  TSystemTimeParts parts;
  DecodeDateTime(dt, parts);
  EXPECT_EQ(parts.Year, 2024);
  EXPECT_EQ(parts.Day, 5);
  EXPECT_EQ(parts.Hour, 23);
  EXPECT_EQ(parts.Millisecond, 999);
  SYSTEMTIME st = DateTimeToSystemTime(dt);
  // SYSTEMTIME counts weekdays from Sunday as 0, one less than DayOfWeek gives for the same date.
  EXPECT_EQ(st.wDayOfWeek, 2);  // Tuesday
  EXPECT_DOUBLE_EQ(SystemTimeToDateTime(st), dt);
  EXPECT_DOUBLE_EQ(DateOf(dt), EncodeDate(2024, 3, 5));
}

TEST(Dates, EncodeErrorsCarryTheExactMessage) {
  // Months without the requested day are refused, not rolled over into the next month. The last
  // two rows are just outside the accepted years 1 to 9999.
  struct {
    int y, m, d;
  } bad[] = {{2023, 13, 1}, {2023, 0, 1}, {2023, 1, 0}, {2023, 2, 29}, {1900, 2, 29}, {2023, 4, 31}, {0, 1, 1},
             {10000, 1, 1}};
  for (auto& c : bad) {
    EXPECT_EQ(ConvertErrorOf([&] { EncodeDate(c.y, c.m, c.d); }), "Invalid argument to date encode")
        << c.y << "-" << c.m << "-" << c.d;
    TDateTime dt;
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, dt));
  }
  EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
  EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
  // Hour 24 is refused, so the end of a day has to be written as midnight of the next one.
  EXPECT_EQ(ConvertErrorOf([] { EncodeTime(24, 0, 0, 0); }), "Invalid argument to time encode");
  EXPECT_EQ(ConvertErrorOf([] { EncodeTime(1, 60, 0, 0); }), "Invalid argument to time encode");
  EXPECT_EQ(ConvertErrorOf([] { EncodeTime(1, 0, 0, 1000); }), "Invalid argument to time encode");
}

TEST(Dates, FormatDateTimeCodes) {
  const TFormatSettings& fs = FormatSettings();
  TDateTime dt = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
  // The expected text is an AnsiString because some rows take it from the locale's own names and
  // pictures instead of fixing them here. Text in either kind of quotes is copied as it stands. An
  // "m" means the month unless it follows an hour code.
  struct {
    const char* format;
    AnsiString out;
  } cases[] = {
      {"d-m-yyyy", "5-3-2024"},
      {"dd/mm/yy", "05-03-24"},  // '/' is the locale's date separator
      {"hh:mm:ss", "14:07:09"},  // m after h means minutes
      {"h:n:s", "14:7:9"},
      {"hh:nn:ss.zzz", "14:07:09.045"},
      {"hh:nn am/pm", "02:07 pm"},
      {"hh:mm AM/PM", "02:07 PM"},
      {"h a/p", "2 p"},
      {"mm", "03"},
      {"yyyy-mm-dd\"T\"hh", "2024-03-05T14"},
      {"'dag' d, 'maand' m", "dag 5, maand 3"},
      {"dddd d mmmm", "dinsdag 5 maart"},
      {"ddd mmm", fs.ShortDayNames[2] + " " + fs.ShortMonthNames[2]},
      {"ddddd", "5-3-2024"},
      {"dddddd", FormatDateTime(fs.LongDateFormat, dt)},
      {"c", "5-3-2024 14:07:09"},
      {"tt", "14:07:09"},
      {"t", FormatDateTime(fs.ShortTimeFormat, dt)},
      {"", "5-3-2024 14:07:09"},
  };
  for (auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, dt), c.out) << c.format;
  // The row for "t" in the table compares two results of the same function. This line fixes the
  // actual text, without seconds.
  EXPECT_EQ(FormatDateTime("t", dt), "14:07");

  TDateTime halfPastMidnight = EncodeDate(2024, 3, 5) + EncodeTime(0, 30, 0, 0);
  // The twelve-hour clock writes hour 0 as 12; without an am/pm code the same hour is 0.
  EXPECT_EQ(FormatDateTime("h:nn am/pm", halfPastMidnight), "12:30 am");
  EXPECT_EQ(FormatDateTime("h:nn", halfPastMidnight), "0:30");
}

TEST(Dates, DateTimeToStrLeavesOutMidnight) {
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "5-3-2024");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 1, 0)), "5-3-2024 00:00:01");
  // The fraction 0.75 is 18:00, which DateToStr leaves out.
  EXPECT_EQ(DateToStr(EncodeDate(2024, 12, 31) + 0.75), "31-12-2024");
  EXPECT_EQ(TimeToStr(EncodeTime(9, 5, 0, 0)), "09:05:00");  // the locale writes HH:mm:ss
}

TEST(Dates, StrToDateFollowsTheDutchOrder) {
  // Two-digit years and dates without a year are completed from the current date, so without a
  // fixed clock these results would change with the calendar.
  FixedClock clock(EncodeDate(2024, 6, 1) + 0.5);
  EXPECT_EQ(StrToDate("5-3-2024"), EncodeDate(2024, 3, 5));
  EXPECT_EQ(StrToDate(" 05-03-2024 "), EncodeDate(2024, 3, 5));
  EXPECT_EQ(StrToDate("5-3-24"), EncodeDate(2024, 3, 5));
  EXPECT_EQ(StrToDate("5-3-80"), EncodeDate(1980, 3, 5));  // window of 50 years around 2024
  // The window starts 50 years before the clock's year: 2024 - 50 = 1974. So 74 is the earliest
  // year it holds, and 73 has to move on to 2073.
  EXPECT_EQ(StrToDate("5-3-74"), EncodeDate(1974, 3, 5));  // 1974..2073
  EXPECT_EQ(StrToDate("5-3-73"), EncodeDate(2073, 3, 5));
  EXPECT_EQ(StrToDate("5-3"), EncodeDate(2024, 3, 5));  // the clock's year
  EXPECT_EQ(StrToDate("5-3-0024"), EncodeDate(24, 3, 5));  // four digits are taken as written
  for (const char* bad : {"31-2-2024", "5/3/2024", "abc", "5-3-2024x", "", "13-13-2024", "5--2024"}) {
    TDateTime dt;
    EXPECT_FALSE(TryStrToDate(bad, dt)) << bad;
    EXPECT_EQ(ConvertErrorOf([&] { StrToDate(bad); }), "'" + AnsiString(bad) + "' is not a valid date");
  }

  // The guard comes before the first change, so the Dutch settings return when the test ends. The
  // order of day, month and year is read from ShortDateFormat: with m/d/yyyy, "3/5/2024" is 5
  // March.
  TFormatSettingsGuard guard;
  FormatSettings().ShortDateFormat = "m/d/yyyy";
  FormatSettings().DateSeparator = '/';
  EXPECT_EQ(StrToDate("3/5/2024"), EncodeDate(2024, 3, 5));
  FormatSettings().ShortDateFormat = "yyyy/mm/dd";
  EXPECT_EQ(StrToDate("2024/3/5"), EncodeDate(2024, 3, 5));
}

TEST(Dates, StrToTimeAndDateTime) {
  // The tolerance of 1e-9 day is about 0.09 millisecond: enough for rounding in the fraction, too
  // small to hide a wrong millisecond.
  EXPECT_NEAR(StrToTime("14:07"), EncodeTime(14, 7, 0, 0), 1e-9);
  EXPECT_NEAR(StrToTime("14:07:09"), EncodeTime(14, 7, 9, 0), 1e-9);
  EXPECT_NEAR(StrToTime("2:07 PM"), EncodeTime(14, 7, 0, 0), 1e-9);
  EXPECT_NEAR(StrToTime("12:00 AM"), 0, 1e-9);
  EXPECT_EQ(ConvertErrorOf([] { StrToTime("25:00"); }), "'25:00' is not a valid time");
  // A lone hour is not enough; minutes are required.
  EXPECT_EQ(ConvertErrorOf([] { StrToTime("14"); }), "'14' is not a valid time");
  EXPECT_NEAR(StrToDateTime("5-3-2024 14:07:09"), EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0), 1e-9);
  EXPECT_EQ(StrToDateTime("5-3-2024"), EncodeDate(2024, 3, 5));
  // The message quotes the whole input, although only the time part is wrong.
  EXPECT_EQ(ConvertErrorOf([] { StrToDateTime("5-3-2024 x"); }), "'5-3-2024 x' is not a valid date and time");
}

TEST(Dates, DosDateTimeRoundTrip) {
  TDateTime dt = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 10, 0);
  int32_t dos = DateTimeToFileDate(dt);
  // The date word holds the years since 1980, the month in 4 bits and the day in 5. The time word
  // holds hours, minutes and seconds halved, so both 10 and 11 seconds are stored as 5.
  uint32_t date = ((2024 - 1980) << 9) | (3 << 5) | 5;
  uint32_t time = (14 << 11) | (7 << 5) | (10 / 2);
  EXPECT_EQ(static_cast<uint32_t>(dos), (date << 16) | time);
  EXPECT_NEAR(FileDateToDateTime(dos), dt, 1e-9);
  // Odd seconds drop to the even second below.
  EXPECT_NEAR(FileDateToDateTime(DateTimeToFileDate(dt + EncodeTime(0, 0, 1, 0))), dt, 1e-9);
  // Years before 1980 do not fit in the packed form and give 0. That value cannot be turned back,
  // as its month and day are zero; the last check of this test shows the error.
  EXPECT_EQ(DateTimeToFileDate(EncodeDate(1970, 1, 1)), 0);

  // 44 is 2024 - 1980, so only the month is wrong here.
  int32_t monthZero = static_cast<int32_t>((((44u << 9) | (0u << 5) | 5u) << 16) | time);
  EXPECT_EQ(ConvertErrorOf([&] { FileDateToDateTime(monthZero); }), "Invalid argument to date encode");
  // The seconds field has room for values up to 31. A stored 30 means 60 seconds, which the time
  // encoding refuses.
  int32_t sixtySeconds = static_cast<int32_t>((date << 16) | (14u << 11) | (7u << 5) | 30u);
  EXPECT_EQ(ConvertErrorOf([&] { FileDateToDateTime(sixtySeconds); }), "Invalid argument to time encode");
  EXPECT_EQ(ConvertErrorOf([] { FileDateToDateTime(0); }), "Invalid argument to date encode");
}

// ---- Seams ----------------------------------------------------------------------------

TEST(Seams, ClockSeamDrivesNowDateTimeAndTicks) {
  TDateTime fixed = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
  {
    TSeamGuard guard;
    Seams().Now = [fixed] { return fixed; };
    Seams().TickCount = [] { return DWORD{12345}; };
    EXPECT_EQ(Now(), fixed);
    // Date and Time are the whole part and the fraction of the same hooked clock.
    EXPECT_EQ(Date(), EncodeDate(2024, 3, 5));
    EXPECT_NEAR(Time(), EncodeTime(14, 7, 9, 0), 1e-9);
    // The qualifier is needed: with the using directive above, a plain call would be ambiguous
    // with the Windows function of the same name.
    EXPECT_EQ(kelnor::GetTickCount(), 12345u);
  }
  // The guard put the real clock back.
  EXPECT_NE(Now(), fixed);
  // The two clocks are read one after the other, so an hour of slack (1/24 day) keeps a slow
  // machine from failing the test.
  EXPECT_NEAR(Now(), DefaultSeams().Now(), 1.0 / 24);
}

TEST(Seams, GuardRestoresEveryHook) {
  // Declared outside the block, because the hook refers to it and the texts are checked after the
  // hook is gone.
  std::vector<AnsiString> asked;
  {
    TSeamGuard guard;
    Seams().MessageBox = [&](HWND, const AnsiString& text, const AnsiString&, UINT) {
      asked.push_back(text);
      return IDYES;
    };
    Seams().ThemesActive = [] { return true; };
    EXPECT_EQ(Seams().MessageBox(nullptr, "Verwijderen?", "Kelnor", MB_YESNO), IDYES);
    {
      // A nested guard restores what was in place when it was made, which is the outer test hook
      // and not the default. That is why "x" is absent from the recorded texts and "Nogmaals?" is
      // there.
      TSeamGuard inner;
      Seams().MessageBox = [](HWND, const AnsiString&, const AnsiString&, UINT) { return IDNO; };
      EXPECT_EQ(Seams().MessageBox(nullptr, "x", "y", MB_YESNO), IDNO);
    }
    EXPECT_EQ(Seams().MessageBox(nullptr, "Nogmaals?", "Kelnor", MB_YESNO), IDYES);
    EXPECT_TRUE(Seams().ThemesActive());
  }
  EXPECT_EQ(asked, (std::vector<AnsiString>{"Verwijderen?", "Nogmaals?"}));
  // Every hook is the default one again, and all of them are set.
  const TSeams& s = Seams();
  EXPECT_TRUE(s.MessageBox && s.MessageBoxW && s.FileDialog && s.ShellExecute && s.RecycleFiles && s.Now &&
              s.TickCount && s.OSVersion && s.ThemesActive);
  EXPECT_EQ(s.ThemesActive(), DefaultSeams().ThemesActive());
}

TEST(Seams, DefaultFactsOfWindows) {
  OSVERSIONINFOEXA v = DefaultSeams().OSVersion();
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_GE(v.dwMajorVersion, 5u);
  // The default clock is the system's: its tick lies between two of the
  // system's read around it, however long the machine took between them.
  const DWORD before = ::GetTickCount();
  const DWORD tick = DefaultSeams().TickCount();
  const DWORD after = ::GetTickCount();
  // Unsigned subtraction stays right when the 32-bit counter wraps: from 0xFFFFFFF0 to 0x10 is
  // 0x20. Comparing the raw ticks would fail there.
  EXPECT_LE(tick - before, after - before);
  (void)DefaultSeams().ThemesActive();  // answers without uxtheme too
}

TEST(Seams, RecyclingNothingOrAMissingFile) {
  EXPECT_EQ(DefaultSeams().RecycleFiles(nullptr, {}, 0), 0);
  // A file that is not there cannot be moved: the shell reports a failure.
  int r = DefaultSeams().RecycleFiles(nullptr, {"C:\\kelnor-does-not-exist\\nothing.txt"},
                                      FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI);
  // Only failure itself is checked, not its code. The flags keep the shell from showing a dialog
  // that would hold up the run.
  EXPECT_NE(r, 0);
}

TEST(SysUtilsSortKeys, KeysOrderLikeTheLocaleComparison) {
  const std::vector<AnsiString> words = {
      "appel",  "Appel", "APPEL", "\xE9" "clair", "eclair", "Eclair", "f", "zalm", "Zebra", "co-op", "coop",
      "co op",  "a1",    "a10",   "a2",          "",       "_x",     "x_", "\xC4" "rger", "Arger", "\xE4" "rger",
      "map\\b", "map\\a", "map b", "it's",       "its",    "ij",     "IJ", "y",         "1",     "01"};
  // Each ordered pair is tried in both modes, a word with itself included, so equality and both
  // directions of the order are covered.
  for (bool ignoreCase : {true, false}) {
    for (const AnsiString& a : words) {
      for (const AnsiString& b : words) {
        const int byCompare = ignoreCase ? AnsiCompareText(a, b) : AnsiCompareStr(a, b);
        // std::string compares its bytes as unsigned values, so key bytes above 0x7F sort after
        // the lower ones.
        const std::string ka = AnsiSortKey(a, ignoreCase), kb = AnsiSortKey(b, ignoreCase);
        const int byKey = ka < kb ? -1 : (ka > kb ? 1 : 0);
        // The comparison promises only a sign, so it is reduced to -1, 0 or 1 before it is held
        // against the key order.
        EXPECT_EQ((byCompare > 0) - (byCompare < 0), byKey)
            << "'" << a << "' vs '" << b << "' ignoreCase=" << ignoreCase;
      }
    }
  }
}

TEST(SysUtilsSortKeys, PlainAsciiBatchKeysOrderLikeTheLocaleComparison) {
  // Random texts over printable ASCII (hyphen and apostrophe included, which
  // must send the batch to the locale's own keys).
  for (bool withSpecials : {false, true}) {
    std::vector<AnsiString> texts;
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    const std::string alphabet = withSpecials ? "aB-'_ .\\~0z9Zb" : "aAbBzZ09 ._\\~()[]!#$%&+,;=@^`{}";
    for (int i = 0; i < 160; ++i) {
      AnsiString t;
      // Lengths run from 0 to 5. Such short texts bring in empty ones, duplicates and prefixes of
      // each other.
      const int len = static_cast<int>(next() % 6);
      // The low bits of this kind of generator repeat after a short cycle, so the character is
      // picked from the higher ones.
      for (int k = 0; k < len; ++k) t += alphabet[(next() >> 8) % alphabet.size()];
      texts.push_back(t);
    }
    std::vector<const AnsiString*> ptrs;
    // The pointers are taken after the vector is complete, since growing it would move the strings
    // they point to.
    for (const AnsiString& t : texts) ptrs.push_back(&t);
    const std::vector<std::string> keys = AnsiSortKeys(ptrs, true);
    for (size_t a = 0; a < texts.size(); ++a) {
      for (size_t b = 0; b < texts.size(); ++b) {
        const int c = AnsiCompareText(texts[a], texts[b]);
        const int k = keys[a] < keys[b] ? -1 : (keys[a] > keys[b] ? 1 : 0);
        // Key i belongs to text i. One round makes 160 x 160 = 25,600 comparisons, so the first
        // mismatch ends the test.
        ASSERT_EQ((c > 0) - (c < 0), k) << "'" << texts[a] << "' vs '" << texts[b] << "'";
      }
    }
  }
}
