// Faults found against outside readers, and the paths no other test takes:
// deflate streams ending at a window boundary, the established unshrink
// rules, names of copied entries, damaged multi-disk end records, hostile
// names, the Zip64 thresholds, copied extra blocks and data descriptors,
// the configuration file of split sets and the buffered stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>

#include "ZipFiles.h"
#include "ZipTestKit.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "zip/ZipDecoders.h"
#include "zip/ZipKit.h"
#include "zip/ZipSupport.h"

using namespace kelnor;
using ztest::Bytes;

namespace {

using ztest::Exists;
using ztest::FilesIn;
using ztest::FullPath;
using ztest::ReadAll;
using ztest::RemoveTree;
using ztest::WriteAll;

uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t Get32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The central headers of an archive, read from its bytes without the engine.
struct RawCentral {
  uint16_t madeBy, flags;
  std::string name;
  Bytes extra;
  uint32_t localOffset;
};
std::vector<RawCentral> CentralHeaders(const Bytes& z) {
  size_t end = z.size() - 22;
  while (Get32(z, end) != 0x06054B50) --end;
  size_t at = Get32(z, end + 16);
  std::vector<RawCentral> r;
  for (int i = 0; i < Get16(z, end + 10); ++i) {
    RawCentral c;
    c.madeBy = Get16(z, at + 4);
    c.flags = Get16(z, at + 8);
    uint16_t n = Get16(z, at + 28), e = Get16(z, at + 30), k = Get16(z, at + 32);
    c.name.assign(z.begin() + static_cast<long>(at) + 46, z.begin() + static_cast<long>(at) + 46 + n);
    c.extra.assign(z.begin() + static_cast<long>(at) + 46 + n, z.begin() + static_cast<long>(at) + 46 + n + e);
    c.localOffset = Get32(z, at + 42);
    r.push_back(c);
    at += 46 + n + e + k;
  }
  return r;
}

class ZipFault : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    static int counter = 0;
    dir_ = std::string(tmp) + "kelnor_zipf_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
    CreateDirectoryA(dir_.c_str(), nullptr);
    Seams().MessageBox = [](HWND, const AnsiString&, const AnsiString&, UINT) { return IDOK; };
  }
  void TearDown() override { RemoveTree(dir_); }
  std::string Path(const std::string& n) const { return dir_ + "\\" + n; }

  TSeamGuard seams_;
  std::string dir_;
};

struct Events {
  std::vector<std::string> log;
  void Attach(TUnZipKit& k) {
    k.OnEndUnZip = [this](TObject*, int, const AnsiString& f) { log.push_back("end " + ExtractFileName(f)); };
    k.OnSkippingFile = [this](TObject*, TSkipReason r, const AnsiString& f, int, bool&) {
      log.push_back("skip " + std::to_string(static_cast<int>(r)) + " " + f);
    };
    k.OnBadCRC = [this](TObject*, uint32_t, uint32_t, int) { log.push_back("badcrc"); };
  }
  int Count(const std::string& prefix) const {
    int c = 0;
    for (auto& s : log)
      if (s.rfind(prefix, 0) == 0) ++c;
    return c;
  }
};

// Packs every file of src into zip at the given level; the count packed.
int PackFolder(const std::string& zip, const std::string& src, int level) {
  TZipKit k;
  k.SetZipName(zip);
  k.SetRootDir(src);
  k.SetPackLevel(level);
  k.SetDoProcessMessages(false);
  k.FilesList()->Add("*.*");
  return k.ZipFiles();
}

int Extract(TUnZipKit& kit, const std::string& zip, const std::string& out, Events* ev = nullptr) {
  kit.SetZipName(zip);
  kit.SetDestDir(out);
  kit.SetRecreateDirs(true);
  kit.SetDoAll(true);
  kit.SetOverwriteMode(Always);
  kit.SetDoProcessMessages(false);
  if (ev) ev->Attach(kit);
  return kit.ExtractFiles();
}

// ---- Deflate streams that end at a window boundary -------------------------------------

// Contents of the sizes around multiples of 32 KiB that made the old
// extraction stop while zlib still held output.
std::vector<std::pair<std::string, Bytes>> BoundaryContents() {
  std::vector<std::pair<std::string, Bytes>> r;
  for (size_t size : {32767u, 32768u, 32769u, 32770u, 65535u, 65536u, 65537u, 98305u, 131073u}) {
    r.push_back({"zeros_" + std::to_string(size), Bytes(size, 0)});
    r.push_back({"run_" + std::to_string(size), Bytes(size, 'a')});
  }
  return r;
}

TEST_F(ZipFault, DeflatedEntriesEndingAtWindowBoundariesExtractWhole) {
  // Made by the Linux zip tool (make_fixtures.sh) ...
  TUnZipKit tool;
  Events ev;
  Extract(tool, "fixtures\\boundary.zip", Path("tool"), &ev);
  EXPECT_EQ(ev.Count("badcrc"), 0);
  // ... and by the engine, at every level that deflates.
  std::string src = Path("src");
  CreateDirectoryA(src.c_str(), nullptr);
  for (auto& [name, bytes] : BoundaryContents()) {
    WriteAll(src + "\\" + name, bytes);
    EXPECT_EQ(ReadAll(Path("tool\\" + name)), bytes) << "tool " << name;
  }
  for (int level : {1, 6, 9}) {
    SCOPED_TRACE(level);
    std::string zip = Path("engine" + std::to_string(level) + ".zip");
    ASSERT_EQ(PackFolder(zip, src, level), static_cast<int>(BoundaryContents().size()));
    TUnZipKit r;
    Events rev;
    std::string out = Path("out" + std::to_string(level));
    EXPECT_EQ(Extract(r, zip, out, &rev), static_cast<int>(BoundaryContents().size()));
    EXPECT_EQ(rev.Count("badcrc"), 0);
    for (auto& [name, bytes] : BoundaryContents()) EXPECT_EQ(ReadAll(out + "\\" + name), bytes) << name;
  }
}

// Files from a few blocks to several megabytes, around the size from which
// the extraction gives a file its size before writing it, stored and
// deflated: each comes back whole, with its date, and nothing else is
// left in the folder.
TEST_F(ZipFault, FilesAroundThePreallocationSizeExtractWholeWithTheirDates) {
  std::string src = Path("src");
  CreateDirectoryA(src.c_str(), nullptr);
  std::map<std::string, Bytes> files;
  uint32_t seed = 7;
  for (size_t size : {40000u, 300000u, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, 3000000u}) {
    Bytes b(size);
    for (auto& c : b) {
      seed = seed * 1103515245u + 12345u;
      // Half random bytes, half a short repeated text: deflate has work.
      c = (seed >> 31) ? static_cast<uint8_t>(seed >> 16) : static_cast<uint8_t>("genealogie "[(seed >> 8) % 11]);
    }
    const std::string name = "f_" + std::to_string(size) + ".dat";
    WriteAll(src + "\\" + name, b);
    files[name] = std::move(b);
  }
  for (int level : {0, 6}) {
    SCOPED_TRACE(level);
    std::string zip = Path("pre" + std::to_string(level) + ".zip");
    ASSERT_EQ(PackFolder(zip, src, level), static_cast<int>(files.size()));
    TUnZipKit r;
    Events ev;
    std::string out = Path("pre_out" + std::to_string(level));
    EXPECT_EQ(Extract(r, zip, out, &ev), static_cast<int>(files.size()));
    EXPECT_EQ(ev.Count("end "), static_cast<int>(files.size()));
    for (auto& [name, bytes] : files) {
      SCOPED_TRACE(name);
      EXPECT_EQ(ReadAll(out + "\\" + name), bytes);
      WIN32_FILE_ATTRIBUTE_DATA a{}, b{};
      ASSERT_TRUE(GetFileAttributesExA((src + "\\" + name).c_str(), GetFileExInfoStandard, &a));
      ASSERT_TRUE(GetFileAttributesExA((out + "\\" + name).c_str(), GetFileExInfoStandard, &b));
      EXPECT_EQ(b.nFileSizeLow, bytes.size());
      // The archive keeps the time to two seconds.
      const auto ticks = [](const FILETIME& f) { return (int64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
      EXPECT_LE(std::llabs(ticks(a.ftLastWriteTime) - ticks(b.ftLastWriteTime)), 20000000LL);
    }
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((out + "\\*").c_str(), &fd);
    int found = 0;
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (fd.cFileName[0] != '.') ++found;
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    EXPECT_EQ(found, static_cast<int>(files.size()));
  }
}

// ---- Unshrink as the established decoders do it ----------------------------------------

TEST_F(ZipFault, ShrinkFollowsTheEstablishedRulesAndAFullTableIsAnError) {
  // Text whose table fills several times: partial clears, each of which
  // often frees the code just sent (the next code still takes a slot).
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "regel " + std::to_string(i * 7919 % 100003) + " Jansen\r\n";
  Bytes data = ztest::ToBytes(text);
  ztest::Entry good;
  good.name = "shrunk.txt";
  good.method = 1;
  good.size = data.size();
  good.crc = ztest::Crc(data);
  good.data = ztest::ShrinkEncode(data, 0);
  ztest::Entry full = good;
  full.name = "full.txt";
  full.data = ztest::ShrinkEncode(data, -1);  // never clears: the table runs full
  std::string zip = Path("s.zip");
  WriteAll(zip, ztest::BuildZip({good, full}));
  TUnZipKit kit;
  Events ev;
  EXPECT_EQ(Extract(kit, zip, Path("out"), &ev), 1);
  EXPECT_EQ(ReadAll(Path("out\\shrunk.txt")), data);
  EXPECT_EQ(ev.Count("badcrc"), 1);
  EXPECT_FALSE(Exists(Path("out\\full.txt")));
}

// A wrong password whose key happens to pass the one-byte check: the data
// decode to nonsense, and the user is asked again instead of the run ending.
TEST_F(ZipFault, WrongPasswordPastTheCheckByteIsAskedAgain) {
  Bytes plain = ztest::ToBytes(std::string(5000, 'x') + " einde van het bestand");
  Bytes packed(plain.size() + 64);
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = plain.data();
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  packed.resize(z.total_out);
  deflateEnd(&z);
  const uint32_t crc = ztest::Crc(plain);
  Bytes entry;
  for (uint32_t seed = 1; entry.empty() && seed < 100000; ++seed) {
    Bytes head(12);
    for (int i = 0; i < 10; ++i) head[i] = static_cast<uint8_t>((seed * 2654435761u) >> (i * 3));
    head[10] = static_cast<uint8_t>(crc >> 16);
    head[11] = static_cast<uint8_t>(crc >> 24);
    TZipCipher enc;
    enc.Init("geheim");
    Bytes sealed = head;
    enc.Encrypt(sealed.data(), 12);
    TZipCipher empty;
    empty.Init("");
    Bytes opened = sealed;
    empty.Decrypt(opened.data(), 12);
    if (opened[11] != head[11]) continue;  // the empty password must pass the check
    Bytes body = packed;
    enc.Encrypt(body.data(), body.size());
    entry = sealed;
    entry.insert(entry.end(), body.begin(), body.end());
  }
  ASSERT_FALSE(entry.empty());
  ztest::Entry e;
  e.name = "geheim.txt";
  e.method = 8;
  e.flags = 1;
  e.size = plain.size();
  e.crc = crc;
  e.data = entry;
  std::string zip = Path("p.zip");
  WriteAll(zip, ztest::BuildZip({e}));
  TUnZipKit kit;
  int asked = 0;
  kit.OnBadPassword = [&](TObject*, int, AnsiString& pw) {
    ++asked;
    pw = "geheim";
  };
  Events ev;
  EXPECT_EQ(Extract(kit, zip, Path("out"), &ev), 1);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadAll(Path("out\\geheim.txt")), plain);
}

// Legacy archives written for the shell check ("unzip -t", an independent
// decoder of shrink and implode), and read back by the engine here.
TEST(ZipLegacyForShell, ShrinkAndImplodeArchivesForTheOutsideReader) {
  std::string out = FullPath("written_legacy");
  CreateDirectoryA(out.c_str(), nullptr);
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "Kwartierstaat " + std::to_string(i * 31 % 977) + ": Pieter \x90 Jansen\r\n";
  Bytes t = ztest::ToBytes(text);
  Bytes few(40000);
  for (size_t i = 0; i < few.size(); ++i) few[i] = static_cast<uint8_t>("abcab"[(i * i + i / 7) % 5]);
  std::vector<ztest::Entry> es;
  auto add = [&](const char* name, uint16_t method, uint16_t flags, const Bytes& plain, const Bytes& packed) {
    ztest::Entry e;
    e.name = name;
    e.method = method;
    e.flags = flags;
    e.size = plain.size();
    e.crc = ztest::Crc(plain);
    e.data = packed;
    es.push_back(e);
  };
  add("shrink_text.txt", 1, 0, t, ztest::ShrinkEncode(t, 0));
  add("shrink_clears.txt", 1, 0, t, ztest::ShrinkEncode(t, 500));
  add("shrink_few.bin", 1, 0, few, ztest::ShrinkEncode(few, 0));
  add("implode_4k_two.txt", 6, 0, t, ztest::ImplodeEncode(t, false, false, false));
  add("implode_8k_two.txt", 6, 2, t, ztest::ImplodeEncode(t, true, false, false));
  add("implode_4k_lit.txt", 6, 4, t, ztest::ImplodeEncode(t, false, true, false));
  add("implode_8k_lit.txt", 6, 6, t, ztest::ImplodeEncode(t, true, true, false));
  add("implode_flat.bin", 6, 6, few, ztest::ImplodeEncode(few, true, true, true));
  WriteAll(out + "\\legacy.zip", ztest::BuildZip(es));
  TUnZipKit kit;
  Events ev;
  EXPECT_EQ(Extract(kit, out + "\\legacy.zip", out + "\\x", &ev), static_cast<int>(es.size()));
  EXPECT_EQ(ev.Count("badcrc"), 0);
  EXPECT_EQ(ReadAll(out + "\\x\\shrink_clears.txt"), t);
  EXPECT_EQ(ReadAll(out + "\\x\\implode_flat.bin"), few);
  RemoveTree(out + "\\x");
}

// ---- Updating archives made elsewhere ----------------------------------------------------

TEST_F(ZipFault, CopiedEntriesKeepTheirStoredNamesAndMadeBy) {
  // A name from a Unix tool (never OEM), one from MS-DOS in code page 850,
  // and one the engine itself stored in ANSI.
  ztest::Entry unix = ztest::Stored("caf\xE9.txt", ztest::ToBytes("unix"));
  unix.madeBy = 0x031E;
  ztest::Entry dos = ztest::Stored("r\x82sum\x82.txt", ztest::ToBytes("dos"));  // e-acute in 850
  dos.madeBy = 0x0014;
  ztest::Entry ansi = ztest::Stored("na\xEF" "ef.txt", ztest::ToBytes("ansi"));
  ansi.madeBy = 0x0B2D;
  std::string src = Path("src");
  CreateDirectoryA(src.c_str(), nullptr);
  WriteAll(src + "\\added.txt", ztest::ToBytes("added"));
  for (TOEMConvert mode : {oemAlways, oemFlexible, oemNever}) {
    SCOPED_TRACE(mode);
    std::string zip = Path("u" + std::to_string(mode) + ".zip");
    WriteAll(zip, ztest::BuildZip({unix, dos, ansi}));
    TZipKit k;
    k.SetZipName(zip);
    k.SetOEMConvert(mode);
    k.SetDoProcessMessages(false);
    k.FilesList()->Add(src + "\\added.txt");
    ASSERT_EQ(k.ZipFiles(), 1);
    std::vector<RawCentral> c = CentralHeaders(ReadAll(zip));
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].name, unix.name);
    EXPECT_EQ(c[0].madeBy, 0x031E);
    EXPECT_EQ(c[1].name, dos.name);
    EXPECT_EQ(c[1].madeBy, 0x0014);
    EXPECT_EQ(c[2].name, ansi.name);
    EXPECT_EQ(c[2].madeBy, 0x0B2D);
    // The local headers carry the same names.
    Bytes z = ReadAll(zip);
    for (int i = 0; i < 3; ++i) {
      size_t at = c[i].localOffset;
      std::string local(z.begin() + static_cast<long>(at) + 30,
                        z.begin() + static_cast<long>(at) + 30 + Get16(z, at + 26));
      EXPECT_EQ(local, c[i].name) << i;
    }
  }
}

TEST_F(ZipFault, CopiedEntriesLoseTheirDescriptorAndKeepOtherExtraBlocks) {
  Bytes content = ztest::ToBytes(std::string(3000, 'd') + "einde");
  ztest::Entry withDescriptor = ztest::Stored("desc.txt", content);
  withDescriptor.descriptor = true;
  // An extended-time block ahead of the Zip64 block.
  ztest::Entry withExtra = ztest::Stored("extra.txt", ztest::ToBytes("extra"));
  withExtra.centralExtra = {0x55, 0x54, 5, 0, 1, 0x10, 0x20, 0x30, 0x40};
  std::string zip = Path("d.zip");
  WriteAll(zip, ztest::BuildZip({withDescriptor, withExtra}));
  std::string src = Path("src");
  CreateDirectoryA(src.c_str(), nullptr);
  WriteAll(src + "\\new.txt", ztest::ToBytes("new"));
  TZipKit k;
  k.SetZipName(zip);
  k.SetDoProcessMessages(false);
  k.FilesList()->Add(src + "\\new.txt");
  ASSERT_EQ(k.ZipFiles(), 1);
  Bytes z = ReadAll(zip);
  std::vector<RawCentral> c = CentralHeaders(z);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].flags & 8, 0);
  // The rewritten local header carries CRC and sizes; no descriptor follows.
  size_t at = c[0].localOffset;
  EXPECT_EQ(Get16(z, at + 6) & 8, 0);
  EXPECT_EQ(Get32(z, at + 14), ztest::Crc(content));
  EXPECT_EQ(Get32(z, at + 18), content.size());
  EXPECT_EQ(Get32(z, at + 30 + 8 + content.size()), 0x04034B50u);  // the next entry at once
  EXPECT_EQ(c[1].extra, withExtra.centralExtra);
  TUnZipKit r;
  Events ev;
  EXPECT_EQ(Extract(r, zip, Path("out"), &ev), 3);
  EXPECT_EQ(ReadAll(Path("out\\desc.txt")), content);
  // For the shell check: the copy passes an outside reader.
  std::string shell = FullPath("written_legacy");
  CreateDirectoryA(shell.c_str(), nullptr);
  WriteAll(shell + "\\copied_descriptor.zip", z);
}

TEST_F(ZipFault, PackLevelOutsideTheRangeFails) {
  WriteAll(Path("a.txt"), ztest::ToBytes(std::string(2000, 'a')));
  for (int level : {-1, 10}) {
    TZipKit k;
    k.SetZipName(Path("l.zip"));
    k.SetPackLevel(level);
    k.SetDoProcessMessages(false);
    k.FilesList()->Add(Path("a.txt"));
    try {
      k.ZipFiles();
      ADD_FAILURE() << level << " was taken";
    } catch (EZCompressionError& e) {
      EXPECT_EQ(e.Message(), "error");
    }
    EXPECT_FALSE(Exists(Path("l.zip"))) << level;
  }
}

// ---- Multi-disk sets: the configuration file and the archive comment ------------------------

TEST_F(ZipFault, SplitSetReadFromItsFirstPartThroughTheConfigurationFile) {
  std::string src = Path("src");
  CreateDirectoryA(src.c_str(), nullptr);
  std::string big;
  for (int i = 0; i < 3000; ++i) big += std::to_string(i * 104729 % 99991) + ";";
  WriteAll(src + "\\big.txt", ztest::ToBytes(big));
  WriteAll(src + "\\small.txt", ztest::ToBytes("small"));
  struct Case {
    TBlockMode mode;
    const char* first;
    const char* config;
  } cases[] = {{bmStandard, "set.zip.z01", "set.zip.zfc"}, {bmClassic, "set.001", "set.zfc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    std::string out = Path(std::string("parts") + c.config);
    CreateDirectoryA(out.c_str(), nullptr);
    {
      TZipKit k;
      k.SetZipName(out + "\\set.zip");
      k.SetRootDir(src);
      k.SetBlockMode(c.mode);
      k.SetPackLevel(1);
      k.SetDoProcessMessages(false);
      k.MultiZipInfo()->SetBlockSize(4000);
      k.MultiZipInfo()->SetSaveZipInfoOnFirstDisk(true);
      k.SetMultiMode(mmBlocks);
      k.SetZipComment("Kelnor backup");
      k.FilesList()->Add("*.*");
      ASSERT_EQ(k.ZipFiles(), 2);
      ASSERT_GE(k.NumberOfDisks(), 3);
    }
    ASSERT_TRUE(Exists(out + "\\" + c.config));
    // The first part has no end record: its directory comes from the copy.
    TZipKit r;
    r.SetBlockMode(c.mode);
    r.SetZipName(out + "\\" + c.first);
    r.SetDoProcessMessages(false);
    r.ReadDirectory();
    ASSERT_EQ(r.EntryCount(), 2);
    // The comment of a multi-disk set is read with the directory.
    EXPECT_TRUE(r.EndCentral()->CommentLoaded);
    EXPECT_EQ(r.EndCentral()->Comment(), "Kelnor backup");
    EXPECT_FALSE(r.EndCentral()->Modified);
    r.SetDestDir(out + "\\x");
    r.SetDoAll(true);
    r.SetOverwriteMode(Always);
    EXPECT_EQ(r.ExtractFiles(), 2);
    EXPECT_EQ(ReadAll(out + "\\x\\big.txt"), ztest::ToBytes(big));
  }
  // Read from the last part, the comment comes with the directory too.
  TZipKit last;
  last.SetZipName(Path("partsset.zip.zfc\\set.zip"));
  last.SetDoProcessMessages(false);
  last.ReadDirectory();
  EXPECT_EQ(last.EntryCount(), 2);
  EXPECT_TRUE(last.EndCentral()->CommentLoaded);
  EXPECT_EQ(last.EndCentral()->Comment(), "Kelnor backup");
}

// ---- Damaged and hostile archives ------------------------------------------------------------

TEST_F(ZipFault, DamagedMultiDiskEndRecordEndsInAnError) {
  // Part 1 holds a central header whose extra field runs past its end; the
  // end record in the archive names disk 1 (0-based) with the directory on
  // disk 0, so reading the directory continues on "disk 2": the archive
  // itself, opened again while the first part's stream is still in use.
  Bytes part1{'P', 'K', 7, 8};  // the spanning signature a first piece starts with
  auto p16 = [](Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto p32 = [&](Bytes& b, uint32_t v) {
    p16(b, v & 0xFFFF);
    p16(b, v >> 16);
  };
  p32(part1, 0x02014B50);
  for (int i = 0; i < 12; ++i) p16(part1, 0);  // made-by .. uncompressed size
  p16(part1, 5);                               // name length
  p16(part1, 400);                             // extra length: past the end
  for (int i = 0; i < 8; ++i) p16(part1, 0);  // comment .. local offset
  for (char ch : std::string("a.txt")) part1.push_back(static_cast<uint8_t>(ch));
  for (int i = 0; i < 20; ++i) part1.push_back(0);
  Bytes last = ztest::BuildZip({ztest::Stored("b.txt", ztest::ToBytes("b"))});
  size_t end = last.size() - 22;
  last[end + 4] = 1;  // this disk
  last[end + 6] = 0;  // directory starts on disk 0
  last[end + 8] = 2;
  last[end + 10] = 2;  // two entries
  last[end + 16] = 4;  // at offset 4, behind the spanning signature
  last[end + 17] = last[end + 18] = last[end + 19] = 0;
  WriteAll(Path("x.zip.z01"), part1);
  WriteAll(Path("x.zip"), last);
  for (int round = 0; round < 20; ++round) {
    TZipKit kit;
    kit.SetZipName(Path("x.zip"));
    kit.SetDoProcessMessages(false);
    try {
      kit.ReadDirectory();
      ADD_FAILURE() << "read as an archive";
    } catch (EZipKitException&) {
    } catch (EStreamError&) {
    }
    EXPECT_EQ(kit.EntryCount(), 0);
  }
}

TEST_F(ZipFault, DeviceNamesAreRefusedLikeEntriesOutsideTheTarget) {
  std::vector<ztest::Entry> es;
  for (const char* n : {"NUL", "aux.txt", "CON", "prn.log", "Com1", "LPT9.txt", "sub/con/x.txt", "nul.tar.gz",
                        "good.txt", "com10.txt", "console.txt", "nullity.txt"})
    es.push_back(ztest::Stored(n, ztest::ToBytes(n)));
  std::string zip = Path("dev.zip");
  WriteAll(zip, ztest::BuildZip(es));
  for (bool paths : {true, false}) {
    SCOPED_TRACE(paths);
    TUnZipKit kit;
    Events ev;
    kit.SetZipName(zip);
    kit.SetDestDir(Path(paths ? "out1" : "out2"));
    kit.SetRecreateDirs(paths);
    kit.SetDoAll(true);
    kit.SetOverwriteMode(Always);
    kit.SetDoProcessMessages(false);
    ev.Attach(kit);
    // Without folders, sub/con/x.txt is a plain x.txt in the target.
    EXPECT_EQ(kit.ExtractFiles(), paths ? 4 : 5);
    EXPECT_EQ(ev.Count("skip 3 "), paths ? 8 : 7);  // srCreateError, by the stored name
    EXPECT_EQ(ev.Count("end "), paths ? 4 : 5);
    EXPECT_EQ(std::count(ev.log.begin(), ev.log.end(), "skip 3 sub\\con\\x.txt"), paths ? 1 : 0);
  }
  EXPECT_TRUE(Exists(Path("out1\\good.txt")));
  EXPECT_TRUE(Exists(Path("out1\\nullity.txt")));
  for (const char* name : {"NUL", "aux.txt", "sub/con", "COM1 .txt", "lpt1.", "Nul.X"})
    EXPECT_TRUE(HasDeviceName(name)) << name;
  for (const char* name : {"null", "com0", "lpt10.txt", "auxiliary", "con-tract.txt", ""})
    EXPECT_FALSE(HasDeviceName(name)) << name;
}

// A name holding a NUL: the system would end it there, so "nul" + NUL +
// "first.txt" would open the device "nul" and its data would vanish while
// the run reports the entry extracted. Such names are refused like device
// names; the entries around them extract.
TEST_F(ZipFault, NamesHoldingANulAreRefused) {
  const std::string names[] = {std::string("nul\0first.txt", 13), std::string("sub/a\0b.txt", 11), "good.txt",
                               std::string("map\0/c.txt", 10)};
  std::vector<ztest::Entry> es;
  for (const std::string& n : names) es.push_back(ztest::Stored(n, ztest::ToBytes("data")));
  std::string zip = Path("nulname.zip");
  WriteAll(zip, ztest::BuildZip(es));
  TUnZipKit kit;
  Events ev;
  EXPECT_EQ(Extract(kit, zip, Path("nulout"), &ev), 1);
  EXPECT_EQ(ev.Count("skip 3 "), 3);
  EXPECT_EQ(ev.Count("end "), 1);
  EXPECT_TRUE(Exists(Path("nulout\\good.txt")));
  EXPECT_FALSE(Exists(Path("nulout\\sub\\a")));
  EXPECT_FALSE(Exists(Path("nulout\\map")));
  for (const std::string& n : names) EXPECT_EQ(HasDeviceName(n), n != "good.txt") << n.c_str();
}

// ---- The existing file is the user's only copy ----------------------------------------

// Restoring a damaged backup over the material folder: an entry that fails
// its checks must leave the file it would have replaced untouched (it used
// to be emptied when the output was opened and deleted when the check
// failed), and leave no working file behind.
TEST_F(ZipFault, AFailedEntryLeavesTheFileItWouldReplaceAsItWas) {
  const Bytes old = ztest::ToBytes("de enige kopie van de doopakte");
  const Bytes fresh = ztest::ToBytes(std::string(40000, 'n') + " nieuw");
  ztest::Entry badCrc = ztest::Stored("akte.txt", fresh);
  badCrc.crc ^= 1;
  ztest::Entry badDeflate;
  badDeflate.name = "akte.txt";
  badDeflate.method = 8;
  badDeflate.data = Bytes(64, 0xFF);  // block type 3: zlib refuses it
  badDeflate.size = fresh.size();
  badDeflate.crc = ztest::Crc(fresh);
  ztest::Entry cutShort = ztest::Stored("akte.txt", Bytes(fresh.begin(), fresh.begin() + 100));
  cutShort.size = fresh.size();
  cutShort.crc = ztest::Crc(fresh);
  const struct {
    const char* what;
    ztest::Entry entry;
  } damaged[] = {{"wrong CRC", badCrc}, {"undecodable data", badDeflate}, {"shorter than recorded", cutShort}};
  int n = 0;
  for (const auto& c : damaged)
    for (TUZOverwriteMode mode : {Always, Prompt}) {
      SCOPED_TRACE(std::string(c.what) + (mode == Always ? " / always" : " / asked"));
      std::string out = Path("restore" + std::to_string(++n));
      CreateDirectoryA(out.c_str(), nullptr);
      WriteAll(out + "\\akte.txt", old);
      std::string zip = Path("damaged" + std::to_string(n) + ".zip");
      WriteAll(zip, ztest::BuildZip({c.entry}));
      TUnZipKit kit;
      Events ev;
      kit.SetZipName(zip);
      kit.SetDestDir(out);
      kit.SetDoAll(true);
      kit.SetOverwriteMode(mode);
      kit.OnPromptForOverwrite = [](TObject*, bool& yes, int, const AnsiString&) { yes = true; };
      kit.SetDoProcessMessages(false);
      ev.Attach(kit);
      try {
        EXPECT_EQ(kit.ExtractFiles(), 0);
      } catch (Exception&) {
        // Undecodable data may end the run with an error; the file still stands.
      }
      EXPECT_EQ(ev.Count("end "), 0);
      EXPECT_EQ(ReadAll(out + "\\akte.txt"), old);
      EXPECT_EQ(FilesIn(out), std::vector<std::string>{"akte.txt"});
    }
}

// A sound entry still replaces the file, also a read-only one when that is
// allowed; without leave the read-only file stays as it was.
TEST_F(ZipFault, ASoundEntryReplacesTheFileInOneStep) {
  const Bytes old = ztest::ToBytes("oud");
  const Bytes fresh = ztest::ToBytes(std::string(50000, 'n'));
  std::string zip = Path("sound.zip");
  WriteAll(zip, ztest::BuildZip({ztest::Stored("akte.txt", fresh)}));
  const struct {
    bool readOnly, replaceReadOnly, replaced;
  } cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    std::string out = Path("sound" + std::to_string(++n));
    CreateDirectoryA(out.c_str(), nullptr);
    std::string target = out + "\\akte.txt";
    WriteAll(target, old);
    if (c.readOnly) SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    TUnZipKit kit;
    Events ev;
    kit.SetReplaceReadOnly(c.replaceReadOnly);
    EXPECT_EQ(Extract(kit, zip, out, &ev), c.replaced ? 1 : 0);
    EXPECT_EQ(ev.Count("skip 3 "), c.replaced ? 0 : 1);  // srCreateError
    EXPECT_EQ(ReadAll(target), c.replaced ? fresh : old);
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"akte.txt"});
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(ZipMatcher, NoBacktrackingBlowUpAndLiteralNames) {
  // Each of these took seconds to forever with a backtracking matcher.
  const std::string as(100, 'a');
  EXPECT_FALSE(WildcardMatch("*a*a*a*a*a*a*b", as));
  EXPECT_FALSE(WildcardMatch("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(2000, 'a')));
  EXPECT_TRUE(WildcardMatch("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(2000, 'a') + "b"));
  EXPECT_FALSE(WildcardMatch("*<a>*<a>*<a>*<a>*<a>*<a>*<a>*b", as));
  EXPECT_FALSE(WildcardMatch("*<a-z>*<a-z>*<a-z>*<a-z>x", std::string(3000, 'q')));
  // The rules stay as they were.
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"*.jpg", "photo.JPG", true}, {"a?c", "abbc", false}, {"*<0-9>", "123", true}, {"*<0-9>", "12a", false},
      {"*<0-9>", "", true},        {"<!a-c>x", "dx", true}, {"<^a-c>x", "bx", false}, {"<a-c", "a", false},
      {"a*", "a", true},            {"*?", "", false},       {"*??", "ab", true},     {"**b", "ab", true},
      {"a*<x-z>b", "ayyzb", true},  {"a*<x-z>b", "ayqb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
  // A name made into a pattern matches itself only.
  for (const char* name : {"*a*a*b", "wat?.txt", "<a-z>.txt", "a<b", "x>y", "plain.txt", "!<^>"}) {
    AnsiString p = WildcardLiteral(name), literal;
    EXPECT_TRUE(WildcardMatch(p, name)) << name << " as " << p;
    EXPECT_TRUE(WildcardLiteralText(p, literal)) << p;
    EXPECT_EQ(literal, name);
  }
  EXPECT_FALSE(WildcardMatch(WildcardLiteral("*.txt"), "a.txt"));
  EXPECT_FALSE(WildcardMatch(WildcardLiteral("a?c"), "abc"));
  AnsiString literal;
  for (const char* pattern : {"*.txt", "a?c", "<a-c>", "<!a>", "<ab>"})
    EXPECT_FALSE(WildcardLiteralText(pattern, literal)) << pattern;
}

// ---- Format details -------------------------------------------------------------------------

TEST(ZipFormatEdges, Zip64StartsAtTheMarkerValue) {
  struct Case {
    uint64_t value;
    bool zip64;
  } cases[] = {{0xFFFFFFFEull, false}, {0xFFFFFFFFull, true}, {0x100000000ull, true}};
  for (const Case& c : cases) {
    TZipHeaderInfo h(oemNever);
    h.SetFileName("f.bin");
    h.SetUncompressedSize64(c.value);
    h.SetCompressedSize64(c.value);
    EXPECT_EQ(h.UncompressedSize == 0xFFFFFFFF, c.zip64) << std::hex << c.value;
    EXPECT_EQ(h.GetUncompressedSize(), c.value);
    EXPECT_EQ(h.Zip64FieldSize(false), c.zip64 ? 16 : 0);
    TMemoryStream central;
    h.WriteCentralHeader(&central);
    EXPECT_EQ(central.Size(), 46 + 5 + (c.zip64 ? 20 : 0));
    // The header reads back to the same values.
    central.Seek(0, soBeginning);
    TZipHeaderInfo back(oemNever);
    ASSERT_TRUE(back.ReadCentralHeader(&central));
    EXPECT_EQ(back.GetUncompressedSize(), c.value);
    EXPECT_EQ(back.GetCompressedSize(), c.value);
    // A local header at that offset.
    TZipHeaderInfo l(oemNever);
    l.SetLocalHeaderOffset64(c.value);
    EXPECT_EQ(l.LocalHeaderOffset == 0xFFFFFFFF, c.zip64);
    EXPECT_EQ(l.Zip64FieldSize(true), c.zip64 ? 8 : 0);
    TEndCentral e;
    e.SetCentralSize(c.value);
    e.SetCentralOffset(c.value);
    EXPECT_EQ(e.Zip64End() != nullptr, c.zip64);
    EXPECT_EQ(e.CentralSize(), c.value);
    EXPECT_EQ(e.CentralOffset(), c.value);
  }
}

TEST(ZipFormatEdges, OtherExtraBlocksBeforeTheZip64Block) {
  // A central header: extended time block, then the Zip64 block with the
  // uncompressed and compressed sizes.
  ztest::Entry e = ztest::Stored("big.bin", ztest::ToBytes("x"));
  e.centralExtra = {0x55, 0x54, 5, 0, 1, 1, 2, 3, 4, 0x01, 0x00, 16, 0};
  for (uint64_t v : {0x123456789ull, 0x23456789Aull})
    for (int b = 0; b < 8; ++b) e.centralExtra.push_back(static_cast<uint8_t>(v >> (8 * b)));
  Bytes z = ztest::BuildZip({e});
  // Mark the sizes in the central header.
  size_t end = z.size() - 22;
  size_t cd = Get32(z, end + 16);
  for (int i = 20; i < 28; ++i) z[cd + i] = 0xFF;
  TMemoryStream s;
  s.WriteBuffer(z.data(), static_cast<int64_t>(z.size()));
  s.Seek(static_cast<int64_t>(cd), soBeginning);
  TZipHeaderInfo h(oemNever);
  ASSERT_TRUE(h.ReadCentralHeader(&s));
  EXPECT_EQ(h.GetUncompressedSize(), 0x123456789ull);
  EXPECT_EQ(h.GetCompressedSize(), 0x23456789Aull);
  EXPECT_EQ(h.SourceZip64Length, 20);
  // Copied: the other block stays, the Zip64 block is written anew behind it.
  TMemoryStream out;
  h.WriteCentralHeader(&out, &s);
  Bytes w(static_cast<const uint8_t*>(out.Memory()), static_cast<const uint8_t*>(out.Memory()) + out.Size());
  ASSERT_EQ(Get16(w, 30), 9 + 20);
  Bytes extra(w.begin() + 46 + 7, w.end());
  EXPECT_EQ(Bytes(extra.begin(), extra.begin() + 9), Bytes(e.centralExtra.begin(), e.centralExtra.begin() + 9));
  EXPECT_EQ(Get16(extra, 9), 1);
  EXPECT_EQ(Get16(extra, 11), 16);
}

TEST(ZipFormatEdges, EndSignatureInsideTheComment) {
  // The comment holds an end signature: the match nearest the end wins.
  std::string comment = "voor PK\x05\x06 na";
  Bytes z = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("a"))}, comment + std::string(30, '.'));
  TMemoryStream s;
  s.WriteBuffer(z.data(), static_cast<int64_t>(z.size()));
  TEndCentral e;
  ASSERT_TRUE(e.Locate(&s));
  EXPECT_EQ(e.CommentPosition, static_cast<int64_t>(z.size() - 30 - comment.size() + 5 + 22));
  // Without such a comment the real record is found.
  Bytes plain = ztest::BuildZip({ztest::Stored("a.txt", ztest::ToBytes("a"))}, "gewoon commentaar");
  TMemoryStream p;
  p.WriteBuffer(plain.data(), static_cast<int64_t>(plain.size()));
  TEndCentral q;
  ASSERT_TRUE(q.Locate(&p));
  EXPECT_EQ(q.TotalEntries(), 1u);
  EXPECT_EQ(q.CommentPosition, static_cast<int64_t>(plain.size() - 17));
}

TEST(ZipSupportEdges, BufferedStreamSeekAndPutback) {
  TMemoryStream inner;
  {
    TS_BufferStream b(&inner, 16);
    b.WriteBuffer("0123456789", 10);
    // A seek to the current position keeps the unwritten data held.
    EXPECT_EQ(b.Seek(0, soCurrent), 10);
    EXPECT_EQ(b.Seek(10, soBeginning), 10);
    EXPECT_EQ(inner.Size(), 0);
    EXPECT_EQ(b.Size(), 10);
    // Another position writes them out first.
    EXPECT_EQ(b.Seek(2, soBeginning), 2);
    EXPECT_EQ(inner.Size(), 10);
    char c[3] = {};
    EXPECT_EQ(b.Read(c, 3), 3);
    EXPECT_EQ(std::string(c, 3), "234");
    b.Putback('X');
    b.Putback('Y');
    EXPECT_EQ(b.Read(c, 3), 3);
    EXPECT_EQ(std::string(c, 3), "YX5");
    EXPECT_EQ(b.Seek(-1, soEnd), 9);
    try {
      b.Seek(0, static_cast<TSeekOrigin>(7));
      ADD_FAILURE();
    } catch (EStreamError& e) {
      EXPECT_EQ(e.Message(), "Invalid seek origin (7)");
    }
  }
  // Putting back in front of the first byte of the buffer overflows.
  TS_BufferStream fresh(&inner, 16);
  try {
    fresh.Putback('Z');
    ADD_FAILURE();
  } catch (EStreamError& e) {
    EXPECT_EQ(e.Message(), "Putback overflow");
  }
}

// The owning list publishes its items as the binary property
// "ObjectContainer" when it has any.
class TRecordingFiler : public TFiler {
 public:
  TRecordingFiler() : TFiler(nullptr) {}
  void DefineProperty(const AnsiString&, const TReaderProc&, const TWriterProc&, bool) override {}
  AnsiString name;
  bool hasData = false;
  TStreamProc read, write;
  void DefineBinaryProperty(const AnsiString& n, const TStreamProc& r, const TStreamProc& w, bool has) override {
    name = n;
    read = r;
    write = w;
    hasData = has;
  }
};

class TStreamItem : public TObject {
  KELNOR_CLASS(TStreamItem, TObject)
 public:
  int32_t value = 0;
};
KELNOR_IMPLEMENT(TStreamItem, TObject)

TEST(ZipSupportEdges, ObjectListStreamsAsObjectContainer) {
  zipkit::RegisterStreamClass(TStreamItem::StaticClass(), [](TObject* o, TStream* s, bool saving) {
    auto* item = static_cast<TStreamItem*>(o);
    if (saving)
      s->WriteBuffer(&item->value, 4);
    else
      s->ReadBuffer(&item->value, 4);
  });
  zipkit::TObjectList list;
  TRecordingFiler filer;
  filer.DefinePropertiesOf(&list);
  EXPECT_EQ(filer.name, "ObjectContainer");
  EXPECT_FALSE(filer.hasData);
  for (int v : {7, 42}) {
    auto* item = new TStreamItem;
    item->value = v;
    list.Add(item);
  }
  filer.DefinePropertiesOf(&list);
  EXPECT_TRUE(filer.hasData);
  TMemoryStream m;
  filer.write(&m);
  zipkit::TObjectList copy;
  TRecordingFiler reader;
  reader.DefinePropertiesOf(&copy);
  m.Seek(0, soBeginning);
  reader.read(&m);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(static_cast<TStreamItem*>(copy[1])->value, 42);
  zipkit::ClearStreamClasses();
}

}  // namespace

// ---- Extraction across overwrite modes and failures --------------------------------------

namespace {

ztest::Entry Deflated(const std::string& name, const Bytes& content) {
  ztest::Entry e;
  e.name = name;
  e.method = 8;
  e.data = ztest::RawDeflate(content, 6);
  e.crc = ztest::Crc(content);
  e.size = content.size();
  return e;
}

// Text that deflates to about a third, different for each seed.
Bytes SomeContent(size_t size, unsigned seed) {
  Bytes b(size);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>("abcdefghij klmnop\r\n"[(x >> 16) % 19]);
  }
  return b;
}

// Every file below dir with its content, last-write time and attributes.
std::map<std::string, std::string> Snapshot(const std::string& dir, const std::string& rel = std::string()) {
  std::map<std::string, std::string> r;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return r;
  do {
    const std::string name = fd.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "\\" + name;
    const std::string key = rel + name;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      r[key + "\\"] = "folder";
      auto sub = Snapshot(path, key + "\\");
      r.insert(sub.begin(), sub.end());
      continue;
    }
    const Bytes content = ReadAll(path);
    const uint64_t time =
        (static_cast<uint64_t>(fd.ftLastWriteTime.dwHighDateTime) << 32) | fd.ftLastWriteTime.dwLowDateTime;
    r[key] = std::to_string(time) + " " + std::to_string(fd.dwFileAttributes & 0xFF) + " " +
             std::to_string(ztest::Crc(content)) + " " + std::to_string(content.size());
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return r;
}

}  // namespace

// Extraction with files in the way under each overwrite mode, with a
// damaged entry in the middle, with undecodable data in the middle (the run
// ends in an error) and with a run cancelled in the middle by a handler:
// every file reported done holds its entry's bytes, date and attributes,
// a file kept or refused is the old one untouched, and the run ends as the
// case says. Each case runs twice: once with a handler of OnStartUnZip
// (the run makes every file itself, at its turn) and once without (plain
// entries are made ahead on helper threads); both runs fire the same events
// with the same values and leave the same files and folders.
TEST_F(ZipFault, ExtractionAcrossOverwriteModesAndFailures) {
  // Sizes around the blocks of 32 KB and one of several megabytes; stored
  // entries and a folder between them, a name twice (the second replaces
  // the first).
  std::vector<ztest::Entry> entries;
  const size_t sizes[] = {0, 1, 300, 32767, 32768, 32769, 65536, 100000, 9 << 20, 70000, 5, 250000};
  for (int round = 0; round < 3; ++round)
    for (size_t k = 0; k < std::size(sizes); ++k) {
      const unsigned seed = static_cast<unsigned>(round * 100 + k);
      if (round > 0 && sizes[k] > (1u << 20)) continue;
      const std::string name = "map" + std::to_string(round) + "/f" + std::to_string(k) + ".txt";
      ztest::Entry e =
          k % 5 == 4 ? ztest::Stored(name, SomeContent(sizes[k], seed)) : Deflated(name, SomeContent(sizes[k], seed));
      e.dosTime -= static_cast<uint32_t>(k) << 16;  // each a day apart
      if (k == 7) e.externalAttr = 0x21;            // read-only
      entries.push_back(e);
    }
  ztest::Entry folder = ztest::Stored("map1/leeg/", Bytes());
  folder.externalAttr = 0x10;
  entries.insert(entries.begin() + 15, folder);
  entries.push_back(Deflated("map0/f2.txt", SomeContent(4000, 999)));
  const size_t middle = entries.size() / 2;
  // Large entries after the middle, in folders of their own: the ones a
  // run takes up ahead, a name among them twice, a stored one, one with
  // the archive attribute alone and one read-only, and a large entry under
  // the name of a small one before it.
  const struct {
    const char* name;
    size_t size;
    bool stored;
    uint32_t attr;
  } large[] = {{"groot/e.txt", 5000, false, 0x20},
               {"groot/a.bin", 1536 << 10, true, 0x20},
               {"groot/b.txt", 3 << 20, false, 0x21},
               {"groot/diep/c.txt", (2 << 20) + 7, false, 0x20},
               {"groot/b.txt", (1 << 20) + 1, false, 0x20},
               {"groot2/d.txt", 1 << 20, false, 0x20},
               {"groot/e.txt", (1 << 20) + 3, false, 0x20}};
  for (size_t k = 0; k < std::size(large); ++k) {
    const Bytes content = SomeContent(large[k].size, static_cast<unsigned>(500 + k));
    ztest::Entry e = large[k].stored ? ztest::Stored(large[k].name, content) : Deflated(large[k].name, content);
    e.dosTime -= static_cast<uint32_t>(k + 20) << 16;
    e.externalAttr = large[k].attr;
    entries.push_back(e);
  }
  const size_t firstLarge = 8;                  // map0/f8.txt, 9 MB
  const size_t lateLarge = static_cast<size_t>(
      std::find_if(entries.begin(), entries.end(), [](auto& e) { return e.name == "groot/diep/c.txt"; }) -
      entries.begin());

  enum What { kFresh, kInTheWay, kBadCrc, kUndecodable, kCancel, kCancelInData, kClash };
  const struct {
    const char* what;
    What kind;
    TUZOverwriteMode mode;
    size_t at;  // the entry damaged, or where the run is cancelled
  } cases[] = {
      {"fresh folder", kFresh, Always, 0},
      {"in the way, always", kInTheWay, Always, 0},
      {"in the way, asked", kInTheWay, Prompt, 0},
      {"in the way, never", kInTheWay, Never, 0},
      {"in the way, if newer", kInTheWay, ifNewer, 0},
      {"in the way, if older", kInTheWay, ifOlder, 0},
      {"damaged entry", kBadCrc, Always, middle},
      {"damaged large entry", kBadCrc, Always, lateLarge},
      {"undecodable entry", kUndecodable, Always, middle},
      {"undecodable large entry", kUndecodable, Always, lateLarge},
      {"cancelled", kCancel, Always, middle},
      {"cancelled in the data of a large entry", kCancelInData, Always, firstLarge},
      {"cancelled at the end of a large entry", kCancel, Always, lateLarge},
      // A file and a folder of one name: the one that comes first in the
      // archive wins, the other is refused, helpers or not.
      {"a file and a folder of one name", kClash, Always, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::vector<ztest::Entry> list = entries;
    if (c.kind == kBadCrc) list[c.at].crc ^= 1;
    if (c.kind == kUndecodable) list[c.at].data = Bytes(64, 0xFF);
    if (c.kind == kClash) {
      // The file first, then a folder entry and a file inside it; and a
      // file inside a folder first, then a file of the folder's name.
      ztest::Entry clashFolder = ztest::Stored("botsing/", Bytes());
      clashFolder.externalAttr = 0x10;
      list.insert(list.begin(), Deflated("botsing", SomeContent(3000, 901)));
      list.insert(list.begin() + 2, clashFolder);
      list.insert(list.begin() + 4, Deflated("botsing/y.txt", SomeContent(2000, 902)));
      list.insert(list.begin() + 5, Deflated("kruising/z.txt", SomeContent(2500, 903)));
      list.insert(list.begin() + 7, Deflated("kruising", SomeContent(1500, 904)));
    }
    const std::string zip = Path("modes" + std::to_string(++n) + ".zip");
    WriteAll(zip, ztest::BuildZip(list));
    std::vector<std::string> traces[2];
    std::map<std::string, std::string> trees[2];
    for (int ahead = 0; ahead < 2; ++ahead) {
      SCOPED_TRACE(std::string(c.what) + (ahead ? ", entries made ahead" : ", every entry at its turn"));
      std::string outcome;
      std::map<std::string, std::string> old;  // file in the way: its content
      const std::string out = Path("out" + std::to_string(n) + (ahead ? "b" : "a"));
      CreateDirectoryA(out.c_str(), nullptr);
      if (c.kind == kInTheWay) {
        // Every third file is there already, some with an earlier date than
        // the entry, some with a later one.
        for (size_t k = 0; k < list.size(); k += 3) {
          if (list[k].name.back() == '/') continue;
          std::string p = out + "\\" + list[k].name;
          std::replace(p.begin(), p.end(), '/', '\\');
          ForceDirectories(ExtractFilePath(p));
          WriteAll(p, ztest::ToBytes("oud " + std::to_string(k)));
          old[p.substr(out.size() + 1)] = "oud " + std::to_string(k);
          FILETIME ft;
          const int date = static_cast<int>(list[k].dosTime >> 16) + (k % 2 ? 512 : -512);  // a year apart
          DosDateTimeToFileTime(static_cast<WORD>(date), static_cast<WORD>(list[k].dosTime), &ft);
          HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
          SetFileTime(h, nullptr, nullptr, &ft);
          CloseHandle(h);
        }
      }
      std::vector<std::string>& t = traces[ahead];
      TUnZipKit kit;
      kit.SetZipName(zip);
      kit.SetDestDir(out);
      kit.SetRecreateDirs(true);
      kit.SetDoAll(true);
      kit.SetOverwriteMode(c.mode);
      kit.SetRetainAttributes(true);
      kit.SetReplaceReadOnly(true);
      kit.SetDoProcessMessages(false);
      kit.OnStartUnZipInfo = [&](TObject*, int count, int64_t bytes, bool&) {
        t.push_back("info " + std::to_string(count) + " " + std::to_string(bytes));
      };
      if (!ahead)
        kit.OnStartUnZip = [&](TObject*, int, const AnsiString&, bool&) {};
      int current = -1;  // the last entry reported done
      kit.OnFilePercentDone = [&](TObject*, int p) {
        t.push_back("file " + std::to_string(p));
        if (c.kind == kCancelInData && p == 50 && current == static_cast<int>(c.at) - 1)
          throw EUserCanceled("afgebroken");
      };
      kit.OnTotalPercentDone = [&](TObject*, int p) { t.push_back("total " + std::to_string(p)); };
      kit.OnPromptForOverwrite = [&](TObject*, bool& yes, int i, const AnsiString& f) {
        yes = i % 2 == 0;
        t.push_back("asked " + std::to_string(i) + " " + ExtractFileName(f));
      };
      kit.OnEndUnZip = [&](TObject*, int i, const AnsiString& f) {
        t.push_back("end " + std::to_string(i) + " " + ExtractFileName(f));
        current = i;
        if (c.kind == kCancel && i == static_cast<int>(c.at)) throw EUserCanceled("afgebroken");
      };
      kit.OnSkippingFile = [&](TObject*, TSkipReason r, const AnsiString& f, int i, bool&) {
        t.push_back("skip " + std::to_string(static_cast<int>(r)) + " " + std::to_string(i) + " " +
                    ExtractFileName(f));
      };
      kit.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int i) { t.push_back("badcrc " + std::to_string(i)); };
      kit.OnUnZipComplete = [&](TObject*, int count) { t.push_back("complete " + std::to_string(count)); };
      try {
        outcome = "extracted " + std::to_string(kit.ExtractFiles());
      } catch (const Exception& e) {
        outcome = "error " + e.Message();
      }
      t.push_back(outcome);
      const auto tree = Snapshot(out);
      for (auto& [name, what] : tree)
        if (name.back() != '\\') SetFileAttributesA((out + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      trees[ahead] = tree;

      // What each name should hold: the entry last reported done under it,
      // else the file that was in the way.
      std::map<std::string, std::string> expected;
      for (auto& [name, content] : old) {
        const Bytes b = ztest::ToBytes(content);
        expected[name] = "old " + std::to_string(ztest::Crc(b)) + " " + std::to_string(b.size());
      }
      for (const std::string& line : t) {
        if (line.rfind("end ", 0) != 0) continue;
        const ztest::Entry& e = list[std::stoul(line.substr(4))];
        std::string name = e.name;
        std::replace(name.begin(), name.end(), '/', '\\');
        FILETIME local, utc;
        DosDateTimeToFileTime(static_cast<WORD>(e.dosTime >> 16), static_cast<WORD>(e.dosTime), &local);
        LocalFileTimeToFileTime(&local, &utc);
        const uint64_t time = (static_cast<uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
        expected[name] = std::to_string(time) + " " +
                         std::to_string(e.externalAttr & 0x27 ? e.externalAttr & 0x27 : 0x80) + " " +
                         std::to_string(e.crc) + " " + std::to_string(e.size);
      }
      // Nothing else is left behind: no half-written file, no file beside
      // one it was to replace, no file of an entry the run never reached.
      std::map<std::string, std::string> files;
      for (auto& [name, what] : tree)
        if (name.back() != '\\') files[name] = what;
      for (auto& [name, what] : expected)
        if (what.rfind("old ", 0) == 0 && files.count(name)) {
          const Bytes b = ReadAll(out + "\\" + name);
          files[name] = "old " + std::to_string(ztest::Crc(b)) + " " + std::to_string(b.size());
        }
      EXPECT_EQ(files, expected);
      // The folders are those of the entries the run came to, and of the
      // files that were there before.
      // Undecodable data end that entry only, like a wrong CRC.
      const bool stops = c.kind == kCancel || c.kind == kCancelInData;
      std::set<std::string> folders, expectedFolders;
      for (auto& [name, what] : tree)
        if (name.back() == '\\') folders.insert(name);
      auto addFolders = [&](std::string name) {
        std::replace(name.begin(), name.end(), '/', '\\');
        for (size_t p = name.find('\\'); p != std::string::npos; p = name.find('\\', p + 1))
          expectedFolders.insert(name.substr(0, p + 1));
      };
      for (size_t k = 0; k < list.size() && (!stops || k <= c.at); ++k)
        if (list[k].name.rfind("botsing/", 0) != 0) addFolders(list[k].name);
      for (auto& [name, content] : old) addFolders(name);
      EXPECT_EQ(folders, expectedFolders);

      // The cases do what they say.
      EXPECT_EQ(outcome.rfind("error ", 0) == 0, stops) << outcome;
      EXPECT_GT(files.size(), 3u);
      const auto count = [&](const std::string& prefix) {
        return std::count_if(t.begin(), t.end(), [&](auto& l) { return l.rfind(prefix, 0) == 0; });
      };
      EXPECT_EQ(count("badcrc "), c.kind == kBadCrc || c.kind == kUndecodable ? 1 : 0);
      EXPECT_EQ(count("asked ") > 0, c.mode == Prompt);
      // Only a mode that may keep a file in the way skips one.
      EXPECT_EQ(count("skip ") > 0, (c.kind == kInTheWay && c.mode != Always) || c.kind == kClash);
      if (c.kind == kClash) {
        EXPECT_TRUE(files.count("botsing") && files.count("kruising\\z.txt"));
        EXPECT_FALSE(files.count("botsing\\y.txt") || files.count("kruising"));
      }
      if (c.kind == kCancelInData) {
        EXPECT_EQ(current, static_cast<int>(c.at) - 1);
      }
    }
    // Made ahead or at its turn, the run reports and leaves the same.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_EQ(trees[0], trees[1]);
  }
}

// Helpers that start late (a busy machine) find the run already past the
// first large entries: the run takes those back, makes them itself and
// frees them. A helper that then took one of them up from its queue would
// work on freed memory (the suite's mutation run crashed on it now and
// then). Here the helpers are held back until the run has made six of the
// eight large entries itself: none of those may reach a helper, and every
// file comes out whole.
TEST_F(ZipFault, LargeEntriesTheRunTookBackNeverReachALateHelper) {
  std::vector<ztest::Entry> entries;
  std::vector<Bytes> contents;
  for (unsigned k = 0; k < 8; ++k) {
    contents.push_back(SomeContent((1u << 20) + k, 700 + k));
    entries.push_back(Deflated("groot/l" + std::to_string(k) + ".txt", contents.back()));
  }
  const std::string zip = Path("laat.zip"), out = Path("laat");
  WriteAll(zip, ztest::BuildZip(entries));
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> helpers{0};
  ExtractAheadProbe().staleJobs = 0;
  ExtractAheadProbe().beforeFirstJob = [&] {
    ++helpers;
    WaitForSingleObject(release, 30000);  // bounded: a failing run still ends
  };
  auto unhook = ScopeExit([&] {
    ExtractAheadProbe().beforeFirstJob = nullptr;
    CloseHandle(release);
  });
  TUnZipKit kit;
  kit.OnEndUnZip = [&](TObject*, int i, const AnsiString&) {
    if (i == 5) SetEvent(release);
  };
  EXPECT_EQ(Extract(kit, zip, out), 8);
  EXPECT_EQ(ExtractAheadProbe().staleJobs.load(), 0);
  if (ZipProcessorCount() > 1) {
    EXPECT_GT(helpers.load(), 0);  // the case ran with helpers
  }
  for (unsigned k = 0; k < 8; ++k)
    EXPECT_EQ(ReadAll(out + "\\groot\\l" + std::to_string(k) + ".txt"), contents[k]) << k;
}

// A helper's start and its own reader of the archive cost more than a few
// small files (under Wine an archive of five small files was made four
// times slower with the helpers than without): the run makes a handful of
// small files alone, and starts helpers once the work ahead is worth them.
TEST_F(ZipFault, HelpersStartOnlyForWorkWorthThem) {
  if (ZipProcessorCount() < 2) GTEST_SKIP() << "no helpers on one processor";
  struct TCase {
    const char* what;
    unsigned files;
    size_t size;
    bool helped;
  } cases[] = {
      {"five small files", 5, 300, false},
      {"two hundred small files", 200, 300, true},
      {"two large files", 2, 3u << 20, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ztest::Entry> entries;
    std::vector<Bytes> contents;
    for (unsigned k = 0; k < c.files; ++k) {
      contents.push_back(SomeContent(c.size + k, 40 + k));
      entries.push_back(Deflated("werk/f" + std::to_string(k) + ".txt", contents.back()));
    }
    const std::string zip = Path("werk.zip"), out = Path("werk_uit");
    WriteAll(zip, ztest::BuildZip(entries));
    std::atomic<int> helpers{0};
    ExtractAheadProbe().beforeFirstJob = [&] { ++helpers; };
    auto unhook = ScopeExit([] { ExtractAheadProbe().beforeFirstJob = nullptr; });
    TUnZipKit kit;
    EXPECT_EQ(Extract(kit, zip, out), static_cast<int>(c.files));
    EXPECT_EQ(helpers.load() > 0, c.helped) << helpers.load() << " helpers";
    for (unsigned k = 0; k < c.files; ++k)
      EXPECT_EQ(ReadAll(out + "\\werk\\f" + std::to_string(k) + ".txt"), contents[k]) << k;
    RemoveTree(out);
  }
}

// One large entry keeps the caller's window answering while its data
// pass: the run lets the PumpHook run once the pump interval has passed,
// whatever the events do, also for deflate data that decode to nothing
// (empty stored blocks, by the megabyte) and while helpers make the file.
// The clock moves 10 ms at every reading, so a run that reads it per block
// of 32 KB pumps every few blocks; one that pumps only per entry, or only
// when output comes, shows a handful of pumps for megabytes.
TEST_F(ZipFault, OneLargeEntryLetsTheWindowAnswerWhileItsDataPass) {
  const size_t size = 6u << 20;
  // Deflate data of empty stored blocks (five bytes each), then a final
  // stored block with a few bytes: megabytes in, almost nothing out.
  Bytes empty;
  while (empty.size() < size) empty.insert(empty.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
  const Bytes tail = ztest::ToBytes("klein");
  empty.insert(empty.end(), {0x01, 0x05, 0x00, 0xFA, 0xFF});
  empty.insert(empty.end(), tail.begin(), tail.end());
  ztest::Entry nothing;
  nothing.name = "leeg.txt";
  nothing.method = 8;
  nothing.data = empty;
  nothing.crc = ztest::Crc(tail);
  nothing.size = tail.size();
  struct Case {
    const char* what;
    ztest::Entry entry;
    Bytes content;
    size_t bytes;  // the bytes the data pass reads or writes, whichever is more
  };
  const Bytes text = SomeContent(size, 31), raw = SomeContent(size, 32);
  const std::vector<Case> cases = {{"deflated", Deflated("groot.txt", text), text, size},
                                   {"stored", ztest::Stored("groot.bin", raw), raw, size},
                                   {"empty blocks", nothing, tail, empty.size()}};
  auto unforce = ScopeExit([] { ExtractAheadProbe().threads = -1; });
  for (const Case& c : cases) {
    for (int helpers : {0, 2}) {
      SCOPED_TRACE(std::string(c.what) + (helpers ? " with helpers" : " made by the run"));
      ExtractAheadProbe().threads = helpers;
      // With helpers a small entry comes first, so that the run works ahead.
      std::vector<ztest::Entry> entries;
      if (helpers) entries.push_back(ztest::Stored("eerst.txt", ztest::ToBytes("eerst")));
      entries.push_back(c.entry);
      const std::string zip = Path("pomp.zip"), out = Path("pomp");
      WriteAll(zip, ztest::BuildZip(entries));
      DWORD clock = 1000;
      Seams().TickCount = [&clock] { return clock += 10; };
      int pumps = 0;
      bool running = false;
      TUnZipKit kit;
      kit.PumpHook = [&] { pumps += running; };
      kit.OnStartUnZipInfo = [&](TObject*, int, int64_t, bool&) { running = true; };
      Events ev;
      EXPECT_EQ(Extract(kit, zip, out, &ev), static_cast<int>(entries.size())) << ::testing::PrintToString(ev.log);
      EXPECT_EQ(ReadAll(out + "\\" + c.entry.name), c.content);
      // A pump at least every eight blocks of 32 KB. A helper reading data
      // that decode to nothing sends the run no blocks: the run waits for
      // it a tenth of a second at a time and pumps in between, which no
      // count of blocks shows.
      if (helpers == 0 || c.content.size() >= size) {
        EXPECT_GE(pumps, static_cast<int>(c.bytes / (8 << 15))) << "pumps for " << c.bytes << " bytes";
      }
      RemoveTree(out);
    }
  }
}

// Directories that point wrong, edited into one archive of four entries:
// a directory offset that is merely wrong is recovered from the local
// headers (the directory read where it stands), an archive behind other
// bytes is read with its offsets shifted only where the first entry's
// local header shows the shift, records that share one local header leave
// the one whose name it carries and a damaged entry for each other, and a
// damaged local header does not end the search for the ones behind it.
TEST_F(ZipFault, DirectoriesThatPointWrongLoseOnlyTheEntriesTheyDamage) {
  const std::vector<std::string> names = {"een.txt", "twee.txt", "map/drie.txt", "vier.txt"};
  std::vector<ztest::Entry> entries;
  for (const std::string& n : names) entries.push_back(ztest::Stored(n, ztest::ToBytes("inhoud van " + n)));
  const Bytes plain = ztest::BuildZip(entries);
  const auto records = CentralHeaders(plain);
  const size_t end = plain.size() - 22, cd = Get32(plain, end + 16);
  size_t recordAt[4];
  for (size_t i = 0, at = cd; i < 4; ++i) {
    recordAt[i] = at;
    at += 46 + records[i].name.size();
  }
  auto put32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  auto pointAt = [&](size_t record, size_t other) {
    return [=](Bytes& b) { put32(b, recordAt[record] + 42, records[other].localOffset); };
  };
  auto offsetTo = [&](uint32_t v) { return [=, &put32](Bytes& b) { put32(b, end + 16, v); }; };
  // The second local header damaged, and no directory to be read.
  auto noDirectory = [&](Bytes& b) {
    b[records[1].localOffset] = 'X';
    b[cd] = 'X';
    put32(b, end + 16, 0xFFFFFFF0);
  };
  auto prefix = [](Bytes& b) {
    Bytes front(40000, 0x90);
    front[0] = 'M';
    front[1] = 'Z';
    b.insert(b.begin(), front.begin(), front.end());
  };
  const struct {
    const char* what;
    std::function<void(Bytes&)> edit;
    bool damaged;  // the listing says the directory was not read whole
    int listed;
    std::set<std::string> lost;    // entries reported damaged (the rest comes out whole)
    std::set<std::string> absent;  // entries neither listed nor restored
  } cases[] = {
      {"intact", [](Bytes&) {}, false, 4, {}, {}},
      {"directory offset 0", offsetTo(0), false, 4, {}, {}},
      {"directory offset 10 short", offsetTo(static_cast<uint32_t>(cd - 10)), false, 4, {}, {}},
      {"behind 40,000 bytes", prefix, false, 4, {}, {}},
      {"behind 40,000 bytes, directory offset 0", [&](Bytes& b) { offsetTo(0)(b), prefix(b); }, false, 4, {}, {}},
      {"third record at the second's header", pointAt(2, 1), false, 4, {"map\\drie.txt"}, {}},
      {"second record at the first's header", pointAt(1, 0), false, 4, {"twee.txt"}, {}},
      {"first record at the second's header", pointAt(0, 1), false, 4, {"een.txt"}, {}},
      // Its header's signature alone is damaged: named as damaged, not
      // left out.
      {"no directory, second header damaged", noDirectory, true, 4, {"twee.txt"}, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes z = plain;
    c.edit(z);
    const std::string zip = Path("wijst" + std::to_string(++n) + ".zip"), out = Path("uit" + std::to_string(n));
    WriteAll(zip, z);
    for (const int threads : {0, 2}) {
      ExtractAheadProbe().threads = threads;
      auto unforce = ScopeExit([] { ExtractAheadProbe().threads = -1; });
      RemoveTree(out);
      TUnZipKit kit;
      std::vector<std::string> badCrc;
      kit.OnBadCRC = [&](TObject*, uint32_t, uint32_t, int i) {
        badCrc.push_back(kit.GetEntryPath(i) + kit.GetEntryName(i));
      };
      const int extracted = Extract(kit, zip, out);
      EXPECT_EQ(kit.DirectoryDamaged(), c.damaged);
      EXPECT_EQ(kit.EntryCount(), c.listed);
      EXPECT_EQ(std::set<std::string>(badCrc.begin(), badCrc.end()), c.lost);
      EXPECT_EQ(extracted, 4 - static_cast<int>(c.lost.size() + c.absent.size()));
      for (const std::string& stored : names) {
        std::string name = stored;
        std::replace(name.begin(), name.end(), '/', '\\');
        const bool whole = !c.lost.count(name) && !c.absent.count(name);
        EXPECT_EQ(Exists(out + "\\" + name), whole) << name;
        if (whole) {
          EXPECT_EQ(ReadAll(out + "\\" + name), ztest::ToBytes("inhoud van " + stored)) << name;
        }
      }
    }
  }
}
