// Seeded mutations of PNG files through the preview's picture loading (the
// file loaded by its extension into the view's bitmap, within the size
// limit) and through the codec itself, whose object must stay usable after
// a failed load. Each input ends in a picture or in a documented error,
// never in a crash, another exception or a slow load.
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>

#include "FuzzSupport.h"
#include "app/PreviewPane.h"
#include "app/TiffReader.h"
#include "framework/base/Stream.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"
#include "imaging/PngImage.h"
#include "tests/png/PngFixtures.h"
#include "tests/png/PngOperations.h"

using namespace kelnor;
using namespace pngtest;

namespace {

using Clock = std::chrono::steady_clock;
// A guard against runaway inputs, not a measure: the slowest of 1,200
// inputs takes 14 ms on a developer's machine, and the bound stands two
// thousand times above that, above any busy machine's slowness.
constexpr double kSlowSeconds = 30.0;

// The errors a PNG picture load documents: the codec's classes and the
// preview's size refusal.
bool Documented(const Exception& e) {
  static const TClass classes[] = {
      EPngError::StaticClass(),          EPNGOutMemory::StaticClass(),        EPngUnexpectedEnd::StaticClass(),
      EPngInvalidCRC::StaticClass(),     EPngInvalidIHDR::StaticClass(),      EPNGMissingMultipleIDAT::StaticClass(),
      EPNGZLIBError::StaticClass(),      EPNGInvalidPalette::StaticClass(),   EPNGInvalidFileHeader::StaticClass(),
      EPNGIHDRNotFirst::StaticClass(),   EPNGSizeExceeds::StaticClass(),      EPNGUnknownCriticalChunk::StaticClass(),
      EPNGUnknownCompression::StaticClass(), EPNGUnknownInterlace::StaticClass(), EPNGNoImageData::StaticClass(),
      EPNGHeaderNotPresent::StaticClass(), EPictureTooLarge::StaticClass()};
  for (TClass c : classes)
    if (e.ClassType() == c) return true;
  return false;
}

std::string TempPath(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + "kelnor_fuzz_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Makes every chunk CRC right again, so that damage reaches the decoder.
void RepairCrcs(Bytes& b) {
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t len = (uint32_t(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
    if (len > b.size() - at - 12) break;
    const uint32_t crc = uint32_t(crc32(0, b.data() + at + 4, uInt(len + 4)));
    for (int i = 0; i < 4; ++i) b[at + 8 + len + i] = uint8_t(crc >> (24 - 8 * i));
    at += 12 + len;
  }
}

Bytes MutatePng(std::mt19937& rng, Bytes b) {
  const int edits = 1 + int(rng() % 4);
  for (int i = 0; i < edits && b.size() > 8; ++i) {
    const size_t at = 8 + rng() % (b.size() - 8);
    switch (rng() % 7) {
      case 0: b[at] ^= uint8_t(1u << (rng() % 8)); break;
      case 1: b[at] = uint8_t(rng()); break;
      case 2: b[at] = rng() % 2 ? 0 : 0xFF; break;
      case 3: b.resize(at); break;  // truncated
      case 4: {                     // a slice repeated
        const size_t n = 1 + rng() % 16;
        Bytes slice(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + n)));
        b.insert(b.begin() + long(at), slice.begin(), slice.end());
        break;
      }
      case 5:  // width or height of the header, now and then a huge one
        if (b.size() >= 24 && rng() % 8 == 0) {
          const size_t field = 16 + 4 * (rng() % 2);
          const uint32_t values[] = {0, 1, 65535, 65536, 23170, 32768, uint32_t(rng()), 7 + rng() % 300};
          const uint32_t v = values[rng() % 8];
          for (int k = 0; k < 4; ++k) b[field + k] = uint8_t(v >> (24 - 8 * k));
        }
        break;
      default:  // depth or colour type of the header
        if (b.size() >= 26) b[24 + rng() % 2] = uint8_t(rng() % 20);
        break;
    }
  }
  if (rng() % 2) RepairCrcs(b);
  return b;
}

class FuzzPng : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!TPicture::FileFormatClass("png")) StartPng();
  }
};

}  // namespace

TEST_F(FuzzPng, MutatedFilesEndInAPictureOrADocumentedError) {
  const Bytes seeds[] = {MakePng(9, 7, 8, 6, 1), MakePng(20, 5, 4, 3, 0, {true, false, false, 2}),
                         MakePng(6, 6, 16, 2, 0, {false, true, true, 1}), MakePng(17, 3, 2, 0, 1),
                         MakePng(33, 2, 1, 0, 0), MakePng(5, 5, 16, 4, 0), MakePng(12, 12, 8, 0, 0, {true})};
  const std::string path = TempPath("fuzz.png");
  std::mt19937 rng(4242);
  int pictures = 0, refusals = 0;
  const int count = kelnor::fuzz::InputCount(1200);
  kelnor::fuzz::TInputWatch watch("png");
  for (int round = 0; round < count; ++round) {
    const Bytes& seed = seeds[rng() % (sizeof seeds / sizeof seeds[0])];
    const Bytes input = kelnor::fuzz::InputOf([&] { return MutatePng(rng, seed); });
    const auto start = Clock::now();
    watch.Begin(input);
    // As the preview loads it: by the file's extension into the view's bitmap.
    WriteFile(path, input);
    try {
      TBitmap32 view;
      LoadPreviewPicture(path, &view);
      ++pictures;
    } catch (const Exception& e) {
      if (Documented(e))
        ++refusals;
      else
        ADD_FAILURE() << "round " << round << ": " << e.ClassName() << ": " << e.Message();
    } catch (...) {
      ADD_FAILURE() << "round " << round << ": an exception of another kind";
    }
    // The codec's object after the same load, failed or not.
    try {
      TPNGObject png;
      bool failed = false;
      try {
        TMemoryStream s;
        s.Write(input.data(), int64_t(input.size()));
        s.SetPosition(0);
        png.LoadFromStream(&s);
      } catch (const Exception& e) {
        failed = true;
        if (!Documented(e)) ADD_FAILURE() << "round " << round << ": " << e.ClassName();
      }
      // Every object left by a failed load; a sample of the good ones.
      if (failed || round % 8 == 0) ExercisePng(png);
    } catch (...) {
      ADD_FAILURE() << "round " << round << ": an operation after the load raised something else";
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(seconds, kSlowSeconds) << "round " << round;
    const std::string problem = watch.End();
    if (!problem.empty()) ADD_FAILURE() << "round " << round << ": " << problem << " (input kept as " << watch.Keep(input) << ")";
  }
  if (kelnor::fuzz::LongRunCount() > 0)
    std::printf("png: %d inputs, %d pictures, %d refused, slowest %u ms\n", count, pictures, refusals,
                unsigned(watch.SlowestMs()));
  DeleteFileA(path.c_str());
  if (!kelnor::fuzz::Replay()) {
    EXPECT_GT(pictures, 0);
    EXPECT_GT(refusals, 0);
  }
}

// The cases of the hostile-input report as small fixtures: a flipped bit
// in the compressed data with every CRC valid, an invalid header followed
// by pixel access, and a tiny file that declares a huge picture.
TEST_F(FuzzPng, ReportedCases) {
  const std::string path = TempPath("case.png");
  Bytes stored = Signature();
  AddChunk(stored, "IHDR", Ihdr(23, 37, 8, 0, 0));
  Bytes z = Deflate(RawData(23, 37, 8, 0, 0), 0);
  z[z.size() / 2] ^= 0x04;
  AddChunk(stored, "IDAT", z);
  AddChunk(stored, "IEND", {});
  WriteFile(path, stored);
  TBitmap32 view;
  EXPECT_THROW(LoadPreviewPicture(path, &view), EPNGZLIBError);

  Bytes rgb4 = Signature();
  AddChunk(rgb4, "IHDR", Ihdr(4, 4, 4, 2, 0));
  AddChunk(rgb4, "IDAT", Deflate(Bytes(4 * 9, 0)));
  AddChunk(rgb4, "IEND", {});
  TPNGObject png;
  TMemoryStream s;
  s.Write(rgb4.data(), int64_t(rgb4.size()));
  s.SetPosition(0);
  EXPECT_THROW(png.LoadFromStream(&s), EPngInvalidIHDR);
  EXPECT_THROW(png.ReadPixel(0, 0), EPNGHeaderNotPresent);

  Bytes huge = Signature();
  AddChunk(huge, "IHDR", Ihdr(32768, 16384, 1, 0, 0));
  AddChunk(huge, "IDAT", Deflate(Bytes(2, 0)));
  AddChunk(huge, "IEND", {});
  EXPECT_LE(huge.size(), 70u);
  WriteFile(path, huge);
  EXPECT_THROW(LoadPreviewPicture(path, &view), EPictureTooLarge);
  DeleteFileA(path.c_str());
}
