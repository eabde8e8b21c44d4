// SysUtils: dates and times, their formats and the clock.
#include "SysUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Seams.h"

namespace kelnor {

// ============================================================================
// Dates
// ============================================================================
namespace {
// Day number of 1899-12-30, which therefore encodes to 0: the 1898 whole years before it hold
// 693230 days, and it is day 364 of its year. TryEncodeDate subtracts this and ToTimeStamp adds it
// back, so both must use the same value.
constexpr int kDateDelta = 693594;  // days from 0001-01-01 to 1899-12-31, plus one
constexpr int64_t kMSecsPerDay = 86400000;
// Row 0 is for common years, row 1 for leap years.
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
}  // namespace

// Century years are leap only when 400 divides them: 1900 is not, 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  // A month outside 1..12 has 0 days, so no day number can pass a check against it.
  if (month < 1 || month > 12) return 0;
  return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

// Writes out only on success. Valid years are 1 to 9999, and dates before 1899-12-30 come out
// negative.
bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
    return false;
  // Turns day into the day of the year by adding the lengths of the months before.
  for (int m = 1; m < month; ++m) day += DaysInAMonth(year, m);
  int y = year - 1;
  // The three divisions count the leap days in the years already completed. For 1900-01-01, y is
  // 1899: 693135 + 474 - 18 + 4 + 1 - 693594 = 2.
  out = static_cast<TDateTime>(y * 365 + y / 4 - y / 100 + y / 400 + day - kDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
  // Hour 24 and second 60 are refused, so the result always stays below 1.
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
    return false;
  // The cast applies to the whole millisecond sum, so the division is a floating one: 12:00 is
  // 43200000 / 86400000 = 0.5.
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
  // The whole part carries the sign, while the fraction counts forward from midnight whatever its
  // sign. So -1.25 is 06:00 on 1899-12-29, not 18:00 the day before.
  double whole = std::trunc(dt);
  days = static_cast<int64_t>(whole) + kDateDelta;
  msecs = std::llround(std::fabs(dt - whole) * kMSecsPerDay);
  // Rounding to the nearest millisecond can reach a full day. From 0 upwards this carries into
  // midnight of the next day; below 0 the day is kept and the time stops at 23:59:59.999. Either
  // way msecs stays below kMSecsPerDay, so DecodeTime never yields hour 24.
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

// Peels off 400-, 100-, 4- and 1-year blocks, then months. Dates before 0001-01-01 give 0 for all
// three parts instead of raising an error.
void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  int64_t days, msecs;
  ToTimeStamp(dt, days, msecs);
  if (days <= 0) {
    year = month = day = 0;
    return;
  }
  // Days in 1, 4, 100 and 400 years: 365, 1461, 36524 and 146097.
  constexpr int D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
  // Zero-based, so the divisions below count completed blocks.
  int64_t t = days - 1;
  int y = 1;
  while (t >= D400) {
    t -= D400;
    y += 400;
  }
  int64_t i = t / D100, d = t % D100;
  // A 400-year block is one day longer than four centuries, so its last day divides to 4. For
  // 2000-12-31 the rest is 146096, giving i = 4 and d = 0; stepping back to i = 3 and d = 36524
  // keeps the day in year 2000 and not 2001.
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
  // The same correction for the last day of a leap year, which is day 1460 of its 4-year block: 4
  // with rest 0 becomes 3 with rest 365.
  if (i == 4) {
    --i;
    d += D1;
  }
  y += static_cast<int>(i);
  int m = 1;
  // Needs the final year, since February's length depends on it.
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
  // The second modulo keeps the result in 1..7 when days is negative. Day 0 of TDateTime: 693594 %
  // 7 = 6, plus 1 is 7, a Saturday.
  return static_cast<int>(((days % 7) + 7) % 7) + 1;
}

// Truncates towards zero, not downwards, to match how negative values are stored: -1.25 gives -1.
TDateTime DateOf(TDateTime dt) { return std::trunc(dt); }
// Keeps the sign, so a date before day 0 yields a negative time, and adding DateOf and TimeOf
// gives dt back.
TDateTime TimeOf(TDateTime dt) { return dt - std::trunc(dt); }

TDateTime SystemTimeToDateTime(const SYSTEMTIME& st) {
  TDateTime d = EncodeDate(st.wYear, st.wMonth, st.wDay);
  TDateTime t = EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
  // Before day 0 the time is subtracted, as ToTimeStamp reads the fraction by its size: 1899-12-29
  // 06:00 is -1 - 0.25 = -1.25.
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
  // DayOfWeek counts Sunday as 1, SYSTEMTIME counts it as 0.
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
  // Failure of either conversion raises the same error as an invalid date.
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

// Walks the format once and appends to out. The codes c, ddddd, dddddd and t expand a locale
// format by calling this again with depth + 1; at depth 2 they add nothing, which ends the
// recursion when a locale format contains such a code itself.
void AppendDateTime(AnsiString& out, const AnsiString& format, TDateTime dt, int depth) {
  const TFormatSettings& fs = FormatSettings();
  int year, month, day, hour, minute, second, msec;
  DecodeDate(dt, year, month, day);
  DecodeTime(dt, hour, minute, second, msec);
  // The last letter code seen, used to read m as minutes after h. Separators and quoted text leave
  // it alone, so "h:mm" works. It is local to each call, so an expanded locale format does not
  // inherit it.
  char lastToken = ' ';
  bool use12Hour = false;
  size_t i = 0;
  const size_t n = format.size();
  // Length of the run of one letter starting at i, in either case. It reads the current i, so call
  // it before moving i on.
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
      // Stored in lastToken as N, so only the first m run after an hour means minutes: in "h:mm m"
      // the last m is the month.
      if (token == 'M' && lastToken == 'H') token = 'N';
      lastToken = token;
    }
    switch (token) {
      case '"':
      case '\'': {
        size_t j = format.find(ch, i + 1);
        // Without a closing quote the rest of the format is literal, and i then passes n and ends
        // the loop.
        if (j == AnsiString::npos) j = n;
        out.append(format, i + 1, j - i - 1);
        i = j + 1;
        continue;
      }
      case 'C': {
        ++i;
        if (depth < 2) {
          AppendDateTime(out, fs.ShortDateFormat, dt, depth + 1);
          // Milliseconds are not looked at: half a second past midnight still shows the date
          // alone.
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
        // Runs longer than six letters count as six.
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
        // One or two letters give two digits (2005 is "05"), three or more give four.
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
          // Hours 0 and 12 both show as 12, and 15 shows as 3.
          h = hour % 12;
          if (h == 0) h = 12;
        }
        out += c >= 2 ? Pad2(h) : std::to_string(h);
        continue;
      }
      case 'N': {
        // This case is reached by n and by an m after an hour, so the run is counted in the letter
        // actually written. Counting N in "h:mm" would stop after one m and leave the second to
        // print as the month.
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
        // Only three or more letters pad: 7 ms is "007" with zzz but "7" with z.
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
          // The marker is copied from the format itself, so it keeps the case written there:
          // "am/pm" gives "pm", "AM/PM" gives "PM". Only "ampm" uses the locale's strings.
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
        // A zero separator is left out, so no null byte gets into the text.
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
  // An empty format means "c", the short date plus the time.
  AppendDateTime(out, format.empty() ? AnsiString("c") : format, dt, 0);
  return out;
}

AnsiString DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }
AnsiString DateToStr(TDateTime dt) { return FormatDateTime("ddddd", dt); }
AnsiString TimeToStr(TDateTime dt) { return FormatDateTime("tt", dt); }

// ---- Parsing dates and times ----------------------------------------------------------
namespace {

enum TDateOrder { doMDY, doDMY, doYMD };

// The first d, m or y outside quotes decides: "dd/MM/yyyy" is doDMY. A format with none of them
// counts as doMDY.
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

// Cursor over a text, shared by ScanDate and ScanTime so that one can go on where the other
// stopped. It holds a reference, so the string must outlive it. The reading methods skip blanks
// first, even when they then find no match.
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
    // Stops once value has four significant digits, so it stays at or below 9999 and cannot
    // overflow. "20240115" reads as 2024 and leaves "0115".
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && value < 1000) {
      value = value * 10 + (s[pos] - '0');
      ++pos;
    }
    // Leading zeros are counted, which lets ScanDate tell "05" from "0005".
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
    // An empty word never matches; otherwise a locale without AM/PM strings would find its marker
    // everywhere.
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

// Reads a date in the order of ShortDateFormat and leaves what follows for the caller. On failure
// the position is put back and out is not written.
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
  // The third number is optional. A separator with no number after it is given back, so AtEnd or
  // ScanTime sees it.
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
    // With two numbers the year is the current one, and both remaining orders read month, then
    // day.
    if (order == doDMY) {
      d = n1;
      m = n2;
    } else {
      m = n1;
      d = n2;
    }
  }
  // Places a short year in the 100 years starting at base. In 2024 with a window of 50, base is
  // 1974: 80 becomes 1980, while 30 becomes 1930, lies below base and moves to 2030. With a window
  // of 0 the current century is kept. A year written with more than two digits, such as "0030", is
  // taken as it stands.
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
      // A point is accepted besides the locale's decimal separator. The digits are taken as a
      // number of milliseconds, and a value above 999 fails in TryEncodeTime.
      if (sc.Char(fs.DecimalSeparator) || sc.Char('.')) {
        if (!sc.Number(z, len)) {
          sc.pos = save;
          return false;
        }
      }
    }
  }
  int ampm = 0;  // 1 AM, 2 PM
  // The locale's markers are tried first, then the English ones, so "3 PM" is read under any
  // locale.
  if (sc.Text(fs.TimeAMString) || sc.Text("AM")) ampm = 1;
  else if (sc.Text(fs.TimePMString) || sc.Text("PM")) ampm = 2;
  // A bare number is not a time: "14" fails, while "14:00" and "2 PM" pass.
  if (!haveMinutes && ampm == 0) {
    sc.pos = save;
    return false;
  }
  if (ampm) {
    if (h == 0 || h > 12) {
      sc.pos = save;
      return false;
    }
    // 12 AM becomes 0 and 12 PM stays 12; 3 PM becomes 15. An hour of 0 or above 12 with a marker
    // has been refused above.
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
  // The whole text must be used up apart from blanks, and dt keeps its old value on failure.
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
  // Once a date is found, the rest must be empty or a valid time; there is no second attempt as a
  // time alone. That attempt is made only when no date can be read, and gives a value on day 0.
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
  // Unsigned, so the shifts bring in no sign bits: from 2044 on the top bit of the date word is
  // set and the argument is negative.
  uint32_t v = static_cast<uint32_t>(dosDateTime);
  uint32_t date = v >> 16, time = v & 0xFFFF;
  // The date word holds 7 bits of year from 1980, 4 of month and 5 of day. A value of 0 has month
  // 0 and so raises an error.
  TDateTime d = EncodeDate(static_cast<int>(date >> 9) + 1980, static_cast<int>((date >> 5) & 15),
                           static_cast<int>(date & 31));
  // The time word holds 5 bits of hour, 6 of minute and 5 of seconds in steps of two.
  TDateTime t = EncodeTime(static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 63),
                           static_cast<int>(time & 31) * 2, 0);
  return d + t;
}

int32_t DateTimeToFileDate(TDateTime dt) {
  int y, m, d, h, n, s, z;
  DecodeDate(dt, y, m, d);
  // Seven bits of year reach from 1980 to 2107. Outside that the result is 0, which
  // FileDateToDateTime refuses.
  if (y < 1980 || y > 2107) return 0;
  DecodeTime(dt, h, n, s, z);
  uint32_t date = static_cast<uint32_t>(((y - 1980) << 9) | (m << 5) | d);
  // Odd seconds are rounded down to even ones. 2024-03-15 13:45:31 packs to date 22639 and time
  // 28079, and reads back as 13:45:30.
  uint32_t time = static_cast<uint32_t>((h << 11) | (n << 5) | (s / 2));
  return static_cast<int32_t>((date << 16) | time);
}

// ---- The clock -------------------------------------------------------------------------
TDateTime Now() { return Seams().Now(); }
// Date and Time each read the clock anew, so a pair of calls around midnight can belong to
// different days. Code that needs both should split one Now() value.
TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }
DWORD GetTickCount() { return Seams().TickCount(); }

}  // namespace kelnor
