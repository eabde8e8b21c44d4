// Conversions between wide strings and UTF-7, UTF-8 and Windows code pages,
// the null-terminated buffer helpers, and wide resource strings.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "unicode/UniSysUtils.h"
#include "unicode/UniSystem.h"
#include "unicode/UniWideStrUtils.h"

using namespace kelnor;
using namespace kelnor::testing_support;

namespace {
const std::wstring kEmoji = L"\xD83D\xDE00";  // U+1F600, beyond the basic plane
}

// ---- UTF-7 -----------------------------------------------------------------------

struct Utf7Case {
  std::wstring wide;
  std::string utf7;
};

TEST(Utf7, EncodesAndDecodesTheTable) {
  const Utf7Case cases[] = {
      {L"", ""},
      {L"A+B", "A+-B"},
      {L"\u00A3", "+AKM"},              // no closing minus at the end
      {L"\u00A31", "+AKM-1"},           // a digit is base64: the minus is needed
      {L"\u00A3 x", "+AKM x"},          // a space is not: no minus
      {L"\u00A3-", "+AKM--"},           // a minus after a run is doubled
      {L"Hi!#@", "Hi!#@"},              // optional direct characters as they are
      {L"Hi Mom -\u263A-!", "Hi Mom -+Jjo--!"},
      {L"a~b\\c", "a+AH4-b+AFw-c"},     // tilde and backslash must be shifted
      {L"\u65E5\u672C\u8A9E", "+ZeVnLIqe"},
      {kEmoji, "+2D3eAA"},              // a surrogate pair is two units in one run
      {L"x" + kEmoji + L"y", "x+2D3eAA-y"},
      {L"tab\tcr\rlf\n", "tab\tcr\rlf\n"},
  };
  for (const Utf7Case& c : cases) {
    EXPECT_EQ(WideToUTF7(c.wide), c.utf7) << Show(c.wide);
    EXPECT_EQ(UTF7ToWide(c.utf7), c.wide) << c.utf7;
    EXPECT_EQ(CodePageToWide(c.utf7, 65000), c.wide) << c.utf7;
    EXPECT_EQ(WideToCodePage(c.wide, 65000), c.utf7) << Show(c.wide);
  }
}

TEST(Utf7, DecodesTheOtherSpellings) {
  EXPECT_EQ(UTF7ToWide("+AKM-"), L"\u00A3");
  EXPECT_EQ(UTF7ToWide("+-"), L"+");
  EXPECT_EQ(UTF7ToWide("a+-+-b"), L"a++b");
  EXPECT_EQ(UTF7ToWide("+AKM-+AKM-"), L"\u00A3\u00A3");
  EXPECT_EQ(UTF7ToWide("~\\"), L"~\\");  // unshifted but harmless bytes are taken as they are
}

TEST(Utf7, MalformedInputRaises) {
  const char* bad[] = {"+", "a+", "+!", "+AKN-", "\xE9", "ab\xE9", "+A-", "+AKM\xE9"};
  for (const char* s : bad) {
    try {
      UTF7ToWide(s);
      ADD_FAILURE() << "no error for " << Hex(s);
    } catch (const EUniGeneralError& e) {
      EXPECT_EQ(e.Message(), "Invalid UTF7") << Hex(s);
    }
  }
}

// ---- UTF-8 -----------------------------------------------------------------------

TEST(Utf8, EncodesAndDecodesTheTable) {
  const struct {
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {L"", ""},
      {L"abc", "abc"},
      {L"caf\u00E9", "caf\xC3\xA9"},
      {L"\u20AC", "\xE2\x82\xAC"},
      {L"\u07FF\u0800\uFFFF", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {kEmoji, "\xF0\x9F\x98\x80"},                  // four bytes, not two surrogate sequences
      {L"a\xDBFF\xDFFF" L"b", "a\xF4\x8F\xBF\xBF" "b"},  // U+10FFFF
      {L"\xD800x", "\xED\xA0\x80x"},                 // a lone surrogate survives as itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideToUTF8(c.wide), c.utf8) << Show(c.wide);
    EXPECT_EQ(UTF8ToWide(c.utf8), c.wide) << Hex(c.utf8);
    EXPECT_EQ(CodePageToWide(c.utf8, 65001), c.wide) << Hex(c.utf8);
    EXPECT_EQ(WideToCodePage(c.wide, 65001), c.utf8) << Show(c.wide);
  }
  // Surrogates written one by one in three bytes each still read back.
  EXPECT_EQ(UTF8ToWide("\xED\xA0\xBD\xED\xB8\x80"), kEmoji);
}

TEST(Utf8, MalformedInputGivesEmptyOrKeepsTheBytesWhenLenient) {
  const struct {
    std::string bytes;
    std::wstring lenient;
  } cases[] = {
      {"caf\xC3", L"caf\u00C3"},                  // cut off at the end
      {"\xC3(x", L"\u00C3(x"},                    // bad continuation byte
      {"a\x80" "b", L"a\u20AC" L"b"},             // a continuation byte without lead
      {"caf\xE9!", L"caf\u00E9!"},                // ANSI text
      {"\xE2\x82", L"\u00E2\u201A"},              // three-byte sequence cut off
      {"\xF4\x90\x80\x80", L"\u00F4\u0090\u20AC\u20AC"},  // beyond U+10FFFF
      {"\xF8\x88", L"\u00F8\u02C6"},              // five-byte lead
      {"ok \xC3\xA9 \xE9", L"ok \u00E9 \u00E9"},  // valid sequences stay UTF-8
      // Overlong forms are no sequences: a null in two bytes, "/" in three,
      // U+007F in two, and U+07FF in three.
      {"a\xC0\x80" "b", L"a\u00C0\u20AC" L"b"},
      {"\xE0\x80\xAF", L"\u00E0\u20AC\u00AF"},
      {"\xC1\xBF", L"\u00C1\u00BF"},
      {"\xE0\x9F\xBF", L"\u00E0\u0178\u00BF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UTF8ToWide(c.bytes), L"") << Hex(c.bytes);
    EXPECT_EQ(UTF8ToWideLenient(c.bytes), c.lenient) << Hex(c.bytes);
  }
  // C1 81 would read as "A"; the shortest forms still decode.
  EXPECT_EQ(UTF8ToWide("\xC1\x81"), L"");
  EXPECT_EQ(UTF8ToWide("\xC2\x80\xE0\xA0\x80"), L"\u0080\u0800");
}

// ---- Windows code pages ---------------------------------------------------------

TEST(CodePages, ConvertThroughTheSystem) {
  EXPECT_EQ(CodePageToWide("caf\xE9 \x80", 1252), L"caf\u00E9 \u20AC");
  EXPECT_EQ(WideToCodePage(L"caf\u00E9 \u20AC", 1252), "caf\xE9 \x80");
  EXPECT_EQ(WideToCodePage(L"caf\u00E9", 850), "caf\x82");
  EXPECT_EQ(CodePageToWide("caf\x82", 850), L"caf\u00E9");
  EXPECT_EQ(CodePageToWide("", 1252), L"");
  EXPECT_EQ(WideToCodePage(L"", 1252), "");
  // What the system does with a character it cannot map stands.
  EXPECT_EQ(WideToCodePage(L"\u4E2D", 1252), "?");
}

TEST(CodePages, DefaultUserCodePageFollowsThePlatform) {
  EXPECT_EQ(DefaultUserCodePage, 3u);  // the thread's ANSI code page
  {
    AnsiPlatformScope ansi;
    EXPECT_EQ(DefaultUserCodePage, 1252u);  // the Dutch locale's ANSI code page
  }
  EXPECT_EQ(DefaultUserCodePage, 3u);
  EXPECT_EQ(CodePageOfLocale(0x413), 1252u);
  EXPECT_EQ(CodePageOfLocale(0x0419), 1251u);
  EXPECT_EQ(CodePageOfLocale(0x7FFF1234), GetACP());  // no number for it
}

TEST(CodePages, SwapUTF16BytesStopsAtTheFirstZeroUnit) {
  wchar_t buffer[] = {0x4100, 0x0001, 0, 0x4300, 0};
  SwapUTF16Bytes(buffer);
  EXPECT_EQ(buffer[0], 0x0041);
  EXPECT_EQ(buffer[1], 0x0100);
  EXPECT_EQ(buffer[3], 0x4300);
}

// ---- Buffers ----------------------------------------------------------------------

TEST(WideBuffers, ScanCopyAndSizePrefix) {
  const wchar_t* text = L"abc";
  EXPECT_EQ(WideStrLen(text), 3);
  EXPECT_EQ(WideStrEnd(text), text + 3);
  EXPECT_EQ(WideStrScan(text, L'\0'), text + 3);
  EXPECT_EQ(WideStrScan(text, L'b'), text + 1);
  EXPECT_EQ(WideStrScan(text, L'x'), nullptr);

  wchar_t dest[8] = {L'x', L'x', L'x', L'x', L'x', L'x', L'x', L'x'};
  WideStrLCopy(dest, text, 0);
  EXPECT_EQ(dest[0], 0);
  WideStrLCopy(dest, text, 2);
  EXPECT_STREQ(dest, L"ab");
  WideStrCopy(dest, text);
  EXPECT_STREQ(dest, L"abc");
  WideStrPCopy(dest, L"wxyz");
  EXPECT_STREQ(dest, L"wxyz");

  EXPECT_EQ(WideStrAllocCopy(nullptr), nullptr);
  wchar_t* copy = WideStrAllocCopy(text);
  EXPECT_STREQ(copy, L"abc");
  EXPECT_EQ(WideStrBufSize(copy), 4u * 2 + 4);
  WideStrDispose(copy);
  WideStrDispose(nullptr);
}

// ---- Resource strings ----------------------------------------------------------------

TEST(ResourceStrings, LiteralsAndStringTableEntries) {
  HMODULE module = GetModuleHandleW(nullptr);
  static const char utf8Literal[] = "\xEF\xBB\xBF" "caf\xC3\xA9";
  static const char ansiLiteral[] = "caf\xE9";
  TResStringRec rec;
  EXPECT_EQ(WideLoadResString(&rec), L"");
  rec.Identifier = reinterpret_cast<uintptr_t>(utf8Literal);
  EXPECT_EQ(WideLoadResString(&rec), L"caf\u00E9");
  rec.Identifier = reinterpret_cast<uintptr_t>(ansiLiteral);
  EXPECT_EQ(WideLoadResString(&rec), L"caf\u00E9");
  rec.Module = &module;
  rec.Identifier = 101;
  EXPECT_EQ(WideLoadResString(&rec), L"Tweede tekst");
  rec.Identifier = 999;
  EXPECT_EQ(WideLoadResString(&rec), L"");
}
