// Wide text files: reading by byte-order mark (fixtures written into a temp
// folder), writing FF FE + UTF-16LE with CR LF, round trips, sorted loads,
// wide file names and file errors.
#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "unicode/UniStringList.h"
#include "unicode/UniSysUtils.h"

using namespace kelnor;
using namespace kelnor::testing_support;

namespace {

std::vector<std::wstring> FileLines(const TWideStrings& list) {
  std::vector<std::wstring> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.Get(i));
  return out;
}

// Takes int values because 0x80 and above would not fit a signed char inside braces. Zero bytes
// are kept, as the string grows one character at a time.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// One character, U+1F600, held as two UTF-16 units. Its UTF-8 form in the cases below is F0 9F 98
// 80.
const std::wstring kEmojiPair = L"\xD83D\xDE00";

}  // namespace

TEST(WideTextFile, ReadsByByteOrderMark) {
  using CS = TextFileCharSet;
  const struct {
    const wchar_t* name;
    // The raw file content, which may contain zero bytes. A case such as FF FE 41 00 0A has an odd
    // byte left over at the end, and that byte is dropped.
    std::string bytes;
    std::vector<std::wstring> lines;
    // The kind of text the list must remember after loading. Without a complete mark it is ANSI:
    // EF BB followed by "x" gives three ordinary characters.
    CS charSet;
  } cases[] = {
      {L"empty", "", {}, CS::AnsiText},
      {L"le_mark_only", Bytes({0xFF, 0xFE}), {}, CS::Utf16LE},
      {L"be", Bytes({0xFE, 0xFF, 0, 0x41, 0, 0x0D, 0, 0x0A, 0, 0x42}), {L"A", L"B"}, CS::Utf16BE},
      {L"be_wide", Bytes({0xFE, 0xFF, 0x03, 0xA9, 0xD8, 0x3D, 0xDE, 0x00}), {L"\u03A9" + kEmojiPair}, CS::Utf16BE},
      {L"le_odd_byte", Bytes({0xFF, 0xFE, 0x41, 0, 0x0A}), {L"A"}, CS::Utf16LE},
      {L"le_2028", Bytes({0xFF, 0xFE, 'A', 0, 0x0D, 0, 0x0A, 0, 0x28, 0x20, 'B', 0}), {L"A", L"B"}, CS::Utf16LE},
      {L"le_emoji", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), {kEmojiPair}, CS::Utf16LE},
      {L"le_zero_unit", Bytes({0xFF, 0xFE, 'A', 0, 0, 0, 'B', 0}), {L"A"}, CS::Utf16LE},
      {L"one_byte", "x", {L"x"}, CS::AnsiText},
      {L"two_bytes", "AB", {L"AB"}, CS::AnsiText},
      {L"ansi",
       "caf\xE9\r\nna\xEF"
       "ef\n\x80",
       {L"caf\u00E9",
        L"na\u00EF"
        L"ef",
        L"\u20AC"},
       CS::AnsiText},
      {L"utf8_without_mark", "caf\xC3\xA9", {L"caf\u00C3\u00A9"}, CS::AnsiText},  // read as ANSI
      {L"utf8_mark_only", "\xEF\xBB\xBF", {}, CS::Utf8},
      {L"utf8",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9\r\n\xE2\x82\xAC",
       {L"caf\u00E9", L"\u20AC"},
       CS::Utf8},
      // Characters beyond the basic plane load (they do not empty the file).
      {L"utf8_emoji",
       "\xEF\xBB\xBF"
       "a\r\n\xF0\x9F\x98\x80 b",
       {L"a", kEmojiPair + L" b"},
       CS::Utf8},
      // An overlong null after the mark neither ends the text nor hides
      // the lines after it.
      {L"utf8_overlong_null",
       "\xEF\xBB\xBF"
       "a\xC0\x80"
       "b\r\nc",
       {L"a\u00C0\u20AC"
        L"b",
        L"c"},
       CS::Utf8},
      // A stray byte keeps its line and the rest of the file.
      {L"utf8_stray_byte",
       "\xEF\xBB\xBF"
       "caf\xE9\r\n\xC3\xA9t\xC3\xA9",
       {L"caf\u00E9", L"\u00E9t\u00E9"},
       CS::Utf8},
      {L"mark_like_ansi", "\xEF\xBBx", {L"\u00EF\u00BBx"}, CS::AnsiText},
  };
  TempFolder temp;
  for (const auto& c : cases) {
    temp.Write(c.name, c.bytes);
    TUniStringList list;
    // Loading must replace this line even when the file is empty or holds nothing but a mark.
    list.Add(L"old");
    list.LoadFromFile(temp.File(c.name));
    EXPECT_EQ(FileLines(list), c.lines) << Show(c.name);
    EXPECT_EQ(list.LastFileCharSet(), c.charSet) << Show(c.name);
  }
}

TEST(WideTextFile, DetectTextMarkConsumesOnlyAMark) {
  const struct {
    std::string bytes;
    TextFileCharSet charSet;
    // Where the stream must stand afterwards: behind the mark if there is one, else back at 0, so
    // that the bytes looked at are still read as text. EF BB alone is too short for the UTF-8 mark
    // and gives 0.
    int64_t position;
  } cases[] = {{"", TextFileCharSet::AnsiText, 0},
               {"a", TextFileCharSet::AnsiText, 0},
               {Bytes({0xFF, 0xFE}), TextFileCharSet::Utf16LE, 2},
               {Bytes({0xFE, 0xFF, 0}), TextFileCharSet::Utf16BE, 2},
               {Bytes({0xEF, 0xBB}), TextFileCharSet::AnsiText, 0},
               {Bytes({0xEF, 0xBB, 0xBF, 'x'}), TextFileCharSet::Utf8, 3},
               {Bytes({0xFE, 0xFE, 0xFE}), TextFileCharSet::AnsiText, 0}};
  for (const auto& c : cases) {
    TMemoryStream stream;
    stream.WriteString(c.bytes);
    stream.SetPosition(0);
    EXPECT_EQ(DetectTextMark(&stream), c.charSet) << Hex(c.bytes);
    EXPECT_EQ(stream.Position(), c.position) << Hex(c.bytes);
  }
}

TEST(WideTextFile, SavesUtf16WithMarkAndCrLf) {
  TempFolder temp;
  TUniStringList list;
  list.Add(L"A");
  list.Add(L"B");
  list.SaveToFile(temp.File(L"ab.txt"));
  // Two bytes of mark and six units make 14 bytes; the last line ends with CR LF like the first.
  EXPECT_EQ(temp.Read(L"ab.txt"), Bytes({0xFF, 0xFE, 0x41, 0, 0x0D, 0, 0x0A, 0, 0x42, 0, 0x0D, 0, 0x0A, 0}));
  TUniStringList back;
  back.LoadFromFile(temp.File(L"ab.txt"));
  EXPECT_EQ(FileLines(back), (std::vector<std::wstring>{L"A", L"B"}));  // no empty third line

  // Saving again truncates the longer file that was there.
  TUniStringList empty;
  empty.SaveToFile(temp.File(L"ab.txt"));
  // If the old file were merely overwritten, 12 of its 14 bytes would still follow the mark.
  EXPECT_EQ(temp.Read(L"ab.txt"), Bytes({0xFF, 0xFE}));
}

TEST(WideTextFile, RoundTripsEveryKindOfText) {
  TempFolder temp;
  // The hard cases are the empty last line, which comes back because every line is written with
  // its own CR LF, and the lone surrogate D800, which is no valid character and survives because
  // units are stored unchanged.
  const std::vector<std::wstring> lines = {
      L"caf\u00E9", L"", L"\u03A9mega \u4E2D\u6587", kEmojiPair + L"!", L"\xD800 lone", L"tab\there", L""};
  TUniStringList list;
  for (const auto& l : lines) list.Add(l);
  // A wide file name outside the ANSI code page.
  std::wstring name = temp.File(L"\u03A9_" + kEmojiPair + L".txt");
  list.SaveToFile(name);
  // Shows that the file exists under its exact wide name and not under a converted one.
  EXPECT_TRUE(WideFileExists(name));
  TUniStringList back;
  back.LoadFromFile(name);
  EXPECT_EQ(FileLines(back), lines);
  EXPECT_EQ(back.LastFileCharSet(), TextFileCharSet::Utf16LE);

  // The ANSI branch reaches the same file by an ANSI name.
  AnsiPlatformScope ansi;
  list.SaveToFile(temp.File(L"ansi.txt"));
  TUniStringList viaAnsi;
  viaAnsi.LoadFromFile(temp.File(L"ansi.txt"));
  // Just the file name goes through the ANSI code page; the content is still UTF-16, so no
  // character is lost.
  EXPECT_EQ(FileLines(viaAnsi), lines);
}

TEST(WideTextFile, StreamsWithAndWithoutMark) {
  TUniStringList list;
  list.Add(L"A");
  TMemoryStream stream;
  list.SaveToStreamWithMark(&stream, false);
  // "A", CR and LF are three units of two bytes each, with no mark in front.
  EXPECT_EQ(stream.Size(), 6);
  stream.SetPosition(0);
  TUniStringList raw;
  // The reader has to be told that there is no mark. Detection would find none and take the bytes
  // for ANSI text.
  raw.LoadFromStreamWithMark(&stream, false);
  EXPECT_EQ(FileLines(raw), (std::vector<std::wstring>{L"A"}));

  TMemoryStream marked;
  list.SaveToStream(&marked);
  // The same 6 bytes plus the 2 bytes of the mark.
  EXPECT_EQ(marked.Size(), 8);
  marked.SetPosition(0);
  TUniStringList detected;
  detected.LoadFromStream(&marked);
  EXPECT_EQ(FileLines(detected), (std::vector<std::wstring>{L"A"}));
}

TEST(WideTextFile, LoadIntoASortedListKeepsTheFirstOfEqualLines) {
  TempFolder temp;
  // Five lines without a mark, read as ANSI. "a" equals the earlier "A" and "B" equals the earlier
  // "b", so both are dropped and three lines stay.
  temp.Write(L"s.txt", "b\r\nA\r\na\r\nc\r\nB");
  TUniStringList list;
  list.SetSorted(true);
  int changes = 0, changing = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  list.OnChanging = [&](TObject*) { ++changing; };
  list.LoadFromFile(temp.File(L"s.txt"));
  EXPECT_EQ(FileLines(list), (std::vector<std::wstring>{L"A", L"b", L"c"}));
  EXPECT_EQ(changes, 1);  // one event at the end of the load
  // The load runs as one bulk change, for which OnChanging does not fire.
  EXPECT_EQ(changing, 0);
}

TEST(WideTextFile, FileErrorsNameTheFullPath) {
  TempFolder temp;
  std::wstring missing = temp.File(L"missing.txt");
  // Exception messages are ANSI text, so the expected path goes through the same code page.
  std::string path = WideToCodePage(missing, CP_ACP);
  // The reason is asked from the system rather than written out, so the test does not depend on
  // the language of Windows.
  std::string expectedOpen =
      "Cannot open file \"" + path + "\". " + WideToCodePage(WideSysErrorMessage(ERROR_FILE_NOT_FOUND), CP_ACP);
  TUniStringList list;
  list.Add(L"kept");
  try {
    list.LoadFromFile(missing);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), expectedOpen);
  }
  EXPECT_EQ(list.GetCount(), 1);  // nothing was read, nothing was lost

  // The folder in this path is never created, so creating the file must fail.
  std::wstring badFolder = temp.File(L"no_such_folder\\x.txt");
  try {
    list.SaveToFile(badFolder);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    std::string start = "Cannot create file \"" + WideToCodePage(badFolder, CP_ACP) + "\". ";
    // Only the beginning is compared, because the system's reason after it is not fixed here; the
    // next check makes sure that some reason follows.
    EXPECT_EQ(e.Message().substr(0, start.size()), start);
    EXPECT_GT(e.Message().size(), start.size());
  }

  // A relative name is reported with its full path.
  try {
    // The constructor itself opens the file and throws. This needs a current folder that has no
    // file of this name.
    TUniFileStream stream(L"kelnor_no_such_file.txt", fmOpenRead | fmShareDenyWrite);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    std::string full = WideToCodePage(WideExpandFileName(L"kelnor_no_such_file.txt"), CP_ACP);
    // The quotes are part of the search, so the message must contain exactly the full path and not
    // a longer one.
    EXPECT_NE(e.Message().find("\"" + full + "\""), std::string::npos) << e.Message();
  }
}

TEST(WideTextFile, AFileOpenForReadingCanBeReadButNotWrittenByOthers) {
  TempFolder temp;
  temp.Write(L"r.txt", "x");
  // Stays open to the end of the test. As it is declared after temp it is closed first, so the
  // folder can then delete the file.
  TUniFileStream reader(temp.File(L"r.txt"), fmOpenRead | fmShareDenyWrite);
  TUniStringList list;
  list.LoadFromFile(temp.File(L"r.txt"));
  EXPECT_EQ(FileLines(list), (std::vector<std::wstring>{L"x"}));
  // Saving needs write access, which the open reader denies to others, so the create call fails.
  EXPECT_THROW(list.SaveToFile(temp.File(L"r.txt")), EFCreateError);
}
