// Skin elements composed at any size from their pieces, and window
// regions from masks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "skin/data/SPUtils.h"
#include "tests/common/SkinFixture.h"

namespace kelnor {
namespace {

// Every source pixel tells where it came from: red 8·x, green 8·y.
TColor Coded(int x, int y) { return static_cast<TColor>(RGB(x * 8, y * 8, 0)); }

// The colour of a 24-bit bitmap's pixel as (x, y) of the coded source, or
// (-1, -1) for a pixel that is not coded (blue set).
struct Src {
  int x, y;
  bool operator==(const Src& o) const { return x == o.x && y == o.y; }
};
Src SourceOf(TBitmap* b, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(b->ScanLine(y)) + x * 3;
  if (row[0] != 0) return {-1, -1};
  return {row[2] / 8, row[1] / 8};
}

std::unique_ptr<TBitmap> Blank(int w, int h, TColor c = clBlue) { return test::MakePicture(w, h, test::Solid(c)); }

void SaveBitmap(TBitmap* b, const char* name) {
  std::vector<uint32_t> px(static_cast<size_t>(b->Width() * b->Height()));
  for (int y = 0; y < b->Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(b->ScanLine(y));
    for (int x = 0; x < b->Width(); ++x)
      px[y * b->Width() + x] = 0xFF000000u | row[x * 3 + 2] << 16 | row[x * 3 + 1] << 8 | row[x * 3];
  }
  test::SavePng(name, b->Width(), b->Height(), px.data());
}

// Checks every pixel of dest against the source pixel expect gives.
void ExpectMapping(TBitmap* dest, const std::function<Src(int, int)>& expect) {
  int wrong = 0;
  for (int y = 0; y < dest->Height(); ++y)
    for (int x = 0; x < dest->Width(); ++x) {
      const Src e = expect(x, y), got = SourceOf(dest, x, y);
      if (!(e == got) && ++wrong <= 5)
        ADD_FAILURE() << "(" << x << "," << y << ") from (" << got.x << "," << got.y << "), expected (" << e.x << ","
                      << e.y << ")";
    }
  EXPECT_EQ(0, wrong);
}

TEST(Tiling, TenPixelSegmentOverTwentyFiveCutsTheLastCopy) {
  auto picture = test::MakePicture(10, 4, Coded);
  auto dest = Blank(30, 4);
  TileSkinPiece(dest->Canvas(), picture->Canvas(), RECT{0, 0, 10, 4}, true, 0, 25, 0);
  ExpectMapping(dest.get(), [](int x, int y) { return x < 25 ? Src{x % 10, y} : Src{-1, -1}; });
  // Vertically, from an offset.
  auto tall = Blank(4, 30);
  TileSkinPiece(tall->Canvas(), picture->Canvas(), RECT{0, 0, 4, 3}, false, 2, 10, 0);
  ExpectMapping(tall.get(), [](int x, int y) { return y >= 2 && y < 10 ? Src{x, (y - 2) % 3} : Src{-1, -1}; });
  // A segment of length 0 draws nothing (and ends).
  auto none = Blank(30, 4);
  TileSkinPiece(none->Canvas(), picture->Canvas(), RECT{5, 0, 5, 4}, true, 0, 25, 0);
  ExpectMapping(none.get(), [](int, int) { return Src{-1, -1}; });
}

// A 30 x 30 element: corners 10 x 10, client (10, 10, 20, 20).
struct Element {
  POINT LT{10, 10}, RT{20, 10}, LB{10, 20}, RB{20, 20};
  RECT cl{10, 10, 20, 20};
  // New size 55 x 45.
  int w = 55, h = 45;
  RECT ncl{10, 10, 45, 35};
  POINT nLT{10, 10}, nRT{45, 10}, nLB{10, 35}, nRB{45, 35};
};

// Where a tiled composition at 55 x 45 takes each pixel from.
Src TiledSource(int x, int y) {
  const int sx = x < 10 ? x : x >= 45 ? x - 25 : 10 + (x - 10) % 10;
  const int sy = y < 10 ? y : y >= 35 ? y - 15 : 10 + (y - 10) % 10;
  return {sx, sy};
}

TEST(Compose, NinePartTiledTakesEveryPixelFromItsPiece) {
  // The skin rect lies inside a larger picture; its pieces are relative to it.
  auto picture = test::MakePicture(40, 36, [](int x, int y) { return Coded(x - 6, y - 4); });
  const Element e;
  auto dest = std::make_unique<TBitmap>();
  ComposeSkinImage(e.LT, e.RT, e.LB, e.RB, e.cl, e.nLT, e.nRT, e.nLB, e.nRB, e.ncl, dest.get(), picture.get(),
                   RECT{6, 4, 36, 34}, e.w, e.h, true, false, false, false, false, false, stFull);
  ASSERT_EQ(55, dest->Width());
  ASSERT_EQ(45, dest->Height());
  ExpectMapping(dest.get(), TiledSource);
  SaveBitmap(dest.get(), "skin_compose_tiled.png");
}

TEST(Compose, StretchedSidesAndMiddleStayInTheirPieces) {
  auto picture = test::MakePicture(30, 30, Coded);
  const Element e;
  for (TskStretchType type : {stFull, stHorz, stVert}) {
    SCOPED_TRACE(static_cast<int>(type));
    auto dest = std::make_unique<TBitmap>();
    ComposeSkinImage(e.LT, e.RT, e.LB, e.RB, e.cl, e.nLT, e.nRT, e.nLB, e.nRB, e.ncl, dest.get(), picture.get(),
                     RECT{0, 0, 30, 30}, e.w, e.h, true, true, true, true, true, true, type);
    int wrong = 0;
    for (int y = 0; y < e.h; ++y)
      for (int x = 0; x < e.w; ++x) {
        const Src s = SourceOf(dest.get(), x, y);
        const Src t = TiledSource(x, y);
        // Corners exactly; elsewhere the source lies in the same piece.
        const bool cornerX = x < 10 || x >= 45, cornerY = y < 10 || y >= 35;
        const bool ok = (cornerX ? s.x == t.x : s.x >= 10 && s.x < 20) && (cornerY ? s.y == t.y : s.y >= 10 && s.y < 20);
        wrong += !ok;
      }
    EXPECT_EQ(0, wrong);
    if (type == stHorz) SaveBitmap(dest.get(), "skin_compose_stretched.png");
  }
}

TEST(Compose, NoGeometryOrNoClientLeavesPixelsAlone) {
  auto picture = test::MakePicture(30, 30, Coded);
  const Element e;
  // RB equal to LT: sized, nothing drawn.
  auto dest = Blank(55, 45);
  ComposeSkinImage(e.LT, e.RT, e.LB, e.LT, e.cl, e.nLT, e.nRT, e.nLB, e.nRB, e.ncl, dest.get(), picture.get(),
                   RECT{0, 0, 30, 30}, 55, 45, true, false, false, false, false, false, stFull);
  EXPECT_EQ(55, dest->Width());
  ExpectMapping(dest.get(), [](int, int) { return Src{-1, -1}; });
  // Without the client the middle keeps what it had.
  ComposeSkinImage(e.LT, e.RT, e.LB, e.RB, e.cl, e.nLT, e.nRT, e.nLB, e.nRB, e.ncl, dest.get(), picture.get(),
                   RECT{0, 0, 30, 30}, 55, 45, false, false, false, false, false, false, stFull);
  ExpectMapping(dest.get(), [&](int x, int y) {
    return PtInRect(&e.ncl, POINT{x, y}) ? Src{-1, -1} : TiledSource(x, y);
  });
  // An empty picture: sized, nothing drawn.
  TBitmap empty;
  auto other = Blank(5, 5);
  ComposeSkinImage(e.LT, e.RT, e.LB, e.RB, e.cl, e.nLT, e.nRT, e.nLB, e.nRB, e.ncl, other.get(), &empty,
                   RECT{0, 0, 30, 30}, 20, 12, true, false, false, false, false, false, stFull);
  EXPECT_EQ(20, other->Width());
  EXPECT_EQ(12, other->Height());
}

TEST(Compose, ThreePartElements) {
  auto picture = test::MakePicture(30, 10, Coded);
  auto dest = std::make_unique<TBitmap>();
  ComposeHorzSkinImage(5, 5, dest.get(), picture.get(), RECT{0, 0, 30, 10}, 47, 0, false);
  ASSERT_EQ(47, dest->Width());
  ASSERT_EQ(10, dest->Height());
  ExpectMapping(dest.get(), [](int x, int y) {
    return Src{x < 5 ? x : x >= 42 ? x - 17 : 5 + (x - 5) % 20, y};
  });
  auto column = test::MakePicture(6, 30, Coded);
  auto vert = std::make_unique<TBitmap>();
  ComposeVertSkinImage(4, 6, vert.get(), column.get(), RECT{0, 0, 6, 30}, 0, 50, false);
  ASSERT_EQ(6, vert->Width());
  ASSERT_EQ(50, vert->Height());
  ExpectMapping(vert.get(), [](int x, int y) {
    return Src{x, y < 4 ? y : y >= 44 ? y - 20 : 4 + (y - 4) % 20};
  });
  // Ends wider than the element do not crash; a middle of 0 is one pixel wide.
  auto narrow = std::make_unique<TBitmap>();
  ComposeHorzSkinImage(15, 15, narrow.get(), picture.get(), RECT{0, 0, 30, 10}, 20, 0, false);
  EXPECT_EQ(20, narrow->Width());
}

TEST(Compose, FramePartsHaveTheBorderSizes) {
  auto picture = test::MakePicture(30, 30, Coded);
  const Element e;
  TBitmap left, top, right, bottom;
  CreateSkinFrameParts(e.LT, e.RT, e.LB, e.RB, e.cl, e.nLT, e.nRT, e.nLB, e.nRB, e.ncl, &left, &top, &right, &bottom,
                       picture.get(), RECT{0, 0, 30, 30}, e.w, e.h, false, false, false, false);
  EXPECT_EQ(55, top.Width());
  EXPECT_EQ(10, top.Height());
  EXPECT_EQ(55, bottom.Width());
  EXPECT_EQ(10, bottom.Height());
  EXPECT_EQ(10, left.Width());
  EXPECT_EQ(25, left.Height());
  EXPECT_EQ(10, right.Width());
  EXPECT_EQ(25, right.Height());
  // The top part is the composed image's top rows.
  ExpectMapping(&top, [](int x, int y) { return TiledSource(x, y); });
  ExpectMapping(&bottom, [](int x, int y) { return TiledSource(x, y + 35); });
}

// ---- Regions ------------------------------------------------------------------------

RGNDATAHEADER HeaderOf(const std::vector<uint8_t>& data) {
  RGNDATAHEADER h{};
  std::memcpy(&h, data.data(), sizeof h);
  return h;
}
RECT RunOf(const std::vector<uint8_t>& data, int i) {
  RECT r{};
  std::memcpy(&r, data.data() + sizeof(RGNDATAHEADER) + i * sizeof(RECT), sizeof r);
  return r;
}

TEST(MaskRegions, FullAndEmptyMasks) {
  auto full = Blank(7, 5, clBlack);
  auto data = MaskToRegionData(full.get(), 3, 2);
  ASSERT_EQ(32u + 5 * 16, data.size());
  const RGNDATAHEADER h = HeaderOf(data);
  EXPECT_EQ(32u, h.dwSize);
  EXPECT_EQ(1u, h.iType);
  EXPECT_EQ(5u, h.nCount);
  EXPECT_EQ(0u, h.nRgnSize);
  EXPECT_TRUE(IsEqualRects(RECT{3, 2, 10, 7}, h.rcBound));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(IsEqualRects(RECT{3, 2 + i, 10, 3 + i}, RunOf(data, i))) << i;

  auto white = Blank(7, 5, clWhite);
  data = MaskToRegionData(white.get(), 0, 0);
  ASSERT_EQ(32u, data.size());
  EXPECT_EQ(0u, HeaderOf(data).nCount);
  EXPECT_TRUE(IsEqualRects(RECT{0, 0, 7, 5}, HeaderOf(data).rcBound));
  // Only pure black counts as inside.
  auto nearBlack = Blank(4, 1, static_cast<TColor>(RGB(0, 0, 1)));
  EXPECT_EQ(0u, HeaderOf(MaskToRegionData(nearBlack.get(), 0, 0)).nCount);
  TBitmap empty;
  EXPECT_TRUE(MaskToRegionData(&empty, 0, 0).empty());
  EXPECT_EQ(nullptr, CreateRegionFromMask(&empty));
}

TEST(MaskRegions, MaskOfMoreThanTenThousandRuns) {
  // A one-pixel checker: 120 runs per row, 12,000 in all.
  auto mask = test::MakePicture(240, 100, test::Checker(clBlack, clWhite, 1));
  auto data = MaskToRegionData(mask.get(), 0, 0);
  ASSERT_EQ(12000u, HeaderOf(data).nCount);
  EXPECT_EQ(32u + 12000u * 16, data.size());
  EXPECT_TRUE(IsEqualRects(RECT{239, 99, 240, 100}, RunOf(data, 11999)));
  HRGN rgn = CreateRegionFromMask(mask.get());
  ASSERT_NE(nullptr, rgn);
  EXPECT_TRUE(PtInRegion(rgn, 0, 0));
  EXPECT_FALSE(PtInRegion(rgn, 1, 0));
  EXPECT_TRUE(PtInRegion(rgn, 239, 99));
  EXPECT_FALSE(PtInRegion(rgn, 238, 99));
  DeleteObject(rgn);
}

TEST(MaskRegions, FormRegionAtANewSize) {
  // A form mask with a cut-off top-left corner pixel.
  auto mask = test::MakePicture(30, 30, [](int x, int y) { return x == 0 && y == 0 ? clWhite : clBlack; });
  const Element e;
  HRGN rgn = CreateSkinFormRegion(e.LT, e.RT, e.LB, e.RB, e.cl, e.nLT, e.nRT, e.nLB, e.nRB, e.ncl, mask.get(), e.w,
                                  e.h);
  ASSERT_NE(nullptr, rgn);
  EXPECT_FALSE(PtInRegion(rgn, 0, 0));
  EXPECT_TRUE(PtInRegion(rgn, 1, 0));
  EXPECT_TRUE(PtInRegion(rgn, 54, 0));
  EXPECT_TRUE(PtInRegion(rgn, 54, 44));
  EXPECT_TRUE(PtInRegion(rgn, 25, 20));
  EXPECT_FALSE(PtInRegion(rgn, 55, 20));
  RECT box{};
  GetRgnBox(rgn, &box);
  EXPECT_TRUE(IsEqualRects(RECT{0, 0, 55, 45}, box));
  DeleteObject(rgn);
  // The new right corner left of the new left corner: no region.
  EXPECT_EQ(nullptr, CreateSkinFormRegion(e.LT, e.RT, e.LB, e.RB, e.cl, e.nLT, POINT{5, 10}, e.nLB, e.nRB, e.ncl,
                                          mask.get(), e.w, e.h));
}

}  // namespace
}  // namespace kelnor
