// The window's longest wait while damaged backups are read: the suite's
// three crafted backups (a hundred thousand files whose directory is lost,
// 30 MB of false streamed headers, a hundred false deflated headers over a
// 16 MB tail) are listed and their first files restored, as the backup
// page does, with the engine's pump timed by the machine's clock. The
// suite checks that the engine lets the window answer whenever 50 ms have
// passed on the clock it is given; this says how long a user really waits.
// Goal: a quarter of a second for every backup, listing and restore. Several rounds; the best,
// the median and the worst round are printed.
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

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  const AnsiString dir = AnsiString(tmp) + "kelnor_bench_recovery_" + IntToStr(static_cast<int>(GetCurrentProcessId()));
  ForceDirectories(dir);
  const std::vector<ztest::SlowBackup> cases = ztest::SlowBackups();
  int status = 0;
  std::printf("the window's longest wait while a damaged backup is read (goal: at most 0.250 s); %d rounds\n", rounds);
  for (const auto& c : cases) {
    const AnsiString path = dir + "\\" + c.name.c_str();
    WriteBytes(path, c.bytes);
    std::vector<double> listing, restoring;
    for (int r = 0; r < rounds; ++r) {
      TUnZipKit list;
      list.SetZipName(path);
      list.SetIncompleteZipMode(izAssumeBad);
      listing.push_back(LongestWait(list, [&] { list.ReadDirectory(); }));
      TUnZipKit restore;
      restore.SetZipName(path);
      restore.SetIncompleteZipMode(izAssumeBad);
      restore.SetDestDir(dir + "\\doel_" + IntToStr(r));
      restore.SetRecreateDirs(true);
      restore.SetOverwriteMode(Always);
      for (int i = 0; i < c.restore && i < list.EntryCount(); ++i)
        restore.FilesList()->Add(WildcardLiteral(list.GetEntryPath(i) + list.GetEntryName(i)));
      restoring.push_back(LongestWait(restore, [&] { restore.ExtractFiles(); }));
    }
    for (const auto& [what, waits] : {std::pair<const char*, std::vector<double>*>{"listed", &listing},
                                      {"restored", &restoring}}) {
      std::vector<double> w = *waits;
      std::sort(w.begin(), w.end());
      const double median = w[w.size() / 2];
      std::printf("%-20s %-8s longest wait: best %.3f s, median %.3f s, worst %.3f s%s\n", c.name.c_str(), what, w.front(),
                  median, w.back(), median > 0.25 ? "  ABOVE THE GOAL" : "");
      if (median > 0.25) status = 1;
    }
  }
  RemoveBenchTree(dir);
  return status;
}
