// The icons the PNG image list hands to the system image list, read back
// bit by bit: with common controls of version 6 the colours carry the
// alpha, with older ones the picture is composed over the item's
// background and the mask cuts out what is fully transparent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "PngFixtures.h"
#include "PngObjectKit.h"
#include "framework/base/Seams.h"
#include "imaging/PngFunctions.h"
#include "imaging/PngImage.h"
#include "imaging/PngImageList.h"

using namespace kelnor;
using namespace pngtest;

namespace {

// A 4 x 2 RGBA image, written with zlib: red with alpha 0, 64, 128, 255 in
// the top row, green with alpha 255, 128, 0, 255 below.
const uint8_t kIconAlpha[2][4] = {{0, 64, 128, 255}, {255, 128, 0, 255}};
const COLORREF kIconColour[2] = {RGB(255, 0, 0), RGB(0, 255, 0)};

Bytes PartialAlphaPng() {
  Bytes raw;
  for (int y = 0; y < 2; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < 4; ++x) {
      raw.push_back(GetRValue(kIconColour[y]));
      raw.push_back(GetGValue(kIconColour[y]));
      raw.push_back(GetBValue(kIconColour[y]));
      raw.push_back(kIconAlpha[y][x]);
    }
  }
  Bytes f = Signature();
  AddChunk(f, "IHDR", Ihdr(4, 2, 8, 6, 0));
  AddChunk(f, "IDAT", Deflate(raw));
  AddChunk(f, "IEND", {});
  return f;
}

// A 3 x 1 RGB image whose tRNS colour (10, 20, 30) is its first and last pixel.
Bytes KeyColourPng() {
  const Bytes raw = {0, 10, 20, 30, 200, 100, 50, 10, 20, 30};
  Bytes f = Signature();
  AddChunk(f, "IHDR", Ihdr(3, 1, 8, 2, 0));
  AddChunk(f, "tRNS", {0, 10, 0, 20, 0, 30});
  AddChunk(f, "IDAT", Deflate(raw));
  AddChunk(f, "IEND", {});
  return f;
}

// The pixels of a bitmap as 32-bit words 0xAARRGGBB, top row first.
std::vector<uint32_t> IconBits(HBITMAP bitmap, int w, int h) {
  std::vector<uint32_t> px(size_t(w) * h, 0xDEADBEEF);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(h, GetDIBits(dc, bitmap, 0, h, px.data(), &bi, DIB_RGB_COLORS));
  ReleaseDC(nullptr, dc);
  return px;
}

struct IconPicture {
  std::vector<uint32_t> colour, mask;
};

IconPicture ReadIcon(HICON icon, int w, int h) {
  IconPicture p;
  ICONINFO info{};
  EXPECT_TRUE(GetIconInfo(icon, &info));
  EXPECT_TRUE(info.fIcon);
  if (info.hbmColor) p.colour = IconBits(info.hbmColor, w, h);
  if (info.hbmMask) p.mask = IconBits(info.hbmMask, w, h);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return p;
}

// c over b at alpha a, one channel.
int Over(int c, int b, int a) { return (c * a + b * (255 - a) + 127) / 255; }

::testing::AssertionResult NearColour(uint32_t got, int r, int g, int b) {
  const int gr = (got >> 16) & 0xFF, gg = (got >> 8) & 0xFF, gb = got & 0xFF;
  if (std::abs(gr - r) <= 1 && std::abs(gg - g) <= 1 && std::abs(gb - b) <= 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hex << "got " << (got & 0xFFFFFF) << std::dec << " want " << r << ","
                                       << g << "," << b;
}

DWORD ControlsVersion(int major, int minor) { return MAKELONG(minor, major); }

}  // namespace

TEST(PngIconsTest, BeforeVersionSixThePictureIsComposedOverTheBackgroundWithAMask) {
  TSeamGuard guard;
  Seams().CommonControlsVersion = [] { return ControlsVersion(5, 81); };
  ASSERT_FALSE(CommonControlsHaveAlpha());
  TPNGObject png;
  LoadPng(png, PartialAlphaPng());
  ASSERT_EQ(png.TransparencyKind(), ptmPartial);
  const TColor blue = static_cast<TColor>(0x00FF0000);
  HICON icon = PngToIcon(&png, blue);
  ASSERT_NE(nullptr, icon);
  const IconPicture p = ReadIcon(icon, 4, 2);
  DestroyIcon(icon);
  ASSERT_EQ(8u, p.colour.size());
  ASSERT_EQ(8u, p.mask.size());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const uint32_t c = p.colour[y * 4 + x], m = p.mask[y * 4 + x] & 0xFFFFFF;
      const int a = kIconAlpha[y][x];
      if (a == 0) {
        // Cut out by the mask, black beneath it so the surface shows unchanged.
        EXPECT_EQ(0xFFFFFFu, m);
        EXPECT_EQ(0u, c & 0xFFFFFF);
      } else {
        EXPECT_EQ(0u, m);
        const COLORREF k = kIconColour[y];
        EXPECT_TRUE(NearColour(c, Over(GetRValue(k), 0, a), Over(GetGValue(k), 0, a), Over(GetBValue(k), 255, a)));
      }
      EXPECT_EQ(0u, c >> 24) << "no alpha, the mask alone counts";
    }

  // A single transparent colour is cut out by the mask as well.
  TPNGObject keyed;
  LoadPng(keyed, KeyColourPng());
  ASSERT_EQ(keyed.TransparencyKind(), ptmBit);
  HICON keyedIcon = PngToIcon(&keyed, blue);
  const IconPicture k = ReadIcon(keyedIcon, 3, 1);
  DestroyIcon(keyedIcon);
  ASSERT_EQ(3u, k.mask.size());
  EXPECT_EQ(0xFFFFFFu, k.mask[0] & 0xFFFFFF);
  EXPECT_EQ(0u, k.mask[1] & 0xFFFFFF);
  EXPECT_EQ(0xFFFFFFu, k.mask[2] & 0xFFFFFF);
  EXPECT_TRUE(NearColour(k.colour[1], 200, 100, 50));
}

TEST(PngIconsTest, FromVersionSixTheColoursCarryTheAlphaAndTheMaskIsBlack) {
  TSeamGuard guard;
  Seams().CommonControlsVersion = [] { return ControlsVersion(6, 0); };
  ASSERT_TRUE(CommonControlsHaveAlpha());
  TPNGObject png;
  LoadPng(png, PartialAlphaPng());
  HICON icon = PngToIcon(&png, static_cast<TColor>(0x00FF0000));
  ASSERT_NE(nullptr, icon);
  const IconPicture p = ReadIcon(icon, 4, 2);
  DestroyIcon(icon);
  ASSERT_EQ(8u, p.colour.size());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const uint32_t c = p.colour[y * 4 + x];
      EXPECT_EQ(uint32_t(kIconAlpha[y][x]), c >> 24);
      EXPECT_EQ(0u, p.mask[y * 4 + x] & 0xFFFFFF);
      // The picture's own colour, whatever the background (premultiplied
      // or not, a fully opaque pixel keeps it).
      if (kIconAlpha[y][x] == 255) {
        const COLORREF k = kIconColour[y];
        EXPECT_TRUE(NearColour(c, GetRValue(k), GetGValue(k), GetBValue(k)));
      }
    }
}

// The image list builds its icons over each item's Background: drawn on a
// green surface, a half-transparent pixel shows the item's blue, not green.
TEST(PngIconsTest, TheImageListComposesEachItemOverItsBackground) {
  TSeamGuard guard;
  Seams().CommonControlsVersion = [] { return ControlsVersion(5, 81); };
  TPngImageList list;
  list.SetWidth(4);
  list.SetHeight(2);
  TPNGObject png;
  LoadPng(png, PartialAlphaPng());
  list.BeginPngUpdate();
  TPngImageCollectionItem* item = list.PngImages()->Add();
  item->SetPngImage(&png);
  item->SetBackground(static_cast<TColor>(0x00FF0000));
  list.EndPngUpdate();
  ASSERT_EQ(1, list.Count());
  TBitmap surface;
  surface.SetPixelFormat(pf32bit);
  surface.SetSize(4, 2);
  surface.Canvas()->Brush()->SetColor(static_cast<TColor>(0x0000FF00));
  surface.Canvas()->FillRect(RECT{0, 0, 4, 2});
  ASSERT_TRUE(ImageList_Draw(list.Handle(), 0, surface.Canvas()->Handle(), 0, 0, ILD_NORMAL));
  GdiFlush();
  EXPECT_EQ(RGB(0, 255, 0), At(&surface, 0, 0)) << "fully transparent: the surface";
  EXPECT_EQ(RGB(0, 255, 0), At(&surface, 2, 1)) << "fully transparent: the surface";
  EXPECT_EQ(RGB(255, 0, 0), At(&surface, 3, 0));
  const COLORREF half = At(&surface, 2, 0);
  EXPECT_NEAR(Over(255, 0, 128), GetRValue(half), 1);
  EXPECT_EQ(0, GetGValue(half));
  EXPECT_NEAR(Over(0, 255, 128), GetBValue(half), 1);
}

// The real answer comes from the library the process loaded; without a
// manifest that asks for version 6 that is an older one.
TEST(PngIconsTest, TheCommonControlsTellTheirVersion) {
  const DWORD v = DefaultSeams().CommonControlsVersion();
  EXPECT_GE(HIWORD(v), 5);
  EXPECT_LE(HIWORD(v), 6);
}
