// Pictures whose headers declare more than their files hold, made by
// make_hostile_headers.py before the program runs (under "hostile"): icons
// with a PNG or a bitmap image of 1 to 65,535 pixels a side, or whose
// largest image the preview does not show; TIFFs whose tiles or strips are
// wider or taller than the picture, one padded to the format's multiple of
// 16, one of 16 bytes a pixel in one tile at the limit; progressive JPEGs
// that need a reduced decode or more than the codec holds, one that
// repeats a scan 20,000 times, and ones whose data (Huffman- or
// arithmetic-coded) is too short for the blocks they declare; metafiles
// whose records declare more than they hold (they ended the program), or
// ask for a thousand fills of a picture of 36 megapixels, and one of 20,000
// shapes that shows; blank pages of vast sides, one whose LZW strips its
// file cannot hold, and faxes, deflated and JPEG pages it can, refused for
// the pixels they would decode, or shown reduced from some rows of each
// block where their strips are thin enough.
// Each goes through the preview's loader:
// refused as too large (naming its size, and the memory it would need
// where that is the reason), refused as a file that cannot be shown, or
// shown at its size with ImageMagick's pixels (or the maker's, of a part of
// a large one); each with no more work than the picture shown takes (the
// decoders count it); and the process never had more memory in use than
// the pictures within the limit need. This program
// piece runs these alone, so that its peak is theirs.
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/PreviewPane.h"
#include "app/TiffReader.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"
#include "tests/common/MagickPixels.h"
#include "tests/common/PeakMemory.h"

using namespace kelnor;
using kelnor::test::CompareWithMagick;
using kelnor::test::MagickPixels;
using kelnor::test::ReadMagickPixels;

namespace kelnor_test {
namespace {

const std::string kFolder = "hostile\\";

struct Expected {
  std::string file, outcome;
  int64_t width = 0, height = 0;
  // Of a picture refused for the memory its decoding needs: that and the
  // decoder's bound, in MB ("megapixels" in unit: the pixels it would
  // decode and the bound on them).
  int64_t needMb = 0, limitMb = 0;
  std::string unit = "MB";
  // Of a picture shown reduced while it decodes: its declared sides.
  int64_t declaredWidth = 0, declaredHeight = 0;
};

std::vector<Expected> ReadManifest() {
  std::vector<Expected> list;
  std::ifstream in(kFolder + "manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Expected e;
    if (words >> e.file >> e.outcome) {
      words >> e.width >> e.height;
      if (e.outcome == "shown")
        words >> e.declaredWidth >> e.declaredHeight;
      else
        words >> e.needMb >> e.limitMb >> e.unit;
      list.push_back(e);
    }
  }
  return list;
}

std::string TooLarge(const Expected& e) {
  const std::string size =
      "afbeelding te groot voor de viewer (" + std::to_string(e.width) + " x " + std::to_string(e.height) + " pixels";
  if (e.needMb == 0) return size + ", de grens is 40 megapixels)";
  if (e.unit == "megapixels")
    return size + "; het decoderen vraagt " + std::to_string(e.needMb) + " megapixels, de grens is " +
           std::to_string(e.limitMb) + " megapixels)";
  return size + "; het decoderen vraagt " + std::to_string(e.needMb) + " MB geheugen, de grens is " +
         std::to_string(e.limitMb) + " MB)";
}

// Where ImageMagick's (or the maker's) pixels of a large picture start:
// they cover a part of it only.
POINT CropOf(const std::string& base) {
  POINT at{0, 0};
  std::ifstream crop(base + ".crop");
  crop >> at.x >> at.y;
  return at;
}

// A guard against a runaway only: a decode that hangs or loops ends the
// test here instead of at the suite's time-out. Ten times the slowest file
// on a machine two to three times slower than a developer's with the whole
// suite beside it: the near-blank deflated page of 40,000 square takes
// 4.7 s of processor time at rest here (the TIFF of 39.6 megapixels of 16
// bytes each took 11.3 s so, where it takes 1 s at rest), so some 15 s
// there. The bounds themselves are checked by counting the decoders' work,
// below; the time each file takes is bench_hostile_pictures' figure.
// Counted in the processor time of the thread that decodes.
constexpr uint64_t kRunawayMilliseconds = 200000;

uint64_t ThreadMilliseconds() {
  FILETIME created, exited, kernel, user;
  if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  auto ms = [](const FILETIME& t) { return ((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000; };
  return ms(kernel) + ms(user);
}

// What the loader made of a file: "shown", "too-large" or "refused", and
// the picture or the message.
struct Outcome {
  std::string kind, message;
  TBitmap32 picture;
};

void Load(const std::string& path, Outcome& out) {
  try {
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".tif") == 0) {
      std::unique_ptr<TBitmap> tiff(LoadTiffAsBitmap(path, PreviewMaxPixels));
      out.picture.Assign(tiff.get());
    } else {
      LoadPreviewPicture(path, &out.picture);
    }
    out.kind = "shown";
  } catch (const EPictureTooLarge& e) {
    out.kind = "too-large";
    out.message = e.Message();
  } catch (const Exception& e) {
    out.kind = "refused";
    out.message = e.Message();
  }
}

}  // namespace

// In three parts side by side, each every third file of the set.
constexpr size_t kHostileParts = 3;
class HostileHeaders : public ::testing::TestWithParam<int> {};

TEST_P(HostileHeaders, EveryDeclaredSizeIsCheckedBeforeMemoryIsTaken) {
  const std::vector<Expected> files = ReadManifest();
  ASSERT_GE(files.size(), 30u) << "the fixture script made no files";
  int compared = 0;
  for (size_t index = 0; index < files.size(); ++index) {
    if (index % kHostileParts != size_t(GetParam())) continue;
    const Expected& e = files[index];
    SCOPED_TRACE(e.file);
    Outcome got;
    const uint64_t startCpu = ThreadMilliseconds();
    const TDecodeWork before = DecodeWork();
    Load(kFolder + e.file, got);
    const TDecodeWork& after = DecodeWork();
    const int64_t pixels = after.pixels - before.pixels, scans = after.scans - before.scans,
                  painted = after.painted - before.painted;
    const uint64_t took = ThreadMilliseconds() - startCpu;
    std::printf("%s: %s, %lld pixels decoded, %lld scans, %lld painted (%llu ms of processor time)\n",
                e.file.c_str(), got.kind.c_str(), static_cast<long long>(pixels), static_cast<long long>(scans),
                static_cast<long long>(painted), static_cast<unsigned long long>(took));
    EXPECT_LT(took, kRunawayMilliseconds);
    ASSERT_EQ(got.kind, e.outcome) << got.message;
    // The work is bounded by what is shown, never by what the file
    // declares: no decoder puts out more pixels than the picture shown, or
    // than its stored pixels once each where it is reduced while it decodes
    // (a file refused puts out none: it is refused before, or while its
    // scans are read), no JPEG decoder reads more scans than the most a real
    // encoder writes (and the one too many it refuses), and a metafile's
    // playback (twice, on two grounds, for its transparent parts) paints at
    // most its budget for the picture, or for the largest picture shown
    // where it is refused.
    const int64_t shown = e.outcome == "shown" ? e.width * e.height : 0;
    EXPECT_LE(pixels, e.declaredWidth ? e.declaredWidth * e.declaredHeight : shown);
    // A TIFF decodes no more than the preview's bound on its pixels,
    // whatever its sides (refused beyond it before a strip is decoded).
    if (e.file.find(".tif") != std::string::npos) {
      EXPECT_LE(pixels, TiffMaxDecodedPixels);
    }
    EXPECT_LE(scans, JpegMaxScans + 1);
    EXPECT_LE(painted, 2 * std::max(kMetafileMinBudget, kMetafileOverdraw * (shown ? shown : PreviewMaxPixels)));
    if (e.outcome == "too-large") {
      EXPECT_EQ(got.message, TooLarge(e));
    } else if (e.outcome == "refused") {
      EXPECT_EQ(got.message.find("afbeelding te groot"), std::string::npos) << got.message;
    } else {
      EXPECT_EQ(got.picture.Width(), e.width);
      EXPECT_EQ(got.picture.Height(), e.height);
      const MagickPixels want = ReadMagickPixels(kFolder + e.file);
      if (want.width > 0) {
        const POINT at = CropOf(kFolder + e.file);
        auto pixel = [&](int x, int y) { return uint32_t(got.picture.ScanLine(y + at.y)[x + at.x]); };
        // JPEG: two builds of the codec may round a level apart.
        const int tolerance = e.file.find(".jpg") != std::string::npos ? 2 : 0;
        const bool part = at.x != 0 || at.y != 0;
        EXPECT_EQ(CompareWithMagick(part ? want.width : got.picture.Width(), part ? want.height : got.picture.Height(),
                                    pixel, want, tolerance),
                  "");
        ++compared;
      }
    }
  }
  EXPECT_GE(compared, 10 / int(kHostileParts)) << "ImageMagick's pixels are missing";
  // The largest pictures shown take up to some 800 MB (a TIFF of 39.6
  // megapixels of 16 bytes each in one tile: libtiff's 634 MB tile as
  // stored and the picture; a progressive CMYK JPEG of as many pixels whose
  // 303 MB of coefficients the codec holds beside the picture); any file
  // that took memory by its declared size would take gigabytes.
  const size_t peak = kelnor::test::PeakWorkingSet();
  std::printf("peak working set: %zu MB\n", peak >> 20);
  EXPECT_LT(peak, size_t(1) << 30);
}

INSTANTIATE_TEST_SUITE_P(Part, HostileHeaders, ::testing::Values(0, 1, 2));

}  // namespace kelnor_test
