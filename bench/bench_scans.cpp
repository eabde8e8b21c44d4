// Scans as a genealogist makes them (bench/make_scans.py, made by
// scripts/bench): the time the preview's loader takes to make the picture
// for a pane of the given size, one file a run, and the most memory the
// process took. scripts/bench times libtiff's own full decode of the same
// pixels beside it.
//
//   bench_scans <pane width> <pane height> <file>
//   bench_scans full <file>
//   bench_scans picture <pane width> <pane height> <out folder> <file>...
//
// Prints "<seconds> <processor seconds> <shown width>x<shown height> of
// <width>x<height>, peak <MB> MB": the time on the clock and the processor
// time of the process (user and kernel) while it loaded. On a busy machine
// the processor time is the figure that holds still.
// KELNOR_SCAN_THREADS, when set, is the most threads the loader reads a
// TIFF's strips or tiles on (1: the one-thread reading).
// "full" decodes every strip or tile of a TIFF into memory through the
// libtiff the loader is built with (its zlib and libjpeg, as cross-built
// here), as tiffcp -c none decodes it: the codec's own share of the cost,
// beside the host's tiffcp whose libtiff may take faster codecs. It prints
// "<seconds> <processor seconds> <pieces> pieces, <MB> MB".
// "picture" writes the pane's picture of each file as a binary PPM (the
// n-th file's as <n>.ppm in the folder) and prints a line for each, its
// size or "refused: <reason>", so that two builds of the loader can be
// compared pixel for pixel on the same files.
#include <tiffio.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// libtiff's decoding of every piece of the file, into one buffer a piece.
int DecodeEveryPiece(const std::string& path) {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  const double t0 = Seconds(), c0 = ProcessorSeconds();
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) {
    std::printf("refused: libtiff cannot open it\n");
    return 1;
  }
  const bool tiled = TIFFIsTiled(tif) != 0;
  const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::vector<uint8_t> buffer(size_t(tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif)));
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < pieces; ++i) {
    const tmsize_t got = tiled ? TIFFReadEncodedTile(tif, i, buffer.data(), tmsize_t(buffer.size()))
                               : TIFFReadEncodedStrip(tif, i, buffer.data(), tmsize_t(buffer.size()));
    if (got < 0) {
      std::printf("refused: piece %u cannot be decoded\n", i);
      TIFFClose(tif);
      return 1;
    }
    bytes += uint64_t(got);
  }
  TIFFClose(tif);
  std::printf("%.3f %.3f %u pieces, %llu MB\n", Seconds() - t0, ProcessorSeconds() - c0, pieces,
              (unsigned long long)(bytes >> 20));
  return 0;
}

// The pane's picture of the file, as a binary PPM.
int WritePicture(int paneWidth, int paneHeight, const std::string& path, const std::string& out) {
  TBitmap32 shown;
  try {
    LoadPreviewPicture(path, &shown, 0xFFFFFFFF, paneWidth, paneHeight);
  } catch (const Exception& e) {
    std::printf("refused: %s\n", e.Message().c_str());
    return 0;
  } catch (...) {
    std::printf("refused\n");
    return 0;
  }
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) return 1;
  std::fprintf(f, "P6\n%d %d\n255\n", shown.Width(), shown.Height());
  std::vector<uint8_t> row(size_t(shown.Width()) * 3);
  for (int y = 0; y < shown.Height(); ++y) {
    const TColor32* p = shown.ScanLine(y);
    for (int x = 0; x < shown.Width(); ++x) {
      row[size_t(x) * 3] = uint8_t(p[x] >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(p[x] >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(p[x]);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
  std::printf("%dx%d\n", shown.Width(), shown.Height());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* threads = std::getenv("KELNOR_SCAN_THREADS")) TiffReadingThreads() = uint32_t(std::atoi(threads));
  if (argc == 3 && std::string(argv[1]) == "full") return DecodeEveryPiece(WindowsPath(argv[2]));
  if (argc >= 5 && std::string(argv[1]) == "picture") {
    int rc = 0;
    for (int i = 5; i < argc; ++i) {
      std::printf("%s: ", argv[i]);
      rc |= WritePicture(std::atoi(argv[2]), std::atoi(argv[3]), WindowsPath(argv[i]),
                         WindowsPath(std::string(argv[4]) + "/" + std::to_string(i - 5) + ".ppm"));
      std::fflush(stdout);
    }
    return rc;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_scans <pane width> <pane height> <file> | full <file>\n");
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
