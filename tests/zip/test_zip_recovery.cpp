// Reading damaged archives: what the recovery scan finds past a break is
// never another archive's entries, nor cut short at bytes that look like
// a descriptor; the end record's count only cross-checks the directory;
// and the scan's work grows with the archive, whatever it holds.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <set>

#include "ZipFiles.h"
#include "ZipTestKit.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "tests/common/PeakMemory.h"
#include "zip/ZipKit.h"
#include "zip/ZipScan.h"

using namespace kelnor;
using ztest::Bytes;

namespace {

using ztest::Exists;
using ztest::ReadAll;
using ztest::RemoveTree;
using ztest::WriteAll;

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
uint32_t Read32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}
void Append32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

using ztest::LocalHeader;
using ztest::LoseDirectory;

// Where the local header of the entry named `name` starts.
size_t LocalOf(const Bytes& z, const std::string& name) {
  for (size_t at = 0; at + 30 <= z.size(); ++at)
    if (Read32(z, at) == 0x04034B50 && z[at + 26] == name.size() &&
        std::equal(name.begin(), name.end(), z.begin() + static_cast<long>(at) + 30))
      return at;
  return std::string::npos;
}

size_t EndOf(const Bytes& z) {
  size_t end = z.size() - 22;
  while (Read32(z, end) != 0x06054B50) --end;
  return end;
}

ztest::Entry Streamed(const std::string& name, const Bytes& content) {
  ztest::Entry e = ztest::Stored(name, content);
  e.descriptor = true;
  return e;
}

// Deflated and written to a stream: sizes and CRC in a descriptor only.
ztest::Entry StreamedDeflated(const std::string& name, const Bytes& content) {
  ztest::Entry e = ztest::Stored(name, content);
  e.method = 8;
  e.data = ztest::RawDeflate(content);
  e.descriptor = true;
  return e;
}

class ZipRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    static int counter = 0;
    dir_ = std::string(tmp) + "kelnor_zipr_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
    CreateDirectoryA(dir_.c_str(), nullptr);
    Seams().MessageBox = [](HWND, const AnsiString&, const AnsiString&, UINT) { return IDOK; };
  }
  void TearDown() override { RemoveTree(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  TSeamGuard seams_;
  std::string dir_;
};

struct TRun {
  std::vector<std::string> listed, restored, damaged;
  bool directoryDamaged = false;
  bool olderInFront = false;
  uint64_t counted = 0;
  int64_t records = -1, start = 0;
};

// The seam's answer for a drive whose disks are taken out.
UINT RemovableDrive(const WideString&) { return DRIVE_REMOVABLE; }

TRun ListAndExtract(const std::string& zip, const std::string& out, TUZOverwriteMode mode = Always,
                    std::function<TFoundAnswer(int, const AnsiString&)> ask = nullptr) {
  TRun r;
  TUnZipKit kit;
  kit.SetZipName(zip);
  kit.SetIncompleteZipMode(izAssumeBad);
  kit.SetDoProcessMessages(false);
  kit.ReadDirectory();
  for (int i = 0; i < kit.EntryCount(); ++i) r.listed.push_back(kit.GetEntryPath(i) + kit.GetEntryName(i));
  r.directoryDamaged = kit.DirectoryDamaged();
  r.counted = kit.EndRecordCount();
  r.records = kit.DirectoryRecordCount();
  r.start = kit.ArchiveStart();
  r.olderInFront = kit.OlderBackupInFront();
  kit.SetDestDir(out);
  kit.SetRecreateDirs(true);
  kit.SetDoAll(true);
  kit.SetOverwriteMode(mode);
  kit.AskReplaceFound = std::move(ask);
  kit.OnEndUnZip = [&](TObject*, int i, const AnsiString&) { r.restored.push_back(kit.GetEntryName(i)); };
  kit.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int i) { r.damaged.push_back(kit.GetEntryName(i)); };
  kit.ExtractFiles();
  std::sort(r.listed.begin(), r.listed.end());
  std::sort(r.restored.begin(), r.restored.end());
  std::sort(r.damaged.begin(), r.damaged.end());
  return r;
}

using Names = std::vector<std::string>;

}  // namespace

// Archives damaged so that only the recovery scan or a wrong count stands
// between the user and their files: each lists and restores what it holds,
// and only that.
TEST_F(ZipRecovery, DamagedArchivesGiveTheirOwnEntriesOnly) {
  const Bytes inner = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("de verkeerde a")),
                                       ztest::Stored("binnen.txt", ztest::ToBytes("alleen binnen"))});
  const Bytes a = ztest::ToBytes(std::string(300, 'a')), c = ztest::ToBytes(std::string(200, 'c'));
  // Bytes that hold, in their middle, the CRC and length of those before.
  Bytes own = ztest::ToBytes(std::string(500, 'o'));
  {
    const uint32_t crc = ztest::Crc(own), n = static_cast<uint32_t>(own.size());
    Append32(own, crc), Append32(own, n), Append32(own, n);
    const Bytes tail = ztest::ToBytes(std::string(300, 't'));
    own.insert(own.end(), tail.begin(), tail.end());
  }
  // Bytes that hold a whole false entry, its CRC fitting its data.
  Bytes holdsFalse = ztest::ToBytes("voor");
  {
    const Bytes kwaad = ztest::ToBytes("kwaad");
    const Bytes h = LocalHeader("evil.txt", 0, 0, ztest::Crc(kwaad), 5);
    holdsFalse.insert(holdsFalse.end(), h.begin(), h.end());
    holdsFalse.insert(holdsFalse.end(), kwaad.begin(), kwaad.end());
    const Bytes na = ztest::ToBytes("na");
    holdsFalse.insert(holdsFalse.end(), na.begin(), na.end());
  }
  std::vector<ztest::Entry> six;
  for (int i = 0; i < 6; ++i) six.push_back(ztest::Stored("zes" + std::to_string(i) + ".txt", ztest::ToBytes(std::string(50 + i, 'z'))));
  const Names sixNames = {"zes0.txt", "zes1.txt", "zes2.txt", "zes3.txt", "zes4.txt", "zes5.txt"};

  const struct {
    const char* what;
    std::function<Bytes()> make;
    Names listed, restored, damaged;
    bool directoryDamaged;
    int64_t records;  // read whole: the records the directory holds; -1 not whole
    uint64_t counted;
  } cases[] = {
      {"a stored zip inside, its entry's header damaged, the directory lost",
       [&] {
         Bytes z = ztest::BuildZip({ztest::Stored("a.txt", a), ztest::Stored("binnen.zip", inner), ztest::Stored("c.txt", c)});
         Put16(z, LocalOf(z, "binnen.zip") + 8, 0x4D4D);
         LoseDirectory(z);
         return z;
       },
       {"a.txt", "c.txt"}, {"a.txt", "c.txt"}, {}, true, -1, 3},
      {"a stored zip inside, its header's signature damaged, the directory lost",
       [&] {
         Bytes z = ztest::BuildZip({ztest::Stored("a.txt", a), ztest::Stored("binnen.zip", inner), ztest::Stored("c.txt", c)});
         z[LocalOf(z, "binnen.zip") + 1] = 'X';
         LoseDirectory(z);
         return z;
       },
       {"a.txt", "binnen.zip", "c.txt"}, {"a.txt", "c.txt"}, {"binnen.zip"}, true, -1, 3},
      {"a streamed stored zip inside whose descriptor gives a wrong CRC, the directory lost",
       [&] {
         Bytes z = ztest::BuildZip({Streamed("a.txt", a), Streamed("binnen.zip", inner), Streamed("c.txt", c)});
         Put32(z, LocalOf(z, "binnen.zip") + 30 + 10 + inner.size() + 4, 0x12345678);
         LoseDirectory(z);
         return z;
       },
       {"a.txt", "binnen.zip", "c.txt"}, {"a.txt", "c.txt"}, {"binnen.zip"}, true, -1, 3},
      {"streamed data that hold their own CRC and length, the directory lost",
       [&] {
         Bytes z = ztest::BuildZip({Streamed("a.txt", a), Streamed("eigen.bin", own), Streamed("c.txt", c)});
         LoseDirectory(z);
         return z;
       },
       {"a.txt", "c.txt", "eigen.bin"}, {"a.txt", "c.txt", "eigen.bin"}, {}, true, -1, 3},
      {"streamed data that hold their own CRC and length, their descriptor damaged, the directory lost",
       [&] {
         Bytes z = ztest::BuildZip({Streamed("a.txt", a), Streamed("eigen.bin", own), Streamed("c.txt", c)});
         Put32(z, LocalOf(z, "eigen.bin") + 30 + 9 + own.size() + 4, 0x12345678);
         LoseDirectory(z);
         return z;
       },
       {"a.txt", "c.txt", "eigen.bin"}, {"a.txt", "c.txt"}, {"eigen.bin"}, true, -1, 3},
      {"a streamed entry without a descriptor, the directory lost",
       [&] {
         Bytes z = ztest::BuildZip({Streamed("a.txt", a), Streamed("kwijt.txt", c), ztest::Stored("c.txt", c)});
         Put32(z, LocalOf(z, "kwijt.txt") + 30 + 9 + c.size(), 0x01020304);
         LoseDirectory(z);
         return z;
       },
       {"a.txt", "c.txt", "kwijt.txt"}, {"a.txt", "c.txt"}, {"kwijt.txt"}, true, -1, 3},
      {"a false entry in the data of an entry whose header's signature is damaged, every record's signature damaged",
       [&] {
         Bytes z = ztest::BuildZip({ztest::Stored("a.txt", a), ztest::Stored("data.bin", holdsFalse), ztest::Stored("c.txt", c)});
         z[LocalOf(z, "data.bin") + 1] = 'X';
         LoseDirectory(z);
         return z;
       },
       {"a.txt", "c.txt", "data.bin"}, {"a.txt", "c.txt"}, {"data.bin"}, true, -1, 3},
      {"a false entry in the data of an entry whose header's signature is damaged, the first record's too",
       [&] {
         Bytes z = ztest::BuildZip({ztest::Stored("a.txt", a), ztest::Stored("data.bin", holdsFalse), ztest::Stored("c.txt", c)});
         z[LocalOf(z, "data.bin") + 1] = 'X';
         z[Read32(z, EndOf(z) + 16)] = 'X';
         return z;
       },
       {"a.txt", "c.txt", "data.bin"}, {"a.txt", "c.txt"}, {"data.bin"}, true, -1, 3},
      {"a false entry in the data of an entry whose header's signature is damaged, cut short in the directory",
       [&] {
         Bytes z = ztest::BuildZip({ztest::Stored("a.txt", a), ztest::Stored("data.bin", holdsFalse), ztest::Stored("c.txt", c)});
         z[LocalOf(z, "data.bin") + 1] = 'X';
         z.resize(EndOf(z) - 10);
         return z;
       },
       {"a.txt", "c.txt", "data.bin"}, {"a.txt", "c.txt"}, {"data.bin"}, true, -1, 3},
      {"a false entry in a directory record's extra field, every record's signature damaged, the end record cut off",
       [&] {
         ztest::Entry first = ztest::Stored("a.txt", a);
         const Bytes h = LocalHeader("evil.txt", 0, 0, ztest::Crc(ztest::ToBytes("kwaad")), 5);
         first.centralExtra = {0xFE, 0xCA, static_cast<uint8_t>(h.size() + 5), 0};
         first.centralExtra.insert(first.centralExtra.end(), h.begin(), h.end());
         for (const char ch : std::string("kwaad")) first.centralExtra.push_back(static_cast<uint8_t>(ch));
         Bytes z = ztest::BuildZip({first, ztest::Stored("c.txt", c)});
         LoseDirectory(z);
         z.resize(EndOf(z) + 10);
         return z;
       },
       {"a.txt", "c.txt"}, {"a.txt", "c.txt"}, {}, true, -1, 2},
      {"a stored zip inside whose header's signature and own end record are damaged, the directory lost",
       [&] {
         Bytes z = ztest::BuildZip({ztest::Stored("a.txt", a), ztest::Stored("binnen.zip", inner), ztest::Stored("c.txt", c)});
         const size_t at = LocalOf(z, "binnen.zip");
         z[at + 30 + 10 + EndOf(inner)] = 'X';
         z[at] = 'p';
         LoseDirectory(z);
         return z;
       },
       {"a.txt", "binnen.zip", "c.txt"}, {"a.txt", "c.txt"}, {"binnen.zip"}, true, -1, 3},
      {"cut short inside a stored zip, behind its entries",
       [&] {
         Bytes z = ztest::BuildZip({ztest::Stored("a.txt", a), ztest::Stored("binnen.zip", inner), ztest::Stored("c.txt", c)});
         z.resize(LocalOf(z, "binnen.zip") + 30 + 10 + EndOf(inner) - 5);
         return z;
       },
       {"a.txt", "binnen.zip"}, {"a.txt"}, {"binnen.zip"}, true, -1, 2},
      {"cut short inside a streamed stored zip, behind its entries",
       [&] {
         Bytes z = ztest::BuildZip({Streamed("a.txt", a), Streamed("binnen.zip", inner), Streamed("c.txt", c)});
         z.resize(LocalOf(z, "binnen.zip") + 30 + 10 + EndOf(inner) - 5);
         return z;
       },
       {"a.txt", "binnen.zip"}, {"a.txt"}, {"binnen.zip"}, true, -1, 2},
      {"the end record counts 2 of 6", [&] {
         Bytes z = ztest::BuildZip(six);
         Put16(z, EndOf(z) + 8, 2), Put16(z, EndOf(z) + 10, 2);
         return z;
       }, sixNames, sixNames, {}, false, 6, 2},
      {"the end record counts none of 6", [&] {
         Bytes z = ztest::BuildZip(six);
         Put16(z, EndOf(z) + 8, 0), Put16(z, EndOf(z) + 10, 0);
         return z;
       }, sixNames, sixNames, {}, false, 6, 0},
      {"the end record counts 46 of 6", [&] {
         Bytes z = ztest::BuildZip(six);
         Put16(z, EndOf(z) + 8, 46), Put16(z, EndOf(z) + 10, 46);
         return z;
       }, sixNames, sixNames, {}, false, 6, 46},
      {"2 of 6 counted, behind another archive", [&] {
         Bytes z = ztest::BuildZip(six);
         Put16(z, EndOf(z) + 8, 2), Put16(z, EndOf(z) + 10, 2);
         z.insert(z.begin(), inner.begin(), inner.end());
         return z;
       }, sixNames, sixNames, {}, false, 6, 2},
      {"a deflated streamed entry without a descriptor, the directory lost",
       [&] {
         Bytes z = ztest::BuildZip({Streamed("a.txt", a), StreamedDeflated("kwijt.txt", c), ztest::Stored("c.txt", c)});
         Put32(z, LocalOf(z, "kwijt.txt") + 30 + 9 + ztest::RawDeflate(c).size(), 0x01020304);
         LoseDirectory(z);
         return z;
       },
       {"a.txt", "c.txt", "kwijt.txt"}, {"a.txt", "c.txt"}, {"kwijt.txt"}, true, -1, 3},
      {"an entry whose header's signature is damaged, behind the first, the directory lost",
       [&] {
         Bytes z = ztest::BuildZip({ztest::Stored("a.txt", a), ztest::Stored("stuk.txt", c), ztest::Stored("c.txt", c)});
         z[LocalOf(z, "stuk.txt") + 2] = 'X';
         LoseDirectory(z);
         return z;
       },
       {"a.txt", "c.txt", "stuk.txt"}, {"a.txt", "c.txt"}, {"stuk.txt"}, true, -1, 3},
      {"the first entry's header's signature damaged, the directory lost",
       [&] {
         Bytes z = ztest::BuildZip({ztest::Stored("stuk.txt", c), ztest::Stored("a.txt", a), ztest::Stored("c.txt", c)});
         z[0] = 'p';
         LoseDirectory(z);
         return z;
       },
       {"a.txt", "c.txt", "stuk.txt"}, {"a.txt", "c.txt"}, {"stuk.txt"}, true, -1, 3},
      {"an empty first entry whose header the shift puts before the file's start", [&] {
         // Bytes cut out of the first header's name: the directory and
         // every header behind stand 5 bytes early, the first header's
         // place 5 bytes before the file.
         Bytes z = ztest::BuildZip({ztest::Stored("leeg_bestand.txt", {}), ztest::Stored("a.txt", a), ztest::Stored("c.txt", c)});
         z.erase(z.begin() + 32, z.begin() + 37);
         return z;
       }, {"a.txt", "c.txt", "leeg_bestand.txt"}, {"a.txt", "c.txt"}, {"leeg_bestand.txt"}, false, 3, 3},
      {"a streamed entry's directory record without CRC and sizes, an empty streamed entry beside it whose "
       "descriptor's signature is damaged", [&] {
         Bytes z = ztest::BuildZip({Streamed("a.txt", a), Streamed("leeg.txt", {}), ztest::Stored("c.txt", c)});
         z[LocalOf(z, "leeg.txt") + 30 + 8] = 0x39, z[LocalOf(z, "leeg.txt") + 30 + 9] = 0xF4;
         const size_t record = Read32(z, EndOf(z) + 16);
         Put32(z, record + 16, 0), Put32(z, record + 20, 0), Put32(z, record + 24, 0);
         return z;
       }, {"a.txt", "c.txt", "leeg.txt"}, {"c.txt", "leeg.txt"}, {"a.txt"}, false, 3, 3},
      {"a directory record without CRC and sizes", [&] {
         Bytes z = ztest::BuildZip({ztest::Stored("a.txt", a), ztest::Stored("c.txt", c)});
         const size_t record = Read32(z, EndOf(z) + 16);
         Put32(z, record + 16, 0), Put32(z, record + 20, 0), Put32(z, record + 24, 0);
         return z;
       }, {"a.txt", "c.txt"}, {"a.txt", "c.txt"}, {}, false, 2, 2},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string zip = Path("geval" + std::to_string(++n) + ".zip"), out = Path("uit" + std::to_string(n));
    WriteAll(zip, k.make());
    for (const int threads : {0, 2}) {
      ExtractAheadProbe().threads = threads;
      auto unforce = ScopeExit([] { ExtractAheadProbe().threads = -1; });
      RemoveTree(out);
      const TRun r = ListAndExtract(zip, out);
      EXPECT_EQ(r.listed, k.listed);
      EXPECT_EQ(r.restored, k.restored);
      EXPECT_EQ(r.damaged, k.damaged);
      EXPECT_EQ(r.directoryDamaged, k.directoryDamaged);
      EXPECT_EQ(r.records, k.records);
      EXPECT_EQ(r.counted, k.counted);
      EXPECT_FALSE(Exists(out + "\\binnen.txt"));
      EXPECT_FALSE(Exists(out + "\\evil.txt"));
      if (Exists(out + "\\a.txt")) {
        EXPECT_EQ(ReadAll(out + "\\a.txt"), a);
      }
      if (Exists(out + "\\c.txt")) {
        EXPECT_EQ(ReadAll(out + "\\c.txt"), c);
      }
      if (Exists(out + "\\eigen.bin")) {
        EXPECT_EQ(ReadAll(out + "\\eigen.bin"), own);
      }
    }
  }
}

// A file cut short inside the first header, whose name length (damaged)
// reaches past the file's end: every byte behind that header is its name
// as it stands, and a whole false header there is no entry of the backup.
// Where the file goes on past what that header claims, the entries behind
// the break are found as before.
TEST_F(ZipRecovery, AFileCutShortInsideItsFirstHeaderGivesNothingFromThatHeader) {
  const Bytes kwaad = ztest::ToBytes("kwaad");
  Bytes holdsFalse = ztest::ToBytes("voor");
  const Bytes h = LocalHeader("evil.txt", 0, 0, ztest::Crc(kwaad), 5);
  holdsFalse.insert(holdsFalse.end(), h.begin(), h.end());
  holdsFalse.insert(holdsFalse.end(), kwaad.begin(), kwaad.end());
  const Bytes a = ztest::ToBytes(std::string(300, 'a')), c = ztest::ToBytes(std::string(200, 'c'));

  Bytes cut = ztest::BuildZip({Streamed("eerste.bin", holdsFalse), ztest::Stored("a.txt", a)});
  Put16(cut, 26, 0x0600);
  cut.resize(30 + 10 + holdsFalse.size());
  WriteAll(Path("kort.zip"), cut);
  {
    TUnZipKit kit;
    kit.SetZipName(Path("kort.zip"));
    kit.SetIncompleteZipMode(izAssumeBad);
    kit.SetDoProcessMessages(false);
    EXPECT_THROW(kit.ReadDirectory(), EBadZipFile);
    EXPECT_EQ(kit.EntryCount(), 0);
  }

  // A first header whose name length is damaged to 0 (refused), written
  // to a stream and deflated, a whole false header 14 bytes behind it:
  // that entry's name, data and descriptor take more than those 14 bytes.
  {
    Bytes z = LocalHeader("x", 8, 8);
    z.pop_back();
    Put16(z, 26, 0);
    Put16(z, 10, 0x3905);
    const Bytes fill = {1, 0, 1, 0, 0x3D, 0, 0, 0, 0x3F, 0, 0, 0, 0x2B, 0};
    z.insert(z.end(), fill.begin(), fill.end());
    z.insert(z.end(), h.begin(), h.end());
    z.insert(z.end(), kwaad.begin(), kwaad.end());
    WriteAll(Path("kop0.zip"), z);
    TUnZipKit kit;
    kit.SetZipName(Path("kop0.zip"));
    kit.SetIncompleteZipMode(izAssumeBad);
    kit.SetDoProcessMessages(false);
    EXPECT_THROW(kit.ReadDirectory(), EBadZipFile);
    EXPECT_EQ(kit.EntryCount(), 0);
  }

  // The same damage in a file that goes on for longer than the header
  // claims: the break is a damaged length, and what follows is found,
  // also right behind the least the first entry takes.
  for (const uint16_t length : {0x0600, 0x0000}) {
    SCOPED_TRACE(length);
    Bytes longer = ztest::BuildZip({ztest::Stored("e", kwaad), ztest::Stored("a.txt", a),
                                    ztest::Stored("c.txt", c), ztest::Stored("vulling.bin", Bytes(1500, 'v'))});
    Put16(longer, 26, length);
    LoseDirectory(longer);
    WriteAll(Path("lang.zip"), longer);
    RemoveTree(Path("uit"));
    const TRun r = ListAndExtract(Path("lang.zip"), Path("uit"));
    EXPECT_EQ(r.restored, (Names{"a.txt", "c.txt", "vulling.bin"}));
  }
}

// A seek before the start of the file is refused, and no read after it
// hands out the bytes where the file happened to stand: the outcome of an
// entry whose header the archive's shift puts there is the same every run.
TEST_F(ZipRecovery, NoReadAfterASeekBeforeTheFileStart) {
  Bytes data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  WriteAll(Path("bytes.bin"), data);
  TLFNFileStream f(Path("bytes.bin"), fmOpenRead | fmShareDenyWrite);
  uint8_t b[8] = {};
  for (const int64_t from : {0, 40, 96}) {
    SCOPED_TRACE(from);
    f.Seek(from, soBeginning);
    ASSERT_EQ(f.Read(b, 4), std::min<int64_t>(4, 100 - from));
    EXPECT_LT(f.Seek(-42, soBeginning), 0);
    EXPECT_EQ(f.Read(b, 8), 0);
    EXPECT_LT(f.Seek(4, soCurrent), 0);
    EXPECT_EQ(f.Read(b, 8), 0);
    // A seek that holds brings the stream back.
    EXPECT_EQ(f.Seek(10, soBeginning), 10);
    ASSERT_EQ(f.Read(b, 2), 2);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[1], 11);
  }
}

// A backup cut short right behind a zip stored in it ends with that zip's
// end record, and other readers read it as that zip. But the stored
// entry's header in front holds all its bytes: the zip is data of the
// backup, whose own entries are found by their headers, the stored zip
// among them, whole.
TEST_F(ZipRecovery, ABackupCutShortBehindAStoredZipIsNotReadAsThatZip) {
  const Bytes inner = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("de verkeerde a")),
                                       ztest::Stored("binnen.txt", ztest::ToBytes("alleen binnen"))});
  const Bytes a = ztest::ToBytes(std::string(3000, 'a'));
  const Bytes full = ztest::BuildZip({ztest::Stored("a.txt", a), ztest::Stored("binnen.zip", inner),
                                      ztest::Stored("c.txt", ztest::ToBytes("c"))});
  const size_t innerAt = LocalOf(full, "binnen.zip") + 30 + 10;
  // Written to a stream: the header gives no sizes, the zip starts right
  // at its data, and its end is shown by its own end record alone.
  const Bytes streamed = ztest::BuildZip({Streamed("a.txt", a), Streamed("binnen.zip", inner)});
  const size_t streamedAt = LocalOf(streamed, "binnen.zip") + 30 + 10;
  const struct {
    const char* what;
    const Bytes& from;
    size_t keep;
    Names listed, restored;
  } cases[] = {
      {"cut right behind it", full, innerAt + inner.size(), {"a.txt", "binnen.zip"}, {"a.txt", "binnen.zip"}},
      {"cut in the next entry's data", full, innerAt + inner.size() + 30 + 5 + 1, {"a.txt", "binnen.zip", "c.txt"},
       {"a.txt", "binnen.zip", "c.txt"}},
      {"written to a stream, cut right behind it", streamed, streamedAt + inner.size(), {"a.txt", "binnen.zip"},
       {"a.txt"}},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string zip = Path("kort" + std::to_string(++n) + ".zip"), out = Path("kort" + std::to_string(n));
    WriteAll(zip, Bytes(k.from.begin(), k.from.begin() + static_cast<long>(k.keep)));
    const TRun r = ListAndExtract(zip, out);
    EXPECT_EQ(r.listed, k.listed);
    EXPECT_EQ(r.restored, k.restored);
    EXPECT_TRUE(r.directoryDamaged);
    EXPECT_EQ(r.start, 0);
    EXPECT_EQ(ReadAll(out + "\\a.txt"), a);
    if (Exists(out + "\\binnen.zip")) {
      EXPECT_EQ(ReadAll(out + "\\binnen.zip"), inner);
    }
    EXPECT_FALSE(Exists(out + "\\binnen.txt"));
  }
  // An archive behind other bytes still says where it starts.
  Bytes behind = ztest::ToBytes(std::string(700, 'x'));
  const Bytes whole = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("a"))});
  behind.insert(behind.end(), whole.begin(), whole.end());
  WriteAll(Path("achter.zip"), behind);
  EXPECT_EQ(ListAndExtract(Path("achter.zip"), Path("achter")).start, 700);
  WriteAll(Path("heel.zip"), whole);
  EXPECT_EQ(ListAndExtract(Path("heel.zip"), Path("heel")).start, 0);
}

namespace {

// Gives a file a last-write time in 2010, before the entries' (2020).
void DateFoundTestFileIn2010(const std::string& path) {
  SYSTEMTIME st{};
  st.wYear = 2010, st.wMonth = 3, st.wDay = 1, st.wHour = 12;
  FILETIME local, utc;
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  SetFileTime(h, nullptr, nullptr, &utc);
  CloseHandle(h);
}

}  // namespace

// A file found only by the scan is offered to the caller's question only
// where the overwrite mode would replace the existing file (a file the
// mode keeps is never offered; Never asks nothing), and replaces it only
// when the answer says so. A file the directory lists follows the mode
// alone.
TEST_F(ZipRecovery, AFileFoundPastABreakIsOfferedOnlyWhereTheModeWouldReplaceIt) {
  Bytes z = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("nieuw a")), ztest::Stored("c.txt", ztest::ToBytes("nieuw c"))});
  // The second record damaged: c.txt is found by its local header alone.
  z[Read32(z, EndOf(z) + 16) + 46 + 5] = 'X';
  WriteAll(Path("breuk.zip"), z);
  // The entries are dated 2020; the existing files now, or 2010.
  const struct {
    TUZOverwriteMode mode;
    bool existingOld;
    TFoundAnswer answer;
    int asked;
    const char* c;
    const char* a;
  } cases[] = {
      {Always, false, faKeep, 1, "oud c", "nieuw a"},
      {Always, false, faReplace, 1, "nieuw c", "nieuw a"},
      // The question for such files in place of the plain one (which the
      // fixture answers with OK, not Yes).
      {Prompt, false, faReplace, 1, "nieuw c", "oud a"},
      {Prompt, false, faKeep, 1, "oud c", "oud a"},
      // An older entry is never offered over a newer file, nor a newer one
      // where the mode keeps newer files.
      {ifNewer, false, faReplace, 0, "oud c", "oud a"},
      {ifNewer, true, faReplace, 1, "nieuw c", "nieuw a"},
      {ifNewer, true, faKeep, 1, "oud c", "nieuw a"},
      {ifOlder, false, faReplace, 1, "nieuw c", "nieuw a"},
      {ifOlder, true, faReplace, 0, "oud c", "oud a"},
      {Never, false, faReplace, 0, "oud c", "oud a"},
      {Never, true, faReplace, 0, "oud c", "oud a"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(k.mode)) + (k.existingOld ? " old" : " new") + " answer " +
                 std::to_string(static_cast<int>(k.answer)));
    const std::string out = Path("doel");
    RemoveTree(out);
    CreateDirectoryA(out.c_str(), nullptr);
    WriteAll(out + "\\a.txt", ztest::ToBytes("oud a"));
    WriteAll(out + "\\c.txt", ztest::ToBytes("oud c"));
    if (k.existingOld) {
      DateFoundTestFileIn2010(out + "\\a.txt");
      DateFoundTestFileIn2010(out + "\\c.txt");
    }
    std::vector<std::string> asked;
    const TRun r = ListAndExtract(Path("breuk.zip"), out, k.mode, [&](int, const AnsiString& name) {
      asked.push_back(name);
      return k.answer;
    });
    EXPECT_EQ(static_cast<int>(asked.size()), k.asked);
    if (!asked.empty()) {
      EXPECT_EQ(asked[0], out + "\\c.txt");
    }
    EXPECT_EQ(ReadAll(out + "\\c.txt"), ztest::ToBytes(k.c));
    EXPECT_EQ(ReadAll(out + "\\a.txt"), ztest::ToBytes(k.a));
  }
  // Without a question such a file never replaces one.
  const std::string out = Path("zonder");
  CreateDirectoryA(out.c_str(), nullptr);
  WriteAll(out + "\\c.txt", ztest::ToBytes("oud c"));
  ListAndExtract(Path("breuk.zip"), out, Always);
  EXPECT_EQ(ReadAll(out + "\\c.txt"), ztest::ToBytes("oud c"));
}

// A stop at the question ends the run there: the files before it stay
// restored, the existing file stays as it was, and nothing is made for the
// entries after it, not by the helpers that work ahead either (files and
// folders); the run then ends as a whole one does.
TEST_F(ZipRecovery, AStopAtTheFoundFileQuestionEndsTheRunThere) {
  std::vector<ztest::Entry> entries;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back((i >= 30 ? "sub/" : "") + std::string("f") + std::to_string(i) + ".txt");
    entries.push_back(ztest::Stored(names.back(), ztest::ToBytes("bestand " + std::to_string(i))));
  }
  Bytes z = ztest::BuildZip(entries);
  LoseDirectory(z);
  WriteAll(Path("stop.zip"), z);
  for (const int threads : {0, 2}) {
    SCOPED_TRACE(threads);
    ExtractAheadProbe().threads = threads;
    auto unforce = ScopeExit([] { ExtractAheadProbe().threads = -1; });
    const std::string out = Path("stop" + std::to_string(threads));
    RemoveTree(out);
    CreateDirectoryA(out.c_str(), nullptr);
    WriteAll(out + "\\f5.txt", ztest::ToBytes("eigen"));
    WriteAll(out + "\\f8.txt", ztest::ToBytes("eigen"));
    TUnZipKit kit;
    kit.SetZipName(Path("stop.zip"));
    kit.SetIncompleteZipMode(izAssumeBad);
    kit.SetDoProcessMessages(false);
    kit.ReadDirectory();
    ASSERT_EQ(kit.EntryCount(), 40);
    kit.SetDestDir(out);
    kit.SetRecreateDirs(true);
    kit.SetDoAll(true);
    kit.SetOverwriteMode(Always);
    int asked = 0, ended = 0, completed = -1;
    kit.AskReplaceFound = [&](int, const AnsiString&) {
      ++asked;
      // The helpers have had their chance to make the files behind it.
      if (threads > 0)
        for (int i = 0; i < 2000 && !Exists(out + "\\sub\\f39.txt"); ++i) Sleep(5);
      return faStop;
    };
    kit.OnEndUnZip = [&](TObject*, int, const AnsiString&) { ++ended; };
    kit.OnUnZipComplete = [&](TObject*, int count) { completed = count; };
    EXPECT_EQ(kit.ExtractFiles(), 5);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ended, 5);
    EXPECT_EQ(completed, 5);
    for (int i = 0; i < 40; ++i) {
      SCOPED_TRACE(names[static_cast<size_t>(i)]);
      std::string path = out + "\\" + names[static_cast<size_t>(i)];
      std::replace(path.begin(), path.end(), '/', '\\');
      if (i < 5) {
        EXPECT_EQ(ReadAll(path), ztest::ToBytes("bestand " + std::to_string(i)));
      } else if (i == 5 || i == 8) {
        EXPECT_EQ(ReadAll(path), ztest::ToBytes("eigen"));
      } else {
        EXPECT_FALSE(Exists(path));
      }
    }
    EXPECT_FALSE(Exists(out + "\\sub"));
  }
}

// A stored entry written to a stream ends where its bytes verify and the
// archive goes on behind in whole structures: data that begin with a
// signed descriptor of nothing are no empty file, and data whose real
// descriptor the end of the file cut off are never restored cut short at
// a descriptor of the bytes in front.
TEST_F(ZipRecovery, StoredStreamedEntriesEndWhereTheirBytesVerify) {
  Bytes emptyDescriptorFirst = {'P', 'K', 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes text = ztest::ToBytes(std::string(300, 't'));
  emptyDescriptorFirst.insert(emptyDescriptorFirst.end(), text.begin(), text.end());
  Bytes ownCrc = ztest::ToBytes(std::string(343, 'h'));
  {
    const uint32_t crc = ztest::Crc(ownCrc), n = static_cast<uint32_t>(ownCrc.size());
    for (const uint32_t v : {crc, n, n})
      for (int k = 0; k < 4; ++k) ownCrc.push_back(static_cast<uint8_t>(v >> (8 * k)));
    const Bytes rest = ztest::ToBytes(std::string(200, 'r'));
    ownCrc.insert(ownCrc.end(), rest.begin(), rest.end());
  }
  const Bytes voor = ztest::ToBytes("voor de rest"), na = ztest::ToBytes("na de rest");
  struct TCase {
    const char* name;
    Bytes zip;
    Names restored;
  };
  std::vector<TCase> cases;
  {
    const Bytes z = ztest::BuildZip({Streamed("leeg_begin.bin", emptyDescriptorFirst), ztest::Stored("na.txt", na)});
    cases.push_back({"heel", z, {"leeg_begin.bin", "na.txt"}});
    // The local header gives CRC and sizes too, as some writers do.
    Bytes given = z;
    const size_t at = LocalOf(given, "leeg_begin.bin");
    Put32(given, at + 14, ztest::Crc(emptyDescriptorFirst));
    Put32(given, at + 18, static_cast<uint32_t>(emptyDescriptorFirst.size()));
    Put32(given, at + 22, static_cast<uint32_t>(emptyDescriptorFirst.size()));
    cases.push_back({"kop met maten", given, {"leeg_begin.bin", "na.txt"}});
    Bytes lost = given;
    LoseDirectory(lost);
    cases.push_back({"kop met maten, inhoudsopgave kwijt", lost, {"leeg_begin.bin", "na.txt"}});
    lost = z;
    LoseDirectory(lost);
    cases.push_back({"inhoudsopgave kwijt", lost, {"leeg_begin.bin", "na.txt"}});
  }
  {
    // Behind the descriptor of nothing, a zip: a place where the archive
    // seems to go on.
    Bytes zipAfter = {'P', 'K', 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes inner = ztest::BuildZip({ztest::Stored("binnen.txt", ztest::ToBytes("binnen"))});
    zipAfter.insert(zipAfter.end(), inner.begin(), inner.end());
    Bytes z = ztest::BuildZip({Streamed("met_zip.bin", zipAfter), ztest::Stored("na.txt", na)});
    cases.push_back({"zip achter de lege descriptor", z, {"met_zip.bin", "na.txt"}});
    LoseDirectory(z);
    cases.push_back({"zip achter de lege descriptor, inhoudsopgave kwijt", z, {"met_zip.bin", "na.txt"}});
  }
  // The file cut: at the real descriptor, where the bytes in front hold
  // no other end, or at the data's own bytes that read as one.
  Bytes leadWithHeader, pictureWithZip;
  auto cutAt = [](const Bytes& z, size_t n) { return Bytes(z.begin(), z.begin() + static_cast<long>(n)); };
  {
    const Bytes z = ztest::BuildZip({ztest::Stored("voor.txt", voor), Streamed("eigen_crc.bin", ownCrc)});
    const size_t data = LocalOf(z, "eigen_crc.bin") + 30 + 13;
    cases.push_back({"echte descriptor afgesneden", cutAt(z, data + ownCrc.size()), {"voor.txt"}});
    // Right behind the 12 bytes that give the CRC and length of the 343
    // in front: the file's end shows no archive going on there.
    cases.push_back({"afgesneden vlak achter de valse descriptor", cutAt(z, data + 343 + 12), {"voor.txt"}});
  }
  {
    const Bytes z = ztest::BuildZip({ztest::Stored("voor.txt", voor), Streamed("leeg_begin.bin", emptyDescriptorFirst),
                                     ztest::Stored("na.txt", na)});
    const size_t data = LocalOf(z, "leeg_begin.bin") + 30 + 14;
    cases.push_back({"lege descriptor vooraan, echte afgesneden", cutAt(z, data + emptyDescriptorFirst.size()),
                     {"voor.txt"}});
    cases.push_back({"afgesneden achter de lege descriptor", cutAt(z, data + 16), {"voor.txt"}});
    cases.push_back({"afgesneden in de inhoud achter de lege descriptor", cutAt(z, data + 100), {"voor.txt"}});
    // At the directory, the real descriptor whole: the entry holds.
    cases.push_back({"afgesneden bij de inhoudsopgave", cutAt(z, LocalOf(z, "na.txt") + 30 + 6 + na.size()),
                     {"leeg_begin.bin", "na.txt", "voor.txt"}});
  }
  {
    // Behind the bytes that read as a descriptor, a header that holds
    // together with data behind it that are no structure: the archive does
    // not go on there.
    Bytes evilBehind = ztest::ToBytes(std::string(343, 'h'));
    const uint32_t crc = ztest::Crc(evilBehind), n = static_cast<uint32_t>(evilBehind.size());
    for (const uint32_t v : {crc, n, n}) Append32(evilBehind, v);
    const Bytes evil = LocalHeader("evil.txt", 0, 0, ztest::Crc(ztest::ToBytes("kwaad")), 5);
    evilBehind.insert(evilBehind.end(), evil.begin(), evil.end());
    for (const char c : std::string("kwaad") + std::string(200, 'r')) evilBehind.push_back(static_cast<uint8_t>(c));
    const Bytes z = ztest::BuildZip({ztest::Stored("voor.txt", voor), Streamed("eigen_crc.bin", evilBehind),
                                     ztest::Stored("na.txt", na)});
    // Nor is that header, in the data of an entry whose end cannot be
    // told, an entry of the archive's own.
    cases.push_back({"valse kop achter de valse descriptor, echte afgesneden",
                     cutAt(z, LocalOf(z, "eigen_crc.bin") + 30 + 13 + evilBehind.size()), {"voor.txt"}});
    // Data that begin with a descriptor of nothing and that header: whole,
    // its directory lost, the entry holds and the header is its data.
    Bytes lead = {'P', 'K', 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    lead.insert(lead.end(), evil.begin(), evil.end());
    for (const char c : std::string("kwaad") + std::string(300, 't')) lead.push_back(static_cast<uint8_t>(c));
    leadWithHeader = lead;
    Bytes lost = ztest::BuildZip({ztest::Stored("voor.txt", voor), Streamed("kop_begin.bin", lead),
                                  ztest::Stored("na.txt", na)});
    LoseDirectory(lost);
    cases.push_back({"lege descriptor en valse kop vooraan, inhoudsopgave kwijt", lost,
                     {"kop_begin.bin", "na.txt", "voor.txt"}});
  }
  {
    // An empty file written to a stream, its directory lost: its
    // descriptor of nothing is followed by the next entry, whose data run
    // to the directory (a record's signature lost), or to a descriptor of
    // its own where its header gives the sizes too.
    const Bytes na2 = ztest::ToBytes(std::string(40, 'n'));
    Bytes lost = ztest::BuildZip({Streamed("leeg.bin", {}), ztest::Stored("na.txt", na)});
    LoseDirectory(lost);
    cases.push_back({"leeg bestand, inhoudsopgave kwijt", lost, {"leeg.bin", "na.txt"}});
    lost = ztest::BuildZip({Streamed("leeg.bin", {}), Streamed("na.txt", na2)});
    const size_t at = LocalOf(lost, "na.txt");
    Put32(lost, at + 14, ztest::Crc(na2));
    Put32(lost, at + 18, static_cast<uint32_t>(na2.size()));
    Put32(lost, at + 22, static_cast<uint32_t>(na2.size()));
    LoseDirectory(lost);
    cases.push_back({"leeg bestand voor een kop met maten, inhoudsopgave kwijt", lost, {"leeg.bin", "na.txt"}});
  }
  {
    // A zip stored in such an entry's data behind a picture's own bytes,
    // the file cut before the entry's descriptor: that zip's end record is
    // the file's last, and its archive lies in the entry's data, which no
    // descriptor ends before it. It is no backup: its file never comes
    // back, the entry is named damaged. Whole, the entry ends at its
    // descriptor and holds the zip as data.
    pictureWithZip = ztest::ToBytes("\xff\xd8\xff\xe0" + std::string(700, 'j') + "\xff\xd9");
    const Bytes inner = ztest::BuildZip({ztest::Stored("binnen.txt", ztest::ToBytes("alleen binnen"))});
    pictureWithZip.insert(pictureWithZip.end(), inner.begin(), inner.end());
    const Bytes z = ztest::BuildZip(
        {ztest::Stored("voor.txt", voor), Streamed("scan.jpg", pictureWithZip), ztest::Stored("na.txt", na)});
    cases.push_back({"zip in de gegevens achter een plaatje, afgesneden voor de descriptor",
                     cutAt(z, LocalOf(z, "scan.jpg") + 30 + 8 + pictureWithZip.size()),
                     {"voor.txt"}});
    Bytes lost = z;
    LoseDirectory(lost);
    cases.push_back(
        {"zip in de gegevens achter een plaatje, inhoudsopgave kwijt", lost, {"na.txt", "scan.jpg", "voor.txt"}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(Path("gestreamd.zip"), c.zip);
    const std::string out = Path("gestreamd");
    RemoveTree(out);
    const TRun r = ListAndExtract(Path("gestreamd.zip"), out);
    EXPECT_EQ(r.restored, c.restored);
    if (Exists(out + "\\leeg_begin.bin")) {
      EXPECT_EQ(ReadAll(out + "\\leeg_begin.bin"), emptyDescriptorFirst);
    }
    if (Exists(out + "\\leeg.bin")) {
      EXPECT_TRUE(ReadAll(out + "\\leeg.bin").empty());
    }
    EXPECT_EQ(std::count(r.listed.begin(), r.listed.end(), "binnen.txt"), 0);
    if (Exists(out + "\\scan.jpg")) {
      EXPECT_EQ(ReadAll(out + "\\scan.jpg"), pictureWithZip);
    }
    if (Exists(out + "\\kop_begin.bin")) {
      EXPECT_EQ(ReadAll(out + "\\kop_begin.bin"), leadWithHeader);
    }
    EXPECT_FALSE(Exists(out + "\\eigen_crc.bin"));
    // An entry whose end cannot be told is listed, and named damaged.
    for (const char* name : {"leeg_begin.bin", "eigen_crc.bin"}) {
      if (std::count(r.listed.begin(), r.listed.end(), name) &&
          !std::count(c.restored.begin(), c.restored.end(), std::string(name))) {
        EXPECT_EQ(std::count(r.damaged.begin(), r.damaged.end(), name), 1) << name;
      }
    }
  }
}

// A whole archive at the end of the file is the backup, whatever entries
// stand in front of it: a header left in front, or an older backup cut
// short at its directory (files of the same names, older bytes) or inside
// a header's name.
TEST_F(ZipRecovery, AWholeArchiveBehindEntriesIsTheBackup) {
  const Bytes backup = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("nieuw a")),
                                        ztest::Stored("b.txt", ztest::ToBytes("nieuw b")),
                                        ztest::Stored("map/c.txt", ztest::ToBytes("nieuw c"))});
  const Bytes loose = ztest::BuildZip({ztest::Stored("vals.txt", ztest::ToBytes(std::string(100, 'v')))});
  Bytes oneHeader(loose.begin(), loose.begin() + static_cast<long>(LocalOf(loose, "vals.txt") + 30 + 8 + 100));
  oneHeader.resize(161, 'x');
  const Bytes older = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("oud a")),
                                       ztest::Stored("b.txt", ztest::ToBytes("oud b")),
                                       ztest::Stored("oud.txt", ztest::ToBytes("alleen oud"))});
  const Bytes olderCut(older.begin(), older.begin() + static_cast<long>(Read32(older, EndOf(older) + 16)));
  // An older backup written to a stream, cut inside its last header's name:
  // that header's name as it gives it runs into the backup behind, whose
  // length no descriptor behind it gives.
  const Bytes streamed =
      ztest::BuildZip({Streamed("a.txt", ztest::ToBytes("oud a")), Streamed("oud.txt", ztest::ToBytes("alleen oud"))});
  const Bytes streamedCut(streamed.begin(), streamed.begin() + static_cast<long>(LocalOf(streamed, "oud.txt") + 33));
  for (const auto& [name, front] : {std::pair<const char*, Bytes>{"een kop ervoor", oneHeader},
                                    {"oudere backup", olderCut},
                                    {"oudere gestreamde backup, afgesneden in een naam", streamedCut}}) {
    SCOPED_TRACE(name);
    Bytes z = front;
    z.insert(z.end(), backup.begin(), backup.end());
    WriteAll(Path("achter.zip"), z);
    const std::string out = Path("achter");
    RemoveTree(out);
    const TRun r = ListAndExtract(Path("achter.zip"), out);
    EXPECT_EQ(r.listed, (Names{"a.txt", "b.txt", "map\\c.txt"}));
    EXPECT_EQ(r.restored, (Names{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(ReadAll(out + "\\a.txt"), ztest::ToBytes("nieuw a"));
    EXPECT_EQ(ReadAll(out + "\\map\\c.txt"), ztest::ToBytes("nieuw c"));
    EXPECT_EQ(r.start, static_cast<int64_t>(front.size()));
    EXPECT_FALSE(r.directoryDamaged);
    // None of them was cut inside an entry's data by the backup behind.
    EXPECT_FALSE(r.olderInFront);
  }
}

namespace {

// The scan's work for an archive of one entry and the given false headers
// behind it, without a directory. The window is let to answer at least
// once for every 8 MB of that work.
int64_t ScanWork(const Bytes& z, const std::string& path) {
  WriteAll(path, z);
  TUnZipKit kit;
  kit.SetZipName(path);
  kit.SetIncompleteZipMode(izAssumeBad);
  kit.SetDoProcessMessages(false);
  int64_t pumps = 0;
  kit.PumpHook = [&] { ++pumps; };
  const int64_t before = ScanWorkDone();
  kit.ReadDirectory();
  EXPECT_GE(kit.EntryCount(), 1);
  const int64_t work = ScanWorkDone() - before;
  EXPECT_GE(pumps, work / (8 << 20)) << work;
  return work;
}

}  // namespace

// Crafted archives whose false streamed headers each made the scan search
// to the end of the file: the work grows with the file, not with the
// number of headers times its size (counted, not timed).
TEST_F(ZipRecovery, FalseStreamedHeadersCostWorkInProportionToTheFile) {
  // Stored streamed headers with no descriptor behind any of them, in
  // 96 KB and in four times that.
  const int64_t small = ScanWork(ztest::FalseStoredStreamed(96 << 10), Path("vals1.zip")),
                large = ScanWork(ztest::FalseStoredStreamed(384 << 10), Path("vals4.zip"));
  // Four times the headers in four times the bytes: linear work is four
  // times as much, searching to the end from each header sixteen times.
  EXPECT_LT(large, small * 7) << small << " " << large;

  // Deflated streamed headers whose data run, through stored blocks that
  // wrap the headers after them, into one shared stream of 16 MB of zeros:
  // that stream is decoded about once, not once a header.
  const int64_t work = ScanWork(ztest::FalseDeflatedStreamed(100), Path("inflate.zip"));
  EXPECT_LT(work, 4 * (16 << 20)) << work;
}

namespace {

// The work the engine did so far, in the units of the clock below: bytes
// it read from the file and reads it made (counted where the file is
// read, whatever walk asked), and bytes it searched, decoded or walked.
int64_t WorkUnitsDone() {
  const TZipReads reads = ZipReadsDone();
  return reads.bytes / 65536 + reads.calls / 64 + ScanWorkDone() / 65536;
}

// The longest gap between two turns of the window while `work` ran, on a
// clock the test drives: it stands still, and moves on a millisecond for
// every unit of work (64 KB read, 64 reads, 64 KB searched or decoded),
// however fast the machine does that work. From the start to the first
// turn, between turns, and from the last turn to the end.
uint32_t LongestGapOnTheWorkClock(TUnZipKit& kit, const std::function<void()>& work, int* turns = nullptr) {
  TSeamGuard guard;
  const int64_t start = WorkUnitsDone();
  Seams().TickCount = [start] { return static_cast<DWORD>(1000 + WorkUnitsDone() - start); };
  uint32_t last = Seams().TickCount(), longest = 0;
  int count = 0;
  auto turn = [&] {
    const uint32_t now = Seams().TickCount();
    longest = std::max(longest, now - last);
    last = now;
    ++count;
  };
  kit.SetDoProcessMessages(false);
  kit.PumpHook = turn;
  work();
  turn();
  kit.PumpHook = nullptr;
  if (turns) *turns = count - 1;
  return longest;
}

}  // namespace

// The window answers whenever 50 ms have passed on the clock the engine is
// given, while a damaged backup is listed and restored, whatever the
// reading does between two turns: take a hundred thousand headers one by
// one, search false streamed headers, decode one long deflate stream, or
// search the bytes in front of an archive for a header that holds it. The
// clock moves by the work done (see above), so the verdict is the same on
// any machine; how long a user waits is bench_recovery's figure.
TEST_F(ZipRecovery, TheWindowAnswersWheneverFiftyMillisecondsPassOnItsClock) {
  std::vector<ztest::SlowBackup> cases = ztest::SlowBackups();
  // A whole archive behind 24 MB of other bytes: the bytes in front are
  // searched for a header whose data would hold it.
  Bytes behind(24u << 20, 'x');
  const Bytes whole = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("a")),
                                       ztest::Stored("b.txt", ztest::ToBytes("bb"))});
  behind.insert(behind.end(), whole.begin(), whole.end());
  cases.push_back({"achter_24mb.zip", std::move(behind), 2});
  // The engine looks at the clock at least once a step of work (a header
  // taken, a window of 128 KB searched or read, a block decoded, a
  // megabyte searched for headers), each well under 20 ms of this clock.
  const uint32_t kMostBetweenTurns = 50 + 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(Path(c.name), c.bytes);
    TUnZipKit listing;
    listing.SetZipName(Path(c.name));
    listing.SetIncompleteZipMode(izAssumeBad);
    int turns = 0;
    EXPECT_LE(LongestGapOnTheWorkClock(listing, [&] { listing.ReadDirectory(); }, &turns), kMostBetweenTurns);
    // The clock did move: the reading was long enough to need turns.
    EXPECT_GE(turns, 3);
    ASSERT_GE(listing.EntryCount(), c.restore);
    // The restore reads the backup again, as the backup page does, then
    // restores the first entries.
    TUnZipKit restore;
    restore.SetZipName(Path(c.name));
    restore.SetIncompleteZipMode(izAssumeBad);
    restore.SetDestDir(Path(std::string("doel_") + c.name));
    restore.SetRecreateDirs(true);
    restore.SetOverwriteMode(Always);
    for (int i = 0; i < c.restore; ++i)
      restore.FilesList()->Add(WildcardLiteral(listing.GetEntryPath(i) + listing.GetEntryName(i)));
    int restored = 0;
    restore.OnEndUnZip = [&](TObject*, int, const AnsiString&) { ++restored; };
    EXPECT_LE(LongestGapOnTheWorkClock(restore, [&] { restore.ExtractFiles(); }), kMostBetweenTurns);
    EXPECT_EQ(restored, c.restore);
  }
}

namespace {

// The work of listing `z` (written to `path`): what the clock above counts.
int64_t ListingWork(const Bytes& z, const std::string& path, int* entries = nullptr) {
  WriteAll(path, z);
  TUnZipKit kit;
  kit.SetZipName(path);
  kit.SetIncompleteZipMode(izAssumeBad);
  kit.SetDoProcessMessages(false);
  const TZipReads reads = ZipReadsDone();
  const int64_t scan = ScanWorkDone();
  kit.ReadDirectory();
  if (entries) *entries = kit.EntryCount();
  const TZipReads after = ZipReadsDone();
  std::printf("%s: %lld bytes read in %lld reads, %lld bytes of scan work\n", path.c_str(),
              static_cast<long long>(after.bytes - reads.bytes), static_cast<long long>(after.calls - reads.calls),
              static_cast<long long>(ScanWorkDone() - scan));
  return (after.bytes - reads.bytes) + 64 * (after.calls - reads.calls) + (ScanWorkDone() - scan);
}

// n directory records behind one entry, then n end records, the k-th of
// which names the k-th record as its directory's start; no end record in
// the last 64 KB, so that the file is read by its headers.
Bytes ManyEndRecordsIntoOneChain(int n) {
  // The entry alone, without the directory BuildZip gives it.
  const Bytes first = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("a"))});
  Bytes z(first.begin(), first.begin() + static_cast<long>(LocalOf(first, "a.txt") + 30 + 5 + 1));
  std::vector<size_t> records;
  for (int k = 0; k < n; ++k) {
    records.push_back(z.size());
    const std::string name = "r" + std::to_string(k);
    Bytes r(46, 0);
    Put32(r, 0, 0x02014B50);
    Put16(r, 4, 20), Put16(r, 6, 20);
    Put16(r, 28, static_cast<uint16_t>(name.size()));
    Put32(r, 42, 1);  // leads to no local header
    r.insert(r.end(), name.begin(), name.end());
    z.insert(z.end(), r.begin(), r.end());
  }
  for (int k = 0; k < n; ++k) {
    const size_t e = z.size();
    Bytes end(22, 0);
    Put32(end, 0, 0x06054B50);
    Put16(end, 8, 1), Put16(end, 10, 1);
    Put32(end, 12, static_cast<uint32_t>(e - records[static_cast<size_t>(k)]));
    Put32(end, 16, static_cast<uint32_t>(records[static_cast<size_t>(k)]));
    z.insert(z.end(), end.begin(), end.end());
  }
  z.resize(z.size() + 70000, 0);
  return z;
}

}  // namespace

// The reading's work grows with the file, not faster: counted at two sizes
// ten times apart, it grows at most about twelve times, for many end
// records that name records of one chain as their directory, and for the
// bytes in front of an archive searched for a header that holds it.
TEST_F(ZipRecovery, ReadingWorkGrowsWithTheFileForEndRecordChainsAndBytesInFront) {
  // Lists both, each giving the entries named; the larger's work is at
  // most about twelve times the smaller's.
  auto growsWithTheFile = [&](const char* name, const Bytes& small, int smallEntries, const Bytes& large,
                              int largeEntries) {
    SCOPED_TRACE(name);
    int listed = 0;
    const int64_t work = ListingWork(small, Path(std::string(name) + "1.zip"), &listed);
    EXPECT_EQ(listed, smallEntries);
    const int64_t work10 = ListingWork(large, Path(std::string(name) + "10.zip"), &listed);
    EXPECT_EQ(listed, largeEntries);
    EXPECT_LE(work10, work * 12) << work << " " << work10;
  };
  growsWithTheFile("ketting", ManyEndRecordsIntoOneChain(1000), 1, ManyEndRecordsIntoOneChain(10000), 1);

  const Bytes whole = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("a"))});
  auto inFront = [&](size_t n) {
    Bytes z(n, 0);
    // A false header now and then, each looked at once.
    for (size_t at = 1000; at + 64 < n; at += 100000) {
      const Bytes h = LocalHeader("vals", 0, 0, 0, 10);
      std::copy(h.begin(), h.end(), z.begin() + static_cast<long>(at));
    }
    z.insert(z.end(), whole.begin(), whole.end());
    return z;
  };
  growsWithTheFile("voor", inFront(2u << 20), 1, inFront(20u << 20), 1);

  // Entries with an extra field of 8 KB each, every other one's header
  // giving a name 4 bytes longer than it is, no directory: such an
  // entry's data seem to end 4 bytes into the next header, and where the
  // archive goes on is looked for in the bytes of its name and extra
  // field, once each. Every entry is listed, none lost to the one in
  // front.
  auto longNames = [](int n) {
    Bytes z;
    for (int i = 0; i < n; ++i) {
      const Bytes data = ztest::ToBytes("gegevens van " + std::to_string(i));
      const std::string name = "f" + std::to_string(100000 + i) + ".txt";
      Bytes h = LocalHeader(name, 0, 0, ztest::Crc(data), static_cast<uint32_t>(data.size()));
      if (i % 2 == 0) Put16(h, 26, static_cast<uint16_t>(name.size() + 4));
      Put16(h, 28, 8192);
      h.resize(h.size() + 8192, 'x');
      z.insert(z.end(), h.begin(), h.end());
      z.insert(z.end(), data.begin(), data.end());
    }
    return z;
  };
  growsWithTheFile("namen", longNames(100), 100, longNames(1000), 1000);
}

// A backup that lost its directory and end record, holding 8 MB of other
// data and then a zip: the inner zip's end record is the file's last, so
// every look of the reading runs (the header that holds the inner zip,
// an entry in front of it, the archives inside the bytes scanned, the
// stored ends, the entries found by their headers). They look the file's
// structures up in one map, each byte passed over once: the bytes the
// reading searched stay under one and a half times the file's, where a
// search of its own for each look went over the file twice.
TEST_F(ZipRecovery, TheLooksOfADamagedReadingShareOnePassOverTheFile) {
  const Bytes inner = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("a"))});
  const Bytes whole =
      ztest::BuildZip({ztest::Stored("groot.bin", Bytes(8u << 20, 'x')), ztest::Stored("binnen.zip", inner)});
  const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(Read32(whole, EndOf(whole) + 16)));
  WriteAll(Path("een_pass.zip"), cut);
  TUnZipKit kit;
  kit.SetZipName(Path("een_pass.zip"));
  kit.SetIncompleteZipMode(izAssumeBad);
  kit.SetDoProcessMessages(false);
  const int64_t before = ScanWorkDone();
  kit.ReadDirectory();
  const int64_t work = ScanWorkDone() - before;
  ASSERT_EQ(kit.EntryCount(), 2);
  const std::set<std::string> names{kit.GetEntryName(0).c_str(), kit.GetEntryName(1).c_str()};
  EXPECT_EQ(names, (std::set<std::string>{"binnen.zip", "groot.bin"}));
  EXPECT_LT(2 * work, 3 * static_cast<int64_t>(cut.size())) << work;
}

// A file that starts as a zip and then holds nothing but signatures (one
// every four bytes, far more structures than any backup has) is refused
// as no archive; its map never holds more than its bound (16 bytes a
// structure), where it would have taken four times the file.
TEST_F(ZipRecovery, AFilePackedWithSignaturesIsRefusedBeforeItsMapOutgrowsItsBound) {
  Bytes packed = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("a"))});
  packed.resize(static_cast<size_t>(Read32(packed, EndOf(packed) + 16)));  // the directory and end record gone
  const size_t signatures = zipscan::TStructures::kMaxStructures + 1024;
  packed.reserve(packed.size() + 4 * signatures);
  for (size_t i = 0; i < signatures; ++i) packed.insert(packed.end(), {'P', 'K', 1, 2});
  WriteAll(Path("tekens.zip"), packed);
  packed = Bytes();
  TUnZipKit kit;
  kit.SetZipName(Path("tekens.zip"));
  kit.SetIncompleteZipMode(izAssumeBad);
  kit.SetDoProcessMessages(false);
  const size_t peakBefore = kelnor::test::PeakWorkingSet();
  AnsiString words;
  EXPECT_THROW(
      try { kit.ReadDirectory(); } catch (EBadZipFile& e) {
        words = e.Message();
        throw;
      },
      EBadZipFile);
  const size_t peakAfter = kelnor::test::PeakWorkingSet();
  // The refusal names the bound it met, in its own words, through every
  // handler that passes the stop on.
  EXPECT_EQ(words.substr(0, std::string(zipscan::kTooTangled).size()), zipscan::kTooTangled) << words;
  EXPECT_NE(words.find("4.194.304"), AnsiString::npos) << words;
  const size_t grown = peakAfter - std::min(peakAfter, peakBefore);
  // The bound's 64 MB, and half that again while the list grew to it;
  // unbounded, the list would reach 128 MB, and 192 MB while it grew.
  EXPECT_LT(grown, size_t(160) << 20) << grown;
  DeleteFileA(Path("tekens.zip").c_str());
}

// An intact backup is listed from its end record and its directory, with
// at most a few local headers looked at: the bytes read do not grow with
// the entries' data, and the account of its bytes waits for a restore.
TEST_F(ZipRecovery, AnIntactBackupIsListedFromItsDirectoryAlone) {
  auto backup = [](int n) {
    std::vector<ztest::Entry> entries;
    for (int i = 0; i < n; ++i) {
      Bytes data(20000);
      for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(k * 31 + static_cast<size_t>(i));
      entries.push_back(ztest::Stored("map/f" + std::to_string(i) + ".bin", data));
    }
    return ztest::BuildZip(entries);
  };
  for (const int n : {200, 2000}) {
    SCOPED_TRACE(n);
    const Bytes z = backup(n);
    WriteAll(Path("heel.zip"), z);
    const int64_t directory = static_cast<int64_t>(z.size() - Read32(z, EndOf(z) + 16));
    TUnZipKit kit;
    kit.SetZipName(Path("heel.zip"));
    kit.SetDoProcessMessages(false);
    const TZipReads before = ZipReadsDone();
    kit.ReadDirectory();
    const TZipReads after = ZipReadsDone();
    EXPECT_EQ(kit.EntryCount(), n);
    // The end record's search (64 KB and its record), the directory, and
    // eight local headers with a buffer of 8 KB each.
    EXPECT_LE(after.bytes - before.bytes, directory + 65557 + 8 * 8192 + 8192) << directory;
    EXPECT_LE(after.calls - before.calls, directory / 8192 + 24);
    // The account, asked for, reads what it needs then.
    EXPECT_TRUE(kit.LooseStretches().empty());
  }
}

namespace {

// Bytes that hold, after `head`, a descriptor of `head` without its
// signature and then `behind`: a place where a stored streamed entry
// could seem to end.
Bytes FalseDescriptorData(const std::string& head, const Bytes& behind) {
  Bytes b = ztest::ToBytes(head);
  const uint32_t crc = ztest::Crc(b), n = static_cast<uint32_t>(b.size());
  Append32(b, crc), Append32(b, n), Append32(b, n);
  b.insert(b.end(), behind.begin(), behind.end());
  const Bytes tail = ztest::ToBytes(std::string(120, 't'));
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

Bytes FalseEntry() {
  const Bytes kwaad = ztest::ToBytes("kwaad");
  Bytes h = LocalHeader("evil.txt", 0, 0, ztest::Crc(kwaad), 5);
  h.insert(h.end(), kwaad.begin(), kwaad.end());
  return h;
}

}  // namespace

// Whatever the directory, the count or the scan says, every entry the
// backup holds is listed, and every stretch of its bytes that no listed
// entry takes is told: an intact streamed entry is whole whatever its
// data hold, one whose descriptor's CRC is wrong is damaged, never cut
// short; a false directory record in an entry's data hides nothing; a
// count too low or a directory one byte off loses nothing.
TEST_F(ZipRecovery, EveryEntryIsListedOrItsBytesAreTold) {
  const Bytes voor = ztest::ToBytes(std::string(90, 'v')), na = ztest::ToBytes(std::string(70, 'n'));
  const Bytes falseLocal = FalseDescriptorData(std::string(87, 'k'), FalseEntry());
  Bytes falseCentral = FalseDescriptorData(std::string(60, 'c'), {});
  {
    Bytes record(46, 0);
    Put32(record, 0, 0x02014B50);
    falseCentral.insert(falseCentral.begin() + 72, record.begin(), record.end());
  }
  Bytes dataWithRecord = ztest::ToBytes("gegevens");
  {
    Bytes record(46, 0);
    Put32(record, 0, 0x02014B50);
    dataWithRecord.insert(dataWithRecord.end(), record.begin(), record.end());
  }
  std::vector<ztest::Entry> five;
  for (int i = 0; i < 5; ++i)
    five.push_back(ztest::Stored("c" + std::to_string(i) + ".txt", ztest::ToBytes(std::string(20 + i, 'a' + i))));
  struct TCase {
    const char* name;
    Bytes zip;
    Names listed, restored, damaged;
    bool loose;  // a stretch no listed entry takes is told
    int64_t firstLoose;  // where the first told stretch starts (-1: not checked)
  };
  std::vector<TCase> cases;
  auto add = [&](const char* name, Bytes z, Names listed, Names restored, Names damaged, bool loose,
                 int64_t firstLoose = -1) {
    cases.push_back(
        {name, std::move(z), std::move(listed), std::move(restored), std::move(damaged), loose, firstLoose});
  };
  const Bytes healthy = ztest::BuildZip({ztest::Stored("a.txt", voor), Streamed("b.txt", na),
                                         StreamedDeflated("c.txt", ztest::ToBytes(std::string(400, 'c')))});
  add("heel", healthy, {"a.txt", "b.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"}, {}, false);
  for (const auto& [tag, data] : {std::pair<const char*, Bytes>{"lokaal", falseLocal}, {"centraal", falseCentral}}) {
    Bytes z = ztest::BuildZip({Streamed("voor.txt", voor), Streamed("vals.bin", data), Streamed("na.txt", na)});
    LoseDirectory(z);
    add(tag, z, {"na.txt", "vals.bin", "voor.txt"}, {"na.txt", "vals.bin", "voor.txt"}, {}, false);
    // The real descriptor's CRC wrong.
    z = ztest::BuildZip({Streamed("voor.txt", voor), Streamed("vals.bin", data), Streamed("na.txt", na)});
    const size_t at = LocalOf(z, "vals.bin") + 30 + 8 + data.size();
    ASSERT_EQ(Read32(z, at), 0x08074B50u);
    Put32(z, at + 4, 0x12345678);
    LoseDirectory(z);
    add(tag, z, {"na.txt", "vals.bin", "voor.txt"}, {"na.txt", "voor.txt"}, {"vals.bin"}, false);
  }
  {
    // A false directory record in the data of an entry whose header names
    // a method no reader knows, the directory lost: the entries behind it
    // are found, and the bytes of that entry are told.
    Bytes z = ztest::BuildZip({ztest::Stored("voor.txt", voor), ztest::Stored("data.bin", dataWithRecord),
                               ztest::Stored("na.txt", na), ztest::Stored("laatst.txt", voor)});
    Put16(z, LocalOf(z, "data.bin") + 8, 0x4D4D);
    LoseDirectory(z);
    add("record in data", z, {"laatst.txt", "na.txt", "voor.txt"}, {"laatst.txt", "na.txt", "voor.txt"}, {}, true);
  }
  {
    // An end record that counts 1 of 5, the second record's signature
    // damaged.
    Bytes z = ztest::BuildZip(five);
    const size_t end = EndOf(z);
    Put16(z, end + 8, 1), Put16(z, end + 10, 1);
    size_t second = Read32(z, end + 16);
    second += 46 + 6;
    ASSERT_EQ(Read32(z, second), 0x02014B50u);
    z[second] = 'X';
    const Names all = {"c0.txt", "c1.txt", "c2.txt", "c3.txt", "c4.txt"};
    add("1 of 5", z, all, all, {}, false);
    // A count of 0, the directory's size and offset one byte off.
    z = ztest::BuildZip(five);
    Put16(z, end + 8, 0), Put16(z, end + 10, 0);
    Put32(z, end + 12, Read32(z, end + 12) + 1), Put32(z, end + 16, Read32(z, end + 16) + 1);
    add("0, one byte off", z, all, all, {}, false);
  }
  {
    // Entries of a later backup appended behind the end record: told.
    Bytes z = healthy;
    const Bytes later = ztest::BuildZip({ztest::Stored("later.txt", ztest::ToBytes(std::string(2000, 'l')))});
    const size_t behind = z.size();
    z.insert(z.end(), later.begin(), later.begin() + static_cast<long>(LocalOf(later, "later.txt") + 30 + 9 + 2000));
    add("achter het eindrecord", z, {"a.txt", "b.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"}, {}, true,
        static_cast<int64_t>(behind));
    // An honest backup cut 30 bytes into its directory: every file is
    // whole, and the cut record is the directory's.
    z = healthy;
    z.resize(Read32(z, EndOf(z) + 16) + 30);
    add("30 bytes in de inhoudsopgave", z, {"a.txt", "b.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"}, {}, false);
    // Bytes between a streamed entry and the next: told from behind the
    // entry's descriptor.
    z = ztest::BuildZip({Streamed("b.txt", na), ztest::Stored("a.txt", voor)});
    const size_t next = LocalOf(z, "a.txt");
    z.insert(z.begin() + static_cast<long>(next), 100, 'g');
    const size_t end = EndOf(z);
    Put32(z, end + 16, Read32(z, end + 16) + 100);
    for (size_t at = Read32(z, end + 16); at + 46 <= end; ++at)
      if (Read32(z, at) == 0x02014B50 && z[at + 28] == 5 && z[at + 46] == 'a') Put32(z, at + 42, Read32(z, at + 42) + 100);
    add("na een descriptor", z, {"a.txt", "b.txt"}, {"a.txt", "b.txt"}, {}, true, static_cast<int64_t>(next));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(Path("telling.zip"), c.zip);
    const std::string out = Path("telling");
    RemoveTree(out);
    const TRun r = ListAndExtract(Path("telling.zip"), out);
    EXPECT_EQ(r.listed, c.listed);
    EXPECT_EQ(r.restored, c.restored);
    EXPECT_EQ(r.damaged, c.damaged);
    EXPECT_FALSE(Exists(out + "\\evil.txt"));
    if (std::count(c.restored.begin(), c.restored.end(), "vals.bin")) {
      EXPECT_EQ(ReadAll(out + "\\vals.bin"), c.name == std::string("lokaal") ? falseLocal : falseCentral);
    }
    TUnZipKit kit;
    kit.SetZipName(Path("telling.zip"));
    kit.SetDoProcessMessages(false);
    kit.SetIncompleteZipMode(izAssumeBad);
    kit.ReadDirectory();
    std::string told;
    for (const auto& [at, n] : kit.LooseStretches()) told += " " + std::to_string(at) + "+" + std::to_string(n);
    EXPECT_EQ(!kit.LooseStretches().empty(), c.loose) << told;
    if (c.firstLoose >= 0 && !kit.LooseStretches().empty()) {
      EXPECT_EQ(kit.LooseStretches().front().first, c.firstLoose) << told;
    }
  }
}

// A whole archive, as writers give it, holds no byte that belongs to no
// entry: the end message of a restore never speaks of loose bytes there.
TEST_F(ZipRecovery, WholeArchivesHaveNoLooseBytes) {
  std::vector<std::string> names = {"stored.zip",    "deflate1.zip", "deflate6.zip", "deflate9.zip", "encrypted.zip",
                                    "encstored.zip", "zip64.zip",    "boundary.zip", "streamed.zip"};
  if (Exists("fixtures\\sevenzip.zip")) names.push_back("sevenzip.zip");
  const Bytes crafted =
      ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("a")), Streamed("b.txt", ztest::ToBytes("bb")),
                       StreamedDeflated("c.txt", ztest::ToBytes(std::string(500, 'c')))});
  WriteAll(Path("gemaakt.zip"), crafted);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TUnZipKit kit;
    kit.SetZipName("fixtures\\" + name);
    kit.SetDoProcessMessages(false);
    kit.ReadDirectory();
    EXPECT_GT(kit.EntryCount(), 0);
    EXPECT_FALSE(kit.DirectoryDamaged());
    EXPECT_TRUE(kit.LooseStretches().empty());
  }
  TUnZipKit kit;
  kit.SetZipName(Path("gemaakt.zip"));
  kit.SetDoProcessMessages(false);
  kit.ReadDirectory();
  EXPECT_TRUE(kit.LooseStretches().empty());
}

namespace {

// The units the reading's meter counted while `z` (written to `path`) was
// listed and its loose bytes accounted for: every byte read, searched or
// decoded and every step, whatever loop made it. With the entries listed,
// whether the reading stopped, and the processor time the process spent
// on it (with `restore`, on the restore of every entry into it as well).
struct TMetered {
  int64_t work = 0, kept = 0;
  int entries = 0, restored = 0;
  bool stopped = false;
  double seconds = 0;
};

// The processor time this process has used so far, in seconds.
double ProcessorSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto seconds = [](const FILETIME& f) {
    return static_cast<double>(static_cast<uint64_t>(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

TMetered MeteredReading(const std::string& path, const std::string& restore = std::string()) {
  TMetered m;
  const double before = ProcessorSeconds();
  {
    TUnZipKit kit;
    kit.SetZipName(path);
    kit.SetIncompleteZipMode(izAssumeBad);
    kit.SetDoProcessMessages(false);
    try {
      kit.ReadDirectory();
      m.entries = kit.EntryCount();
      (void)kit.LooseStretches();
      if (!restore.empty()) {
        kit.SetDestDir(restore);
        kit.SetRecreateDirs(true);
        kit.SetDoAll(true);
        kit.SetOverwriteMode(Always);
        kit.OnEndUnZip = [&](TObject*, int, const AnsiString&) { ++m.restored; };
        kit.ExtractFiles();
      }
    } catch (EBadZipFile&) {
    }
    m.work = kit.ReadingWork();
    m.kept = kit.ReadingPeakKept();
    m.stopped = kit.ReadingStopped();
  }
  m.seconds = ProcessorSeconds() - before;
  return m;
}

TMetered MeteredListing(const Bytes& z, const std::string& path) {
  WriteAll(path, z);
  const TMetered m = MeteredReading(path);
  std::printf("%s: %lld units of work, %lld bytes kept at most, %d entries%s\n", path.c_str(),
              static_cast<long long>(m.work), static_cast<long long>(m.kept), m.entries, m.stopped ? ", stopped" : "");
  return m;
}

// Read as often as it takes to measure the processor time per unit of
// work well above the clock's grain: once to warm up (the file in the
// system's cache, the heap grown), then three batches of readings of at
// least a twentieth of a second each; the least time per unit of the
// three, which load from other programs only lengthens. With the last
// reading's figures.
struct TTimed {
  TMetered m;
  double perUnit = 0;
};
TTimed TimedReading(const std::string& path) {
  TTimed t;
  t.perUnit = 1e9;
  for (int batch = 0; batch < 3; ++batch) {
    double seconds = 0, units = 0;
    for (int round = 0; round < 200 && seconds < 0.05; ++round) {
      t.m = MeteredReading(path);
      seconds += t.m.seconds;
      units += static_cast<double>(std::max<int64_t>(t.m.work, 1));
    }
    t.perUnit = std::min(t.perUnit, seconds / units);
  }
  std::printf("%s: %lld units of work, %lld bytes kept at most, %d entries%s, %.1f ns a unit\n", path.c_str(),
              static_cast<long long>(t.m.work), static_cast<long long>(t.m.kept), t.m.entries,
              t.m.stopped ? ", stopped" : "", t.perUnit * 1e9);
  return t;
}

// True where the meter's count for the larger shape (factor times the
// bytes, ten unless said) is at most 1.2 times the factor times the
// smaller's, neither reading ran out of its budget, and the processor time
// per unit of work at most kTimeGrowth times the smaller's: a loop the
// meter does not see (one that reads nothing, but spins over what was
// kept) shows as time without units, on any machine, since both sizes are
// timed on the same one. The time per unit of an honest reading grows
// too where the larger's structures outgrow the processor's caches and
// its heap grows further, the more so with other programs on the other
// cores (6.7 times at ten times the bytes, seen with the suite beside it):
// the bound leaves room for that: it stops a reading whose time runs away
// with the file, and the planted loop's test shows a spin the meter does
// not see as time per unit at one size. Both shapes
// outgrow the scan's buffer (256 KB): a file that fits in it is read once
// for all the scan's passes, one that does not once per pass, and that
// step alone made a 234 KB shape's count grow 13.5 times at ten times the
// bytes, where from 0.6 MB on it grows 9.9 times.
constexpr double kTimeGrowth = 25;
::testing::AssertionResult MeterGrowsWithTheFile(const std::string& dir, const std::string& name, const Bytes& small,
                                                 const Bytes& large, int factor = 10) {
  const std::string smallPath = dir + "\\" + name + "1.zip", largePath = dir + "\\" + name + "10.zip";
  WriteAll(smallPath, small);
  WriteAll(largePath, large);
  // The larger read first: both files in the system's cache, and the heap
  // grown to what the larger takes, so that neither is timed growing it.
  (void)MeteredReading(largePath);
  (void)MeteredReading(smallPath);
  const TTimed a = TimedReading(smallPath);
  const TTimed b = TimedReading(largePath);
  if (a.m.stopped || b.m.stopped)
    return ::testing::AssertionFailure() << name << ": the reading ran out of its budget";
  if (b.m.work * 10 > 12 * factor * a.m.work)
    return ::testing::AssertionFailure() << name << ": " << a.m.work << " units, " << factor << " times the bytes "
                                         << b.m.work;
  if (b.perUnit > kTimeGrowth * a.perUnit)
    return ::testing::AssertionFailure() << name << ": " << a.perUnit * 1e9 << " ns a unit, " << factor
                                         << " times the bytes " << b.perUnit * 1e9;
  return ::testing::AssertionSuccess();
}

using ztest::EmptyDeflateBlocks;
using ztest::EndRecordsInRecordComments;
using ztest::StoredEndsBeforeTinyArchives;
using ztest::StructureSoup;

// n deflate streams interleaved: each behind a local header written to a
// stream, each made of stored blocks of 64 KB that run to near the file's
// end, and each stream's block boundaries where no other stream has one
// (the headers and block starts of the streams lie 50 bytes apart inside
// the other streams' blocks): a cut backup, no directory behind them.
// With `cut`, the file is cut short in front of every stream's last
// block: each decodes to the file's end and ends nowhere.
Bytes InterleavedDeflateStreams(int n, int periods, bool cut = false) {
  constexpr size_t kPeriod = 65535 + 5;
  const size_t first = 40;
  Bytes z(kPeriod * static_cast<size_t>(periods) + first + 50 * static_cast<size_t>(n), 0);
  for (int k = 0; k < n; ++k) {
    const size_t s = first + 50 * static_cast<size_t>(k);
    const Bytes h = LocalHeader("d" + std::to_string(1000 + k).substr(0, 4), 8, 8);
    std::copy(h.begin(), h.end(), z.begin() + static_cast<long>(s - h.size()));
    for (int m = 0; m < periods; ++m) {
      const size_t at = s + kPeriod * static_cast<size_t>(m);
      z[at] = m + 1 == periods && !cut ? 1 : 0;  // last block or not, stored
      Put16(z, at + 1, 65535), Put16(z, at + 3, 0);
    }
  }
  return z;
}

// The same streams in front of a whole small archive (another program's
// bytes, say, or an older cut backup, with a backup written behind them):
// each header in front is looked at for whether it holds that archive or
// stands whole in front of it.
Bytes InterleavedStreamsInFrontOfAnArchive(int n, int periods) {
  Bytes z = InterleavedDeflateStreams(n, periods);
  const Bytes archive = ztest::BuildZip(
      {ztest::Stored("a.txt", ztest::ToBytes(std::string(300, 'a'))), ztest::Stored("b.txt", ztest::ToBytes("bb"))});
  z.insert(z.end(), archive.begin(), archive.end());
  return z;
}

}  // namespace

// One meter counts every step of the reading (bytes read, searched,
// decoded; headers, records, candidates and blocks looked at): on the
// shapes that made one step or another cost more than the bytes, at two
// sizes ten times apart, it counts at most about twelve times the work,
// and neither reading runs out of its budget. End records in the comments
// of records further down one chain; candidate ends of a stored streamed
// entry each with a tiny archive behind it; empty deflate blocks;
// interleaved deflate streams that meet no other stream's block
// boundary, in a cut backup (cut in front of their last blocks as well)
// and in front of a whole archive (which is listed and restored); and
// soups of structures at random.
TEST_F(ZipRecovery, TheMeterCountsWorkThatGrowsWithTheFile) {
  EXPECT_TRUE(
      MeterGrowsWithTheFile(dir_, "commentaar", EndRecordsInRecordComments(2000), EndRecordsInRecordComments(20000)));
  EXPECT_TRUE(
      MeterGrowsWithTheFile(dir_, "einden", StoredEndsBeforeTinyArchives(5000), StoredEndsBeforeTinyArchives(50000)));
  EXPECT_TRUE(MeterGrowsWithTheFile(dir_, "blokken", EmptyDeflateBlocks(800000), EmptyDeflateBlocks(8000000)));
  EXPECT_TRUE(MeterGrowsWithTheFile(dir_, "verweven", InterleavedDeflateStreams(20, 16),
                                    InterleavedDeflateStreams(200, 160)));
  EXPECT_TRUE(MeterGrowsWithTheFile(dir_, "afgebroken", InterleavedDeflateStreams(20, 16, true),
                                    InterleavedDeflateStreams(200, 160, true)));
  {
    const Bytes small = InterleavedStreamsInFrontOfAnArchive(20, 16);
    const Bytes large = InterleavedStreamsInFrontOfAnArchive(200, 160);
    EXPECT_TRUE(MeterGrowsWithTheFile(dir_, "voorop", small, large));
    // The archive behind them is the backup, whole, at both sizes.
    for (const Bytes* z : {&small, &large}) {
      WriteAll(Path("voorop.zip"), *z);
      RemoveTree(Path("voorop"));
      const TRun r = ListAndExtract(Path("voorop.zip"), Path("voorop"));
      EXPECT_EQ(r.listed, (Names{"a.txt", "b.txt"}));
      EXPECT_EQ(r.restored, (Names{"a.txt", "b.txt"}));
      EXPECT_EQ(ReadAll(Path("voorop") + "\\a.txt"), ztest::ToBytes(std::string(300, 'a')));
      EXPECT_EQ(ReadAll(Path("voorop") + "\\b.txt"), ztest::ToBytes("bb"));
    }
  }
  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    EXPECT_TRUE(MeterGrowsWithTheFile(dir_, "soep" + std::to_string(seed), StructureSoup(seed, 1000 << 10),
                                      StructureSoup(seed, 10000 << 10)));
  }
}

// A loop the scan runs that reads the file but counts nothing itself
// (here planted at every structure the scan looks at: a look at every
// structure in front of it) still shows on the meter, whose test then
// fails: the meter counts the looks, not what a loop says of itself.
TEST_F(ZipRecovery, APlantedLoopThatCountsNothingFailsTheMetersTest) {
  // A backup cut before its directory: the scan looks at every header.
  auto cut = [](int n) {
    std::vector<ztest::Entry> entries;
    for (int i = 0; i < n; ++i) entries.push_back(ztest::Stored("f" + std::to_string(i) + ".txt", ztest::ToBytes("x")));
    Bytes z = ztest::BuildZip(entries);
    z.resize(static_cast<size_t>(Read32(z, EndOf(z) + 16)));
    return z;
  };
  const Bytes small = cut(1000), large = cut(10000);
  EXPECT_TRUE(MeterGrowsWithTheFile(dir_, "zonder", small, large));
  zipscan::ScanStepForTests = [](zipscan::TScanState& st, int64_t pos) {
    const auto& list = st.Structures();
    for (size_t k = 0; k < list.size() && list[k].at < pos; ++k) (void)st.Look().At(list[k].at, 4);
  };
  auto unplant = ScopeExit([] { zipscan::ScanStepForTests = nullptr; });
  EXPECT_FALSE(MeterGrowsWithTheFile(dir_, "geplant", small, large));
  // A loop that reads nothing and charges nothing, but spins over what the
  // reading kept (every structure in front, at every structure): the
  // meter's count stays the same and the processor time per unit of work
  // is many times the honest reading's of the same file, timed side by
  // side (where two sizes' times per unit are too uneven to tell a loop
  // that grows with the square of a file of ten thousand entries).
  zipscan::ScanStepForTests = nullptr;
  const Bytes hundredfold = cut(30000);
  const std::string path = dir_ + "\\draaiend.zip";
  WriteAll(path, hundredfold);
  (void)MeteredReading(path);
  const TTimed honest = TimedReading(path);
  zipscan::ScanStepForTests = [](zipscan::TScanState& st, int64_t pos) {
    const auto& list = st.Structures();
    uint64_t sum = 0;
    for (int round = 0; round < 8; ++round)
      for (size_t k = 0; k < list.size() && list[k].at < pos; ++k) sum = sum * 31 + static_cast<uint64_t>(list[k].at);
    static volatile uint64_t sink;
    sink = sum;
    (void)sink;
  };
  const TTimed spinning = TimedReading(path);
  EXPECT_EQ(spinning.m.work, honest.m.work);
  EXPECT_GT(spinning.perUnit, 5 * honest.perUnit);
}

// Honest backups whose reading once grew faster than the file, at two
// sizes ten times apart: the meter's count and the processor time per
// unit grow with the file. An intact backup with 3 stray bytes behind
// every entry, listed, accounted for and restored whole (the account reads
// every header); entries with names of 4,000 bytes, whole and cut short in
// the directory; entries in folders of 190-character paths, cut short.
TEST_F(ZipRecovery, HonestBackupsOfManyEntriesAndLongNamesAreReadInTimeThatGrowsWithTheFile) {
  EXPECT_TRUE(MeterGrowsWithTheFile(dir_, "los", ztest::StrayBytesBetweenEntries(10000),
                                    ztest::StrayBytesBetweenEntries(100000)));
  EXPECT_TRUE(MeterGrowsWithTheFile(dir_, "namen", ztest::LongNames(200, false), ztest::LongNames(2000, false)));
  EXPECT_TRUE(MeterGrowsWithTheFile(dir_, "namenaf", ztest::LongNames(200, true), ztest::LongNames(2000, true)));
  EXPECT_TRUE(MeterGrowsWithTheFile(dir_, "paden", ztest::LongPathsCut(2000), ztest::LongPathsCut(20000)));
  // The stray bytes are told, each stretch of them; the cut backup of
  // long paths restores every file it lists.
  {
    TUnZipKit kit;
    kit.SetZipName(Path("los1.zip"));
    kit.SetDoProcessMessages(false);
    kit.ReadDirectory();
    EXPECT_EQ(kit.EntryCount(), 10000);
    const auto& loose = kit.LooseStretches();
    ASSERT_EQ(loose.size(), 10000u);
    EXPECT_TRUE(std::all_of(loose.begin(), loose.end(), [](const auto& l) { return l.second == 3; }));
  }
  const TRun r = ListAndExtract(Path("paden1.zip"), Path("paden"));
  EXPECT_EQ(r.listed.size(), 2000u);
  EXPECT_EQ(r.restored.size(), 2000u);
  EXPECT_TRUE(r.damaged.empty());
}

// The memo of deflate blocks decoded keeps a few blocks a few kilobytes,
// not one for each: a file of empty blocks (two bytes each) is read
// keeping well under its own size, where the memo took sixty times it.
TEST_F(ZipRecovery, TheDeflateBlockMemoKeepsLessThanTheFile) {
  const Bytes z = EmptyDeflateBlocks(8000000);
  const TMetered m = MeteredListing(z, Path("blokken.zip"));
  EXPECT_EQ(m.entries, 1);
  EXPECT_FALSE(m.stopped);
  EXPECT_LT(m.kept, static_cast<int64_t>(z.size())) << m.kept;
}

// Where the budget runs out, the reading stops there: the entries found
// in front are listed and restored byte for byte, the reading says it
// stopped, and the bytes it did not search are told as loose.
TEST_F(ZipRecovery, AReadingThatSpendsItsBudgetKeepsWhatItVerified) {
  std::vector<ztest::Entry> entries;
  for (int i = 0; i < 200; ++i) {
    Bytes data(8192);
    for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(i * 7 + k * 13);
    entries.push_back(ztest::Stored("f" + std::to_string(1000 + i) + ".bin", data));
  }
  Bytes z = ztest::BuildZip(entries);
  z.resize(static_cast<size_t>(Read32(z, EndOf(z) + 16)));  // cut before its directory
  WriteAll(Path("budget.zip"), z);
  // Three quarters of the work the whole reading takes.
  const int64_t whole = MeteredListing(z, Path("budget.zip")).work;
  zipscan::TMeter::BudgetForTests = whole * 3 / 4;
  auto reset = ScopeExit([] { zipscan::TMeter::BudgetForTests = 0; });
  TUnZipKit kit;
  kit.SetZipName(Path("budget.zip"));
  kit.SetIncompleteZipMode(izAssumeBad);
  kit.SetDoProcessMessages(false);
  ASSERT_NO_THROW(kit.ReadDirectory());
  ASSERT_TRUE(kit.ReadingStopped());
  const int n = kit.EntryCount();
  ASSERT_GT(n, 0);
  ASSERT_LT(n, 200);
  for (int i = 0; i < n; ++i) EXPECT_EQ(kit.GetEntryName(i), AnsiString("f" + std::to_string(1000 + i) + ".bin"));
  std::vector<std::pair<int64_t, int64_t>> loose;
  ASSERT_NO_THROW(loose = kit.LooseStretches());
  ASSERT_FALSE(loose.empty());
  EXPECT_EQ(loose.back().first + loose.back().second, static_cast<int64_t>(z.size()));
  zipscan::TMeter::BudgetForTests = 0;
  TRun r = ListAndExtract(Path("budget.zip"), Path("uit"));
  EXPECT_EQ(r.restored.size(), 200u);
  zipscan::TMeter::BudgetForTests = whole * 3 / 4;
  kit.SetDestDir(Path("uit_gestopt"));
  kit.SetDoAll(true);
  kit.SetOverwriteMode(Always);
  int restored = 0;
  kit.OnEndUnZip = [&](TObject*, int, const AnsiString&) { ++restored; };
  kit.ExtractFiles();
  EXPECT_EQ(restored, n);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(ReadAll(Path("uit_gestopt") + "\\f" + std::to_string(1000 + i) + ".bin"), entries[i].data);
}

// The words of the account, and a stray end record: an empty entry's
// 64-bit descriptor is read whole, not as a 32-bit one of nothing and 8
// loose bytes; zeros a writer padded the file with hold nothing; a backup
// cut one to three bytes into its directory lost nothing; and an end
// record in a stored picture's bytes, its disk fields saying "a later
// piece of a split set", does not make a cut backup an empty split piece.
TEST_F(ZipRecovery, DescriptorsPaddingCutDirectoriesAndStrayEndRecordsAreToldRight) {
  {
    Bytes d;
    Append32(d, 0x08074B50);
    for (int i = 0; i < 5; ++i) Append32(d, 0);  // CRC, 64-bit sizes of nothing
    const Bytes next = LocalHeader("b.txt", 0, 0);
    d.insert(d.end(), next.begin(), next.end());
    TMemoryStream m;
    m.Write(d.data(), static_cast<int64_t>(d.size()));
    zipscan::TScanReader r(&m);
    EXPECT_EQ(zipscan::DescriptorAt(r, 0, r.Size(), 0, 0, 0), 24);
  }
  const Bytes whole =
      ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("aaa")), ztest::Stored("b.txt", ztest::ToBytes("bbbb"))});
  {
    Bytes padded = whole;
    padded.resize(10240, 0);
    WriteAll(Path("opgevuld.zip"), padded);
    TUnZipKit kit;
    kit.SetZipName(Path("opgevuld.zip"));
    kit.SetDoProcessMessages(false);
    kit.ReadDirectory();
    EXPECT_EQ(kit.EntryCount(), 2);
    EXPECT_TRUE(kit.LooseStretches().empty());
  }
  for (size_t into = 1; into <= 3; ++into) {
    SCOPED_TRACE(into);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(Read32(whole, EndOf(whole) + 16) + into));
    WriteAll(Path("kort.zip"), cut);
    TUnZipKit kit;
    kit.SetZipName(Path("kort.zip"));
    kit.SetIncompleteZipMode(izAssumeBad);
    kit.SetDoProcessMessages(false);
    kit.ReadDirectory();
    EXPECT_EQ(kit.EntryCount(), 2);
    EXPECT_TRUE(kit.LooseStretches().empty());
  }
  {
    Bytes picture = ztest::ToBytes("JFIF....");
    Bytes stray(22, 0);
    Put32(stray, 0, 0x06054B50);
    Put16(stray, 4, 19280), Put16(stray, 6, 1027);
    picture.insert(picture.end(), stray.begin(), stray.end());
    const Bytes h = LocalHeader("x", 0, 0);
    picture.insert(picture.end(), h.begin(), h.end());
    picture.resize(picture.size() + 2000, 'j');
    const Bytes z = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("aaa")), ztest::Stored("foto.jpg", picture),
                                     ztest::Stored("c.bin", Bytes(5000, 'c'))});
    const Bytes cut(z.begin(), z.begin() + static_cast<long>(LocalOf(z, "c.bin") + 1000));
    WriteAll(Path("los_einde.zip"), cut);
    const TRun r = ListAndExtract(Path("los_einde.zip"), Path("uit_los"));
    EXPECT_EQ(r.restored, (Names{"a.txt", "foto.jpg"}));
    EXPECT_EQ(ReadAll(Path("uit_los") + "\\foto.jpg"), picture);
  }
}

// Stored backups whose pictures hold a stray end record (one followed by
// a local header, one by bytes that read as disk 2 of 3), as six writers
// store them, cut at places behind the first stray record: none is taken
// for the last piece of a split set or for an empty archive. Each lists
// and restores, byte for byte, every entry that stands whole in front of
// the cut, as any cut backup does; also with a file named as a first piece
// beside it that does not start as one.
TEST_F(ZipRecovery, CutStoredBackupsWithStrayEndRecordsKeepTheirWholeEntries) {
  const std::string src = std::string(GetCurrentDir().c_str()) + "\\fixtures\\stray\\src";
  ASSERT_TRUE(Exists(src + "\\a.txt")) << "made by make_fixtures.sh";
  const Names order{"a.txt", "foto1.jpg", "b.txt", "foto2.jpg", "c.bin"};
  {
    // The engine's own, the pictures stored as its backups store them.
    TZipKit k;
    k.SetZipName(Path("eigen.zip"));
    k.SetRootDir(src);
    k.NoCompressList()->Add("*.jpg");
    k.SetDoProcessMessages(false);
    for (const auto& n : order) k.FilesList()->Add(n);
    ASSERT_EQ(k.ZipFiles(), 5);
  }
  std::vector<std::string> archives{Path("eigen.zip")};
  for (const char* n : {"zip0.zip", "zip0pipe.zip", "sevenzip.zip", "bsdtar.zip", "zipfile.zip"})
    if (Exists(std::string("fixtures\\stray\\") + n)) archives.push_back(std::string("fixtures\\stray\\") + n);
  EXPECT_GE(archives.size(), 4u);
  int cuts = 0;
  for (const auto& archive : archives) {
    SCOPED_TRACE(archive);
    const Bytes z = ReadAll(archive);
    const size_t directory = Read32(z, EndOf(z) + 16);
    // Where each entry's bytes end: at the next entry's local header, the
    // last at the directory.
    std::vector<std::pair<size_t, std::string>> at;
    for (const auto& n : order) at.emplace_back(LocalOf(z, n), n);
    std::sort(at.begin(), at.end());
    ASSERT_EQ(at.front().first, 0u);
    std::vector<size_t> strays;
    for (size_t i = 0; i + 4 <= directory; ++i)
      if (Read32(z, i) == 0x06054B50) strays.push_back(i);
    ASSERT_EQ(strays.size(), 2u);
    // Behind each stray record, inside the header that follows the first,
    // around every entry's end, and every 331 bytes.
    std::set<size_t> places;
    for (const size_t s : strays)
      for (const size_t d : {size_t{4}, size_t{22}, size_t{23}, size_t{40}, size_t{57}}) places.insert(s + d);
    for (const auto& e : at)
      for (const long d : {-1L, 0L, 1L, 31L}) places.insert(static_cast<size_t>(static_cast<long>(e.first) + d));
    for (size_t c = strays[0]; c < directory; c += 331) places.insert(c);
    for (const size_t cut : places) {
      if (cut <= strays[0] || cut >= directory) continue;
      SCOPED_TRACE(cut);
      ++cuts;
      const std::string name = "kort" + std::to_string(cuts);
      WriteAll(Path(name + ".zip"), Bytes(z.begin(), z.begin() + static_cast<long>(cut)));
      // Every fifth: a file named as the first piece of a split set beside
      // it, which holds no split set's start.
      if (cuts % 5 == 0) WriteAll(Path(name + ".z01"), ztest::ToBytes("geen deel"));
      // Every third on a drive whose disks are taken out (a USB stick):
      // the file is judged by the same tests before any disk is asked for.
      Seams().DriveType = cuts % 3 == 1 ? RemovableDrive : DefaultSeams().DriveType;
      int asked = 0;
      Seams().MessageBox = [&](HWND, const AnsiString&, const AnsiString&, UINT) { return ++asked, IDCANCEL; };
      const TRun r = ListAndExtract(Path(name + ".zip"), Path("uit" + std::to_string(cuts)));
      EXPECT_EQ(asked, 0);
      EXPECT_FALSE(r.listed.empty());
      for (size_t i = 0; i < at.size(); ++i) {
        const size_t end = i + 1 < at.size() ? at[i + 1].first : directory;
        if (end > cut) continue;
        const std::string& n = at[i].second;
        EXPECT_TRUE(std::binary_search(r.restored.begin(), r.restored.end(), n)) << n;
        EXPECT_FALSE(std::binary_search(r.damaged.begin(), r.damaged.end(), n)) << n;
        EXPECT_EQ(ReadAll(Path("uit" + std::to_string(cuts)) + "\\" + n), ReadAll(src + "\\" + n)) << n;
      }
    }
  }
  EXPECT_GT(cuts, 200);
}

// A backup cut short behind a stray end record that names a later disk,
// with or without a file beside it that starts as a split set's first
// piece: the end record's own numbers must agree with a split set (entries
// counted, the directory standing where it says), or the file is read as
// the cut backup it is. Never an empty listing, never "not a zip".
TEST_F(ZipRecovery, AStrayEndRecordBesideAFirstPieceIsNoSplitSet) {
  const Bytes z = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("aaaa")), ztest::Stored("b.txt", Bytes(3000, 'b'))});
  const size_t cut = LocalOf(z, "b.txt") + 1000;
  const struct {
    uint16_t thisDisk, startDisk, count;
    uint32_t size, offset;
    bool firstPiece;
  } cases[] = {
      {1, 1, 0, 0, 0, true},       {1, 1, 1, 46, 0, true},   {1, 1, 2, 100, 40, true}, {1, 0, 2, 100, 40, true},
      {2, 2, 7, 0x1234, 64, true}, {1, 1, 0, 0, 0, false},   {1, 0, 2, 100, 40, false}, {0, 0, 0, 0, 0, false},
      {0, 0, 2, 46, 0, false},     {19280, 1027, 0, 0, 0, true},
  };
  int k = 0;
  for (const bool removable : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(++k) + (removable ? " removable" : ""));
      Seams().DriveType = removable ? RemovableDrive : DefaultSeams().DriveType;
      Bytes f(z.begin(), z.begin() + static_cast<long>(cut));
      Bytes e(22, 0);
      Put32(e, 0, 0x06054B50);
      Put16(e, 4, c.thisDisk), Put16(e, 6, c.startDisk), Put16(e, 8, c.count), Put16(e, 10, c.count);
      Put32(e, 12, c.size), Put32(e, 16, c.offset);
      f.insert(f.end(), e.begin(), e.end());
      const std::string name = "los" + std::to_string(k);
      WriteAll(Path(name + ".zip"), f);
      if (c.firstPiece) {
        Bytes piece{'P', 'K', 7, 8};
        piece.resize(200, 0);
        WriteAll(Path(name + ".z01"), piece);
      }
      const TRun r = ListAndExtract(Path(name + ".zip"), Path("uit" + name));
      EXPECT_TRUE(std::binary_search(r.restored.begin(), r.restored.end(), "a.txt"));
      EXPECT_EQ(ReadAll(Path("uit" + name) + "\\a.txt"), ztest::ToBytes("aaaa"));
    }
}

// A whole backup written behind an older one cut short inside an entry
// whose header gives its sizes (stored or deflated): the older entry's
// data start in front of the backup and end, as its header gives them,
// where no entry could; it holds nothing. The backup is the one behind,
// whatever stands behind its end record (nothing, zeros, a local header,
// a directory record, entries of another archive without their
// directory), as unzip, bsdtar and Python's zipfile read it, and none of
// the older entries comes back; the bytes in front are named an older
// backup cut short, not passed over in silence.
TEST_F(ZipRecovery, AWholeBackupBehindAnOlderCutOneIsTheBackupWhateverStandsBehindIt) {
  std::mt19937 rnd(5);
  auto random = [&](size_t n) {
    Bytes b(n);
    for (auto& c : b) c = static_cast<uint8_t>(rnd());
    return b;
  };
  auto deflated = [](const std::string& name, const Bytes& content) {
    ztest::Entry e = ztest::Stored(name, content);
    e.method = 8;
    e.data = ztest::RawDeflate(content);
    return e;
  };
  const std::vector<std::pair<std::string, Bytes>> older = {
      {"oud1.txt", ztest::ToBytes(std::string(1600, 'o'))}, {"oud2.bin", random(5000)}, {"oud3.txt", ztest::ToBytes("drie")}};
  const std::vector<std::pair<std::string, Bytes>> newer = {
      {"nieuw1.txt", ztest::ToBytes(std::string(1500, 'n'))}, {"nieuw2.bin", random(4000)}, {"nieuw3.txt", ztest::ToBytes("nieuw drie")}};
  Bytes behindHeader = LocalHeader("x.txt", 0, 0, ztest::Crc(ztest::ToBytes("hallo")), 5);
  for (const char c : std::string("hallo")) behindHeader.push_back(static_cast<uint8_t>(c));
  Bytes behindRecord(46, 0);
  Put32(behindRecord, 0, 0x02014B50);
  Bytes behindEntries = ztest::BuildZip({ztest::Stored("later1.txt", ztest::ToBytes(std::string(300, 'l'))),
                                         ztest::Stored("later2.txt", ztest::ToBytes(std::string(200, 'm')))});
  behindEntries.resize(LocalOf(behindEntries, "later2.txt") + 30 + 10 + 200);
  const std::vector<std::pair<const char*, Bytes>> behind = {
      {"niets", {}}, {"nullen", Bytes(700, 0)}, {"kop", behindHeader}, {"record", behindRecord}, {"later", behindEntries}};
  int k = 0;
  for (const bool oldDeflated : {false, true})
    for (const bool newDeflated : {false, true})
      for (const auto& b : behind) {
        SCOPED_TRACE(std::string(oldDeflated ? "oud ingepakt, " : "oud opgeslagen, ") +
                     (newDeflated ? "nieuw ingepakt, " : "nieuw opgeslagen, ") + b.first);
        std::vector<ztest::Entry> o, n;
        for (const auto& f : older) o.push_back(oldDeflated ? deflated(f.first, f.second) : ztest::Stored(f.first, f.second));
        for (const auto& f : newer) n.push_back(newDeflated ? deflated(f.first, f.second) : ztest::Stored(f.first, f.second));
        const Bytes oz = ztest::BuildZip(o);
        Bytes file(oz.begin(), oz.begin() + static_cast<long>(LocalOf(oz, "oud2.bin") + 30 + 8 + 1000));
        const Bytes nz = ztest::BuildZip(n);
        file.insert(file.end(), nz.begin(), nz.end());
        file.insert(file.end(), b.second.begin(), b.second.end());
        const std::string name = "achter" + std::to_string(++k);
        WriteAll(Path(name + ".zip"), file);
        const TRun r = ListAndExtract(Path(name + ".zip"), Path(name));
        EXPECT_EQ(r.listed, (Names{"nieuw1.txt", "nieuw2.bin", "nieuw3.txt"}));
        EXPECT_EQ(r.restored, (Names{"nieuw1.txt", "nieuw2.bin", "nieuw3.txt"}));
        EXPECT_TRUE(r.damaged.empty());
        for (const auto& f : newer) EXPECT_EQ(ReadAll(Path(name) + "\\" + f.first), f.second) << f.first;
        // The other reading (the older backup, its entry cut short) is named.
        EXPECT_EQ(r.start, static_cast<int64_t>(file.size() - nz.size() - b.second.size()));
        EXPECT_TRUE(r.olderInFront);
      }
}

// A backup cut short inside an entry that holds an older backup stored as
// a zip (its header whole, or its extra field's length made longer by the
// damage): that entry is named damaged, as other readers name it, and no
// member of the older backup is listed or restored as the backup's.
TEST_F(ZipRecovery, TheMembersOfAStoredZipCutShortAreNeverTheBackups) {
  const Bytes older = ztest::BuildZip({ztest::Stored("oud1.txt", ztest::ToBytes(std::string(1600, 'o'))),
                                       ztest::Stored("oud2.bin", Bytes(5000, 'p')),
                                       ztest::Stored("oud3.txt", ztest::ToBytes("drie"))});
  const Bytes voor = ztest::ToBytes("voor de oude backup");
  int k = 0;
  for (const bool inFront : {false, true})
    for (const uint16_t longer : {0, 4, 9, 30})
      for (const size_t into : {older.size() / 2, older.size() - 30}) {
        SCOPED_TRACE(std::to_string(inFront) + " " + std::to_string(longer) + " " + std::to_string(into));
        std::vector<ztest::Entry> es;
        if (inFront) es.push_back(ztest::Stored("voor.txt", voor));
        es.push_back(ztest::Stored("vorige.zip", older));
        es.push_back(ztest::Stored("na.txt", ztest::ToBytes("na")));
        Bytes z = ztest::BuildZip(es);
        const size_t at = LocalOf(z, "vorige.zip");
        Put16(z, at + 28, static_cast<uint16_t>(z[at + 28] + longer));
        z.resize(at + 30 + 10 + into);
        const std::string name = "binnen" + std::to_string(++k);
        WriteAll(Path(name + ".zip"), z);
        const TRun r = ListAndExtract(Path(name + ".zip"), Path(name));
        Names listed = {"vorige.zip"};
        if (inFront) listed.insert(listed.begin(), "voor.txt");
        EXPECT_EQ(r.listed, listed);
        EXPECT_EQ(r.restored, inFront ? Names{"voor.txt"} : Names{});
        if (inFront) {
          EXPECT_EQ(ReadAll(Path(name) + "\\voor.txt"), voor);
        }
        for (const char* inner : {"oud1.txt", "oud2.bin", "oud3.txt"}) EXPECT_FALSE(Exists(Path(name) + "\\" + inner));
      }
}

// A backup whose directory was cut, holding an older backup stored and
// written to a stream (sizes only in its descriptor) whose flags the
// damage gave the encryption bit: the older backup's end record is the
// last in the file, but its archive starts right at the holder's data, so
// it is the holder's, whatever the flags say (encrypted data would start
// with a random header of their own). The backup's own files are
// restored, none of the older backup's.
TEST_F(ZipRecovery, AStreamedHolderMarkedEncryptedStillHoldsItsZip) {
  const Names members{"in1.txt", "in2.txt", "in3.txt", "in4.txt"};
  std::vector<ztest::Entry> inner;
  for (const auto& m : members) inner.push_back(ztest::Stored(m, ztest::ToBytes("oud " + m + std::string(300, 'o'))));
  const Bytes older = ztest::BuildZip(inner);
  const Names own{"eigen1.txt", "eigen2.txt", "eigen3.txt", "eigen4.txt"};
  std::vector<ztest::Entry> es;
  es.push_back(ztest::Stored(own[0], ztest::ToBytes(std::string(400, '1'))));
  ztest::Entry holder = Streamed("vorige.zip", older);
  holder.flags |= 1;
  es.push_back(holder);
  for (size_t i = 1; i < own.size(); ++i)
    es.push_back(ztest::Stored(own[i], ztest::ToBytes(std::string(200 + 100 * i, static_cast<char>('1' + i)))));
  const Bytes z = ztest::BuildZip(es);
  const size_t directory = Read32(z, EndOf(z) + 16);
  int k = 0;
  for (const size_t cut : {directory, directory + 20, directory + 100, z.size() - 30}) {
    SCOPED_TRACE(cut);
    const std::string name = "versleuteld" + std::to_string(++k);
    WriteAll(Path(name + ".zip"), Bytes(z.begin(), z.begin() + static_cast<long>(cut)));
    TRun r;
    try {
      r = ListAndExtract(Path(name + ".zip"), Path(name));
    } catch (Exception& e) {
      ADD_FAILURE() << e.Message();
    }
    for (const auto& n : own) {
      EXPECT_TRUE(std::binary_search(r.restored.begin(), r.restored.end(), n)) << n;
      EXPECT_TRUE(Exists(Path(name) + "\\" + n)) << n;
    }
    for (const auto& m : members) {
      EXPECT_FALSE(std::binary_search(r.listed.begin(), r.listed.end(), m)) << m;
      EXPECT_FALSE(Exists(Path(name) + "\\" + m)) << m;
    }
  }
}

// A whole backup behind an older one written to a stream (stored, sizes
// only in descriptors), the older one cut short inside its last entry's
// descriptor, in each of the descriptor's forms (with and without its
// signature, 32- and 64-bit sizes) and after each of its bytes that tell
// it (its signature's, or two of its sizes' without one): the backup
// behind is the backup, every file of it restored and none of the older
// one's. Where those bytes do not fit the data in front (a CRC of other
// bytes), nothing tells the cut: the later archive stays in that entry's
// data, as a zip stored there, and none of its members is listed.
TEST_F(ZipRecovery, ABackupBehindAnOlderOneCutInADescriptorIsTheBackup) {
  const Names later{"laat1.txt", "laat2.txt", "laat3.txt"};
  std::vector<ztest::Entry> les;
  for (size_t i = 0; i < later.size(); ++i)
    les.push_back(ztest::Stored(later[i], ztest::ToBytes(std::string(150 + 40 * i, static_cast<char>('a' + i)))));
  const Bytes whole = ztest::BuildZip(les);
  const Bytes first = ztest::ToBytes(std::string(300, 'e'));
  Bytes second;
  for (int i = 0; i < 900; ++i) second.push_back(static_cast<uint8_t>(i * 7 + i / 13));
  struct Form {
    bool sig;
    int sizeBytes;
  };
  int k = 0;
  for (const Form f : {Form{true, 4}, Form{true, 8}, Form{false, 4}, Form{false, 8}}) {
    for (const bool crcRight : {true, false}) {
      Bytes older = ztest::LocalHeader("oud1.txt", 8, 0);
      older.insert(older.end(), first.begin(), first.end());
      Append32(older, 0x08074B50);
      Append32(older, ztest::Crc(first));
      Append32(older, static_cast<uint32_t>(first.size()));
      Append32(older, static_cast<uint32_t>(first.size()));
      const Bytes h2 = ztest::LocalHeader("oud2.bin", 8, 0);
      older.insert(older.end(), h2.begin(), h2.end());
      older.insert(older.end(), second.begin(), second.end());
      const size_t descriptor = older.size();
      if (f.sig) Append32(older, 0x08074B50);
      Append32(older, ztest::Crc(second) ^ (crcRight ? 0u : 0x00FF00FFu));
      for (int twice = 0; twice < 2; ++twice) {
        Append32(older, static_cast<uint32_t>(second.size()));
        if (f.sizeBytes == 8) Append32(older, 0);
      }
      const size_t full = older.size() - descriptor;
      // The bytes that tell it: its signature's, or its CRC and two more.
      for (size_t cut = f.sig ? 2 : 6; cut < full; ++cut) {
        if (!crcRight && cut < (f.sig ? 5u : 6u)) continue;
        SCOPED_TRACE(std::to_string(f.sig) + " " + std::to_string(f.sizeBytes) + " " + std::to_string(crcRight) +
                     " cut " + std::to_string(cut));
        Bytes z(older.begin(), older.begin() + static_cast<long>(descriptor + cut));
        z.insert(z.end(), whole.begin(), whole.end());
        const std::string name = "achter" + std::to_string(++k);
        WriteAll(Path(name + ".zip"), z);
        TRun r;
        try {
          r = ListAndExtract(Path(name + ".zip"), Path(name));
        } catch (Exception& e) {
          ADD_FAILURE() << e.Message();
        }
        for (const auto& n : later) {
          EXPECT_EQ(std::binary_search(r.restored.begin(), r.restored.end(), n), crcRight) << n;
          EXPECT_EQ(std::binary_search(r.listed.begin(), r.listed.end(), n), crcRight) << n;
        }
        if (crcRight) {
          EXPECT_TRUE(r.olderInFront);
          for (const char* n : {"oud1.txt", "oud2.bin"}) EXPECT_FALSE(Exists(Path(name) + "\\" + n)) << n;
        }
      }
    }
  }
}

// The engine's own backup of a folder that holds an older backup (its
// members pictures and other bytes that do not pack, so that the deflated
// entry keeps their local headers as they stand, in stored blocks), cut
// short inside that entry, its first or behind another: it is named
// damaged, as in the stored case, and none of the older backup's members
// is listed or restored as the backup's, wherever the cut falls.
TEST_F(ZipRecovery, TheMembersOfADeflatedZipCutShortAreNeverTheBackups) {
  std::mt19937 rnd(133);
  auto random = [&](size_t n) {
    Bytes b(n);
    for (auto& c : b) c = static_cast<uint8_t>(rnd());
    return b;
  };
  const Names members{"oud1.jpg", "oud2.bin", "oud3.jpg", "oud4.txt"};
  const Bytes older =
      ztest::BuildZip({ztest::Stored(members[0], random(30000)), ztest::Stored(members[1], random(45000)),
                       ztest::Stored(members[2], random(20000)), ztest::Stored(members[3], ztest::ToBytes("vier"))});
  const std::string src = Path("map");
  CreateDirectoryA(src.c_str(), nullptr);
  WriteAll(src + "\\vorige.zip", older);
  WriteAll(src + "\\na.txt", ztest::ToBytes(std::string(2000, 'n')));
  const Bytes voor = ztest::ToBytes("voor de oude backup, " + std::string(500, 'v'));
  WriteAll(src + "\\voor.txt", voor);
  int k = 0;
  for (const bool inFront : {false, true})
    for (const int level : {1, 6, 9}) {
      const std::string zip = Path("eigen" + std::to_string(++k) + ".zip");
      Names order{"vorige.zip", "na.txt"};
      if (inFront) order.insert(order.begin(), "voor.txt");
      {
        TZipKit kit;
        kit.SetZipName(zip);
        kit.SetRootDir(src);
        kit.SetPackLevel(level);
        kit.SetDoProcessMessages(false);
        for (const auto& n : order) kit.FilesList()->Add(n);
        ASSERT_EQ(kit.ZipFiles(), static_cast<int>(order.size()));
      }
      const Bytes z = ReadAll(zip);
      const size_t at = LocalOf(z, "vorige.zip");
      ASSERT_EQ(at == 0, !inFront);
      ASSERT_EQ(z[at + 8], 8) << "deflated";
      const size_t data = at + 30 + 10 + (z[at + 28] | z[at + 29] << 8), packed = Read32(z, at + 18);
      // Its data hold the older members' headers as they stand.
      ASSERT_NE(
          LocalOf(Bytes(z.begin() + static_cast<long>(data), z.begin() + static_cast<long>(data + packed)), "oud2.bin"),
          std::string::npos);
      for (const size_t into : {size_t{200}, packed / 3, packed / 2, packed - 600, packed - 1}) {
        SCOPED_TRACE(std::string(inFront ? "behind another, " : "first, ") + "level " + std::to_string(level) +
                     ", cut " + std::to_string(into) + " of " + std::to_string(packed));
        const std::string name = "diep" + std::to_string(++k);
        WriteAll(Path(name + ".zip"), Bytes(z.begin(), z.begin() + static_cast<long>(data + into)));
        TRun r;
        try {
          r = ListAndExtract(Path(name + ".zip"), Path(name));
        } catch (Exception& e) {
          ADD_FAILURE() << e.Message();
        }
        Names listed{"vorige.zip"};
        if (inFront) listed.insert(listed.begin(), "voor.txt");
        EXPECT_EQ(r.listed, listed);
        EXPECT_EQ(r.restored, inFront ? Names{"voor.txt"} : Names{});
        if (inFront) {
          EXPECT_EQ(ReadAll(Path(name) + "\\voor.txt"), voor);
        }
        for (const auto& m : members) EXPECT_FALSE(Exists(Path(name) + "\\" + m)) << m;
      }
    }
}

// A single-file backup whose end record's disk fields were damaged (this
// disk, the directory's disk, in the end record or, where it defers to
// it, in the zip64 end record and its locator): every record of its
// directory names the first disk and finds its own local header where its
// offset says, and no piece stands beside it. It is one whole archive and
// restores every entry. A real last piece, whose records' offsets hold
// nothing of theirs in it, still asks for the pieces in front.
TEST_F(ZipRecovery, AWholeBackupWithDamagedDiskFieldsIsReadAsOne) {
  const std::vector<ztest::Entry> entries = {ztest::Stored("a.txt", ztest::ToBytes("aaaa")),
                                             ztest::Stored("b.txt", Bytes(3000, 'b')),
                                             StreamedDeflated("c.txt", Bytes(5000, 'c'))};
  const Bytes plain = ztest::BuildZip(entries);
  // The same archive with a zip64 end record and locator whose disk
  // fields the end record defers to (0xFFFF).
  const Bytes zip64 = [&] {
    Bytes z = plain;
    const size_t end = EndOf(z);
    Bytes e(z.begin() + static_cast<long>(end), z.end());
    z.resize(end);
    Bytes r(56, 0);
    Put32(r, 0, 0x06064B50);
    Put32(r, 4, 44), Put32(r, 8, 0);
    Put16(r, 12, 45), Put16(r, 14, 45);
    Put32(r, 24, 3), Put32(r, 32, 3);
    Put32(r, 40, Read32(e, 12)), Put32(r, 48, Read32(e, 16));
    Bytes l(20, 0);
    Put32(l, 0, 0x07064B50);
    Put32(l, 8, static_cast<uint32_t>(end)), Put32(l, 16, 1);
    Put16(e, 4, 0xFFFF), Put16(e, 6, 0xFFFF);
    z.insert(z.end(), r.begin(), r.end());
    z.insert(z.end(), l.begin(), l.end());
    z.insert(z.end(), e.begin(), e.end());
    return z;
  }();
  const size_t end64 = EndOf(zip64) - 76, locator = EndOf(zip64) - 20;
  // Each damaged field: its place and width from the file's end.
  const struct {
    const char* field;
    bool use64;
    std::function<size_t(const Bytes&)> at;
    int width;
  } cases[] = {
      {"end.disk", false, [](const Bytes& z) { return EndOf(z) + 4; }, 2},
      {"end.cddisk", false, [](const Bytes& z) { return EndOf(z) + 6; }, 2},
      {"end.disk+cddisk", false, [](const Bytes& z) { return EndOf(z) + 4; }, 4},
      {"end64.disk", true, [&](const Bytes&) { return end64 + 16; }, 4},
      {"end64.cddisk", true, [&](const Bytes&) { return end64 + 20; }, 4},
      {"locator64.disk", true, [&](const Bytes&) { return locator + 4; }, 4},
      {"locator64.disks", true, [&](const Bytes&) { return locator + 16; }, 4},
  };
  // Files beside it named as a first piece count by what they hold, not
  // by their names: random bytes, a local header of another name, the
  // spanning signature with nothing behind it. None holds the first
  // record's header where its offset says, so none makes a set; also on a
  // drive whose disks are taken out, where no disk is asked for.
  std::mt19937 rnd(143);
  Bytes noise(700);
  for (auto& b : noise) b = static_cast<uint8_t>(rnd());
  Bytes otherHeader = LocalHeader("ander.txt", 0, 0);
  otherHeader.insert(otherHeader.end(), noise.begin(), noise.end());
  Bytes spanOnly{'P', 'K', 7, 8};
  spanOnly.resize(300, 0);
  const struct {
    const char* what;
    const char* ext;  // beside name.zip: "z01" as name.z01, "zip.z01", "001"
    const Bytes* bytes;
    bool removable;
  } besides[] = {{"alleen", nullptr, nullptr, false},
                 {"ruis", "z01", &noise, false},
                 {"andere kop", "zip.z01", &otherHeader, false},
                 {"leeg eerste deel", "001", &spanOnly, false},
                 {"ruis, verwisselbaar", "z01", &noise, true},
                 {"alleen, verwisselbaar", nullptr, nullptr, true}};
  int asked = 0;
  Seams().MessageBox = [&](HWND, const AnsiString&, const AnsiString&, UINT) { return ++asked, IDCANCEL; };
  int n = 0;
  for (const auto& beside : besides)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.field) + ", " + beside.what);
      Seams().DriveType = beside.removable ? RemovableDrive : DefaultSeams().DriveType;
      Bytes f = c.use64 ? zip64 : plain;
      const size_t at = c.at(f);
      for (int k = 0; k < c.width; ++k) f[at + k] ^= 0xA5;
      const std::string name = "schijf" + std::to_string(++n);
      WriteAll(Path(name + ".zip"), f);
      if (beside.bytes) WriteAll(Path(name + "." + beside.ext), *beside.bytes);
      TRun r;
      try {
        r = ListAndExtract(Path(name + ".zip"), Path("uit_" + name));
      } catch (Exception& e) {
        ADD_FAILURE() << e.Message();
      }
      EXPECT_EQ(r.restored, (Names{"a.txt", "b.txt", "c.txt"}));
      EXPECT_TRUE(r.damaged.empty());
      EXPECT_EQ(ReadAll(Path("uit_" + name) + "\\b.txt"), Bytes(3000, 'b'));
      EXPECT_EQ(ReadAll(Path("uit_" + name) + "\\c.txt"), Bytes(5000, 'c'));
    }
  EXPECT_EQ(asked, 0);
  Seams().DriveType = DefaultSeams().DriveType;
  // A split set's last piece, disk 1 of 2, with no piece beside it: its
  // records name the first disk for a.txt and this one for the others
  // (all its bytes are here, as where a piece in front was copied in), or
  // it holds the directory alone, whose offsets hold no header of theirs.
  // It is no whole archive: a.txt is asked of the piece in front, never
  // taken from this file.
  for (const bool directoryOnly : {false, true}) {
    SCOPED_TRACE(directoryOnly);
    const size_t directory = Read32(plain, EndOf(plain) + 16);
    Bytes last(plain.begin() + static_cast<long>(directoryOnly ? directory : 0), plain.end());
    const size_t e = EndOf(last);
    for (size_t p = 0; p + 46 <= e; ++p)
      if (Read32(last, p) == 0x02014B50 && p >= (directoryOnly ? 0 : directory))
        Put16(last, p + 34, last[p + 46] == 'a' ? 0 : 1);
    Put16(last, e + 4, 1), Put16(last, e + 6, 1);
    if (directoryOnly) Put32(last, e + 16, 0);
    const std::string name = directoryOnly ? "laatste_map" : "laatste_heel";
    WriteAll(Path(name + ".zip"), last);
    TRun r;
    try {
      r = ListAndExtract(Path(name + ".zip"), Path("uit_" + name));
    } catch (EZipPartMissing& x) {
      EXPECT_EQ(x.Part, 1);
    } catch (EFatalUnzipError&) {
      // The restore stopped at the piece it could not have.
    }
    EXPECT_FALSE(std::binary_search(r.restored.begin(), r.restored.end(), "a.txt"));
    EXPECT_FALSE(Exists(Path("uit_" + name) + "\\a.txt"));
  }
}

// A streamed backup (sizes only in the descriptors) cut short in its
// directory, holding an entry of zeros that packs more than a thousand to
// one between whole files: its output verifies (the stream ends where its
// descriptor says, with the right CRC), so it is priced by the bytes read,
// and a budget of the file's own size's multiple lists and restores every
// row. The same stream whose descriptor gives another CRC is no verified
// output: what it made is charged, and that budget stops the reading.
TEST_F(ZipRecovery, OutputThatVerifiesIsPricedByTheBytesReadNotTheBytesMade) {
  const Bytes zeros(32u << 20, 0);
  auto backup = [&](bool crcRight) {
    ztest::Entry image = StreamedDeflated("schijf.img", zeros);
    if (!crcRight) image.crc ^= 1;
    Bytes z = ztest::BuildZip({Streamed("voor.txt", ztest::ToBytes("voor")), image,
                               StreamedDeflated("na.txt", ztest::ToBytes(std::string(300, 'n'))),
                               Streamed("laatste.txt", ztest::ToBytes("laatste"))});
    const uint32_t directory = Read32(z, EndOf(z) + 16);
    z.resize(directory + 30);
    return z;
  };
  const Bytes honest = backup(true);
  ASSERT_GT(zeros.size(), 250 * honest.size());
  zipscan::TMeter::BudgetForTests = zipscan::TMeter::kWorkPerByte * static_cast<int64_t>(honest.size());
  auto reset = ScopeExit([] { zipscan::TMeter::BudgetForTests = 0; });
  WriteAll(Path("nullen.zip"), honest);
  const TRun r = ListAndExtract(Path("nullen.zip"), Path("nullen"));
  EXPECT_EQ(r.listed, (Names{"laatste.txt", "na.txt", "schijf.img", "voor.txt"}));
  EXPECT_EQ(r.restored, r.listed);
  EXPECT_TRUE(r.damaged.empty());
  EXPECT_EQ(ReadAll(Path("nullen") + "\\schijf.img"), zeros);
  TUnZipKit kit;
  kit.SetZipName(Path("nullen.zip"));
  kit.SetIncompleteZipMode(izAssumeBad);
  kit.SetDoProcessMessages(false);
  kit.ReadDirectory();
  EXPECT_FALSE(kit.ReadingStopped());
  EXPECT_LT(kit.ReadingWork(), zipscan::TMeter::BudgetForTests);

  WriteAll(Path("vals.zip"), backup(false));
  TUnZipKit soup;
  soup.SetZipName(Path("vals.zip"));
  soup.SetIncompleteZipMode(izAssumeBad);
  soup.SetDoProcessMessages(false);
  try {
    soup.ReadDirectory();
  } catch (EBadZipFile&) {
  }
  EXPECT_TRUE(soup.ReadingStopped());
}

// A stop asked for while the account of the loose bytes reads (the window
// answers during it, and its pump raises the stop) ends the call: it is
// never taken for a file that cannot be read. Asked again, the account is
// made whole.
TEST_F(ZipRecovery, AStopDuringTheAccountOfLooseBytesIsPassedOn) {
  WriteAll(Path("los.zip"), ztest::StrayBytesBetweenEntries(3000));
  TUnZipKit kit;
  kit.SetZipName(Path("los.zip"));
  kit.SetDoProcessMessages(false);
  kit.ReadDirectory();
  {
    TSeamGuard guard;
    DWORD clock = 1000;
    Seams().TickCount = [&clock] { return clock += 100; };
    kit.PumpHook = [] { throw EAbort("gestopt"); };
    EXPECT_THROW((void)kit.LooseStretches(), EAbort);
    kit.PumpHook = nullptr;
  }
  EXPECT_EQ(kit.LooseStretches().size(), 3000u);
}

