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

using namespace kelnor;
using kelnor::bench::Seconds;

namespace {

void Touch(const AnsiString& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}
}  // namespace

int main(int argc, char** argv) {
  const int folders = argc > 1 ? atoi(argv[1]) : 1000;
  const int perFolder = argc > 2 ? atoi(argv[2]) : 100;
  const int rounds = 3;
  // The folder is kept between runs (making 100,000 files takes long), so
  // its name carries the dimensions: a run of another size gets its own
  // folder instead of walking the files of an earlier, bigger one.
  const AnsiString root =
      GetTempDir() + "kelnor_bench_" + IntToStr(folders) + "x" + IntToStr(perFolder) + "\\";
  const AnsiString material = root + "Materiaal";
  const AnsiString program = root + "Tavrine";
  Seams().MessageBox = [](HWND, const AnsiString& t, const AnsiString&, UINT) {
    std::printf("message: %s\n", t.c_str());
    return IDOK;
  };

  std::printf("building %d files in %d folders...\n", folders * perFolder, folders);
  ForceDirectories(program);
  ForceDirectories(root + "Rapporten\\gekoppelde_bestanden");
  {
    TFileStream ini(program + "\\Tavrine.iniprogram", fmCreate);
    ini.WriteString("[Profile]\r\nIni=Profiel.ini\r\n");
    TFileStream prof(program + "\\Profiel.ini", fmCreate);
    prof.WriteString("[PreferencesReportPath]\r\nReport=" + root + "Rapporten\\\r\n");
  }
  auto exportFile = std::make_unique<TFileStream>(
      root + "Rapporten\\gekoppelde_bestanden\\alle_gekoppelde_bestanden.txt", fmCreate);
  exportFile->WriteString("/* bench\r\n/* Bench\r\n/* C:\\Bench.tvrf\r\n/* " + material + "\r\n");
  for (int f = 0; f < folders; ++f) {
    const AnsiString dir = material + "\\map" + IntToStr(f) + "\\";
    ForceDirectories(dir);
    for (int i = 0; i < perFolder; ++i) {
      const AnsiString path = dir + "scan_" + IntToStr(i) + ".jpg";
      Touch(path);
      if (i % 2 == 0) exportFile->WriteString(path + "\r\n");
    }
  }
  exportFile.reset();

  TKelnorState s;
  s.SettingsFilePath = root + "Kelnor2.ini";
  s.ProgramFolder = program;
  GetAllFolders(s);
  OpenDocsFile(s);
  std::printf("linked documents: %d\n", s.LinkedPathKeys->Count());

  double walk = 1e9, full = 1e9, scan = 1e9;
  int shown = 0;
  for (int r = 0; r < rounds; ++r) {
    double t0 = Seconds();
    TStringList found;
    FindFilesRecursive(&found, material, "*.*");
    walk = std::min(walk, Seconds() - t0);

    SluitMateriaal(s);
    t0 = Seconds();
    BepaalNietgekoppeldeBestanden(s);
    full = std::min(full, Seconds() - t0);
    shown = s.ShownPathList->Count();
    SluitMateriaal(s);
    t0 = Seconds();
    LoadMaterialList(s);
    scan = std::min(scan, Seconds() - t0);
  }
  std::printf("scan into the sorted list: %.3f s\n", scan);
  std::printf("files walked: %d, unlinked shown: %d\n", s.MaterialFileList->Count(), shown);
  std::printf("walk alone:         %.3f s\n", walk);
  std::printf("walk + computation: %.3f s\n", full);
  std::printf("ratio: %.2f (goal: below 1.20)\n", full / walk);
  return 0;
}
