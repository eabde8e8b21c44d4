/*
 * Checks how Windows versions are recognised and which system facts are kept at start-up. Version
 * facts are either built by hand and classified directly, or fed in through the OSVersion seam and
 * read back after StartSystemInfo. SystemInfo is shared state that reflects the last
 * StartSystemInfo call, so a changed seam has no effect on it until that call is repeated. The
 * later tests query the running system and take the support units through a full start and stop.
 */
#include <gtest/gtest.h>

#include "framework/base/Seams.h"
#include "framework/base/Startup.h"
#include "support/StrMan.h"
#include "support/SupportStartup.h"
#include "support/SysInfo.h"

using namespace kelnor;

namespace {

// Builds NT-family facts for a workstation unless told otherwise. The table passes 3,
// VER_NT_SERVER, for servers, which share version numbers with workstations: 6.1 is Windows 7 or
// Server 2008 R2.
TWindowsFacts Nt(DWORD major, DWORD minor, BYTE productType = VER_NT_WORKSTATION) {
  TWindowsFacts f;
  f.PlatformId = VER_PLATFORM_WIN32_NT;
  f.Major = major;
  f.Minor = minor;
  f.ProductType = productType;
  return f;
}

// The major version is 4 throughout this family, so the minor version, the service pack letter and
// the kernel version have to tell its members apart.
TWindowsFacts Win9x(DWORD minor, const char* sp, DWORD kernel = 0) {
  TWindowsFacts f;
  f.PlatformId = VER_PLATFORM_WIN32_WINDOWS;
  f.Major = 4;
  f.Minor = minor;
  f.ServicePack = sp;
  f.KernelVersion = kernel;
  return f;
}

// Fills the raw structure the seam returns, in contrast to the two helpers above, which build the
// already digested facts.
OSVERSIONINFOEXA OsVersion(DWORD platform, DWORD major, DWORD minor, BYTE productType = VER_NT_WORKSTATION) {
  OSVERSIONINFOEXA v{};
  v.dwOSVersionInfoSize = sizeof v;
  v.dwPlatformId = platform;
  v.dwMajorVersion = major;
  v.dwMinorVersion = minor;
  v.wProductType = productType;
  return v;
}

}  // namespace

TEST(SysInfo, VersionTable) {
  // Version 5.2 is shared by several systems. The R2 flag selects Server 2003 R2, and a
  // workstation on AMD64 is XP 64-bit; a 5.2 workstation without that architecture falls back to
  // Server 2003.
  TWindowsFacts r2 = Nt(5, 2, 3);
  r2.ServerR2 = true;
  TWindowsFacts xp64 = Nt(5, 2);
  xp64.NativeArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  TWindowsFacts other = Nt(5, 0);
  // With the NT platform 5.0 would be Windows 2000, so the unknown result shows that the platform
  // is tested too.
  other.PlatformId = 3;
  struct Case {
    TWindowsFacts facts;
    TWindowsVersion expected;
  } cases[] = {
      {Win9x(0, ""), wvWin95},          {Win9x(0, "B"), wvWin95OSR2},  {Win9x(0, "C"), wvWin95OSR2},
      {Win9x(10, ""), wvWin98},         {Win9x(10, "A"), wvWin98SE},   {Win9x(10, "B"), wvWin98SE},
      {Win9x(10, "", 0x0004005A), wvWinME}, {Win9x(90, ""), wvWinME},  {Win9x(91, ""), wvUnknown},
      {Nt(3, 1), wvWinNT31},            {Nt(3, 5), wvWinNT35},         {Nt(3, 51), wvWinNT351},
      {Nt(3, 2), wvUnknown},            {Nt(4, 0), wvWinNT4},          {Nt(5, 0), wvWin2000},
      {Nt(5, 1), wvWinXP},              {Nt(5, 2, 3), wvWin2003},      {Nt(5, 2), wvWin2003},
      {xp64, wvWinXP64},                {r2, wvWin2003R2},             {Nt(5, 3), wvUnknown},
      {Nt(6, 0), wvWinVista},           {Nt(6, 0, 3), wvWinServer2008}, {Nt(6, 1), wvWin7},
      {Nt(6, 1, 3), wvWinServer2008R2}, {Nt(6, 2), wvUnknown},         {Nt(10, 0), wvUnknown},
      {other, wvUnknown},
  };
  // One row reports minor version 10 but a kernel of 0x0004005A, that is 4 in the high word and
  // 0x5A = 90 in the low one. Kernel 4.90 outweighs the reported 4.10, and the result is Windows
  // ME.
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyWindowsVersion(c.facts), c.expected)
        << c.facts.PlatformId << " " << c.facts.Major << "." << c.facts.Minor << " '" << c.facts.ServicePack << "'";
}

TEST(SysInfo, StartUpFlagsFollowTheInjectedVersion) {
  TSeamGuard guard;
  // A recent Windows (what Wine reports): no version flag at all.
  Seams().OSVersion = [] { return OsVersion(VER_PLATFORM_WIN32_NT, 10, 0); };
  StartSystemInfo();
  EXPECT_EQ(ClassifyWindowsVersion(), wvUnknown);
  EXPECT_EQ(SystemInfo().Version, wvUnknown);
  // An unknown version sets no flag, though IsWinNT below still holds because it doesn't depend on
  // recognising the exact version.
  for (bool flag : SystemInfo().VersionFlags) EXPECT_FALSE(flag);
  EXPECT_TRUE(SystemInfo().IsWinNT);
  EXPECT_GT(SystemInfo().ProcessorCount, 0u);
  EXPECT_GT(SystemInfo().PageSize, 0u);

  Seams().OSVersion = [] { return OsVersion(VER_PLATFORM_WIN32_NT, 5, 0); };
  StartSystemInfo();
  EXPECT_TRUE(IsWindows2000());
  EXPECT_FALSE(SystemInfo().IsWinNT3);

  Seams().OSVersion = [] { return OsVersion(VER_PLATFORM_WIN32_NT, 3, 51); };
  StartSystemInfo();
  EXPECT_FALSE(IsWindows2000());
  EXPECT_TRUE(SystemInfo().VersionFlags[wvWinNT351]);
  // The flags don't exclude each other: 3.51 also sets the one for 3.5. Code that needs the exact
  // release must look at the 3.51 flag first.
  EXPECT_TRUE(SystemInfo().VersionFlags[wvWinNT35]);
  EXPECT_TRUE(SystemInfo().IsWinNT3);

  // The recorded facts outlive this test, so they are taken once more with version 10.0; otherwise
  // later tests would run as if on NT 3.51.
  Seams().OSVersion = [] { return OsVersion(VER_PLATFORM_WIN32_NT, 10, 0); };
  StartSystemInfo();
}

TEST(SysInfo, LineBreaksAndCaseMaps) {
  EXPECT_TRUE(IsLineBreakChar('\r'));
  EXPECT_TRUE(IsLineBreakChar('\n'));
  EXPECT_FALSE(IsLineBreakChar('\t'));
  EXPECT_FALSE(IsLineBreakChar('\0'));
  EXPECT_FALSE(IsLineBreakChar(' '));

  const TCharTables& t = CharTables();
  // Characters without case must map to themselves, so the table can be applied to a whole text
  // without a test per character.
  for (unsigned char c : {'0', '9', '.', ',', '!', ' ', '-'}) EXPECT_EQ(t.SwapMap[c], c) << c;
  EXPECT_EQ(t.SwapMap[static_cast<unsigned char>('a')], 'A');
  EXPECT_EQ(t.SwapMap[static_cast<unsigned char>('Q')], 'q');
  // In code page 1252 these are the capital and small e-acute, which shows that the map goes
  // beyond ASCII and works in both directions.
  EXPECT_EQ(t.SwapMap[0xC9], 0xE9);
  EXPECT_EQ(t.SwapMap[0xE9], 0xC9);
  EXPECT_TRUE(t.CharType[static_cast<unsigned char>('A')] & C1_UPPER);
}

TEST(SysInfo, SystemFacts) {
  SYSTEM_INFO si{};
  EXPECT_TRUE(GetNativeSystemInfoSafe(si));
  EXPECT_GT(si.dwNumberOfProcessors, 0u);
  AnsiString exe = ModuleFilePath(nullptr);
  // A null module stands for the running program, so the path must end in the test program's own
  // name.
  EXPECT_TRUE(AnsiEndsText("test_support.exe", exe)) << exe;
  VS_FIXEDFILEINFO fi{};
  EXPECT_TRUE(ReadFixedFileVersion(ModuleFilePath(GetModuleHandleA("kernel32.dll")), fi));
  // This is the fixed signature of VS_FIXEDFILEINFO; finding it shows that the structure was
  // really filled from the version resource.
  EXPECT_EQ(fi.dwSignature, 0xFEEF04BDu);
  EXPECT_FALSE(ReadFixedFileVersion(exe, fi));  // the test program has no version resource

  // Case is ignored, and the result is exactly -1, 0 or 1, not just a sign.
  EXPECT_EQ(LocaleCompareTextW(L"abc", L"ABC"), 0);
  EXPECT_EQ(LocaleCompareTextW(L"abc", L"abd"), -1);
  EXPECT_EQ(LocaleCompareTextW(L"b", L"A"), 1);
}

TEST(SysInfo, SupportUnitsStartAndStop) {
  // Units are registered before StartUnits runs, and the lists tested below exist only until
  // StopUnits.
  RegisterSupportUnits();
  StartUnits();
  EXPECT_TRUE(UnitStarted("support.StrMan"));
  EXPECT_NE(SynEditClipboardFormat(), 0u);
  char name[64] = {};
  // Reads the name back from the system by its number, which proves that the format was registered
  // under exactly this text.
  GetClipboardFormatNameA(SynEditClipboardFormat(), name, sizeof name);
  EXPECT_STREQ(name, "SynEdit Control Block Type");
  ASSERT_NE(SynHighlighterList(), nullptr);
  EXPECT_EQ(SynHighlighterList()->Count(), 0);
  EXPECT_NE(StoragePropertyEngineList(), nullptr);
  EXPECT_EQ(AnsiReplacementChar(), '?');
  AnsiString ident;
  // Starts at -1, because the expected command is 0 and an untouched zero would pass unnoticed.
  int command = -1;
  EXPECT_TRUE(EditorCommandToIdent(0, ident));
  EXPECT_EQ(ident, "ecNone");
  EXPECT_TRUE(IdentToEditorCommand("ecNone", command));
  EXPECT_EQ(command, 0);
  EXPECT_FALSE(IdentToEditorCommand("ecNoSuchCommand", command));
  EXPECT_EQ(StandardColorNames()[15].Value, 0xFFFFFFu);
  EXPECT_STREQ(SystemColorNames()[15].Ident, "clBtnFace");
  EXPECT_TRUE(GlobalStringManager()->IsBlank(" "));
  StopUnits();
  EXPECT_FALSE(UnitStarted("support.StrMan"));
  // Stopping has to reset the pointers as well as end the units, so a late caller gets null and
  // not a stale list.
  EXPECT_EQ(SynHighlighterList(), nullptr);
  EXPECT_EQ(StoragePropertyEngineList(), nullptr);
}
