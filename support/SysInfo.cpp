/*
 * Gathers facts about the running Windows system and turns its version numbers into a single code.
 * StartSystemInfo passes the gathered facts through the classification and stores the result in
 * g_info, which SystemInfo and IsWindows2000 then read; before that call they see default values.
 * Collecting and classifying are separate steps, so hand-made facts can be classified too. The
 * character tables and the replacement character are set up independently of this, and the text
 * comparison uses the recorded platform to choose between the wide and the ANSI call.
 */
#include "support/SysInfo.h"

#include <vector>

#include "framework/base/Files.h"
#include "framework/base/Seams.h"

namespace kelnor {

KELNOR_IMPLEMENT(EJclInternalError, Exception)

namespace {
TSystemInfoFacts g_info;
char g_replacementChar = '?';
}  // namespace

// The function is looked up at run time, so the program also loads where kernel32 lacks it. False
// means the figures come from GetSystemInfo, which shows a 32-bit process on 64-bit Windows the
// emulated architecture.
bool GetNativeSystemInfoSafe(SYSTEM_INFO& info) {
  using Fn = void(WINAPI*)(LPSYSTEM_INFO);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto fn = kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetNativeSystemInfo")))
                   : nullptr;
  if (fn) {
    fn(&info);
    return true;
  }
  GetSystemInfo(&info);
  return false;
}

AnsiString ModuleFilePath(HMODULE module) { return ModuleFileName(module); }

// On failure the result is False and info keeps its old content.
bool ReadFixedFileVersion(const AnsiString& fileName, VS_FIXEDFILEINFO& info) {
  DWORD dummy = 0;
  const WideString name = WidePathOf(fileName);
  DWORD size = GetFileVersionInfoSizeW(name.c_str(), &dummy);
  if (size == 0) return false;
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(name.c_str(), 0, size, data.data())) return false;
  void* block = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(data.data(), L"\\", &block, &len) || len != sizeof(VS_FIXEDFILEINFO)) return false;
  info = *static_cast<VS_FIXEDFILEINFO*>(block);
  return true;
}

TWindowsFacts CurrentWindowsFacts() {
  OSVERSIONINFOEXA v = Seams().OSVersion();
  TWindowsFacts f;
  f.PlatformId = v.dwPlatformId;
  f.Major = v.dwMajorVersion;
  f.Minor = v.dwMinorVersion;
  f.ServicePack = Trim(v.szCSDVersion);
  f.ProductType = v.wProductType;
  f.ServerR2 = GetSystemMetrics(SM_SERVERR2) != 0;
  SYSTEM_INFO si{};
  GetNativeSystemInfoSafe(si);
  f.NativeArchitecture = si.wProcessorArchitecture;
  // Only the 9x branch of the classification uses the kernel version; it stays 0 when the file
  // cannot be read.
  if (f.PlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    VS_FIXEDFILEINFO fi{};
    if (ReadFixedFileVersion(ModuleFilePath(GetModuleHandleA("kernel32.dll")), fi)) f.KernelVersion = fi.dwProductVersionMS;
  }
  return f;
}

TWindowsVersion ClassifyWindowsVersion(const TWindowsFacts& f) {
  const AnsiString& sp = f.ServicePack;
  if (f.PlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    if (f.Minor < 10) return (sp == "B" || sp == "C") ? wvWin95OSR2 : wvWin95;
    if (f.Minor < 90) {
      // The high word is the major and the low word the minor version: 0x0004 and 0x005A give
      // 4.90. This test precedes the service-pack letter, so such a kernel counts as ME even when
      // the reported minor is 10.
      if (f.KernelVersion == 0x0004005A) return wvWinME;
      return (sp == "A" || sp == "B") ? wvWin98SE : wvWin98;
    }
    if (f.Minor == 90) return wvWinME;
    return wvUnknown;
  }
  if (f.PlatformId != VER_PLATFORM_WIN32_NT) return wvUnknown;
  const bool workstation = f.ProductType == VER_NT_WORKSTATION;
  switch (f.Major) {
    case 3:
      if (f.Minor == 1) return wvWinNT31;
      if (f.Minor == 5) return wvWinNT35;
      if (f.Minor == 51) return wvWinNT351;
      return wvUnknown;
    case 4:
      return wvWinNT4;
    case 5:
      if (f.Minor == 0) return wvWin2000;
      if (f.Minor == 1) return wvWinXP;
      // The order decides: R2 wins over the other two. Architecture 0 is 32-bit x86, so a 64-bit
      // workstation gives wvWinXP64, while a 64-bit server falls through to wvWin2003.
      if (f.Minor == 2) {
        if (f.ServerR2) return wvWin2003R2;
        if (f.NativeArchitecture != 0 && workstation) return wvWinXP64;
        return wvWin2003;
      }
      return wvUnknown;
    case 6:
      if (f.Minor == 0) return workstation ? wvWinVista : wvWinServer2008;
      if (f.Minor == 1) return workstation ? wvWin7 : wvWinServer2008R2;
      return wvUnknown;
    default:
      return wvUnknown;
  }
}

TWindowsVersion ClassifyWindowsVersion() { return ClassifyWindowsVersion(CurrentWindowsFacts()); }

void StartSystemInfo(const TWindowsFacts& facts) {
  // Filled as a fresh local and assigned at the end, so a second run leaves no flags from the
  // first.
  TSystemInfoFacts info;
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  info.ProcessorCount = si.dwNumberOfProcessors;
  info.AllocationGranularity = si.dwAllocationGranularity;
  info.PageSize = si.dwPageSize;
  info.IsWinNT = facts.PlatformId == VER_PLATFORM_WIN32_NT;
  info.KernelVersion = info.IsWinNT ? 0 : facts.KernelVersion;
  info.Version = ClassifyWindowsVersion(facts);
  if (info.Version != wvUnknown) info.VersionFlags[info.Version] = true;
  if (info.Version == wvWinNT31 || info.Version == wvWinNT35 || info.Version == wvWinNT351) info.IsWinNT3 = true;
  // NT 3.51 sets two flags, its own and that of 3.5, so a test of the wvWinNT35 flag is true for
  // both.
  if (info.Version == wvWinNT351) info.VersionFlags[wvWinNT35] = true;
  g_info = info;
}

void StartSystemInfo() { StartSystemInfo(CurrentWindowsFacts()); }

const TSystemInfoFacts& SystemInfo() { return g_info; }

bool IsWindows2000() { return g_info.VersionFlags[wvWin2000]; }

const TCharTables& CharTables() {
  static const TCharTables tables = [] {
    TCharTables t{};
    for (int c = 0; c < 256; ++c) {
      char ch = static_cast<char>(c);
      WORD type = 0;
      GetStringTypeExA(LOCALE_USER_DEFAULT, CT_CTYPE1, &ch, 1, &type);
      t.CharType[c] = type;
    }
    for (int c = 0; c < 256; ++c) {
      // The calls take a length of 1 and convert in place, so character 0 is handled like the
      // others.
      char lower = static_cast<char>(c), upper = static_cast<char>(c);
      CharLowerBuffA(&lower, 1);
      CharUpperBuffA(&upper, 1);
      t.LowerMap[c] = static_cast<unsigned char>(lower);
      t.UpperMap[c] = static_cast<unsigned char>(upper);
      // Swapping goes by character type: 'a' (97) is lower case and maps to 'A' (65), while '5' is
      // neither and maps to itself.
      if (t.CharType[c] & C1_UPPER)
        t.SwapMap[c] = t.LowerMap[c];
      else if (t.CharType[c] & C1_LOWER)
        t.SwapMap[c] = t.UpperMap[c];
      else
        t.SwapMap[c] = static_cast<unsigned char>(c);
    }
    return t;
  }();
  return tables;
}

// Until this has succeeded the replacement character stays '?'. Only the first byte of the default
// character is kept.
void StartAnsiReplacementChar() {
  CPINFO info{};
  if (!GetCPInfo(CP_ACP, &info)) throw EJclInternalError("Failed to get ANSI replacement character");
  g_replacementChar = static_cast<char>(info.DefaultChar[0]);
}

char AnsiReplacementChar() { return g_replacementChar; }

int LocaleCompareTextW(const WideString& a, const WideString& b) {
  int r;
  // IsWinNT is also false before StartSystemInfo has run, so the live version is asked before the
  // ANSI path is taken.
  if (g_info.IsWinNT || Seams().OSVersion().dwPlatformId == VER_PLATFORM_WIN32_NT) {
    r = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                       static_cast<int>(b.size()));
  } else {
    // Elsewhere through the locale's default ANSI code page.
    char buf[6] = {};
    UINT cp = GetACP();
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, buf, sizeof buf) > 0) {
      int n = StrToIntDef(buf, 0);
      // A locale without an ANSI code page reports 0; the system code page from GetACP is then
      // kept.
      if (n > 0) cp = static_cast<UINT>(n);
    }
    AnsiString sa = WideToAnsi(a, cp), sb = WideToAnsi(b, cp);
    r = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, sa.data(), static_cast<int>(sa.size()), sb.data(),
                       static_cast<int>(sb.size()));
  }
  return r - 2;  // CSTR_LESS_THAN (1) .. CSTR_GREATER_THAN (3) to -1 .. 1
}

}  // namespace kelnor
