// Text, number and date routines in the manner the program's units expect:
// 1-based positions, the process-wide format settings of the user locale,
// ANSI strings in the system code page.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Exception.h"

namespace kelnor {

constexpr int MaxInt = 0x7FFFFFFF;

// ---- Format settings -------------------------------------------------------
// One process-wide object, read from the user locale at start and on request.
struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char ListSeparator = ',';
  AnsiString ShortDateFormat = "M/d/yyyy";
  AnsiString LongDateFormat = "dddd, MMMM d, yyyy";
  AnsiString ShortTimeFormat = "h:mm";
  AnsiString LongTimeFormat = "h:mm:ss";
  AnsiString TimeAMString = "AM";
  AnsiString TimePMString = "PM";
  AnsiString CurrencyString = "$";
  // Positive (0 "$1", 1 "1$", 2 "$ 1", 3 "1 $") and negative (0..15, as the
  // locale numbers them) currency layouts, and the currency decimals.
  int CurrencyFormat = 0;
  int NegCurrFormat = 1;
  int CurrencyDecimals = 2;
  AnsiString ShortMonthNames[12];
  AnsiString LongMonthNames[12];
  AnsiString ShortDayNames[7];  // Sunday first
  AnsiString LongDayNames[7];
  int TwoDigitYearCenturyWindow = 50;
};

TFormatSettings& FormatSettings();
// Reads the user locale (GetThreadLocale) into FormatSettings().
void GetFormatSettings();
// Reads a locale into a settings object.
TFormatSettings LocaleFormatSettings(LCID locale);

// Saves the process-wide settings and puts them back on every path.
class TFormatSettingsGuard {
 public:
  TFormatSettingsGuard() : saved_(FormatSettings()) {}
  ~TFormatSettingsGuard() { FormatSettings() = saved_; }
  TFormatSettingsGuard(const TFormatSettingsGuard&) = delete;
  TFormatSettingsGuard& operator=(const TFormatSettingsGuard&) = delete;

 private:
  TFormatSettings saved_;
};

// ---- Code pages --------------------------------------------------------------
WideString AnsiToWide(const AnsiString& s, UINT codePage = CP_ACP);
AnsiString WideToAnsi(const WideString& s, UINT codePage = CP_ACP);
AnsiString WideToUtf8(const WideString& s);
WideString Utf8ToWide(const std::string& s);
AnsiString AnsiToUtf8(const AnsiString& s);
AnsiString Utf8ToAnsi(const std::string& s);

// ---- Pascal-style string routines (positions are 1-based) --------------------
inline int Length(const AnsiString& s) { return static_cast<int>(s.size()); }
int Pos(const AnsiString& sub, const AnsiString& s);           // 0 when absent
int PosEx(const AnsiString& sub, const AnsiString& s, int offset = 1);
int LastDelimiter(const AnsiString& delimiters, const AnsiString& s);  // 0 when absent
// An index below 1 counts from 1, a count past the end stops at the end, and
// an index past the end or a count below 1 gives an empty string.
AnsiString Copy(const AnsiString& s, int index, int count);
void Delete(AnsiString& s, int index, int count);
void Insert(const AnsiString& sub, AnsiString& s, int index);
AnsiString StringOfChar(char c, int count);
AnsiString Trim(const AnsiString& s);       // removes bytes <= ' ' at both ends
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);
AnsiString QuotedStr(const AnsiString& s);  // 'it''s'
AnsiString AnsiQuotedStr(const AnsiString& s, char quote);
AnsiString AnsiDequotedStr(const AnsiString& s, char quote);

enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         int flags);

// ASCII case mapping (bytes 'a'..'z' only) and the byte-order comparison
// with ASCII folding.
AnsiString UpperCase(const AnsiString& s);
AnsiString LowerCase(const AnsiString& s);
int CompareStr(const AnsiString& a, const AnsiString& b);
int CompareText(const AnsiString& a, const AnsiString& b);
bool SameText(const AnsiString& a, const AnsiString& b);
// Locale case mapping and comparison (the user locale's collation).
AnsiString AnsiUpperCase(const AnsiString& s);
AnsiString AnsiLowerCase(const AnsiString& s);
int AnsiCompareStr(const AnsiString& a, const AnsiString& b);
int AnsiCompareText(const AnsiString& a, const AnsiString& b);
bool AnsiSameText(const AnsiString& a, const AnsiString& b);
bool AnsiSameStr(const AnsiString& a, const AnsiString& b);
int AnsiPos(const AnsiString& sub, const AnsiString& s);
bool AnsiStartsText(const AnsiString& sub, const AnsiString& s);
bool AnsiEndsText(const AnsiString& sub, const AnsiString& s);
bool AnsiContainsText(const AnsiString& s, const AnsiString& sub);
// The user locale's sort key of s: keys compare as unsigned byte strings in
// the order AnsiCompareText (ignoreCase) or AnsiCompareStr gives, so large
// lists can be sorted or looked up with one locale call per entry.
std::string AnsiSortKey(const AnsiString& s, bool ignoreCase);
// Sort keys for a batch: keys of one batch compare like AnsiSortKey's, but a
// batch of plain ASCII texts compared without case is keyed without any
// locale call. Keys of different batches must not be compared.
std::vector<std::string> AnsiSortKeys(const std::vector<const AnsiString*>& texts, bool ignoreCase);
int WideCompareText(const WideString& a, const WideString& b);
int WideCompareStr(const WideString& a, const WideString& b);
WideString WideUpperCase(const WideString& s);
WideString WideLowerCase(const WideString& s);

// ---- Numbers -------------------------------------------------------------------
AnsiString IntToStr(int64_t v);
AnsiString IntToHex(int64_t v, int digits);
int StrToInt(const AnsiString& s);              // decimal or $hex, raises EConvertError
int StrToIntDef(const AnsiString& s, int def);
int64_t StrToInt64(const AnsiString& s);
int64_t StrToInt64Def(const AnsiString& s, int64_t def);
bool TryStrToInt(const AnsiString& s, int& v);
bool TryStrToInt64(const AnsiString& s, int64_t& v);
AnsiString FloatToStr(double v);                // 15 significant digits, locale decimal separator
double StrToFloat(const AnsiString& s);         // raises EConvertError
double StrToFloatDef(const AnsiString& s, double def);
bool TryStrToFloat(const AnsiString& s, double& v);
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
AnsiString FloatToStrF(double v, TFloatFormat format, int precision, int digits);
AnsiString FormatFloat(const AnsiString& format, double v);  // "0.00", "#,##0", ...
AnsiString BoolToStr(bool b, bool useBoolStrs = false);

// Round half to even (banker's rounding): 2.5 gives 2, 3.5 gives 4.
int64_t Round(double v);
int64_t Trunc(double v);

// Format with %s %d %u %x %X %e %f %g %n %m %p %%, widths, '-' left
// alignment, precision (%.Nd pads with zeros, %.Ns cuts), '*' arguments and
// index specifiers ("%0:s"). %n groups thousands by the locale.
class TVarRec {
 public:
  enum Kind { vtInt, vtFloat, vtString, vtPointer, vtChar, vtWide };
  TVarRec(int v) : kind_(vtInt), i_(v) {}
  TVarRec(long v) : kind_(vtInt), i_(v) {}
  TVarRec(unsigned v) : kind_(vtInt), i_(v) {}
  TVarRec(unsigned long v) : kind_(vtInt), i_(static_cast<int64_t>(v)) {}
  TVarRec(long long v) : kind_(vtInt), i_(v) {}
  TVarRec(unsigned long long v) : kind_(vtInt), i_(static_cast<int64_t>(v)) {}
  TVarRec(double v) : kind_(vtFloat), d_(v) {}
  TVarRec(char c) : kind_(vtChar), s_(1, c) {}
  TVarRec(const char* s) : kind_(vtString), s_(s ? s : "") {}
  TVarRec(const AnsiString& s) : kind_(vtString), s_(s) {}
  // A wide argument goes into the ANSI result as its path text: a letter
  // the code page lacks as "<U+hex>", which the wide controls show as that
  // letter again (never the code page's "?").
  TVarRec(const WideString& s);
  TVarRec(const void* p) : kind_(vtPointer), i_(reinterpret_cast<intptr_t>(p)) {}
  Kind kind() const { return kind_; }
  int64_t AsInt() const { return i_; }
  double AsFloat() const { return d_; }
  const AnsiString& AsString() const { return s_; }

 private:
  Kind kind_;
  int64_t i_ = 0;
  double d_ = 0;
  AnsiString s_;
};
AnsiString Format(const AnsiString& fmt, std::initializer_list<TVarRec> args);
AnsiString Format(const AnsiString& fmt, const std::vector<TVarRec>& args);

// ---- Dates ----------------------------------------------------------------------
struct TSystemTimeParts {
  int Year, Month, Day, Hour, Minute, Second, Millisecond;
};
bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
// Raise EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime dt, TSystemTimeParts& parts);
int DayOfWeek(TDateTime dt);  // 1 = Sunday
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
TDateTime SystemTimeToDateTime(const SYSTEMTIME& st);
SYSTEMTIME DateTimeToSystemTime(TDateTime dt);
TDateTime FileTimeToDateTime(const FILETIME& ft);  // local time from a UTC file time

// Format codes: d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn
// s ss z zzz t tt am/pm a/p c / : "literal" 'literal'; m after h is minutes.
AnsiString FormatDateTime(const AnsiString& format, TDateTime dt);
AnsiString DateTimeToStr(TDateTime dt);  // time left out at midnight
AnsiString DateToStr(TDateTime dt);
AnsiString TimeToStr(TDateTime dt);
TDateTime StrToDate(const AnsiString& s);      // by ShortDateFormat order, raises EConvertError
TDateTime StrToTime(const AnsiString& s);
TDateTime StrToDateTime(const AnsiString& s);
bool TryStrToDate(const AnsiString& s, TDateTime& dt);
bool TryStrToTime(const AnsiString& s, TDateTime& dt);

// DOS date-time: date in the high word, time in the low word.
TDateTime FileDateToDateTime(int32_t dosDateTime);  // raises EConvertError when invalid
int32_t DateTimeToFileDate(TDateTime dt);

// The clock goes through a replaceable hook so tests can fix it.
TDateTime Now();
TDateTime Date();
TDateTime Time();
DWORD GetTickCount();

}  // namespace kelnor
