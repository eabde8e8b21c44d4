// Seeded mutations of small TIFF files (written here by libtiff: strips and
// tiles, every common codec, palette, grey, bilevel, planes apart, 16-bit
// samples) through the preview's reader with its pixel limit. Each input
// ends in a picture or in the reader's documented errors ("Unable to ..."
// and the Dutch size refusal), within its time and memory.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <memory>

#include "FuzzSupport.h"
#include "app/TiffReader.h"
#include "framework/graphics/Graphics.h"

using namespace kelnor;
using namespace kelnor::fuzz;

namespace {

// The process id in the name keeps two runs at the same time from writing over each other's file.
// GetTempPathA ends its result with a backslash, so the name follows it directly.
std::string TempTiffPath(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + "kelnor_fuzz_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

// A file that cannot be opened gives an empty result instead of an error; the size check on the
// seeds catches that.
Bytes ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

struct TTiffSeed {
  uint32_t width, height;
  uint16_t samples, bits, photometric, compression, planar;
  uint32_t tile;  // 0: strips of two rows
};

// A small picture of the given layout, as libtiff writes it.
Bytes WriteSeed(const TTiffSeed& s, const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // The empty result makes the test stop at its size check, before any mutation.
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
  if (s.photometric == PHOTOMETRIC_PALETTE) {
    // A palette holds two to the power of bits entries per colour: 16 for the 4-bit layout. The
    // last entry, 15, gives 60000, 20535 and 15000, so the ramps stay within 16 bits.
    std::vector<uint16_t> r(size_t(1) << s.bits), g(r.size()), b(r.size());
    for (size_t i = 0; i < r.size(); ++i) {
      r[i] = uint16_t(i * 4000);
      g[i] = uint16_t(65535 - i * 3000);
      b[i] = uint16_t(i * 1000);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  // The quality is a setting of the JPEG codec, which libtiff knows only once the compression has
  // been set, hence its place after that call.
  if (s.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 75);
  // Planes apart need a full pass over the picture for each sample; interleaved samples need one
  // pass. The 8 by 6 layout with three 16-bit samples is written as three planes with rows of 16
  // bytes.
  const uint16_t planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
  const uint16_t perPlane = s.planar == PLANARCONFIG_SEPARATE ? 1 : s.samples;
  if (s.tile) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, s.tile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, s.tile);
    // The tile size is known only after both tile tags are set. For the 40 by 24 layout it is 16 *
    // 16 * 3 = 768 bytes, in three columns and two rows; tiles over the edge are still passed
    // whole.
    std::vector<uint8_t> buf(size_t(TIFFTileSize(tif)));
    for (uint16_t p = 0; p < planes; ++p)
      for (uint32_t y = 0; y < s.height; y += s.tile)
        for (uint32_t x = 0; x < s.width; x += s.tile) {
          for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(x * 7 + y * 3 + i + p * 50);
          TIFFWriteTile(tif, buf.data(), x, y, 0, p);
        }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2u);
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)) + 8);
    (void)perPlane;
    for (uint16_t p = 0; p < planes; ++p)
      for (uint32_t y = 0; y < s.height; ++y) {
        for (size_t i = 0; i < line.size(); ++i) line[i] = uint8_t(i * 5 + y * 11 + p * 40);
        TIFFWriteScanline(tif, line.data(), y, p);
      }
  }
  // Closing writes out the last strip and the directory, so the file can be read back only after
  // this.
  TIFFClose(tif);
  return ReadFileBytes(path);
}

// The class is compared exactly, not by dynamic_cast: every exception here derives from Exception,
// so a cast would let any of them pass as documented.
bool TiffDocumented(const Exception& e) {
  return e.ClassType() == Exception::StaticClass() || e.ClassType() == EPictureTooLarge::StaticClass();
}

}  // namespace

TEST(FuzzTiff, MutatedFilesEndInAPictureOrTheReadersError) {
  // Damaged input would otherwise make libtiff print messages throughout the run. The handlers are
  // global to the process.
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  const std::string path = TempTiffPath("fuzz.tif");
  const TTiffSeed layouts[] = {
      {16, 12, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, 0},
      {9, 7, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, PLANARCONFIG_CONTIG, 0},
      {13, 5, 1, 4, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS, PLANARCONFIG_CONTIG, 0},
      {40, 24, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, PLANARCONFIG_CONTIG, 16},
      {8, 6, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_SEPARATE, 0},
      {33, 9, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, PLANARCONFIG_CONTIG, 0},
      {16, 16, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_JPEG, PLANARCONFIG_CONTIG, 0},
      {10, 4, 4, 8, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW, PLANARCONFIG_CONTIG, 0},
      {6, 6, 2, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, 0},
  };
  std::vector<Bytes> seeds;
  for (const TTiffSeed& s : layouts) {
    Bytes b = WriteSeed(s, path);
    ASSERT_GT(b.size(), 8u);
    seeds.push_back(std::move(b));
  }
  // The tags' numbers and the header's: width, length, samples, strips and
  // tiles, in both byte orders.
  const std::vector<std::string> tokens = {std::string("\x00\x01\x04\x00\x01\x00\x00\x00", 8),
                                           std::string("\x15\x01\x03\x00\x01\x00\x00\x00", 8),
                                           std::string("\x16\x01\x04\x00\x01\x00\x00\x00", 8),
                                           std::string("\x42\x01\x04\x00\x01\x00\x00\x00", 8), "II*\0", "MM\0*"};
  TMutator mutate(seeds, tokens, false, 8086);
  TInputWatch watch("tiff");
  TTally tally;
  const int count = InputCount(500);
  TFailures fail(watch);
  for (int n = 0; n < count && !fail.Enough(); ++n) {
    // The nine seeds go first, unmutated, and mutations follow from the tenth turn on.
    const Bytes input = InputOf([&] { return n < int(seeds.size()) ? seeds[size_t(n)] : mutate.Next(); });
    // The reader takes a path, so the input goes to disk first, before the watch starts timing.
    WriteBytes(path, input);
    watch.Begin(input);
    ++tally.inputs;
    try {
      std::unique_ptr<TBitmap> picture(LoadTiffAsBitmap(path, PreviewMaxPixels));
      // Widened before multiplying: 65536 by 65536 would not fit in 32 bits and could slip under
      // the limit. A null picture fails here too.
      if (!picture || int64_t(picture->Width()) * picture->Height() > PreviewMaxPixels)
        fail(input, "a picture beyond the limit");
      ++tally.accepted;
    } catch (const Exception& e) {
      ++tally.refused;
      if (!TiffDocumented(e)) fail(input, std::string("undocumented ") + e.ClassName() + ": " + e.Message());
    } catch (const std::exception& e) {
      fail(input, std::string("C++ exception: ") + e.what());
    }
    const std::string problem = watch.End();
    if (!problem.empty()) fail(input, problem);
  }
  DeleteFileA(path.c_str());
  tally.Print("tiff", watch.SlowestMs());
  // A replayed input ends only one way, so the totals are checked only in a normal run.
  if (!Replay()) {
    EXPECT_GE(tally.accepted, int(seeds.size()));
  }
  if (!Replay()) {
    EXPECT_GT(tally.refused, 0);
  }
}
