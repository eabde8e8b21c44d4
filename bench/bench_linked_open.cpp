// Opening the linked-documents export: builds a material folder of 100,000
// files in 1,000 folders and an export of 40,000 lines (a few of them
// missing), then times the bare material walk, the full read of the export
// and, for reference, the read's existence check made one call per line.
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
  const AnsiString root =
      GetTempDir() + "kelnor_bench_linked_open_" + IntToStr(folders) + "x" + IntToStr(perFolder) + "\\";
  const MaterialFixture fixture(root);
  const AnsiString& material = fixture.Material;
  MaterialFixture::PrintMessages();
  TStringList lines;
  fixture.Build(
      folders, perFolder,
      [&lines](TFileStream& exportFile, const AnsiString& path, int i) {
        // Two in five are linked, some of them in another case; a few lines
        // name files that are gone.
        if (i % 5 < 2) {
          const AnsiString line = i % 10 == 1 ? UpperCase(path) : path;
          exportFile.WriteString(line + "\r\n");
          lines.Add(line);
        }
      },
      [&lines](TFileStream& exportFile, const AnsiString& dir, int f) {
        const AnsiString line = dir + "weg_" + IntToStr(f) + ".jpg";
        exportFile.WriteString(line + "\r\n");
        lines.Add(line);
      });

  TKelnorState s;
  fixture.Open(s);

  double perLine = 1e9, listed = 1e9, load = 1e9, first = 0, firstWalk = 0;
  int walked = 0;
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
  auto timeOpen = [&] {
    const double t0 = Seconds();
    OpenDocsFile(s);
    const double t = Seconds() - t0;
    if (first == 0) first = t;
    return t;
  };
  // Both in every round, taking turns going first (the walk right after
  // another of the same folder varies), each side's best round counting,
  // enough rounds that a moment of load on a shared machine does not decide
  // the ratio.
  const bench::PairedTimes p = bench::PairedRounds(timeOpen, timeWalk);
  const double walk = p.reference, open = p.subject;

  // The parts of the step, for the reader. The check one call per line
  // takes several times as long as a whole open: it is timed once.
  int existing = 0;
  {
    const double t0 = Seconds();
    for (int i = 0; i < lines.Count(); ++i) existing += FileExists(lines.Get(i)) ? 1 : 0;
    perLine = Seconds() - t0;
    if (existing != s.LinkedPathKeys->Count()) std::printf("mismatch: %d existing by single checks\n", existing);
  }
  for (int r = 0; r < 3; ++r) {
    double t0 = Seconds();
    TExistingFiles cache;
    int viaListing = 0;
    for (int i = 0; i < lines.Count(); ++i) viaListing += cache.Exists(lines.Get(i)) ? 1 : 0;
    listed = std::min(listed, Seconds() - t0);
    if (viaListing != existing) std::printf("mismatch: %d existing through the listings\n", viaListing);

    t0 = Seconds();
    TStringList loaded;
    LoadExportLines(s.ExportPathEdit, &loaded);
    load = std::min(load, Seconds() - t0);
  }
  std::printf("linked documents: %d, missing: %d\n", s.LinkedPathKeys->Count(), s.MissingFiles->Count());
  std::printf("walk alone:                  %.3f s\n", walk);
  std::printf("open export:                 %.3f s\n", open);
  std::printf("one existence call per line: %.3f s (the check alone, before; once)\n", perLine);
  std::printf("existence through listings:  %.3f s (the check alone, now)\n", listed);
  std::printf("loading and decoding:        %.3f s\n", load);
  // The first read has no memory of an earlier one to reuse; nor has the
  // first walk, shown for comparison (the ratios are to the best walk).
  std::printf("first walk alone:            %.3f s\n", firstWalk);
  std::printf("first open export:           %.3f s (ratio %.2f)\n", first, first / walk);
  std::printf("ratio open/walk: %.2f (goal: at most 1.30); single rounds %.2f-%.2f, best of %d rounds each\n",
              p.Ratio(), p.lowest, p.highest, p.rounds);
  return 0;
}
