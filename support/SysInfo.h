// Facts about the running system, recorded once at start: processor and
// memory figures, the platform, the Windows version classification, the
// locale's character tables and the ANSI replacement character.
#pragma once

#include <cstdint>

#include "framework/base/Exception.h"

namespace kelnor {

KELNOR_EXCEPTION(EJclInternalError, Exception)

// Windows version codes.
enum TWindowsVersion : int {
  wvUnknown = 0, wvWin95 = 1, wvWin95OSR2 = 2, wvWin98 = 3, wvWin98SE = 4, wvWinME = 5,
  wvWinNT31 = 6, wvWinNT35 = 7, wvWinNT351 = 8, wvWinNT4 = 9, wvWin2000 = 10, wvWinXP = 11,
  wvWin2003 = 12, wvWinXP64 = 13, wvWin2003R2 = 14, wvWinVista = 15, wvWinServer2008 = 16,
  wvWin7 = 17, wvWinServer2008R2 = 18,
};
constexpr int WindowsVersionCount = 19;

// What the classification reads; tests build these by hand.
struct TWindowsFacts {
  DWORD PlatformId = 0;
  DWORD Major = 0;
  DWORD Minor = 0;
  AnsiString ServicePack;      // trimmed service-pack text
  DWORD KernelVersion = 0;     // 9x: the kernel's product version, high part
  bool ServerR2 = false;       // GetSystemMetrics(SM_SERVERR2) != 0
  WORD NativeArchitecture = 0; // of GetNativeSystemInfo
  BYTE ProductType = 0;        // 1 = workstation
};

// The facts of the running system (version through Seams().OSVersion).
TWindowsFacts CurrentWindowsFacts();
TWindowsVersion ClassifyWindowsVersion(const TWindowsFacts& facts);
TWindowsVersion ClassifyWindowsVersion();

// Recorded at start-up (StartSystemInfo).
struct TSystemInfoFacts {
  DWORD ProcessorCount = 0;
  DWORD AllocationGranularity = 0;
  DWORD PageSize = 0;
  bool IsWinNT = false;
  DWORD KernelVersion = 0;
  TWindowsVersion Version = wvUnknown;
  bool VersionFlags[WindowsVersionCount] = {};  // one per code; [0] unused
  bool IsWinNT3 = false;
};
const TSystemInfoFacts& SystemInfo();
// Records the facts (start-up runs it; tests may run it again with other facts).
void StartSystemInfo();
void StartSystemInfo(const TWindowsFacts& facts);
bool IsWindows2000();

bool GetNativeSystemInfoSafe(SYSTEM_INFO& info);
AnsiString ModuleFilePath(HMODULE module);
bool ReadFixedFileVersion(const AnsiString& fileName, VS_FIXEDFILEINFO& info);
inline bool IsLineBreakChar(char c) { return c == '\r' || c == '\n'; }

// The locale's character tables: 16-bit types, lower, upper and swapped case.
struct TCharTables {
  WORD CharType[256];
  unsigned char LowerMap[256];
  unsigned char UpperMap[256];
  unsigned char SwapMap[256];
};
// Built on first use, once.
const TCharTables& CharTables();

// The system code page's default character (raises EJclInternalError
// "Failed to get ANSI replacement character" when it cannot be read).
char AnsiReplacementChar();
void StartAnsiReplacementChar();

// Compares two wide texts by the user locale without regard to case:
// -1, 0 or 1.
int LocaleCompareTextW(const WideString& a, const WideString& b);

}  // namespace kelnor
