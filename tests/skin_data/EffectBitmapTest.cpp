// The effect bitmap's morphs and inactive effects, the stack blur and alpha
// from a grey mask, pictures one pixel wide or high included.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "skin/data/skEffBmp.h"
#include "tests/common/SkinFixture.h"

namespace kelnor {
namespace {

using test::MakePicture;

// An effect bitmap whose every pixel is grey level f(x, y) (same in all channels).
std::unique_ptr<TskEffectBmp> Grey(int w, int h, std::function<int(int, int)> f) {
  auto pic = MakePicture(w, h, [&](int x, int y) {
    const int g = f(x, y);
    return static_cast<TColor>(RGB(g, g, g));
  });
  return std::make_unique<TskEffectBmp>(pic->Handle());
}
std::unique_ptr<TskEffectBmp> Flat(int w, int h, int g) {
  return Grey(w, h, [g](int, int) { return g; });
}
int RedAt(const TskEffectBmp& b, int x, int y) { return GetRValue(b.Pixel(x, y)); }
std::vector<int> Row(const TskEffectBmp& b, int y = 0) {
  std::vector<int> r;
  for (int x = 0; x < b.Width(); ++x) r.push_back(RedAt(b, x, y));
  return r;
}

TEST(EffectBitmap, CopiesThePlatformBitmap) {
  auto pic = MakePicture(5, 3, test::HorizontalGradient(clRed, clBlue, 5));
  TskEffectBmp e(pic->Handle());
  EXPECT_EQ(5, e.Width());
  EXPECT_EQ(3, e.Height());
  EXPECT_EQ(16, e.RowBytes());  // 15 bytes and 5 mod 4 of padding
  EXPECT_EQ(RGB(255, 0, 0), e.Pixel(0, 2));
  EXPECT_EQ(RGB(0, 0, 255), e.Pixel(4, 0));
}

TEST(EffectBitmap, MorphClampsTheFactorAndRounds) {
  struct Case {
    double k;
    int expected;
  } cases[] = {{-1, 10}, {0, 10}, {0.5, 60}, {0.25, 35}, {1, 110}, {2, 110}};
  for (const Case& c : cases) {
    auto old = Flat(3, 2, 10);
    auto neu = Flat(3, 2, 110);
    old->Morph(neu.get(), c.k);
    EXPECT_EQ(c.expected, RedAt(*old, 2, 1)) << c.k;
  }
  // A picture of another size is left alone.
  auto old = Flat(3, 2, 10);
  auto other = Flat(2, 2, 110);
  old->Morph(other.get(), 1);
  EXPECT_EQ(10, RedAt(*old, 0, 0));
  // Ties round to even: 10 + 0.5 * 1 = 10.5 gives 10, 11.5 gives 12.
  auto a = Flat(1, 1, 10), b = Flat(1, 1, 11);
  a->Morph(b.get(), 0.5);
  EXPECT_EQ(10, RedAt(*a, 0, 0));
  auto c = Flat(1, 1, 11), d = Flat(1, 1, 12);
  c->Morph(d.get(), 0.5);
  EXPECT_EQ(12, RedAt(*c, 0, 0));
}

TEST(EffectBitmap, MorphRectBlendsOnlyTheRect) {
  auto old = Flat(4, 4, 0);
  auto neu = Grey(4, 4, [](int x, int y) { return 100 + x + 10 * y; });
  old->MorphRect(neu.get(), RECT{1, 1, 3, 2}, 1, 0, 2);
  EXPECT_EQ(0, RedAt(*old, 0, 1));
  EXPECT_EQ(120, RedAt(*old, 1, 1));  // new (0, 2)
  EXPECT_EQ(121, RedAt(*old, 2, 1));
  EXPECT_EQ(0, RedAt(*old, 3, 1));
  EXPECT_EQ(0, RedAt(*old, 1, 2));
}

// Columns of old 0 and new 90 in a ten-pixel row.
std::vector<int> Morphed(void (TskEffectBmp::*op)(TskEffectBmp*, double), double k, int w = 10, int h = 1) {
  auto old = Flat(w, h, 0);
  auto neu = Grey(w, h, [](int x, int) { return 90 + x; });
  ((*old).*op)(neu.get(), k);
  return Row(*old);
}

TEST(EffectBitmap, MorphKindsTable) {
  using V = std::vector<int>;
  // Left gradient at k = 1: a = 9; column 0 new, column 9 old, never the new picture whole.
  EXPECT_EQ((V{90, 81, 72, 62, 52, 42, 32, 22, 11, 0}), Morphed(&TskEffectBmp::MorphLeftGrad, 1));
  // Right gradient at k = 0.3: b = 7, step 1/3 from the right edge.
  EXPECT_EQ((V{0, 0, 0, 0, 0, 0, 0, 32, 65, 99}), Morphed(&TskEffectBmp::MorphRightGrad, 0.3));
  // Left slide at 0.3: new's right three columns at the left.
  EXPECT_EQ((V{97, 98, 99, 0, 0, 0, 0, 0, 0, 0}), Morphed(&TskEffectBmp::MorphLeftSlide, 0.3));
  EXPECT_EQ((V{0, 0, 0, 0, 0, 0, 0, 90, 91, 92}), Morphed(&TskEffectBmp::MorphRightSlide, 0.3));
  // Slides show at least one and at most all but one column.
  EXPECT_EQ((V{99, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Morphed(&TskEffectBmp::MorphLeftSlide, 0));
  EXPECT_EQ(0, Morphed(&TskEffectBmp::MorphLeftSlide, 1)[9]);
  // Push at k = 0 already shows new's last column.
  {
    auto old = Grey(10, 1, [](int x, int) { return x; });
    auto neu = Grey(10, 1, [](int x, int) { return 90 + x; });
    old->MorphPush(neu.get(), 0);
    EXPECT_EQ((V{99, 0, 1, 2, 3, 4, 5, 6, 7, 8}), Row(*old));
    old->MorphPush(neu.get(), 0.2);
    EXPECT_EQ((V{97, 98, 99, 99, 0, 1, 2, 3, 4, 5}), Row(*old));
  }
  // Gradient, horizontal: k = 0.2 makes a = 2, new at columns 4..6, fading out by 1/4.
  EXPECT_EQ((V{0, 23, 46, 70, 94, 95, 96, 73, 49, 25}), Morphed(&TskEffectBmp::MorphGrad, 0.2));
}

TEST(EffectBitmap, VerticalGradientOnTallPictures) {
  auto old = Flat(2, 10, 0);
  auto neu = Grey(2, 10, [](int, int y) { return 90 + y; });
  old->MorphGrad(neu.get(), 0.2);  // a = 2, half = 3, rows 4..6 new
  std::vector<int> column;
  for (int y = 0; y < 10; ++y) column.push_back(RedAt(*old, 1, y));
  EXPECT_EQ((std::vector<int>{0, 0, 31, 62, 94, 95, 96, 65, 33, 0}), column);
}

// Pictures one pixel wide or high, and factors outside 0..1, stay inside
// the picture and end in a sensible look.
TEST(EffectBitmap, OnePixelPicturesAndWildFactors) {
  using Op = void (TskEffectBmp::*)(TskEffectBmp*, double);
  const Op ops[] = {&TskEffectBmp::Morph,         &TskEffectBmp::MorphGrad,      &TskEffectBmp::MorphLeftGrad,
                    &TskEffectBmp::MorphRightGrad, &TskEffectBmp::MorphLeftSlide, &TskEffectBmp::MorphRightSlide,
                    &TskEffectBmp::MorphPush};
  const SIZE sizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 7}, {7, 2}};
  for (const SIZE& s : sizes)
    for (Op op : ops)
      for (double k : {-3.0, 0.0, 0.5, 1.0, 3.0}) {
        auto old = Flat(s.cx, s.cy, 0);
        auto neu = Flat(s.cx, s.cy, 200);
        ((*old).*op)(neu.get(), k);
        for (int y = 0; y < s.cy; ++y)
          for (int x = 0; x < s.cx; ++x) {
            const int v = RedAt(*old, x, y);
            EXPECT_TRUE(v >= 0 && v <= 200) << s.cx << "x" << s.cy << " k " << k;
          }
      }
  // One column wide: the gradients and slides show the new picture.
  for (Op op : {&TskEffectBmp::MorphLeftGrad, &TskEffectBmp::MorphRightGrad, &TskEffectBmp::MorphLeftSlide,
                &TskEffectBmp::MorphRightSlide, &TskEffectBmp::MorphPush}) {
    auto old = Flat(1, 3, 0);
    auto neu = Flat(1, 3, 200);
    ((*old).*op)(neu.get(), 1);
    EXPECT_EQ(200, RedAt(*old, 0, 2));
  }
}

TEST(EffectBitmap, InactiveEffectsTable) {
  struct Case {
    const char* name;
    void (*apply)(TskEffectBmp&);
    int in, out;
  } cases[] = {
      {"brightness 0.5", [](TskEffectBmp& b) { b.Brightness(0.5); }, 100, 178},  // 177.5 to even
      {"brightness 2", [](TskEffectBmp& b) { b.Brightness(2); }, 100, 255},
      {"darkness 0.3", [](TskEffectBmp& b) { b.Darkness(0.3); }, 100, 70},
      {"darkness -1", [](TskEffectBmp& b) { b.Darkness(-1); }, 100, 100},
      {"invert", [](TskEffectBmp& b) { b.Invert(); }, 100, 155},
      {"noise 0", [](TskEffectBmp& b) { b.AddNoise(0); }, 100, 100},
      {"split blur 0", [](TskEffectBmp& b) { b.SplitBlur(0); }, 100, 100},
  };
  for (const Case& c : cases) {
    auto b = Flat(3, 3, c.in);
    c.apply(*b);
    EXPECT_EQ(c.out, RedAt(*b, 1, 1)) << c.name;
  }
  auto pic = MakePicture(1, 1, [](int, int) { return static_cast<TColor>(RGB(200, 100, 40)); });
  TskEffectBmp g(pic->Handle());
  g.GrayScale();  // 0.3 * 200 + 0.59 * 100 + 0.11 * 40 = 123.4
  EXPECT_EQ(RGB(123, 123, 123), g.Pixel(0, 0));

  auto noisy = Flat(20, 20, 100);
  noisy->AddNoise(50);
  bool changed = false;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const COLORREF c = noisy->Pixel(x, y);
      EXPECT_GE(GetRValue(c), 75);
      EXPECT_LE(GetRValue(c), 124);
      EXPECT_TRUE(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c));  // one draw per pixel
      changed = changed || GetRValue(c) != 100;
    }
  EXPECT_TRUE(changed);
}

TEST(EffectBitmap, SplitBlurFoldsAtTheEdgesAndClampsOnePixelPictures) {
  // In place, left to right: each pixel averages its above/below-left and -right pixels.
  auto row = Grey(4, 1, [](int x, int) { return x * 40; });
  row->SplitBlur(1);
  EXPECT_EQ((std::vector<int>{20, 50, 85, 67}), Row(*row));
  auto column = Grey(1, 4, [](int, int y) { return y * 40; });
  column->SplitBlur(1);
  std::vector<int> col;
  for (int y = 0; y < 4; ++y) col.push_back(RedAt(*column, 0, y));
  EXPECT_EQ((std::vector<int>{20, 50, 85, 67}), col);
  auto single = Flat(1, 1, 77);
  single->SplitBlur(3);
  EXPECT_EQ(77, RedAt(*single, 0, 0));
  // The last row of a taller picture samples row Height - i = 1 below it.
  auto tall = Grey(1, 3, [](int, int y) { return y == 1 ? 100 : 0; });
  tall->SplitBlur(1);
  EXPECT_EQ(RedAt(*tall, 0, 1), RedAt(*tall, 0, 2));
}

// The stack blur equals two passes of the triangle kernel with clamped
// edges, each pass dividing by (r + 1)^2 and truncating.
std::vector<int> TriangleBlur(const std::vector<int>& in, int w, int h, int r) {
  const int sum = (r + 1) * (r + 1);
  std::vector<int> mid(in.size()), out(in.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int s = 0;
      for (int i = -r; i <= r; ++i) s += (r + 1 - std::abs(i)) * in[y * w + std::clamp(x + i, 0, w - 1)];
      mid[y * w + x] = s / sum;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int s = 0;
      for (int i = -r; i <= r; ++i) s += (r + 1 - std::abs(i)) * mid[std::clamp(y + i, 0, h - 1) * w + x];
      out[y * w + x] = s / sum;
    }
  return out;
}

TEST(BlurBitmap, MatchesTheTriangleKernel) {
  const SIZE sizes[] = {{1, 1}, {1, 6}, {6, 1}, {9, 7}, {3, 12}};
  for (const SIZE& s : sizes)
    for (int r : {1, 2, 5}) {
      TskBitmap b;
      b.Allocate(s.cx, s.cy);
      std::vector<int> red, blue;
      for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x) {
          const int rv = (x * 37 + y * 91) % 256, bv = (x * y * 13) % 256;
          red.push_back(rv);
          blue.push_back(bv);
          b.SetPixel(x, y, 0x40000000u | (rv << 16) | 0x5500 | bv);
        }
      BlurBitmap(&b, r);
      const auto er = TriangleBlur(red, s.cx, s.cy, r), eb = TriangleBlur(blue, s.cx, s.cy, r);
      for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x) {
          const uint32_t p = b.GetPixel(x, y);
          ASSERT_EQ(0xFFu, p >> 24);
          ASSERT_EQ(er[y * s.cx + x], static_cast<int>((p >> 16) & 0xFF)) << s.cx << "x" << s.cy << " r" << r;
          ASSERT_EQ(0x55u, (p >> 8) & 0xFF);
          ASSERT_EQ(eb[y * s.cx + x], static_cast<int>(p & 0xFF));
        }
    }
}

TEST(BlurBitmap, RadiusZeroLeavesTheBitmap) {
  TskBitmap b;
  b.Allocate(3, 3);
  b.SetPixel(1, 1, 0x20FF0000);
  BlurBitmap(&b, 0);
  EXPECT_EQ(0x20FF0000u, b.GetPixel(1, 1));
  EXPECT_EQ(0u, b.GetPixel(0, 0));
  TskBitmap empty;
  BlurBitmap(&empty, 3);
  EXPECT_TRUE(empty.Empty());

  // A blurred glyph, saved to look at.
  TskBitmap glow;
  glow.Allocate(40, 20);
  glow.FillRect(RECT{0, 0, 40, 20}, 0xFF000000);
  glow.FillRect(RECT{10, 5, 30, 15}, 0xFFFFFF00);
  BlurBitmap(&glow, 4);
  test::SavePng("skin_blur.png", 40, 20, glow.Bits());
  EXPECT_LT((glow.GetPixel(10, 5) >> 16) & 0xFF, 255u);
  EXPECT_GT((glow.GetPixel(8, 5) >> 16) & 0xFF, 0u);
}

TEST(AlphaFromGrayBitmap, AlphaIsTheMasksGreyLevel) {
  struct Case {
    uint32_t mask;
    uint32_t alpha;
  } cases[] = {{0xFFFFFFFF, 255}, {0x0080807F, 127}, {0xFF000000, 0}, {0x00FF0000, 85}};
  for (const Case& c : cases) {
    TskBitmap b, m;
    b.Allocate(2, 2);
    m.Allocate(2, 2);
    b.FillRect(RECT{0, 0, 2, 2}, 0xFF123456);
    m.FillRect(RECT{0, 0, 2, 2}, c.mask);
    AlphaFromGrayBitmap(&b, &m);
    EXPECT_EQ((c.alpha << 24) | 0x123456, b.GetPixel(1, 1)) << std::hex << c.mask;
  }
}

TEST(AlphaFromGrayBitmap, ASmallerMaskWorksOnTheOverlap) {
  TskBitmap b, m;
  b.Allocate(4, 3);
  b.FillRect(RECT{0, 0, 4, 3}, 0xFF101010);
  m.Allocate(2, 5);
  m.FillRect(RECT{0, 0, 2, 5}, 0xFF606060);
  AlphaFromGrayBitmap(&b, &m);
  EXPECT_EQ(0x60101010u, b.GetPixel(1, 2));
  EXPECT_EQ(0xFF101010u, b.GetPixel(2, 0));  // outside the mask: untouched
  EXPECT_EQ(0xFF101010u, b.GetPixel(3, 2));
}

TEST(EffectBitmap, MorphSequenceLooksRight) {
  // Old: a checker; new: a gradient; the seven morph kinds at k = 0.5 in a strip.
  const int w = 40, h = 24;
  using Op = void (TskEffectBmp::*)(TskEffectBmp*, double);
  const Op ops[] = {&TskEffectBmp::Morph,         &TskEffectBmp::MorphGrad,      &TskEffectBmp::MorphLeftGrad,
                    &TskEffectBmp::MorphRightGrad, &TskEffectBmp::MorphLeftSlide, &TskEffectBmp::MorphRightSlide,
                    &TskEffectBmp::MorphPush};
  std::vector<uint32_t> strip(static_cast<size_t>(w) * 7 * h);
  auto oldPic = MakePicture(w, h, test::Checker(clNavy, clWhite, 4));
  auto newPic = MakePicture(w, h, test::HorizontalGradient(clRed, clYellow, w));
  for (int i = 0; i < 7; ++i) {
    TskEffectBmp o(oldPic->Handle()), n(newPic->Handle());
    ((o).*ops[i])(&n, 0.5);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const COLORREF c = o.Pixel(x, y);
        strip[y * w * 7 + i * w + x] = 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
      }
  }
  test::SavePng("skin_morph_kinds.png", w * 7, h, strip.data());
  EXPECT_EQ(0xFFFF0000u, strip[0 * w * 7 + 4 * w + 0] & 0xFFFF0000u);  // left slide: new's right half, red+ at left
}

}  // namespace
}  // namespace kelnor
