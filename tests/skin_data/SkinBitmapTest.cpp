// The skin bitmap: size, pixels, alpha and key colour, and the three draw
// modes onto other skin bitmaps and onto device contexts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "skin/data/skEffBmp.h"
#include "tests/common/SkinFixture.h"
#include "tests/common/TestDib.h"

namespace kelnor {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kOpaqueWhite = 0xFFFFFFFF;

void Fill(TskBitmap& b, uint32_t v) { b.FillRect(RECT{0, 0, b.Width(), b.Height()}, v); }

TEST(SkinBitmap, AllocateUsesAbsoluteSizesAndIgnoresZero) {
  TskBitmap b;
  EXPECT_TRUE(b.Empty());
  b.Allocate(-10, 5);
  EXPECT_EQ(10, b.Width());
  EXPECT_EQ(5, b.Height());
  b.SetPixel(3, 2, kRed);
  b.Allocate(0, 5);
  b.Allocate(10, -5);  // the same size: pixels kept
  EXPECT_EQ(10, b.Width());
  EXPECT_EQ(kRed, b.GetPixel(3, 2));
  EXPECT_EQ(&b, FindBitmapByDC(b.DC()));
  b.Allocate(4, 4);
  EXPECT_EQ(4, b.Width());
  EXPECT_EQ(&b, FindBitmapByDC(b.DC()));
  EXPECT_EQ(nullptr, FindBitmapByDC(nullptr));
}

TEST(SkinBitmap, FailedAllocateLeavesAnEmptyBitmapOfSizeZero) {
  TskBitmap b;
  b.Allocate(10, 5);
  // A section this large cannot be made.
  EXPECT_THROW(b.Allocate(1 << 20, 1 << 20), Exception);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(0, b.Width());
  EXPECT_EQ(0, b.Height());
  EXPECT_EQ(nullptr, b.Bits());
  // Nothing writes through the missing pixels.
  b.SetPixel(0, 0, kRed);
  b.FillRect(RECT{0, 0, 10, 5}, kRed);
  b.SetAlpha(3);
  EXPECT_EQ(0u, b.GetPixel(0, 0));
  // And the old size can be allocated again.
  b.Allocate(10, 5);
  ASSERT_FALSE(b.Empty());
  b.SetPixel(9, 4, kBlue);
  EXPECT_EQ(kBlue, b.GetPixel(9, 4));
}

TEST(SkinBitmap, PixelAccessStaysInside) {
  TskBitmap b;
  EXPECT_EQ(0u, b.GetPixel(0, 0));
  b.Allocate(4, 3);
  Fill(b, kGreen);
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {{0, 0, true}, {3, 2, true}, {4, 0, false}, {0, 3, false}, {-1, 0, false}, {0, -1, false}};
  for (const Case& c : cases) {
    b.SetPixel(c.x, c.y, kRed);
    EXPECT_EQ(c.inside ? kRed : 0u, b.GetPixel(c.x, c.y)) << c.x << "," << c.y;
  }
  EXPECT_EQ(kGreen, b.GetPixel(1, 1));
  EXPECT_EQ(b.PixelAddress(1, 2), b.ScanLine(2) + 1);
}

TEST(SkinBitmap, AlphaCheckAndClamp) {
  struct Case {
    uint32_t a, b;
    bool hasAlpha;
  } cases[] = {{0x00000000, 0xFF000000, false}, {0xFF123456, 0xFF000000, false}, {0x80123456, 0xFF000000, true},
               {0x01000000, 0x00000000, true}, {0xFE000000, 0xFF000000, true}};
  for (const Case& c : cases) {
    TskBitmap b;
    b.Allocate(2, 1);
    b.SetPixel(0, 0, c.a);
    b.SetPixel(1, 0, c.b);
    b.HasAlpha = !c.hasAlpha;
    b.CheckAlpha();
    EXPECT_EQ(c.hasAlpha, b.HasAlpha) << std::hex << c.a;
  }
  TskBitmap empty;
  empty.HasAlpha = true;
  empty.CheckAlpha();
  EXPECT_FALSE(empty.HasAlpha);

  TskBitmap b;
  b.Allocate(2, 1);
  b.SetPixel(0, 0, 0x80FF4010);
  b.SetPixel(1, 0, 0x10203040);
  b.ClampColorsToAlpha();
  EXPECT_EQ(0x80804010u, b.GetPixel(0, 0));
  EXPECT_EQ(0x10101010u, b.GetPixel(1, 0));
  b.SetAlpha(0x7F);
  EXPECT_EQ(0x7F804010u, b.GetPixel(0, 0));
}

TEST(SkinBitmap, KeyColourWithItsTolerance) {
  TskBitmap b;
  b.Allocate(5, 1);
  const uint32_t value = 0xFF102030;
  const uint32_t pixels[] = {0xFF102030, 0x00152535, 0xFF0B1B2B, 0xFF162030, 0xFF10201A};
  const bool keyed[] = {true, true, true, false, false};  // 5 off in every channel counts; 6 does not
  for (int x = 0; x < 5; ++x) b.SetPixel(x, 0, pixels[x]);
  b.MarkTransparentColor(value);
  EXPECT_TRUE(b.HasKeyColor);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(keyed[x] ? SkinKeyColor : pixels[x], b.GetPixel(x, 0)) << x;
  b.MarkTransparentColor(0xFFFFFFFF);
  EXPECT_FALSE(b.HasKeyColor);
  EXPECT_EQ(0xFF0000FFu, ColorToPixel(clBlue));
  EXPECT_EQ(0xFFFF0000u, ColorToPixel(clRed));
}

TEST(SkinBitmap, FillRectClipsAndBlendsWithAlpha) {
  TskBitmap b;
  b.Allocate(4, 4);
  Fill(b, kOpaqueWhite);
  b.FillRect(RECT{-2, -2, 2, 2}, kRed);
  EXPECT_EQ(kRed, b.GetPixel(1, 1));
  EXPECT_EQ(kOpaqueWhite, b.GetPixel(2, 2));
  b.FillRect(RECT{3, 3, 1, 1}, kBlue);  // empty
  EXPECT_EQ(kOpaqueWhite, b.GetPixel(2, 2));
  b.HasAlpha = true;
  b.FillRect(RECT{2, 2, 4, 4}, 0x800000FF);  // half blue over white
  // (255 * 128 + 255 * 127) div 256 = 254 for blue, (0 + 255 * 127) div 256 = 126 for red and green.
  EXPECT_EQ(0xFF7E7EFEu, b.GetPixel(3, 3));
}

TEST(SkinBitmap, RectAndAlphaRowRoutines) {
  TskBitmap b;
  b.Allocate(4, 3);
  Fill(b, kOpaqueWhite);
  SkinRectFill(b.Bits(), 4, 1, 1, 2, 2, kRed);  // inclusive corners
  EXPECT_EQ(kOpaqueWhite, b.GetPixel(0, 1));
  EXPECT_EQ(kRed, b.GetPixel(2, 2));
  EXPECT_EQ(kOpaqueWhite, b.GetPixel(3, 2));
  SkinRectSetAlpha(b.Bits(), 4, 0, 0, 1, 0, 0x11);
  EXPECT_EQ(0x11FFFFFFu, b.GetPixel(1, 0));
  EXPECT_EQ(kOpaqueWhite, b.GetPixel(2, 0));
  SkinRowClearColorAlpha(b.ScanLine(2), 4, 0x00FF0000);
  EXPECT_EQ(0x00FF0000u, b.GetPixel(1, 2));
  EXPECT_EQ(kOpaqueWhite, b.GetPixel(0, 2));
}

// The stretch maps columns and rows nearest-neighbour with both ends pinned.
TEST(SkinBitmap, StretchMap) {
  TskBitmap src;
  src.Allocate(3, 1);
  const uint32_t cols[] = {kRed, kGreen, kBlue};
  for (int x = 0; x < 3; ++x) src.SetPixel(x, 0, cols[x]);
  TskBitmap dst;
  dst.Allocate(5, 2);
  src.StretchToBitmap(&dst, RECT{0, 0, 5, 2}, RECT{0, 0, 3, 1});
  const int expected[] = {0, 0, 1, 1, 2};
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(cols[expected[x]], dst.GetPixel(x, 0)) << x;
    EXPECT_EQ(cols[expected[x]], dst.GetPixel(x, 1)) << x;
  }
  TskBitmap one;
  one.Allocate(1, 1);
  src.StretchToBitmap(&one, RECT{0, 0, 1, 1}, RECT{0, 0, 3, 1});
  EXPECT_EQ(kGreen, one.GetPixel(0, 0));
  // Clipped on the target: columns keep their place in the full map.
  Fill(dst, kOpaqueWhite);
  src.StretchToBitmap(&dst, RECT{-2, 0, 3, 1}, RECT{0, 0, 3, 1});
  EXPECT_EQ(cols[1], dst.GetPixel(0, 0));
  EXPECT_EQ(cols[2], dst.GetPixel(2, 0));
  EXPECT_EQ(kOpaqueWhite, dst.GetPixel(3, 0));
  // A source outside the bitmap, or empty, draws nothing.
  Fill(dst, kOpaqueWhite);
  src.StretchToBitmap(&dst, RECT{0, 0, 5, 2}, RECT{0, 0, 4, 1});
  src.StretchToBitmap(&dst, RECT{0, 0, 5, 2}, RECT{1, 0, 1, 1});
  EXPECT_EQ(kOpaqueWhite, dst.GetPixel(0, 0));
}

// The buffer stretch rounds its map and writes rows bottom-up.
TEST(SkinBitmap, StretchIntoABottomUpBuffer) {
  TskBitmap src;
  src.Allocate(3, 2);
  const uint32_t cols[] = {kRed, kGreen, kBlue};
  for (int x = 0; x < 3; ++x) {
    src.SetPixel(x, 0, cols[x]);
    src.SetPixel(x, 1, kOpaqueWhite);
  }
  std::vector<uint32_t> buffer(5 * 2, 0);
  SkinStretchToBuffer(&src, RECT{0, 0, 3, 2}, buffer.data(), 5, 2, RECT{0, 0, 5, 2}, bsmCopy);
  // Products 0, 0.5, 1, 1.5, 2 round to even: columns 0, 0, 1, 2, 2.
  const int expected[] = {0, 0, 1, 2, 2};
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(cols[expected[x]], buffer[5 + x]) << x;  // top row last in the buffer
    EXPECT_EQ(kOpaqueWhite, buffer[x]);
  }
  void* bits;
  int w, h, bpp;
  SkinSectionInfo(src.DC(), bits, w, h, bpp);
  EXPECT_EQ(src.Bits(), bits);
  EXPECT_EQ(3, w);
  EXPECT_EQ(2, h);
  EXPECT_EQ(32, bpp);
  HDC plain = CreateCompatibleDC(nullptr);
  SkinSectionInfo(plain, bits, w, h, bpp);
  DeleteDC(plain);
  EXPECT_EQ(nullptr, bits);
  EXPECT_EQ(0, bpp);
}

TEST(SkinBitmap, DrawModesBetweenSkinBitmaps) {
  TskBitmap src;
  src.Allocate(3, 1);
  src.SetPixel(0, 0, 0x80FF0000);  // half red
  src.SetPixel(1, 0, 0x0000FF00);  // transparent
  src.SetPixel(2, 0, 0xFF0000FF);  // opaque blue
  struct Case {
    bool alpha, key;
    uint32_t expected[3];
  } cases[] = {
      {false, false, {0x80FF0000, 0x0000FF00, 0xFF0000FF}},  // copy: word for word
      {true, false, {0xFFFE7E7E, kOpaqueWhite, 0xFF0000FF}},       // blend over white
  };
  for (const Case& c : cases) {
    TskBitmap dst;
    dst.Allocate(3, 1);
    Fill(dst, kOpaqueWhite);
    src.HasAlpha = c.alpha;
    src.HasKeyColor = c.key;
    src.DrawToBitmap(&dst, 0, 0);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(c.expected[x], dst.GetPixel(x, 0)) << x << " alpha " << c.alpha;
  }
  // Key mode: key pixels leave the target, the others are copied opaque.
  TskBitmap keyed;
  keyed.Allocate(2, 1);
  keyed.SetPixel(0, 0, SkinKeyColor);
  keyed.SetPixel(1, 0, 0x000000FF);
  keyed.HasKeyColor = true;
  TskBitmap dst;
  dst.Allocate(3, 1);
  Fill(dst, kGreen);
  keyed.DrawToBitmap(&dst, 1, 0);
  EXPECT_EQ(kGreen, dst.GetPixel(0, 0));
  EXPECT_EQ(kGreen, dst.GetPixel(1, 0));
  EXPECT_EQ(0xFF0000FFu, dst.GetPixel(2, 0));
}

// A skin bitmap drawn on the canvas of another skin bitmap blends by alpha,
// through the bitmap registry, also with a moved window origin.
TEST(SkinBitmap, DrawingOnASkinBitmapsCanvasBlends) {
  TskBitmap src;
  src.Allocate(2, 2);
  Fill(src, 0x800000FF);
  src.HasAlpha = true;
  TskBitmap dst;
  dst.Allocate(6, 6);
  Fill(dst, kOpaqueWhite);
  SetWindowOrgEx(dst.DC(), -1, -1, nullptr);
  src.Draw(dst.Canvas(), 2, 2);
  SetWindowOrgEx(dst.DC(), 0, 0, nullptr);
  EXPECT_EQ(0xFF7E7EFEu, dst.GetPixel(3, 3));
  EXPECT_EQ(0xFF7E7EFEu, dst.GetPixel(4, 4));
  EXPECT_EQ(kOpaqueWhite, dst.GetPixel(2, 2));
  EXPECT_EQ(kOpaqueWhite, dst.GetPixel(5, 5));
}

// Onto a plain device context (a test DIB): copy, blend through a
// temporary bitmap, and key transparency.
TEST(SkinBitmap, DrawModesOntoADeviceContext) {
  test::TestDib dib(60, 20);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  RECT all{0, 0, 60, 20};
  FillRect(dib.Dc(), &all, white);
  DeleteObject(white);

  TskBitmap pic;
  pic.Allocate(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) pic.SetPixel(x, y, ((x / 5 + y / 5) % 2) ? 0x80FF0000 : 0xFF0000FF);
  pic.DrawToDC(dib.Dc(), 0, 0);  // copy
  pic.HasAlpha = true;
  pic.DrawToDC(dib.Dc(), 20, 0);  // blend
  pic.HasAlpha = false;
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x) pic.SetPixel(x, y, SkinKeyColor);
  pic.HasKeyColor = true;
  pic.DrawToDC(dib.Dc(), 40, 0);  // key
  GdiFlush();
  test::SavePng("skin_bitmap_draw_modes.png", 60, 20, dib.Bits());

  EXPECT_EQ(RGB(255, 0, 0), dib.At(5, 0));        // copy: colour as is
  EXPECT_EQ(RGB(0, 0, 255), dib.At(0, 0));
  EXPECT_EQ(RGB(254, 126, 126), dib.At(25, 0));   // half red over white
  EXPECT_EQ(RGB(0, 0, 255), dib.At(20, 0));
  EXPECT_EQ(RGB(255, 255, 255), dib.At(50, 10));  // key: what was under it
  EXPECT_EQ(RGB(0, 0, 255), dib.At(40, 0));
  EXPECT_EQ(RGB(255, 0, 0), dib.At(45, 0));
}

TEST(SkinBitmap, StretchOntoADeviceContext) {
  test::TestDib dib(8, 4);
  TskBitmap pic;
  pic.Allocate(2, 1);
  pic.SetPixel(0, 0, kRed);
  pic.SetPixel(1, 0, kBlue);
  pic.StretchToDC(dib.Dc(), RECT{0, 0, 8, 4}, RECT{0, 0, 2, 1});
  GdiFlush();
  EXPECT_EQ(RGB(255, 0, 0), dib.At(0, 3));
  EXPECT_EQ(RGB(0, 0, 255), dib.At(7, 0));
}

TEST(SkinBitmap, AssignFromAndToPlatformBitmaps) {
  auto rgb = test::MakePicture(3, 2, test::HorizontalGradient(clRed, clBlue, 3));
  TskBitmap a;
  a.Assign(rgb.get());
  ASSERT_EQ(3, a.Width());
  EXPECT_EQ(0xFFFF0000u, a.GetPixel(0, 1));
  EXPECT_EQ(0xFF0000FFu, a.GetPixel(2, 0));
  EXPECT_FALSE(a.HasAlpha);

  // A 32-bit DIB keeps its alpha, and the alpha check runs.
  auto argb = test::MakePicture(2, 1, [](int x, int) { return x ? static_cast<TColor>(0x80FF0000) : clRed; }, pf32bit);
  TskBitmap b;
  b.Assign(argb.get());
  EXPECT_EQ(0x800000FFu, b.GetPixel(1, 0));
  EXPECT_EQ(0x00FF0000u, b.GetPixel(0, 0));
  EXPECT_TRUE(b.HasAlpha);

  TskBitmap c;
  c.Assign(&b);
  EXPECT_EQ(0x800000FFu, c.GetPixel(1, 0));
  EXPECT_TRUE(c.HasAlpha);

  // Out into a platform bitmap: drawn with its own mode.
  a.HasAlpha = false;
  TBitmap out;
  out.Assign(&a);
  EXPECT_EQ(pf32bit, out.PixelFormat());
  EXPECT_EQ(clRed, out.Canvas()->Pixels(0, 0));
  EXPECT_EQ(clBlue, out.Canvas()->Pixels(2, 1));

  TPicture picture;
  picture.SetBitmap(rgb.get());
  TskBitmap d;
  d.Assign(&picture);
  EXPECT_EQ(0xFFFF0000u, d.GetPixel(0, 0));

  TskBitmap e;
  TStringList notAPicture;
  EXPECT_THROW(e.Assign(&notAPicture), EConvertError);
}

TEST(SkinBitmap, DrawGraphicSkipsMagenta) {
  auto pic = test::MakePicture(2, 1, [](int x, int) { return x ? clFuchsia : clGreen; });
  TskBitmap b;
  b.Allocate(2, 1);
  Fill(b, kBlue);
  b.DrawGraphic(pic.get(), RECT{0, 0, 2, 1});
  EXPECT_EQ(0x008000u, b.GetPixel(0, 0) & 0xFFFFFF);
  EXPECT_EQ(kBlue, b.GetPixel(1, 0));
}

}  // namespace
}  // namespace kelnor
