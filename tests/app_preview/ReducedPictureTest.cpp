// Pictures decoded reduced for the size the pane shows them at: every
// layout of TIFF (strips, tiles, planes apart, JPEG, 16 bits, grey,
// palette) and PNG gives the picture libtiff's own conversion (or the full
// PNG decoder) gives, reduced afterwards; a PNG beyond the limit shows
// reduced instead of being refused; a drawing plays at the size it is shown,
// so a line one unit wide stays in the fitted view; and the caption names
// the records a drawing's playback left out.
#include <tiffio.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "PreviewFixture.h"
#include "app/PngReduced.h"
#include "app/TiffReader.h"
#include "framework/base/Files.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"
#include "tests/app_preview/MetafileCases.h"

using namespace kelnor;
// The metafile cases' makers, as the other drawing tests of this program
// name them.
using namespace metafile_cases;

namespace kelnor_test {
namespace {

// A level of the test pictures: gradients with a pattern that no block
// averages away.
uint32_t ReducedLevel(uint32_t x, uint32_t y, uint32_t c) {
  return (x * 7 + y * 13 + c * 50 + (x * y % 17) * 5) & 0xFF;
}

struct TiffLayout {
  const char* name;
  uint16_t compression, planar, bits, photometric, samples;
  bool tiled;
  uint32_t pieceRows = 0;  // a strip's or tile's rows; 0: 16 a strip, 48 a tile
};

void WriteLayoutTiff(const AnsiString& path, const TiffLayout& l, uint32_t w, uint32_t h) {
  TIFF* t = TIFFOpenW(WidePathOf(path).c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, l.planar);
  TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
  if (l.compression == COMPRESSION_JPEG) {
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
    if (l.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  std::vector<uint16_t> map(3 * 256);
  if (l.photometric == PHOTOMETRIC_PALETTE) {
    for (uint32_t i = 0; i < 256; ++i)
      for (uint32_t c = 0; c < 3; ++c) map[c * 256 + i] = uint16_t(ReducedLevel(i, 3, c) * 257);
    TIFFSetField(t, TIFFTAG_COLORMAP, &map[0], &map[256], &map[512]);
  }
  const uint32_t pieceW = l.tiled ? 64 : w, pieceH = l.pieceRows ? l.pieceRows : l.tiled ? 48 : 16;
  if (l.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, pieceW);
    TIFFSetField(t, TIFFTAG_TILELENGTH, pieceH);
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, pieceH);
  }
  const uint32_t perPixel = l.planar == PLANARCONFIG_SEPARATE ? 1 : l.samples;
  const uint32_t planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
  // One piece of one plane: its rows of pieceW pixels.
  auto fill = [&](uint32_t left, uint32_t top, uint32_t plane, std::vector<uint8_t>& buf) {
    buf.assign(size_t(pieceW) * pieceH * perPixel * (l.bits / 8), 0);
    for (uint32_t r = 0; r < pieceH; ++r)
      for (uint32_t x = 0; x < pieceW; ++x)
        for (uint32_t s = 0; s < perPixel; ++s) {
          const uint32_t c = planes > 1 ? plane : s;
          const uint32_t v = ReducedLevel(left + x, top + r, c);
          const size_t i = (size_t(r) * pieceW + x) * perPixel + s;
          if (l.bits == 16) {
            const uint16_t wide = uint16_t(v * 257 + (x % 3) * 40);
            std::memcpy(&buf[i * 2], &wide, 2);
          } else {
            buf[i] = uint8_t(v);
          }
        }
  };
  std::vector<uint8_t> buf;
  for (uint32_t plane = 0; plane < planes; ++plane)
    for (uint32_t top = 0; top < h; top += pieceH)
      for (uint32_t left = 0; left < w; left += pieceW) {
        fill(left, top, plane, buf);
        if (l.tiled) {
          TIFFWriteTile(t, buf.data(), left, top, 0, uint16_t(plane));
        } else {
          const uint32_t rows = std::min(pieceH, h - top);
          TIFFWriteEncodedStrip(t, TIFFComputeStrip(t, top, uint16_t(plane)), buf.data(),
                                tmsize_t(size_t(pieceW) * rows * perPixel * (l.bits / 8)));
        }
      }
  TIFFClose(t);
}

// A picture as 0x00RRGGBB levels, w x h, row by row.
struct Levels {
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(uint32_t x, uint32_t y) const { return rgb[size_t(y) * w + x]; }
};

Levels Reduce(const Levels& full, uint32_t f) {
  Levels out;
  out.w = full.w / f;
  out.h = full.h / f;
  out.rgb.resize(size_t(out.w) * out.h);
  for (uint32_t ty = 0; ty < out.h; ++ty)
    for (uint32_t tx = 0; tx < out.w; ++tx) {
      uint32_t sum[3] = {};
      for (uint32_t y = ty * f; y < ty * f + f; ++y)
        for (uint32_t x = tx * f; x < tx * f + f; ++x)
          for (int c = 0; c < 3; ++c) sum[c] += (full.At(x, y) >> (16 - 8 * c)) & 0xFF;
      out.rgb[size_t(ty) * out.w + tx] = (sum[0] / (f * f)) << 16 | (sum[1] / (f * f)) << 8 | sum[2] / (f * f);
    }
  return out;
}

// libtiff's own conversion of the whole picture, upright.
Levels LibtiffWhole(const AnsiString& path) {
  Levels out;
  TIFF* t = TIFFOpenW(WidePathOf(path).c_str(), "r");
  if (!t) return out;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &out.w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &out.h);
  std::vector<uint32_t> raster(size_t(out.w) * out.h);
  if (TIFFReadRGBAImageOriented(t, out.w, out.h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    out.rgb.resize(raster.size());
    for (size_t i = 0; i < raster.size(); ++i) {
      const uint32_t v = raster[i];
      out.rgb[i] = (v & 0xFF) << 16 | (v & 0xFF00) | ((v >> 16) & 0xFF);
    }
  }
  TIFFClose(t);
  return out;
}

Levels OfBitmap(TBitmap* b) {
  Levels out;
  out.w = uint32_t(b->Width());
  out.h = uint32_t(b->Height());
  for (uint32_t y = 0; y < out.h; ++y) {
    const auto* row = static_cast<const uint32_t*>(b->ScanLine(int(y)));
    for (uint32_t x = 0; x < out.w; ++x) out.rgb.push_back(row[x] & 0xFFFFFF);
  }
  return out;
}

Levels OfBitmap32(const TBitmap32& b) {
  Levels out;
  out.w = uint32_t(b.Width());
  out.h = uint32_t(b.Height());
  for (uint32_t y = 0; y < out.h; ++y)
    for (uint32_t x = 0; x < out.w; ++x) out.rgb.push_back(b.ScanLine(int(y))[x] & 0xFFFFFF);
  return out;
}

// The mean difference of a and b over every channel of every pixel, and
// the largest.
void Differences(const Levels& a, const Levels& b, double& mean, int& largest) {
  int64_t sum = 0;
  largest = 0;
  for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(int(a.rgb[i] >> (8 * c) & 0xFF) - int(b.rgb[i] >> (8 * c) & 0xFF));
      sum += d;
      largest = std::max(largest, d);
    }
  mean = a.rgb.empty() ? 0 : double(sum) / double(3 * a.rgb.size());
}

// The pixels of a and b that differ by more than tolerance in a channel.
int Differing(const Levels& a, const Levels& b, int tolerance, std::string* first) {
  if (a.w != b.w || a.h != b.h) return -1;
  int n = 0;
  for (uint32_t y = 0; y < a.h; ++y)
    for (uint32_t x = 0; x < a.w; ++x)
      for (int c = 0; c < 3; ++c) {
        const int p = int(a.At(x, y) >> (8 * c) & 0xFF), q = int(b.At(x, y) >> (8 * c) & 0xFF);
        if (std::abs(p - q) > tolerance) {
          if (n++ == 0 && first)
            *first = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p) + " against " +
                     std::to_string(q);
          break;
        }
      }
  return n;
}

// ---- PNG files written here, every row with another filter ----

std::string PngChunk(const char* type, const std::string& data) {
  std::string out;
  for (int s = 24; s >= 0; s -= 8) out.push_back(char(data.size() >> s));
  const std::string body = std::string(type, 4) + data;
  out += body;
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  for (int s = 24; s >= 0; s -= 8) out.push_back(char(crc >> s));
  return out;
}

std::string Be32(uint32_t v) {
  std::string out;
  for (int s = 24; s >= 0; s -= 8) out.push_back(char(v >> s));
  return out;
}

// A PNG of the given colour type and depth whose samples sample(x, y, c)
// gives (at the depth's range), rows filtered in turn by each of the five
// filters; the palette's entries and transparency when given.
std::string MakePng(uint32_t w, uint32_t h, uint8_t colour, uint8_t depth,
                    const std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& sample,
                    const std::string& palette = {}, const std::string& transparency = {}) {
  const uint32_t channels = colour == 0 || colour == 3 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : 4;
  const size_t stride = (size_t(w) * channels * depth + 7) / 8;
  const size_t bpp = std::max<size_t>(1, channels * depth / 8);
  std::string raw;
  std::vector<uint8_t> prev(stride, 0), row(stride);
  for (uint32_t y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < channels; ++c) {
        const uint32_t v = sample(x, y, c);
        const size_t i = size_t(x) * channels + c;
        if (depth == 16) {
          row[i * 2] = uint8_t(v >> 8), row[i * 2 + 1] = uint8_t(v);
        } else if (depth == 8) {
          row[i] = uint8_t(v);
        } else {
          const size_t bit = i * depth;
          row[bit / 8] |= uint8_t(v << (8 - depth - bit % 8));
        }
      }
    const uint8_t filter = uint8_t(y % 5);
    raw.push_back(char(filter));
    for (size_t i = 0; i < stride; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      int predicted = 0;
      if (filter == 1) predicted = a;
      if (filter == 2) predicted = b;
      if (filter == 3) predicted = (a + b) / 2;
      if (filter == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      raw.push_back(char(uint8_t(row[i] - predicted)));
    }
    prev = row;
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), 1);
  packed.resize(packedSize);
  std::string ihdr = Be32(w) + Be32(h);
  ihdr += char(depth);
  ihdr += char(colour);
  ihdr += std::string(3, '\0');
  std::string out = "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", ihdr);
  if (!palette.empty()) out += PngChunk("PLTE", palette);
  if (!transparency.empty()) out += PngChunk("tRNS", transparency);
  return out + PngChunk("IDAT", packed) + PngChunk("IEND", "");
}

}  // namespace

TEST_F(PreviewTest, EveryTiffLayoutReducedIsTheWholePictureReduced) {
  const TiffLayout layouts[] = {
      {"lzw-strips", COMPRESSION_LZW, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_RGB, 3, false},
      {"deflate-strips", COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_RGB, 3, false},
      {"lzw-tiles", COMPRESSION_LZW, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_RGB, 3, true},
      {"planar-strips", COMPRESSION_LZW, PLANARCONFIG_SEPARATE, 8, PHOTOMETRIC_RGB, 3, false},
      {"planar-tiles", COMPRESSION_NONE, PLANARCONFIG_SEPARATE, 8, PHOTOMETRIC_RGB, 3, true},
      {"jpeg-tiles", COMPRESSION_JPEG, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_YCBCR, 3, true},
      {"jpeg-strips", COMPRESSION_JPEG, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_YCBCR, 3, false},
      {"16-bit-strips", COMPRESSION_LZW, PLANARCONFIG_CONTIG, 16, PHOTOMETRIC_RGB, 3, false},
      {"16-bit-planar-tiles", COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_SEPARATE, 16, PHOTOMETRIC_RGB, 3, true},
      {"grey", COMPRESSION_PACKBITS, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_MINISBLACK, 1, false},
      {"grey-white-is-zero-tiles", COMPRESSION_NONE, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_MINISWHITE, 1, true},
      {"grey-16-bit", COMPRESSION_LZW, PLANARCONFIG_CONTIG, 16, PHOTOMETRIC_MINISBLACK, 1, false},
      {"palette", COMPRESSION_LZW, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_PALETTE, 1, true},
  };
  // Odd sides: partial tiles, strips and blocks at the right and bottom.
  const uint32_t w = 301, h = 203;
  for (const TiffLayout& l : layouts) {
    SCOPED_TRACE(l.name);
    const AnsiString path = Temp.File(std::string(l.name) + ".tif");
    WriteLayoutTiff(path, l, w, h);
    const Levels whole = LibtiffWhole(path);
    ASSERT_EQ(whole.rgb.size(), size_t(w) * h);
    // Shown at its size, at about a half, a quarter and a ninth.
    const struct {
      int wantW, wantH;
      uint32_t factor;
    } shows[] = {{301, 203, 1}, {150, 100, 2}, {75, 50, 4}, {33, 22, 8}};
    for (const auto& show : shows) {
      SCOPED_TRACE(show.factor);
      TPictureSize own;
      std::unique_ptr<TBitmap> shown(LoadTiffAsBitmap(path, PreviewMaxPixels, show.wantW, show.wantH, &own));
      EXPECT_EQ(own.width, w);
      EXPECT_EQ(own.height, h);
      const Levels reduced = Reduce(whole, show.factor);
      if (l.compression == COMPRESSION_JPEG && show.factor >= 4) {
        // libjpeg's scaled decoding filters each block of the JPEG data its
        // own way, near the average of its pixels (this picture's pattern
        // of a few pixels is its hardest case); misplaced or missing
        // pieces would be far off.
        double mean = 0;
        int largest = 0;
        Differences(OfBitmap(shown.get()), reduced, mean, largest);
        ASSERT_EQ(shown->Width(), int(reduced.w));
        ASSERT_EQ(shown->Height(), int(reduced.h));
        EXPECT_LE(mean, 6.0) << "largest " << largest;
        EXPECT_LE(largest, 64) << "mean " << mean;
        continue;
      }
      // Everything else is exact but for the rounding of 16-bit levels.
      std::string first;
      EXPECT_EQ(Differing(OfBitmap(shown.get()), reduced, 1, &first), 0) << first;
    }
  }
}

// The reading threads as a test sets them, and the piece hook, put back
// however the test ends.
struct ReadingThreadsSet {
  explicit ReadingThreadsSet(uint32_t n) { TiffReadingThreads() = n; }
  ~ReadingThreadsSet() {
    TiffReadingThreads() = 0;
    TiffPieceHook() = nullptr;
  }
};

// The 32-bit pixels of a bitmap, row by row.
std::vector<uint32_t> BitmapPixels(TBitmap* b) {
  std::vector<uint32_t> out;
  for (int y = 0; y < b->Height(); ++y) {
    const auto* row = static_cast<const uint32_t*>(b->ScanLine(y));
    out.insert(out.end(), row, row + b->Width());
  }
  return out;
}

TEST_F(PreviewTest, ReadingOnSeveralThreadsMakesTheOneThreadPicture) {
  // Every layout read straight from its pieces, with strips whose rows a
  // block of the reduced picture shares with the next strip (a strip of 1,
  // 3 or 5 rows) and with tiles of the least height.
  const TiffLayout layouts[] = {
      {"lzw-strips", COMPRESSION_LZW, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_RGB, 3, false},
      {"deflate-strips-of-5-rows", COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_RGB, 3, false, 5},
      {"lzw-tiles", COMPRESSION_LZW, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_RGB, 3, true},
      {"lzw-tiles-of-16-rows", COMPRESSION_LZW, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_RGB, 3, true, 16},
      {"planar-strips-of-3-rows", COMPRESSION_LZW, PLANARCONFIG_SEPARATE, 8, PHOTOMETRIC_RGB, 3, false, 3},
      {"planar-tiles", COMPRESSION_NONE, PLANARCONFIG_SEPARATE, 8, PHOTOMETRIC_RGB, 3, true},
      {"jpeg-strips", COMPRESSION_JPEG, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_YCBCR, 3, false},
      {"16-bit-strips-of-1-row", COMPRESSION_LZW, PLANARCONFIG_CONTIG, 16, PHOTOMETRIC_RGB, 3, false, 1},
      {"16-bit-planar-tiles", COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_SEPARATE, 16, PHOTOMETRIC_RGB, 3, true},
      {"grey", COMPRESSION_PACKBITS, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_MINISBLACK, 1, false},
      {"grey-white-is-zero-tiles", COMPRESSION_NONE, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_MINISWHITE, 1, true},
      {"grey-16-bit-strips-of-3-rows", COMPRESSION_LZW, PLANARCONFIG_CONTIG, 16, PHOTOMETRIC_MINISBLACK, 1, false, 3},
      {"palette", COMPRESSION_LZW, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_PALETTE, 1, true},
  };
  const uint32_t w = 301, h = 203;
  const struct {
    int wantW, wantH;
  } shows[] = {{301, 203}, {150, 100}, {75, 50}, {33, 22}};
  for (const TiffLayout& l : layouts) {
    SCOPED_TRACE(l.name);
    const AnsiString path = Temp.File(std::string("threads-") + l.name + ".tif");
    WriteLayoutTiff(path, l, w, h);
    for (const auto& show : shows) {
      SCOPED_TRACE(show.wantW);
      std::vector<uint32_t> one;
      int64_t oneWork = 0;
      {
        ReadingThreadsSet set(1);
        const int64_t before = DecodeWork().pixels;
        std::unique_ptr<TBitmap> b(LoadTiffAsBitmap(path, PreviewMaxPixels, show.wantW, show.wantH));
        oneWork = DecodeWork().pixels - before;
        one = BitmapPixels(b.get());
      }
      ASSERT_FALSE(one.empty());
      for (uint32_t threads : {2u, 3u, 4u}) {
        SCOPED_TRACE(threads);
        ReadingThreadsSet set(threads);
        // The first band waits until a second thread has come to one, so
        // that the bands are truly shared out (the bound only stops a hang
        // when one thread takes every group).
        std::mutex lock;
        std::condition_variable arrived;
        std::set<DWORD> readers;
        TiffPieceHook() = [&](uint32_t) {
          std::unique_lock<std::mutex> hold(lock);
          readers.insert(GetCurrentThreadId());
          arrived.notify_all();
          arrived.wait_for(hold, std::chrono::seconds(30), [&] { return readers.size() >= 2; });
        };
        const int64_t before = DecodeWork().pixels;
        std::unique_ptr<TBitmap> b(LoadTiffAsBitmap(path, PreviewMaxPixels, show.wantW, show.wantH));
        EXPECT_EQ(DecodeWork().pixels - before, oneWork) << "each piece decoded once";
        EXPECT_TRUE(BitmapPixels(b.get()) == one) << "the pixels of one thread's reading";
        // JPEG strips reduced go through libjpeg's own scaled decoding.
        if (l.compression != COMPRESSION_JPEG || show.wantW == int(w)) {
          EXPECT_GE(readers.size(), 2u) << "read on several threads";
        }
      }
    }
  }
}

TEST_F(PreviewTest, AFailingReadingThreadStopsTheOthers) {
  // Strips of one row, two a block: 200 groups for the four threads.
  const TiffLayout l{"failing", COMPRESSION_LZW, PLANARCONFIG_CONTIG, 8, PHOTOMETRIC_RGB, 3, false, 1};
  const AnsiString path = Temp.File("threads-failing.tif");
  WriteLayoutTiff(path, l, 64, 400);
  ReadingThreadsSet set(4);
  std::atomic<int> calls{0}, afterTheFailure{0};
  std::atomic<bool> failed{false};
  TiffPieceHook() = [&](uint32_t piece) {
    ++calls;
    if (failed) ++afterTheFailure;
    if (piece == 100 && !failed.exchange(true)) throw Exception("gestopt");
  };
  try {
    std::unique_ptr<TBitmap> b(LoadTiffAsBitmap(path, PreviewMaxPixels, 32, 200));
    ADD_FAILURE() << "the reading went on";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "gestopt");
  }
  // Each other thread may have started one band before it saw the failure.
  EXPECT_LE(afterTheFailure.load(), 3);
  EXPECT_LT(calls.load(), 400);
}

TEST_F(PreviewTest, EveryPngKindReducedIsTheWholePictureReduced) {
  std::string palette, alphas;
  for (uint32_t i = 0; i < 16; ++i) {
    for (uint32_t c = 0; c < 3; ++c) palette.push_back(char(ReducedLevel(i * 16, 5, c)));
    alphas.push_back(char(i * 17));
  }
  const uint32_t w = 203, h = 131;
  const struct {
    const char* name;
    uint8_t colour, depth;
    std::string palette, transparency;
  } kinds[] = {
      {"rgb", 2, 8, "", ""},
      {"rgb-16", 2, 16, "", ""},
      {"rgba", 6, 8, "", ""},
      {"grey-alpha", 4, 8, "", ""},
      {"grey-16", 0, 16, "", ""},
      {"grey-2", 0, 2, "", ""},
      {"palette-4", 3, 4, palette, alphas},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const uint32_t top = k.depth == 16 ? 65535 : (1u << k.depth) - 1;
    const std::string png = MakePng(
        w, h, k.colour, k.depth,
        [&](uint32_t x, uint32_t y, uint32_t c) {
          const uint32_t v = ReducedLevel(x, y, c);
          if (k.depth == 16) return v * 257 + x % 5;
          return k.depth == 8 ? v : v * top / 255;
        },
        k.palette, k.transparency);
    const AnsiString path = Temp.File(std::string(k.name) + ".png");
    TempFolder::WriteBytes(path, png);
    // The ground the transparent parts stand on.
    const TColor32 ground = 0xFF3070B0;
    TBitmap32 whole;
    LoadPreviewPicture(path, &whole, ground);
    ASSERT_EQ(whole.Width(), int(w));
    for (uint32_t factor : {2u, 4u}) {
      TBitmap32 reduced;
      TPreviewPictureInfo info;
      LoadPreviewPicture(path, &reduced, ground, int(w / factor), int(h / factor), &info);
      EXPECT_EQ(info.width, w);
      EXPECT_EQ(info.height, h);
      std::string first;
      EXPECT_EQ(Differing(OfBitmap32(reduced), Reduce(OfBitmap32(whole), factor), 2, &first), 0)
          << factor << " " << first;
    }
  }
}

// A scan saved as PNG beyond the limit (42 megapixels) shows reduced by
// half, and smaller where the pane shows it smaller; an interlaced one,
// whose rows come in passes over the picture, is refused as before.
TEST_F(PreviewTest, ALargePngShowsReduced) {
  const uint32_t w = 7000, h = 6000;
  const std::string png = MakePng(w, h, 2, 8, [](uint32_t x, uint32_t y, uint32_t c) {
    // Columns of two levels, rows of a third: every block of 2 averages
    // to the same level.
    return c == 0 ? (x % 2 ? 200u : 100u) : c == 1 ? (y % 2 ? 10u : 30u) : 77u;
  });
  TempFolder::WriteBytes(Temp.File("scan.png"), png);
  TBitmap32 shown;
  TPreviewPictureInfo info;
  LoadPreviewPicture(Temp.File("scan.png"), &shown, 0xFFFFFFFF, 0, 0, &info);
  EXPECT_EQ(shown.Width(), 3500);
  EXPECT_EQ(shown.Height(), 3000);
  EXPECT_EQ(info.width, w);
  EXPECT_EQ(shown.ScanLine(1234)[2345], 0xFF96144Du);
  LoadPreviewPicture(Temp.File("scan.png"), &shown, 0xFFFFFFFF, 700, 600, &info);
  EXPECT_EQ(shown.Width(), 875);
  EXPECT_EQ(shown.Height(), 750);
  EXPECT_EQ(shown.ScanLine(749)[874], 0xFF96144Du);

  // In the pane, fitted: shown, its own size in the caption.
  MaterialRows({"scan.png"});
  SelectMaterial(0);
  ShowMaterial();
  EXPECT_GT(Pane->Image()->Bitmap()->Width(), 0);
  EXPECT_NE(Pane->NaamLabel()->Caption().find("bxh 7000x6000 pixels"), std::string::npos)
      << Pane->NaamLabel()->Caption();

  std::string interlaced = png;
  interlaced[8 + 8 + 12] = 1;  // the header's interlace method
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(interlaced.data() + 12), 17));
  interlaced.replace(8 + 8 + 13, 4, Be32(crc));
  TempFolder::WriteBytes(Temp.File("interlaced.png"), interlaced);
  EXPECT_THROW(LoadPreviewPicture(Temp.File("interlaced.png"), &shown), EPictureTooLarge);
}

// A scan placed in a drawing (an office program keeps it as one stretched
// bitmap of plain pixels), beyond the 24 megapixels the system is asked to
// make whole: the playback reduces it to about the size it is drawn at.
// Each picture has four quarters of their own colours, each of columns in
// pairs of two colours (which every block of the reduction averages), drawn
// into the whole of a drawing of 1,000 units shown at 500 pixels.
TEST_F(PreviewTest, AScanPlacedInADrawingShowsReduced) {
  using namespace metafile_cases;
  struct Placed {
    const char* name;
    int w, h, bits;
    bool topDown;
  } const placed[] = {
      {"colour-bottom-up", 5120, 5000, 24, false},
      {"eight-colours-bottom-up", 5120, 5000, 8, false},
      {"black-and-white-top-down", 8192, 4096, 1, true},
  };
  // The two colours of the columns of each quarter (left top, right top,
  // left bottom, right bottom) as 0xRRGGBB, an 8-bit picture's table of
  // them; a 1-bit picture's table holds the paper and the ink.
  const uint32_t quarters[4][2] = {
      {0xF0E0C0, 0xD0C0A0}, {0x204060, 0x406080}, {0x808080, 0xA0A0A0}, {0x10E010, 0x30C030}};
  const uint32_t paper = 0xF0E8D8, ink = 0x203080;
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.name);
    const uint32_t stride = uint32_t((p.w * p.bits + 31) / 32 * 4);
    metafile_cases::Bytes dib = Words({40, uint32_t(p.w), uint32_t(p.topDown ? -p.h : p.h)});
    Put16(dib, 1);
    Put16(dib, uint16_t(p.bits));
    for (uint32_t v : {uint32_t(BI_RGB), stride * uint32_t(p.h), 0u, 0u, p.bits == 8 ? 8u : 0u, 0u}) Put32(dib, v);
    if (p.bits == 1) {
      Put32(dib, paper);
      Put32(dib, ink);
    }
    if (p.bits == 8)
      for (const auto& q : quarters) Put32(dib, q[0]), Put32(dib, q[1]);
    const size_t headerBytes = dib.size();
    dib.resize(headerBytes + size_t(stride) * p.h, 0);
    for (int m = 0; m < p.h; ++m) {
      // Memory row m is picture row y (0 the top).
      const int y = p.topDown ? m : p.h - 1 - m;
      uint8_t* row = &dib[headerBytes + size_t(m) * stride];
      for (int x = 0; x < p.w; ++x) {
        const int quarter = (y >= p.h / 2) * 2 + (x >= p.w / 2);
        if (p.bits == 24) {
          const uint32_t c = quarters[quarter][x % 2];
          row[x * 3] = uint8_t(c), row[x * 3 + 1] = uint8_t(c >> 8), row[x * 3 + 2] = uint8_t(c >> 16);
        } else if (p.bits == 8) {
          row[x] = uint8_t(quarter * 2 + x % 2);
        } else if (quarter == 3 ? true : quarter == 0 ? false : x % 2) {
          // Ink: the right bottom quarter, and every other column of two others.
          row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
      }
    }
    metafile_cases::Bytes emf = EmfFile({StretchDibits(dib, uint32_t(headerBytes), 0, 0, 1000, 1000, p.w, p.h)}, 1000);
    dib = {};
    TempFolder::WriteBytes(Temp.File("kaart.emf"), std::string(emf.begin(), emf.end()));
    emf = {};
    TBitmap32 shown;
    TPreviewPictureInfo info;
    LoadPreviewPicture(Temp.File("kaart.emf"), &shown, 0xFFFFFFFF, 500, 500, &info);
    ASSERT_EQ(shown.Width(), 500);
    ASSERT_EQ(shown.Height(), 500);
    EXPECT_EQ(info.leftOut, 0);
    auto average = [](uint32_t a, uint32_t b) {
      uint32_t out = 0;
      for (int s = 0; s < 24; s += 8) out |= (((a >> s & 0xFF) + (b >> s & 0xFF)) / 2) << s;
      return out;
    };
    // The middle of each quarter, well away from the edges between them.
    const POINT middles[4] = {{125, 125}, {375, 125}, {125, 375}, {375, 375}};
    for (int q = 0; q < 4; ++q) {
      const uint32_t want = p.bits > 1 ? average(quarters[q][0], quarters[q][1])
                            : q == 0     ? paper
                            : q == 3     ? ink
                                         : average(paper, ink);
      const TColor32 got = shown.ScanLine(middles[q].y)[middles[q].x];
      for (int s = 0; s < 24; s += 8)
        EXPECT_NEAR(int(got >> s & 0xFF), int(want >> s & 0xFF), 1) << "quarter " << q << std::hex << " " << got;
    }
  }
}

// A drawing of 4,000 x 3,000 units with lines one unit wide, fitted into a
// pane a tenth of its size: played at that size, every line keeps its
// pixels (a picture played whole and reduced would keep one line in ten).
TEST_F(PreviewTest, ThinLinesOfAFittedDrawingStay) {
  using namespace metafile_cases;
  std::vector<metafile_cases::Bytes> records = {Emr(EMR_CREATEPEN, Words({2, PS_SOLID, 1, 0, RGB(0, 0, 0)})),
                                                Emr(EMR_SELECTOBJECT, Words({2}))};
  // Horizontal lines at every 97 units, vertical ones at every 131.
  for (int y = 50; y < 3000; y += 97)
    records.push_back(
        Emr(EMR_POLYLINE16,
            Cat({Bounds(), Words({2}), Words({uint32_t(0) | uint32_t(y) << 16, uint32_t(3999) | uint32_t(y) << 16})})));
  for (int x = 50; x < 4000; x += 131)
    records.push_back(
        Emr(EMR_POLYLINE16, Cat({Bounds(), Words({2}), Words({uint32_t(x), uint32_t(x) | 2999u << 16})})));
  metafile_cases::Bytes emf = EmfFile(records, 4000);
  // A drawing 4,000 wide and 3,000 high: the header's bounds and frame.
  Set32(emf, 8 + 12, 2999);
  Set32(emf, 8 + 28, 3000 * 2540 / 96);
  TempFolder::WriteBytes(Temp.File("lijnen.emf"), std::string(emf.begin(), emf.end()));
  TBitmap32 shown;
  TPreviewPictureInfo info;
  LoadPreviewPicture(Temp.File("lijnen.emf"), &shown, 0xFFFFFFFF, 400, 400, &info);
  ASSERT_EQ(shown.Width(), 400);
  ASSERT_EQ(shown.Height(), 300);
  EXPECT_EQ(info.width, 4000);
  EXPECT_EQ(info.leftOut, 0);
  auto dark = [](TColor32 c) { return (c & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && ((c >> 16) & 0xFF) < 128; };
  // Down the middle column, every horizontal line has a dark pixel within
  // a pixel of where it falls; so has every vertical line along the middle row.
  for (int y = 50; y < 3000; y += 97) {
    const int at = y / 10;
    bool found = false;
    for (int d = -1; d <= 1; ++d)
      if (at + d >= 0 && at + d < 300) found = found || dark(shown.ScanLine(at + d)[205]);
    EXPECT_TRUE(found) << "the line at " << y;
  }
  for (int x = 50; x < 4000; x += 131) {
    const int at = x / 10;
    bool found = false;
    for (int d = -1; d <= 1; ++d)
      if (at + d >= 0 && at + d < 400) found = found || dark(shown.ScanLine(152)[at + d]);
    EXPECT_TRUE(found) << "the line at " << x;
  }
}

// Records the playback leaves out are counted and named in the caption,
// with the word that the drawing may be incomplete.
TEST_F(PreviewTest, TheCaptionNamesRecordsLeftOutOfADrawing) {
  using namespace metafile_cases;
  const metafile_cases::Bytes colourSpace = Emr(EMR_SETCOLORSPACE, Words({1}));
  const metafile_cases::Bytes escape = Emr(106, Words({0, 0}));  // an escape to the printer's driver
  metafile_cases::Bytes emf =
      EmfFile({colourSpace, colourSpace, escape, Emr(EMR_RECTANGLE, Words({10, 10, 90, 90}))}, 100);
  TempFolder::WriteBytes(Temp.File("tekening.emf"), std::string(emf.begin(), emf.end()));
  TBitmap32 shown;
  TPreviewPictureInfo info;
  LoadPreviewPicture(Temp.File("tekening.emf"), &shown, 0xFFFFFFFF, 400, 400, &info);
  EXPECT_EQ(info.leftOut, 3);
  EXPECT_EQ(info.leftOutKinds, "SETCOLORSPACE, EXTESCAPE");
  MaterialRows({"tekening.emf"});
  SelectMaterial(0);
  ShowMaterial();
  EXPECT_EQ(
      Pane->NaamLabel()->Caption().rfind(
          "  [3 onderdelen niet getekend (SETCOLORSPACE, EXTESCAPE), tekening mogelijk onvolledig] tekening.emf", 0),
      0u)
      << Pane->NaamLabel()->Caption();
}

// A scan fitted into the pane is held reduced. Zoomed in on, it is drawn
// again from the file at the size the zoom shows, and at 100 % from its
// own pixels: a one-pixel checkerboard reads as black and white, not as
// the grey of the reduced bitmap enlarged.
TEST_F(PreviewTest, ZoomingInOnAFittedScanDrawsItAgainAtTheSizeShown) {
  // Four times the view's width, a quarter of it high: fitted at 25 %,
  // above the least zoom.
  const uint32_t w = uint32_t(Pane->Image()->Width()) * 4, h = w / 4;
  ASSERT_GE(w, 400u);
  TempFolder::WriteBytes(Temp.File("ruit.png"),
                         MakePng(w, h, 0, 8, [](uint32_t x, uint32_t y, uint32_t) { return (x + y) % 2 ? 255u : 0u; }));
  MaterialRows({"ruit.png"});
  SelectMaterial(0);
  ShowMaterial();
  TBitmap32* shown = Pane->Image()->Bitmap();
  const int fittedWidth = shown->Width();
  ASSERT_GT(fittedWidth, 0);
  ASSERT_LE(fittedWidth * 2, int(w)) << "fitted: held reduced";
  const uint32_t grey = shown->ScanLine(7)[7] & 0xFFFFFF;
  EXPECT_NE(grey, 0u);
  EXPECT_NE(grey, 0xFFFFFFu);
  const AnsiString caption = Pane->NaamLabel()->Caption();

  // One step of "Zoom in": the scale the user reads goes up by 2 points of
  // the picture's own size, and the picture is drawn again for it.
  const double fitted = double(Pane->Image()->Scale()) * fittedWidth / w;
  Pane->TimerPlusTimer(Pane->TimerPlus());
  const float stepped = float(fitted + 0.02f);
  EXPECT_EQ(Pane->ScaleCombo()->Text(), IntToStr(RoundHalfEven(double(stepped) * 100)) + "%");
  EXPECT_NEAR(Pane->MaterialScale(), stepped, 1e-6);
  ASSERT_TRUE(WaitForPicture());
  EXPECT_GE(shown->Width(), int(std::ceil(w * stepped)));
  EXPECT_LT(shown->Width(), int(w));
  EXPECT_GT(shown->Width(), fittedWidth) << "more pixels than the fitted bitmap";
  EXPECT_NEAR(double(Pane->Image()->Scale()) * shown->Width() / w, stepped, 1e-4) << "the scale the user set stays";

  // 100 % typed in the scale box: the picture's own pixels.
  Pane->ScaleCombo()->SetText("100%");
  Pane->ScaleComboChange(Pane->ScaleCombo());
  ASSERT_TRUE(WaitForPicture());
  ASSERT_EQ(shown->Width(), int(w));
  ASSERT_EQ(shown->Height(), int(h));
  EXPECT_FLOAT_EQ(Pane->Image()->Scale(), 1.0f);
  EXPECT_EQ(Pane->ScaleCombo()->Text(), "100%");
  for (const POINT p : {POINT{0, 0}, POINT{1, 0}, POINT{LONG(w / 2), LONG(h / 3)}, POINT{LONG(w / 2 + 1), LONG(h / 3)},
                        POINT{LONG(w - 1), LONG(h - 1)}})
    EXPECT_EQ(shown->ScanLine(p.y)[p.x] & 0xFFFFFF, (p.x + p.y) % 2 ? 0xFFFFFFu : 0u) << p.x << "," << p.y;
  EXPECT_EQ(Pane->NaamLabel()->Caption(), caption) << "the same file, the same caption";
  EXPECT_EQ(Pane->Worker().Starts(), 1) << "the worker that drew it fitted drew it again";
  // Beyond 100 % there are no more pixels to ask for.
  Pane->TimerPlusTimer(Pane->TimerPlus());
  EXPECT_FALSE(Pane->PicturePending());
  EXPECT_EQ(Pane->ScaleCombo()->Text(), "102%");
}

}  // namespace kelnor_test
