// PNG decoding: writes a large photo-like RGB picture as PNG, then times
// loading it with the codec against libpng decoding the same file in the
// same run (libpng is cross-built for this benchmark only), and prints the
// ratio. The plain inflate of the IDAT data in one call is printed too, to
// show what the codec spends beyond it.
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/base/Stream.h"
#include "imaging/PngImage.h"
#include "bench/BenchUtil.h"

#if KELNOR_BENCH_LIBPNG
#include <png.h>
#endif

using namespace kelnor;
using kelnor::bench::Seconds;

namespace {

#if KELNOR_BENCH_LIBPNG
struct MemoryReader {
  const uint8_t* data;
  size_t size, at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (r->at + n > r->size) png_error(png, "read past the end");
  std::memcpy(out, r->data + r->at, n);
  r->at += n;
}

// Decodes the whole picture into 24-bit BGR rows, as the codec's DIB holds
// them; false on any error.
bool DecodeWithLibpng(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  MemoryReader reader{data, size, 0};
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  png_set_bgr(png);
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const size_t stride = png_get_rowbytes(png, info);
  pixels.resize(stride * h);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + stride * y;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return w > 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const int w = argc > 1 ? atoi(argv[1]) : 3000;
  const int h = argc > 2 ? atoi(argv[2]) : 2000;
  // Many rounds, best of each side: the machine may be busy with other work.
  const int rounds = 15;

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

  // The IDAT data, joined, for the plain inflate.
  std::vector<uint8_t> idat;
  for (size_t at = 8; at + 12 <= size;) {
    uint32_t len = (uint32_t(bytes[at]) << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0) idat.insert(idat.end(), bytes + at + 8, bytes + at + 8 + len);
    at += 12 + len;
  }
  const size_t rawSize = size_t(w * 3 + 1) * h;
  std::vector<uint8_t> raw(rawSize);

  // Each decoder beside the plain inflate, and the codec beside libpng:
  // the two sides of each pair take turns going first.
  auto inflate = [&] {
    const double t0 = Seconds();
    uLongf n = static_cast<uLongf>(rawSize);
    uncompress(raw.data(), &n, idat.data(), static_cast<uLong>(idat.size()));
    return Seconds() - t0;
  };
  std::unique_ptr<TPNGObject> loaded;
  auto decode = [&] {
    file.SetPosition(0);
    loaded = std::make_unique<TPNGObject>();
    const double t0 = Seconds();
    loaded->LoadFromStream(&file);
    return Seconds() - t0;
  };
  const bench::PairedTimes overInflate = bench::PairedRounds(decode, inflate, rounds, rounds);
  double bestDecode = overInflate.subject;
  const double bestInflate = overInflate.reference;
  bool same = true;
#if KELNOR_BENCH_LIBPNG
  std::vector<uint8_t> pixels;
  bool ok = true;
  // Like the codec's picture, libpng's rows are new memory in every round.
  auto reference = [&] {
    std::vector<uint8_t> rows;
    const double t0 = Seconds();
    ok = ok && DecodeWithLibpng(bytes, size, rows);
    const double t = Seconds() - t0;
    pixels.swap(rows);
    return t;
  };
  const bench::PairedTimes overLibpng = bench::PairedRounds(decode, reference, rounds, rounds);
  if (!ok) {
    std::printf("libpng could not decode the picture\n");
    return 1;
  }
  bestDecode = std::min(bestDecode, overLibpng.subject);
  // Both decoders must agree on every pixel (rows top down in libpng,
  // bottom up in the DIB).
  for (int y = 0; y < h && same; ++y)
    same = std::memcmp(loaded->RowAddress(y), pixels.data() + size_t(y) * w * 3, size_t(w) * 3) == 0;
#endif
  std::printf("picture %d x %d, PNG %zu bytes, IDAT %zu bytes\n", w, h, size, idat.size());
  std::printf("zlib inflate of the IDAT data: %.1f ms\n", bestInflate * 1000);
  std::printf("codec decode into the DIB:     %.1f ms\n", bestDecode * 1000);
  std::printf("  beyond the plain inflate (CRCs, row-by-row inflate, unfiltering, row conversion): %.1f ms\n",
              (bestDecode - bestInflate) * 1000);
#if KELNOR_BENCH_LIBPNG
  std::printf("libpng decode into BGR rows:   %.1f ms\n", overLibpng.reference * 1000);
  std::printf("pixels of both decoders %s\n", same ? "agree" : "DIFFER");
  std::printf("ratio codec / libpng: %.2f (goal: at most 1.0); single rounds %.2f-%.2f\n", overLibpng.Ratio(),
              overLibpng.lowest, overLibpng.highest);
#else
  std::printf("libpng not built (run scripts/setup): ratio decode / inflate %.2f; single rounds %.2f-%.2f\n",
              overInflate.Ratio(), overInflate.lowest, overInflate.highest);
#endif
  return same ? 0 : 1;
}
