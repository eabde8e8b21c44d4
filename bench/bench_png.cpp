// PNG decoding: writes a large photo-like RGB picture as PNG, then times
// loading it with the codec against a plain zlib inflate of the same
// IDAT data in the same run, and prints the ratio.
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/base/Stream.h"
#include "imaging/PngImage.h"
#include "bench/BenchUtil.h"

using namespace kelnor;
using kelnor::bench::Seconds;

int main(int argc, char** argv) {
  const int w = argc > 1 ? atoi(argv[1]) : 3000;
  const int h = argc > 2 ? atoi(argv[2]) : 2000;
  const int rounds = 5;

  // Smooth gradients with a little noise, as photographs have.
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(w, h);
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      int noise = int((seed >> 16) & 7) - 3;
      row[x * 3] = uint8_t(std::clamp(int(128 + 100 * std::sin(x * 0.003 + y * 0.002)) + noise, 0, 255));
      row[x * 3 + 1] = uint8_t(std::clamp(int(128 + 90 * std::cos(y * 0.004)) + noise, 0, 255));
      row[x * 3 + 2] = uint8_t(std::clamp((x + y) * 255 / (w + h) + noise, 0, 255));
    }
  }
  TPNGObject png;
  png.Assign(&bmp);
  TMemoryStream file;
  png.SaveToStream(&file);
  const auto* bytes = static_cast<const uint8_t*>(file.Memory());
  const size_t size = static_cast<size_t>(file.Size());

  // The IDAT data, joined, for the reference inflate.
  std::vector<uint8_t> idat;
  for (size_t at = 8; at + 12 <= size;) {
    uint32_t len = (uint32_t(bytes[at]) << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0) idat.insert(idat.end(), bytes + at + 8, bytes + at + 8 + len);
    at += 12 + len;
  }
  const size_t rawSize = size_t(w * 3 + 1) * h;
  std::vector<uint8_t> raw(rawSize);

  double bestInflate = 1e9, bestDecode = 1e9;
  for (int r = 0; r < rounds; ++r) {
    double t0 = Seconds();
    uLongf n = static_cast<uLongf>(rawSize);
    uncompress(raw.data(), &n, idat.data(), static_cast<uLong>(idat.size()));
    double t1 = Seconds();
    file.SetPosition(0);
    TPNGObject loaded;
    loaded.LoadFromStream(&file);
    double t2 = Seconds();
    bestInflate = std::min(bestInflate, t1 - t0);
    bestDecode = std::min(bestDecode, t2 - t1);
  }
  std::printf("picture %d x %d, PNG %zu bytes, IDAT %zu bytes\n", w, h, size, idat.size());
  std::printf("zlib inflate of the IDAT data: %.1f ms\n", bestInflate * 1000);
  std::printf("PNG decode into the DIB:       %.1f ms\n", bestDecode * 1000);
  std::printf("ratio decode / inflate: %.2f\n", bestDecode / bestInflate);
  return 0;
}
