// TIFFs stored in each of the eight orientations: the preview shows them
// upright, pixel for pixel as ImageMagick turns them (-auto-orient), also
// when it reduces a picture while decoding it, strip by strip or row of
// tiles by row of tiles; a damaged strip or tile leaves only its own area
// blank. The files and ImageMagick's pixels are made by
// make_oriented_tiffs.sh before the program runs.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "PreviewFixture.h"
#include "app/TiffReader.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"
#include "tests/common/MagickPixels.h"

using namespace kelnor;
using kelnor::test::CompareWithMagick;
using kelnor::test::MagickPixels;
using kelnor::test::ReadMagickPixels;

namespace kelnor_test {
namespace {

const std::string kOrientedFolder = "oriented\\";

MagickPixels ReadMagick(const std::string& file, const std::string& kind) {
  return ReadMagickPixels(kOrientedFolder + file + "." + kind);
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
    ShowMaterial();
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

// Pictures of many strips of three rows and of tiles of 16 x 16, whole and
// beyond a limit that halves or quarters them: every strip and row of
// tiles lands where it belongs, in each of the eight orientations.
TEST_F(PreviewTest, TiffsInStripsAndTilesStandUprightWholeAndReduced) {
  struct Scale {
    const char* kind;
    int64_t maxPixels;
  } scales[] = {{"upright", 0}, {"half", 20 * 18}, {"quarter", 10 * 9}};
  for (const char* pieces : {"strips", "tiles"})
    for (int o = 1; o <= 8; ++o)
      for (const Scale& scale : scales) {
        const std::string name = std::string(pieces) + "-" + std::to_string(o) + ".tif";
        SCOPED_TRACE(name + " " + scale.kind);
        std::unique_ptr<TBitmap> shown;
        ASSERT_NO_THROW(shown.reset(LoadTiffAsBitmap(kOrientedFolder + name, scale.maxPixels)));
        auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(shown->ScanLine(y))[x]; };
        EXPECT_EQ(CompareWithMagick(shown->Width(), shown->Height(), pixel, ReadMagick(name, scale.kind), 1), "");
      }
}

// A damaged tile or strip leaves its own area blank and nothing else: not
// the rest of its row of tiles, and no copy of the piece before it. The
// reference is ImageMagick's reading of the undamaged picture, blank where
// the pieces are damaged, reduced as the reader reduces (each pixel the
// average of its block, rounded down).
TEST_F(PreviewTest, ADamagedTiffPieceLeavesOnlyItsOwnAreaBlank) {
  struct Area {
    int left, top, right, bottom;  // right and bottom excluded
  };
  struct Case {
    const char* file;
    std::vector<Area> damaged;
  } cases[] = {
      // The first tile of the second row, the middle one of the (cut) third.
      {"damaged-tiles.tif", {{0, 16, 16, 32}, {16, 32, 32, 36}}},
      // The first strip and the sixth.
      {"damaged-strips.tif", {{0, 0, 40, 3}, {0, 15, 40, 18}}},
  };
  const MagickPixels whole = ReadMagick("pieces.png", "upright");
  ASSERT_EQ(whole.width, 40);
  ASSERT_EQ(whole.height, 36);
  for (const Case& c : cases) {
    auto blankOrMagick = [&](int x, int y) {
      for (const Area& a : c.damaged)
        if (x >= a.left && x < a.right && y >= a.top && y < a.bottom) return 0u;
      return whole.rgb[size_t(y) * whole.width + x];
    };
    for (int factor : {1, 2, 4}) {
      SCOPED_TRACE(std::string(c.file) + " reduced by " + std::to_string(factor));
      MagickPixels want;
      want.width = whole.width / factor;
      want.height = whole.height / factor;
      for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
          uint32_t sum[3] = {};
          for (int dy = 0; dy < factor; ++dy)
            for (int dx = 0; dx < factor; ++dx)
              for (int k = 0; k < 3; ++k) sum[k] += (blankOrMagick(x * factor + dx, y * factor + dy) >> (8 * k)) & 0xFF;
          uint32_t v = 0;
          for (int k = 0; k < 3; ++k) v |= sum[k] / uint32_t(factor * factor) << (8 * k);
          want.rgb.push_back(v);
        }
      std::unique_ptr<TBitmap> shown;
      const int64_t limit = factor == 1 ? 0 : int64_t(want.width) * want.height;
      ASSERT_NO_THROW(shown.reset(LoadTiffAsBitmap(kOrientedFolder + c.file, limit)));
      auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(shown->ScanLine(y))[x]; };
      EXPECT_EQ(CompareWithMagick(shown->Width(), shown->Height(), pixel, want, 0), "");
    }
  }
}

}  // namespace
}  // namespace kelnor_test
