// Pictures whose headers declare more than their files hold, made by
// make_hostile_headers.py before the program runs (under "hostile"): icons
// with a PNG or a bitmap image of 1 to 65,535 pixels a side, TIFFs whose
// tiles or strips are wider or taller than the picture, progressive JPEGs
// that need a reduced decode or more than the preview holds. Each goes
// through the preview's loader: refused as too large (naming its size),
// refused as a file that cannot be shown, or shown at its size with
// ImageMagick's pixels; and the process never had more memory in use than
// the pictures within the limit need. This program piece runs these alone,
// so that its peak is theirs.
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
      list.push_back(e);
    }
  }
  return list;
}

std::string TooLarge(int64_t w, int64_t h) {
  return "afbeelding te groot voor de viewer (" + std::to_string(w) + " x " + std::to_string(h) +
         " pixels, de grens is 40 megapixels)";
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

TEST(HostileHeaders, EveryDeclaredSizeIsCheckedBeforeMemoryIsTaken) {
  const std::vector<Expected> files = ReadManifest();
  ASSERT_GE(files.size(), 30u) << "the fixture script made no files";
  int compared = 0;
  for (const Expected& e : files) {
    SCOPED_TRACE(e.file);
    Outcome got;
    Load(kFolder + e.file, got);
    ASSERT_EQ(got.kind, e.outcome) << got.message;
    if (e.outcome == "too-large") {
      EXPECT_EQ(got.message, TooLarge(e.width, e.height));
    } else if (e.outcome == "refused") {
      EXPECT_EQ(got.message.find("afbeelding te groot"), std::string::npos) << got.message;
    } else {
      EXPECT_EQ(got.picture.Width(), e.width);
      EXPECT_EQ(got.picture.Height(), e.height);
      const MagickPixels want = ReadMagickPixels(kFolder + e.file);
      if (want.width > 0) {
        auto pixel = [&](int x, int y) { return uint32_t(got.picture.ScanLine(y)[x]); };
        // JPEG: two builds of the codec may round a level apart.
        const int tolerance = e.file.find(".jpg") != std::string::npos ? 2 : 0;
        EXPECT_EQ(CompareWithMagick(got.picture.Width(), got.picture.Height(), pixel, want, tolerance), "");
        ++compared;
      }
    }
  }
  EXPECT_GE(compared, 10) << "ImageMagick's pixels are missing";
  // The largest pictures shown take a few hundred megabytes (an icon of
  // 3,000 x 2,000 that the system decodes, a progressive JPEG of 9,000 x
  // 6,000 whose 162 MB of coefficients the codec holds); any file that
  // took memory by its declared size would take gigabytes.
  const size_t peak = kelnor::test::PeakWorkingSet();
  std::printf("peak working set: %zu MB\n", peak >> 20);
  EXPECT_LT(peak, size_t(1) << 30);
}

}  // namespace kelnor_test
