// The window's longest wait while damaged backups are read, and the work
// and memory the reading's meter counted: the suite's three crafted
// backups (a hundred thousand files whose directory is lost, 30 MB of
// false streamed headers, a hundred false deflated headers over a 16 MB
// tail) and the shapes whose reading once cost more than their bytes, at
// the sizes users met (end records in the comments of records down one
// chain, 3 MB; candidate ends of a stored streamed entry each before a
// tiny archive, 10 MB; empty deflate blocks, 10 MB; four soups of
// structures at random, 3 MB each), and honest backups whose reading
// once grew faster than the file (100,000 entries with stray bytes between
// them; 10,000 names of 4,000 bytes, whole and cut; 100,000 paths of 190
// characters, cut) are listed and their first files restored, as the
// backup page does, with the engine's pump timed by the
// machine's clock. The suite checks that the engine lets the window answer
// whenever 50 ms have passed on the clock it is given, and that the
// meter's count grows with the file; this says how long a user really
// waits, and how much of its budget each reading spent.
// Last, a streamed backup cut short holding a 2 GB image of zeros (made
// once and kept in the temporary folder, some 2 MB) must list and restore
// every row: its output verifies, so its reading is priced by the bytes
// read, never by the bytes made.
// Goal: a quarter of a second for every backup, listing and restore. Several rounds; the best,
// the median and the worst round are printed, and the meter's figures of
// the first (the same in every round).
//   bench_recovery [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "bench/BenchUtil.h"
#include "framework/base/Files.h"
#include "tests/zip/ZipTestKit.h"
#include "zip/UnZipKit.h"
#include "zip/ZipMeter.h"

using namespace kelnor;
using kelnor::bench::Seconds;

namespace {

void WriteBytes(const AnsiString& path, const ztest::Bytes& b) {
  TFileStream f(path, fmCreate);
  f.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
}

void RemoveBenchTree(const AnsiString& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const AnsiString name = fd.cFileName;
      if (name == "." || name == "..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveBenchTree(dir + "\\" + name);
      else
        DeleteFileA((dir + "\\" + name).c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

// The longest time between two turns of the pump while `work` ran, by the
// machine's clock, from the start and to the end included.
double LongestWait(TUnZipKit& kit, const std::function<void()>& work) {
  double last = Seconds(), longest = 0;
  auto turn = [&] {
    const double now = Seconds();
    longest = std::max(longest, now - last);
    last = now;
  };
  kit.SetDoProcessMessages(false);
  kit.PumpHook = turn;
  work();
  turn();
  kit.PumpHook = nullptr;
  return longest;
}

// The meter's figures of a reading: its work and the most it kept, each
// beside its budget for a file of that size.
void PrintMeter(const char* what, const TUnZipKit& kit, int64_t fileSize) {
  using zipscan::TMeter;
  const int64_t budget = TMeter::kWorkPerByte * fileSize + TMeter::kWorkConstant;
  const int64_t memory = std::min(TMeter::kMemoryPerByte * fileSize + TMeter::kMemoryConstant, TMeter::kMemoryCap);
  std::printf("  %-8s the meter: %9.1f M units of work (%4.1f%% of its budget), %8.2f MB kept at most (%4.1f%% of "
              "its budget)%s\n",
              what, static_cast<double>(kit.ReadingWork()) / 1e6,
              100.0 * static_cast<double>(kit.ReadingWork()) / static_cast<double>(budget),
              static_cast<double>(kit.ReadingPeakKept()) / (1 << 20),
              100.0 * static_cast<double>(kit.ReadingPeakKept()) / static_cast<double>(memory),
              kit.ReadingStopped() ? ", stopped: too tangled" : "");
}

int64_t BenchFileSize(const AnsiString& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return -1;
  return static_cast<int64_t>(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
}

// A backup written to a stream (sizes only in the descriptors) holding a
// disk image of 2 GB of zeros between two small files and before two more,
// cut short in its directory: made once (deflated a megabyte at a time,
// some 2 MB on disk) and kept in `folder` for later runs.
AnsiString KeptZeroImageBackup(const AnsiString& folder) {
  const AnsiString path = folder + "\\nullen_2gb_gestreamd_afgebroken.zip";
  if (FileExists(path)) return path;
  ForceDirectories(folder);
  using ztest::Bytes;
  auto put16 = [](Bytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
  auto put32 = [&](Bytes& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); };
  Bytes z, directory;
  auto entry = [&](const std::string& name, uint16_t method, const std::function<void(Bytes&)>& data, uint32_t crc,
                   uint32_t size) {
    const uint32_t at = static_cast<uint32_t>(z.size());
    put32(z, 0x04034B50), put16(z, 20), put16(z, 8), put16(z, method), put32(z, 0), put32(z, 0), put32(z, 0),
        put32(z, 0), put16(z, static_cast<uint32_t>(name.size())), put16(z, 0);
    z.insert(z.end(), name.begin(), name.end());
    const size_t from = z.size();
    data(z);
    const uint32_t packed = static_cast<uint32_t>(z.size() - from);
    put32(z, 0x08074B50), put32(z, crc), put32(z, packed), put32(z, size);
    put32(directory, 0x02014B50), put16(directory, 0x0314), put16(directory, 20), put16(directory, 8),
        put16(directory, method), put32(directory, 0), put32(directory, crc), put32(directory, packed),
        put32(directory, size), put16(directory, static_cast<uint32_t>(name.size())), put16(directory, 0),
        put16(directory, 0), put16(directory, 0), put16(directory, 0), put32(directory, 0), put32(directory, at);
    directory.insert(directory.end(), name.begin(), name.end());
  };
  auto small = [&](const std::string& name, const std::string& text) {
    const Bytes b(text.begin(), text.end());
    entry(name, 0, [&](Bytes& out) { out.insert(out.end(), b.begin(), b.end()); }, ztest::Crc(b),
          static_cast<uint32_t>(b.size()));
  };
  small("voor.txt", "een bestand voor het schijfbeeld");
  constexpr uint32_t kImage = 2048u << 20;
  const Bytes chunk(1u << 20, 0);
  uint32_t crc = 0;
  for (uint32_t done = 0; done < kImage; done += static_cast<uint32_t>(chunk.size()))
    crc = static_cast<uint32_t>(crc32(crc, chunk.data(), static_cast<uInt>(chunk.size())));
  entry("schijf.img", 8,
        [&](Bytes& out) {
          z_stream d{};
          deflateInit2(&d, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
          Bytes buf(1u << 16);
          for (uint32_t done = 0; done <= kImage; done += static_cast<uint32_t>(chunk.size())) {
            const bool last = done == kImage;
            d.next_in = const_cast<Bytef*>(chunk.data());
            d.avail_in = last ? 0 : static_cast<uInt>(chunk.size());
            do {
              d.next_out = buf.data();
              d.avail_out = static_cast<uInt>(buf.size());
              deflate(&d, last ? Z_FINISH : Z_NO_FLUSH);
              out.insert(out.end(), buf.data(), buf.data() + (buf.size() - d.avail_out));
            } while (d.avail_out == 0);
          }
          deflateEnd(&d);
        },
        crc, kImage);
  small("na.txt", "een bestand achter het schijfbeeld");
  small("laatste.txt", "het laatste bestand");
  z.insert(z.end(), directory.begin(), directory.begin() + static_cast<long>(directory.size() / 2));
  WriteBytes(path, z);
  return path;
}

// Lists and restores the kept zero-image backup: every row listed and
// restored, the reading not stopped (its output verifies, so it is priced
// by the bytes read), and the window's longest wait.
bool ZeroImageBackup(const AnsiString& folder) {
  const AnsiString path = KeptZeroImageBackup(folder);
  std::printf("%s: %.2f MB, a streamed backup cut short holding 2 GB of zeros\n", ExtractFileName(path).c_str(),
              static_cast<double>(BenchFileSize(path)) / (1 << 20));
  TUnZipKit list;
  list.SetZipName(path);
  list.SetIncompleteZipMode(izAssumeBad);
  double t0 = Seconds();
  const double listWait = LongestWait(list, [&] { list.ReadDirectory(); });
  const double listed = Seconds() - t0;
  PrintMeter("listed", list, BenchFileSize(path));
  const AnsiString out = folder + "\\doel";
  RemoveBenchTree(out);
  TUnZipKit restore;
  restore.SetZipName(path);
  restore.SetIncompleteZipMode(izAssumeBad);
  restore.SetDestDir(out);
  restore.SetDoAll(true);
  restore.SetOverwriteMode(Always);
  int restored = 0;
  restore.OnEndUnZip = [&](TObject*, int, const AnsiString&) { ++restored; };
  t0 = Seconds();
  const double restoreWait = LongestWait(restore, [&] { restore.ExtractFiles(); });
  const double restoring = Seconds() - t0;
  const bool whole = list.EntryCount() == 4 && restored == 4 && !list.ReadingStopped() &&
                     BenchFileSize(out + "\\schijf.img") == (int64_t(2048) << 20);
  RemoveBenchTree(out);
  std::printf("  %d of 4 rows listed in %.2f s (longest wait %.3f s), %d restored in %.2f s (longest wait %.3f s)%s\n",
              list.EntryCount(), listed, listWait, restored, restoring, restoreWait, whole ? "" : "  ROWS LOST");
  return whole;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  const AnsiString dir = AnsiString(tmp) + "kelnor_bench_recovery_" + IntToStr(static_cast<int>(GetCurrentProcessId()));
  ForceDirectories(dir);
  std::vector<ztest::SlowBackup> cases = ztest::SlowBackups();
  cases.push_back({"commentaarketen.zip", ztest::EndRecordsInRecordComments(40000), 1});
  cases.push_back({"eindes_voor_archiefjes.zip", ztest::StoredEndsBeforeTinyArchives(90000), 1});
  cases.push_back({"lege_blokken.zip", ztest::EmptyDeflateBlocks(8000000), 1});
  for (const uint32_t seed : {1u, 2u, 3u, 4u})
    cases.push_back({"soep" + std::to_string(seed) + ".zip", ztest::StructureSoup(seed, 3u << 20), 1});
  // Honest backups whose reading once grew faster than the file.
  cases.push_back({"losse_bytes.zip", ztest::StrayBytesBetweenEntries(100000), 3});
  cases.push_back({"lange_namen.zip", ztest::LongNames(10000, false), 0});
  cases.push_back({"lange_namen_afgebroken.zip", ztest::LongNames(10000, true), 0});
  cases.push_back({"lange_paden_afgebroken.zip", ztest::LongPathsCut(100000), 3});
  int status = 0;
  std::printf("the window's longest wait while a damaged backup is read (goal: at most 0.250 s); %d rounds\n", rounds);
  for (const auto& c : cases) {
    const AnsiString path = dir + "\\" + c.name.c_str();
    WriteBytes(path, c.bytes);
    std::vector<double> listing, restoring, listTimes;
    int entries = 0;
    std::printf("%s: %.2f MB\n", c.name.c_str(), static_cast<double>(c.bytes.size()) / (1 << 20));
    for (int r = 0; r < rounds; ++r) {
      TUnZipKit list;
      list.SetZipName(path);
      list.SetIncompleteZipMode(izAssumeBad);
      const double t0 = Seconds();
      listing.push_back(LongestWait(list, [&] {
        try {
          list.ReadDirectory();
        } catch (EZipKitException&) {
          // A file the reading refuses lists nothing: its wait and meter
          // still count.
        }
      }));
      listTimes.push_back(Seconds() - t0);
      if (r == 0) {
        PrintMeter("listed", list, static_cast<int64_t>(c.bytes.size()));
        entries = list.EntryCount();
      }
      TUnZipKit restore;
      restore.SetZipName(path);
      restore.SetIncompleteZipMode(izAssumeBad);
      restore.SetDestDir(dir + "\\doel_" + IntToStr(r));
      restore.SetRecreateDirs(true);
      restore.SetOverwriteMode(Always);
      for (int i = 0; i < c.restore && i < list.EntryCount(); ++i)
        restore.FilesList()->Add(WildcardLiteral(list.GetEntryPath(i) + list.GetEntryName(i)));
      if (restore.FilesList()->Count() == 0) continue;  // nothing listed, nothing to restore
      restoring.push_back(LongestWait(restore, [&] {
        try {
          restore.ExtractFiles();
        } catch (EZipKitException&) {
        }
      }));
      if (r == 0) PrintMeter("restored", restore, static_cast<int64_t>(c.bytes.size()));
    }
    std::sort(listTimes.begin(), listTimes.end());
    std::printf("  listed in %.3f s (best), %.3f s (median), %d entries\n", listTimes.front(),
                listTimes[listTimes.size() / 2], entries);
    for (const auto& [what, waits] : {std::pair<const char*, std::vector<double>*>{"listed", &listing},
                                      {"restored", &restoring}}) {
      std::vector<double> w = *waits;
      if (w.empty()) continue;
      std::sort(w.begin(), w.end());
      const double median = w[w.size() / 2];
      std::printf("  %-8s longest wait: best %.3f s, median %.3f s, worst %.3f s%s\n", what, w.front(),
                  median, w.back(), median > 0.25 ? "  ABOVE THE GOAL" : "");
      if (median > 0.25) status = 1;
    }
  }
  RemoveBenchTree(dir);
  if (!ZeroImageBackup(AnsiString(tmp) + "kelnor_bench_kept")) status = 1;
  return status;
}
