// The window's longest wait while damaged backups are read, and the work
// and memory the reading's meter counted: the suite's three crafted
// backups (a hundred thousand files whose directory is lost, 30 MB of
// false streamed headers, a hundred false deflated headers over a 16 MB
// tail) and the shapes whose reading once cost more than their bytes, at
// the sizes users met (end records in the comments of records down one
// chain, 3 MB; candidate ends of a stored streamed entry each before a
// tiny archive, 10 MB; empty deflate blocks, 10 MB; four soups of
// structures at random, 3 MB each) are listed and their first files
// restored, as the backup page does, with the engine's pump timed by the
// machine's clock. The suite checks that the engine lets the window answer
// whenever 50 ms have passed on the clock it is given, and that the
// meter's count grows with the file; this says how long a user really
// waits, and how much of its budget each reading spent.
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
  return status;
}
