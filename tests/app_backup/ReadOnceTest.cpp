// A backup file is read once: the restore takes the listing's reading of
// the same file (its entries, verdicts and account) and reads only the
// data of the entries it restores; a file changed since the listing is
// read again. The account of an intact backup reads nothing of its own.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>

#include "BackupFixture.h"
#include "app/GeneralRoutines.h"
#include "framework/base/Stream.h"
#include "tests/common/TempTree.h"
#include "zip/ZipMeter.h"
#include "zip/ZipSupport.h"

namespace kelnor::test {

namespace {

// Kelnor's backup of the material folder, the database and `extraFiles`
// small files more, made through the page.
struct ReadOnceBackup {
  BackupFixture F;
  Scripted Sc;
  TKelnorState S;
  TBackupPage P;
  RecordingView View;
  AnsiString Archive, Target;
  explicit ReadOnceBackup(int extraFiles) {
    P.View = &View;
    F.Prepare(S);
    for (int i = 0; i < extraFiles; ++i) {
      const AnsiString folder = F.MaterialFolder + "veel\\map" + IntToStr(i / 100) + "\\";
      if (i % 100 == 0) ForceDirectories(folder);
      const AnsiString text = "regel " + IntToStr(i) + std::string(static_cast<size_t>(i % 37), 'x');
      TFileStream(folder + "b" + IntToStr(i) + ".txt", fmCreate).WriteBuffer(text.data(), text.size());
    }
    P.ZipWhat = TZipWhat::MaterialFolder;
    P.IncludeDatabase = true;
    P.PathEdit = F.BackupFolder;
    P.FileNameEdit = "alles.tvx";
    Archive = F.BackupFolder + "alles.tvx";
    Sc.DialogAnswer = Archive;
    EXPECT_TRUE(MaakBackup(S, P));
    Sc.Messages.clear();
    Target = F.Tree.Root() + "Terug";
    P.ExtractToEdit = Target;
    P.IncludeDatabaseFiles = true;
    P.UsePaths = true;
    P.OverwriteChoice = 0;
  }
  // What a restore of every row the listing shows must write:
  // target-relative path -> the bytes of the file the backup was made of.
  std::map<std::string, std::string> Shown() const {
    std::map<std::string, std::string> out;
    const AnsiString drive = Copy(F.Tree.Root(), 1, 3);
    for (const TFileData& d : P.BackupEntries) out[d.Folder + d.FileName] = ReadBytes(drive + d.Folder + d.FileName);
    return out;
  }
  // Restores into a fresh target; the meter's units and the reads of the
  // archive the restore cost.
  struct Cost {
    int64_t units, calls, bytes;
  };
  Cost Restore() {
    RemoveTreeWide(AnsiToWide(Target));
    const int64_t units = zipscan::MeterUnitsDone();
    const TZipReads reads = ZipReadsDone();
    EXPECT_TRUE(ExtractFromBackup(S, P));
    const TZipReads after = ZipReadsDone();
    return {zipscan::MeterUnitsDone() - units, after.calls - reads.calls, after.bytes - reads.bytes};
  }
};

size_t Get16(const std::string& z, size_t at) {
  return static_cast<size_t>(static_cast<uint8_t>(z[at]) | static_cast<uint8_t>(z[at + 1]) << 8);
}
size_t Get32(const std::string& z, size_t at) { return Get16(z, at) | Get16(z, at + 2) << 16; }
size_t EndRecordOf(const std::string& z) {
  size_t end = z.size() - 22;
  while (end > 0 && z.compare(end, 4, "PK\x05\x06", 4) != 0) --end;
  return end;
}

}  // namespace

// Intact and damaged forms of one backup: a restore of every row after
// the listing reads no structure of the file again (the meter of the
// reading counts nothing) and writes exactly the files the listing
// showed, byte for byte.
TEST(BackupReadOnce, ARestoreAfterTheListingReadsNoStructureAndRestoresWhatItShowed) {
  ReadOnceBackup b(60);
  const std::string whole = ReadBytes(b.Archive);
  const size_t end = EndRecordOf(whole);
  const size_t directory = Get32(whole, end + 16);
  const size_t secondRecord =
      directory + 46 + Get16(whole, directory + 28) + Get16(whole, directory + 30) + Get16(whole, directory + 32);
  struct Case {
    const char* name;
    std::function<std::string()> bytes;
  } cases[] = {
      {"heel", [&] { return whole; }},
      {"half afgebroken", [&] { return whole.substr(0, whole.size() / 2); }},
      {"een record beschadigd",
       [&] {
         std::string z = whole;
         z[secondRecord + 1] = 'X';
         return z;
       }},
      {"zonder eindrecord", [&] { return whole.substr(0, end + 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AnsiString path = b.F.Tree.Write(AnsiString(c.name) + ".tvx", c.bytes());
    ASSERT_TRUE(OpenBackupArchive(b.S, b.P, path)) << b.Sc.Last();
    const std::map<std::string, std::string> shown = b.Shown();
    ASSERT_GE(shown.size(), 10u);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const ReadOnceBackup::Cost cost = b.Restore();
      EXPECT_EQ(cost.units, 0);
      EXPECT_EQ(TreeContents(b.Target), shown);
    }
  }
}

// A file changed between the listing and the restore (other bytes, or the
// same bytes written again) is read again, and the restore tells nothing
// wrong of it: of the same bytes what a restore told before the change,
// of a whole backup nothing.
TEST(BackupReadOnce, AFileChangedSinceTheListingIsReadAgain) {
  ReadOnceBackup b(30);
  const std::string whole = ReadBytes(b.Archive);
  const std::string cut = whole.substr(0, whole.size() * 2 / 3);
  const AnsiString path = b.F.Tree.Write("wisselend.tvx", cut);
  struct Case {
    const char* name;
    bool sameBytes;
    std::function<void()> change;
  } cases[] = {
      {"nieuwe bytes", false, [&] { b.F.Tree.Write("wisselend.tvx", whole); }},
      {"zelfde bytes, later geschreven", true,
       [&] { SetFileTimeLocal(path, GetFileDateTime(path) + EncodeTime(0, 1, 0, 0)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.F.Tree.Write("wisselend.tvx", cut);
    ASSERT_TRUE(OpenBackupArchive(b.S, b.P, path)) << b.Sc.Last();
    const std::map<std::string, std::string> shown = b.Shown();
    ASSERT_GE(shown.size(), 5u);
    b.Sc.Messages.clear();
    EXPECT_EQ(b.Restore().units, 0);
    const std::vector<AnsiString> told = b.Sc.Messages;
    c.change();
    b.Sc.Messages.clear();
    EXPECT_GT(b.Restore().units, 0);
    EXPECT_EQ(TreeContents(b.Target), shown);
    EXPECT_EQ(b.Sc.Messages, c.sameBytes ? told : std::vector<AnsiString>());
  }
}

// A restore of one file chosen from a backup of 4,000 reads that entry
// and nothing of the other 3,999: after the listing no structure at all,
// and read afresh only the end record and the directory. The account of
// the intact backup is made from what was read: empty, and unread.
TEST(BackupReadOnce, OneFileFromALargeIntactBackupReadsOnlyItsOwnEntry) {
  ReadOnceBackup b(3993);
  ASSERT_TRUE(OpenBackupArchive(b.S, b.P, b.Archive)) << b.Sc.Last();
  ASSERT_EQ(b.P.BackupEntries.size(), 4000u);
  const std::string whole = ReadBytes(b.Archive);
  const size_t end = EndRecordOf(whole);
  const int64_t directorySize = static_cast<int64_t>(Get32(whole, end + 12));
  for (const bool afterListing : {true, false}) {
    SCOPED_TRACE(afterListing ? "na de lijst" : "opnieuw gelezen");
    if (!afterListing) b.P.Reading.reset();
    b.P.SelectedOnly = true;
    b.P.SelectedRows = {static_cast<int>(b.P.BackupEntries.size() / 2)};
    b.Sc.Messages.clear();
    const ReadOnceBackup::Cost cost = b.Restore();
    EXPECT_EQ(TreeContents(b.Target).size(), 1u);
    EXPECT_TRUE(b.Sc.Messages.empty()) << b.Sc.Last();
    // The reading is taken only for the very bytes it read: the
    // directory and the end record are read again for their CRC (whole,
    // parsed by nothing), once where the reading is taken and once where
    // a fresh one is kept for the next restore.
    const int64_t check = directorySize + 22;
    if (afterListing) {
      // No structure read again: the account's walks over the entries
      // kept (a step each, on the meter, and a few more for their names)
      // and nothing more; the directory read again would cost its bytes
      // on top.
      EXPECT_LE(cost.units, 3 * zipscan::TMeter::kStep * 4000);
      EXPECT_LT(3 * zipscan::TMeter::kStep * 4000, 2 * zipscan::TMeter::kStep * 4000 + directorySize);
      // The entry's header and data, a buffer or two.
      EXPECT_LE(cost.calls, 4 + check / 8192 + 2);
      EXPECT_LE(cost.bytes, 3 * 8192 + check);
    } else {
      // The end record's search (64 KB and its record) and the directory,
      // and the entry: no local header of another.
      EXPECT_LE(cost.bytes, directorySize + 65557 + 10 * 8192 + check);
      EXPECT_LE(cost.calls, directorySize / 8192 + 28 + check / 8192 + 2);
    }
  }
}

namespace {
// The file's last write time, as the system keeps it.
FILETIME WriteTimeOf(const AnsiString& path) {
  FILETIME t{};
  const HANDLE h =
      CreateFileW(AnsiToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  GetFileTime(h, nullptr, nullptr, &t);
  CloseHandle(h);
  return t;
}
void SetWriteTime(const AnsiString& path, const FILETIME& t) {
  const HANDLE h =
      CreateFileW(AnsiToWide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetFileTime(h, nullptr, nullptr, &t);
  CloseHandle(h);
}
}  // namespace

// A file that is no longer the one listed is never restored from the old
// reading: another backup of the same size copied over it with its time
// kept (one file's name other than the listing shows), the file cut
// shorter, the file deleted. The first two are read again: every file the
// file still holds is restored, and the rows it no longer holds are
// counted in the end message, never left out in silence; a deleted file
// is named in Dutch, and the restore ends as a run does.
TEST(BackupReadOnce, AFileReplacedShortenedOrDeletedIsNeverRestoredFromTheOldReading) {
  ReadOnceBackup b(12);
  const std::string whole = ReadBytes(b.Archive);
  // The same backup with one name changed in its local header and its
  // directory record, of the same length: another backup of the same size.
  const std::string from = "b7.txt", to = "q7.txt";
  std::string other = whole;
  for (size_t at = other.find(from); at != std::string::npos; at = other.find(from, at + 1))
    other.replace(at, from.size(), to);
  ASSERT_NE(other, whole);
  ASSERT_EQ(other.size(), whole.size());
  const AnsiString path = b.F.Tree.Write("wissel.tvx", whole);
  ASSERT_TRUE(OpenBackupArchive(b.S, b.P, path)) << b.Sc.Last();
  const std::map<std::string, std::string> shown = b.Shown();
  ASSERT_GE(shown.size(), 10u);
  b.Sc.Messages.clear();
  {
    SCOPED_TRACE("vervangen, zelfde grootte en tijd");
    const FILETIME kept = WriteTimeOf(path);
    b.F.Tree.Write("wissel.tvx", other);
    SetWriteTime(path, kept);
    const ReadOnceBackup::Cost cost = b.Restore();
    EXPECT_GT(cost.units, 0) << "read again";
    std::map<std::string, std::string> expected = shown;
    const auto renamed = std::find_if(expected.begin(), expected.end(), [&](const auto& e) {
      return e.first.size() >= from.size() && e.first.compare(e.first.size() - from.size(), from.size(), from) == 0;
    });
    ASSERT_NE(renamed, expected.end());
    expected.erase(renamed);
    EXPECT_EQ(TreeContents(b.Target), expected);
    EXPECT_NE(b.Sc.Last().find("1 bestand(en) uit de lijst staan niet meer in het backup-bestand"), AnsiString::npos)
        << b.Sc.Last();
  }
  // The old listing again, for the next cases.
  b.F.Tree.Write("wissel.tvx", whole);
  ASSERT_TRUE(OpenBackupArchive(b.S, b.P, path)) << b.Sc.Last();
  {
    SCOPED_TRACE("korter");
    b.F.Tree.Write("wissel.tvx", whole.substr(0, whole.size() * 2 / 3));
    b.Sc.Messages.clear();
    b.Restore();
    const size_t written = TreeContents(b.Target).size();
    ASSERT_LT(written, shown.size());
    // Every row not restored is counted.
    EXPECT_NE(b.Sc.Last().find(IntToStr(static_cast<int64_t>(shown.size() - written)) +
                               " bestand(en) uit het backup-bestand zijn niet teruggezet"),
              AnsiString::npos)
        << b.Sc.Last();
  }
  b.F.Tree.Write("wissel.tvx", whole);
  ASSERT_TRUE(OpenBackupArchive(b.S, b.P, path)) << b.Sc.Last();
  {
    SCOPED_TRACE("verwijderd");
    ASSERT_TRUE(DeleteFileW(AnsiToWide(path).c_str()));
    b.Sc.Messages.clear();
    try {
      b.Restore();
    } catch (Exception& e) {
      ADD_FAILURE() << e.Message();
    }
    EXPECT_TRUE(TreeContents(b.Target).empty());
    EXPECT_NE(b.Sc.Last().find("het backup-bestand is er niet meer of kan niet worden geopend"), AnsiString::npos)
        << b.Sc.Last();
    EXPECT_NE(b.Sc.Last().find(IntToStr(static_cast<int64_t>(shown.size())) + " bestand(en)"), AnsiString::npos)
        << b.Sc.Last();
  }
}

}  // namespace kelnor::test
