/*
 * Checks the Variant type in conversion, comparison and arithmetic, and then the currency, packed
 * decimal and time stamp values that go with it. The first three are tables of cases, each run by
 * a loop that names the failing row and looks at the kind of the result or the relation found.
 * Tests that read or write decimal or date texts use a fixture that swaps in the matching format
 * settings, since those are process-wide. The stamp tests work on plain numbers and need no
 * fixture.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "framework/data/FormatSettings.h"
#include "framework/data/Variants.h"

using namespace kelnor;

namespace {

// The users' locale (decimal comma, d-M-yyyy) for the block.
class DutchSettings : public ::testing::Test {
 protected:
  // A new fixture object is made for each test, so the swap is made and undone around each one.
  DutchSettings() : swap_(LocaleFormatSettings(0x413)) {}
  TFormatSettingsSwap swap_;
};

// Without a time this is midnight, which matters for texts: a date at midnight is written without
// its time.
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  return EncodeDate(y, m, d) + EncodeTime(h, n, s, 0);
}

}  // namespace

// ---- Conversions ----------------------------------------------------------------

TEST_F(DutchSettings, ConversionTable) {
  struct Case {
    const char* what;
    Variant from;
    TVarType to;
    Variant expected;  // empty: the conversion must fail
  };
  // True becomes -1, as in OLE variants. 2.5 goes to 2 and 3.5 to 4, the even neighbours. 12,34567
  // lies nearest to 12,3457, raw 123457. 70000 fails because a smallint ends at 32767. Null and
  // empty differ: null refuses to become a text or an integer, while empty turns into "" and 0.
  const Case cases[] = {
      {"integer to text", Variant(42), varString, Variant("42")},
      {"float to text uses the decimal comma", Variant(1.5), varString, Variant("1,5")},
      {"text with comma to float", Variant("1,5"), varDouble, Variant(1.5)},
      {"padded text to integer", Variant(" 12 "), varInteger, Variant(12)},
      {"text that is no number", Variant("abc"), varInteger, Variant()},
      {"boolean to text", Variant(true), varString, Variant("True")},
      {"boolean to integer", Variant(true), varInteger, Variant(-1)},
      {"text to boolean", Variant("true"), varBoolean, Variant(true)},
      {"zero text to boolean", Variant("0"), varBoolean, Variant(false)},
      {"float to integer rounds half to even (down)", Variant(2.5), varInteger, Variant(2)},
      {"float to integer rounds half to even (up)", Variant(3.5), varInteger, Variant(4)},
      {"currency to text", Variant(Currency::FromRaw(123456)), varString, Variant("12,3456")},
      {"text to currency rounds at four decimals", Variant("12,34567"), varCurrency,
       Variant(Currency::FromRaw(123457))},
      {"date-time to text", Variant::FromDate(At(2021, 3, 5, 14, 30)), varString, Variant("5-3-2021 14:30:00")},
      {"date at midnight to text", Variant::FromDate(At(2021, 3, 5)), varString, Variant("5-3-2021")},
      {"text to date", Variant("5-3-2021"), varDate, Variant::FromDate(At(2021, 3, 5))},
      {"null to text", Variant::Null(), varString, Variant()},
      {"null to integer", Variant::Null(), varInteger, Variant()},
      {"empty to integer", Variant(), varInteger, Variant(0)},
      {"empty to text", Variant(), varString, Variant("")},
      {"too big for a smallint", Variant(70000), varSmallint, Variant()},
      {"wide text to text", Variant(L"wijd"), varString, Variant("wijd")},
      {"64-bit integer to text", Variant(int64_t{5000000000}), varString, Variant("5000000000")},
      {"SQL time stamp to date", Variant(DateTimeToSQLTimeStamp(At(2010, 1, 2, 3, 4, 5))), varDate,
       Variant::FromDate(At(2010, 1, 2, 3, 4, 5))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty variant in the expected column marks a failure, so the table cannot hold a row
    // whose proper result is empty.
    if (c.expected.IsEmpty()) {
      // The general error class, because the rows fail for different reasons: an unreadable text,
      // a null, or a number out of range.
      EXPECT_THROW(c.from.AsType(c.to), EVariantError);
      continue;
    }
    Variant got = c.from.AsType(c.to);
    // The kind needs its own check, as a comparison by value also finds 3 and the text "3" equal.
    EXPECT_EQ(got.Type(), c.to);
    EXPECT_TRUE(VarSameValue(got, c.expected)) << got.AsString() << " vs " << c.expected.AsString();
  }
}

TEST_F(DutchSettings, ConversionErrorsNameBothTypes) {
  try {
    Variant("abc").AsInteger();
    // Reached only when nothing was thrown; without it a missing error would pass silently.
    FAIL() << "no error";
  } catch (const EVariantTypeCastError& e) {
    // The target named is Int64 although AsInteger was asked, so the text is first converted to 64
    // bits and then narrowed.
    EXPECT_EQ(e.Message(), "Could not convert variant of type (String) into type (Int64)");
  }
  try {
    Variant::Null().AsString();
    FAIL() << "no error";
  } catch (const EVariantTypeCastError& e) {
    EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (String)");
  }
  // This value fits in 64 bits and fails only in the narrowing to 32, hence an overflow and not a
  // type cast error.
  EXPECT_THROW(Variant(int64_t{3000000000}).AsInteger(), EVariantOverflowError);
  // Null and empty give an empty text where a text is wanted without fuss.
  EXPECT_EQ(VarToStr(Variant::Null()), "");
  EXPECT_EQ(VarToStr(Variant()), "");
}

TEST(Variants, KindTestsAndArrays) {
  EXPECT_TRUE(VarIsNull(Variant::Null()));
  // Null is a value meaning "nothing known", empty is a variant that was never given one. The
  // tests for the two do not overlap.
  EXPECT_FALSE(VarIsNull(Variant()));
  EXPECT_TRUE(VarIsEmpty(Variant()));
  EXPECT_EQ(VarType(Variant(1)), varInteger);
  EXPECT_EQ(VarType(Variant("a")), varString);
  EXPECT_EQ(VarType(Variant(L"a")), varOleStr);
  EXPECT_EQ(VarType(Variant::FromDate(1)), varDate);
  EXPECT_EQ(VarType(Variant::OfType(varByte, 7)), varByte);

  Variant a = VarArrayOf({Variant(1), Variant("twee"), Variant::Null()});
  EXPECT_TRUE(VarIsArray(a));
  EXPECT_EQ(VarArrayDimCount(a), 1);
  EXPECT_EQ(VarArrayLowBound(a), 0);
  // The high bound is the last valid index and not the count: three elements run from 0 to 2, so
  // index 3 is refused.
  EXPECT_EQ(VarArrayHighBound(a), 2);
  EXPECT_EQ(a[1].AsString(), "twee");
  EXPECT_THROW(a[3], EVariantArrayBoundsError);
  // Arrays are values: changing a copy leaves the original alone.
  Variant b = a;
  b[0] = Variant(9);
  EXPECT_EQ(a[0].AsInteger(), 1);
  EXPECT_EQ(b[0].AsInteger(), 9);
  // The low bound need not be 0. With bounds 1 and 3 the index 3 is valid, and the elements start
  // out empty.
  Variant c = VarArrayCreate(1, 3);
  EXPECT_EQ(VarArrayLowBound(c), 1);
  EXPECT_TRUE(c[3].IsEmpty());
  EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);
  // An array's type is the varArray flag combined with the type of its elements.
  EXPECT_EQ(VarTypeAsText(varArray | varVariant), "Array Variant");
}

// ---- Comparison ----------------------------------------------------------------

TEST_F(DutchSettings, ComparisonTable) {
  struct Case {
    const char* what;
    Variant a, b;
    TVariantRelationship expected;
  };
  // A text against a number is compared as a number, two texts character by character: "2" is
  // below 10 but above "10". Empty acts as 0 or as "", while null equals only null. False comes
  // before true, even though true converts to -1. In the stamp row May beats April before the day
  // and the hour are looked at. vrNotEqual means different without an order, which is the result
  // for null against a value and for an array.
  const Case cases[] = {
      {"numeric zero equals the text 0", Variant(0), Variant("0"), vrEqual},
      {"float zero equals the text 0", Variant(0.0), Variant("0"), vrEqual},
      {"a real date is not the text 0", Variant::FromDate(At(2021, 3, 5)), Variant("0"), vrGreaterThan},
      {"date 0 equals the text 0", Variant::FromDate(0), Variant("0"), vrEqual},
      {"texts in order", Variant("abc"), Variant("abd"), vrLessThan},
      {"numbers as numbers", Variant(2), Variant(10), vrLessThan},
      {"texts as texts", Variant("2"), Variant("10"), vrGreaterThan},
      {"a number text against a number", Variant("2"), Variant(10), vrLessThan},
      {"a number against a number text", Variant(10), Variant("2"), vrGreaterThan},
      {"comma decimals in text", Variant("1,5"), Variant(1.5), vrEqual},
      {"currency against float", Variant(Currency::FromRaw(15000)), Variant(1.5), vrEqual},
      {"null against null", Variant::Null(), Variant::Null(), vrEqual},
      {"null against a value", Variant::Null(), Variant(0), vrNotEqual},
      {"empty against zero", Variant(), Variant(0), vrEqual},
      {"empty against empty text", Variant(), Variant(""), vrEqual},
      {"false before true", Variant(false), Variant(true), vrLessThan},
      {"64-bit integers", Variant(int64_t{1} << 40), Variant((int64_t{1} << 40) + 1), vrLessThan},
      {"wide against ANSI text", Variant(L"abc"), Variant("abc"), vrEqual},
      {"dates in order", Variant::FromDate(At(2020, 1, 1)), Variant::FromDate(At(2020, 1, 2)), vrLessThan},
      {"SQL time stamps field by field", Variant(DateTimeToSQLTimeStamp(At(2020, 5, 1))),
       Variant(DateTimeToSQLTimeStamp(At(2020, 4, 30, 23))), vrGreaterThan},
      {"an array compares to nothing", VarArrayOf({1}), Variant(1), vrNotEqual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VarCompareValue(c.a, c.b), c.expected);
  }
  // Case matters in text comparison.
  EXPECT_NE(VarCompareValue(Variant("a"), Variant("A")), vrEqual);
  EXPECT_TRUE(Variant(3) == Variant("3"));
  EXPECT_TRUE(Variant(2) < Variant(3));
  // Null is not below 3 and 3 is not below null. Code that sorts with < has to deal with nulls
  // separately.
  EXPECT_FALSE(Variant::Null() < Variant(3));
  EXPECT_FALSE(Variant(3) < Variant::Null());
}

// ---- Arithmetic ----------------------------------------------------------------

TEST_F(DutchSettings, ArithmeticTable) {
  struct Case {
    const char* what;
    // A function and not a finished value, so that the operation runs in the loop, under the trace
    // of its own row.
    std::function<Variant()> op;
    TVarType type;
    Variant expected;
  };
  // The operands decide the kind. Two texts join to "23", but one number among them makes it a
  // sum, 5. Results widen instead of wrapping: INT_MAX + 1 becomes the 64-bit 2147483648, and
  // INT64_MAX * 2 becomes a float. For currency, raw 15000 is 1,5, and adding 1 gives raw 25000.
  // The operator & works on bits for integers, so 6 (110) and 3 (011) leave 2 (010), and as a
  // logical "and" for booleans.
  const Case cases[] = {
      {"integers add to an integer", [] { return Variant(2) + Variant(3); }, varInteger, Variant(5)},
      {"two texts join", [] { return Variant("2") + Variant("3"); }, varString, Variant("23")},
      {"a text and a number add as numbers", [] { return Variant("2") + Variant(3); }, varInteger, Variant(5)},
      {"float wins", [] { return Variant(2.5) + Variant(1); }, varDouble, Variant(3.5)},
      {"a date plus days stays a date", [] { return Variant::FromDate(At(2021, 3, 5)) + Variant(1); }, varDate,
       Variant::FromDate(At(2021, 3, 6))},
      {"date minus date is days", [] { return Variant::FromDate(At(2021, 3, 5)) - Variant::FromDate(At(2021, 3, 1)); },
       varDouble, Variant(4.0)},
      {"null in, null out", [] { return Variant::Null() + Variant(1); }, varNull, Variant::Null()},
      {"division is real", [] { return Variant(7) / Variant(2); }, varDouble, Variant(3.5)},
      {"remainder", [] { return Variant(7) % Variant(2); }, varInteger, Variant(1)},
      {"integer overflow widens", [] { return Variant(INT_MAX) + Variant(1); }, varInt64,
       Variant(int64_t{2147483648})},
      {"64-bit overflow goes to float", [] { return Variant(INT64_MAX) * Variant(2); }, varDouble,
       Variant(static_cast<double>(INT64_MAX) * 2)},
      {"currency stays currency", [] { return Variant(Currency::FromRaw(15000)) + Variant(1); }, varCurrency,
       Variant(Currency::FromRaw(25000))},
      {"negation", [] { return -Variant(5); }, varInteger, Variant(-5)},
      {"booleans and", [] { return Variant(true) & Variant(false); }, varBoolean, Variant(false)},
      {"booleans or", [] { return Variant(true) | Variant(false); }, varBoolean, Variant(true)},
      {"integers and bitwise", [] { return Variant(6) & Variant(3); }, varInteger, Variant(2)},
      {"not of a boolean", [] { return !Variant(true); }, varBoolean, Variant(false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Variant got = c.op();
    EXPECT_EQ(got.Type(), c.type);
    // VarToStr and not AsString in the message, because one row gives null and AsString throws on
    // that.
    EXPECT_TRUE(VarSameValue(got, c.expected)) << VarToStr(got);
  }
  // Division gives a float result, yet a zero divisor raises an error and does not yield infinity.
  EXPECT_THROW(Variant(1) / Variant(0), EDivByZero);
  EXPECT_THROW(Variant(1) % Variant(0), EDivByZero);
  EXPECT_THROW(Variant("x") + Variant(1), EVariantTypeCastError);
}

// ---- Currency, packed decimals, stamps ----------------------------------------------

TEST_F(DutchSettings, CurrencyAndPackedDecimals) {
  // Half to even at the fourth decimal.
  EXPECT_EQ(StrToCurr("0,00005").Raw, 0);
  // 0,00015 lies halfway between raw 1 and raw 2 and goes to the even 2, just as 0,00005 went down
  // to 0.
  EXPECT_EQ(StrToCurr("0,00015").Raw, 2);
  EXPECT_EQ(StrToCurr("-1,5").Raw, -15000);
  EXPECT_EQ(CurrToStr(Currency::FromRaw(-15000)), "-1,5");
  // The largest raw value, 9223372036854775807, with its last four digits as decimals. The whole
  // number 922337203685478 in the check below is just past it.
  EXPECT_EQ(CurrToStr(Currency::FromRaw(INT64_MAX)), "922337203685477,5807");
  Currency c;
  EXPECT_FALSE(TryStrToCurr("922337203685478", c));
  EXPECT_FALSE(TryStrToCurr("12a", c));

  TBcd b = StrToBcd("-123,4500");
  // Trailing zeros in the fraction are not kept, so the text read need not be the text written.
  EXPECT_EQ(BcdToStr(b), "-123,45");
  // Fatal, because c has no meaning to check if the conversion failed.
  ASSERT_TRUE(BCDToCurr(b, c));
  EXPECT_EQ(c.Raw, -1234500);
  EXPECT_DOUBLE_EQ(BcdToDouble(b), -123.45);
  EXPECT_EQ(BcdToStr(CurrToBCD(Currency::FromRaw(10001))), "1,0001");
  // A value beyond the currency range does not convert.
  EXPECT_FALSE(BCDToCurr(StrToBcd("12345678901234567890"), c));
  EXPECT_EQ(BcdToStr(StrToBcd("0,000")), "0");
  EXPECT_EQ(BcdToStr(DoubleToBcd(2.25)), "2,25");
  EXPECT_THROW(StrToBcd("1,2,3"), EBcdException);
}

// A date stamp's milliseconds are those the C runtime's llround gives, at
// and beside the halves and away from them, of either sign.
TEST(Stamps, DateStampMillisecondsRoundAsLlround) {
  std::vector<double> days;
  // Milliseconds, turned into days below. 86399999.5 sits at the edge of midnight, where rounding
  // up has to carry into the next day. 4503599627370495.5 lies just under 2^52, the last region
  // where a double can still hold a half.
  for (double ms : {0.5, 1.5, 2.5, 7.5, 0.3, 0.7, 1234.49, 1234.51, 1e6 + 0.5, 3.9e12 + 0.5, 3.9e12 + 0.25,
                    86399999.5, 4503599627370495.5}) {
    for (double sign : {1.0, -1.0}) {
      const double dt = sign * ms / MSecsPerDay;
      days.push_back(dt);
      // The nearest doubles on either side, towards zero and away from it. The 1e300 only gives
      // the direction.
      days.push_back(std::nextafter(dt, 0.0));
      days.push_back(std::nextafter(dt, sign * 1e300));
    }
  }
  // The largest double below one half. Adding 0.5 and cutting off would give 1 here, where llround
  // gives 0.
  days.push_back(0.49999999999999994 / MSecsPerDay);
  days.push_back(45123.75);
  for (double dt : days) {
    // The expected value uses the same product that is under test, so it does not matter that the
    // division above may miss the exact half.
    const long long ms = std::llround(dt * MSecsPerDay);
    const TTimeStamp ts = DateTimeToTimeStamp(dt);
    // Integer division cuts towards zero and the time is taken without its sign. For -1.25 days,
    // ms is -108000000: the date is one day before DateDelta and the time is 21600000, six hours.
    EXPECT_EQ(ts.Date, static_cast<int32_t>(DateDelta + ms / 86400000)) << dt;
    EXPECT_EQ(ts.Time, static_cast<int32_t>((ms < 0 ? -ms : ms) % 86400000)) << dt;
  }
}

TEST(Stamps, DateStampsAndSqlTimeStamps) {
  TTimeStamp zero = DateTimeToTimeStamp(0);
  // Stamp dates count from another starting day than TDateTime, and DateDelta is the distance
  // between the two.
  EXPECT_EQ(zero.Date, DateDelta);
  EXPECT_EQ(zero.Time, 0);
  TDateTime dt = EncodeDate(2021, 3, 5) + EncodeTime(14, 30, 15, 250);
  TTimeStamp ts = DateTimeToTimeStamp(dt);
  // 14:30 is 870 minutes, with the seconds 52215 seconds, and with the milliseconds 52215250.
  EXPECT_EQ(ts.Time, ((14 * 60 + 30) * 60 + 15) * 1000 + 250);
  // The way through a single count of milliseconds loses nothing, so this compares exactly.
  // Against the original dt a tolerance is needed; 1e-9 of a day is under a tenth of a
  // millisecond.
  EXPECT_EQ(TimeStampToDateTime(MSecsToTimeStamp(TimeStampToMSecs(ts))), TimeStampToDateTime(ts));
  EXPECT_NEAR(TimeStampToDateTime(ts), dt, 1e-9);
  // Before 1899 the time counts away from zero, as TDateTime does.
  TDateTime old = EncodeDate(1899, 12, 29) - 0.25;  // -1.25: 29 December 1899, 06:00
  TTimeStamp oldTs = DateTimeToTimeStamp(old);
  EXPECT_EQ(oldTs.Time, 6 * 3600 * 1000);
  // The way back has to subtract the time for dates before day zero; adding it would give -0.75.
  EXPECT_DOUBLE_EQ(TimeStampToDateTime(oldTs), old);

  TSQLTimeStamp sql = DateTimeToSQLTimeStamp(dt);
  EXPECT_EQ(sql.Year, 2021);
  EXPECT_EQ(sql.Month, 3);
  // Fractions holds milliseconds.
  EXPECT_EQ(sql.Fractions, 250u);
  EXPECT_NEAR(SQLTimeStampToDateTime(sql), dt, 1e-9);
  // A stamp of all zeros stands for date 0 although month 0 and day 0 are no calendar date. Other
  // impossible dates, such as month 13 below, throw.
  EXPECT_EQ(SQLTimeStampToDateTime(TSQLTimeStamp{}), 0);
  TSQLTimeStamp bad = sql;
  bad.Month = 13;
  EXPECT_THROW(SQLTimeStampToDateTime(bad), EConvertError);
  TSQLTimeStamp later = sql;
  // One millisecond is enough to order two stamps that agree in every other field.
  later.Fractions = 251;
  EXPECT_LT(CompareSQLTimeStamps(sql, later), 0);
  EXPECT_EQ(CompareSQLTimeStamps(sql, sql), 0);
}
