// History combo box: loads and saves histories of growing length and prints
// each time against reading the same file as a wide string list in the
// same run. Linear loading keeps the ratio flat as the history grows, and
// doubling the entries about doubles the time. The load and the save each
// run beside the read in every round, taking turns going first; each
// figure is the best of its rounds, and the spread of the single rounds'
// ratios is printed. The load goes into a combo that has its window
// already; the time to make that window, the same for any length, is shown
// beside.
#include <algorithm>
#include <cstdio>
#include <memory>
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
  std::printf("%8s %10s %10s %10s %11s %10s %10s %11s %10s\n", "entries", "read ms", "load ms", "load/read", "spread",
              "save ms", "save/read", "spread", "window ms");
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

    double window = 1e9;
    int loaded = 0;
    // A combo with its window, made (and timed) on its own: the main
    // window's combos get theirs with the form, history or not.
    auto makeCombo = [&] {
      const double w0 = Seconds();
      auto combo = std::make_unique<TsbHstcbo>(nullptr);
      combo->SetSaveSection(L"FilterTextDocs");
      combo->SetPrefix(L"F_");
      combo->SetMaxHistoryLength(n + 1);
      combo->SetIniFile(file);
      combo->HandleNeeded();
      window = std::min(window, (Seconds() - w0) * 1000);
      return combo;
    };
    auto timeRead = [&] {
      const double t0 = Seconds();
      TUniStringList reread;
      reread.LoadFromFile(file);
      return Seconds() - t0;
    };
    auto timeLoad = [&] {
      auto combo = makeCombo();
      const double t0 = Seconds();
      combo->LoadHistory();
      const double t = Seconds() - t0;
      loaded = combo->Items()->Count();
      return t;
    };
    auto timeSave = [&] {
      auto combo = makeCombo();
      combo->LoadHistory();
      combo->SetText(L"nieuw filter");
      const double t0 = Seconds();
      combo->SaveHistory();
      const double t = Seconds() - t0;
      // The save added an entry: the next round reads the file as it was.
      lines.SaveToFile(file);
      return t;
    };
    const bench::PairedTimes load = bench::PairedRounds(timeLoad, timeRead, 5, 15);
    const bench::PairedTimes save = bench::PairedRounds(timeSave, timeRead, 5, 15);
    const double read = std::min(load.reference, save.reference) * 1000;
    std::printf("%8d %10.1f %10.1f %10.2f %5.2f-%-5.2f %10.1f %10.2f %5.2f-%-5.2f %10.1f", n, read,
                load.subject * 1000, load.Ratio(), load.lowest, load.highest, save.subject * 1000, save.Ratio(),
                save.lowest, save.highest, window);
    if (previousLoad > 0) std::printf("   load x%.2f for twice the entries", load.subject / previousLoad);
    std::printf("\n");
    previousLoad = load.subject;
    if (loaded != n) std::printf("loaded %d entries instead of %d\n", loaded, n);
  }
  DeleteFileW(file.c_str());
  return 0;
}
