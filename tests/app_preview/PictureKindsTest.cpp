// Real pictures of every kind the preview shows within its limits, made by
// make_picture_kinds.py before the program runs (under "kinds"): JPEGs in
// every colour form (grey; YCbCr at 4:2:0, 4:2:2, 4:4:0 and 4:4:4; RGB;
// CMYK; YCCK), baseline and progressive; TIFFs in one tile padded to the
// format's multiple of 16 and in tiles of several columns; an icon of three
// sizes. Each is shown through the preview's loader at its size with
// ImageMagick's pixels.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/PreviewPane.h"
#include "app/TiffReader.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"
#include "tests/common/MagickPixels.h"

using namespace kelnor;

namespace kelnor_test {

TEST(PictureKinds, EachKindIsShownAsImageMagickShowsIt) {
  std::ifstream in("kinds\\manifest.txt");
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string file, outcome;
    int width = 0, height = 0;
    if (!(words >> file >> outcome >> width >> height)) continue;
    SCOPED_TRACE(file);
    ++count;
    const std::string path = "kinds\\" + file;
    TBitmap32 shown;
    try {
      if (file.size() > 4 && file.compare(file.size() - 4, 4, ".tif") == 0) {
        std::unique_ptr<TBitmap> tiff(LoadTiffAsBitmap(path, PreviewMaxPixels));
        shown.Assign(tiff.get());
      } else {
        LoadPreviewPicture(path, &shown);
      }
    } catch (const Exception& e) {
      ADD_FAILURE() << "refused: " << e.Message();
      continue;
    }
    ASSERT_EQ(shown.Width(), width);
    ASSERT_EQ(shown.Height(), height);
    // JPEG: two builds of the codec, and ImageMagick's way from CMYK to
    // RGB, may round a level or two apart.
    const int tolerance = file.find(".jpg") != std::string::npos ? 2 : 0;
    EXPECT_EQ(kelnor::test::CompareWithMagick(
                  width, height, [&](int x, int y) { return uint32_t(shown.ScanLine(y)[x]); },
                  kelnor::test::ReadMagickPixels(path), tolerance),
              "");
  }
  EXPECT_GE(count, 19) << "the fixture script made no pictures";
}

}  // namespace kelnor_test
