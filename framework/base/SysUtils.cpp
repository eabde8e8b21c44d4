// SysUtils: the format settings of the user locale and the number formats
// (integers, floating point, Format). Strings and code pages are in
// SysUtilsStrings.cpp, dates and times in SysUtilsDates.cpp.
#include "SysUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Files.h"
#include "Seams.h"

namespace kelnor {

// Reads the separators, names, pictures and currency rules of a Windows locale into one shared
// settings object, and turns numbers into text and back. FormatSettings fills that object on first
// use; GetFormatSettings reads it again and replaces whatever callers had changed in it.
// Floating-point output runs through TDecimal: ExactDigits yields up to 17 decimal digits, RoundAt
// cuts them at a place, and GeneralText, ExponentFormText, FixedText and ApplyPicture lay them
// out. FloatToStrF, FormatFloat and Format choose among these layouts, so they share one way of
// rounding. Parsing checks the syntax by hand; the Try functions report failure as false, which
// their siblings turn into an EConvertError or a default.
TVarRec::TVarRec(const WideString& s) : kind_(vtWide), s_(PathTextOf(s)) {}

// ============================================================================
// Format settings
// ============================================================================
namespace {

AnsiString LocaleString(LCID locale, LCTYPE type, const AnsiString& def) {
  char buffer[256];
  int n = GetLocaleInfoA(locale, type, buffer, sizeof buffer);
  // GetLocaleInfoA counts the terminating null and returns 0 on failure, so 1 means an empty
  // value. Both cases yield the default, and n - 1 below drops the terminator.
  if (n <= 1) return def;
  return AnsiString(buffer, static_cast<size_t>(n - 1));
}

char LocaleChar(LCID locale, LCTYPE type, char def) {
  AnsiString s = LocaleString(locale, type, AnsiString());
  // Only the first char of a longer separator is kept, since the settings hold a single char for
  // each.
  return s.empty() ? def : s[0];
}

int LocaleInt(LCID locale, LCTYPE type, int def) {
  AnsiString s = LocaleString(locale, type, AnsiString());
  if (s.empty()) return def;
  int v = 0;
  for (char c : s) {
    // One char that is not a digit rejects the whole value in favour of def; a leading number is
    // not salvaged.
    if (c < '0' || c > '9') return def;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Turns a Windows date or time picture into our format codes: month M -> m,
// minutes m -> n, hours H -> h, the AM/PM marker tt -> ampm. Quoted text
// stays; era codes are dropped.
AnsiString ConvertPicture(const AnsiString& picture) {
  // Works on runs of equal letters, so that the length of a run picks the form: "h:mm:ss tt"
  // becomes "h:nn:ss ampm" and "M/d/yyyy" becomes "m/d/yyyy". Runs longer than the longest known
  // form are cut to it.
  AnsiString out;
  size_t i = 0;
  while (i < picture.size()) {
    char c = picture[i];
    if (c == '\'') {
      size_t j = picture.find('\'', i + 1);
      // An unclosed quote reaches to the end of the picture. The closing quote is then added, so
      // that text appended later is not read as quoted.
      if (j == AnsiString::npos) j = picture.size() - 1;
      out += picture.substr(i, j - i + 1);
      if (out.back() != '\'') out += '\'';
      i = j + 1;
      continue;
    }
    size_t n = 1;
    while (i + n < picture.size() && picture[i + n] == c) ++n;
    switch (c) {
      case 'M': out.append(std::min<size_t>(n, 4), 'm'); break;
      case 'm': out.append(std::min<size_t>(n, 2), 'n'); break;
      case 'H':
      case 'h': out.append(std::min<size_t>(n, 2), 'h'); break;
      case 't': out += n >= 2 ? "ampm" : "a/p"; break;
      // One or two letters give the two-digit year and three or more the four-digit one, so "y"
      // also becomes "yy".
      case 'y': out.append(n <= 2 ? 2 : 4, 'y'); break;
      case 'g': break;
      case 'd': out.append(std::min<size_t>(n, 4), 'd'); break;
      case 's': out.append(std::min<size_t>(n, 2), 's'); break;
      // Separators and other letters pass through with their full run length.
      default: out.append(n, c); break;
    }
    i += n;
  }
  // A dropped era may leave blanks at either end.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(0, 1);
  return out;
}

}  // namespace

TFormatSettings LocaleFormatSettings(LCID locale) {
  TFormatSettings fs;
  static const char* const kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const kLongMonths[12] = {"January", "February", "March",     "April",
                                              "May",     "June",     "July",      "August",
                                              "September", "October", "November", "December"};
  static const char* const kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
  for (int i = 0; i < 12; ++i) {
    // The month constants are consecutive, so adding i walks from January to December. The English
    // name stands in when the locale gives none.
    fs.ShortMonthNames[i] = LocaleString(locale, LOCALE_SABBREVMONTHNAME1 + i, kShortMonths[i]);
    fs.LongMonthNames[i] = LocaleString(locale, LOCALE_SMONTHNAME1 + i, kLongMonths[i]);
  }
  // Windows counts the days from Monday; ours start on Sunday.
  for (int i = 0; i < 7; ++i) {
    // Sunday (i = 0) maps to 6, the seventh Windows day, and Monday (i = 1) maps to 0.
    int w = (i + 6) % 7;
    fs.ShortDayNames[i] = LocaleString(locale, LOCALE_SABBREVDAYNAME1 + w, kShortDays[i]);
    fs.LongDayNames[i] = LocaleString(locale, LOCALE_SDAYNAME1 + w, kLongDays[i]);
  }
  fs.DecimalSeparator = LocaleChar(locale, LOCALE_SDECIMAL, '.');
  fs.ThousandSeparator = LocaleChar(locale, LOCALE_STHOUSAND, ',');
  fs.DateSeparator = LocaleChar(locale, LOCALE_SDATE, '/');
  fs.TimeSeparator = LocaleChar(locale, LOCALE_STIME, ':');
  fs.ListSeparator = LocaleChar(locale, LOCALE_SLIST, ',');
  // The currency string already in the fresh settings serves as the default here.
  fs.CurrencyString = LocaleString(locale, LOCALE_SCURRENCY, fs.CurrencyString);
  fs.ShortDateFormat = ConvertPicture(LocaleString(locale, LOCALE_SSHORTDATE, "M/d/yyyy"));
  fs.LongDateFormat = ConvertPicture(LocaleString(locale, LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"));
  fs.LongTimeFormat = ConvertPicture(LocaleString(locale, LOCALE_STIMEFORMAT, "h:mm:ss tt"));
  // Windows before version 7 does not know this value; the empty result then leads to the
  // derivation from the long format below.
  AnsiString shortTime = LocaleString(locale, 0x79 /* LOCALE_SSHORTTIME */, AnsiString());
  if (!shortTime.empty()) {
    fs.ShortTimeFormat = ConvertPicture(shortTime);
  } else {
    // The long format without its seconds.
    AnsiString s = fs.LongTimeFormat;
    // Relies on ConvertPicture having run: minutes are 'n' by now, so the walk back stops right
    // after them and takes the separator along with the seconds. "h:nn:ss ampm" loses ":ss" and
    // becomes "h:nn ampm". A format without seconds stays as it is.
    size_t p = s.find('s');
    if (p != AnsiString::npos) {
      size_t start = p;
      while (start > 0 && s[start - 1] != 'n') --start;
      size_t end = p;
      while (end < s.size() && s[end] == 's') ++end;
      s.erase(start, end - start);
    }
    fs.ShortTimeFormat = s;
  }
  fs.CurrencyFormat = LocaleInt(locale, LOCALE_ICURRENCY, 0);
  fs.NegCurrFormat = LocaleInt(locale, LOCALE_INEGCURR, 1);
  fs.CurrencyDecimals = LocaleInt(locale, LOCALE_ICURRDIGITS, 2);
  fs.TimeAMString = LocaleString(locale, LOCALE_S1159, "AM");
  fs.TimePMString = LocaleString(locale, LOCALE_S2359, "PM");
  return fs;
}

namespace {
// A function-local static is built on the first call, so code that runs during static
// initialization can already use the settings.
TFormatSettings& SettingsObject() {
  static TFormatSettings settings;
  return settings;
}
bool& SettingsRead() {
  static bool read = false;
  return read;
}
}  // namespace

void GetFormatSettings() {
  LCID locale = GetThreadLocale();
  // Marks the settings as read, so an explicit call made before the first FormatSettings is not
  // followed by a second read.
  SettingsRead() = true;
  // Assigns into the existing object, so references handed out by FormatSettings stay valid and
  // see the new values.
  SettingsObject() = LocaleFormatSettings(locale);
}

TFormatSettings& FormatSettings() {
  if (!SettingsRead()) GetFormatSettings();
  return SettingsObject();
}

// ============================================================================
// Integers
// ============================================================================
AnsiString IntToStr(int64_t v) { return std::to_string(v); }

AnsiString IntToHex(int64_t v, int digits) {
  // A negative value that fits 32 bits shows as its 32-bit pattern when at
  // most eight digits are asked, as callers passing an int expect.
  uint64_t u = static_cast<uint64_t>(v);
  // The digit count decides the width of a negative value: -1 with 8 digits gives FFFFFFFF, with
  // 16 digits FFFFFFFFFFFFFFFF.
  if (v < 0 && v >= INT32_MIN && digits <= 8) u = static_cast<uint32_t>(v);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(u));
  AnsiString s = buffer;
  // digits is a minimum: a shorter number gets leading zeros, a longer one is never cut.
  if (digits > Length(s)) s.insert(0, static_cast<size_t>(digits - Length(s)), '0');
  return s;
}

namespace {
// The integer syntax StrToInt and its kin accept: leading blanks, a sign, decimal
// digits or '$'/0x hex digits, nothing after.
bool ParseInt64(const AnsiString& s, int64_t& out, int64_t minValue, int64_t maxValue) {
  // Gathers the magnitude unsigned and applies the sign at the end, since the lowest value of a
  // signed type has no positive counterpart. minValue and maxValue set the range for decimal
  // input; hex input is ranged separately after the loop.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Catches the empty string as well as a sign or hex prefix with no digits after it.
  if (i >= s.size()) return false;
  uint64_t v = 0;
  // The magnitude allowed below zero is one larger than above it. Negating minValue directly would
  // overflow, so 1 is added before and after: for INT32_MIN this gives 2147483647 + 1 =
  // 2147483648.
  const uint64_t limit = negative ? static_cast<uint64_t>(-(minValue + 1)) + 1 : static_cast<uint64_t>(maxValue);
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    uint64_t base = hex ? 16 : 10;
    // Tests before multiplying: v * base + d fits in 64 bits exactly when v <= (max - d) / base.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / base) return false;
    v = v * base + static_cast<uint64_t>(d);
    // Hex may spell the full bit pattern of the type (as $FFFFFFFF for -1).
    if (!hex && v > limit) return false;
  }
  if (hex) {
    // INT32_MAX as the upper bound marks the 32-bit callers. Their hex may use all 32 bits, so
    // $FFFFFFFF reads as -1 and -$FFFFFFFF as 1.
    if (maxValue == INT32_MAX) {
      if (v > 0xFFFFFFFFull) return false;
      int64_t r = static_cast<int32_t>(static_cast<uint32_t>(v));
      out = negative ? -r : r;
      // -$80000000 is refused, because its value, 2147483648, does not fit an int.
      return !(negative && r == INT32_MIN);
    }
    int64_t r = static_cast<int64_t>(v);
    out = negative ? -r : r;
    return true;
  }
  // Negates in unsigned arithmetic, where it wraps without overflow, so a magnitude of 2^63
  // becomes INT64_MIN.
  out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

[[noreturn]] void InvalidInteger(const AnsiString& s) {
  throw EConvertError("'" + s + "' is not a valid integer value");
}
}  // namespace

bool TryStrToInt(const AnsiString& s, int& v) {
  int64_t r;
  // Parses into a local, so v keeps its value when the text is refused.
  if (!ParseInt64(s, r, INT32_MIN, INT32_MAX)) return false;
  v = static_cast<int>(r);
  return true;
}

bool TryStrToInt64(const AnsiString& s, int64_t& v) { return ParseInt64(s, v, INT64_MIN, INT64_MAX); }

int StrToInt(const AnsiString& s) {
  int v;
  if (!TryStrToInt(s, v)) InvalidInteger(s);
  return v;
}

int StrToIntDef(const AnsiString& s, int def) {
  int v;
  return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64(const AnsiString& s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) InvalidInteger(s);
  return v;
}

int64_t StrToInt64Def(const AnsiString& s, int64_t def) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

int64_t Round(double v) { return static_cast<int64_t>(std::nearbyint(v)); }
// Cuts toward zero, so -2.7 gives -2.
int64_t Trunc(double v) { return static_cast<int64_t>(std::trunc(v)); }

// ============================================================================
// Floating point
// ============================================================================
namespace {

// A value as decimal digits: Digits "12345" with the decimal point after
// Exponent digits (0.0123 -> "123", -1). Empty digits mean zero.
struct TDecimal {
  bool Negative = false;
  // Kept without leading or trailing zeros by StripZeros, so its length is the number of
  // significant digits and the layouts below can test for zero with empty().
  AnsiString Digits;
  // The value is 0.DIGITS times 10 to this power: "12345" with 3 is 123.45, with 7 it is 1234500.
  // It may exceed the digit count or be negative, so code indexing Digits by it has to check the
  // range.
  int Exponent = 0;
  bool Special = false;  // NaN or infinity
  AnsiString SpecialText;
};

bool CheckSpecial(double v, TDecimal& d) {
  if (std::isnan(v)) {
    d.Special = true;
    d.SpecialText = "NAN";
    return true;
  }
  if (std::isinf(v)) {
    d.Special = true;
    // The sign goes into the text and Negative stays false, so a caller that adds a minus by that
    // flag does not write a second one.
    d.SpecialText = v < 0 ? "-INF" : "INF";
    return true;
  }
  return false;
}

void StripZeros(TDecimal& d) {
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  size_t lead = 0;
  while (lead < d.Digits.size() && d.Digits[lead] == '0') ++lead;
  if (lead) {
    d.Digits.erase(0, lead);
    // Each leading zero removed moves the point one digit closer to the start, which keeps the
    // value the same.
    d.Exponent -= static_cast<int>(lead);
  }
  if (d.Digits.empty()) {
    d.Exponent = 0;
    d.Negative = false;  // a value that rounds to zero shows no sign
  }
}

// The value to 17 significant digits, which tell every double apart; the
// rounding below works on these decimal digits, half away from zero, so that
// 2.25 shows as 2.3 with one decimal, as users expect of a written number.
TDecimal ExactDigits(double v) {
  TDecimal d;
  if (CheckSpecial(v, d)) return d;
  d.Negative = std::signbit(v);
  if (v == 0) {
    // Minus zero has its sign bit set; clearing the flag makes it show as plain zero.
    d.Negative = false;
    return d;
  }
  char buffer[64];
  // One digit before the point and 16 after make the 17 significant digits.
  std::snprintf(buffer, sizeof buffer, "%.16e", std::fabs(v));
  const char* e = std::strchr(buffer, 'e');
  for (const char* p = buffer; p < e; ++p)
    if (*p != '.') d.Digits += *p;
  // printf puts the point after the first digit, TDecimal before it, hence the + 1: 12345 prints
  // as 1.2345e+04 and gets Exponent 5.
  d.Exponent = std::atoi(e + 1) + 1;
  StripZeros(d);
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero.
void RoundAt(TDecimal& d, int keep) {
  if (d.Special) return;
  // The cut lies at least one place before the first digit, so the value is below a tenth of the
  // last shown unit and becomes zero. For example, 0.004 with one decimal arrives here with keep =
  // -1.
  if (keep < 0) {
    d.Digits.clear();
    StripZeros(d);
    return;
  }
  // Nothing to cut. This also returns for empty digits, so the index in the next line is in range.
  // A keep of 0 goes on when there are digits: the first one alone decides between zero and one
  // unit.
  if (keep >= Length(d.Digits)) return;
  bool up = d.Digits[static_cast<size_t>(keep)] >= '5';
  d.Digits.resize(static_cast<size_t>(keep));
  if (up) {
    // Carries through trailing nines. If all kept digits were nines, a 1 goes in front and the
    // point moves: "996" with Exponent 1 and keep 2 becomes "100" with Exponent 2, then "1", so
    // 9.96 shows as 10.0.
    int i = keep - 1;
    while (i >= 0 && d.Digits[static_cast<size_t>(i)] == '9') d.Digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.Digits[static_cast<size_t>(i)];
    } else {
      d.Digits.insert(0, 1, '1');
      ++d.Exponent;
    }
  }
  StripZeros(d);
}

// Rounded to `significant` digits.
TDecimal ToSignificant(double v, int significant) {
  TDecimal d = ExactDigits(v);
  // 17 is as many digits as ExactDigits supplies, and at least one is kept so that a nonzero value
  // stays nonzero.
  RoundAt(d, std::clamp(significant, 1, 17));
  return d;
}

// Rounded to `decimals` digits after the point.
TDecimal ToFixed(double v, int decimals) {
  TDecimal d = ExactDigits(v);
  // Turns decimals after the point into a count from the first digit: 123.456 has Exponent 3, so
  // two decimals keep 5 digits and give "12346". Zero and the special values have no digits and
  // are left alone.
  if (!d.Digits.empty()) RoundAt(d, d.Exponent + std::clamp(decimals, 0, 18));
  return d;
}

AnsiString GroupThousands(const AnsiString& intDigits, char sep) {
  // A null separator turns grouping off.
  if (!sep) return intDigits;
  AnsiString r;
  int n = Length(intDigits);
  for (int i = 0; i < n; ++i) {
    r += intDigits[static_cast<size_t>(i)];
    int left = n - 1 - i;
    // A separator follows a digit when a whole number of groups of three remains, so 1234567 gets
    // one after the 1 and one after the 4.
    if (left > 0 && left % 3 == 0) r += sep;
  }
  return r;
}

// Integer and fraction digits of a decimal, the fraction padded to `decimals`.
void SplitFixed(const TDecimal& d, int decimals, AnsiString& intPart, AnsiString& fracPart) {
  // Only places digits and does not round, so d must already be rounded to `decimals`. Positions
  // outside the stored digits are zeros: "5" with Exponent -1 and two decimals gives "0" and "05".
  intPart.clear();
  fracPart.clear();
  for (int i = 0; i < d.Exponent; ++i)
    intPart += i < Length(d.Digits) ? d.Digits[static_cast<size_t>(i)] : '0';
  if (intPart.empty()) intPart = "0";
  for (int i = 0; i < decimals; ++i) {
    int idx = d.Exponent + i;
    fracPart += (idx >= 0 && idx < Length(d.Digits)) ? d.Digits[static_cast<size_t>(idx)] : '0';
  }
}

AnsiString ExponentText(int exponent, int minDigits, bool plusSign) {
  AnsiString r;
  if (exponent < 0) r += '-';
  else if (plusSign) r += '+';
  AnsiString digits = std::to_string(std::abs(exponent));
  if (Length(digits) < minDigits) digits.insert(0, static_cast<size_t>(minDigits - Length(digits)), '0');
  return r + digits;
}

AnsiString GeneralText(double v, int precision, const TFormatSettings& fs) {
  // At most 15 digits hide the noise of binary fractions: 0.1 + 0.2 shows as 0.3, not
  // 0.30000000000000004.
  if (precision <= 0 || precision > 15) precision = 15;
  TDecimal d = ToSignificant(v, precision);
  if (d.Special) return d.SpecialText;
  if (d.Digits.empty()) return "0";
  AnsiString r = d.Negative ? "-" : "";
  // Large values switch to the exponent form when the integer part needs more digits than the
  // precision, small ones when more than three zeros follow the point: 0.0001 (Exponent -3) stays
  // as written and 0.00001 becomes "1E-5".
  if (d.Exponent > precision || d.Exponent < -3) {
    r += d.Digits[0];
    if (d.Digits.size() > 1) {
      r += fs.DecimalSeparator;
      r += d.Digits.substr(1);
    }
    r += 'E';
    r += ExponentText(d.Exponent - 1, 0, false);
    return r;
  }
  AnsiString ip, fp;
  // Just the decimals the digits need. For 1200, stored as "12" with Exponent 4, the difference is
  // negative and max gives 0, so no separator is written.
  int decimals = std::max(0, Length(d.Digits) - d.Exponent);
  SplitFixed(d, decimals, ip, fp);
  r += ip;
  if (!fp.empty()) {
    r += fs.DecimalSeparator;
    r += fp;
  }
  return r;
}

AnsiString ExponentFormText(double v, int precision, int digits, const TFormatSettings& fs) {
  if (precision <= 0 || precision > 18) precision = 15;
  // precision counts all mantissa digits, the one before the point included. An 18th digit can
  // only be a padded zero. With precision 4 and digits 2, 1234.5 gives "1.235E+03" under a '.'
  // separator.
  TDecimal d = ToSignificant(v, std::min(precision, 17));
  if (d.Special) return d.SpecialText;
  AnsiString mant = d.Digits.empty() ? "0" : d.Digits;
  while (Length(mant) < precision) mant += '0';
  int exponent = d.Digits.empty() ? 0 : d.Exponent - 1;
  AnsiString r = d.Negative ? "-" : "";
  r += mant[0];
  if (precision > 1) {
    r += fs.DecimalSeparator;
    r += mant.substr(1);
  }
  r += 'E';
  r += ExponentText(exponent, std::clamp(digits, 0, 4), true);
  return r;
}

AnsiString FixedText(double v, int precision, int digits, bool thousands, const TFormatSettings& fs,
                     bool& negative) {
  // Returns the text without a sign and reports it in `negative`, so each caller can put the minus
  // where its format wants it. The flag comes from the rounded value: -0.001 with two decimals
  // gives "0.00" and false.
  digits = std::clamp(digits, 0, 18);
  TDecimal d = ToFixed(v, digits);
  negative = false;
  if (d.Special) return d.SpecialText;
  if (precision <= 0 || precision > 18) precision = 18;
  // With more integer digits than precision allows, the general format takes over: 1e20 with
  // precision 18 gives "1E20". Its sign is moved into `negative` to keep the same contract.
  if (d.Exponent > precision) {
    AnsiString g = GeneralText(v, precision, fs);
    if (!g.empty() && g[0] == '-') {
      negative = true;
      g.erase(0, 1);
    }
    return g;
  }
  AnsiString ip, fp;
  SplitFixed(d, digits, ip, fp);
  negative = d.Negative;
  AnsiString r = thousands ? GroupThousands(ip, fs.ThousandSeparator) : ip;
  if (digits > 0) {
    r += fs.DecimalSeparator;
    r += fp;
  }
  return r;
}

AnsiString CurrencyText(double v, int digits, const TFormatSettings& fs) {
  bool negative;
  AnsiString n = FixedText(v, 18, digits, true, fs, negative);
  const AnsiString& c = fs.CurrencyString;
  if (!negative) {
    // These are the Windows LOCALE_ICURRENCY codes, as read into the settings; code 0 and unknown
    // codes put the symbol directly in front.
    switch (fs.CurrencyFormat) {
      case 1: return n + c;
      case 2: return c + " " + n;
      case 3: return n + " " + c;
      default: return c + n;
    }
  }
  // These are the LOCALE_INEGCURR codes. With "$" and 1.50, code 0 gives "($1.50)", 5 gives
  // "-1.50$" and 12 gives "$ -1.50"; code 1 and unknown codes give "-$1.50".
  switch (fs.NegCurrFormat) {
    case 0: return "(" + c + n + ")";
    case 2: return c + "-" + n;
    case 3: return c + n + "-";
    case 4: return "(" + n + c + ")";
    case 5: return "-" + n + c;
    case 6: return n + "-" + c;
    case 7: return n + c + "-";
    case 8: return "-" + n + " " + c;
    case 9: return "-" + c + " " + n;
    case 10: return n + " " + c + "-";
    case 11: return c + " " + n + "-";
    case 12: return c + " -" + n;
    case 13: return n + "- " + c;
    case 14: return "(" + c + " " + n + ")";
    case 15: return "(" + n + " " + c + ")";
    default: return "-" + c + n;
  }
}

}  // namespace

AnsiString FloatToStrF(double v, TFloatFormat format, int precision, int digits) {
  const TFormatSettings& fs = FormatSettings();
  bool negative;
  switch (format) {
    case ffExponent: return ExponentFormText(v, precision, digits, fs);
    case ffFixed:
    case ffNumber: {
      // ffNumber differs from ffFixed only in the thousands separators.
      AnsiString r = FixedText(v, precision, digits, format == ffNumber, fs, negative);
      return negative ? "-" + r : r;
    }
    case ffCurrency: return CurrencyText(v, digits, fs);
    case ffGeneral:
    default: return GeneralText(v, precision, fs);
  }
}

AnsiString FloatToStr(double v) { return GeneralText(v, 15, FormatSettings()); }

bool TryStrToFloat(const AnsiString& s, double& v) {
  // Copies the accepted text into c with '.' as the point, the form strtod expects in the default
  // C locale. Checking the syntax here first also shuts out what strtod would take on its own,
  // such as "inf", "nan" and hex floats. Thousands separators are refused.
  const char sep = FormatSettings().DecimalSeparator;
  AnsiString t = Trim(s);
  // [sign] digits [sep digits] [E [sign] digits], at least one mantissa digit.
  AnsiString c;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
  int mantissaDigits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    c += t[i++];
    ++mantissaDigits;
  }
  if (i < t.size() && t[i] == sep) {
    c += '.';
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      c += t[i++];
      ++mantissaDigits;
    }
  }
  // Digits may stand on either side of the separator, so "5." and ".5" pass where '.' is the
  // separator, but the separator alone does not.
  if (mantissaDigits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
    int expDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      c += t[i++];
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  if (i != t.size()) return false;
  char* end = nullptr;
  double r = std::strtod(c.c_str(), &end);
  // A value too large for a double, such as 1E400, comes back as infinity and is refused. v is
  // written only after this test.
  if (!end || *end != '\0' || std::isinf(r)) return false;
  v = r;
  return true;
}

double StrToFloat(const AnsiString& s) {
  double v;
  if (!TryStrToFloat(s, v)) throw EConvertError("'" + s + "' is not a valid floating point value");
  return v;
}

double StrToFloatDef(const AnsiString& s, double def) {
  double v;
  return TryStrToFloat(s, v) ? v : def;
}

AnsiString BoolToStr(bool b, bool useBoolStrs) {
  if (useBoolStrs) return b ? "True" : "False";
  return b ? "-1" : "0";
}

// ---- FormatFloat -------------------------------------------------------------
namespace {

// The sections of a picture ("pos;neg;zero"), quotes respected.
std::vector<AnsiString> SplitSections(const AnsiString& format) {
  // Starts with one empty section, so the result is never empty and FormatFloat can take the first
  // without asking.
  std::vector<AnsiString> sections(1);
  char quote = 0;
  for (char c : format) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.emplace_back();
      continue;
    }
    // The quotes stay in the section, because ApplyPicture needs them to tell literal text from
    // placeholders.
    sections.back() += c;
  }
  return sections;
}

// Formats by two passes over the picture: the first counts what it asks for, the digits are then
// rounded to fit, and the second writes them among the literal text. Both passes must recognise
// the same characters, since the second relies on the counts of the first. The value must be
// finite, which FormatFloat ensures.
AnsiString ApplyPicture(const AnsiString& pic, double value, bool withSign) {
  const TFormatSettings& fs = FormatSettings();
  // First pass: what the picture asks for.
  int intPlaceholders = 0, minInt = 0, maxDec = 0, minDec = 0;
  bool seenPoint = false, thousands = false, scientific = false, firstZeroSeen = false;
  char expChar = 'E', expSign = '+';
  int expDigits = 0;
  {
    char quote = 0;
    for (size_t i = 0; i < pic.size(); ++i) {
      char c = pic[i];
      if (quote) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '0' || c == '#') {
        if (!seenPoint) {
          ++intPlaceholders;
          if (c == '0') firstZeroSeen = true;
          // From the first '0' on, every integer place is mandatory, even one written '#': "#,##0"
          // needs one digit, "0##" needs three.
          if (firstZeroSeen) ++minInt;
        } else {
          ++maxDec;
          // Decimals are mandatory up to the last '0': "0.0#" asks for at least one and at most
          // two, "0.0#0" for exactly three.
          if (c == '0') minDec = maxDec;
        }
      } else if (c == '.' && !seenPoint) {
        seenPoint = true;
      } else if (c == ',' && !seenPoint) {
        thousands = true;
      } else if ((c == 'E' || c == 'e') && !scientific && i + 1 < pic.size() &&
                 (pic[i + 1] == '+' || pic[i + 1] == '-')) {
        scientific = true;
        expChar = c;
        expSign = pic[i + 1];
        size_t j = i + 2;
        while (j < pic.size() && pic[j] == '0') {
          ++expDigits;
          ++j;
        }
        // Steps over the exponent's sign and zeros, so those zeros are not counted as decimals.
        i = j - 1;
      }
    }
  }
  if (intPlaceholders == 0 && maxDec == 0 && !scientific) {
    // No digits asked: the picture is literal text.
    AnsiString r;
    char quote = 0;
    for (char c : pic) {
      if (quote) {
        if (c == quote) quote = 0;
        else r += c;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else {
        r += c;
      }
    }
    return r;
  }

  // The digits to show.
  AnsiString intDigits, fracDigits;
  int exponent = 0;
  bool negative = false;
  if (scientific) {
    int significant = std::max(1, intPlaceholders + maxDec);
    TDecimal d = ToSignificant(value, significant);
    negative = d.Negative;
    // Having `intPlaceholders` digits before the point lowers the exponent by as many: 12345
    // (Exponent 5) gives 1.23E+04 by "0.00E+00" and 12.3E+3 by "00.0E+0".
    if (!d.Digits.empty()) exponent = d.Exponent - std::max(1, intPlaceholders);
    int ip = std::max(1, intPlaceholders);
    AnsiString all = d.Digits;
    while (Length(all) < significant) all += '0';
    intDigits = all.substr(0, static_cast<size_t>(ip));
    fracDigits = all.substr(static_cast<size_t>(ip));
    size_t lead = intDigits.find_first_not_of('0');
    // For the value zero the padded digits are all zeros; the integer part is emptied here and
    // refilled to minInt below.
    intDigits = lead == AnsiString::npos ? AnsiString() : intDigits.substr(lead);
  } else {
    TDecimal d = ToFixed(value, maxDec);
    negative = d.Negative;
    SplitFixed(d, maxDec, intDigits, fracDigits);
    // A lone zero is dropped and returns only if minInt asks for it: 0.5 gives ".5" by "#.##" but
    // "0.5" by "0.##".
    if (intDigits == "0") intDigits.clear();
  }
  while (Length(fracDigits) > minDec && !fracDigits.empty() && fracDigits.back() == '0') fracDigits.pop_back();
  while (Length(intDigits) < minInt) intDigits.insert(0, 1, '0');

  // Second pass: walk the picture and put the digits in place.
  AnsiString r = (withSign && negative) ? "-" : "";
  int intIndex = 0, fracIndex = 0;
  const int nInt = Length(intDigits);
  bool inFraction = false, pointDone = false;
  char quote = 0;
  for (size_t i = 0; i < pic.size(); ++i) {
    char c = pic[i];
    if (quote) {
      if (c == quote) quote = 0;
      else r += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if ((c == '0' || c == '#') && !inFraction) {
      // Digits are matched to placeholders from the right. The first placeholder also takes all
      // surplus digits on the left: for 1234567 by "#,##0" it writes "1,234," and the other three
      // write 5, 6 and 7. When the number is shorter than the picture, `to` is negative for the
      // leading places and they write nothing.
      int posFromRight = intPlaceholders - 1 - intIndex;
      int from = (intIndex == 0) ? 0 : nInt - 1 - posFromRight;
      int to = nInt - 1 - posFromRight;
      for (int k = std::max(0, from); k <= to; ++k) {
        r += intDigits[static_cast<size_t>(k)];
        int left = nInt - 1 - k;
        if (thousands && left > 0 && left % 3 == 0) r += fs.ThousandSeparator;
      }
      ++intIndex;
    } else if ((c == '0' || c == '#') && inFraction) {
      if (fracIndex < Length(fracDigits)) r += fracDigits[static_cast<size_t>(fracIndex)];
      ++fracIndex;
    } else if (c == '.' && !pointDone) {
      pointDone = inFraction = true;
      // With no integer placeholder to carry them, the integer digits are written at the point:
      // 12.5 by ".00" gives "12.50".
      if (intPlaceholders == 0 && nInt > 0) {
        for (int k = 0; k < nInt; ++k) {
          r += intDigits[static_cast<size_t>(k)];
          int left = nInt - 1 - k;
          if (thousands && left > 0 && left % 3 == 0) r += fs.ThousandSeparator;
        }
      }
      // No separator is written when no decimals are left, so 3 by "0.##" gives "3".
      if (!fracDigits.empty()) r += fs.DecimalSeparator;
    } else if (c == ',' ) {
      // placed by the grouping above
    } else if (scientific && c == expChar && i + 1 < pic.size() && (pic[i + 1] == '+' || pic[i + 1] == '-')) {
      r += expChar;
      if (exponent < 0) r += '-';
      else if (expSign == '+') r += '+';
      AnsiString ed = std::to_string(std::abs(exponent));
      while (Length(ed) < expDigits) ed.insert(0, 1, '0');
      r += ed;
      // Skips the sign and the zeros already replaced by the exponent; the loop's own ++i accounts
      // for the 'E'.
      i += 1 + static_cast<size_t>(expDigits);
      scientific = false;  // only one exponent
    } else {
      r += c;
    }
  }
  return r;
}

}  // namespace

AnsiString FormatFloat(const AnsiString& format, double v) {
  // ApplyPicture works on digits alone, so the values without digits are answered here.
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (format.empty()) return FloatToStr(v);
  std::vector<AnsiString> sections = SplitSections(format);
  const AnsiString& positive = sections[0];
  // Chosen by the exact value, not the rounded one: 0.001 by "0;-0;none" still uses the first
  // section and shows "0". An empty section falls back to the first.
  if (v == 0 && sections.size() >= 3 && !sections[2].empty()) return ApplyPicture(sections[2], 0, false);
  // The negative section supplies its own sign, so it gets the magnitude: -5 by "0;(0)" gives
  // "(5)".
  if (v < 0 && sections.size() >= 2 && !sections[1].empty()) return ApplyPicture(sections[1], -v, false);
  return ApplyPicture(positive, v, true);
}

// ============================================================================
// Format
// ============================================================================
namespace {

[[noreturn]] void FormatError(const AnsiString& fmt) {
  throw EConvertError("Format '" + fmt + "' invalid or incompatible with argument");
}

}  // namespace

AnsiString Format(const AnsiString& fmt, std::initializer_list<TVarRec> args) {
  return Format(fmt, std::vector<TVarRec>(args));
}

AnsiString Format(const AnsiString& fmt, const std::vector<TVarRec>& args) {
  const TFormatSettings& fs = FormatSettings();
  AnsiString out;
  size_t argIndex = 0;
  size_t i = 0;
  // Widths and precisions given as '*' and the values themselves draw from this one cursor, in the
  // order they are needed: "%*.*f" takes width, precision, then value. Running past the last
  // argument raises the format error.
  auto nextArg = [&]() -> const TVarRec& {
    if (argIndex >= args.size()) FormatError(fmt);
    return args[argIndex++];
  };
  // A number written in the format or taken from an argument ('*').
  auto readNumber = [&](int& value) -> bool {
    if (i < fmt.size() && fmt[i] == '*') {
      const TVarRec& a = nextArg();
      if (a.kind() != TVarRec::vtInt) FormatError(fmt);
      value = static_cast<int>(a.AsInt());
      ++i;
      return true;
    }
    if (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
      value = 0;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        value = value * 10 + (fmt[i] - '0');
        // Checked after each digit, so the multiplication cannot overflow however long the number
        // is.
        if (value > 100000) FormatError(fmt);
        ++i;
      }
      return true;
    }
    return false;
  };

  while (i < fmt.size()) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i >= fmt.size()) FormatError(fmt);
    if (fmt[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // [index:] [-] [width] [.prec] type
    int number = 0;
    bool leftAlign = false;
    int width = 0, precision = -1;
    // The first number may be an argument index or the width; only a ':' after it tells which.
    bool haveNumber = readNumber(number);
    if (haveNumber && i < fmt.size() && fmt[i] == ':') {
      if (number < 0) FormatError(fmt);
      // Moves the cursor for good: after "%1:s" a plain "%s" takes argument 2. An index past the
      // end is caught by nextArg.
      argIndex = static_cast<size_t>(number);
      ++i;
      haveNumber = false;
    } else if (haveNumber) {
      width = number;
    }
    if (!haveNumber) {
      if (i < fmt.size() && fmt[i] == '-') {
        leftAlign = true;
        ++i;
      }
      if (readNumber(number)) width = number;
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      // A point without a number means precision 0, which differs from no point at all (-1, the
      // default of the type).
      if (!readNumber(precision)) precision = 0;
      if (precision < 0) precision = -1;  // a negative '*' precision means none
    }
    if (width < 0) {
      // A negative '*' width means left alignment.
      leftAlign = true;
      width = -width;
    }
    if (i >= fmt.size()) FormatError(fmt);
    char type = fmt[i++];
    if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 32);
    // Fetched after any '*' arguments, which come before the value in the list.
    const TVarRec& a = nextArg();
    AnsiString text;
    switch (type) {
      case 'D':
      case 'U': {
        if (a.kind() != TVarRec::vtInt) FormatError(fmt);
        int64_t v = a.AsInt();
        bool negative = false;
        AnsiString digits;
        if (type == 'U') {
          uint64_t u = static_cast<uint64_t>(v);
          // As in IntToHex, a negative value that fits 32 bits shows as its 32-bit pattern: -1
          // gives 4294967295.
          if (v < 0 && v >= INT32_MIN) u = static_cast<uint32_t>(v);
          digits = std::to_string(u);
        } else {
          negative = v < 0;
          // Negating in unsigned arithmetic also gives the right magnitude for INT64_MIN.
          digits = std::to_string(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
        }
        // For integers the precision is a minimum digit count, filled before the sign is added: -7
        // by "%.3d" gives "-007".
        if (precision > Length(digits)) digits.insert(0, static_cast<size_t>(precision - Length(digits)), '0');
        text = negative ? "-" + digits : digits;
        break;
      }
      case 'X': {
        if (a.kind() != TVarRec::vtInt) FormatError(fmt);
        text = IntToHex(a.AsInt(), std::max(precision, 0));
        break;
      }
      case 'E':
        if (a.kind() != TVarRec::vtFloat) FormatError(fmt);
        text = ExponentFormText(a.AsFloat(), precision < 0 ? 15 : precision, 3, fs);
        break;
      case 'F':
      case 'N': {
        // Integers are not converted: an int argument for a floating-point type raises the format
        // error.
        if (a.kind() != TVarRec::vtFloat) FormatError(fmt);
        bool negative;
        text = FixedText(a.AsFloat(), 18, precision < 0 ? 2 : precision, type == 'N', fs, negative);
        if (negative) text.insert(0, 1, '-');
        break;
      }
      case 'G':
        if (a.kind() != TVarRec::vtFloat) FormatError(fmt);
        text = GeneralText(a.AsFloat(), precision < 0 ? 15 : precision, fs);
        break;
      case 'M':
        if (a.kind() != TVarRec::vtFloat) FormatError(fmt);
        text = CurrencyText(a.AsFloat(), precision < 0 ? fs.CurrencyDecimals : precision, fs);
        break;
      case 'P': {
        if (a.kind() != TVarRec::vtPointer && a.kind() != TVarRec::vtInt) FormatError(fmt);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%016llX", static_cast<unsigned long long>(a.AsInt()));
        text = buffer;
        break;
      }
      case 'S':
        if (a.kind() != TVarRec::vtString && a.kind() != TVarRec::vtChar && a.kind() != TVarRec::vtWide)
          FormatError(fmt);
        text = a.AsString();
        // For strings the precision is a maximum: "abcdef" by "%.3s" gives "abc".
        if (precision >= 0 && precision < Length(text)) text.resize(static_cast<size_t>(precision));
        break;
      default: FormatError(fmt);
    }
    // Width only ever pads, with blanks outside the sign; longer text is kept whole.
    if (width > Length(text)) {
      AnsiString pad(static_cast<size_t>(width - Length(text)), ' ');
      text = leftAlign ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

}  // namespace kelnor
