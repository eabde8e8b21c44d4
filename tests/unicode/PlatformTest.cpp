// The Unicode-platform switch, the wide-or-ANSI wrappers (each case runs on
// both branches), the wide file helpers and system error texts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestSupport.h"
#include "framework/base/Startup.h"
#include "unicode/UniSysUtils.h"
#include "unicode/UniSystem.h"
#include "unicode/UniWindows.h"
#include "tests/common/FakeWindowsVersion.h"
#include "tests/common/TestDib.h"

using namespace kelnor;
using namespace kelnor::testing_support;

TEST(PlatformSwitch, FlagsFollowTheReportedSystem) {
  EXPECT_TRUE(UnicodePlatform);
  EXPECT_TRUE(WinXPOrLater);
  {
    AnsiPlatformScope ansi;
    EXPECT_FALSE(UnicodePlatform);
    EXPECT_FALSE(WinXPOrLater);
    EXPECT_FALSE(Win2003OrLater);
    EXPECT_FALSE(WinVistaOrLater);
  }
  TSeamGuard guard;
  const DWORD versions[][3] = {{5, 1, 1}, {5, 2, 2}, {6, 0, 3}};  // XP, 2003, Vista: how many flags are set
  for (const auto& v : versions) {
    Seams().OSVersion = [v] { return kelnor::test::FakeWindowsVersion(v[0], v[1]); };
    StartUniSysUtils();
    EXPECT_TRUE(UnicodePlatform);
    EXPECT_EQ(int(WinXPOrLater) + int(Win2003OrLater) + int(WinVistaOrLater), int(v[2])) << v[0] << "." << v[1];
  }
  Seams().OSVersion = DefaultSeams().OSVersion;
  StartUniSysUtils();
  EXPECT_TRUE(WinVistaOrLater);
}

// Runs each case once with the wide functions and once with the ANSI ones.
class BothBranches : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam()) ansi_ = std::make_unique<AnsiPlatformScope>();
    ASSERT_EQ(UnicodePlatform, GetParam());
  }
  void TearDown() override { ansi_.reset(); }
  bool Wide() const { return GetParam(); }

  TempFolder temp_;
  std::unique_ptr<AnsiPlatformScope> ansi_;
};

INSTANTIATE_TEST_SUITE_P(Unicode, BothBranches, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Wide" : "Ansi"; });

TEST_P(BothBranches, FullPathNames) {
  std::wstring cwd(MAX_PATH, L'\0');
  cwd.resize(GetCurrentDirectoryW(MAX_PATH, cwd.data()));
  if (cwd.back() != L'\\') cwd += L'\\';

  wchar_t buffer[MAX_PATH];
  wchar_t* filePart = nullptr;
  DWORD n = WideGetFullPathName(L"caf\u00E9.txt", MAX_PATH, buffer, &filePart);
  EXPECT_EQ(std::wstring(buffer), cwd + L"caf\u00E9.txt");
  EXPECT_EQ(n, cwd.size() + 8);
  ASSERT_NE(filePart, nullptr);
  EXPECT_STREQ(filePart, L"caf\u00E9.txt");

  // Too small: nothing is copied and the needed size comes back.
  wchar_t small[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(WideGetFullPathName(L"abc.txt", 4, small, nullptr), cwd.size() + 8);

  EXPECT_EQ(WideExpandFileName(L"sub\\..\\a.txt"), cwd + L"a.txt");
  // A full path longer than 260 units is given whole (the ANSI functions
  // of the system refuse such names).
  std::wstring longName(300, L'a');
  EXPECT_EQ(WideExpandFileName(longName), Wide() ? cwd + longName : L"");
}

TEST_P(BothBranches, FileHelpers) {
  std::wstring name = temp_.File(L"f.txt");
  HANDLE h = WideFileCreate(name);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(h, "abc", 3, &written, nullptr);
  CloseHandle(h);

  EXPECT_TRUE(WideFileExists(name));
  EXPECT_FALSE(WideFileExists(temp_.Path()));          // a folder is no file
  EXPECT_FALSE(WideFileExists(temp_.File(L"nope")));
  EXPECT_FALSE(WideFileExists(temp_.File(L"*.txt")));  // a pattern is no file
  EXPECT_FALSE(WideFileExists(temp_.File(L"f.tx?")));

  WIN32_FIND_DATAW data;
  HANDLE find = WideFindFirstFile(name.c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  EXPECT_STREQ(data.cFileName, L"f.txt");
  EXPECT_EQ(data.nFileSizeLow, 3u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

  // Read, deny write: a second reader may come, a writer may not.
  HANDLE reader = WideFileOpen(name, 0x20);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE second = WideFileOpen(name, 0x40);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
  EXPECT_EQ(WideFileOpen(name, 0x41), INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  EXPECT_EQ(WideFileOpen(name, 0x03), INVALID_HANDLE_VALUE);  // no such access mode
  EXPECT_EQ(WideFileOpen(temp_.File(L"missing"), 0x20), INVALID_HANDLE_VALUE);
}

TEST_P(BothBranches, UpperCase) {
  // Alpha is no character of code page 1252: only the wide branch maps it.
  const std::wstring expected = Wide() ? L"ABC\u00C9\u0391" : L"ABC\u00C9\u03B1";
  std::wstring text = L"abc\u00E9\u03B1";
  EXPECT_EQ(WideCharUpper(text.data()), text.data());
  EXPECT_EQ(text, expected);

  text = L"abc\u00E9\u03B1";
  EXPECT_EQ(WideCharUpperBuff(text.data(), 2), 2u);
  EXPECT_EQ(text, L"ABc\u00E9\u03B1");

  auto upperChar = [](wchar_t c) {
    return static_cast<wchar_t>(reinterpret_cast<uintptr_t>(WideCharUpper(reinterpret_cast<LPWSTR>(c))));
  };
  EXPECT_EQ(upperChar(L'\u00E9'), L'\u00C9');
  EXPECT_EQ(upperChar(L'1'), L'1');
  EXPECT_EQ(upperChar(L'\u03B1'), Wide() ? L'\u0391' : L'\u03B1');
}

TEST_P(BothBranches, StringTableEntries) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  wchar_t buffer[64] = {L'x'};
  EXPECT_EQ(WideLoadString(module, 17, buffer, 64), 12);
  EXPECT_STREQ(buffer, L"Hallo wereld");
  EXPECT_EQ(WideLoadString(module, 101, buffer, 5), 4);
  EXPECT_STREQ(buffer, L"Twee");
  EXPECT_EQ(WideLoadString(module, 17, nullptr, 0), 12);  // no buffer: the length
  buffer[0] = L'x';
  EXPECT_EQ(WideLoadString(module, 17, buffer, 1), 0);    // room for the terminator only
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(WideLoadString(module, 999, buffer, 64), 0);
}

TEST_P(BothBranches, WindowText) {
  HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  EXPECT_TRUE(WideSetWindowText(wnd, L"caf\u00E9 \u4E2D"));
  wchar_t text[32] = {};
  GetWindowTextW(wnd, text, 32);
  // The ANSI branch passes through code page 1252, which lacks the ideograph.
  EXPECT_STREQ(text, Wide() ? L"caf\u00E9 \u4E2D" : L"caf\u00E9 ?");
  DestroyWindow(wnd);
}

TEST_P(BothBranches, DrawTextTakesTheGivenLength) {
  HDC dc = CreateCompatibleDC(nullptr);
  RECT whole{0, 0, 0, 0}, part{0, 0, 0, 0};
  EXPECT_GT(WideDrawText(dc, L"Hello", -1, &whole, DT_CALCRECT | DT_SINGLELINE), 0);
  EXPECT_GT(WideDrawText(dc, L"Hello", 2, &part, DT_CALCRECT | DT_SINGLELINE), 0);
  EXPECT_GT(whole.right, part.right);
  RECT he{0, 0, 0, 0};
  WideDrawText(dc, L"He", -1, &he, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(part.right, he.right);
  DeleteDC(dc);
}

TEST_P(BothBranches, SystemErrorTexts) {
  std::wstring text = WideSysErrorMessage(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find(L"Unspecified"), std::wstring::npos);
  EXPECT_EQ(WideSysErrorMessage(0x2FFFFFF0), L"Unspecified error (805306352) from system.");
  EXPECT_EQ(WideWin32Check(7), 7u);
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_THROW(WideWin32Check(0), EOSError);
}

// The ANSI branch of ExtTextOut draws the same glyphs as the wide one, and
// never more characters than the count asks for (the spacing array has
// exactly count entries).
TEST(Wrappers, ExtTextOutDrawsTheSameOnBothBranches) {
  auto render = [](const wchar_t* text, UINT count, const INT* dx) {
    kelnor::test::TestDib dib(80, 20);
    PatBlt(dib.Dc(), 0, 0, 80, 20, WHITENESS);
    EXPECT_TRUE(WideExtTextOut(dib.Dc(), 2, 2, 0, nullptr, text, count, dx));
    GdiFlush();
    return std::vector<uint32_t>(dib.Bits(), dib.Bits() + 80 * 20);
  };
  const INT dx[3] = {9, 9, 9};
  auto wide = render(L"Ab\u00E9xyz", 3, dx);
  std::vector<uint32_t> ansi;
  {
    AnsiPlatformScope scope;
    ansi = render(L"Ab\u00E9xyz", 3, dx);
  }
  auto blank = render(L"", 0, nullptr);
  EXPECT_NE(wide, blank);
  EXPECT_EQ(wide, ansi);
}

TEST(WideFiles, CharacterMappingAndUpperCase) {
  EXPECT_TRUE(IsWideCharMappable(L'\u00E9'));
  EXPECT_TRUE(IsWideCharMappable(L'\u20AC'));
  EXPECT_FALSE(IsWideCharMappable(L'\u4E2D'));
  EXPECT_FALSE(IsWideCharMappable(L'\u03B1'));  // only a look-alike "a" exists
  // The layer's upper case is the system's Unicode mapping over the whole text.
  std::wstring text = L"stra\u00DFe \u00E9\u03B1 \xD801\xDC28";
  std::wstring byBuff = text;
  WideCharUpperBuff(byBuff.data(), static_cast<DWORD>(byBuff.size()));
  EXPECT_EQ(WideUpperCase(text), byBuff);
  EXPECT_EQ(WideUpperCase(L""), L"");
}

TEST(PlatformSwitch, UnitsStartThroughTheRegistry) {
  DefaultUserCodePage = 0;
  RegisterUnicodeUnits();
  StartUnits();
  EXPECT_TRUE(UnitStarted("UniSysUtils"));
  EXPECT_TRUE(UnitStarted("UniSystem"));
  EXPECT_EQ(DefaultUserCodePage, 3u);
  EXPECT_TRUE(UnicodePlatform);
  StopUnits();
}
