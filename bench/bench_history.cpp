// History combo box: loads and saves histories of growing length and prints
// each time against reading the same file as a wide string list in the
// same run. Linear loading keeps the ratio flat as the history grows, and
// doubling the entries about doubles the time. Each figure is the best of
// three runs. The load goes into a combo that has its window already; the
// time to make that window, the same for any length, is shown beside.
#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/BenchUtil.h"
#include "framework/ui/Forms.h"
#include "skinned_toolbar/SbHstcbo.h"
#include "unicode/UniStringList.h"

using namespace kelnor;
using kelnor::bench::Seconds;

int main() {
  InitForms();
  Application->Initialize();
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring file = std::wstring(dir) + L"kelnor_bench_history.dat";
  std::printf("%8s %10s %10s %10s %10s %10s %10s\n", "entries", "read ms", "load ms", "load/read", "save ms", "save/read",
              "window ms");
  double previousLoad = 0;
  for (int n : {2500, 5000, 10000, 20000}) {
    TUniStringList lines;
    lines.Add(L"[ZoekText]");
    lines.Add(L"Count=1");
    lines.Add(L"Z_0=z");
    lines.Add(L"[FilterTextDocs]");
    lines.Add(L"Count=" + std::to_wstring(n));
    for (int i = 0; i < n; ++i) lines.Add(L"F_" + std::to_wstring(i) + L"=*filter_" + std::to_wstring(i) + L"*.jpg");
    lines.SaveToFile(file);

    // Best of three of each, so that a busy machine disturbs the figures less.
    double read = 1e9, load = 1e9, save = 1e9, window = 1e9;
    int loaded = 0;
    for (int round = 0; round < 3; ++round) {
      // The combo's window is made first and timed on its own: the main
      // window's combos get theirs with the form, history or not.
      double w0 = Seconds();
      TsbHstcbo combo(nullptr);
      combo.SetSaveSection(L"FilterTextDocs");
      combo.SetPrefix(L"F_");
      combo.SetMaxHistoryLength(n + 1);
      combo.SetIniFile(file);
      combo.HandleNeeded();
      window = std::min(window, (Seconds() - w0) * 1000);
      double t0 = Seconds();
      TUniStringList reread;
      reread.LoadFromFile(file);
      double t1 = Seconds();
      combo.LoadHistory();
      double t2 = Seconds();
      loaded = combo.Items()->Count();
      combo.SetText(L"nieuw filter");
      combo.SaveHistory();
      double t3 = Seconds();
      read = std::min(read, (t1 - t0) * 1000);
      load = std::min(load, (t2 - t1) * 1000);
      save = std::min(save, (t3 - t2) * 1000);
      // The save added an entry: the next round loads the file as it was.
      lines.SaveToFile(file);
    }
    std::printf("%8d %10.1f %10.1f %10.2f %10.1f %10.2f %10.1f", n, read, load, load / read, save, save / read, window);
    if (previousLoad > 0) std::printf("   load x%.2f for twice the entries", load / previousLoad);
    std::printf("\n");
    previousLoad = load;
    if (loaded != n) std::printf("loaded %d entries instead of %d\n", loaded, n);
  }
  DeleteFileW(file.c_str());
  return 0;
}
