// Metafiles through the preview's loader: the kinds the preview's metafile
// test crafts (tests/app_preview/MetafileCases.h: regions of many
// rectangles, expanded run-length pictures, widened paths, stretched
// pictures, nested saved states) and the files given (the office
// program's drawing and traced map, made by the graphics test's script).
// For each: what the loader made of it, its best time of three rounds,
// the work its playback priced (in the pixels of a plain fill) and the
// time per priced unit. The prices are fitted so that this stays alike
// over the kinds: one far above the rest is priced too low. Goal: no file
// keeps the loader busy more than a few seconds.
//
//   bench_metafile_costs [file...]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/PreviewPane.h"
#include "bench/BenchUtil.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"
#include "tests/app_preview/MetafileCases.h"

using namespace kelnor;
using kelnor::bench::Seconds;

namespace {

constexpr int kRounds = 3;
constexpr double kGoalSeconds = 3.0;

struct Round {
  std::string outcome;
  double seconds = 0;
  int64_t priced = 0;
};

Round LoadOnce(const std::string& path) {
  Round r;
  const int64_t before = DecodeWork().painted;
  const double start = Seconds();
  TBitmap32 picture;
  try {
    LoadPreviewPicture(path, &picture);
    r.outcome = "shown";
  } catch (const EPictureTooLarge&) {
    r.outcome = "too-large";
  } catch (const Exception&) {
    r.outcome = "refused";
  }
  r.seconds = Seconds() - start;
  r.priced = DecodeWork().painted - before;
  return r;
}

// One file: 1 when its best round missed the goal.
int Measure(const std::string& label, const std::string& path) {
  Round best;
  best.seconds = 1e30;
  for (int i = 0; i < kRounds; ++i) {
    const Round r = LoadOnce(path);
    if (r.seconds < best.seconds) best = r;
  }
  std::printf("%-60s %-8s %9.1f ms %14lld priced %8.2f ns a unit\n", label.c_str(), best.outcome.c_str(),
              best.seconds * 1000, static_cast<long long>(best.priced),
              best.priced ? best.seconds * 1e9 / double(best.priced) : 0.0);
  std::fflush(stdout);
  return best.seconds > kGoalSeconds ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int missed = 0;
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  for (const metafile_cases::NamedCase& c : metafile_cases::NamedCases()) {
    const std::string path = std::string(folder) + "kelnor-bench-" + c.name + c.ext;
    {
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    }
    missed += Measure(std::string(c.name) + c.ext, path);
    DeleteFileA(path.c_str());
  }
  for (int i = 1; i < argc; ++i) missed += Measure(argv[i], kelnor::bench::WindowsPath(argv[i]));
  std::printf("%d beyond %.0f s\n", missed, kGoalSeconds);
  return missed ? 1 : 0;
}
