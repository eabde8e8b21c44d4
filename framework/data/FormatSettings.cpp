/*
 * Runs a date, time or number conversion under settings the caller passes in, by making them the
 * process-wide ones for the length of one call. Each overload that takes fs hands Under a lambda,
 * which calls the overload without fs. TFormatSettingsSwap guards the shared state: it copies the
 * old settings, installs the new ones and puts the copy back in its destructor, so nested swaps
 * must end in the reverse order of their creation.
 */
#include "FormatSettings.h"

namespace kelnor {

// The initializer copies the current settings before the body overwrites them; the other way round
// the old ones would be lost.
TFormatSettingsSwap::TFormatSettingsSwap(const TFormatSettings& settings) : saved_(FormatSettings()) {
  FormatSettings() = settings;
}

TFormatSettingsSwap::~TFormatSettingsSwap() { FormatSettings() = saved_; }

namespace {
// Runs f with fs as the process-wide settings. The program runs on one
// thread, so nothing else sees the swapped settings meanwhile.
template <class F>
auto Under(const TFormatSettings& fs, F f) {
  // Settings that already are the process-wide object need no swap, which spares three copies.
  if (&fs == &FormatSettings()) return f();
  TFormatSettingsSwap swap(fs);
  // The result is complete before swap is destroyed, so the conversion still runs under fs.
  return f();
}
}  // namespace

AnsiString FormatDateTime(const AnsiString& format, TDateTime dt, const TFormatSettings& fs) {
  return Under(fs, [&] { return FormatDateTime(format, dt); });
}
AnsiString DateTimeToStr(TDateTime dt, const TFormatSettings& fs) {
  return Under(fs, [&] { return DateTimeToStr(dt); });
}
AnsiString DateToStr(TDateTime dt, const TFormatSettings& fs) {
  return Under(fs, [&] { return DateToStr(dt); });
}
AnsiString TimeToStr(TDateTime dt, const TFormatSettings& fs) {
  return Under(fs, [&] { return TimeToStr(dt); });
}
TDateTime StrToDate(const AnsiString& s, const TFormatSettings& fs) {
  return Under(fs, [&] { return StrToDate(s); });
}
TDateTime StrToTime(const AnsiString& s, const TFormatSettings& fs) {
  return Under(fs, [&] { return StrToTime(s); });
}
TDateTime StrToDateTime(const AnsiString& s, const TFormatSettings& fs) {
  return Under(fs, [&] { return StrToDateTime(s); });
}
bool TryStrToDate(const AnsiString& s, TDateTime& dt, const TFormatSettings& fs) {
  return Under(fs, [&] { return TryStrToDate(s, dt); });
}
bool TryStrToTime(const AnsiString& s, TDateTime& dt, const TFormatSettings& fs) {
  return Under(fs, [&] { return TryStrToTime(s, dt); });
}
bool TryStrToDateTime(const AnsiString& s, TDateTime& dt, const TFormatSettings& fs) {
  return Under(fs, [&] { return TryStrToDateTime(s, dt); });
}
AnsiString FloatToStr(double v, const TFormatSettings& fs) {
  return Under(fs, [&] { return FloatToStr(v); });
}
AnsiString FloatToStrF(double v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  return Under(fs, [&] { return FloatToStrF(v, format, precision, digits); });
}
AnsiString FormatFloat(const AnsiString& format, double v, const TFormatSettings& fs) {
  return Under(fs, [&] { return FormatFloat(format, v); });
}
double StrToFloat(const AnsiString& s, const TFormatSettings& fs) {
  return Under(fs, [&] { return StrToFloat(s); });
}
bool TryStrToFloat(const AnsiString& s, double& v, const TFormatSettings& fs) {
  return Under(fs, [&] { return TryStrToFloat(s, v); });
}

// dt is assigned after StrToDateTime has returned, so a text that fails leaves it unchanged.
bool TryStrToDateTime(const AnsiString& s, TDateTime& dt) {
  try {
    dt = StrToDateTime(s);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

}  // namespace kelnor
