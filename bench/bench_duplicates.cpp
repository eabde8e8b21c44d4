// Duplicate finder, second pass: 20,000 paths of which 2,000 names occur
// twice. Prints the time of the whole-word search of every path against
// every later occurrence (the rows' definition) and of the cut-at-word-
// boundaries lookup the finder uses, and checks that both list the same rows.
// Both run in every round, taking turns going first; each side's best round
// counts, and the spread of the single rounds' ratios is printed.
#include <cstdio>
#include <memory>

#include "app/DuplicateFinder.h"
#include "bench/BenchUtil.h"
#include "framework/base/Files.h"
#include "support/StrMan.h"

using namespace kelnor;
using kelnor::bench::Seconds;

int main() {
  BuildStringTables();
  const int files = 20000, repeated = 2000;
  TStringList scan, later, names;
  names.SetSorted(true);
  for (int i = 0; i < files; ++i) {
    // Names 0..1999 occur twice (the second time in another folder); the
    // rest once. Folders and names share words, as material folders do.
    int n = i < 2 * repeated ? i % repeated : i;
    AnsiString path = "C:\\Materiaal\\map " + IntToStr(i % 97) + "\\sub_" + IntToStr(i % 13) + "\\foto " +
                      IntToStr(n) + (n % 3 ? ".jpg" : ".tif");
    scan.Add(path);
    int at;
    if (names.Find(ExtractFileName(path), at))
      later.Add(path);
    else
      names.Add(ExtractFileName(path));
  }
  auto sorted = [] {
    auto l = std::make_unique<TStringList>();
    l->SetDuplicates(dupIgnore);
    l->SetSorted(true);
    return l;
  };
  std::unique_ptr<TStringList> slow, fast;
  auto timeSlow = [&] {
    slow = sorted();
    const double t0 = Seconds();
    CollectDuplicatePathsByWords(&scan, &later, slow.get());
    return Seconds() - t0;
  };
  auto timeFast = [&] {
    fast = sorted();
    const double t0 = Seconds();
    CollectDuplicatePaths(&scan, &later, fast.get());
    return Seconds() - t0;
  };
  // The slow side takes seconds a round: fewer rounds.
  const bench::PairedTimes p = bench::PairedRounds(timeFast, timeSlow, 5, 12);
  std::printf("files %d, later occurrences %d, rows %d\n", scan.Count(), later.Count(), fast->Count());
  std::printf("every path against every name: %8.3f s\n", p.reference);
  std::printf("word pieces looked up:         %8.3f s\n", p.subject);
  std::printf("ratio slow/fast: %.1f; single rounds %.1f-%.1f, best of %d rounds each\n", 1 / p.Ratio(),
              1 / p.highest, 1 / p.lowest, p.rounds);
  const bool same = slow->Text() == fast->Text();
  std::printf("same rows: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
