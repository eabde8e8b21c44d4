/*
 * Checks the path-splitting functions against tables, the file and folder routines against the
 * real file system, and the text form that stands for names outside the code page. Tests that
 * touch the disk work inside a folder of their own, built before the test and removed with its
 * contents afterwards. The expected bytes, such as \x80 for the euro sign, are those of Windows
 * code page 1252. The last test creates its files through wide Win32 calls, so the routines under
 * test cannot hide a wrong conversion by making the same one twice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "framework/base/Files.h"
#include "framework/base/Stream.h"

using namespace kelnor;

namespace {

// A fresh folder under the temp folder, removed with everything in it.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID and test name keep tests that run at the same time out of each other's
    // folders.
    root_ = GetTempDir() + "kelnor_files_" + IntToStr(GetCurrentProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A fatal failure in SetUp keeps the test body from running without its folder.
    ASSERT_TRUE(ForceDirectories(root_));
  }
  void TearDown() override { RemoveTree(root_); }

  AnsiString Path(const AnsiString& name) const { return root_ + "\\" + name; }

  // Returns void because the ASSERT macros need that. Inside this class the plain name means this
  // helper, so the Win32 function is called with a leading "::". An existing file is emptied
  // first.
  static void WriteFile(const AnsiString& path, const AnsiString& content) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    // Win32 requires this count when no overlapped structure is passed.
    DWORD written = 0;
    ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(h);
  }

  // Works depth first, because a folder has to be empty before RemoveDir can remove it.
  static void RemoveTree(const AnsiString& dir) {
    TSearchRec rec;
    if (FindFirst(dir + "\\*", faAnyFile, rec) == 0) {
      do {
        // Following these two entries would recurse into the same folder again and into its
        // parent. The continue still evaluates FindNext, so the search moves on.
        if (rec.Name == "." || rec.Name == "..") continue;
        AnsiString p = dir + "\\" + rec.Name;
        if (rec.Attr & faDirectory) {
          RemoveTree(p);
        } else {
          // Windows refuses to delete a read-only file, and a test here leaves one behind.
          FileSetAttr(p, faNormal);
          kelnor::DeleteFile(p);
        }
      } while (FindNext(rec) == 0);
      // Closed before RemoveDir, since an open search can keep a folder from going away.
      FindClose(rec);
    }
    RemoveDir(dir);
  }

  static std::set<AnsiString> Names(const AnsiString& pattern, int attr) {
    // A set, because the file system decides the order in which entries are found.
    std::set<AnsiString> names;
    TSearchRec rec;
    if (FindFirst(pattern, attr, rec) == 0) {
      do names.insert(rec.Name);
      while (FindNext(rec) == 0);
      FindClose(rec);
    }
    return names;
  }

  AnsiString root_;
};

}  // namespace

TEST(Paths, SplittingTable) {
  // A dot counts as an extension only after the last delimiter, so "C:\a.b\c" has none, while
  // ".hidden" is all extension. The folder form drops its trailing backslash except at a drive
  // root, where "C:" would mean something else than "C:\".
  struct {
    const char* path;
    const char* filePath;
    const char* dir;
    const char* name;
    const char* ext;
    const char* drive;
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a\\", "C:\\a", "b.txt", ".txt", "C:"},
      {"C:\\b.txt", "C:\\", "C:\\", "b.txt", ".txt", "C:"},
      {"C:b.txt", "C:", "C:", "b.txt", ".txt", "C:"},
      {"b.tar.gz", "", "", "b.tar.gz", ".gz", ""},
      {"C:\\a.b\\c", "C:\\a.b\\", "C:\\a.b", "c", "", "C:"},
      {"\\\\srv\\share\\x\\y.doc", "\\\\srv\\share\\x\\", "\\\\srv\\share\\x", "y.doc", ".doc", "\\\\srv\\share"},
      {"\\\\srv\\share", "\\\\srv\\", "\\\\srv", "share", "", "\\\\srv\\share"},
      {"noext", "", "", "noext", "", ""},
      {"dir\\", "dir\\", "dir", "", "", ""},
      {".hidden", "", "", ".hidden", ".hidden", ""},
      {"", "", "", "", "", ""},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.filePath) << c.path;
    EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(ExtractFileDrive(c.path), c.drive) << c.path;
  }

  // The last dot of the name itself is replaced, not one in a folder: "C:\a.b\c" gains ".txt" and
  // keeps "a.b". A bare trailing dot is replaced too, and an empty extension strips the old one.
  struct {
    const char* path;
    const char* ext;
    const char* out;
  } change[] = {
      {"C:\\a.b\\c", ".txt", "C:\\a.b\\c.txt"},
      {"x.tar.gz", ".zip", "x.tar.zip"},
      {"x.txt", "", "x"},
      {"C:\\dir\\x.", ".doc", "C:\\dir\\x.doc"},
      {"", ".txt", ".txt"},
  };
  for (auto& c : change) EXPECT_EQ(ChangeFileExt(c.path, c.ext), c.out) << c.path;

  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a"), "C:\\a\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a\\"), "C:\\a\\");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\a\\"), "C:\\a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\a"), "C:\\a");
  // The index counts from 1: in the three characters of "a\b" the delimiter is number 2. Both 0
  // and 4 lie outside and give false instead of an error.
  EXPECT_TRUE(IsPathDelimiter("a\\b", 2));
  EXPECT_FALSE(IsPathDelimiter("a\\b", 0));
  EXPECT_FALSE(IsPathDelimiter("a\\b", 4));
  EXPECT_EQ(ExpandFileName("C:\\a\\..\\b\\.\\c.txt"), "C:\\b\\c.txt");
  // SetUp relies on this ending, as it appends the folder name directly.
  EXPECT_EQ(GetTempDir().back(), '\\');
}

TEST_F(TempFolder, ForceDirectoriesMakesEveryLevel) {
  AnsiString deep = Path("a\\b\\c");
  EXPECT_FALSE(DirectoryExists(Path("a")));
  EXPECT_TRUE(ForceDirectories(deep + "\\"));
  EXPECT_TRUE(DirectoryExists(Path("a")));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(ForceDirectories(deep));  // already there
  EXPECT_FALSE(ForceDirectories(""));

  // A file in the way is a failure, not a success.
  WriteFile(Path("file"), "x");
  EXPECT_FALSE(ForceDirectories(Path("file\\sub")));
  EXPECT_FALSE(DirectoryExists(Path("file\\sub")));

  // Relative to the current folder.
  AnsiString saved = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(root_));
  EXPECT_TRUE(ForceDirectories("rel\\x"));
  EXPECT_TRUE(DirectoryExists(Path("rel\\x")));
  // The current folder belongs to the whole process, and Windows does not remove a folder that is
  // in use as one, so TearDown needs this step as well.
  SetCurrentDir(saved);
}

TEST_F(TempFolder, FindFirstAsksForHiddenAndFolders) {
  WriteFile(Path("plain.txt"), "12345");
  WriteFile(Path("hidden.txt"), "h");
  ASSERT_EQ(FileSetAttr(Path("hidden.txt"), faHidden), 0);
  if (!(FileGetAttr(Path("hidden.txt")) & faHidden)) GTEST_SKIP() << "this file system keeps no hidden bit";
  ASSERT_TRUE(CreateDir(Path("sub")));

  const AnsiString all = Path("*");
  EXPECT_EQ(Names(all, 0), (std::set<AnsiString>{"plain.txt"}));
  // The attribute argument adds hidden entries or folders to the ordinary files; it does not
  // filter those out. Asking for archive or read-only therefore changes nothing here.
  EXPECT_EQ(Names(all, faArchive | faReadOnly), (std::set<AnsiString>{"plain.txt"}));
  EXPECT_EQ(Names(all, faHidden), (std::set<AnsiString>{"plain.txt", "hidden.txt"}));
  EXPECT_EQ(Names(all, faDirectory), (std::set<AnsiString>{".", "..", "plain.txt", "sub"}));
  EXPECT_EQ(Names(all, faAnyFile), (std::set<AnsiString>{".", "..", "plain.txt", "hidden.txt", "sub"}));
  // Only hidden entries under the pattern: none found without faHidden.
  TSearchRec rec;
  EXPECT_NE(FindFirst(Path("hid*"), 0, rec), 0);
  // A failed search leaves no handle open, which is why the helpers above call FindClose only
  // after a successful FindFirst.
  EXPECT_EQ(rec.FindHandle, INVALID_HANDLE_VALUE);

  ASSERT_EQ(FindFirst(Path("plain.txt"), 0, rec), 0);
  EXPECT_EQ(rec.Name, "plain.txt");
  EXPECT_EQ(rec.Size, 5);
  EXPECT_EQ(rec.Time, FileAge(Path("plain.txt")));
  EXPECT_FALSE(rec.Attr & faDirectory);
  EXPECT_NE(FindNext(rec), 0);
  FindClose(rec);
  EXPECT_EQ(rec.FindHandle, INVALID_HANDLE_VALUE);

  EXPECT_NE(FindFirst(Path("nothing*.xyz"), faAnyFile, rec), 0);
  // A missing folder is reported the same way as a pattern without matches.
  EXPECT_NE(FindFirst(Path("missing\\*"), faAnyFile, rec), 0);
}

TEST_F(TempFolder, FileOperationsAndDates) {
  AnsiString a = Path("a.txt"), b = Path("b.txt"), c = Path("c.txt");
  EXPECT_FALSE(FileExists(a));
  // Missing files give -1, which keeps them apart from an empty file of size 0.
  EXPECT_EQ(FileSizeOf(a), -1);
  EXPECT_EQ(FileGetAttr(a), -1);
  EXPECT_EQ(FileAge(a), -1);
  WriteFile(a, "hello");
  EXPECT_TRUE(FileExists(a));
  EXPECT_FALSE(DirectoryExists(a));
  EXPECT_FALSE(FileExists(root_));
  EXPECT_TRUE(DirectoryExists(root_));
  EXPECT_EQ(FileSizeOf(a), 5);

  // The last argument forbids overwriting, so the same copy succeeds once and then fails until it
  // is passed as false.
  EXPECT_TRUE(CopyFileTo(a, b, true));
  EXPECT_FALSE(CopyFileTo(a, b, true));  // b exists
  EXPECT_TRUE(CopyFileTo(a, b, false));
  EXPECT_TRUE(RenameFile(b, c));
  EXPECT_FALSE(FileExists(b));
  EXPECT_TRUE(FileExists(c));
  EXPECT_TRUE(kelnor::DeleteFile(c));
  EXPECT_FALSE(kelnor::DeleteFile(c));

  // A DOS date-time set on a file comes back from FileAge and FindFirst.
  TDateTime when = EncodeDate(2020, 6, 15) + EncodeTime(12, 30, 20, 0);
  // DOS times store seconds in steps of two. The 20 seconds chosen above are even, so the value
  // survives the round trip exactly.
  int32_t dos = DateTimeToFileDate(when);
  ASSERT_EQ(FileSetDate(a, dos), 0);
  EXPECT_EQ(FileAge(a), dos);
  TDateTime age;
  ASSERT_TRUE(FileAge(a, age));
  // A TDateTime counts days, so 1.0 / 86400 allows a difference of one second.
  EXPECT_NEAR(age, when, 1.0 / 86400);
  HANDLE h = CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileGetDate(h), dos);
  CloseHandle(h);
  EXPECT_NE(FileSetDate(Path("missing.txt"), dos), 0);

  EXPECT_EQ(FileSetAttr(a, faReadOnly), 0);
  EXPECT_TRUE(FileGetAttr(a) & faReadOnly);
  EXPECT_NE(FileSetAttr(Path("missing.txt"), faReadOnly), 0);

  EXPECT_TRUE(CreateDir(Path("d")));
  // Unlike ForceDirectories, CreateDir treats an existing folder as a failure.
  EXPECT_FALSE(CreateDir(Path("d")));
  EXPECT_TRUE(RemoveDir(Path("d")));
  EXPECT_FALSE(RemoveDir(Path("d")));
}

// A path text is the name itself where the code page writes it, "<U+hex>"
// for each character it lacks, and only that form counts when read back.
TEST(PathTexts, NamesOutsideTheCodePageTable) {
  // Every row must convert both ways without loss. One literal is split after \xf3 because the
  // following "d" is a hex digit and would be read as part of the escape.
  struct {
    const wchar_t* wide;
    const char* text;
  } both[] = {
      {L"plain.jpg", "plain.jpg"},
      {L"caf\u00e9 \u20ac.jpg", "caf\xe9 \x80.jpg"},  // letters and signs of the code page stay themselves
      {L"1921_\u0141\u00f3d\u017a_W\u00f3jcik.jpg", "1921_<U+0141>\xf3" "d<U+017A>_W\xf3jcik.jpg"},
      {L"C:\\m\\Gda\u0144sk\\akte.jpg", "C:\\m\\Gda<U+0144>sk\\akte.jpg"},
      {L"\u0396\u03c9\u03ae", "<U+0396><U+03C9><U+03AE>"},
      {L"x\U0001F600y", "x<U+1F600>y"},  // a pair of surrogates is one character
      {L"x\xD800y", "x<U+D800>y"},       // a lone surrogate stays itself
      {L"", ""},
  };
  for (const auto& c : both) {
    EXPECT_EQ(PathTextOf(c.wide), c.text) << c.text;
    EXPECT_EQ(WidePathOf(c.text), c.wide) << c.text;
    EXPECT_EQ(HoldsWideName(c.text), std::string_view(c.text).find("<U+") != std::string_view::npos) << c.text;
  }
  // Anything but the exact form is read as it stands: no delimiter, dot or
  // letter of the code page can come in through it.
  for (const char* literal : {"<U+005C>", "<U+002E><U+002E>", "<U+00E9>", "<u+0141>", "<U+141>", "<U+00141>",
                              "<U+0141", "<U+110000>", "<U+0000>", "a<b>c", "<U+>"}) {
    // These forms are refused for a character the code page already has, a lower-case u, too few
    // or too many digits, a missing bracket, or a value that is zero or beyond 10FFFF. The text
    // must then convert like ordinary characters.
    EXPECT_FALSE(HoldsWideName(literal)) << literal;
    EXPECT_EQ(WidePathOf(literal), AnsiToWide(literal)) << literal;
  }
}

// Every routine reaches the file a path text names, never a best-fit
// namesake: "Łódź" beside "Lódz", a Greek name and a folder outside the
// code page, made and checked through the wide calls only.
TEST_F(TempFolder, RoutinesReachFilesNamedOutsideTheCodePage) {
  const std::wstring root = AnsiToWide(root_) + L"\\";
  auto make = [&](const std::wstring& name, const std::string& bytes) {
    HANDLE h = CreateFileW((root + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
  };
  // The first two names differ just in letters that a best-fit conversion would merge. Their
  // contents differ in length, 6 and 8 bytes, so a size alone tells which file was reached.
  const std::wstring lodz = L"\u0141\u00f3d\u017a.jpg", namesake = L"L\u00f3dz.jpg", greek = L"\u0396\u03c9\u03ae.jpg";
  make(lodz, "polish");
  make(namesake, "namesake");
  make(greek, "greek");
  ASSERT_TRUE(CreateDirectoryW((root + L"Gda\u0144sk").c_str(), nullptr));
  make(L"Gda\u0144sk\\akte.jpg", "akte");

  EXPECT_EQ(Names(Path("*"), faAnyFile),
            (std::set<AnsiString>{".", "..", PathTextOf(lodz), PathTextOf(namesake), PathTextOf(greek),
                                  "Gda<U+0144>sk"}));
  EXPECT_EQ(Names(Path("Gda<U+0144>sk\\*.jpg"), 0), (std::set<AnsiString>{"akte.jpg"}));

  const AnsiString polish = Path(PathTextOf(lodz));
  EXPECT_TRUE(FileExists(polish));
  EXPECT_TRUE(DirectoryExists(Path("Gda<U+0144>sk")));
  EXPECT_EQ(FileSizeOf(polish), 6);
  EXPECT_NE(FileAge(polish), -1);
  {
    // The block closes the stream before the same file is renamed and deleted below.
    TFileStream f(polish, fmOpenRead);
    std::string bytes(6, '\0');
    f.ReadBuffer(bytes.data(), 6);
    EXPECT_EQ(bytes, "polish");
  }
  EXPECT_EQ(ExpandFileName(polish), polish);

  // Copy, rename and delete act on the Polish file; its namesake stays.
  EXPECT_TRUE(CopyFileTo(polish, Path("kopie.jpg"), true));
  EXPECT_EQ(FileSizeOf(Path("kopie.jpg")), 6);
  EXPECT_TRUE(RenameFile(polish, Path("Lodz.jpg")));
  // Asked through the wide call, so the old name is known to be gone and not merely unreachable by
  // its path text.
  EXPECT_EQ(GetFileAttributesW((root + lodz).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(RenameFile(Path("Lodz.jpg"), polish));
  EXPECT_TRUE(kelnor::DeleteFile(polish));
  EXPECT_EQ(GetFileAttributesW((root + lodz).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW((root + namesake).c_str()), INVALID_FILE_ATTRIBUTES);
  // With its target gone, a second delete must fail and not fall back on the similar name.
  EXPECT_FALSE(kelnor::DeleteFile(polish));

  // A folder outside the code page is made and removed by its path text.
  EXPECT_TRUE(ForceDirectories(Path("\xc6r<U+0151>\\sub")));
  EXPECT_NE(GetFileAttributesW((root + L"\u00c6r\u0151\\sub").c_str()), INVALID_FILE_ATTRIBUTES);
  // Removes the deepest level alone; the parent folder is left to TearDown.
  EXPECT_TRUE(RemoveDir(Path("\xc6r<U+0151>\\sub")));
}
