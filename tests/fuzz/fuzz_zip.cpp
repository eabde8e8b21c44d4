// Seeded mutations of small archives through the entry points the program
// uses: the engine's listing and extraction, and the backup page's listing
// and restore. An input fails the run when it crashes the program, raises an
// exception the engine does not document, or takes too long. A failing
// input is saved beside the test program for a rerun.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/BackupList.h"
#include "app/BackupRestore.h"
#include "framework/base/Seams.h"
#include "tests/zip/ZipFiles.h"
#include "zip/ZipKit.h"

using namespace kelnor;

namespace {

using Bytes = std::vector<uint8_t>;

using ztest::ReadAll;
using ztest::RemoveTree;
using ztest::WriteAll;

void P16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void P32(Bytes& b, uint32_t v) {
  P16(b, v & 0xFFFF);
  P16(b, v >> 16);
}

// A hand-made archive: one entry per (name, method, flags, data), with
// made-up CRC and sizes where the data are not real, and optional extras.
struct RawEntry {
  std::string name;
  uint16_t method = 0, flags = 0;
  Bytes data;
  uint32_t size = 0;
  Bytes centralExtra;
  uint16_t thisDisk = 0;
};

Bytes BuildRaw(const std::vector<RawEntry>& entries, const std::string& comment, uint16_t thisDisk = 0) {
  Bytes z, central;
  for (const RawEntry& e : entries) {
    const uint32_t offset = static_cast<uint32_t>(z.size());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size())));
    for (int pass = 0; pass < 2; ++pass) {
      Bytes& b = pass == 0 ? z : central;
      P32(b, pass == 0 ? 0x04034B50 : 0x02014B50);
      if (pass == 1) P16(b, 0x0014);
      P16(b, 20);
      P16(b, e.flags);
      P16(b, e.method);
      P32(b, 0x58A36A4Du);
      P32(b, crc);
      P32(b, static_cast<uint32_t>(e.data.size()));
      P32(b, e.size ? e.size : static_cast<uint32_t>(e.data.size()));
      P16(b, static_cast<uint32_t>(e.name.size()));
      P16(b, pass == 1 ? static_cast<uint32_t>(e.centralExtra.size()) : 0);
      if (pass == 1) {
        P16(b, 0);
        P16(b, 0);
        P16(b, 0);
        P32(b, 0x20);
        P32(b, offset);
      }
      b.insert(b.end(), e.name.begin(), e.name.end());
      if (pass == 1) b.insert(b.end(), e.centralExtra.begin(), e.centralExtra.end());
      if (pass == 0) b.insert(b.end(), e.data.begin(), e.data.end());
    }
  }
  const uint32_t cd = static_cast<uint32_t>(z.size());
  z.insert(z.end(), central.begin(), central.end());
  P32(z, 0x06054B50);
  P16(z, thisDisk);
  P16(z, thisDisk);
  P16(z, static_cast<uint32_t>(entries.size()));
  P16(z, static_cast<uint32_t>(entries.size()));
  P32(z, static_cast<uint32_t>(central.size()));
  P32(z, cd);
  P16(z, static_cast<uint32_t>(comment.size()));
  z.insert(z.end(), comment.begin(), comment.end());
  return z;
}

Bytes Noise(std::mt19937& g, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(g());
  return b;
}

// The exceptions the engine documents for damaged input.
bool DocumentedZipError(const Exception& e) {
  return dynamic_cast<const EZipKitException*>(&e) || dynamic_cast<const EZLibError*>(&e) ||
         dynamic_cast<const EStreamError*>(&e) || dynamic_cast<const EListError*>(&e);
}

class FuzzZip : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    dir_ = std::string(tmp) + "kelnor_fuzz_zip_" + std::to_string(GetCurrentProcessId());
    RemoveTree(dir_);
    CreateDirectoryA(dir_.c_str(), nullptr);
    // Every question is answered at once: no box may wait for a user.
    Seams().MessageBox = [](HWND, const AnsiString&, const AnsiString&, UINT flags) {
      return (flags & 0xF) == MB_YESNO ? IDNO : IDCANCEL;
    };
    Seams().ChoiceBoxW = [](HWND, const WideString&, const WideString&, const std::vector<WideString>&, int) {
      return 1;  // "Alle behouden"
    };
  }
  void TearDown() override { RemoveTree(dir_); }
  std::string Path(const std::string& n) const { return dir_ + "\\" + n; }
  // The places a name with parent steps, a root or a drive would reach.
  std::vector<std::string> EscapePlaces() const {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    return {Path("ontsnapt.txt"), std::string(tmp) + "ontsnapt.txt", "C:\\ontsnapt.txt", "\\ontsnapt.txt"};
  }
  bool Escaped() const {
    for (const std::string& p : EscapePlaces())
      if (GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    return false;
  }
  void RemoveEscaped() const {
    for (const std::string& p : EscapePlaces()) DeleteFileA(p.c_str());
  }

  // Small archives made by the engine: stored, deflated, with folders.
  std::vector<Bytes> EngineSeeds() {
    std::string src = Path("src");
    CreateDirectoryA(src.c_str(), nullptr);
    CreateDirectoryA((src + "\\sub").c_str(), nullptr);
    std::string text;
    for (int i = 0; i < 120; ++i) text += "regel " + std::to_string(i) + " Jansen\r\n";
    WriteAll(src + "\\tekst.txt", Bytes(text.begin(), text.end()));
    WriteAll(src + "\\leeg.txt", Bytes());
    std::mt19937 g(11);
    WriteAll(src + "\\sub\\ruis.bin", Noise(g, 300));
    std::vector<Bytes> seeds;
    for (int level : {0, 6, 9}) {
      std::string zip = Path("seed" + std::to_string(level) + ".zip");
      TZipKit k;
      k.SetZipName(zip);
      k.SetRootDir(src);
      k.SetRelativePaths(true);
      k.SetAddDirEntriesOnRecurse(true);
      k.SetPackLevel(level);
      k.SetDoProcessMessages(false);
      k.FilesList()->Add("*.*");
      k.ZipFiles();
      seeds.push_back(ReadAll(zip));
    }
    return seeds;
  }

  // Archives from fixed bytes: every old method over noise, a Zip64 block,
  // a data descriptor, a comment, an end record of a multi-disk set.
  std::vector<Bytes> FixedSeeds() {
    std::mt19937 g(5);
    std::vector<Bytes> seeds;
    std::vector<RawEntry> methods;
    for (uint16_t m : {1, 2, 3, 4, 5, 6, 8}) {
      RawEntry e;
      e.name = "m" + std::to_string(m) + ".bin";
      e.method = m;
      e.flags = m == 6 ? 6 : 0;
      e.data = Noise(g, 160);
      e.size = 900;
      methods.push_back(e);
    }
    seeds.push_back(BuildRaw(methods, ""));
    RawEntry z64;
    z64.name = "groot.bin";
    z64.data = {'a', 'b', 'c'};
    z64.centralExtra = {0x55, 0x54, 1, 0, 3, 0x01, 0x00, 8, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    RawEntry desc;
    desc.name = "map/desc.txt";
    desc.flags = 8;
    desc.data = {'d', 'e', 's', 'c'};
    seeds.push_back(BuildRaw({z64, desc}, "commentaar PK\x05\x06 erin"));
    RawEntry one;
    one.name = "deel.txt";
    one.data = {'x'};
    seeds.push_back(BuildRaw({one, one}, "", 1));
    // Names that must not reach outside the destination folder or to a
    // device: a NUL inside a device name, devices, parent steps, absolute
    // and drive paths, alternate data streams, a name longer than a path.
    std::vector<RawEntry> hostile;
    for (const std::string& name :
         {std::string("nul\0first.txt", 13), std::string("map/con", 7), std::string("aux.txt"), std::string("../ontsnapt.txt"),
          std::string("a/./../../ontsnapt.txt"), std::string("/ontsnapt.txt"), std::string("C:\\ontsnapt.txt"),
          std::string("goed.txt:stroom"), std::string("lpt1"), std::string(300, 'n') + ".txt", std::string("map\\..\\..\\ontsnapt.txt")}) {
      RawEntry e;
      e.name = name;
      e.data = {'x', 'y'};
      hostile.push_back(e);
    }
    seeds.push_back(BuildRaw(hostile, ""));
    return seeds;
  }

  std::string dir_;
  TSeamGuard seams_;
};

Bytes MutateZip(const Bytes& seed, std::mt19937& g) {
  Bytes b = seed;
  static const uint8_t kSignatures[][4] = {
      {'P', 'K', 1, 2}, {'P', 'K', 3, 4}, {'P', 'K', 5, 6}, {'P', 'K', 6, 6}, {'P', 'K', 6, 7}, {'P', 'K', 7, 8}};
  const int ops = 1 + static_cast<int>(g() % 6);
  for (int k = 0; k < ops && !b.empty(); ++k) {
    const size_t at = g() % b.size();
    switch (g() % 8) {
      case 0: b[at] ^= static_cast<uint8_t>(1u << (g() % 8)); break;
      case 1: b[at] = static_cast<uint8_t>(g()); break;
      case 2:
      case 3: {  // a field set to a border value
        static const uint32_t kValues[] = {0, 1, 0xFF, 0xFFFF, 0xFFFE, 0xFFFFFFFF, 0x7FFFFFFF, 0x8000};
        uint32_t v = kValues[g() % 8];
        for (size_t i = 0; i < (g() % 2 ? 2u : 4u) && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        break;
      }
      case 4: b.resize(at); break;
      case 5: {  // a copied stretch of the archive
        size_t from = g() % b.size(), len = std::min<size_t>(g() % 64, b.size() - from);
        Bytes chunk(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + len));
        b.insert(b.begin() + static_cast<long>(at), chunk.begin(), chunk.end());
        break;
      }
      case 6: {
        const uint8_t* sig = kSignatures[g() % 6];
        for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = sig[i];
        break;
      }
      case 7: b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(std::min(b.size(), at + 1 + g() % 16))); break;
    }
  }
  return b;
}

TEST_F(FuzzZip, DamagedArchivesEndInDocumentedErrorsQuickly) {
  std::vector<Bytes> seeds = EngineSeeds();
  for (Bytes& b : FixedSeeds()) seeds.push_back(std::move(b));
  // A first part beside the archive, so that damaged disk numbers lead the
  // reader into a split set, not only to a missing part.
  WriteAll(Path("m.zip.z01"), seeds[0]);
  std::mt19937 g(20261212);
  const int kInputs = fuzz::InputCount(1500);
  fuzz::TInputWatch watch("zip");
  const std::string zip = Path("m.zip"), out = Path("uit");
  int failures = 0, listed = 0, extracted = 0;
  auto fail = [&](const Bytes& input, const std::string& what) {
    ++failures;
    std::string keep = "fuzz_zip_failure_" + std::to_string(failures) + ".zip";
    WriteAll(keep, input);
    ADD_FAILURE() << what << " (input saved as " << keep << ")";
  };
  for (int n = 0; n < kInputs && failures < 5; ++n) {
    const Bytes& seed = seeds[g() % seeds.size()];
    Bytes input = fuzz::InputOf(
        [&] { return n < static_cast<int>(seeds.size()) ? seeds[static_cast<size_t>(n)] : MutateZip(seed, g); });
    WriteAll(zip, input);
    if (n % 200 == 199) RemoveTree(out);
    watch.Begin(input);
    try {
      TZipKit kit;
      kit.SetDoProcessMessages(false);
      kit.SetIncompleteZipMode(n % 4 == 0 ? izAssumeBad : izAssumeMulti);
      kit.SetZipName(zip);
      kit.ReadDirectory();
      for (int i = 0; i < kit.EntryCount(); ++i) {
        (void)kit.GetEntryName(i);
        (void)kit.GetEntryPath(i);
        (void)kit.GetEntryDateTime(i);
        (void)kit.GetEntryUnpackedSize(i);
        if (i < 3) (void)kit.GetFileComment(i);
      }
      (void)kit.ZipComment();
      ++listed;
      kit.SetDestDir(out);
      kit.SetRecreateDirs(n % 2 == 0);
      kit.SetDoAll(true);
      kit.SetOverwriteMode(Always);
      extracted += kit.ExtractFiles();
    } catch (Exception& e) {
      if (!DocumentedZipError(e)) fail(input, std::string("undocumented ") + e.ClassName() + ": " + e.Message());
    } catch (std::exception& e) {
      fail(input, std::string("C++ exception: ") + e.what());
    }
    // The backup page: its listing reports any failure in a message; its
    // restore lets only the engine's errors through.
    if (n % 5 == 0) {
      TKelnorState s;
      TBackupPage p;
      try {
        if (ListBackupArchive(s, p, zip)) {
          s.OpenedArchivePath = zip;
          p.ExtractToEdit = out;
          p.MakeRestoreLog = true;
          BtnExtractFilesClick(s, p);
        }
      } catch (Exception& e) {
        if (!DocumentedZipError(e))
          fail(input, std::string("restore: undocumented ") + e.ClassName() + ": " + e.Message());
      } catch (std::exception& e) {
        fail(input, std::string("restore: C++ exception: ") + e.what());
      }
    }
    const std::string problem = watch.End();
    if (!problem.empty()) fail(input, problem);
    // Nothing was written beside the destination folder or above it.
    if (Escaped()) {
      fail(input, "a file was written outside the destination folder");
      RemoveEscaped();
    }
  }
  if (fuzz::LongRunCount() > 0)
    std::printf("zip: %d inputs, %d listed, %d files extracted, slowest %u ms\n", kInputs, listed, extracted,
                unsigned(watch.SlowestMs()));
  // The seeds themselves list and extract.
  if (!fuzz::Replay()) {
    EXPECT_GT(listed, static_cast<int>(seeds.size()));
    EXPECT_GT(extracted, 0);
  }
}

}  // namespace
