/*
 * Runs the unzip kit end to end against ready-made and crafted archives, and checks the files on
 * disk, the returned counts and the events raised on the way. ZipTest supplies a scratch folder
 * and answers message boxes, so no run waits for a person; Recorder turns the kit's events into
 * text lines in order of arrival. A test sets archive, target, modes and handlers on a TUnZipKit
 * first, then reads the directory or extracts. The old compression methods are checked by encoding
 * known bytes and letting the kit restore them. The closing tests call the wildcard matcher,
 * object list, date repair, file move and folder search directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "ZipFiles.h"
#include "ZipTestKit.h"
#include "framework/base/Seams.h"
#include "tests/common/TempTree.h"
#include "zip/UnZipKit.h"
#include "zip/ZipDecoders.h"

using namespace kelnor;
using ztest::Bytes;

namespace {

using ztest::Exists;
using ztest::ReadAll;
using ztest::WriteAll;

// The path is relative, so the tests must be started from the folder that holds "fixtures".
std::string Fixtures() { return "fixtures\\"; }

// A fresh scratch folder per test.
class ZipTest : public ::testing::Test {
 protected:
  // The process id keeps test programs that run side by side apart, the static counter the tests
  // within one process. No separator goes behind the temp path, because GetTempPathA returns it
  // with a closing backslash.
  void SetUp() override {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    static int counter = 0;
    dir_ = std::string(tmp) + "kelnor_zip_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
    CreateDirectoryA(dir_.c_str(), nullptr);
    // Answers No to whatever is asked and keeps the text as "caption|text" for a test to examine.
    // The lambda holds `this`, so it may be called only while the fixture lives.
    Seams().MessageBox = [this](HWND, const AnsiString& text, const AnsiString& caption, UINT) {
      messages_.push_back(caption + "|" + text);
      return IDNO;
    };
  }
  // googletest calls this after a failed assertion in the test body as well, so the folder is
  // removed then too.
  void TearDown() override { RemoveTree(dir_); }
  // The qualified name matters: a plain RemoveTree here would find this member and call itself
  // without end.
  static void RemoveTree(const std::string& d) { kelnor::test::RemoveTree(IncludeTrailingPathDelimiter(d)); }
  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  std::string MakeZip(const std::string& name, const std::vector<ztest::Entry>& entries) {
    WriteAll(Path(name), ztest::BuildZip(entries));
    return Path(name);
  }

  // Being the first of these members, it is constructed before SetUp replaces the message box, and
  // destroyed after the other two.
  TSeamGuard seams_;
  std::string dir_;
  std::vector<std::string> messages_;
};

// The handlers hold a pointer to this object, so it must stay in place while the kit can still
// raise events. Attaching a second Recorder to the same kit takes the place of the first one's
// handlers.
struct Recorder {
  std::vector<std::string> log;
  void Attach(TUnZipKit& k) {
    // The bool passed by reference is left as it came, here and in the skip handler, so recording
    // does not alter the run.
    k.OnStartUnZipInfo = [this](TObject*, int n, int64_t total, bool&) {
      log.push_back("info " + std::to_string(n) + " " + std::to_string(total));
    };
    // Keeps the bare file name, so the line does not depend on the scratch folder of this run.
    k.OnEndUnZip = [this](TObject*, int, const AnsiString& f) { log.push_back("end " + ExtractFileName(f)); };
    k.OnSkippingFile = [this](TObject*, TSkipReason r, const AnsiString& f, int, bool&) {
      log.push_back("skip " + std::to_string(static_cast<int>(r)) + " " + f);
    };
    k.OnBadCRC = [this](TObject*, uint32_t, uint32_t, int) { log.push_back("badcrc"); };
    k.OnUnZipComplete = [this](TObject*, int n) { log.push_back("complete " + std::to_string(n)); };
  }
  int Count(const std::string& prefix) const {
    int c = 0;
    // The prefix is compared as text from the start of the line: "skip" counts skips for whatever
    // reason, "skip 3" those whose reason number begins with 3.
    for (auto& s : log)
      if (s.rfind(prefix, 0) == 0) ++c;
    return c;
  }
};

// ---- Archives made by the Linux zip tool ------------------------------------------

struct FixtureCase {
  const char* archive;
  // When the first character is the terminator, the test installs no password handler and does not
  // check how often one was asked for.
  const char* password;
};

class FixtureExtract : public ZipTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(FixtureExtract, ExtractsEveryEntryByteForByte) {
  FixtureCase c = GetParam();
  TUnZipKit kit;
  kit.SetZipName(Fixtures() + c.archive);
  kit.SetDestDir(Path("out"));
  kit.SetRecreateDirs(true);
  kit.SetDoAll(true);
  kit.SetOverwriteMode(Always);
  int asked = 0;
  if (*c.password)
    kit.OnBadPassword = [&](TObject*, int, AnsiString& pw) {
      ++asked;
      pw = c.password;
    };
  Recorder rec;
  rec.Attach(kit);
  int n = kit.ExtractFiles();
  // The count is of files; the folders are made on the way.
  int files = 0;
  // The entries are still loaded after the run. A folder entry has an empty file name and adds 0,
  // so the sum can be compared with the count ExtractFiles returned.
  for (int i = 0; i < kit.EntryCount(); ++i) files += kit.GetEntry(i)->FileName().empty() ? 0 : 1;
  EXPECT_EQ(n, files);
  EXPECT_EQ(rec.Count("skip"), 0);
  EXPECT_EQ(rec.Count("badcrc"), 0);
  if (*c.password) {
    EXPECT_EQ(asked, 1);  // the password, once given, serves every entry
  }
  for (const char* f : {"text.txt", "random.bin", "empty.txt", "sub\\notes.txt", "sub\\deeper\\deep.dat"}) {
    std::string src = Fixtures() + "src\\" + f, out = Path("out\\") + f;
    bool inTwoFileArchive = std::string(f) == "text.txt" || std::string(f) == "empty.txt";
    // This archive holds just the two files named above, so the other three have no output to
    // compare.
    if (std::string(c.archive) == "encstored.zip" && !inTwoFileArchive) continue;
    // Ends the test at the first file that is missing, before its contents are read.
    ASSERT_TRUE(Exists(out)) << f;
    EXPECT_EQ(ReadAll(src), ReadAll(out)) << f;
  }
  if (std::string(c.archive) != "encstored.zip") {
    EXPECT_TRUE(ZipDirExists(Path("out\\emptydir")));
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, FixtureExtract,
                         ::testing::Values(FixtureCase{"stored.zip", ""}, FixtureCase{"deflate1.zip", ""},
                                           FixtureCase{"deflate6.zip", ""}, FixtureCase{"deflate9.zip", ""},
                                           FixtureCase{"zip64.zip", ""}, FixtureCase{"encrypted.zip", "geheim"},
                                           FixtureCase{"encstored.zip", "geheim"}));

TEST_F(ZipTest, ListsToolArchiveWithFoldersAndSizes) {
  TUnZipKit kit;
  kit.SetZipName(Fixtures() + "deflate9.zip");
  kit.ReadDirectory();
  ASSERT_EQ(kit.EntryCount(), 8);
  bool sawDeep = false;
  for (int i = 0; i < kit.EntryCount(); ++i) {
    if (kit.GetEntryName(i) == "deep.dat") {
      sawDeep = true;
      // The folder is handed out apart from the file name, with backslashes and a closing one.
      EXPECT_EQ(kit.GetEntryPath(i), "sub\\deeper\\");
      EXPECT_EQ(kit.GetEntryUnpackedSize(i), 256 * 300);
    }
  }
  EXPECT_TRUE(sawDeep);
  try {
    // One past the end: with 8 entries the valid indexes are 0 to 7. The message must name the
    // index that was asked for.
    kit.GetEntryName(kit.EntryCount());
    FAIL();
  } catch (EListError& e) {
    EXPECT_EQ(e.Message(), "Index 8 is out of range");
  }
}

TEST_F(ZipTest, WrongPasswordSkipsAndLeavesNoFile) {
  TUnZipKit kit;
  kit.SetZipName(Fixtures() + "encstored.zip");
  kit.SetDestDir(Path("out"));
  kit.SetDoAll(true);
  int asked = 0;
  // The first question gets a wrong word; later ones hand the password back unchanged. The kit
  // must then give the entries up instead of asking on forever.
  kit.OnBadPassword = [&](TObject*, int, AnsiString& pw) { pw = ++asked == 1 ? "fout" : pw; };
  Recorder rec;
  rec.Attach(kit);
  EXPECT_EQ(kit.ExtractFiles(), 0);
  EXPECT_EQ(rec.Count("skip 0"), 2);  // srBadPassword for both entries
  EXPECT_FALSE(Exists(Path("out\\text.txt")));
}

// ---- Listing and sorting ------------------------------------------------------------

TEST_F(ZipTest, SortModesOrderTheView) {
  // Packs a date the DOS way: years since 1980 from bit 25, the month from bit 21, the day from
  // bit 16. The time bits stay zero, so entries of one day compare equal.
  auto dos = [](int y, int mo, int d) { return static_cast<uint32_t>(((y - 1980) << 25) | (mo << 21) | (d << 16)); };
  auto e = [&](const char* name, size_t size, uint32_t date, size_t packed) {
    ztest::Entry x = ztest::Stored(name, Bytes(size, 'x'));
    x.dosTime = date;
    // Cuts only the stored bytes; the uncompressed size keeps its value. "a/Alpha.txt" thus lists
    // 300 bytes packed into 30.
    x.data.resize(packed, 'x');  // the sizes only matter for sorting here
    return x;
  };
  std::string zip = MakeZip("s.zip", {e("b/zeta.txt", 10, dos(2020, 1, 1), 10), e("a/Alpha.txt", 300, dos(2022, 5, 5), 30),
                                      e("c/beta.txt", 50, dos(2021, 3, 3), 40), e("mid.txt", 300, dos(2022, 5, 5), 300)});
  // ByName compares the whole stored name, so "a/Alpha.txt" leads and "mid.txt" ends; by folder,
  // "mid.txt" leads because its folder is empty. Dates and sizes run from high to low. ByRate does
  // so on packed over unpacked size: zeta 10/10 and mid 300/300 tie in archive order, then beta
  // 40/50 and Alpha 30/300.
  struct Case {
    TZipSortMode mode;
    std::vector<std::string> names;
  } cases[] = {
      {ByNone, {"zeta.txt", "Alpha.txt", "beta.txt", "mid.txt"}},
      {ByName, {"Alpha.txt", "zeta.txt", "beta.txt", "mid.txt"}},
      {ByFileName, {"Alpha.txt", "beta.txt", "mid.txt", "zeta.txt"}},
      {ByDirectoryName, {"mid.txt", "Alpha.txt", "zeta.txt", "beta.txt"}},
      {ByDate, {"Alpha.txt", "mid.txt", "beta.txt", "zeta.txt"}},  // equal dates keep archive order
      {ByCompressedSize, {"mid.txt", "beta.txt", "Alpha.txt", "zeta.txt"}},
      {ByUnCompressedSize, {"Alpha.txt", "mid.txt", "beta.txt", "zeta.txt"}},
      {ByRate, {"zeta.txt", "mid.txt", "beta.txt", "Alpha.txt"}},
  };
  for (const Case& c : cases) {
    TUnZipKit kit;
    kit.SetZipName(zip);
    kit.SetSortMode(c.mode);
    kit.ReadDirectory();
    std::vector<std::string> got;
    for (int i = 0; i < kit.EntryCount(); ++i) got.push_back(kit.GetEntryName(i));
    EXPECT_EQ(got, c.names) << "mode " << c.mode;
  }
  // Changing the mode alone does not reorder until the next read.
  TUnZipKit kit;
  kit.SetZipName(zip);
  kit.ReadDirectory();
  kit.SetSortMode(ByFileName);
  EXPECT_EQ(kit.GetEntryName(0), "zeta.txt");
}

TEST_F(ZipTest, DirectoryErrorsReachTheCaller) {
  struct Case {
    std::string file;
    const char* kind;
  } cases[] = {{Fixtures() + "notazip.zip", "notzip"}, {Fixtures() + "truncated.zip", "incomplete"}};
  for (const Case& c : cases) {
    TUnZipKit kit;
    kit.SetZipName(c.file);
    try {
      // Each catch below compares the case's kind with its own, so the wrong one of the two
      // exceptions fails as well. An exception of an unrelated type leaves the loop and fails the
      // test.
      kit.ReadDirectory();
      // ADD_FAILURE records the failure without leaving the test, so the next archive is still
      // tried.
      ADD_FAILURE() << c.file << " read as an archive";
    } catch (ENotAZipFile& e) {
      EXPECT_STREQ(c.kind, "notzip");
      EXPECT_EQ(e.Message(), "Not a valid zip file!");
    } catch (EIncompleteZip& e) {
      EXPECT_STREQ(c.kind, "incomplete");
      EXPECT_EQ(e.Message(), "Incomplete Zip File");
    }
    // A refused archive must leave no half-read list behind.
    EXPECT_EQ(kit.EntryCount(), 0);
  }
  // A short file with no end record is no archive either; an empty file is
  // an archive without entries.
  WriteAll(Path("short.zip"), Bytes(10, 'P'));
  WriteAll(Path("empty.zip"), Bytes());
  TUnZipKit kit;
  kit.SetZipName(Path("short.zip"));
  EXPECT_THROW(kit.ReadDirectory(), ENotAZipFile);
  TUnZipKit empty;
  empty.SetZipName(Path("empty.zip"));
  EXPECT_NO_THROW(empty.ReadDirectory());
  EXPECT_EQ(empty.EntryCount(), 0);
}

TEST_F(ZipTest, AssumeBadRecoversEntriesFromLocalHeaders) {
  TUnZipKit kit;
  kit.SetZipName(Fixtures() + "truncated.zip");
  // With the mode left at its default, DirectoryErrorsReachTheCaller expects this same archive to
  // raise EIncompleteZip; this mode must give a list instead.
  kit.SetIncompleteZipMode(izAssumeBad);
  kit.ReadDirectory();
  // A lower bound is enough here, and ASSERT keeps the index 0 below from being used on an empty
  // list.
  ASSERT_GE(kit.EntryCount(), 2);
  EXPECT_EQ(kit.GetEntryPath(0), "emptydir\\");
}

TEST_F(ZipTest, IncompleteHandlerIsAskedUntilItChangesTheMode) {
  TUnZipKit kit;
  kit.SetZipName(Fixtures() + "truncated.zip");
  int calls = 0;
  // The first two calls leave the mode as it is, so the kit has to ask again. The third picks "not
  // a zip", which must end the reading with ENotAZipFile.
  kit.OnInCompleteZip = [&](TObject*, TIncompleteZipMode& m) {
    if (++calls == 3) m = izAssumeNotAZip;
  };
  EXPECT_THROW(kit.ReadDirectory(), ENotAZipFile);
  EXPECT_EQ(calls, 3);
}

// ---- Selection, events and overwrite rules ----------------------------------------

TEST_F(ZipTest, PatternsChooseEntriesAndFilesListIsEmptiedAfterwards) {
  std::string zip = MakeZip("p.zip", {ztest::Stored("DOCS/READ.TXT", ztest::ToBytes("a")),
                                      ztest::Stored("pic.jpg", ztest::ToBytes("b")),
                                      ztest::Stored("x/y/notes.txt", ztest::ToBytes("c"))});
  TUnZipKit kit;
  kit.SetZipName(zip);
  kit.SetDestDir(Path("out"));
  // The pattern has to match on the file name without regard to case or folder: "DOCS/READ.TXT"
  // and "x/y/notes.txt" both count. Folders are not recreated, so both land directly in "out".
  kit.FilesList()->Add("*.txt");
  Recorder rec;
  rec.Attach(kit);
  EXPECT_EQ(kit.ExtractFiles(), 2);
  EXPECT_EQ(rec.log.front(), "info 2 2");
  EXPECT_EQ(rec.log.back(), "complete 2");
  EXPECT_TRUE(Exists(Path("out\\READ.TXT")));
  EXPECT_TRUE(Exists(Path("out\\notes.txt")));
  EXPECT_FALSE(Exists(Path("out\\pic.jpg")));
  EXPECT_EQ(kit.FilesList()->Count(), 0);

  Recorder none;
  none.Attach(kit);
  // The first run emptied the list and DoAll is off, so nothing is chosen. The opening and closing
  // events must come all the same, both with zero.
  EXPECT_EQ(kit.ExtractFiles(), 0);
  EXPECT_EQ(none.log, (std::vector<std::string>{"info 0 0", "complete 0"}));
}

// The entries of a large listing are freed in slices with the window let
// to answer between them; the kit reads the archive again for its next
// use, also after a pump that stopped the freeing.
TEST_F(ZipTest, FreeEntriesPumpsBetweenSlicesAndTheKitReadsAgain) {
  std::vector<ztest::Entry> entries;
  for (int i = 0; i < 1000; ++i)
    entries.push_back(ztest::Stored("d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt",
                                    ztest::ToBytes("inhoud " + std::to_string(i))));
  const std::string zip = MakeZip("many.zip", entries);
  TUnZipKit kit;
  kit.SetDoProcessMessages(false);
  kit.SetZipName(zip);
  kit.SetSortMode(ByName);  // a second order of the same entries
  kit.ReadDirectory();
  ASSERT_EQ(kit.EntryCount(), 1000);
  int pumps = 0;
  // The hook must be called even though message processing was switched off above.
  kit.PumpHook = [&] { ++pumps; };
  kit.FreeEntries();
  EXPECT_EQ(kit.EntryCount(), 0);
  EXPECT_ANY_THROW(kit.GetEntry(0));
  // A lower bound, so that the size of a slice can change without breaking the test.
  EXPECT_GE(pumps, 3);

  kit.SetDestDir(Path("out"));
  kit.SetRecreateDirs(true);
  kit.SetDoAll(true);
  // No ReadDirectory comes before this call: the kit has to notice that its entries are gone and
  // load them itself. Entry 999 belongs in folder d9, as 999 / 100 is 9.
  EXPECT_EQ(kit.ExtractFiles(), 1000);
  EXPECT_EQ(ReadAll(Path("out\\d9\\f999.txt")), ztest::ToBytes("inhoud 999"));

  kit.ReadDirectory();
  ASSERT_EQ(kit.EntryCount(), 1000);
  // Stops the freeing at its first pump. The exception must reach the caller, and the kit must
  // already count no entries by then, so that nobody can reach a half-freed list.
  kit.PumpHook = [] { throw EAbort("gestopt"); };
  EXPECT_THROW(kit.FreeEntries(), EAbort);
  EXPECT_EQ(kit.EntryCount(), 0);
  // Left in place, the hook would throw again at the next pump.
  kit.PumpHook = nullptr;
  kit.ReadDirectory();
  EXPECT_EQ(kit.EntryCount(), 1000);
  EXPECT_EQ(kit.GetEntryName(0), "f0.txt");
}

TEST_F(ZipTest, OverwriteModes) {
  ztest::Entry entry = ztest::Stored("f.txt", ztest::ToBytes("new"));
  std::string zip = MakeZip("o.zip", {entry});
  uint32_t entryDate = entry.dosTime;
  // The modes speak of the archived entry: ifNewer replaces a file that is older than the entry,
  // ifOlder one that is newer. With equal dates both keep the file. For Prompt the answer alone
  // decides.
  struct Case {
    TUZOverwriteMode mode;
    int fileAge;  // -1 older than the entry, 0 equal, 1 newer
    bool promptYes;
    bool replaced;
  } cases[] = {
      {Always, 0, false, true},  {Never, -1, false, false}, {ifNewer, 0, false, false}, {ifNewer, -1, false, true},
      {ifOlder, 1, false, true}, {ifOlder, 0, false, false}, {Prompt, 0, true, true},   {Prompt, 0, false, false},
  };
  for (const Case& c : cases) {
    // From the second case on the folder is already there; the call then fails and changes
    // nothing.
    CreateDirectoryA(Path("out").c_str(), nullptr);
    std::string target = Path("out\\f.txt");
    WriteAll(target, ztest::ToBytes("old"));
    uint32_t date = entryDate;
    // The year sits in the top bits, so one step at bit 25 turns 2020 into 2019, or into 2021
    // below, and leaves month, day and time alone.
    if (c.fileAge < 0) date -= 1u << 25;  // a year earlier
    if (c.fileAge > 0) date += 1u << 25;
    FileSetDate(target, static_cast<int32_t>(date));
    {
      HANDLE h = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      FILETIME lt, ft;
      // The high word holds the date, the low word the time. DOS times are local while SetFileTime
      // expects UTC, hence the second conversion.
      DosDateTimeToFileTime(static_cast<WORD>(date >> 16), static_cast<WORD>(date), &lt);
      LocalFileTimeToFileTime(&lt, &ft);
      SetFileTime(h, nullptr, nullptr, &ft);
      // The file was opened without sharing, so the handle must be closed before the kit can open
      // or replace the target.
      CloseHandle(h);
    }
    TUnZipKit kit;
    kit.SetZipName(zip);
    kit.SetDestDir(Path("out"));
    kit.SetDoAll(true);
    kit.SetOverwriteMode(c.mode);
    // Makes the count of boxes checked below apply to this case alone.
    messages_.clear();
    // Takes the place of the fixture's fixed No, so that a case can answer Yes.
    Seams().MessageBox = [&](HWND, const AnsiString& text, const AnsiString& caption, UINT) {
      messages_.push_back(caption + "|" + text);
      return c.promptYes ? IDYES : IDNO;
    };
    Recorder rec;
    rec.Attach(kit);
    kit.ExtractFiles();
    EXPECT_EQ(ReadAll(target), ztest::ToBytes(c.replaced ? "new" : "old")) << "mode " << c.mode << " age " << c.fileAge;
    if (!c.replaced) {
      EXPECT_EQ(rec.Count("skip 1"), 1);  // srNoOverwrite
    }
    if (c.mode == Prompt) {
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_[0], "File Exists Alert|Replace existing file f.txt?");
    }
  }
}

// ---- Unsafe names, damaged data, unknown methods -----------------------------------

TEST_F(ZipTest, EntriesThatClimbOutOfTheTargetAreRefused) {
  // The second name starts inside a folder but goes up twice after going down once, so it too ends
  // above the target. The leading slash and the drive letter must merely be dropped, which leaves
  // three files under "out".
  std::string zip = MakeZip("evil.zip", {ztest::Stored("../evil.txt", ztest::ToBytes("x")),
                                         ztest::Stored("a/../../evil2.txt", ztest::ToBytes("x")),
                                         ztest::Stored("/abs/inside.txt", ztest::ToBytes("y")),
                                         ztest::Stored("C:/data/drive.txt", ztest::ToBytes("z")),
                                         ztest::Stored("good/ok.txt", ztest::ToBytes("ok"))});
  TUnZipKit kit;
  kit.SetZipName(zip);
  kit.SetDestDir(Path("out"));
  kit.SetRecreateDirs(true);
  kit.SetDoAll(true);
  Recorder rec;
  rec.Attach(kit);
  EXPECT_EQ(kit.ExtractFiles(), 3);
  EXPECT_EQ(rec.Count("skip 3"), 2);  // srCreateError for the two climbing entries
  EXPECT_FALSE(Exists(Path("evil.txt")));
  EXPECT_FALSE(Exists(dir_ + "\\..\\evil2.txt"));
  EXPECT_TRUE(Exists(Path("out\\abs\\inside.txt")));
  EXPECT_TRUE(Exists(Path("out\\data\\drive.txt")));
  EXPECT_TRUE(Exists(Path("out\\good\\ok.txt")));

  // Without a target folder an absolute folder is refused outright.
  std::string abs = MakeZip("abs.zip", {ztest::Stored("/kelnor_zip_should_not_exist/x.txt", ztest::ToBytes("x"))});
  TUnZipKit kit2;
  kit2.SetZipName(abs);
  kit2.SetRecreateDirs(true);
  kit2.SetDoAll(true);
  Recorder rec2;
  rec2.Attach(kit2);
  EXPECT_EQ(kit2.ExtractFiles(), 0);
  EXPECT_EQ(rec2.Count("skip 3"), 1);
  EXPECT_FALSE(Exists("\\kelnor_zip_should_not_exist"));
}

// Data that run past the end of the file are a damaged entry: reported as
// one, with nothing of it left, and the run ends normally.
TEST_F(ZipTest, TruncatedDataRemovesThePartialFile) {
  ztest::Entry e = ztest::Stored("big.bin", Bytes(5000, 'q'));
  // Both sizes promise 200,000 bytes where 5,000 are stored, more than the whole file holds, so
  // the reading must hit the end of the file.
  e.size = 200000;
  e.claimedCompressed = 200000;  // the data run past the end of the file
  std::string zip = MakeZip("t.zip", {e});
  TUnZipKit kit;
  kit.SetZipName(zip);
  kit.SetDestDir(Path("out"));
  kit.SetDoAll(true);
  Recorder rec;
  rec.Attach(kit);
  EXPECT_EQ(kit.ExtractFiles(), 0);
  EXPECT_EQ(rec.Count("badcrc"), 1);
  EXPECT_FALSE(Exists(Path("out\\big.bin")));
}

TEST_F(ZipTest, UnknownMethodKeepsTheExistingFile) {
  ztest::Entry e = ztest::Stored("keep.txt", ztest::ToBytes("archived"));
  e.method = 99;
  // The second, readable entry shows that the run goes on after the skipped one; it accounts for
  // the count of 1.
  std::string zip = MakeZip("u.zip", {e, ztest::Stored("new.txt", ztest::ToBytes("n"))});
  CreateDirectoryA(Path("out").c_str(), nullptr);
  WriteAll(Path("out\\keep.txt"), ztest::ToBytes("precious"));
  TUnZipKit kit;
  kit.SetZipName(zip);
  kit.SetDestDir(Path("out"));
  kit.SetDoAll(true);
  // Overwriting is allowed here, so only the unsupported method can be what keeps the existing
  // file.
  kit.SetOverwriteMode(Always);
  Recorder rec;
  rec.Attach(kit);
  EXPECT_EQ(kit.ExtractFiles(), 1);
  EXPECT_EQ(ReadAll(Path("out\\keep.txt")), ztest::ToBytes("precious"));
  // Skipped for its method, not taken for a damaged entry; no box.
  EXPECT_EQ(rec.Count("badcrc"), 0);
  EXPECT_EQ(rec.Count("skip " + std::to_string(static_cast<int>(srUnsupportedMethod))), 1);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ZipTest, BadCrcDeletesTheOutput) {
  ztest::Entry e = ztest::Stored("bad.txt", ztest::ToBytes("content"));
  // Flips one bit of the recorded checksum and leaves the data intact, so only the comparison
  // after unpacking can reveal it.
  e.crc ^= 1;
  std::string zip = MakeZip("c.zip", {e});
  TUnZipKit kit;
  kit.SetZipName(zip);
  kit.SetDestDir(Path("out"));
  kit.SetDoAll(true);
  Recorder rec;
  rec.Attach(kit);
  EXPECT_EQ(kit.ExtractFiles(), 0);
  EXPECT_EQ(rec.Count("badcrc"), 1);
  EXPECT_FALSE(Exists(Path("out\\bad.txt")));
}

// ---- The old methods -----------------------------------------------------------------

Bytes TextData() {
  // The two numbers repeat every 37 and every 90 lines, together only after 3,330, so no two of
  // the 900 lines are equal though long parts of them are. The \x90 brings in a byte above 127.
  std::string s;
  for (int i = 0; i < 900; ++i)
    s += "Kwartierstaat " + std::to_string(i % 37) + ": Jansen, Pieter \x90 geboren " + std::to_string(1800 + i % 90) + "\r\n";
  return ztest::ToBytes(s);
}

Bytes RandomData(size_t n, unsigned seed, int range = 256) {
  // The standard fixes the sequence mt19937 gives for a seed, so a failing case can be repeated
  // exactly. A range of 5 yields only the bytes 0 to 4.
  std::mt19937 g(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(g() % range);
  return b;
}

// Method 1 is shrink, 2 to 5 are reduce with factors 1 to 4, and 6 is implode. For implode, flag
// value 2 selects the 8K window and 4 the literal tree, so 6 selects both.
struct LegacyCase {
  const char* label;
  uint16_t method;
  uint16_t flags;
  int param;  // shrink: clear interval; reduce: follower count; implode: flat trees
  int data;   // 0 text, 1 random, 2 few symbols
};

class LegacyMethods : public ZipTest, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(LegacyMethods, DecodersRoundTripTheEncoders) {
  LegacyCase c = GetParam();
  Bytes data = c.data == 0 ? TextData() : c.data == 1 ? RandomData(60000, 3) : RandomData(40000, 9, 5);
  // Filled in by hand because size and checksum must describe the original bytes, while the data
  // hold the encoded ones.
  ztest::Entry e;
  e.name = "data.bin";
  e.method = c.method;
  e.flags = c.flags;
  e.size = data.size();
  e.crc = ztest::Crc(data);
  if (c.method == 1)
    e.data = ztest::ShrinkEncode(data, c.param);
  else if (c.method <= 5)
    e.data = ztest::ReduceEncode(data, c.method - 1, c.param);
  else
    e.data = ztest::ImplodeEncode(data, (c.flags & 2) != 0, (c.flags & 4) != 0, c.param != 0);
  std::string zip = MakeZip("m.zip", {e});
  TUnZipKit kit;
  kit.SetZipName(zip);
  kit.SetDestDir(Path("out"));
  kit.SetDoAll(true);
  Recorder rec;
  rec.Attach(kit);
  // A count of 1 also means that the checksum matched, since a damaged entry is not counted.
  EXPECT_EQ(kit.ExtractFiles(), 1) << c.label;
  EXPECT_EQ(ReadAll(Path("out\\data.bin")), data) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Methods, LegacyMethods,
    ::testing::Values(LegacyCase{"shrink text", 1, 0, 0, 0}, LegacyCase{"shrink random (table fills)", 1, 0, 0, 1},
                      LegacyCase{"shrink frequent clears", 1, 0, 700, 0},
                      LegacyCase{"shrink few symbols", 1, 0, 300, 2},
                      LegacyCase{"reduce 1 text", 2, 0, 32, 0}, LegacyCase{"reduce 2 text", 3, 0, 8, 0},
                      LegacyCase{"reduce 3 random", 4, 0, 63, 1}, LegacyCase{"reduce 4 text", 5, 0, 1, 0},
                      LegacyCase{"reduce 4 few", 5, 0, 3, 2},
                      LegacyCase{"implode 4k two trees", 6, 0, 0, 0}, LegacyCase{"implode 8k two trees", 6, 2, 0, 0},
                      LegacyCase{"implode 4k literal tree", 6, 4, 0, 0},
                      LegacyCase{"implode 8k literal tree", 6, 6, 0, 0},
                      LegacyCase{"implode 8k literal random", 6, 6, 0, 1},
                      LegacyCase{"implode flat trees", 6, 6, 1, 2}, LegacyCase{"implode 4k random", 6, 0, 1, 1}));

// ---- Support units ---------------------------------------------------------------------

TEST(ZipSupport, WildcardMatcher) {
  // Letter case is ignored, "?" takes exactly one character, and "<...>" is a set that "!"
  // negates. In "*<0-9>" the set has to fit the last character, so "123" matches and "12a" does
  // not. The whole text must be used up: "a*b" fails on "ab c". A set without its closing ">" does
  // not match.
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"*.jpg", "photo.JPG", true}, {"a?c", "abbc", false},   {"a?c", "abc", true},    {"*<0-9>", "123", true},
      {"*<0-9>", "12a", false},     {"<!a-c>x", "dx", true},  {"<!a-c>x", "bx", false}, {"<a-c", "a", false},
      {"*", "", true},              {"*.*", "noext.", true},  {"a*b*c", "axxbyyc", true}, {"a*b", "ab c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST(ZipSupport, ListGrowthAndDosDates) {
  zipkit::TObjectList list(false);
  std::vector<int> caps;
  for (int i = 0; i < 30; ++i) {
    // Notes a capacity only when an add changes it. Thirty adds double it up to 16, then raise it
    // in steps of four or five until 34 holds them.
    int before = list.Capacity();
    list.Add(nullptr);
    if (list.Capacity() != before) caps.push_back(list.Capacity());
  }
  EXPECT_EQ(caps, (std::vector<int>{4, 8, 16, 20, 24, 29, 34}));
  // Day 0, month 13 reads as day 1, month 12 of the same year.
  uint32_t bad = ((2001u - 1980) << 25) | (13u << 21) | (0u << 16) | (25u << 11) | (61u << 5) | 31u;
  // The time fields are brought into range as well: hour 25 becomes 23, minute 61 becomes 59, and
  // the count of two-second steps goes from 31 to 29, that is 58 seconds.
  uint32_t fixed = NormalizeDosDateTime(bad);
  EXPECT_EQ(fixed, ((2001u - 1980) << 25) | (12u << 21) | (1u << 16) | (23u << 11) | (59u << 5) | 29u);
}

TEST_F(ZipTest, FailedRenameKeepsTheTargetAndDeepSearchesWork) {
  WriteAll(Path("target.txt"), ztest::ToBytes("original"));
  EXPECT_FALSE(ZipMoveSameDrive(Path("missing.txt"), Path("target.txt")));
  EXPECT_EQ(ReadAll(Path("target.txt")), ztest::ToBytes("original"));
  // The name with "$$$" behind it must not be left over once a move has failed.
  EXPECT_FALSE(Exists(Path("target.txt$$$")));
  WriteAll(Path("source.txt"), ztest::ToBytes("new"));
  // The target exists at this point, so the move has to replace it.
  EXPECT_TRUE(ZipMoveSameDrive(Path("source.txt"), Path("target.txt")));
  EXPECT_EQ(ReadAll(Path("target.txt")), ztest::ToBytes("new"));

  // Deeper than twenty nested folders.
  std::string d = Path("deep");
  CreateDirectoryA(d.c_str(), nullptr);
  // CreateDirectoryA makes one level per call, so the chain is built step by step. The short names
  // add only 90 characters in 25 levels, which leaves room below MAX_PATH.
  for (int i = 0; i < 25; ++i) {
    d += "\\l" + std::to_string(i);
    CreateDirectoryA(d.c_str(), nullptr);
  }
  WriteAll(d + "\\bottom.txt", ztest::ToBytes("b"));
  WriteAll(Path("deep\\noext"), ztest::ToBytes("n"));
  TDirSearch search(Path("deep"), faAnyFile & ~faHidden & ~faSysFile, true, "*.*");
  std::vector<std::string> found;
  // An empty string marks the end of the search. Folders are returned too, with a closing
  // backslash that tells them from files.
  for (AnsiString p = search.Next(); !p.empty(); p = search.Next()) found.push_back(p);
  EXPECT_NE(std::find(found.begin(), found.end(), d + "\\bottom.txt"), found.end());
  // The pattern "*.*" has to find a name without a dot as well.
  EXPECT_NE(std::find(found.begin(), found.end(), Path("deep\\noext")), found.end());
  // A folder comes before its own files.
  auto folder = std::find(found.begin(), found.end(), d + "\\");
  auto file = std::find(found.begin(), found.end(), d + "\\bottom.txt");
  // A folder that was not found would be end(), which is not less than the file's position, so
  // that case fails here too.
  EXPECT_LT(folder, file);
}

TEST_F(ZipTest, SearchFindsHiddenAndSystemFilesOnlyWhenTheMaskAsksForThem) {
  std::string d = Path("marked");
  CreateDirectoryA(d.c_str(), nullptr);
  CreateDirectoryA((d + "\\sub").c_str(), nullptr);
  WriteAll(d + "\\plain.txt", ztest::ToBytes("p"));
  WriteAll(d + "\\hidden.txt", ztest::ToBytes("h"));
  WriteAll(d + "\\sub\\system.txt", ztest::ToBytes("s"));
  SetFileAttributesA((d + "\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  // This file lies one level down, so the mask has to hold in subfolders as well as in the folder
  // where the search starts.
  SetFileAttributesA((d + "\\sub\\system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);
  struct Case {
    int mask;
    bool hidden, system;
  };
  const Case cases[] = {{faAnyFile & ~faHidden & ~faSysFile, false, false},
                        {faAnyFile & ~faSysFile, true, false},
                        {faAnyFile & ~faHidden, false, true},
                        {faAnyFile, true, true}};
  for (const Case& c : cases) {
    TDirSearch search(d, c.mask, true, "*.txt");
    std::vector<std::string> found;
    TSearchRec rec;
    for (AnsiString p = search.Next(&rec); !p.empty(); p = search.Next(&rec)) {
      found.push_back(p);
      if (p == d + "\\plain.txt") {
        // The record must describe the path just returned: "plain.txt" was written with a single
        // byte.
        EXPECT_EQ(rec.Size, 1);
      }
    }
    auto has = [&](const std::string& p) { return std::find(found.begin(), found.end(), p) != found.end(); };
    EXPECT_TRUE(has(d + "\\plain.txt")) << c.mask;
    // Folders are returned although their names do not fit "*.txt"; the pattern limits the files
    // only.
    EXPECT_TRUE(has(d + "\\sub\\")) << c.mask;
    // Compared with the expected flag, so a hidden file that turns up unasked fails just like one
    // that is missing.
    EXPECT_EQ(has(d + "\\hidden.txt"), c.hidden) << c.mask;
    EXPECT_EQ(has(d + "\\sub\\system.txt"), c.system) << c.mask;
  }
}

}  // namespace
