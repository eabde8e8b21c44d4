// Hostile pictures (tests/app_preview/make_hostile_headers.py, made by
// scripts/bench): how long each keeps the preview's loader busy, and the
// most memory it takes. Each picture is loaded in a process of its own (the
// program starts itself for it), so that its peak is its own: three rounds,
// the best and the spread of the rounds printed, and the peak working set.
// Goal for every picture: a few seconds at most (its best round within
// five; a busy machine may stretch any single one), and at most 1 GiB.
// The slowest are those the file can really hold: a near-blank deflated
// page of 40,000 x 40,000 must be inflated whole, 1.6 GB, which zlib itself
// does in some four seconds here.
//
//   bench_hostile_pictures <folder>          every picture of its manifest
//   bench_hostile_pictures <folder> <file>   one picture, in this process
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/PreviewPane.h"
#include "app/TiffReader.h"
#include "bench/BenchUtil.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/Forms.h"
#include "imaging/Bitmap32.h"
#include "tests/common/PeakMemory.h"

using namespace kelnor;
using kelnor::bench::Seconds;

namespace {

constexpr double kGoalSeconds = 5.0;
constexpr size_t kGoalBytes = size_t(1) << 30;
constexpr int kRounds = 3;

// What the preview's loader made of the file: "shown", "too-large" or
// "refused".
std::string LoadOnce(const std::string& path) {
  TBitmap32 picture;
  try {
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".tif") == 0) {
      std::unique_ptr<TBitmap> tiff(LoadTiffAsBitmap(path, PreviewMaxPixels));
      picture.Assign(tiff.get());
    } else {
      LoadPreviewPicture(path, &picture);
    }
    return "shown";
  } catch (const EPictureTooLarge&) {
    return "too-large";
  } catch (const Exception&) {
    return "refused";
  }
}

// One picture: its rounds, printed on one line; 1 when it missed a goal.
int BenchOne(const std::string& folder, const std::string& file) {
  std::vector<double> rounds;
  std::string outcome;
  for (int i = 0; i < kRounds; ++i) {
    const double t0 = Seconds();
    outcome = LoadOnce(folder + "\\" + file);
    rounds.push_back(Seconds() - t0);
  }
  std::sort(rounds.begin(), rounds.end());
  const size_t peak = kelnor::test::PeakWorkingSet();
  const bool missed = rounds.front() > kGoalSeconds || peak > kGoalBytes;
  std::printf("%-44s %-9s %9.0f %9.0f-%-9.0f %7zu%s\n", file.c_str(), outcome.c_str(), rounds.front() * 1000,
              rounds.front() * 1000, rounds.back() * 1000, peak >> 20, missed ? "  MISSED" : "");
  std::fflush(stdout);
  return missed ? 1 : 0;
}

// Runs this program for one picture and waits for it.
int BenchInChild(const std::string& folder, const std::string& file) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" \"" + std::wstring(folder.begin(), folder.end()) +
                         L"\" \"" + std::wstring(file.begin(), file.end()) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    std::printf("%-44s could not be started\n", file.c_str());
    return 1;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  InitForms();
  Application->Initialize();
  if (argc < 2) {
    std::printf("usage: bench_hostile_pictures <folder> [file]\n");
    return 2;
  }
  const std::string folder = kelnor::bench::WindowsPath(argv[1]);
  if (argc > 2) return BenchOne(folder, argv[2]);
  std::ifstream manifest(folder + "\\manifest.txt");
  std::string line;
  std::printf("goal for each picture: best of %d rounds within %.0f s, peak working set within %zu MB\n", kRounds,
              kGoalSeconds, kGoalBytes >> 20);
  std::printf("%-44s %-9s %9s %19s %7s\n", "picture", "outcome", "best ms", "spread ms", "peak MB");
  int missed = 0, pictures = 0;
  while (std::getline(manifest, line)) {
    std::istringstream words(line);
    std::string file;
    if (!(words >> file)) continue;
    ++pictures;
    missed += BenchInChild(folder, file);
  }
  if (missed)
    std::printf("%d of %d pictures missed a goal\n", missed, pictures);
  else
    std::printf("every one of %d pictures met the goals\n", pictures);
  return missed || pictures == 0 ? 1 : 0;
}
