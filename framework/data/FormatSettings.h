// Format settings for the data layer: the process-wide settings
// (FormatSettings() in SysUtils) can be swapped for a block and are put
// back on every path, and the text conversions can be given a settings
// object explicitly instead of the process-wide one.
//
// Engines that switch the separators, date or currency formats for a run
// (exports, stream formats) hold a TFormatSettingsSwap, or save the
// settings with SaveFormatSettings() and give them back with
// RestoreFormatSettings() when the run is split over several steps.
#pragma once

#include "framework/base/SysUtils.h"

namespace kelnor {

// Makes `settings` the process-wide settings for the block; the previous
// ones come back when the object goes, also when an exception passes.
class TFormatSettingsSwap {
 public:
  explicit TFormatSettingsSwap(const TFormatSettings& settings);
  ~TFormatSettingsSwap();
  TFormatSettingsSwap(const TFormatSettingsSwap&) = delete;
  TFormatSettingsSwap& operator=(const TFormatSettingsSwap&) = delete;

 private:
  TFormatSettings saved_;
};

// A copy of the process-wide settings, and putting such a copy back.
inline TFormatSettings SaveFormatSettings() { return FormatSettings(); }
inline void RestoreFormatSettings(const TFormatSettings& saved) { FormatSettings() = saved; }

// The conversions with explicit settings. They behave as the routines of
// the same name without settings would under `fs` as the process-wide
// settings.
AnsiString FormatDateTime(const AnsiString& format, TDateTime dt, const TFormatSettings& fs);
AnsiString DateTimeToStr(TDateTime dt, const TFormatSettings& fs);
AnsiString DateToStr(TDateTime dt, const TFormatSettings& fs);
AnsiString TimeToStr(TDateTime dt, const TFormatSettings& fs);
TDateTime StrToDate(const AnsiString& s, const TFormatSettings& fs);
TDateTime StrToTime(const AnsiString& s, const TFormatSettings& fs);
TDateTime StrToDateTime(const AnsiString& s, const TFormatSettings& fs);
bool TryStrToDate(const AnsiString& s, TDateTime& dt, const TFormatSettings& fs);
bool TryStrToTime(const AnsiString& s, TDateTime& dt, const TFormatSettings& fs);
bool TryStrToDateTime(const AnsiString& s, TDateTime& dt, const TFormatSettings& fs);
AnsiString FloatToStr(double v, const TFormatSettings& fs);
AnsiString FloatToStrF(double v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
AnsiString FormatFloat(const AnsiString& format, double v, const TFormatSettings& fs);
double StrToFloat(const AnsiString& s, const TFormatSettings& fs);
bool TryStrToFloat(const AnsiString& s, double& v, const TFormatSettings& fs);

// Under the process-wide settings: false instead of EConvertError.
bool TryStrToDateTime(const AnsiString& s, TDateTime& dt);

}  // namespace kelnor
