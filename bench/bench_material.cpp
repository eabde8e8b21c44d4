// The material scan: builds a material folder of 100,000 files in 1,000
// folders and an export linking half of them, then times the walk alone
// and the walk plus the unlinked-file computation, and prints their ratio.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/FolderDiscovery.h"
#include "app/LinkedDocs.h"
#include "app/MaterialScan.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "framework/base/Stream.h"
#include "bench/BenchUtil.h"
#include "bench/MaterialFixture.h"

using namespace kelnor;
using kelnor::bench::MaterialFixture;
using kelnor::bench::Seconds;

int main(int argc, char** argv) {
  const int folders = argc > 1 ? atoi(argv[1]) : 1000;
  const int perFolder = argc > 2 ? atoi(argv[2]) : 100;
  // The folder is kept between runs (making 100,000 files takes long), so
  // its name carries the dimensions: a run of another size gets its own
  // folder instead of walking the files of an earlier, bigger one.
  const AnsiString root =
      GetTempDir() + "kelnor_bench_" + IntToStr(folders) + "x" + IntToStr(perFolder) + "\\";
  const MaterialFixture fixture(root);
  const AnsiString& material = fixture.Material;
  MaterialFixture::PrintMessages();
  fixture.Build(folders, perFolder, [](TFileStream& exportFile, const AnsiString& path, int i) {
    if (i % 2 == 0) exportFile.WriteString(path + "\r\n");
  });

  TKelnorState s;
  fixture.Open(s);
  OpenDocsFile(s);
  std::printf("linked documents: %d\n", s.LinkedPathKeys->Count());

  double scan = 1e9, computation = 1e9, first = 0, firstWalk = 0;
  int shown = 0, walked = 0;
  // The reference: the plain walk into a string list (its texts are freed
  // after the time is taken).
  auto timeWalk = [&] {
    TStringList found;
    const double t0 = Seconds();
    FindFilesRecursive(&found, material, "*.*");
    const double t = Seconds() - t0;
    if (++walked == 1) firstWalk = t;
    return t;
  };
  // "Vind bestanden" on a closed material list: the scan and the computation.
  auto timeFull = [&] {
    SluitMateriaal(s);
    const double t0 = Seconds();
    BepaalNietgekoppeldeBestanden(s);
    const double t = Seconds() - t0;
    if (first == 0) first = t;
    shown = s.ShownPathList->Count();
    return t;
  };
  // Both in every round, taking turns going first (the walk right after
  // another of the same folder varies), each side's best round counting,
  // enough rounds that a moment of load on a shared machine does not decide
  // the ratio.
  const bench::PairedTimes p = bench::PairedRounds(timeFull, timeWalk);
  // The parts of the step, for the reader: the computation alone on the
  // list just scanned, and the scan alone.
  for (int r = 0; r < 3; ++r) {
    double t0 = Seconds();
    BepaalNietgekoppeldeBestanden(s);
    computation = std::min(computation, Seconds() - t0);
    SluitMateriaal(s);
    t0 = Seconds();
    LoadMaterialList(s);
    scan = std::min(scan, Seconds() - t0);
  }
  const double walk = p.reference, full = p.subject;
  std::printf("scan into the sorted list: %.3f s\n", scan);
  std::printf("files walked: %d, unlinked shown: %d\n", s.MaterialFileList->Count(), shown);
  std::printf("walk alone:         %.3f s\n", walk);
  std::printf("walk + computation: %.3f s\n", full);
  std::printf("computation alone:  %.3f s (on the list already scanned)\n", computation);
  // The first run has no memory of an earlier scan to write into; nor has
  // the first walk, shown for comparison (the ratios are to the best walk).
  std::printf("first walk alone:         %.3f s\n", firstWalk);
  std::printf("first walk + computation: %.3f s (ratio %.2f)\n", first, first / walk);
  std::printf("ratio: %.2f (goal: at most 1.10); single rounds %.2f-%.2f, best of %d rounds each\n", p.Ratio(),
              p.lowest, p.highest, p.rounds);
  return 0;
}
