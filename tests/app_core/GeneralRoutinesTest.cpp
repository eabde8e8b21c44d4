/*
 * Checks the application's text, file, sorting, CSV, dialog-memory and shell helpers, mostly
 * against literal results. An environment loads the number formats before the first test, because
 * the expected size texts depend on them. Tests that need files create their own TempTree, and the
 * dialog tests use a path inside it both as settings file and as registry key name. The shell call
 * is replaced by a lambda that records its arguments, so that test opens nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include <windows.h>
#include <winioctl.h>

#include "app/GeneralRoutines.h"
#include "app/NewCSV.h"
#include "framework/base/Seams.h"
#include "framework/base/SysUtils.h"
#include "tests/common/TempTree.h"

using namespace kelnor;
using kelnor::test::ReadBytes;
using kelnor::test::TempTree;
using kelnor::test::WriteBytes;

namespace {

// The users' number formats: the tests run under the Dutch locale.
class LocaleEnvironment : public ::testing::Environment {
 public:
  // Expected texts such as "9,8 kB" and "9.999 bytes" hold only with a decimal comma and a point
  // between thousands.
  void SetUp() override { GetFormatSettings(); }
};
const auto* const localeEnvironment = ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

// Copies only the texts, in index order, so a whole list compares in one assertion. Attached
// objects are left out and need their own check through GetObject.
std::vector<AnsiString> Items(TStrings* list) {
  std::vector<AnsiString> v;
  for (int i = 0; i < list->Count(); ++i) v.push_back(list->Get(i));
  return v;
}

}  // namespace

TEST(TextRoutines, PiecesOfTextAndPaths) {
  // A count beyond the length gives the whole text; zero or a negative count gives an empty one.
  EXPECT_EQ(LeftStr("abc", 3), "abc");
  EXPECT_EQ(LeftStr("abc", 9), "abc");
  EXPECT_EQ(LeftStr("abc", 2), "ab");
  EXPECT_EQ(LeftStr("abc", 0), "");
  EXPECT_EQ(LeftStr("abc", -1), "");
  EXPECT_EQ(RightStr("abc", 3), "abc");
  EXPECT_EQ(RightStr("abc", 2), "bc");
  EXPECT_EQ(RightStr("abc", 0), "");

  // Only the last dot of the last path part counts: the one in "my.folder" is no extension, and
  // "x.doc.bak.doc" loses just its final ".doc". In "C:x.txt" the colon ends the path part, so the
  // bare name is "x".
  struct {
    const char* in;
    const char* stripped;
    const char* bare;
  } ext[] = {
      {"C:\\my.folder\\readme", "C:\\my.folder\\readme", "readme"},
      {"report.final.txt", "report.final", "report.final"},
      {".ini", "", ""},
      {"C:\\data\\x.doc.bak.doc", "C:\\data\\x.doc.bak", "x.doc.bak"},
      {"C:x.txt", "C:x", "x"},
      {"noext", "noext", "noext"},
  };
  for (const auto& c : ext) {
    EXPECT_EQ(StripExtension(c.in), c.stripped) << c.in;
    EXPECT_EQ(FileNameWithoutExt(c.in), c.bare) << c.in;
  }

  // Matches do not overlap and the result is not searched again: "aaaa" holds two pairs, each
  // becomes one "a", and the outcome is "aa" rather than "a". An empty search text changes
  // nothing, and case matters.
  EXPECT_EQ(ReplaceAll("aaaa", "aa", "a"), "aa");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("abc", "B", "x"), "abc");
  EXPECT_EQ(ReplaceAll("a.b.c", ".", ".."), "a..b..c");  // what a replacement brings in is not searched

  // A run of trailing backslashes shrinks to one, while an empty text stays empty instead of
  // turning into a root path.
  EXPECT_EQ(IncludeSingleBackslash(""), "");
  EXPECT_EQ(IncludeSingleBackslash("C:"), "C:\\");
  EXPECT_EQ(IncludeSingleBackslash("C:\\"), "C:\\");
  EXPECT_EQ(IncludeSingleBackslash("C:\\data\\\\"), "C:\\data\\");
  EXPECT_EQ(IncludeSingleBackslash("\\\\\\"), "\\");

  EXPECT_EQ(TrimControlChars("\t\r\n x y \x01\x1f"), "x y");
  EXPECT_EQ(TrimControlChars(" \t "), "");
}

TEST(TextRoutines, CleanBackupFileName) {
  // Each of the nine characters that Windows forbids in file names becomes one underscore, so the
  // length is kept. An empty name and one that starts with its extension get a filler, and 300
  // characters are cut to 255.
  EXPECT_EQ(CleanBackupFileName("a:b*c"), "a_b_c");
  EXPECT_EQ(CleanBackupFileName("\"*/:<>?\\|"), "_________");
  EXPECT_EQ(CleanBackupFileName(""), "-");
  EXPECT_EQ(CleanBackupFileName(".zip"), "_.zip");
  EXPECT_EQ(CleanBackupFileName("a\tb\xEB"), "a\tb\xEB");
  EXPECT_EQ(CleanBackupFileName(std::string(300, 'x')), std::string(255, 'x'));
}

TEST(FileRoutines, FormatSizeTextAtTheRangeLimitsInTheDutchFormat) {
  // The unit changes at 10000, 1000000 and 1000000000 bytes, but the divisors are powers of 1024.
  // So 1000000 / 1048576 gives "0,95 MB", below one. Decimals grow with the unit: one for kB, two
  // for MB, three for GB. Negative sizes fall in the bytes range.
  struct {
    int64_t size;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {512, "512 bytes"},
      {9999, "9.999 bytes"},
      {-1, "-1 bytes"},
      {-1234567, "-1.234.600 bytes"},  // five significant digits
      {10000, "9,8 kB"},
      {20 * 1024, "20,0 kB"},
      {10496, "10,3 kB"},  // 10,25 rounds away from zero
      {999999, "976,6 kB"},
      {1000000, "0,95 MB"},
      {1500000, "1,43 MB"},
      {999999999, "953,67 MB"},
      {1000000000, "0,931 GB"},
      {5000000000LL, "4,657 GB"},
      {INT64_MAX, "8.589.900.000,000 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSizeText(c.size), c.text) << c.size;
}

TEST(FileRoutines, SizesAndDatesOfFiles) {
  TempTree tmp("kelnor_app_core_");
  std::string file = tmp.Root() + "a.txt";
  WriteBytes(file, std::string(12345, 'x'));
  EXPECT_EQ(GetFileSizeBytes(file), 12345);
  EXPECT_EQ(FormatSizeText(file), "12,1 kB");
  EXPECT_EQ(GetFileSizeBytes(tmp.Root() + "nothing.txt"), -1);
  EXPECT_EQ(FormatSizeText(tmp.Root() + "nothing.txt"), "-1 bytes");
  // Root ends in a backslash, which is cut off here so that the folder itself is asked for by
  // name.
  EXPECT_EQ(GetFileSizeBytes(tmp.Root().substr(0, tmp.Root().size() - 1)), -1);  // a folder

  // Above 4 GB the high size word counts (a sparse file costs no disk).
  std::string big = tmp.Root() + "big.bin";
  HANDLE h = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD ret = 0;
  // The size asserted below does not depend on this call; it only keeps the range from being
  // allocated on disk.
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ret, nullptr);
  LARGE_INTEGER size;
  size.QuadPart = 5000000000LL;
  // Moving the pointer past the end and setting the end there gives the file its size without
  // writing data. 5000000000 is 1 * 4294967296 + 705032704, so a result built from the low word
  // alone would be 705032704.
  ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  CloseHandle(h);
  EXPECT_EQ(GetFileSizeBytes(big), 5000000000LL);

  // Last-write time in local time, to the two seconds of a file date.
  SYSTEMTIME st{2023, 5, 0, 17, 13, 45, 31, 0};
  FILETIME local, utc;
  // The 0 in st is the day of the week, which this conversion ignores. File times are stored in
  // UTC, so the local time is converted once more before it is set.
  ASSERT_TRUE(SystemTimeToFileTime(&st, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  h = CreateFileA(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &utc));
  CloseHandle(h);
  // The 31 seconds set above come back as 30, because a file date counts in steps of two seconds.
  EXPECT_DOUBLE_EQ(GetFileDateTime(file), EncodeDate(2023, 5, 17) + EncodeTime(13, 45, 30, 0));
}

// Unlike the size, which is -1 for a missing file, the date has no error value: the caller must
// expect an exception. A folder path raises it as well.
TEST(FileRoutines, DateOfAMissingFileRaisesTheDateConversionError) {
  TempTree tmp("kelnor_app_core_");
  try {
    GetFileDateTime(tmp.Root() + "weg.txt");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to date encode");
  }
  EXPECT_THROW(GetFileDateTime(tmp.Root()), EConvertError);
}

TEST(QuickSort, OrdersByTextWithOnlyAsciiLettersFolded) {
  TStringList list;
  QuickSortAsc(&list);
  EXPECT_EQ(list.Count(), 0);
  list.Add("only");
  QuickSortDesc(&list);
  EXPECT_EQ(Items(&list), std::vector<AnsiString>{"only"});

  list.Clear();
  // The place of "_x" shows the direction of folding. The underscore lies between "Z" and "a" in
  // ASCII, so it sorts last when letters are raised to capitals and would come before them if they
  // were lowered.
  for (const char* s : {"b", "_x", "AA", "ab", "a", "Z", "1"}) list.Add(s);
  QuickSortAsc(&list);
  EXPECT_EQ(Items(&list), (std::vector<AnsiString>{"1", "a", "AA", "ab", "b", "Z", "_x"}));
  QuickSortDesc(&list);
  EXPECT_EQ(Items(&list), (std::vector<AnsiString>{"_x", "Z", "b", "ab", "AA", "a", "1"}));
}

TEST(QuickSort, ObjectsMoveWithTheirEntriesOnALargeList) {
  // The fixed seed repeats the same list on each run. The list receives raw pointers, so owners
  // holds the objects and is declared first to outlive it.
  std::mt19937 rng(7);
  std::vector<std::unique_ptr<TObject>> owners;
  TStringList list;
  for (int i = 0; i < 500; ++i) {
    // The index at the end makes each key unique, so there are no ties that two sorting methods
    // could order differently. Every third key gets a capital "K", which would group those entries
    // first if case were not folded.
    AnsiString s = "k" + std::to_string(rng() % 100000) + "_" + std::to_string(i);
    if (i % 3 == 0) s[0] = 'K';
    owners.push_back(std::make_unique<TObject>());
    list.AddObject(s, owners.back().get());
  }
  std::vector<std::pair<AnsiString, TObject*>> before;
  for (int i = 0; i < list.Count(); ++i) before.emplace_back(list.Get(i), list.GetObject(i));
  QuickSortAsc(&list);
  auto folded = [](AnsiString s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
  };
  std::sort(before.begin(), before.end(),
            [&](const auto& x, const auto& y) { return folded(x.first) < folded(y.first); });
  ASSERT_EQ(list.Count(), static_cast<int>(before.size()));
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Get(i), before[i].first) << i;
    EXPECT_EQ(list.GetObject(i), before[i].second) << i;
  }
}

TEST(NewCSV, SplitsAtOneCharacterSeparatorsOutsideQuotes) {
  TNewCSV csv;
  // A new component already has sample fields, a comma and a double quote before anything is set.
  EXPECT_EQ(Items(csv.FieldList()), (std::vector<AnsiString>{"one", "two", "three"}));
  EXPECT_EQ(csv.Separator(), ",");
  EXPECT_EQ(csv.DQ(), '"');

  // Within quotes a doubled quote stands for one, so the second source yields "say "hi"" with its
  // inner quotes. Separators at the end count too: "a;;" has two and gives three fields, and an
  // empty source still gives one empty field. One component serves all cases, so nothing of an
  // earlier source may linger.
  struct {
    const char* separator;
    const char* source;
    std::vector<AnsiString> fields;
  } cases[] = {
      {";", "a;\"b;c\";d", {"a", "b;c", "d"}},
      {";", "\"say \"\"hi\"\"\";x", {"say \"hi\"", "x"}},
      {";", "", {""}},
      {";", "a;;", {"a", "", ""}},
      {",", "a\"b,c\"d", {"ab,cd"}},  // a quote inside a field switches quoting too
      {"ab", "xaby", {"xaby"}},       // two characters never split
      {"", "x,y", {"x,y"}},
      {"\t", "f.zip\t12-3-2024\t1,2 MB", {"f.zip", "12-3-2024", "1,2 MB"}},
      {"x", "640x480", {"640", "480"}},
  };
  for (const auto& c : cases) {
    csv.SetSeparator(c.separator);
    csv.SetSourceString(c.source);
    EXPECT_EQ(csv.SourceString(), c.source);
    EXPECT_EQ(Items(csv.FieldList()), c.fields) << c.source;
  }
}

TEST(NewCSV, OwnerFreesTheComponent) {
  TComponent owner;
  // There is no delete here because the owner passed in frees its components when it is destroyed
  // at the end of the test.
  auto* csv = new TNewCSV(&owner);
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), csv);
}

TEST(DialogMemory, FolderNameAndFilterIndexInTheSettingsFile) {
  TempTree tmp("kelnor_app_core_");
  std::string settings = tmp.Root() + "Kelnor2.ini";
  // Without a settings file, loading gives an empty text or 0. Refused values return false and
  // must not create the file, which the attribute check confirms.
  EXPECT_EQ(LoadDialogFolder("LOPG", settings), "");
  EXPECT_EQ(LoadDialogName("LFNG", settings), "");
  EXPECT_EQ(LoadDialogFilterIndex("LIPG", settings), 0);
  EXPECT_FALSE(StoreDialogFolder("", "LOPG", settings));
  EXPECT_FALSE(StoreDialogName("", "LFNG", settings));
  EXPECT_FALSE(StoreDialogFilterIndex(-1, "LIPG", settings));
  EXPECT_EQ(GetFileAttributesA(settings.c_str()), INVALID_FILE_ATTRIBUTES);  // untouched

  // Both calls get the same full path: one keeps the folder with its final backslash, the other
  // only the file name. Keys are found regardless of case, as "lfng" shows.
  EXPECT_TRUE(StoreDialogFolder("D:\\Nardivex\\uit\\result.txt", "LOPG", settings));
  EXPECT_TRUE(StoreDialogName("D:\\Nardivex\\uit\\result.txt", "LFNG", settings));
  EXPECT_TRUE(StoreDialogFilterIndex(3, "LIPG", settings));
  EXPECT_EQ(LoadDialogFolder("LOPG", settings), "D:\\Nardivex\\uit\\");
  EXPECT_EQ(LoadDialogName("lfng", settings), "result.txt");
  EXPECT_EQ(LoadDialogFilterIndex("LIPG", settings), 3);
  EXPECT_EQ(ReadBytes(settings),
            "[Files]\r\nLOPG=D:\\Nardivex\\uit\\\r\nLFNG=result.txt\r\nLIPG=3\r\n");
}

TEST(DialogMemory, FileNameInTheRegistryUnderTheSettingsPath) {
  TempTree tmp("kelnor_app_core_");
  std::string settings = tmp.Root() + "Kelnor2.ini";
  // The settings path serves as a key name under HKEY_CURRENT_USER, so each backslash in it opens
  // a further key level.
  std::string key = settings + "\\Files";
  EXPECT_EQ(LoadDialogNameReg("LFNc", settings), "");
  EXPECT_FALSE(StoreDialogNameReg("", "LFNc", settings));
  EXPECT_TRUE(StoreDialogNameReg("C:\\lijsten\\ongekoppeld.csv", "LFNc", settings));
  EXPECT_EQ(LoadDialogNameReg("LFNc", settings), "ongekoppeld.csv");
  EXPECT_EQ(LoadDialogNameReg("LFNh", settings), "");

  HKEY h = nullptr;
  // Read through the Windows API instead of LoadDialogNameReg, so that the place and type of the
  // value are checked independently of the loader.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
  char value[MAX_PATH] = {};
  DWORD type = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(h, "LFNc", nullptr, &type, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(value, "ongekoppeld.csv");
  RegCloseKey(h);
  // RegDeleteKeyA refuses a key that still has subkeys, so "Files" has to go before its parent.
  RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, settings.c_str());
  EXPECT_EQ(GetFileAttributesA(settings.c_str()), INVALID_FILE_ATTRIBUTES);  // the ini is not involved
}

TEST(ShellOpen, AsksTheShellToOpenWithTheDefaultShowState) {
  TSeamGuard guard;
  // The "x" and -1 are starting values that the call must overwrite; with empty texts the checks
  // on params and dir would pass even if nothing was recorded.
  AnsiString verb, file, params = "x", dir = "x";
  int show = -1;
  Seams().ShellExecute = [&](HWND, const AnsiString& v, const AnsiString& f, const AnsiString& p,
                             const AnsiString& d, int s) -> intptr_t {
    verb = v, file = f, params = p, dir = d, show = s;
    // ShellExecute reports failure with values up to 32, so returning 2 shows that ShellOpen hands
    // an error code back unchanged.
    return 2;
  };
  EXPECT_EQ(ShellOpen("https://example.invalid/help"), 2);
  EXPECT_EQ(verb, "open");
  EXPECT_EQ(file, "https://example.invalid/help");
  EXPECT_EQ(params, "");
  EXPECT_EQ(dir, "");
  EXPECT_EQ(show, SW_SHOWDEFAULT);
}
