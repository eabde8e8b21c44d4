// The writing side: new archives, updates, split and spanned output, and the
// safe replacement of an updated archive. Archives under "written\" are
// checked afterwards by verify_written.sh with the Linux unzip tool.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "ZipFiles.h"
#include "framework/base/Seams.h"
#include "tests/common/TempTree.h"
#include "zip/ZipKit.h"
#include "zip/ZipPackPool.h"

using namespace kelnor;

namespace {

using Bytes = std::vector<uint8_t>;

using ztest::FilesIn;
using ztest::Exists;
using ztest::FullPath;
using ztest::ReadAll;

void WriteText(const std::string& path, const std::string& s) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << s;
}

// Sets a file's last-write time to the given local date (minute precision).
void SetDate(const std::string& path, int year, int month, int day) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = 12;
  FILETIME local, utc;
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  SetFileTime(h, nullptr, nullptr, &utc);
  CloseHandle(h);
}

void RemoveWrittenTree(const std::string& d) { kelnor::test::RemoveTree(IncludeTrailingPathDelimiter(d)); }

// Entry name ("a/b.txt" style) -> extracted bytes, read back by the engine.
std::map<std::string, Bytes> ReadBack(TZipKit& kit, const std::string& outDir) {
  kit.SetDestDir(outDir);
  kit.SetRecreateDirs(true);
  kit.SetDoAll(true);
  kit.SetOverwriteMode(Always);
  kit.ExtractFiles();
  std::map<std::string, Bytes> r;
  for (int i = 0; i < kit.EntryCount(); ++i) {
    std::string dir = kit.GetEntryPath(i), name = kit.GetEntryName(i);
    if (name.empty()) continue;
    std::string key = dir + name;
    std::replace(key.begin(), key.end(), '\\', '/');
    r[key] = ReadAll(outDir + "\\" + dir + name);
  }
  return r;
}

std::map<std::string, std::string> EntryNames(TZipKit& kit) {
  std::map<std::string, std::string> r;
  for (int i = 0; i < kit.EntryCount(); ++i) {
    TZipHeaderInfo* h = kit.GetEntry(i);
    r[h->Directory() + h->FileName()] = std::to_string(h->CompressionMethod) + "/" + std::to_string(h->GeneralFlags);
  }
  return r;
}

struct Log {
  std::vector<std::string> lines;
  void Attach(TZipKit& k) {
    k.OnSkippingFile = [this](TObject*, TSkipReason r, const AnsiString& f, int, bool&) {
      lines.push_back("skip " + std::to_string(static_cast<int>(r)) + " " + ExtractFileName(f));
    };
    k.OnNoSuchFile = [this](TObject*, const AnsiString& f) { lines.push_back("nosuch " + ExtractFileName(f)); };
    k.OnUpdate = [this](TObject*, TUpdateAction a, int i) {
      lines.push_back(std::string(a == uaKeeping ? "keep " : "replace ") + std::to_string(i));
    };
    k.OnEndZip = [this](TObject*, const AnsiString& f, int64_t, int64_t, int64_t) {
      lines.push_back("end " + ExtractFileName(f));
    };
  }
  bool Has(const std::string& s) const { return std::find(lines.begin(), lines.end(), s) != lines.end(); }
};

class ZipWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    static int counter = 0;
    dir_ = std::string(tmp) + "kelnor_zipw_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
    CreateDirectoryA(dir_.c_str(), nullptr);
    src_ = Path("src");
    CreateDirectoryA(src_.c_str(), nullptr);
    CreateDirectoryA((src_ + "\\sub").c_str(), nullptr);
    Seams().MessageBox = [this](HWND, const AnsiString& text, const AnsiString& caption, UINT) {
      messages_.push_back(caption + "|" + text);
      return IDOK;
    };
  }
  void TearDown() override { RemoveWrittenTree(dir_); }
  std::string Path(const std::string& n) const { return dir_ + "\\" + n; }
  std::string Src(const std::string& n) const { return src_ + "\\" + n; }
  // A kit set up the way the backup command sets it.
  void Backup(TZipKit& k, const std::string& zip) {
    k.SetZipName(zip);
    k.SetRootDir(src_);
    k.SetRecurse(true);
    k.SetRelativePaths(true);
    k.SetOEMConvert(oemFlexible);
    k.SetDoProcessMessages(false);
  }

  TSeamGuard seams_;
  std::string dir_, src_;
  std::vector<std::string> messages_;
};

// ---- New archives ---------------------------------------------------------------------

// Archives for the shell check: every level, a no-compress list, a split set
// and a set that fits in one part, all of the fixture tree.
TEST(ZipWriteForShell, WritesArchivesOfTheFixtureTree) {
  std::string out = FullPath("written");
  RemoveWrittenTree(out);
  CreateDirectoryA(out.c_str(), nullptr);
  std::string root = FullPath("fixtures\\src");
  ASSERT_TRUE(Exists(root + "\\text.txt"));
  struct Case {
    const char* name;
    int level;
    TMultiMode mode;
    int64_t block;
  } cases[] = {{"level0.zip", 0, mmNone, 0},  {"level1.zip", 1, mmNone, 0},         {"level6.zip", 6, mmNone, 0},
               {"level9.zip", 9, mmNone, 0},  {"nocompress.zip", 9, mmNone, 0},     {"split.zip", 6, mmBlocks, 40000},
               {"single.zip", 6, mmBlocks, 10000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZipKit k;
    k.SetZipName(out + "\\" + c.name);
    k.SetRootDir(root);
    k.SetRelativePaths(true);
    k.SetAddDirEntriesOnRecurse(true);
    k.SetPackLevel(c.level);
    k.SetOEMConvert(oemFlexible);
    k.SetDoProcessMessages(false);
    if (std::string(c.name) == "nocompress.zip") k.NoCompressList()->Add("*.bin");
    if (c.mode != mmNone) {
      k.MultiZipInfo()->SetMultiMode(c.mode);
      k.MultiZipInfo()->SetBlockSize(c.block);
      k.SetMultiZipInfo(k.MultiZipInfo());
    }
    k.FilesList()->Add("*.*");
    int stored = k.ZipFiles();
    EXPECT_EQ(stored, 8);  // 5 files and 3 folders
    EXPECT_EQ(k.FilesList()->Count(), 0);
    // Read back by the engine itself.
    std::map<std::string, Bytes> got = ReadBack(k, out + "\\x_" + c.name);
    ASSERT_EQ(got.size(), 5u);
    for (auto& [name, bytes] : got) {
      std::string p = root + "\\" + name;
      std::replace(p.begin(), p.end(), '/', '\\');
      EXPECT_EQ(bytes, ReadAll(p)) << name;
    }
    auto names = EntryNames(k);
    EXPECT_EQ(names.count("sub\\deeper\\deep.dat"), 1u);
    EXPECT_EQ(names.count("emptydir\\"), 1u);
    if (c.level == 0) {
      EXPECT_EQ(names["text.txt"], "0/4");  // stored, flag bit 2
    }
    if (c.level == 9) {
      EXPECT_EQ(names["text.txt"], "8/2");
    }
    if (std::string(c.name) == "nocompress.zip") {
      EXPECT_EQ(names["random.bin"], "0/2");
    }
    RemoveWrittenTree(out + "\\x_" + c.name);
  }
  // The split set: numbered parts and the last part under the archive's name;
  // the set that fits in one part is a single ordinary file.
  std::vector<std::string> files = FilesIn(out);
  EXPECT_TRUE(std::find(files.begin(), files.end(), "split.zip.z01") != files.end());
  EXPECT_TRUE(std::find(files.begin(), files.end(), "split.zip.z02") != files.end());
  EXPECT_TRUE(std::find(files.begin(), files.end(), "single.zip.z01") == files.end());
  EXPECT_LE(ReadAll(out + "\\split.zip.z01").size(), 40000u);
}

// The fixture tree packed file by file and on four worker threads, for the
// shell check, which compares the two archives byte for byte.
TEST(ZipWriteForShell, WritesTheFixtureTreeOnOneAndOnSeveralThreads) {
  std::string out = FullPath("written");
  CreateDirectoryA(out.c_str(), nullptr);
  std::string root = FullPath("fixtures\\src");
  for (int threads : {1, 4}) {
    SetZipPackThreads(threads);
    std::string zip = out + (threads == 1 ? "\\serial.zip" : "\\parallel.zip");
    DeleteFileA(zip.c_str());
    TZipKit k;
    k.SetZipName(zip);
    k.SetRootDir(root);
    k.SetRelativePaths(true);
    k.SetAddDirEntriesOnRecurse(true);
    k.SetOEMConvert(oemFlexible);
    k.SetDoProcessMessages(false);
    k.NoCompressList()->Add("*.dat");
    k.FilesList()->Add("*.*");
    EXPECT_EQ(k.ZipFiles(), 8);
  }
  SetZipPackThreads(0);
}

struct PathCase {
  bool storePaths, storeVolumes, relative;
  const char* expected;
};

TEST_F(ZipWrite, StoredPathsFollowTheOptions) {
  WriteText(Src("sub\\b.txt"), "bee");
  std::string drive = src_.substr(0, 2);                           // "C:"
  std::string folder = src_.substr(3) + "\\sub\\";                 // without drive
  const PathCase cases[] = {
      {false, false, false, "b.txt"},
      {true, false, false, ""},  // folder without the drive, filled in below
      {true, true, false, ""},   // with the drive
      {true, false, true, "sub\\b.txt"},
  };
  for (int i = 0; i < 4; ++i) {
    PathCase c = cases[i];
    std::string expected = c.expected;
    if (i == 1) expected = folder + "b.txt";
    if (i == 2) expected = drive + "\\" + folder + "b.txt";
    TZipKit k;
    k.SetZipName(Path("p" + std::to_string(i) + ".zip"));
    k.SetRootDir(src_);
    k.SetStorePaths(c.storePaths);
    k.SetStoreVolumes(c.storeVolumes);
    k.SetRelativePaths(c.relative);
    k.SetDoProcessMessages(false);
    k.FilesList()->Add(Src("sub\\b.txt"));
    ASSERT_EQ(k.ZipFiles(), 1);
    ASSERT_EQ(k.EntryCount(), 1);
    EXPECT_EQ(k.GetEntryPath(0) + k.GetEntryName(0), expected) << i;
  }
  // The option links: clearing StorePaths clears the other two.
  TZipKit k;
  k.SetRelativePaths(true);
  EXPECT_TRUE(k.StorePaths() && k.Recurse());
  k.SetStoreVolumes(true);
  k.SetStorePaths(false);
  EXPECT_FALSE(k.StoreVolumes() || k.RelativePaths());
  EXPECT_EQ(k.AttributeMask(), 0x39);
}

TEST_F(ZipWrite, DuplicatesMissingAndExcludedFilesAreReported) {
  WriteText(Src("a.txt"), "one");
  WriteText(Src("sub\\a.txt"), "two");
  WriteText(Src("skip.tmp"), "x");
  TZipKit k;
  k.SetZipName(Path("d.zip"));
  k.SetRootDir(src_);
  k.SetDoProcessMessages(false);
  k.ExcludeList()->Add("*.tmp");
  Log log;
  log.Attach(k);
  // Without stored paths both a.txt files get the same stored name.
  k.FilesList()->Add(Src("a.txt"));
  k.FilesList()->Add(Src("sub\\a.txt"));
  k.FilesList()->Add(Src("skip.tmp"));
  k.FilesList()->Add(Src("gone.txt"));
  EXPECT_EQ(k.ZipFiles(), 1);
  EXPECT_TRUE(log.Has("skip 1 a.txt"));  // srNoOverwrite
  EXPECT_TRUE(log.Has("skip 4 skip.tmp"));  // srExcludeList
  EXPECT_TRUE(log.Has("nosuch gone.txt"));
  std::map<std::string, Bytes> got = ReadBack(k, Path("out"));
  EXPECT_EQ(got["a.txt"], Bytes({'o', 'n', 'e'}));
}

TEST_F(ZipWrite, FailuresLeaveNoArchiveBehind) {
  WriteText(Src("a.txt"), std::string(5000, 'a'));
  {
    TZipKit k;  // a level outside 0 to 9 makes the deflate start fail
    Backup(k, Path("bad.zip"));
    k.SetPackLevel(10);
    k.FilesList()->Add("*.*");
    EXPECT_THROW(k.ZipFiles(), EZCompressionError);
    EXPECT_FALSE(Exists(Path("bad.zip")));
    EXPECT_EQ(k.FilesList()->Count(), 0);
  }
  {
    TZipKit k;  // stopping in OnStartZipInfo writes nothing
    Backup(k, Path("stop.zip"));
    k.OnStartZipInfo = [](TObject*, int n, int64_t total, TEndCentral&, bool& stop) {
      EXPECT_EQ(n, 1);
      EXPECT_EQ(total, 5000);
      stop = true;
    };
    k.FilesList()->Add("*.*");
    EXPECT_THROW(k.ZipFiles(), EUserCanceled);
    EXPECT_FALSE(Exists(Path("stop.zip")));
  }
}

TEST_F(ZipWrite, UnopenableFileIsRetriedWhileTheHandlerAsks) {
  WriteText(Src("locked.txt"), "locked");
  WriteText(Src("free.txt"), "free");
  HANDLE lock = CreateFileA(Src("locked.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  TZipKit k;
  Backup(k, Path("l.zip"));
  int attempts = 0;
  k.OnSkippingFile = [&](TObject*, TSkipReason r, const AnsiString&, int index, bool& retry) {
    EXPECT_EQ(r, srFileOpenError);
    EXPECT_EQ(index, -1);
    retry = ++attempts == 1;
  };
  k.FilesList()->Add(Src("locked.txt"));
  k.FilesList()->Add(Src("free.txt"));
  EXPECT_EQ(k.ZipFiles(), 1);
  CloseHandle(lock);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(k.EntryCount(), 1);
}

TEST_F(ZipWrite, PasswordFromAnExtractionEncryptsNewEntries) {
  WriteText(Src("secret.txt"), std::string(3000, 's') + "geheim");
  TZipKit k;
  // The writer has a password only after OnBadPassword supplied one.
  k.SetZipName(FullPath("fixtures\\encstored.zip"));
  k.SetDestDir(Path("first"));
  k.SetDoAll(true);
  k.SetOverwriteMode(Always);
  k.OnBadPassword = [](TObject*, int, AnsiString& pw) { pw = "geheim"; };
  ASSERT_GT(k.ExtractFiles(), 0);
  for (int level : {0, 6}) {
    std::string zip = Path("e" + std::to_string(level) + ".zip");
    Backup(k, zip);
    k.SetPackLevel(level);
    k.FilesList()->Add(Src("secret.txt"));
    ASSERT_EQ(k.ZipFiles(), 1);
    ASSERT_TRUE(k.GetEntry(0)->IsEncrypted());
    TZipKit r;
    r.SetZipName(zip);
    r.OnBadPassword = [](TObject*, int, AnsiString& pw) { pw = "geheim"; };
    std::map<std::string, Bytes> got = ReadBack(r, Path("out" + std::to_string(level)));
    EXPECT_EQ(got["secret.txt"], ReadAll(Src("secret.txt")));
  }
}

// ---- Updates ---------------------------------------------------------------------------

TEST_F(ZipWrite, UpdateKeepsNewerEntriesReplacesOlderAndAdds) {
  WriteText(Src("keep.txt"), "keep v1");
  WriteText(Src("replace.txt"), "replace v1");
  WriteText(Src("sub\\other.txt"), "other");
  SetDate(Src("keep.txt"), 2020, 1, 1);
  SetDate(Src("replace.txt"), 2020, 1, 1);
  std::string zip = Path("u.zip");
  {
    TZipKit k;
    Backup(k, zip);
    k.FilesList()->Add("*.*");
    ASSERT_EQ(k.ZipFiles(), 3);
  }
  // keep.txt changes but gets an older date: the entry is newer and stays.
  WriteText(Src("keep.txt"), "keep v2 (older)");
  SetDate(Src("keep.txt"), 2019, 1, 1);
  WriteText(Src("replace.txt"), "replace v2, longer");
  SetDate(Src("replace.txt"), 2021, 1, 1);
  WriteText(Src("added.txt"), "added");
  TZipKit k;
  Backup(k, zip);
  k.SetPackLevel(9);
  Log log;
  log.Attach(k);
  k.FilesList()->Add("*.*");
  EXPECT_EQ(k.ZipFiles(), 2);  // replaced and added; kept entries do not count
  EXPECT_FALSE(log.Has("end keep.txt"));
  EXPECT_TRUE(log.Has("end replace.txt"));
  EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(), [](auto& s) { return s.rfind("keep ", 0) == 0; }), 2);
  EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(), [](auto& s) { return s.rfind("replace ", 0) == 0; }),
            1);
  std::map<std::string, Bytes> got = ReadBack(k, Path("out"));
  auto text = [&](const std::string& n) { return std::string(got[n].begin(), got[n].end()); };
  EXPECT_EQ(got.size(), 4u);
  EXPECT_EQ(text("keep.txt"), "keep v1");
  EXPECT_EQ(text("replace.txt"), "replace v2, longer");
  EXPECT_EQ(text("sub/other.txt"), "other");
  EXPECT_EQ(text("added.txt"), "added");
  // No temporary file is left beside the archive or in the temp folder.
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>({"u.zip"}));
}

TEST_F(ZipWrite, ReplaceFreshenDisposeAndSkippedReplacement) {
  WriteText(Src("a.txt"), "a1");
  WriteText(Src("b.txt"), "b1");
  WriteText(Src("c.txt"), "c1");
  std::string zip = Path("r.zip");
  {
    TZipKit k;
    Backup(k, zip);
    k.FilesList()->Add("*.*");
    ASSERT_EQ(k.ZipFiles(), 3);
  }
  WriteText(Src("a.txt"), "a2");
  WriteText(Src("b.txt"), "b2");
  WriteText(Src("new.txt"), "new");
  TZipKit k;
  Backup(k, zip);
  Log log;
  log.Attach(k);
  // b.txt is skipped by the handler: the caller's way to drop an entry.
  k.OnStartZip = [](TObject*, const AnsiString& f, TZipHeaderInfo&, bool& skip) {
    skip = ExtractFileName(f) == "b.txt";
  };
  k.SetZipAction(zaReplace);
  k.FilesList()->Add(Src("a.txt"));
  k.FilesList()->Add(Src("b.txt"));
  k.FilesList()->Add(Src("gone.txt"));  // missing: reported, entry list untouched
  EXPECT_EQ(k.ZipFiles(), 1);
  EXPECT_TRUE(log.Has("skip 7 b.txt"));  // srSkippedInStartZip
  std::map<std::string, Bytes> got = ReadBack(k, Path("out"));
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(got["a.txt"], Bytes({'a', '2'}));
  EXPECT_EQ(got["c.txt"], Bytes({'c', '1'}));

  // Freshen: only files that have an entry are taken.
  TZipKit f;
  Backup(f, zip);
  f.SetZipAction(zaFreshen);
  Log flog;
  flog.Attach(f);
  f.FilesList()->Add(Src("new.txt"));
  f.FilesList()->Add(Src("c.txt"));
  WriteText(Src("c.txt"), "c2");
  SetDate(Src("c.txt"), 2035, 1, 1);
  EXPECT_EQ(f.ZipFiles(), 1);
  EXPECT_TRUE(flog.Has("skip 6 new.txt"));  // srNoFileToFreshen

  // Dispose deletes the source of a kept (up-to-date) entry too.
  TZipKit d;
  Backup(d, zip);
  d.SetDispose(true);
  SetDate(Src("a.txt"), 2000, 1, 1);
  d.FilesList()->Add(Src("a.txt"));
  EXPECT_EQ(d.ZipFiles(), 0);
  EXPECT_FALSE(Exists(Src("a.txt")));
  EXPECT_EQ(d.EntryCount(), 2);
}

TEST_F(ZipWrite, UnreadableReplacementKeepsTheOldEntry) {
  WriteText(Src("a.txt"), "a1");
  WriteText(Src("b.txt"), "b1");
  std::string zip = Path("k.zip");
  {
    TZipKit k;
    Backup(k, zip);
    k.FilesList()->Add("*.*");
    ASSERT_EQ(k.ZipFiles(), 2);
  }
  WriteText(Src("a.txt"), "a2");
  SetDate(Src("a.txt"), 2035, 1, 1);
  HANDLE lock = CreateFileA(Src("a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  TZipKit k;
  Backup(k, zip);
  k.FilesList()->Add(Src("a.txt"));
  EXPECT_EQ(k.ZipFiles(), 0);
  CloseHandle(lock);
  std::map<std::string, Bytes> got = ReadBack(k, Path("out"));
  EXPECT_EQ(got["a.txt"], Bytes({'a', '1'}));
  EXPECT_EQ(got["b.txt"], Bytes({'b', '1'}));
}

// A kit whose final rename onto the archive's name fails, as on a full or
// locked target folder.
class TFailingInstallKit : public TZipKit {
 public:
  int refused = 0;

 protected:
  bool RenameArchiveFile(const AnsiString& from, const AnsiString& to) override {
    if (SameText(to, ZipName()) && !SameText(ExtractFileExt(from), ".$$$")) {
      ++refused;
      return false;
    }
    return TZipKit::RenameArchiveFile(from, to);
  }
};

TEST_F(ZipWrite, FailedFinalMoveLeavesTheOldArchiveWhole) {
  WriteText(Src("a.txt"), "a1");
  // The archive once beside the temporary folder (rename on one drive) and
  // once on another drive than it (copy, then rename).
  std::string local = Path("same.zip");
  std::string otherFolder = FullPath("written_move");
  RemoveWrittenTree(otherFolder);
  CreateDirectoryA(otherFolder.c_str(), nullptr);
  for (const std::string& zip : {local, otherFolder + "\\other.zip"}) {
    SCOPED_TRACE(zip);
    {
      TZipKit k;
      Backup(k, zip);
      k.FilesList()->Add("*.*");
      ASSERT_EQ(k.ZipFiles(), 1);
    }
    Bytes before = ReadAll(zip);
    std::vector<std::string> filesBefore = FilesIn(ExtractFileDir(zip));
    WriteText(Src("b.txt"), "b1");
    TFailingInstallKit k;
    Backup(k, zip);
    k.FilesList()->Add("*.*");
    EXPECT_THROW(k.ZipFiles(), EZipKitException);
    EXPECT_GE(k.refused, 1);
    EXPECT_EQ(ReadAll(zip), before);
    EXPECT_EQ(FilesIn(ExtractFileDir(zip)), filesBefore);  // no side or temporary files left
    // And the old archive still reads.
    TZipKit r;
    r.SetZipName(zip);
    r.ReadDirectory();
    EXPECT_EQ(r.EntryCount(), 1);
    DeleteFileA(Src("b.txt").c_str());
  }
  RemoveWrittenTree(otherFolder);
}

// ---- Split and spanned archives --------------------------------------------------------

TEST_F(ZipWrite, ClassicSplitNamesAndSmallBlocks) {
  std::string big;
  for (int i = 0; i < 4000; ++i) big += std::to_string(i * 7919 % 10007) + ",";
  WriteText(Src("big.txt"), big);
  WriteText(Src("small.txt"), "small");
  TZipKit k;
  Backup(k, Path("backup.zip"));
  k.SetBlockMode(bmClassic);
  k.SetPackLevel(1);
  k.MultiZipInfo()->SetBlockSize(3000);
  k.MultiZipInfo()->SetFirstBlockSize(5000);
  k.SetMultiMode(mmBlocks);
  k.FilesList()->Add("*.*");
  ASSERT_EQ(k.ZipFiles(), 2);
  std::vector<std::string> files = FilesIn(dir_);
  EXPECT_EQ(files[0], "backup.001");
  EXPECT_EQ(files[1], "backup.002");
  EXPECT_LE(ReadAll(Path("backup.001")).size(), 5000u);
  for (size_t i = 1; i < files.size(); ++i) EXPECT_LE(ReadAll(Path(files[i])).size(), 3000u) << files[i];
  EXPECT_TRUE(SameText(k.ZipName(), Path(files.back())));
  EXPECT_GT(k.NumberOfDisks(), 2);
  // Read back from the parts.
  TZipKit r;
  r.SetZipName(k.ZipName());
  r.SetBlockMode(bmClassic);
  r.SetDoProcessMessages(false);
  std::map<std::string, Bytes> got = ReadBack(r, Path("out"));
  EXPECT_EQ(got["big.txt"], ReadAll(Src("big.txt")));
  EXPECT_EQ(got["small.txt"], ReadAll(Src("small.txt")));
}

// A drive of a few kilobytes, with disks that are files named by the caller
// and a volume label the test sets.
class TSmallDiskKit : public TZipKit {
 public:
  int64_t freeSpace = 6000;
  std::string label;
  std::vector<std::string> labelsWritten;

 protected:
  int64_t DriveFreeSpace() override { return freeSpace; }
  int64_t DriveClusterSize() override { return 512; }
  AnsiString DriveVolumeLabel() override { return label; }
  bool SetDriveVolumeLabel(const AnsiString& l) override {
    labelsWritten.push_back(l);
    return true;
  }
  bool DriveIsRemovable() override { return true; }
};

TEST_F(ZipWrite, SpannedSetAsksForDisksLabelsThemAndReadsBack) {
  std::string big;
  for (int i = 0; i < 3000; ++i) big += std::to_string(i * 104729 % 99991) + ";";
  WriteText(Src("big.txt"), big);
  WriteText(Src("small.txt"), "small");
  TSmallDiskKit k;
  Backup(k, Path("disk.zip"));
  k.SetPackLevel(1);
  k.SetMultiMode(mmSpan);
  k.MultiZipInfo()->SetSaveZipInfoOnFirstDisk(true);
  std::vector<int> asked, prepared;
  k.OnGetNextDisk = [&](TObject*, int n, AnsiString& name) {
    asked.push_back(n);
    name = Path("disk" + std::to_string(n) + ".zip");
  };
  k.OnPrepareNextDisk = [&](TObject*, int n) { prepared.push_back(n); };
  k.FilesList()->Add("*.*");
  ASSERT_EQ(k.ZipFiles(), 2);
  int disks = k.NumberOfDisks();
  ASSERT_GE(disks, 3);
  EXPECT_EQ(prepared.size(), static_cast<size_t>(disks));
  ASSERT_EQ(k.labelsWritten.size(), static_cast<size_t>(disks));
  EXPECT_EQ(k.labelsWritten[0], "PKBACK# 001");
  // The directory copy lies beside the first disk.
  EXPECT_TRUE(Exists(Path("disk1.zfc")));

  // Reading with label checks: a wrong disk is asked for again.
  TSmallDiskKit r;
  r.SetDoProcessMessages(false);
  r.SetMultiMode(mmSpan);
  r.SetZipName(Path("disk" + std::to_string(disks) + ".zip"));
  std::map<int, int> readAsked;
  r.OnGetNextDisk = [&](TObject*, int n, AnsiString& name) {
    // The first time a disk is asked for, another disk is still in the drive.
    int shown = ++readAsked[n] == 1 ? n + 1 : n;
    r.label = "PKBACK# " + std::string(shown < 10 ? "00" : "0") + std::to_string(shown);
    name = Path("disk" + std::to_string(n) + ".zip");
  };
  std::map<std::string, Bytes> got = ReadBack(r, Path("out"));
  EXPECT_EQ(got["big.txt"], ReadAll(Src("big.txt")));
  EXPECT_EQ(got["small.txt"], ReadAll(Src("small.txt")));
  EXPECT_GE(readAsked[1], 2);

  // A cancelled disk request ends the run.
  TSmallDiskKit c;
  Backup(c, Path("cancel.zip"));
  c.SetMultiMode(mmSpan);
  c.OnGetNextDisk = [](TObject*, int, AnsiString& name) { name.clear(); };
  c.FilesList()->Add("*.*");
  EXPECT_THROW(c.ZipFiles(), EUserCanceled);
}

}  // namespace

// ---- Packing several files at once -------------------------------------------------------

namespace {

// Restores the automatic choice of packing threads at the end of a test.
struct PackThreadsGuard {
  ~PackThreadsGuard() { SetZipPackThreads(0); }
};

// Every event of a zip run, in order, with its arguments.
struct EventTrace {
  std::vector<std::string> lines;
  void Attach(TZipKit& k) {
    auto add = [this](const std::string& s) { lines.push_back(s); };
    k.OnStartZipInfo = [add](TObject*, int n, int64_t total, TEndCentral&, bool&) {
      add("info " + std::to_string(n) + " " + std::to_string(total));
    };
    k.OnStartZip = [add](TObject*, const AnsiString& f, TZipHeaderInfo& h, bool&) {
      add("start " + ExtractFileName(f) + " " + std::to_string(h.DosDateTime) + " " +
          std::to_string(h.GetUncompressedSize()));
    };
    k.OnFilePercentDone = [add](TObject*, int p) { add("file% " + std::to_string(p)); };
    k.OnTotalPercentDone = [add](TObject*, int p) { add("total% " + std::to_string(p)); };
    k.OnEndZip = [add](TObject*, const AnsiString& f, int64_t u, int64_t c, int64_t at) {
      add("end " + ExtractFileName(f) + " " + std::to_string(u) + " " + std::to_string(c) + " " + std::to_string(at));
    };
    k.OnNoSuchFile = [add](TObject*, const AnsiString& f) { add("nosuch " + ExtractFileName(f)); };
    k.OnSkippingFile = [add](TObject*, TSkipReason r, const AnsiString& f, int, bool&) {
      add("skip " + std::to_string(static_cast<int>(r)) + " " + ExtractFileName(f));
    };
    k.OnZipComplete = [add](TObject*, int n) { add("complete " + std::to_string(n)); };
  }
};

// Text that deflates well but not trivially, and bytes that do not.
std::string SomeText(size_t n, unsigned seed) {
  static const char* words[] = {"Jansen ", "geboren ", "te ", "Leiden ", "akte ", "1852 ", "Pieter\r\n", "doop "};
  std::string s;
  unsigned x = seed;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += words[(x >> 16) % 8];
  }
  s.resize(n);
  return s;
}
std::string SomeBytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return s;
}

}  // namespace

// The archive and every event of a run packed on worker threads are those
// of the same run packed file by file: same bytes, same order, also when a
// file vanishes while others are being packed and when files are stored
// without compression.
TEST_F(ZipWrite, PackingAheadGivesTheArchiveAndEventsOfTheOneThreadPath) {
  PackThreadsGuard restore;
  // Sizes around the block sizes (32 KB stored, 64 KB deflate input), an
  // empty file, a file of several megabytes, pictures stored as they are.
  const size_t sizes[] = {0, 1, 200, 32767, 32768, 32769, 65535, 65536, 70000, 131071, 300000, 3000000};
  int n = 0;
  for (size_t size : sizes) {
    WriteText(Src("t" + std::to_string(n) + ".txt"), SomeText(size, static_cast<unsigned>(n)));
    WriteText(Src("sub\\b" + std::to_string(n) + ".dat"), SomeBytes(size / 3, static_cast<unsigned>(n) + 100));
    ++n;
  }
  WriteText(Src("sub\\foto.jpg"), SomeBytes(90000, 7));
  CreateDirectoryA(Src("leeg").c_str(), nullptr);
  for (int level : {0, 6, 9}) {
    SCOPED_TRACE(level);
    std::map<int, Bytes> archives;
    std::map<int, std::vector<std::string>> traces;
    for (int threads : {1, 4}) {
      SetZipPackThreads(threads);
      std::string zip = Path("p" + std::to_string(level) + "_" + std::to_string(threads) + ".zip");
      TZipKit k;
      Backup(k, zip);
      k.SetPackLevel(level);
      k.SetAddDirEntriesOnRecurse(true);
      k.NoCompressList()->Add("*.jpg");
      EventTrace trace;
      trace.Attach(k);
      // One file disappears while the run is under way: the last of the
      // list, which a worker may well have packed already.
      AnsiString last, moved;
      auto info = k.OnStartZipInfo;
      k.OnStartZipInfo = [&](TObject* s, int count, int64_t total, TEndCentral& e, bool& stop) {
        info(s, count, total, e, stop);
        last = k.FilesList()->Get(k.FilesList()->Count() - 1);
      };
      auto end = k.OnEndZip;
      k.OnEndZip = [&](TObject* s, const AnsiString& f, int64_t u, int64_t c, int64_t at) {
        end(s, f, u, c, at);
        if (!last.empty() && !SameText(f, last)) {
          // A fetcher thread may be reading the file ahead at this moment,
          // and Windows moves no file that is open: the move waits for it.
          bool aside = false;
          for (const DWORD start = ::GetTickCount(); !aside && ::GetTickCount() - start < 10000; Sleep(5))
            aside = MoveFileA(last.c_str(), Path("aside").c_str()) != FALSE;
          ASSERT_TRUE(aside);
          moved = last;
          last.clear();
        }
      };
      k.FilesList()->Add("*.*");
      k.ZipFiles();
      // Back for the next run, with its date.
      ASSERT_FALSE(moved.empty());
      ASSERT_TRUE(MoveFileA(Path("aside").c_str(), moved.c_str()));
      archives[threads] = ReadAll(zip);
      traces[threads] = trace.lines;
    }
    ASSERT_FALSE(archives[1].empty());
    EXPECT_TRUE(archives[1] == archives[4]) << "the archives differ";
    EXPECT_EQ(traces[1], traces[4]);
    EXPECT_EQ(std::count_if(traces[1].begin(), traces[1].end(), [](auto& s) { return s.rfind("nosuch ", 0) == 0; }),
              1);
  }
}

// Large files at the end of a long list are packed first, ahead of their
// turn: the archive and the events stay those of the one-thread path, also
// when the handler skips one of them (its packing is thrown away) and when
// one is stored as it is.
TEST_F(ZipWrite, LargeFilesPackedAheadOfTheirTurnKeepTheOneThreadArchive) {
  PackThreadsGuard restore;
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) {
    lines.push_back(Src("klein" + std::to_string(i) + ".txt"));
    WriteText(lines.back(), SomeText(500 + static_cast<size_t>(i) * 700, static_cast<unsigned>(i)));
  }
  const std::pair<std::string, std::string> large[] = {{"groot1.txt", SomeText(2500000, 1)},
                                                       {"groot2.dat", SomeBytes(1800000, 2)},
                                                       {"groot3.jpg", SomeBytes(1500000, 3)},
                                                       {"groot4.txt", SomeText(3100000, 4)}};
  for (const auto& [name, data] : large) {
    lines.push_back(Src(name));
    WriteText(lines.back(), data);
  }
  std::map<int, Bytes> archives;
  std::map<int, std::vector<std::string>> traces;
  for (int threads : {1, 4}) {
    SetZipPackThreads(threads);
    std::string zip = Path("groot" + std::to_string(threads) + ".zip");
    TZipKit k;
    Backup(k, zip);
    k.SetPackLevel(6);
    k.NoCompressList()->Add("*.jpg");
    EventTrace trace;
    trace.Attach(k);
    auto start = k.OnStartZip;
    k.OnStartZip = [&](TObject* s, const AnsiString& f, TZipHeaderInfo& h, bool& skip) {
      start(s, f, h, skip);
      skip = ExtractFileName(f) == "groot2.dat";
    };
    for (const std::string& line : lines) k.FilesList()->Add(line);
    EXPECT_EQ(k.ZipFiles(), 43);
    archives[threads] = ReadAll(zip);
    traces[threads] = trace.lines;
  }
  ASSERT_FALSE(archives[1].empty());
  EXPECT_TRUE(archives[1] == archives[4]) << "the archives differ";
  EXPECT_EQ(traces[1], traces[4]);
  // Entries in list order, the skipped one left out.
  TZipKit k;
  k.SetZipName(Path("groot4.zip"));
  k.ReadDirectory();
  ASSERT_EQ(k.EntryCount(), 43);
  EXPECT_EQ(std::string(k.GetEntryName(39)), "klein39.txt");
  EXPECT_EQ(std::string(k.GetEntryName(40)), "groot1.txt");
  EXPECT_EQ(std::string(k.GetEntryName(41)), "groot3.jpg");
  EXPECT_EQ(std::string(k.GetEntryName(42)), "groot4.txt");
}

namespace {

// Files around the size from which a file is deflated in blocks, and around
// the blocks' edges: empty, just under, at and just over that size, whole
// blocks (the stream then ends with an empty block), several blocks and a
// byte, random bytes that do not deflate and bytes that deflate to almost
// nothing. Written into dir; returns the names.
std::vector<std::string> WriteSplitCases(const std::string& dir) {
  const size_t from = static_cast<size_t>(kSplitFrom), block = kSplitBlock;
  const std::pair<std::string, std::string> cases[] = {
      {"leeg.txt", ""},
      {"onder.txt", SomeText(from - 1, 1)},
      {"precies.txt", SomeText(from, 2)},
      {"erboven.txt", SomeText(from + 1, 3)},
      {"blokken.txt", SomeText(8 * block, 4)},
      {"blokken_plus_een.txt", SomeText(9 * block + 1, 5)},
      {"blokken_min_een.txt", SomeText(7 * block - 1, 6)},
      {"willekeurig.bin", SomeBytes(5 * block + 12345, 7)},
      {"eentonig.txt", std::string(6 * block + 777, 'A')},
  };
  std::vector<std::string> names;
  for (const auto& [name, data] : cases) {
    WriteText(dir + "\\" + name, data);
    names.push_back(name);
  }
  return names;
}

}  // namespace

// A large file is deflated in blocks on several threads: the archive and the
// events are those of the one-thread path at every level, and every file
// reads back as it was.
TEST_F(ZipWrite, LargeFilesDeflatedInBlocksGiveTheOneThreadArchive) {
  PackThreadsGuard restore;
  const std::vector<std::string> names = WriteSplitCases(src_);
  // Small files beside them, so that the workers have other work as well.
  for (int i = 0; i < 12; ++i) WriteText(Src("sub\\klein" + std::to_string(i) + ".txt"), SomeText(3000 * i, i));
  for (int level : {1, 6, 9}) {
    SCOPED_TRACE(level);
    std::map<int, Bytes> archives;
    std::map<int, std::vector<std::string>> traces;
    for (int threads : {1, 3, 8}) {
      SetZipPackThreads(threads);
      std::string zip = Path("b" + std::to_string(level) + "_" + std::to_string(threads) + ".zip");
      TZipKit k;
      Backup(k, zip);
      k.SetPackLevel(level);
      EventTrace trace;
      trace.Attach(k);
      k.FilesList()->Add("*.*");
      EXPECT_EQ(k.ZipFiles(), static_cast<int>(names.size()) + 12);
      archives[threads] = ReadAll(zip);
      traces[threads] = trace.lines;
    }
    ASSERT_FALSE(archives[1].empty());
    EXPECT_TRUE(archives[1] == archives[3]) << "the archives differ (3 threads)";
    EXPECT_TRUE(archives[1] == archives[8]) << "the archives differ (8 threads)";
    EXPECT_EQ(traces[1], traces[3]);
    EXPECT_EQ(traces[1], traces[8]);
    TZipKit k;
    k.SetZipName(Path("b" + std::to_string(level) + "_8.zip"));
    k.ReadDirectory();
    std::map<std::string, Bytes> got = ReadBack(k, Path("out" + std::to_string(level)));
    for (const std::string& name : names) EXPECT_TRUE(got[name] == ReadAll(Src(name))) << name;
  }
}

// Large files deflated in blocks, packed on one and on eight threads, for
// the shell check: unzip and Python's zipfile extract them to their sources.
TEST(ZipWriteForShell, WritesLargeFilesInBlocksOnOneAndOnSeveralThreads) {
  std::string out = FullPath("written");
  std::string src = out + "\\blocks_src";
  CreateDirectoryA(out.c_str(), nullptr);
  CreateDirectoryA(src.c_str(), nullptr);
  const size_t count = WriteSplitCases(src).size();
  for (int threads : {1, 8}) {
    SetZipPackThreads(threads);
    std::string zip = out + "\\blocks" + std::to_string(threads) + ".zip";
    DeleteFileA(zip.c_str());
    TZipKit k;
    k.SetZipName(zip);
    k.SetRootDir(src);
    k.SetRelativePaths(true);
    k.SetDoProcessMessages(false);
    k.FilesList()->Add("*.*");
    EXPECT_EQ(k.ZipFiles(), static_cast<int>(count));
  }
  SetZipPackThreads(0);
}

// A failure in the middle of a run (here a handler's exception, as a full
// disk's failed write is one) ends it as on the one-thread path: the same
// events up to the failure, the exception, no archive left; the workers
// stop with it.
TEST_F(ZipWrite, FailureWhilePackingAheadEndsTheRunAsOnOneThread) {
  PackThreadsGuard restore;
  for (int i = 0; i < 30; ++i) WriteText(Src("f" + std::to_string(i) + ".txt"), SomeText(100000, i));
  std::map<int, std::vector<std::string>> traces;
  for (int threads : {1, 4}) {
    SetZipPackThreads(threads);
    std::string zip = Path("fail" + std::to_string(threads) + ".zip");
    TZipKit k;
    Backup(k, zip);
    EventTrace trace;
    trace.Attach(k);
    int ends = 0;
    auto end = k.OnEndZip;
    k.OnEndZip = [&](TObject* s, const AnsiString& f, int64_t u, int64_t c, int64_t at) {
      end(s, f, u, c, at);
      if (++ends == 5) throw ENotEnoughRoom("Not enough room to write archive");
    };
    k.FilesList()->Add("*.*");
    EXPECT_THROW(k.ZipFiles(), ENotEnoughRoom);
    EXPECT_FALSE(Exists(zip));
    EXPECT_EQ(k.FilesList()->Count(), 0);
    traces[threads] = trace.lines;
  }
  EXPECT_EQ(traces[1], traces[4]);
}

namespace {

// A kit whose reads of the files of one size fail from a given position on,
// as a file on a drive that goes away part way through it. Called on the
// worker threads as well: it keeps no state of its own.
class TFailingReadKit : public TZipKit {
 public:
  int64_t failSize = 0, failFrom = 0;

 protected:
  int64_t ReadSourceData(TStream& source, void* buffer, int64_t count) override {
    if (source.Size() == failSize && source.Position() + count > failFrom) throw EReadError("Stream read error");
    return TZipKit::ReadSourceData(source, buffer, count);
  }
};

}  // namespace

// A large file whose reading fails part way, and a block of it that the
// workers had read ahead: the run ends with the failure, after the progress
// events of every read made before it, the same as on one thread, and no
// archive is left.
TEST_F(ZipWrite, ReadFailurePartWayThroughALargeFileReportsTheReadsBeforeIt) {
  PackThreadsGuard restore;
  for (int i = 0; i < 6; ++i) WriteText(Src("klein" + std::to_string(i) + ".txt"), SomeText(20000 + 3000 * i, i));
  const size_t size = 9 * kSplitBlock + 1000;
  WriteText(Src("groot.txt"), SomeText(size, 9));
  // Failing from the second read of the sixth block: five blocks and one
  // read go before it.
  const int64_t failFrom = static_cast<int64_t>(5 * kSplitBlock + kSplitRead);
  std::map<int, std::vector<std::string>> traces;
  for (int threads : {1, 8}) {
    SetZipPackThreads(threads);
    std::string zip = Path("leesfout" + std::to_string(threads) + ".zip");
    TFailingReadKit k;
    k.failSize = static_cast<int64_t>(size);
    k.failFrom = failFrom;
    Backup(k, zip);
    EventTrace trace;
    trace.Attach(k);
    k.FilesList()->Add("*.*");
    EXPECT_THROW(k.ZipFiles(), EReadError);
    EXPECT_FALSE(Exists(zip));
    traces[threads] = trace.lines;
  }
  EXPECT_EQ(traces[1], traces[8]);
  // The file's own progress up to the failure: one step per read made.
  const std::vector<std::string>& t = traces[8];
  const auto start = std::find_if(t.begin(), t.end(), [](const std::string& s) { return s.rfind("start groot.txt", 0) == 0; });
  ASSERT_NE(start, t.end());
  EXPECT_EQ(std::count_if(start, t.end(), [](const std::string& s) { return s.rfind("file% ", 0) == 0; }),
            failFrom / static_cast<int64_t>(kSplitRead));
  const auto lastStep = std::find_if(t.rbegin(), t.rend(), [](const std::string& s) { return s.rfind("file% ", 0) == 0; });
  ASSERT_NE(lastStep, t.rend());
  EXPECT_EQ(*lastStep, "file% " + std::to_string(ZipPercentage(failFrom, static_cast<int64_t>(size))));
}

// Small files are read ahead into memory and packed from there; a small
// file whose reading fails part way ends the run as on one thread: the
// progress of every read made before the failure, then the failure, and no
// archive. Deflated files are read 65535 bytes at a time, stored ones
// 32 KB. The failing file comes last in a list of many others packed by
// two workers, so that it is read well ahead of its turn.
TEST_F(ZipWrite, ReadFailurePartWayThroughASmallFileReportsTheReadsBeforeIt) {
  PackThreadsGuard restore;
  std::vector<std::string> before;
  for (int i = 0; i < 60; ++i) {
    before.push_back(Src("a" + std::to_string(100 + i) + ".txt"));
    WriteText(before.back(), SomeText(30000 + 500 * i, i));
  }
  struct Case {
    const char* name;
    size_t size;
    int64_t failFrom;
    int readsBefore;
  };
  const Case cases[] = {
      {"z.txt", 200000, 0, 0},                 // the first read fails
      {"z.txt", 200000, 2 * 65535 + 5, 2},     // the third read fails
      {"z.txt", 200000, 200000, 3},            // the last, short read fails
      {"z.jpg", 100000, 2 * 32768, 2},         // stored: the third read fails
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.failFrom));
    WriteText(Src(c.name), SomeText(c.size, 77));
    std::map<int, std::vector<std::string>> traces;
    for (int threads : {1, 2}) {
      SetZipPackThreads(threads);
      std::string zip = Path("kleinfout" + std::to_string(threads) + ".zip");
      TFailingReadKit k;
      k.failSize = static_cast<int64_t>(c.size);
      k.failFrom = c.failFrom;
      Backup(k, zip);
      k.NoCompressList()->Add("*.jpg");
      EventTrace trace;
      trace.Attach(k);
      for (const std::string& f : before) k.FilesList()->Add(f);
      k.FilesList()->Add(Src(c.name));
      EXPECT_THROW(k.ZipFiles(), EReadError);
      EXPECT_FALSE(Exists(zip));
      traces[threads] = trace.lines;
    }
    EXPECT_EQ(traces[1], traces[2]);
    const std::vector<std::string>& t = traces[2];
    const std::string start = std::string("start ") + c.name;
    const auto at = std::find_if(t.begin(), t.end(), [&](const std::string& s) { return s.rfind(start, 0) == 0; });
    EXPECT_NE(at, t.end());
    if (at != t.end()) {
      EXPECT_EQ(std::count_if(at, t.end(), [](const std::string& s) { return s.rfind("file% ", 0) == 0; }),
                c.readsBefore);
    }
    DeleteFileA(Src(c.name).c_str());
  }
}
