#include "SysUtils.h"

#include <algorithm>
#include <array>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Seams.h"

namespace kelnor {

// ============================================================================
// Format settings
// ============================================================================
namespace {

AnsiString LocaleString(LCID locale, LCTYPE type, const AnsiString& def) {
  char buffer[256];
  int n = GetLocaleInfoA(locale, type, buffer, sizeof buffer);
  if (n <= 1) return def;
  return AnsiString(buffer, static_cast<size_t>(n - 1));
}

char LocaleChar(LCID locale, LCTYPE type, char def) {
  AnsiString s = LocaleString(locale, type, AnsiString());
  return s.empty() ? def : s[0];
}

int LocaleInt(LCID locale, LCTYPE type, int def) {
  AnsiString s = LocaleString(locale, type, AnsiString());
  if (s.empty()) return def;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return def;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Turns a Windows date or time picture into our format codes: month M -> m,
// minutes m -> n, hours H -> h, the AM/PM marker tt -> ampm. Quoted text
// stays; era codes are dropped.
AnsiString ConvertPicture(const AnsiString& picture) {
  AnsiString out;
  size_t i = 0;
  while (i < picture.size()) {
    char c = picture[i];
    if (c == '\'') {
      size_t j = picture.find('\'', i + 1);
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
      case 'y': out.append(n <= 2 ? 2 : 4, 'y'); break;
      case 'g': break;
      case 'd': out.append(std::min<size_t>(n, 4), 'd'); break;
      case 's': out.append(std::min<size_t>(n, 2), 's'); break;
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
    fs.ShortMonthNames[i] = LocaleString(locale, LOCALE_SABBREVMONTHNAME1 + i, kShortMonths[i]);
    fs.LongMonthNames[i] = LocaleString(locale, LOCALE_SMONTHNAME1 + i, kLongMonths[i]);
  }
  // Windows counts the days from Monday; ours start on Sunday.
  for (int i = 0; i < 7; ++i) {
    int w = (i + 6) % 7;
    fs.ShortDayNames[i] = LocaleString(locale, LOCALE_SABBREVDAYNAME1 + w, kShortDays[i]);
    fs.LongDayNames[i] = LocaleString(locale, LOCALE_SDAYNAME1 + w, kLongDays[i]);
  }
  fs.DecimalSeparator = LocaleChar(locale, LOCALE_SDECIMAL, '.');
  fs.ThousandSeparator = LocaleChar(locale, LOCALE_STHOUSAND, ',');
  fs.DateSeparator = LocaleChar(locale, LOCALE_SDATE, '/');
  fs.TimeSeparator = LocaleChar(locale, LOCALE_STIME, ':');
  fs.ListSeparator = LocaleChar(locale, LOCALE_SLIST, ',');
  fs.CurrencyString = LocaleString(locale, LOCALE_SCURRENCY, fs.CurrencyString);
  fs.ShortDateFormat = ConvertPicture(LocaleString(locale, LOCALE_SSHORTDATE, "M/d/yyyy"));
  fs.LongDateFormat = ConvertPicture(LocaleString(locale, LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"));
  fs.LongTimeFormat = ConvertPicture(LocaleString(locale, LOCALE_STIMEFORMAT, "h:mm:ss tt"));
  AnsiString shortTime = LocaleString(locale, 0x79 /* LOCALE_SSHORTTIME */, AnsiString());
  if (!shortTime.empty()) {
    fs.ShortTimeFormat = ConvertPicture(shortTime);
  } else {
    // The long format without its seconds.
    AnsiString s = fs.LongTimeFormat;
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
  SettingsRead() = true;
  SettingsObject() = LocaleFormatSettings(locale);
}

TFormatSettings& FormatSettings() {
  if (!SettingsRead()) GetFormatSettings();
  return SettingsObject();
}

// ============================================================================
// Code pages
// ============================================================================
WideString AnsiToWide(const AnsiString& s, UINT codePage) {
  if (s.empty()) return WideString();
  int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  WideString w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

AnsiString WideToAnsi(const WideString& s, UINT codePage) {
  if (s.empty()) return AnsiString();
  int n = WideCharToMultiByte(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  AnsiString a(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, s.data(), static_cast<int>(s.size()), a.data(), n, nullptr, nullptr);
  return a;
}

AnsiString WideToUtf8(const WideString& s) { return WideToAnsi(s, CP_UTF8); }
WideString Utf8ToWide(const std::string& s) { return AnsiToWide(s, CP_UTF8); }
AnsiString AnsiToUtf8(const AnsiString& s) { return WideToUtf8(AnsiToWide(s)); }
AnsiString Utf8ToAnsi(const std::string& s) { return WideToAnsi(Utf8ToWide(s)); }

// ============================================================================
// Strings
// ============================================================================
int Pos(const AnsiString& sub, const AnsiString& s) { return PosEx(sub, s, 1); }

int PosEx(const AnsiString& sub, const AnsiString& s, int offset) {
  if (sub.empty() || offset < 1 || offset > Length(s)) return 0;
  size_t p = s.find(sub, static_cast<size_t>(offset - 1));
  return p == AnsiString::npos ? 0 : static_cast<int>(p) + 1;
}

int LastDelimiter(const AnsiString& delimiters, const AnsiString& s) {
  size_t p = s.find_last_of(delimiters);
  return p == AnsiString::npos ? 0 : static_cast<int>(p) + 1;
}

AnsiString Copy(const AnsiString& s, int index, int count) {
  if (index < 1) index = 1;
  if (count <= 0 || index > Length(s)) return AnsiString();
  return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

void Delete(AnsiString& s, int index, int count) {
  if (index < 1 || index > Length(s) || count <= 0) return;
  s.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

void Insert(const AnsiString& sub, AnsiString& s, int index) {
  if (index < 1) index = 1;
  if (index > Length(s) + 1) index = Length(s) + 1;
  s.insert(static_cast<size_t>(index - 1), sub);
}

AnsiString StringOfChar(char c, int count) {
  return count > 0 ? AnsiString(static_cast<size_t>(count), c) : AnsiString();
}

namespace {
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

AnsiString Trim(const AnsiString& s) { return TrimLeft(TrimRight(s)); }

AnsiString TrimLeft(const AnsiString& s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

AnsiString TrimRight(const AnsiString& s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

AnsiString QuotedStr(const AnsiString& s) { return AnsiQuotedStr(s, '\''); }

AnsiString AnsiQuotedStr(const AnsiString& s, char quote) {
  AnsiString r(1, quote);
  for (char c : s) {
    r += c;
    if (c == quote) r += c;
  }
  r += quote;
  return r;
}

AnsiString AnsiDequotedStr(const AnsiString& s, char quote) {
  if (s.empty()) return s;
  AnsiString result;
  size_t i = 0;
  if (s[0] == quote) {
    i = 1;
    while (i < s.size()) {
      if (s[i] == quote) {
        if (i + 1 < s.size() && s[i + 1] == quote) {
          result += quote;
          i += 2;
          continue;
        }
        ++i;  // the closing quote
        break;
      }
      result += s[i++];
    }
  }
  bool atEnd = i >= s.size();
  // Text that is not one properly quoted string comes back as it was.
  if ((result.empty() || atEnd) && (s[0] != quote || s.back() != quote || s.size() < 2)) return s;
  return result;
}

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         int flags) {
  if (oldPattern.empty()) return s;
  bool ignoreCase = (flags & rfIgnoreCase) != 0;
  AnsiString searchIn = ignoreCase ? AnsiUpperCase(s) : s;
  AnsiString pattern = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
  AnsiString result;
  size_t from = 0;
  while (true) {
    size_t p = searchIn.find(pattern, from);
    if (p == AnsiString::npos) break;
    result.append(s, from, p - from);
    result += newPattern;
    from = p + pattern.size();
    if (!(flags & rfReplaceAll)) break;
  }
  result.append(s, from, AnsiString::npos);
  return result;
}

AnsiString UpperCase(const AnsiString& s) {
  AnsiString r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

AnsiString LowerCase(const AnsiString& s) {
  AnsiString r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

int CompareStr(const AnsiString& a, const AnsiString& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    if (d != 0) return d;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

int CompareText(const AnsiString& a, const AnsiString& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = static_cast<unsigned char>(a[i]);
    int y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x - y;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameText(const AnsiString& a, const AnsiString& b) { return CompareText(a, b) == 0; }

AnsiString AnsiUpperCase(const AnsiString& s) {
  AnsiString r = s;
  if (!r.empty()) CharUpperBuffA(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

AnsiString AnsiLowerCase(const AnsiString& s) {
  AnsiString r = s;
  if (!r.empty()) CharLowerBuffA(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

int AnsiCompareStr(const AnsiString& a, const AnsiString& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, 0, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         2;
}

int AnsiCompareText(const AnsiString& a, const AnsiString& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         2;
}

std::string AnsiSortKey(const AnsiString& s, bool ignoreCase) {
  const DWORD flags = LCMAP_SORTKEY | (ignoreCase ? NORM_IGNORECASE : 0);
  const int len = static_cast<int>(s.size());
  int n = LCMapStringA(LOCALE_USER_DEFAULT, flags, s.data(), len, nullptr, 0);
  if (n <= 0) return std::string();
  std::string key(static_cast<size_t>(n), '\0');
  n = LCMapStringA(LOCALE_USER_DEFAULT, flags, s.data(), len, key.data(), n);
  key.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return key;
}

namespace {
// For printable ASCII without the hyphen and the apostrophe (which the
// locale's word sort weighs apart), comparing without case is comparing the
// characters' primary weights in turn. Their order is read from the locale
// once; 0 marks a character outside that set.
const std::array<unsigned char, 256>& PlainAsciiRanks() {
  static const std::array<unsigned char, 256> ranks = [] {
    std::array<unsigned char, 256> r{};
    std::vector<char> chars;
    for (int c = 0x20; c < 0x7F; ++c)
      if (c != '-' && c != '\'') chars.push_back(static_cast<char>(c));
    auto cmp = [](char a, char b) {
      return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, &a, 1, &b, 1) - 2;
    };
    std::stable_sort(chars.begin(), chars.end(), [&](char a, char b) { return cmp(a, b) < 0; });
    unsigned char rank = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
      if (i == 0 || cmp(chars[i - 1], chars[i]) != 0) ++rank;
      r[static_cast<unsigned char>(chars[i])] = rank;
    }
    return r;
  }();
  return ranks;
}
}  // namespace

std::vector<std::string> AnsiSortKeys(const std::vector<const AnsiString*>& texts, bool ignoreCase) {
  std::vector<std::string> keys(texts.size());
  bool plain = ignoreCase;
  const auto& ranks = PlainAsciiRanks();
  for (size_t i = 0; plain && i < texts.size(); ++i) {
    std::string& key = keys[i];
    key.resize(texts[i]->size());
    for (size_t k = 0; k < key.size(); ++k) {
      const unsigned char r = ranks[static_cast<unsigned char>((*texts[i])[k])];
      if (r == 0) {
        plain = false;
        break;
      }
      key[k] = static_cast<char>(r);
    }
  }
  if (!plain)
    for (size_t i = 0; i < texts.size(); ++i) keys[i] = AnsiSortKey(*texts[i], ignoreCase);
  return keys;
}

bool AnsiSameText(const AnsiString& a, const AnsiString& b) { return AnsiCompareText(a, b) == 0; }
bool AnsiSameStr(const AnsiString& a, const AnsiString& b) { return AnsiCompareStr(a, b) == 0; }
int AnsiPos(const AnsiString& sub, const AnsiString& s) { return Pos(sub, s); }

bool AnsiStartsText(const AnsiString& sub, const AnsiString& s) {
  return sub.size() <= s.size() && AnsiSameText(sub, s.substr(0, sub.size()));
}

bool AnsiEndsText(const AnsiString& sub, const AnsiString& s) {
  return sub.size() <= s.size() && AnsiSameText(sub, s.substr(s.size() - sub.size()));
}

bool AnsiContainsText(const AnsiString& s, const AnsiString& sub) {
  return sub.empty() || AnsiPos(AnsiUpperCase(sub), AnsiUpperCase(s)) > 0;
}

int WideCompareText(const WideString& a, const WideString& b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         2;
}

int WideCompareStr(const WideString& a, const WideString& b) {
  return CompareStringW(LOCALE_USER_DEFAULT, 0, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         2;
}

WideString WideUpperCase(const WideString& s) {
  WideString r = s;
  if (!r.empty()) CharUpperBuffW(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

WideString WideLowerCase(const WideString& s) {
  WideString r = s;
  if (!r.empty()) CharLowerBuffW(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

// ============================================================================
// Integers
// ============================================================================
AnsiString IntToStr(int64_t v) { return std::to_string(v); }

AnsiString IntToHex(int64_t v, int digits) {
  // A negative value that fits 32 bits shows as its 32-bit pattern when at
  // most eight digits are asked, as callers passing an int expect.
  uint64_t u = static_cast<uint64_t>(v);
  if (v < 0 && v >= INT32_MIN && digits <= 8) u = static_cast<uint32_t>(v);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(u));
  AnsiString s = buffer;
  if (digits > Length(s)) s.insert(0, static_cast<size_t>(digits - Length(s)), '0');
  return s;
}

namespace {
// The integer syntax of the original's Val: leading blanks, a sign, decimal
// digits or '$'/0x hex digits, nothing after.
bool ParseInt64(const AnsiString& s, int64_t& out, int64_t minValue, int64_t maxValue) {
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
  if (i >= s.size()) return false;
  uint64_t v = 0;
  const uint64_t limit = negative ? static_cast<uint64_t>(-(minValue + 1)) + 1 : static_cast<uint64_t>(maxValue);
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    uint64_t base = hex ? 16 : 10;
    if (v > (std::numeric_limits<uint64_t>::max() - d) / base) return false;
    v = v * base + static_cast<uint64_t>(d);
    // Hex may spell the full bit pattern of the type (as $FFFFFFFF for -1).
    if (!hex && v > limit) return false;
  }
  if (hex) {
    if (maxValue == INT32_MAX) {
      if (v > 0xFFFFFFFFull) return false;
      int64_t r = static_cast<int32_t>(static_cast<uint32_t>(v));
      out = negative ? -r : r;
      return !(negative && r == INT32_MIN);
    }
    int64_t r = static_cast<int64_t>(v);
    out = negative ? -r : r;
    return true;
  }
  out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

[[noreturn]] void InvalidInteger(const AnsiString& s) {
  throw EConvertError("'" + s + "' is not a valid integer value");
}
}  // namespace

bool TryStrToInt(const AnsiString& s, int& v) {
  int64_t r;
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
int64_t Trunc(double v) { return static_cast<int64_t>(std::trunc(v)); }

// ============================================================================
// Floating point
// ============================================================================
namespace {

// A value as decimal digits: Digits "12345" with the decimal point after
// Exponent digits (0.0123 -> "123", -1). Empty digits mean zero.
struct TDecimal {
  bool Negative = false;
  AnsiString Digits;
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
    d.Negative = false;
    return d;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.16e", std::fabs(v));
  const char* e = std::strchr(buffer, 'e');
  for (const char* p = buffer; p < e; ++p)
    if (*p != '.') d.Digits += *p;
  d.Exponent = std::atoi(e + 1) + 1;
  StripZeros(d);
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero.
void RoundAt(TDecimal& d, int keep) {
  if (d.Special) return;
  if (keep < 0) {
    d.Digits.clear();
    StripZeros(d);
    return;
  }
  if (keep >= Length(d.Digits)) return;
  bool up = d.Digits[static_cast<size_t>(keep)] >= '5';
  d.Digits.resize(static_cast<size_t>(keep));
  if (up) {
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
  RoundAt(d, std::clamp(significant, 1, 17));
  return d;
}

// Rounded to `decimals` digits after the point.
TDecimal ToFixed(double v, int decimals) {
  TDecimal d = ExactDigits(v);
  if (!d.Digits.empty()) RoundAt(d, d.Exponent + std::clamp(decimals, 0, 18));
  return d;
}

AnsiString GroupThousands(const AnsiString& intDigits, char sep) {
  if (!sep) return intDigits;
  AnsiString r;
  int n = Length(intDigits);
  for (int i = 0; i < n; ++i) {
    r += intDigits[static_cast<size_t>(i)];
    int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) r += sep;
  }
  return r;
}

// Integer and fraction digits of a decimal, the fraction padded to `decimals`.
void SplitFixed(const TDecimal& d, int decimals, AnsiString& intPart, AnsiString& fracPart) {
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
  if (precision <= 0 || precision > 15) precision = 15;
  TDecimal d = ToSignificant(v, precision);
  if (d.Special) return d.SpecialText;
  if (d.Digits.empty()) return "0";
  AnsiString r = d.Negative ? "-" : "";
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
  digits = std::clamp(digits, 0, 18);
  TDecimal d = ToFixed(v, digits);
  negative = false;
  if (d.Special) return d.SpecialText;
  if (precision <= 0 || precision > 18) precision = 18;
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
    switch (fs.CurrencyFormat) {
      case 1: return n + c;
      case 2: return c + " " + n;
      case 3: return n + " " + c;
      default: return c + n;
    }
  }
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
    sections.back() += c;
  }
  return sections;
}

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
          if (firstZeroSeen) ++minInt;
        } else {
          ++maxDec;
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
    if (!d.Digits.empty()) exponent = d.Exponent - std::max(1, intPlaceholders);
    int ip = std::max(1, intPlaceholders);
    AnsiString all = d.Digits;
    while (Length(all) < significant) all += '0';
    intDigits = all.substr(0, static_cast<size_t>(ip));
    fracDigits = all.substr(static_cast<size_t>(ip));
    size_t lead = intDigits.find_first_not_of('0');
    intDigits = lead == AnsiString::npos ? AnsiString() : intDigits.substr(lead);
  } else {
    TDecimal d = ToFixed(value, maxDec);
    negative = d.Negative;
    SplitFixed(d, maxDec, intDigits, fracDigits);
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
      if (intPlaceholders == 0 && nInt > 0) {
        for (int k = 0; k < nInt; ++k) {
          r += intDigits[static_cast<size_t>(k)];
          int left = nInt - 1 - k;
          if (thousands && left > 0 && left % 3 == 0) r += fs.ThousandSeparator;
        }
      }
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
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (format.empty()) return FloatToStr(v);
  std::vector<AnsiString> sections = SplitSections(format);
  const AnsiString& positive = sections[0];
  if (v == 0 && sections.size() >= 3 && !sections[2].empty()) return ApplyPicture(sections[2], 0, false);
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
    bool haveNumber = readNumber(number);
    if (haveNumber && i < fmt.size() && fmt[i] == ':') {
      if (number < 0) FormatError(fmt);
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
          if (v < 0 && v >= INT32_MIN) u = static_cast<uint32_t>(v);
          digits = std::to_string(u);
        } else {
          negative = v < 0;
          digits = std::to_string(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
        }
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
        if (precision >= 0 && precision < Length(text)) text.resize(static_cast<size_t>(precision));
        break;
      default: FormatError(fmt);
    }
    if (width > Length(text)) {
      AnsiString pad(static_cast<size_t>(width - Length(text)), ' ');
      text = leftAlign ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

// ============================================================================
// Dates
// ============================================================================
namespace {
constexpr int kDateDelta = 693594;  // days from 0001-01-01 to 1899-12-31, plus one
constexpr int64_t kMSecsPerDay = 86400000;
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
    return false;
  for (int m = 1; m < month; ++m) day += DaysInAMonth(year, m);
  int y = year - 1;
  out = static_cast<TDateTime>(y * 365 + y / 4 - y / 100 + y / 400 + day - kDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
    return false;
  out = static_cast<TDateTime>((hour * 3600000LL + min * 60000LL + sec * 1000LL + msec)) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime dt;
  if (!TryEncodeDate(year, month, day, dt)) throw EConvertError("Invalid argument to date encode");
  return dt;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime dt;
  if (!TryEncodeTime(hour, min, sec, msec, dt)) throw EConvertError("Invalid argument to time encode");
  return dt;
}

namespace {
// Days since 0001-01-01 (day 1) and milliseconds into the day.
void ToTimeStamp(TDateTime dt, int64_t& days, int64_t& msecs) {
  double whole = std::trunc(dt);
  days = static_cast<int64_t>(whole) + kDateDelta;
  msecs = std::llround(std::fabs(dt - whole) * kMSecsPerDay);
  if (msecs >= kMSecsPerDay) {
    if (dt >= 0) {
      ++days;
      msecs = 0;
    } else {
      msecs = kMSecsPerDay - 1;
    }
  }
}
}  // namespace

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  int64_t days, msecs;
  ToTimeStamp(dt, days, msecs);
  if (days <= 0) {
    year = month = day = 0;
    return;
  }
  constexpr int D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
  int64_t t = days - 1;
  int y = 1;
  while (t >= D400) {
    t -= D400;
    y += 400;
  }
  int64_t i = t / D100, d = t % D100;
  if (i == 4) {
    --i;
    d += D100;
  }
  y += static_cast<int>(i * 100);
  i = d / D4;
  d = d % D4;
  y += static_cast<int>(i * 4);
  i = d / D1;
  d = d % D1;
  if (i == 4) {
    --i;
    d += D1;
  }
  y += static_cast<int>(i);
  int m = 1;
  while (d >= DaysInAMonth(y, m)) {
    d -= DaysInAMonth(y, m);
    ++m;
  }
  year = y;
  month = m;
  day = static_cast<int>(d) + 1;
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
  int64_t days, msecs;
  ToTimeStamp(dt, days, msecs);
  hour = static_cast<int>(msecs / 3600000);
  min = static_cast<int>(msecs / 60000 % 60);
  sec = static_cast<int>(msecs / 1000 % 60);
  msec = static_cast<int>(msecs % 1000);
}

void DecodeDateTime(TDateTime dt, TSystemTimeParts& parts) {
  DecodeDate(dt, parts.Year, parts.Month, parts.Day);
  DecodeTime(dt, parts.Hour, parts.Minute, parts.Second, parts.Millisecond);
}

int DayOfWeek(TDateTime dt) {
  int64_t days, msecs;
  ToTimeStamp(dt, days, msecs);
  return static_cast<int>(((days % 7) + 7) % 7) + 1;
}

TDateTime DateOf(TDateTime dt) { return std::trunc(dt); }
TDateTime TimeOf(TDateTime dt) { return dt - std::trunc(dt); }

TDateTime SystemTimeToDateTime(const SYSTEMTIME& st) {
  TDateTime d = EncodeDate(st.wYear, st.wMonth, st.wDay);
  TDateTime t = EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
  return d >= 0 ? d + t : d - t;
}

SYSTEMTIME DateTimeToSystemTime(TDateTime dt) {
  SYSTEMTIME st{};
  int y, m, d, h, n, s, z;
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, h, n, s, z);
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wDayOfWeek = static_cast<WORD>(DayOfWeek(dt) - 1);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(n);
  st.wSecond = static_cast<WORD>(s);
  st.wMilliseconds = static_cast<WORD>(z);
  return st;
}

TDateTime FileTimeToDateTime(const FILETIME& ft) {
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st))
    throw EConvertError("Invalid argument to date encode");
  return SystemTimeToDateTime(st);
}

// ---- FormatDateTime ---------------------------------------------------------------
namespace {

AnsiString Pad2(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

void AppendDateTime(AnsiString& out, const AnsiString& format, TDateTime dt, int depth) {
  const TFormatSettings& fs = FormatSettings();
  int year, month, day, hour, minute, second, msec;
  DecodeDate(dt, year, month, day);
  DecodeTime(dt, hour, minute, second, msec);
  char lastToken = ' ';
  bool use12Hour = false;
  size_t i = 0;
  const size_t n = format.size();
  auto countOf = [&](char upper) {
    size_t c = 1;
    while (i + c < n && (format[i + c] & ~0x20) == upper) ++c;
    return c;
  };
  auto startsNoCase = [&](size_t at, const char* word) {
    size_t len = std::strlen(word);
    return at + len <= n && _strnicmp(format.c_str() + at, word, len) == 0;
  };
  while (i < n) {
    char ch = format[i];
    char token = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
    if (token >= 'A' && token <= 'Z') {
      if (token == 'M' && lastToken == 'H') token = 'N';
      lastToken = token;
    }
    switch (token) {
      case '"':
      case '\'': {
        size_t j = format.find(ch, i + 1);
        if (j == AnsiString::npos) j = n;
        out.append(format, i + 1, j - i - 1);
        i = j + 1;
        continue;
      }
      case 'C': {
        ++i;
        if (depth < 2) {
          AppendDateTime(out, fs.ShortDateFormat, dt, depth + 1);
          if (hour != 0 || minute != 0 || second != 0) {
            out += ' ';
            AppendDateTime(out, fs.LongTimeFormat, dt, depth + 1);
          }
        }
        continue;
      }
      case 'D': {
        size_t c = countOf('D');
        i += c;
        switch (std::min<size_t>(c, 6)) {
          case 1: out += std::to_string(day); break;
          case 2: out += Pad2(day); break;
          case 3: out += fs.ShortDayNames[DayOfWeek(dt) - 1]; break;
          case 4: out += fs.LongDayNames[DayOfWeek(dt) - 1]; break;
          case 5:
            if (depth < 2) AppendDateTime(out, fs.ShortDateFormat, dt, depth + 1);
            break;
          default:
            if (depth < 2) AppendDateTime(out, fs.LongDateFormat, dt, depth + 1);
            break;
        }
        continue;
      }
      case 'Y': {
        size_t c = countOf('Y');
        i += c;
        if (c <= 2) out += Pad2(year % 100);
        else {
          char b[16];
          std::snprintf(b, sizeof b, "%04d", year);
          out += b;
        }
        continue;
      }
      case 'M': {
        size_t c = countOf('M');
        i += c;
        switch (std::min<size_t>(c, 4)) {
          case 1: out += std::to_string(month); break;
          case 2: out += Pad2(month); break;
          case 3: out += fs.ShortMonthNames[month - 1]; break;
          default: out += fs.LongMonthNames[month - 1]; break;
        }
        continue;
      }
      case 'H': {
        size_t c = countOf('H');
        // A 12-hour clock when an AM/PM marker follows before the next hour.
        use12Hour = false;
        for (size_t j = i + c; j < n; ++j) {
          char u = format[j] & ~0x20;
          if (u == 'H') break;
          if (u == 'A' && (startsNoCase(j, "am/pm") || startsNoCase(j, "a/p") || startsNoCase(j, "ampm"))) {
            use12Hour = true;
            break;
          }
        }
        i += c;
        int h = hour;
        if (use12Hour) {
          h = hour % 12;
          if (h == 0) h = 12;
        }
        out += c >= 2 ? Pad2(h) : std::to_string(h);
        continue;
      }
      case 'N': {
        size_t c = countOf(ch == 'm' || ch == 'M' ? 'M' : 'N');
        i += c;
        out += c >= 2 ? Pad2(minute) : std::to_string(minute);
        continue;
      }
      case 'S': {
        size_t c = countOf('S');
        i += c;
        out += c >= 2 ? Pad2(second) : std::to_string(second);
        continue;
      }
      case 'Z': {
        size_t c = countOf('Z');
        i += c;
        if (c >= 3) {
          char b[16];
          std::snprintf(b, sizeof b, "%03d", msec);
          out += b;
        } else {
          out += std::to_string(msec);
        }
        continue;
      }
      case 'T': {
        size_t c = countOf('T');
        i += c;
        if (depth < 2) AppendDateTime(out, c >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, dt, depth + 1);
        continue;
      }
      case 'A': {
        bool pm = hour >= 12;
        if (startsNoCase(i, "am/pm")) {
          out.append(format, pm ? i + 3 : i, 2);
          i += 5;
        } else if (startsNoCase(i, "a/p")) {
          out += format[pm ? i + 2 : i];
          i += 3;
        } else if (startsNoCase(i, "ampm")) {
          out += pm ? fs.TimePMString : fs.TimeAMString;
          i += 4;
        } else {
          out += ch;
          ++i;
        }
        continue;
      }
      case '/':
        if (fs.DateSeparator) out += fs.DateSeparator;
        ++i;
        continue;
      case ':':
        if (fs.TimeSeparator) out += fs.TimeSeparator;
        ++i;
        continue;
      default:
        out += ch;
        ++i;
        continue;
    }
  }
}

}  // namespace

AnsiString FormatDateTime(const AnsiString& format, TDateTime dt) {
  AnsiString out;
  AppendDateTime(out, format.empty() ? AnsiString("c") : format, dt, 0);
  return out;
}

AnsiString DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }
AnsiString DateToStr(TDateTime dt) { return FormatDateTime("ddddd", dt); }
AnsiString TimeToStr(TDateTime dt) { return FormatDateTime("tt", dt); }

// ---- Parsing dates and times ----------------------------------------------------------
namespace {

enum TDateOrder { doMDY, doDMY, doYMD };

TDateOrder DateOrderOf(const AnsiString& format) {
  char quote = 0;
  for (char c : format) {
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    switch (c & ~0x20) {
      case 'D': return doDMY;
      case 'Y': return doYMD;
      case 'M': return doMDY;
      default: break;
    }
  }
  return doMDY;
}

struct TScanner {
  const AnsiString& s;
  size_t pos = 0;
  void Blanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  bool Number(int& value, int& digits) {
    Blanks();
    size_t start = pos;
    value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && value < 1000) {
      value = value * 10 + (s[pos] - '0');
      ++pos;
    }
    digits = static_cast<int>(pos - start);
    return digits > 0;
  }
  bool Char(char c) {
    Blanks();
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool Text(const AnsiString& word) {
    Blanks();
    if (word.empty() || pos + word.size() > s.size()) return false;
    if (!AnsiSameText(s.substr(pos, word.size()), word)) return false;
    pos += word.size();
    return true;
  }
  bool AtEnd() {
    Blanks();
    return pos >= s.size();
  }
};

bool ScanDate(TScanner& sc, TDateTime& out) {
  const TFormatSettings& fs = FormatSettings();
  TDateOrder order = DateOrderOf(fs.ShortDateFormat);
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  size_t save = sc.pos;
  if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) {
    sc.pos = save;
    return false;
  }
  bool three = false;
  size_t afterTwo = sc.pos;
  if (sc.Char(fs.DateSeparator)) {
    if (sc.Number(n3, l3)) three = true;
    else sc.pos = afterTwo;
  }
  int y, m, d, yLen;
  int currentYear, cm, cd;
  DecodeDate(Now(), currentYear, cm, cd);
  if (three) {
    switch (order) {
      case doMDY: m = n1; d = n2; y = n3; yLen = l3; break;
      case doDMY: d = n1; m = n2; y = n3; yLen = l3; break;
      default: y = n1; m = n2; d = n3; yLen = l1; break;
    }
  } else {
    y = currentYear;
    yLen = 4;
    if (order == doDMY) {
      d = n1;
      m = n2;
    } else {
      m = n1;
      d = n2;
    }
  }
  if (y <= 99 && yLen <= 2) {
    int window = fs.TwoDigitYearCenturyWindow;
    int base = currentYear - window;
    y += base / 100 * 100;
    if (window > 0 && y < base) y += 100;
  }
  if (!TryEncodeDate(y, m, d, out)) {
    sc.pos = save;
    return false;
  }
  return true;
}

bool ScanTime(TScanner& sc, TDateTime& out) {
  const TFormatSettings& fs = FormatSettings();
  size_t save = sc.pos;
  int h, n = 0, s = 0, z = 0, len;
  if (!sc.Number(h, len)) return false;
  bool haveMinutes = false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(n, len)) {
      sc.pos = save;
      return false;
    }
    haveMinutes = true;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(s, len)) {
        sc.pos = save;
        return false;
      }
      if (sc.Char(fs.DecimalSeparator) || sc.Char('.')) {
        if (!sc.Number(z, len)) {
          sc.pos = save;
          return false;
        }
      }
    }
  }
  int ampm = 0;  // 1 AM, 2 PM
  if (sc.Text(fs.TimeAMString) || sc.Text("AM")) ampm = 1;
  else if (sc.Text(fs.TimePMString) || sc.Text("PM")) ampm = 2;
  if (!haveMinutes && ampm == 0) {
    sc.pos = save;
    return false;
  }
  if (ampm) {
    if (h == 0 || h > 12) {
      sc.pos = save;
      return false;
    }
    if (ampm == 1 && h == 12) h = 0;
    else if (ampm == 2 && h < 12) h += 12;
  }
  if (!TryEncodeTime(h, n, s, z, out)) {
    sc.pos = save;
    return false;
  }
  return true;
}

}  // namespace

bool TryStrToDate(const AnsiString& s, TDateTime& dt) {
  TScanner sc{s};
  TDateTime d;
  if (!ScanDate(sc, d) || !sc.AtEnd()) return false;
  dt = d;
  return true;
}

bool TryStrToTime(const AnsiString& s, TDateTime& dt) {
  TScanner sc{s};
  TDateTime t;
  if (!ScanTime(sc, t) || !sc.AtEnd()) return false;
  dt = t;
  return true;
}

TDateTime StrToDate(const AnsiString& s) {
  TDateTime dt;
  if (!TryStrToDate(s, dt)) throw EConvertError("'" + s + "' is not a valid date");
  return dt;
}

TDateTime StrToTime(const AnsiString& s) {
  TDateTime dt;
  if (!TryStrToTime(s, dt)) throw EConvertError("'" + s + "' is not a valid time");
  return dt;
}

TDateTime StrToDateTime(const AnsiString& s) {
  TScanner sc{s};
  TDateTime d = 0, t = 0;
  if (ScanDate(sc, d)) {
    if (sc.AtEnd()) return d;
    if (ScanTime(sc, t) && sc.AtEnd()) return d >= 0 ? d + t : d - t;
  } else {
    sc.pos = 0;
    if (ScanTime(sc, t) && sc.AtEnd()) return t;
  }
  throw EConvertError("'" + s + "' is not a valid date and time");
}

// ---- DOS date-time ---------------------------------------------------------------------
TDateTime FileDateToDateTime(int32_t dosDateTime) {
  uint32_t v = static_cast<uint32_t>(dosDateTime);
  uint32_t date = v >> 16, time = v & 0xFFFF;
  TDateTime d = EncodeDate(static_cast<int>(date >> 9) + 1980, static_cast<int>((date >> 5) & 15),
                           static_cast<int>(date & 31));
  TDateTime t = EncodeTime(static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 63),
                           static_cast<int>(time & 31) * 2, 0);
  return d + t;
}

int32_t DateTimeToFileDate(TDateTime dt) {
  int y, m, d, h, n, s, z;
  DecodeDate(dt, y, m, d);
  if (y < 1980 || y > 2107) return 0;
  DecodeTime(dt, h, n, s, z);
  uint32_t date = static_cast<uint32_t>(((y - 1980) << 9) | (m << 5) | d);
  uint32_t time = static_cast<uint32_t>((h << 11) | (n << 5) | (s / 2));
  return static_cast<int32_t>((date << 16) | time);
}

// ---- The clock -------------------------------------------------------------------------
TDateTime Now() { return Seams().Now(); }
TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }
DWORD GetTickCount() { return Seams().TickCount(); }

}  // namespace kelnor
