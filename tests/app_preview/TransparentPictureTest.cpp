// Pictures with transparent parts of their own (PNG with alpha or with a
// transparent colour) preview those parts as the view's white ground, as
// icons do, and not black; the bitmap's own assignment stays as it was for
// its other callers.
#include <string>
#include <vector>

#include "PreviewFixture.h"
#include "imaging/Bitmap32.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/png/PngFixtures.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

// A PNG written with zlib alone, one row of pixels per row given, every
// row unfiltered.
void WriteSeeThroughPng(const std::string& path, int w, int h, int depth, int ct,
                        const std::vector<std::pair<std::string, pngtest::Bytes>>& chunks, const pngtest::Bytes& rows) {
  pngtest::Bytes f = pngtest::Signature();
  pngtest::AddChunk(f, "IHDR", pngtest::Ihdr(uint32_t(w), uint32_t(h), depth, ct, 0));
  for (const auto& [type, data] : chunks) pngtest::AddChunk(f, type, data);
  const size_t rowBytes = rows.size() / size_t(h);
  pngtest::Bytes raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rows.begin() + ptrdiff_t(y * rowBytes), rows.begin() + ptrdiff_t((y + 1) * rowBytes));
  }
  pngtest::AddChunk(f, "IDAT", pngtest::Deflate(raw));
  pngtest::AddChunk(f, "IEND", {});
  TempFolder::WriteBytes(path, std::string(f.begin(), f.end()));
}

uint32_t Rgb32(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

}  // namespace

// Each picture is one row of three pixels: a transparent one (black where
// it has a colour), an opaque dark one, and (where the kind has partial
// alpha) one of alpha 128 over white.
TEST_F(PreviewTest, TransparentPartsOfAPictureShowTheViewsGround) {
  struct Case {
    const char* file;
    int depth, ct;
    std::vector<std::pair<std::string, pngtest::Bytes>> chunks;
    pngtest::Bytes row;
    uint32_t want[3];
  };
  // Half of black over white: 255 × 127 / 255 and the rounding of the
  // blend, so 127 or 128.
  const Case cases[] = {
      {"rgba.png", 8, 6, {}, {0, 0, 0, 0, 10, 20, 30, 255, 0, 0, 0, 128}, {Rgb32(255, 255, 255), Rgb32(10, 20, 30), 0}},
      {"grijs_alfa.png", 8, 4, {}, {0, 0, 40, 255, 0, 128}, {Rgb32(255, 255, 255), Rgb32(40, 40, 40), 0}},
      {"rgb_sleutel.png",
       8,
       2,
       {{"tRNS", {0, 0, 0, 0, 0, 0}}},
       {0, 0, 0, 10, 20, 30, 0, 0, 0},
       {Rgb32(255, 255, 255), Rgb32(10, 20, 30), Rgb32(255, 255, 255)}},
      {"grijs_sleutel.png",
       8,
       0,
       {{"tRNS", {0, 0}}},
       {0, 40, 0},
       {Rgb32(255, 255, 255), Rgb32(40, 40, 40), Rgb32(255, 255, 255)}},
      {"palet_alfa.png",
       8,
       3,
       {{"PLTE", {0, 0, 0, 10, 20, 30, 0, 0, 0}}, {"tRNS", {0, 255, 128}}},
       {0, 1, 2},
       {Rgb32(255, 255, 255), Rgb32(10, 20, 30), 0}},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) {
    WriteSeeThroughPng(Temp.File(c.file), 3, 1, c.depth, c.ct, c.chunks, c.row);
    names.push_back(c.file);
  }
  MaterialRows(names);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.file);
    SelectMaterial(int(i));
    ShowMaterial();
    ASSERT_EQ(Pane->Kind(), TPreviewKind::Image) << Pane->NaamLabel()->Caption();
    TBitmap32* shown = Pane->Image()->Bitmap();
    ASSERT_EQ(shown->Width(), 3);
    for (int x = 0; x < 3; ++x) {
      const uint32_t p = shown->GetPixel(x, 0);
      if (c.want[x]) {
        EXPECT_EQ(p, c.want[x]) << x;
      } else {
        EXPECT_EQ(p >> 24, 255u) << x;
        for (int shift : {0, 8, 16}) EXPECT_NEAR(int((p >> shift) & 0xFF), 127, 1) << x;
      }
    }

    // Another caller's assignment of the same picture is as before: drawn
    // on black, opaque.
    TBitmap32 plain;
    plain.LoadPictureFile(Temp.File(c.file));
    EXPECT_EQ(plain.GetPixel(0, 0), 0xFF000000u);
  }
}

// On the screen: black lines on a transparent ground show as black lines
// on the view's white, not as a black square.
TEST_F(PreviewTest, ALineDrawingOnATransparentGroundShowsWhiteOnTheScreen) {
  const int n = 100;
  pngtest::Bytes rows;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool line = (x >= 48 && x < 52) || (y >= 48 && y < 52);
      for (int k = 0; k < 3; ++k) rows.push_back(0);
      rows.push_back(line ? 255 : 0);
    }
  WriteSeeThroughPng(Temp.File("lijnen.png"), n, n, 8, 6, {}, rows);
  MaterialRows({"lijnen.png"});
  SelectMaterial(0);
  ShowMaterial();
  ASSERT_EQ(Pane->Kind(), TPreviewKind::Image);
  kelnor::test::ShowInFront(Form.get());
  TImgView32* view = Pane->Image();
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return IsWindowVisible(view->Handle()) != FALSE; }));
  kelnor::test::PumpInput();
  kelnor::test::TRootPicture shot("preview_transparent_lines.png");
  ASSERT_TRUE(shot.Ok());
  // The picture fills the view's width (fill mode, square picture): its
  // rows are the view's middle band.
  const int w = view->ClientWidth(), h = view->ClientHeight();
  int black = 0, white = 0, all = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = shot.At(view, x, y);
      ++all;
      black += c == RGB(0, 0, 0);
      white += c == RGB(255, 255, 255);
    }
  std::printf("view %dx%d: black %d, white %d of %d\n", w, h, black, white, all);
  EXPECT_GT(black, 0) << "the lines show";
  EXPECT_LT(black, all / 10) << "only the lines are black";
  EXPECT_GT(white, all * 8 / 10) << "the transparent ground shows the view's white";
  // The crossing of the lines lies in the middle of the view.
  EXPECT_EQ(shot.At(view, w / 2, h / 2), RGB(0, 0, 0));
  EXPECT_EQ(shot.At(view, w / 4, h / 2 - w / 4), RGB(255, 255, 255));
}

}  // namespace kelnor_test
