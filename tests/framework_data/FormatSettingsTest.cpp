/*
 * Checks that number, date and currency formatting can run under other settings and that the
 * process-wide ones come back unchanged. The shared state is what FormatSettings() returns;
 * formatting calls without a settings argument read it. Three ways round it are tried: a scoped
 * swap, a save and restore by hand, and settings passed to each call. The tests expect the process
 * to start with a decimal comma.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "framework/data/FormatSettings.h"

using namespace kelnor;

namespace {

// Settings an export might switch to for its run.
TFormatSettings RunSettings() {
  // Start from a complete locale, so that what is not overridden below, such as LongTimeFormat and
  // CurrencyDecimals, still has a usable value.
  TFormatSettings fs = LocaleFormatSettings(0x413);
  fs.DecimalSeparator = '.';
  fs.ThousandSeparator = ',';
  fs.DateSeparator = '/';
  fs.TimeSeparator = ':';
  fs.ShortDateFormat = "dd/mm/yyyy";
  fs.CurrencyString = "";
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 1;
  return fs;
}

// Compares exactly the fields listed. A difference in any other setting goes unnoticed until it is
// added here.
bool SameSettings(const TFormatSettings& a, const TFormatSettings& b) {
  return a.DecimalSeparator == b.DecimalSeparator && a.ThousandSeparator == b.ThousandSeparator &&
         a.DateSeparator == b.DateSeparator && a.TimeSeparator == b.TimeSeparator &&
         a.ShortDateFormat == b.ShortDateFormat && a.LongTimeFormat == b.LongTimeFormat &&
         a.CurrencyString == b.CurrencyString && a.CurrencyFormat == b.CurrencyFormat &&
         a.NegCurrFormat == b.NegCurrFormat && a.CurrencyDecimals == b.CurrencyDecimals;
}

}  // namespace

TEST(FormatSettings, SwapPutsTheSettingsBackAfterAnException) {
  TFormatSettings before = FormatSettings();
  ASSERT_EQ(before.DecimalSeparator, ',');  // the users' locale
  try {
    // The swap lives inside the try block, so unwinding destroys it, and puts the settings back,
    // before the handler is entered.
    TFormatSettingsSwap swap(RunSettings());
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    EXPECT_EQ(DateToStr(EncodeDate(2021, 3, 5)), "05/03/2021");
    throw std::runtime_error("the run fails half-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(SameSettings(FormatSettings(), before));
  EXPECT_EQ(FloatToStr(1.5), "1,5");
  EXPECT_EQ(DateToStr(EncodeDate(2021, 3, 5)), "5-3-2021");
}

TEST(FormatSettings, SaveAndRestoreAcrossSteps) {
  // A run that swaps in one step and restores in another.
  TFormatSettings saved = SaveFormatSettings();
  // FormatSettings() gives access to the shared settings themselves, so these assignments take
  // effect for the whole process until the restore.
  FormatSettings().DecimalSeparator = '.';
  FormatSettings().CurrencyString = "X";
  EXPECT_EQ(FloatToStr(2.25), "2.25");
  RestoreFormatSettings(saved);
  EXPECT_TRUE(SameSettings(FormatSettings(), saved));
  EXPECT_EQ(FloatToStr(2.25), "2,25");
}

TEST(FormatSettings, ExplicitSettingsLeaveTheProcessSettingsAlone) {
  const TFormatSettings run = RunSettings();
  TFormatSettings before = FormatSettings();
  TDateTime dt = EncodeDate(2021, 3, 5) + EncodeTime(14, 30, 0, 0);
  EXPECT_EQ(FormatDateTime("ddddd hh:nn", dt, run), "05/03/2021 14:30");
  EXPECT_EQ(DateToStr(dt, run), "05/03/2021");
  // Plain FloatToStr does not group thousands; ffNumber in the next check does.
  EXPECT_EQ(FloatToStr(1234.5, run), "1234.5");
  EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 2, run), "1,234.50");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, run), "1,234.50");
  EXPECT_DOUBLE_EQ(StrToFloat("1.5", run), 1.5);
  double v;
  // In these settings the comma separates thousands, so "1,5" is not read as one and a half.
  EXPECT_FALSE(TryStrToFloat("1,5", v, run));
  EXPECT_EQ(StrToDate("05/03/2021", run), EncodeDate(2021, 3, 5));
  EXPECT_EQ(StrToDateTime("05/03/2021 14:30", run), dt);
  TDateTime parsed;
  EXPECT_FALSE(TryStrToDateTime("5-3-2021", parsed, run));
  EXPECT_THROW(StrToDate("5-3-2021", run), EConvertError);
  // Nothing of it leaked into the process-wide settings, also not after a failure.
  EXPECT_TRUE(SameSettings(FormatSettings(), before));
  EXPECT_TRUE(TryStrToDateTime("5-3-2021 14:30", parsed));
  EXPECT_EQ(parsed, dt);
}

TEST(FormatSettings, CurrencyLayoutTravelsWithTheSettings) {
  TFormatSettings fs = RunSettings();
  fs.CurrencyString = "EUR";
  fs.CurrencyFormat = 3;   // "1 $"
  fs.NegCurrFormat = 8;    // "-1 $"
  fs.CurrencyDecimals = 2;
  EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, fs), "1,234.50 EUR");
  EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2, fs), "-1.50 EUR");
  {
    TFormatSettingsSwap swap(fs);
    // This call takes no settings argument, so the layout has to reach %m through the swap.
    EXPECT_EQ(Format("%m", {1.5}), "1.50 EUR");
  }
  // The users' locale has its own layout, read with the rest.
  TFormatSettings dutch = LocaleFormatSettings(0x413);
  // Windows returns these values as digits in text, hence atoi. Asking the system keeps the check
  // valid whatever layout it holds for the locale.
  char raw[8] = {};
  GetLocaleInfoA(0x413, LOCALE_INEGCURR, raw, sizeof raw);
  EXPECT_EQ(dutch.NegCurrFormat, atoi(raw));
  GetLocaleInfoA(0x413, LOCALE_ICURRENCY, raw, sizeof raw);
  EXPECT_EQ(dutch.CurrencyFormat, atoi(raw));
  EXPECT_EQ(dutch.CurrencyDecimals, 2);
}
