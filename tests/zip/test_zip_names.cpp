// Names: stored in UTF-8 (by flag bit 11 or the Unicode path field) or in a
// code page, read and restored under their real names; names outside the
// ANSI code page written in UTF-8 and told apart from their look-alikes;
// and the rewriting of a damaged entry comment, the side name of a moved
// file, a directory that cannot be read whole and methods the engine lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "ZipFiles.h"
#include "ZipTestKit.h"
#include "tests/common/TempTree.h"
#include "framework/base/Seams.h"
#include "zip/ZipKit.h"

using namespace kelnor;
using ztest::Bytes;

namespace {

class ZipNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    static int counter = 0;
    dir_ = WideString(tmp) + L"kelnor_names_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(++counter);
    // A folder of the same name left by an earlier run (process ids come
    // round again) would be in the way.
    kelnor::test::RemoveTreeWide(dir_);
    CreateDirectoryW(dir_.c_str(), nullptr);
    Seams().MessageBox = [this](HWND, const AnsiString& text, const AnsiString& caption, UINT) {
      messages_.push_back(caption + "|" + text);
      return IDOK;
    };
  }
  void TearDown() override { kelnor::test::RemoveTreeWide(dir_); }
  // A path in the scratch folder; its folder part is plain ASCII.
  WideString WPath(const WideString& name) const { return dir_ + L"\\" + name; }
  AnsiString APath(const WideString& name) const { return ZipNarrowName(WPath(name)); }
  // Extracts every entry of the archive into out, always overwriting, with
  // or without a skip handler; what the run reported.
  struct TSkipRun {
    int extracted = 0;
    int badCrc = 0;
    std::vector<int> reasons;  // the skip handler's, when there is one
  };
  TSkipRun ExtractReportingSkips(const WideString& archive, const WideString& out, bool handler) {
    messages_.clear();
    TSkipRun run;
    TUnZipKit kit;
    kit.SetZipName(APath(archive));
    kit.SetDestDir(ZipNarrowName(out));
    kit.SetDoAll(true);
    kit.SetOverwriteMode(Always);
    if (handler)
      kit.OnSkippingFile = [&](TObject*, TSkipReason r, const AnsiString&, int, bool&) {
        run.reasons.push_back(static_cast<int>(r));
      };
    kit.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int) { ++run.badCrc; };
    run.extracted = kit.ExtractFiles();
    return run;
  }

  TSeamGuard seams_;
  WideString dir_;
  std::vector<std::string> messages_;
};

void NamesWrite(const WideString& path, const std::string& bytes) {
  for (size_t p = path.find(L'\\', 3); p != WideString::npos; p = path.find(L'\\', p + 1))
    CreateDirectoryW(path.substr(0, p).c_str(), nullptr);
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD put = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(f);
}

// The file's bytes, or "<none>".
std::string NamesRead(const WideString& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "<none>";
  std::string bytes;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  CloseHandle(f);
  return bytes;
}

std::string NamesUtf8(const WideString& s) { return WideToUtf8(s); }

// The Unicode path field for a stored name: version 1, the stored name's
// CRC-32, the name in UTF-8.
Bytes UnicodeField(const std::string& stored, const std::string& utf8) {
  Bytes d = {0x75, 0x70, 0, 0, 1};
  const uint32_t crc = ztest::Crc(Bytes(stored.begin(), stored.end()));
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  d.insert(d.end(), utf8.begin(), utf8.end());
  const size_t len = d.size() - 4;
  d[2] = static_cast<uint8_t>(len);
  d[3] = static_cast<uint8_t>(len >> 8);
  return d;
}

}  // namespace

// Each way a name can be stored, read as its writer meant it, listed and
// restored under that name with the entry's bytes.
TEST_F(ZipNamesTest, NamesAreReadAsStoredAndRestoredUnderTheirRealNames) {
  const struct {
    const char* what;
    std::string stored;   // bytes of the stored name
    uint16_t flags;
    uint16_t madeBy;
    Bytes extra;
    const wchar_t* real;  // the name expected
    bool ansi;            // the code page holds it
  } cases[] = {
      {"UTF-8 by flag, in the code page", "caf\xC3\xA9.txt", 0x800, 0x0314, {}, L"caf\u00e9.txt", true},
      {"UTF-8 by flag, outside it", "\xC5\x81\xC3\xB3" "d\xC5\xBA.txt", 0x800, 0x0314, {}, L"\u0141\u00f3d\u017a.txt",
       false},
      {"UTF-8 by flag in a folder", "Gda\xC5\x84sk/akte.txt", 0x800, 0x0314, {}, L"Gda\u0144sk\\akte.txt", false},
      {"by the Unicode path field", "lodz.txt", 0, 0x0314,
       UnicodeField("lodz.txt", "\xC5\x81\xC3\xB3" "dz.txt"), L"\u0141\u00f3dz.txt", false},
      {"a stale Unicode path field", "stale.txt", 0, 0x0314, UnicodeField("other.txt", "\xCE\x96.txt"),
       L"stale.txt", true},
      {"a surrogate pair", "smile_\xF0\x9F\x98\x80.txt", 0x800, 0x0314, {}, L"smile_\U0001F600.txt", false},
      {"flagged bytes that are no UTF-8", "bad\xFF.txt", 0x800, 0x0B14, {}, L"bad\u00ff.txt", true},
      {"MS-DOS code page", "\x82t\x82.txt", 0, 0x0014, {}, L"\u00e9t\u00e9.txt", true},
      // Box-drawing characters of the OEM code page, which the ANSI one lacks.
      {"MS-DOS code page, outside the ANSI one", "rand_\xCE\xCD\xBB.txt", 0, 0x0014, {},
       L"rand_\u256C\u2550\u2557.txt", false},
      {"Unix, UTF-8 without flag", "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87.txt", 0, 0x031E, {},
       L"za\u017c\u00f3\u0142\u0107.txt", false},
      {"macOS, UTF-8 without flag", "caf\xC3\xA9_mac.txt", 0, 0x1314, {}, L"caf\u00e9_mac.txt", true},
      {"Unix, bytes that are no UTF-8", "oud\xE9.txt", 0, 0x031E, {}, L"oud\u00e9.txt", true},
      {"NTFS, UTF-8 bytes without flag", "nt\xC3\xA9.txt", 0, 0x0A14, {}, L"nt\u00c3\u00a9.txt", true},
  };
  std::vector<ztest::Entry> entries;
  for (const auto& c : cases) {
    ztest::Entry e = ztest::Stored(c.stored, ztest::ToBytes(std::string("inhoud: ") + c.what));
    e.flags = c.flags;
    e.madeBy = c.madeBy;
    e.centralExtra = c.extra;
    entries.push_back(e);
  }
  ztest::WriteAll(APath(L"names.zip"), ztest::BuildZip(entries));

  TUnZipKit kit;
  kit.SetZipName(APath(L"names.zip"));
  kit.ReadDirectory();
  ASSERT_EQ(kit.EntryCount(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const TZipHeaderInfo* h = kit.GetEntry(static_cast<int>(i));
    EXPECT_EQ(NamesUtf8(h->WideDirectory() + h->WideFileName()), NamesUtf8(cases[i].real));
    EXPECT_EQ(h->NameIsAnsi(), cases[i].ansi);
    // The ANSI form never borrows a look-alike: what the code page lacks is "?".
    if (!cases[i].ansi) {
      EXPECT_NE((h->Directory() + h->FileName()).find('?'), AnsiString::npos);
    }
  }
  kit.SetDestDir(APath(L"out"));
  kit.SetRecreateDirs(true);
  kit.SetDoAll(true);
  EXPECT_EQ(kit.ExtractFiles(), static_cast<int>(std::size(cases)));
  for (const auto& c : cases)
    EXPECT_EQ(NamesRead(WPath(L"out\\") + c.real), std::string("inhoud: ") + c.what) << c.what;
  EXPECT_TRUE(messages_.empty());

  // The same archive cut short by its end record, its entries found by
  // their local headers: each name is read as its directory record reads
  // it (the Unicode path field stands in the record alone).
  Bytes cut = ztest::BuildZip(entries);
  cut.resize(cut.size() - 22);
  ztest::WriteAll(APath(L"names_cut.zip"), cut);
  TUnZipKit scan;
  scan.SetZipName(APath(L"names_cut.zip"));
  scan.SetIncompleteZipMode(izAssumeBad);
  scan.ReadDirectory();
  ASSERT_EQ(scan.EntryCount(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const TZipHeaderInfo* h = scan.GetEntry(static_cast<int>(i));
    const WideString real = cases[i].extra.empty() ? WideString(cases[i].real) : AnsiToWide(cases[i].stored);
    EXPECT_EQ(NamesUtf8(h->WideDirectory() + h->WideFileName()), NamesUtf8(real));
  }
}

// Names whose ANSI forms look alike ("?" for what the code page lacks, or a
// letter that looks like another) are different entries: a line with the
// real name chooses one of them only, and each is made under its own name.
TEST_F(ZipNamesTest, LookAlikeNamesAreChosenAndMadeApart) {
  const WideString names[] = {L"\u0141\u00f3d\u017a.txt", L"L\u00f3dz.txt", L"\u0396\u03c9\u03ae.txt",
                              L"\u03a9\u03c9\u03c9.txt", L"\u0396\u03c9\u03ae\\in.txt", L"\u03a9\u03c9\u03c9\\in.txt"};
  std::vector<ztest::Entry> entries;
  for (const WideString& n : names) {
    WideString stored = n;
    std::replace(stored.begin(), stored.end(), L'\\', L'/');
    ztest::Entry e = ztest::Stored(WideToUtf8(stored), ztest::ToBytes(NamesUtf8(n)));
    e.flags = 0x800;
    entries.push_back(e);
  }
  ztest::WriteAll(APath(L"alike.zip"), ztest::BuildZip(entries));
  for (const int chosen : {-1, 2, 5}) {
    SCOPED_TRACE(chosen);
    const WideString out = WPath(L"uit" + std::to_wstring(chosen + 1));
    TUnZipKit kit;
    kit.SetZipName(APath(L"alike.zip"));
    kit.SetDestDir(ZipNarrowName(out));
    kit.SetRecreateDirs(true);
    if (chosen < 0)
      kit.SetDoAll(true);
    else
      kit.FilesList()->Add(ZipWideNameLine(names[chosen]));
    EXPECT_EQ(kit.ExtractFiles(), chosen < 0 ? 6 : 1);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(NamesRead(out + L"\\" + names[i]), chosen < 0 || chosen == i ? NamesUtf8(names[i]) : "<none>") << i;
  }
}

// A backup of files whose names the code page cannot hold: each is found,
// stored under its real name in UTF-8 with flag bit 11, and none is taken
// for the duplicate of a look-alike; names the code page holds are stored
// as ever (code page and made-by value as before, no flag).
TEST_F(ZipNamesTest, WritingStoresRealNamesInUtf8AndOthersAsEver) {
  const WideString names[] = {L"\u0141\u00f3d\u017a.txt", L"L\u00f3dz.txt", L"\u0396\u03c9\u03ae.txt",
                              L"\u03a9\u03c9\u03c9.txt", L"Gda\u0144sk\\akte.txt", L"gewoon.txt", L"caf\u00e9.txt"};
  for (const WideString& n : names) NamesWrite(WPath(L"bron\\") + n, "bytes van " + NamesUtf8(n));
  for (const bool pool : {false, true}) {
    SCOPED_TRACE(pool ? "packed ahead" : "one thread");
    SetZipPackThreads(pool ? 4 : 1);
    const AnsiString zip = APath(pool ? L"b.zip" : L"a.zip");
    std::vector<std::string> skipped;
    {
      TZipKit kit;
      kit.SetZipName(zip);
      kit.SetRootDir(APath(L"bron"));
      kit.SetRecurse(true);
      kit.SetStorePaths(true);
      kit.SetRelativePaths(true);
      kit.SetOEMConvert(oemFlexible);
      kit.SetDoProcessMessages(false);
      kit.OnSkippingFile = [&](TObject*, TSkipReason, const AnsiString& f, int, bool&) { skipped.push_back(f); };
      kit.OnNoSuchFile = [&](TObject*, const AnsiString& f) { skipped.push_back(f); };
      kit.FilesList()->Add("*.*");
      EXPECT_EQ(kit.ZipFiles(), 7);
    }
    EXPECT_TRUE(skipped.empty()) << skipped.front();
    TUnZipKit reader;
    reader.SetZipName(zip);
    reader.ReadDirectory();
    std::map<std::string, std::pair<uint16_t, uint16_t>> stored;  // name -> flag bit 11, made-by
    for (int i = 0; i < reader.EntryCount(); ++i) {
      const TZipHeaderInfo* h = reader.GetEntry(i);
      stored[NamesUtf8(h->WideDirectory() + h->WideFileName())] = {h->GeneralFlags & 0x800, h->VersionMadeBy};
    }
    const std::map<std::string, std::pair<uint16_t, uint16_t>> expected = {
        {NamesUtf8(names[0]), {0x800, 0x0B2D}}, {NamesUtf8(names[1]), {0, 0x002D}},
        {NamesUtf8(names[2]), {0x800, 0x0B2D}}, {NamesUtf8(names[3]), {0x800, 0x0B2D}},
        {NamesUtf8(names[4]), {0x800, 0x0B2D}}, {"gewoon.txt", {0, 0x002D}},
        {NamesUtf8(names[6]), {0, 0x002D}}};
    EXPECT_EQ(stored, expected);
    reader.SetDestDir(APath(pool ? L"terug2" : L"terug1"));
    reader.SetRecreateDirs(true);
    reader.SetDoAll(true);
    EXPECT_EQ(reader.ExtractFiles(), 7);
    for (const WideString& n : names)
      EXPECT_EQ(NamesRead(WPath(pool ? L"terug2\\" : L"terug1\\") + n), "bytes van " + NamesUtf8(n));
  }
  SetZipPackThreads(0);
}

// The archive-bit and freshen tests hold for a file the list names by its
// real name as for any other: they look at that file and at the entry of
// that name, not at what its ANSI form (the same as a look-alike's) names.
TEST_F(ZipNamesTest, WideNamedListLinesPassTheArchiveBitAndFreshenTests) {
  const WideString lodz = L"\u0141\u00f3d\u017a.txt", alike = L"L\u00f3dz.txt", gdansk = L"Gda\u0144sk.txt";
  auto entries = [&](const AnsiString& zip) {
    TUnZipKit r;
    r.SetZipName(zip);
    r.ReadDirectory();
    std::map<std::string, std::string> got;  // name -> bytes
    for (int i = 0; i < r.EntryCount(); ++i) got[NamesUtf8(r.GetEntry(i)->WideFileName())] = "";
    r.SetDestDir(ZipNarrowName(WPath(L"terug_") + AnsiToWide(ExtractFileName(zip))));
    r.SetDoAll(true);
    r.SetOverwriteMode(Always);
    r.ExtractFiles();
    for (auto& [name, bytes] : got)
      bytes = NamesRead(WPath(L"terug_") + AnsiToWide(ExtractFileName(zip)) + L"\\" + Utf8ToWide(name));
    return got;
  };
  auto kitFor = [&](TZipKit& kit, const AnsiString& zip, std::vector<std::pair<int, std::string>>& skipped) {
    kit.SetZipName(zip);
    kit.SetDoProcessMessages(false);
    kit.OnSkippingFile = [&](TObject*, TSkipReason r, const AnsiString& f, int, bool&) {
      skipped.push_back({static_cast<int>(r), ExtractFileName(f)});
    };
  };
  // A file skipped by its real name is named by its path text, which
  // shows every letter ("?" would name no file).
  const AnsiString lodzShown = ExtractFileName(PathTextOf(WPath(lodz)));

  // Archive bit: the real file's attribute decides.
  NamesWrite(WPath(L"bron\\") + lodz, "lodz 1");
  NamesWrite(WPath(L"bron\\") + gdansk, "gdansk 1");
  NamesWrite(WPath(L"bron\\") + alike, "alike 1");
  SetFileAttributesW((WPath(L"bron\\") + lodz).c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesW((WPath(L"bron\\") + gdansk).c_str(), FILE_ATTRIBUTE_ARCHIVE);
  SetFileAttributesW((WPath(L"bron\\") + alike).c_str(), FILE_ATTRIBUTE_ARCHIVE);
  // Where the file system keeps no archive bit (Wine without extended
  // attributes reports it set on every file) this half cannot be shown.
  if (!(GetFileAttributesW((WPath(L"bron\\") + lodz).c_str()) & FILE_ATTRIBUTE_ARCHIVE)) {
    std::vector<std::pair<int, std::string>> skipped;
    TZipKit kit;
    kitFor(kit, APath(L"bit.zip"), skipped);
    kit.SetSkipIfArchiveBitNotSet(true);
    kit.FilesList()->Add(ZipWideNameLine(WPath(L"bron\\") + lodz));
    kit.FilesList()->Add(ZipWideNameLine(WPath(L"bron\\") + gdansk));
    EXPECT_EQ(kit.ZipFiles(), 1);
    EXPECT_EQ(skipped, (std::vector<std::pair<int, std::string>>{{srArchiveBitNotSet, lodzShown}}));
    EXPECT_EQ(entries(APath(L"bit.zip")), (std::map<std::string, std::string>{{NamesUtf8(gdansk), "gdansk 1"}}));
  }

  // Freshen: the archive holds the look-alike and the other file; only the
  // file that has an entry of its own name is freshened.
  {
    TZipKit kit;
    std::vector<std::pair<int, std::string>> skipped;
    kitFor(kit, APath(L"fresh.zip"), skipped);
    kit.SetRootDir(APath(L"bron\\"));
    kit.FilesList()->Add(ZipWideNameLine(WPath(L"bron\\") + gdansk));
    kit.FilesList()->Add(ZipNarrowName(WPath(L"bron\\") + alike));
    ASSERT_EQ(kit.ZipFiles(), 2);
  }
  for (const WideString& n : {lodz, gdansk, alike}) {
    NamesWrite(WPath(L"bron\\") + n, "nieuw " + NamesUtf8(n));
    HANDLE f = CreateFileW((WPath(L"bron\\") + n).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SYSTEMTIME st{2035, 1, 0, 1, 12, 0, 0, 0};
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    SetFileTime(f, nullptr, nullptr, &ft);
    CloseHandle(f);
  }
  {
    TZipKit kit;
    std::vector<std::pair<int, std::string>> skipped;
    kitFor(kit, APath(L"fresh.zip"), skipped);
    kit.SetZipAction(zaFreshen);
    kit.FilesList()->Add(ZipWideNameLine(WPath(L"bron\\") + lodz));
    kit.FilesList()->Add(ZipWideNameLine(WPath(L"bron\\") + gdansk));
    EXPECT_EQ(kit.ZipFiles(), 1);
    EXPECT_EQ(skipped, (std::vector<std::pair<int, std::string>>{{srNoFileToFreshen, lodzShown}}));
  }
  EXPECT_EQ(entries(APath(L"fresh.zip")),
            (std::map<std::string, std::string>{{NamesUtf8(gdansk), "nieuw " + NamesUtf8(gdansk)},
                                                {NamesUtf8(alike), "alike 1"}}));
}

// An entry comment that runs past the end of the file is written back as
// far as it was read: the rewritten directory declares no more bytes than
// it holds, and reads whole.
TEST_F(ZipNamesTest, RewritingKeepsOnlyTheCommentThatWasRead) {
  Bytes zip = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("aaa")), ztest::Stored("b.txt",
                                                                                              ztest::ToBytes("bbb"))});
  // The last central header claims a comment of 60000 bytes.
  size_t last = 0;
  for (size_t i = 0; i + 4 <= zip.size(); ++i)
    if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2) last = i;
  zip[last + 32] = 0x60;
  zip[last + 33] = 0xEA;
  ztest::WriteAll(APath(L"comment.zip"), zip);
  NamesWrite(WPath(L"c.txt"), "ccc");
  {
    TZipKit kit;
    kit.SetZipName(APath(L"comment.zip"));
    kit.SetDoProcessMessages(false);
    kit.FilesList()->Add(APath(L"c.txt"));
    EXPECT_EQ(kit.ZipFiles(), 1);
  }
  TUnZipKit reader;
  reader.SetZipName(APath(L"comment.zip"));
  reader.ReadDirectory();
  EXPECT_FALSE(reader.DirectoryDamaged());
  ASSERT_EQ(reader.EntryCount(), 3);
  const AnsiString comment = reader.GetFileComment(1);
  EXPECT_LT(comment.size(), 60000u);
  EXPECT_EQ(reader.GetEntry(1)->CommentLength, comment.size());
  // The comment held the end record that followed it in the old file.
  EXPECT_EQ(comment.substr(0, 4), AnsiString("PK\x05\x06"));
}

// Moving a file onto another steps the old one aside under a free side
// name: a file that already carries the usual one is someone's and stays.
TEST_F(ZipNamesTest, MovingKeepsAFileUnderTheSideName) {
  NamesWrite(WPath(L"doel.txt"), "oud");
  NamesWrite(WPath(L"doel.txt$$$"), "van iemand");
  NamesWrite(WPath(L"bron.txt"), "nieuw");
  EXPECT_TRUE(ZipMoveSameDrive(APath(L"bron.txt"), APath(L"doel.txt")));
  EXPECT_EQ(NamesRead(WPath(L"doel.txt")), "nieuw");
  EXPECT_EQ(NamesRead(WPath(L"doel.txt$$$")), "van iemand");
  EXPECT_EQ(NamesRead(WPath(L"doel.txt1$$$")), "<none>");
}

// A directory the engine cannot read whole (its sixth record damaged):
// what the records before it and the local headers show is listed, and
// the caller can tell. An end record that points at 0xFFFFFFFF with no
// Zip64 record behind it is no damage: the directory is read where it
// stands.
TEST_F(ZipNamesTest, ADirectoryThatCannotBeReadWholeIsReportedDamaged) {
  std::vector<ztest::Entry> entries;
  for (int i = 0; i < 13; ++i) entries.push_back(ztest::Stored("deel" + std::to_string(i) + ".txt", ztest::ToBytes("x")));
  Bytes zip = ztest::BuildZip(entries);
  ztest::WriteAll(APath(L"heel.zip"), zip);
  const size_t end = zip.size() - 22;
  for (int k = 0; k < 4; ++k) zip[end + 16 + k] = 0xFF;
  ztest::WriteAll(APath(L"verkeerd.zip"), zip);
  for (size_t at = 0, seen = 0; at + 4 <= zip.size(); ++at)
    if (zip[at] == 'P' && zip[at + 1] == 'K' && zip[at + 2] == 1 && zip[at + 3] == 2 && ++seen == 6) zip[at] = 'X';
  ztest::WriteAll(APath(L"stuk.zip"), zip);
  for (const wchar_t* name : {L"heel.zip", L"verkeerd.zip", L"stuk.zip"}) {
    const bool damaged = std::wstring(name) == L"stuk.zip";
    TUnZipKit kit;
    kit.SetZipName(APath(name));
    kit.ReadDirectory();
    EXPECT_EQ(kit.DirectoryDamaged(), damaged);
    EXPECT_EQ(kit.EntryCount(), 13);
  }
}

// Entries packed by a method the engine lacks: a caller that hears of
// skipped entries hears of each there, with no box; otherwise one notice
// comes for the run. No file is made and an existing one stays.
TEST_F(ZipNamesTest, UnsupportedMethodsAreSkippedWithOneNoticePerRun) {
  std::vector<ztest::Entry> entries;
  for (const uint16_t method : {12, 14, 99}) {
    ztest::Entry e = ztest::Stored("m" + std::to_string(method) + ".txt", ztest::ToBytes("packed"));
    e.method = method;
    entries.push_back(e);
  }
  entries.push_back(ztest::Stored("plain.txt", ztest::ToBytes("plain")));
  ztest::WriteAll(APath(L"methods.zip"), ztest::BuildZip(entries));
  for (const bool handler : {true, false}) {
    SCOPED_TRACE(handler ? "with a skip handler" : "without");
    const WideString out = WPath(handler ? L"h" : L"n");
    NamesWrite(out + L"\\m12.txt", "precious");
    const TSkipRun run = ExtractReportingSkips(L"methods.zip", out, handler);
    EXPECT_EQ(run.extracted, 1);
    EXPECT_EQ(run.badCrc, 0);
    EXPECT_EQ(NamesRead(out + L"\\m12.txt"), "precious");
    EXPECT_EQ(NamesRead(out + L"\\m14.txt"), "<none>");
    EXPECT_EQ(NamesRead(out + L"\\plain.txt"), "plain");
    if (handler) {
      EXPECT_EQ(run.reasons, std::vector<int>(3, srUnsupportedMethod));
      EXPECT_TRUE(messages_.empty());
    } else {
      EXPECT_EQ(messages_, std::vector<std::string>{"Zip Error|Unknown Compression Method"});
    }
  }
}

// Encrypted entries where no password can be asked for (no OnBadPassword),
// or encrypted as the engine cannot undo (AES, with method 99): skipped as
// encrypted, not as a wrong password, with one notice for a run that has
// no skip handler; nothing is made for them, an existing file stays.
TEST_F(ZipNamesTest, EncryptedEntriesWithoutAPasswordAreSkippedAsEncrypted) {
  ztest::Entry crypto = ztest::Stored("crypto.txt", Bytes(40, 0x5A));  // 12 header bytes and the data
  crypto.flags = 1;
  crypto.size = 28;
  ztest::Entry aes = ztest::Stored("aes.txt", Bytes(60, 0x33));
  aes.flags = 1;
  aes.method = 99;
  ztest::WriteAll(APath(L"enc.zip"),
                  ztest::BuildZip({crypto, aes, ztest::Stored("open.txt", ztest::ToBytes("open"))}));
  for (const bool handler : {true, false}) {
    SCOPED_TRACE(handler ? "with a skip handler" : "without");
    const WideString out = WPath(handler ? L"eh" : L"en");
    NamesWrite(out + L"\\crypto.txt", "precious");
    const TSkipRun run = ExtractReportingSkips(L"enc.zip", out, handler);
    EXPECT_EQ(run.extracted, 1);
    EXPECT_EQ(run.badCrc, 0);
    EXPECT_EQ(NamesRead(out + L"\\crypto.txt"), "precious");
    EXPECT_EQ(NamesRead(out + L"\\aes.txt"), "<none>");
    EXPECT_EQ(NamesRead(out + L"\\open.txt"), "open");
    if (handler) {
      EXPECT_EQ(run.reasons, std::vector<int>(2, srEncrypted));
      EXPECT_TRUE(messages_.empty());
    } else {
      EXPECT_EQ(messages_, std::vector<std::string>{"Zip Error|Encrypted entries are not extracted"});
    }
  }
}

// An archive behind other bytes (a self-extractor whose offsets were not
// adjusted) is read from its own directory, as the same archive without
// them: the same names, host by host, the same bytes restored, and not
// reported damaged. Adding to it keeps each entry's stored name, made-by
// value and flags as they were.
TEST_F(ZipNamesTest, AnArchiveBehindOtherBytesIsReadFromItsDirectory) {
  ztest::Entry dos = ztest::Stored("rand_\xCE\xCD\xBB.txt", ztest::ToBytes("dos"));
  dos.madeBy = 0x0014;
  ztest::Entry unix = ztest::Stored("Gda\xC5\x84sk/za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87.txt", ztest::ToBytes("unix"));
  unix.madeBy = 0x031E;
  ztest::Entry flagged = ztest::Stored("\xCE\x96\xCF\x89.txt", ztest::ToBytes("utf8"));
  flagged.flags = 0x800;
  const Bytes plain = ztest::BuildZip({dos, unix, flagged});
  Bytes prefixed(40000, 0x90);
  prefixed[0] = 'M';
  prefixed[1] = 'Z';
  prefixed.insert(prefixed.end(), plain.begin(), plain.end());
  ztest::WriteAll(APath(L"plain.zip"), plain);
  ztest::WriteAll(APath(L"sfx.zip"), prefixed);
  const std::vector<WideString> real = {L"rand_\u256C\u2550\u2557.txt", L"Gda\u0144sk\\za\u017c\u00f3\u0142\u0107.txt",
                                        L"\u0396\u03c9.txt"};
  const std::vector<std::string> content = {"dos", "unix", "utf8"};
  for (const WideString& archive : {WideString(L"plain.zip"), WideString(L"sfx.zip")}) {
    SCOPED_TRACE(NamesUtf8(archive));
    TUnZipKit kit;
    kit.SetZipName(APath(archive));
    kit.ReadDirectory();
    EXPECT_FALSE(kit.DirectoryDamaged());
    ASSERT_EQ(kit.EntryCount(), 3);
    for (int i = 0; i < 3; ++i) {
      const TZipHeaderInfo* h = kit.GetEntry(i);
      EXPECT_EQ(NamesUtf8(h->WideDirectory() + h->WideFileName()), NamesUtf8(real[static_cast<size_t>(i)]));
    }
    const WideString out = WPath(L"uit_" + archive.substr(0, archive.find(L'.')));
    kit.SetDestDir(ZipNarrowName(out));
    kit.SetRecreateDirs(true);
    kit.SetDoAll(true);
    EXPECT_EQ(kit.ExtractFiles(), 3);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(NamesRead(out + L"\\" + real[i]), content[i]);
  }
  // Copied by an update, the entries keep what they were stored with.
  NamesWrite(WPath(L"nieuw.txt"), "nieuw");
  {
    TZipKit kit;
    kit.SetZipName(APath(L"plain.zip"));
    kit.SetOEMConvert(oemFlexible);
    kit.SetDoProcessMessages(false);
    kit.FilesList()->Add(APath(L"nieuw.txt"));
    EXPECT_EQ(kit.ZipFiles(), 1);
  }
  const std::string updated = NamesRead(WPath(L"plain.zip"));
  for (const ztest::Entry* e : {&dos, &unix, &flagged}) {
    SCOPED_TRACE(e->name);
    const size_t at = updated.find("PK\x01\x02");
    size_t c = at;
    bool found = false;
    for (; c != std::string::npos; c = updated.find("PK\x01\x02", c + 4)) {
      const size_t len = static_cast<uint8_t>(updated[c + 28]) | static_cast<uint8_t>(updated[c + 29]) << 8;
      if (updated.compare(c + 46, len, e->name) == 0 && len == e->name.size()) {
        found = true;
        break;
      }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(static_cast<uint8_t>(updated[c + 4]) | static_cast<uint8_t>(updated[c + 5]) << 8, e->madeBy);
    EXPECT_EQ(static_cast<uint8_t>(updated[c + 8]) | static_cast<uint8_t>(updated[c + 9]) << 8, e->flags);
  }
}

// A file so large that its packed size may pass 4 GiB keeps its sizes in
// the Zip64 field from the first local header on: the header written
// before the data and the one written over it after have one size,
// whatever the packed size comes to.
TEST(ZipNames, LargeFileHeadersKeepTheirSize) {
  for (const uint64_t packed : {uint64_t{1000}, uint64_t{0x100000010}}) {
    TZipHeaderInfo h(oemNever);
    h.SetFileName("groot.bin");
    h.Zip64Sizes = true;
    h.SetUncompressedSize64(0xF0000000u);
    h.SetCompressedSize64(0);
    TMemoryStream first, second;
    h.WriteLocalHeader(&first);
    h.SetUncompressedSize64(0xF0000001u);
    h.SetCompressedSize64(packed);
    h.WriteLocalHeader(&second);
    EXPECT_EQ(first.Size(), second.Size()) << packed;
    EXPECT_EQ(h.GetCompressedSize(), packed);
    EXPECT_EQ(h.GetUncompressedSize(), 0xF0000001u);
  }
}

// A name Windows cannot hold, or would hold only changed (a part ending in
// a dot or a blank loses it), is refused with its own reason; nothing is
// made under another name, with helpers or without.
TEST_F(ZipNamesTest, NamesWindowsCannotHoldAreRefused) {
  const struct {
    const char* name;
    bool usable;
  } cases[] = {{"wat?.txt", false}, {"a<b>.txt", false}, {"pijp|.txt", false}, {"ster*.txt", false},
               {"quote\".txt", false}, {"tab\t.txt", false}, {"punt.", false}, {"spatie ", false},
               {"map./in.txt", false}, {"map /in.txt", false}, {"goed.txt", true}, {".verborgen", true},
               {"a.b.c", true}, {"map/goed.txt", true}};
  std::vector<ztest::Entry> entries;
  for (const auto& c : cases) entries.push_back(ztest::Stored(c.name, ztest::ToBytes(c.name)));
  ztest::WriteAll(APath(L"namen.zip"), ztest::BuildZip(entries));
  for (const bool helpers : {false, true}) {
    SCOPED_TRACE(helpers ? "with helpers" : "without");
    const WideString out = WPath(helpers ? L"met" : L"zonder");
    TUnZipKit kit;
    kit.SetZipName(APath(L"namen.zip"));
    kit.SetDestDir(ZipNarrowName(out));
    kit.SetRecreateDirs(true);
    kit.SetDoAll(true);
    std::vector<std::string> refused;
    kit.OnSkippingFile = [&](TObject*, TSkipReason r, const AnsiString& f, int, bool&) {
      EXPECT_EQ(r, srUnusableName) << f;
      refused.push_back(f);
    };
    if (!helpers) kit.OnStartUnZip = [](TObject*, int, AnsiString&, bool&) {};
    EXPECT_EQ(kit.ExtractFiles(), 4);
    EXPECT_EQ(refused.size(), 10u);
    for (const auto& c : cases) {
      if (!c.usable) continue;
      WideString n = AnsiToWide(c.name);
      std::replace(n.begin(), n.end(), L'/', L'\\');
      EXPECT_EQ(NamesRead(out + L"\\" + n), c.name);
    }
    // Nothing else was made: no "punt", no "map" beside "map.".
    EXPECT_EQ(NamesRead(out + L"\\punt"), "<none>");
    EXPECT_EQ(GetFileAttributesW((out + L"\\spatie").c_str()), INVALID_FILE_ATTRIBUTES);
  }
}
