// TIFFs stored in each of the eight orientations: the preview shows them
// upright, pixel for pixel as ImageMagick turns them (-auto-orient), also
// when it reduces a picture while decoding it. The files and ImageMagick's
// pixels are made by make_oriented_tiffs.sh before the program runs.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "PreviewFixture.h"
#include "app/TiffReader.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

const std::string kOrientedFolder = "oriented\\";

// ImageMagick's picture: its size and its pixels as 0xRRGGBB.
struct MagickPixels {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
};

MagickPixels ReadMagick(const std::string& file, const std::string& kind) {
  MagickPixels p;
  std::ifstream size(kOrientedFolder + file + "." + kind + ".size");
  size >> p.width >> p.height;
  std::ifstream data(kOrientedFolder + file + "." + kind + ".rgb", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(data)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i + 2 < bytes.size(); i += 3)
    p.rgb.push_back(uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]));
  return p;
}

// Empty when the pixels (0xRRGGBB in the low bytes, row by row) are
// ImageMagick's within tolerance in each channel.
std::string CompareWithMagick(int width, int height, const std::function<uint32_t(int, int)>& pixel,
                              const MagickPixels& want, int tolerance) {
  if (want.width == 0 || want.rgb.size() != size_t(want.width) * want.height) return "ImageMagick's pixels are missing";
  if (width != want.width || height != want.height)
    return "shown " + std::to_string(width) + "x" + std::to_string(height) + ", upright " + std::to_string(want.width) +
           "x" + std::to_string(want.height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t got = pixel(x, y) & 0xFFFFFF, expected = want.rgb[size_t(y) * width + x];
      for (int s = 0; s < 24; s += 8)
        if (std::abs(int((got >> s) & 0xFF) - int((expected >> s) & 0xFF)) > tolerance) {
          char text[96];
          std::snprintf(text, sizeof text, "pixel (%d,%d) is %06X, ImageMagick's %06X", x, y, unsigned(got),
                        unsigned(expected));
          return text;
        }
    }
  return "";
}

TEST_F(PreviewTest, TiffsInEveryOrientationStandUpright) {
  std::vector<std::string> names;
  for (int o = 1; o <= 8; ++o) names.push_back("base-" + std::to_string(o) + ".tif");
  // The rows name the fixtures where the program finds them.
  S.ShownNameList->Clear();
  S.ShownPathList->Clear();
  C.ListBoxDocs->Items()->Clear();
  for (const auto& n : names) {
    S.ShownNameList->Add(n + " ");
    S.ShownPathList->Add(ExpandFileName(kOrientedFolder + n));
    C.ListBoxDocs->Items()->Add(n);
  }
  for (int o = 1; o <= 8; ++o) {
    const std::string& name = names[size_t(o - 1)];
    SCOPED_TRACE(name);
    SelectMaterial(o - 1);
    Pane->ShowImage();
    ASSERT_EQ(Pane->Kind(), TPreviewKind::Image) << WideToAnsi(Pane->NaamLabel()->WideCaption());
    TBitmap32* shown = Pane->Image()->Bitmap();
    auto pixel = [&](int x, int y) { return uint32_t(shown->ScanLine(y)[x]); };
    const MagickPixels upright = ReadMagick(name, "upright"), stored = ReadMagick(name, "stored");
    EXPECT_EQ(CompareWithMagick(shown->Width(), shown->Height(), pixel, upright, 0), "");
    // The fixture itself: from 2 on the stored picture is not the upright one.
    if (o > 1) {
      EXPECT_NE(stored.rgb, upright.rgb) << "the file holds no turned picture";
    }
  }
}

// A picture beyond the preview's limit is reduced while it is read, and
// turned upright all the same.
TEST_F(PreviewTest, ReducedTiffsInEveryOrientationStandUpright) {
  for (int o = 1; o <= 8; ++o) {
    const std::string name = "big-" + std::to_string(o) + ".tif";
    SCOPED_TRACE(name);
    std::unique_ptr<TBitmap> shown;
    ASSERT_NO_THROW(shown.reset(LoadTiffAsBitmap(kOrientedFolder + name, 12)));
    auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(shown->ScanLine(y))[x]; };
    // Averages of the same blocks, rounded either way.
    EXPECT_EQ(CompareWithMagick(shown->Width(), shown->Height(), pixel, ReadMagick(name, "half"), 1), "");
  }
}

}  // namespace
}  // namespace kelnor_test
