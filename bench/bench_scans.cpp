// Scans as a genealogist makes them (bench/make_scans.py, made by
// scripts/bench): the time the preview's loader takes to make the picture
// for a pane of the given size, one file a run, and the most memory the
// process took. scripts/bench times libtiff's own full decode of the same
// pixels beside it.
//
//   bench_scans <pane width> <pane height> <file>
//
// Prints "<seconds> <processor seconds> <shown width>x<shown height> of
// <width>x<height>, peak <MB> MB": the time on the clock and the processor
// time of the process (user and kernel) while it loaded. On a busy machine
// the processor time is the figure that holds still.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/PreviewPane.h"
#include "app/TiffReader.h"
#include "bench/BenchUtil.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"
#include "tests/common/PeakMemory.h"

using namespace kelnor;
using kelnor::bench::Seconds;
using kelnor::bench::WindowsPath;

namespace {

double ProcessorSeconds() {
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  auto seconds = [](const FILETIME& t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
  return seconds(kernel) + seconds(user);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_scans <pane width> <pane height> <file>\n");
    return 2;
  }
  const int paneWidth = std::atoi(argv[1]), paneHeight = std::atoi(argv[2]);
  const std::string path = WindowsPath(argv[3]);
  TBitmap32 shown;
  TPreviewPictureInfo info;
  const double t0 = Seconds(), c0 = ProcessorSeconds();
  try {
    LoadPreviewPicture(path, &shown, 0xFFFFFFFF, paneWidth, paneHeight, &info);
  } catch (const Exception& e) {
    std::printf("refused: %s\n", e.Message().c_str());
    return 1;
  }
  const double t = Seconds() - t0, c = ProcessorSeconds() - c0;
  std::printf("%.3f %.3f %dx%d of %lldx%lld, peak %zu MB\n", t, c, shown.Width(), shown.Height(), (long long)info.width,
              (long long)info.height, kelnor::test::PeakWorkingSet() >> 20);
  return 0;
}
