/*
 * Pins the arithmetic under the bitmap code to exact values: colour and fixed-point conversion,
 * rectangle and clamping helpers, pixel blending, small containers and bit operations on whole
 * lines. No test leaves state that another one reads, so they can run in any order. Inside a test
 * the order often matters, because later checks read a buffer, map or list as the earlier calls
 * left it. Many expectations fix a rounding direction, a saturation or what a count of zero does,
 * and changing one of those shows up here first.
 */
#include <gtest/gtest.h>

#include "imaging/Blend.h"
#include "imaging/Containers.h"
#include "imaging/LineOps.h"
#include "imaging/LowLevel.h"
#include "imaging/Resamplers.h"

using namespace kelnor;

// A COLORREF keeps red in its low byte and TColor32 keeps it in bits 16 to 23, so the conversion
// swaps red and blue and sets alpha to 255. 0x00123456 has red 0x56, green 0x34 and blue 0x12,
// which gives 0xFF563412.
TEST(Conversions, Color32OfWindowColours) {
  EXPECT_EQ(Color32(int32_t(0x000000FF)), 0xFFFF0000u);
  EXPECT_EQ(Color32(int32_t(0x00123456)), 0xFF563412u);
  const COLORREF sys = GetSysColor(COLOR_WINDOW);
  // A high byte of 0xFF marks the low part as a system colour index. The expected value is built
  // from GetSysColor because the window colour depends on the desktop the test runs on.
  EXPECT_EQ(Color32(int32_t(0xFF000000u | COLOR_WINDOW)), 0xFF000000u | (GetRValue(sys) << 16) | (GetGValue(sys) << 8) | GetBValue(sys));
}

// FixedRound sends exact halves down, below zero too: 0x8000 + 0x7FFF = 0xFFFF shifts to 0, 0x8001
// reaches 0x10000 and gives 1, and -0x8000 + 0x7FFF = -1 shifts to -1.
TEST(Conversions, FixedPointArithmetic) {
  struct Case { TFixed a; int floor, ceil, round; };
  const Case cases[] = {
      {0x8000, 0, 1, 0},     {0x8001, 0, 1, 1},  {0x10000, 1, 1, 1},
      {-0x8000, -1, 0, -1},  {-0x8001, -1, 0, -1}, {0x17FFF, 1, 2, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixedFloor(c.a), c.floor) << c.a;
    EXPECT_EQ(FixedCeil(c.a), c.ceil) << c.a;
    EXPECT_EQ(FixedRound(c.a), c.round) << c.a;
  }
  EXPECT_EQ(Fixed(1.5f), 0x18000);
  EXPECT_EQ(Fixed(3), 0x30000);
  EXPECT_EQ(Fixed(-2), -0x20000);
  EXPECT_EQ(FixedMul(Fixed(3), Fixed(2.5f)), Fixed(7.5f));
  EXPECT_EQ(FixedMul(Fixed(-3), Fixed(0.5f)), Fixed(-1.5f));
  EXPECT_EQ(FixedDiv(Fixed(7), Fixed(2)), Fixed(3.5f));
  EXPECT_THROW(FixedDiv(Fixed(1), 0), EDivByZero);
  // Halves round to even.
  EXPECT_EQ(Fixed(0.5f / 65536.0f), 0);
  // The tie between 1 and 2 goes to the even 2, so converting a float treats halves differently
  // from FixedRound.
  EXPECT_EQ(Fixed(1.5f / 65536.0f), 2);
}

TEST(Conversions, MakeRectRoundings) {
  const TFloatRect r{0.5f, 1.5f, 2.4f, 2.6f};
  // Halves go to the even neighbour: 0.5 becomes 0 and 1.5 becomes 2.
  EXPECT_EQ(MakeRect(r, rrClosest), (TRect{0, 2, 2, 3}));
  EXPECT_EQ(MakeRect(r, rrOutside), (TRect{0, 1, 3, 3}));
  // Inside: right and bottom are raised to left and top when they fall short.
  EXPECT_EQ(MakeRect(r, rrInside), (TRect{1, 2, 2, 2}));
  // The edges are 0.5, 1.5, 2.0 and just over 2.5. A whole edge stays at 2, while the smallest
  // fraction above 2.5 still rounds out to 3.
  EXPECT_EQ(MakeRect(FixedRect(0x8000, 0x18000, 0x20000, 0x28001), rrOutside), (TRect{0, 1, 2, 3}));
}

// IntersectRect fails only when the overlap would have a negative extent, so a true result can
// still be an empty rectangle. A caller that needs area must also ask IsRectEmpty.
TEST(Rectangles, IntersectAndTests) {
  TRect d;
  EXPECT_TRUE(IntersectRect(d, TRect{0, 0, 10, 10}, TRect{10, 2, 20, 8}));  // touching: zero width
  EXPECT_EQ(d, (TRect{10, 2, 10, 8}));
  EXPECT_FALSE(IntersectRect(d, TRect{0, 0, 10, 10}, TRect{11, 0, 20, 10}));
  // A failed intersection clears the output instead of leaving the previous result in it.
  EXPECT_EQ(d, (TRect{0, 0, 0, 0}));
  EXPECT_TRUE(IsRectEmpty(TRect{10, 2, 10, 8}));
  EXPECT_TRUE(PtInRect(TRect{0, 0, 2, 2}, TPoint{1, 1}));
  EXPECT_FALSE(PtInRect(TRect{0, 0, 2, 2}, TPoint{2, 1}));
  TRect inv{10, 10, 0, 0};
  InflateArea(inv, 1, 2);
  // Each edge moves away from its opposite, so an inverted rectangle grows in its own direction:
  // left goes 10 to 11 and right goes 0 to -1.
  EXPECT_EQ(inv, (TRect{11, 12, -1, -2}));
}

// Over 0..9 Wrap repeats every 10 values and Mirror every 20, with the edge value doubled. So 10
// mirrors to 9, -1 to 0 and -2 to 1, while -11 is equivalent to 9 in the 20-step cycle.
TEST(Clamping, WrapAndMirror) {
  struct Case { int v, wrap, mirror; };
  const Case cases[] = {{-1, 9, 0}, {10, 0, 9}, {0, 0, 0}, {9, 9, 9}, {-11, 9, 9}, {23, 3, 3}, {-2, 8, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(Wrap(c.v, 0, 9), c.wrap) << c.v;
    EXPECT_EQ(Mirror(c.v, 0, 9), c.mirror) << c.v;
  }
  EXPECT_EQ(Clamp(300), 255);
  EXPECT_EQ(Clamp(-3), 0);
  EXPECT_EQ(Clamp(12, 10), 10);
  EXPECT_EQ(Constrain(5, 7, 9), 7);
}

TEST(Clamping, FillAndMoveLongword) {
  TColor32 buf[5] = {1, 2, 3, 4, 5};
  // Counts of zero and below must write nothing.
  FillLongword(buf, 0, 9);
  FillLongword(buf, -1, 9);
  EXPECT_EQ(buf[0], 1u);
  FillLongword(buf + 1, 3, 7);
  EXPECT_EQ(buf[0], 1u);
  EXPECT_EQ(buf[3], 7u);
  EXPECT_EQ(buf[4], 5u);
  // The source comes first. The buffer holds 1, 7, 7, 7, 5 here, and a plain forward copy would
  // spread the 1 through to buf[4] instead of moving the 7 there.
  MoveLongword(buf, buf + 1, 4);  // overlapping
  EXPECT_EQ(buf[1], 1u);
  EXPECT_EQ(buf[4], 7u);
}

// Weight 255 must return x exactly. The formula alone would not: for the top bytes 0x12 over 0x9A
// it gives 154 - 136 * 255 / 256, about 18.5, which rounds to 19 instead of 18.
TEST(Blending, CombineReg) {
  struct Case { TColor32 x, y, w, expected; };
  const Case cases[] = {
      {0x12345678, 0x9ABCDEF0, 0, 0x9ABCDEF0},
      {0x12345678, 0x9ABCDEF0, 255, 0x12345678},
      // y + (x - y) * w / 256, rounded: 0 + 255*128/256 = 127.5 -> 128
      {0xFFFFFFFF, 0x00000000, 128, 0x80808080},
      {0x00000000, 0xFFFFFFFF, 128, 0x80808080},
      // a flat colour stays flat whatever the weight
      {0xC0C0C0C0, 0xC0C0C0C0, 77, 0xC0C0C0C0},
      // mixed channels: x=200,y=100,w=64 -> 50 + 75 = 125
      {0xC8C8C8C8, 0x64646464, 64, 0x7D7D7D7D},
  };
  for (const auto& c : cases) EXPECT_EQ(CombineReg(c.x, c.y, c.w), c.expected) << std::hex << c.x << " " << c.w;
}

TEST(Blending, BlendAndMergeEdgeCases) {
  const TColor32 bg = 0xFF102030;
  EXPECT_EQ(BlendReg(0x00FFFFFF, bg), bg);
  EXPECT_EQ(BlendReg(0xFF445566, bg), 0xFF445566u);
  EXPECT_EQ(BlendReg(0x80FFFFFF, 0xFF000000), CombineReg(0x80FFFFFF, 0xFF000000, 0x80));
  // Master alpha: (M+1)*Fa below 256 leaves the background.
  EXPECT_EQ(BlendRegEx(0xFFFFFFFF, bg, 0), bg);
  // (255 + 1) * 255 >> 8 is 255, so a full master alpha does not weaken an opaque foreground.
  EXPECT_EQ(BlendRegEx(0xFFFFFFFF, bg, 255), CombineReg(0xFFFFFFFF, bg, 255));
  EXPECT_EQ(BlendRegEx(0x80FFFFFF, bg, 127), CombineReg(0x80FFFFFF, bg, (128 * 128) >> 8));
  // Merging onto a transparent background returns the foreground.
  EXPECT_EQ(MergeReg(0x80123456, 0x00ABCDEF), 0x80123456u);
  // A transparent foreground returns the background with its own alpha, not forced to opaque.
  EXPECT_EQ(MergeReg(0x00123456, 0x40ABCDEF), 0x40ABCDEFu);
  // Onto an opaque background: a blend with the alpha forced to 255.
  EXPECT_EQ(MergeReg(0x80FF0000, 0xFF0000FF), BlendReg(0x80FF0000, 0xFF0000FF) | 0xFF000000);
  // Two half-transparent layers: Ra = 128 + 128 - 64 = 192.
  const TColor32 m = MergeReg(0x80FF0000, 0x800000FF);
  EXPECT_EQ(m >> 24, 192u);
  // Colour is weighted by each layer's share of the result's alpha: red has 128 of 192, and blue
  // the remaining 64, hence 255 * 64 / 192 = 85.
  EXPECT_NEAR(int((m >> 16) & 0xFF), 170, 1);  // 255*128/192
  EXPECT_NEAR(int(m & 0xFF), 85, 1);
  // Master alpha on merging scales the foreground's alpha first.
  EXPECT_EQ(MergeRegEx(0xFF123456, 0x00000000, 0x80), 0x80123456u);
}

TEST(Blending, LineFormsAndTables) {
  TColor32 src[3] = {0xFF0000FF, 0x00FFFFFF, 0x80FFFFFF};
  TColor32 dst[3] = {0xFF000000, 0xFF000000, 0xFF000000};
  BlendLine(src, dst, 0);
  EXPECT_EQ(dst[0], 0xFF000000u);
  BlendLine(src, dst, 3);
  EXPECT_EQ(dst[0], 0xFF0000FFu);
  EXPECT_EQ(dst[1], 0xFF000000u);
  EXPECT_EQ(dst[2], BlendReg(0x80FFFFFF, 0xFF000000));
  EXPECT_EQ(BLEND_REG[cmMerge], &MergeReg);
  EXPECT_EQ(ProductTable()[255][128], 128);
  EXPECT_EQ(ProductTable()[128][128], 64);
  // Row 0 stands for a zero alpha and holds zeros, so looking up a quotient needs no test for
  // division by zero.
  EXPECT_EQ(QuotientTable()[0][77], 0);
  EXPECT_EQ(QuotientTable()[255][100], 100);
  EXPECT_EQ(GAMMA_TABLE[0], 0);
  EXPECT_EQ(GAMMA_TABLE[255], 255);
  EXPECT_EQ(GAMMA_TABLE[128], 157);  // 255 * (128/255)^0.7
}

// The channels are computed separately, alpha included. Sums and differences saturate: 0x80 + 0x90
// stops at 0xFF and 0x80 - 0x90 at 0. Modulation divides by 256 and truncates, so 0xFF * 0x20
// gives 0x1F.
TEST(Blending, ColourArithmetic) {
  const TColor32 a = 0x80FF4010, b = 0x90204020;
  EXPECT_EQ(ColorAdd(a, b), 0xFFFF8030u);
  EXPECT_EQ(ColorSub(a, b), 0x00DF0000u);
  EXPECT_EQ(ColorModulate(a, b), 0x481F1002u);
  EXPECT_EQ(ColorMax(a, b), 0x90FF4020u);
  EXPECT_EQ(ColorMin(a, b), 0x80204010u);
  EXPECT_EQ(ColorDifference(a, b), 0x10DF0010u);
  EXPECT_EQ(ColorAverage(a, b), 0x888F4018u);
  // The second colour is divided by the first, and a zero divisor yields 0xFF, as in alpha and
  // green. Blue is 0x40 over 0x80, giving 0x80.
  EXPECT_EQ(ColorDiv(0x00FF0080, 0x10204040), 0xFF20FF80u);
  // A scale of 256 means one, so 512 doubles; alpha would reach 256 and stops at 255.
  EXPECT_EQ(ColorScale(0x80402010, 512), 0xFF804020u);
  EXPECT_EQ(ColorExclusion(0xFF000000, 0xFF00FF00), 0x0200FF00u);
}

TEST(Blending, Interpolators) {
  const TColor32 top[2] = {0xFF000000, 0xFFFFFFFF};
  const TColor32 bottom[2] = {0xFF000000, 0xFFFFFFFF};
  // The weights belong to the left column and the top row: 255 picks the left pixel and 0 the
  // right one.
  EXPECT_EQ(Interpolator(255, 255, top, bottom), 0xFF000000u);
  EXPECT_EQ(Interpolator(300, 255, top, bottom), 0xFF000000u);  // above 255 counts as 255
  EXPECT_EQ(Interpolator(0, 255, top, bottom), 0xFFFFFFFFu);
  EXPECT_EQ(Interpolator16(0x800000, 0xFF0000, top, bottom), Interpolator(128, 255, top, bottom));
  const TColor32 block[4] = {0x00000000, 0x04040404, 0x08080808, 0x0C0C0C0C};
  // The last argument is the row stride in bytes, two pixels of four bytes. The average is (0 + 4
  // + 8 + 12) / 4 = 6 in each channel.
  EXPECT_EQ(BlockAverage(2, 2, block, 8), 0x06060606u);
}

TEST(Containers, ClassListFindIsCaseSensitive) {
  ASSERT_NE(ResamplerList(), nullptr);
  EXPECT_EQ(ResamplerList()->Find("TLinearResampler"), TLinearResampler::StaticClass());
  EXPECT_EQ(ResamplerList()->Find("tlinearresampler"), nullptr);
  EXPECT_EQ(KernelList()->Count(), 13);
  EXPECT_EQ(KernelList()->Items(0), TBoxKernel::StaticClass());
  EXPECT_EQ(KernelList()->Items(12), THermiteKernel::StaticClass());
}

TEST(Containers, PointerMapBucketsKeepOrder) {
  TPointerMap map;
  // Same bucket: (address shr 8) and 0xFF equal.
  void* a = reinterpret_cast<void*>(0x10000);
  void* b = reinterpret_cast<void*>(0x20010);
  void* c = reinterpret_cast<void*>(0x30020);
  bool isNew = false;
  *map.Add(a, isNew) = reinterpret_cast<void*>(1);
  EXPECT_TRUE(isNew);
  *map.Add(b, isNew) = reinterpret_cast<void*>(2);
  *map.Add(c, isNew) = reinterpret_cast<void*>(3);
  // Adding a known key must hand back its existing slot; the count stays 3 and the value 2
  // survives.
  map.Add(b, isNew);
  EXPECT_FALSE(isNew);
  EXPECT_EQ(map.Count(), 3);
  // Removing the first pair of the bucket must close the gap without reordering b and c, which the
  // walk below relies on.
  EXPECT_EQ(map.Remove(a), reinterpret_cast<void*>(1));
  EXPECT_FALSE(map.Contains(a));
  EXPECT_EQ(map.Data(b), reinterpret_cast<void*>(2));
  EXPECT_EQ(map.Data(c), reinterpret_cast<void*>(3));
  // The iterator walks a bucket from its last pair to its first.
  TPointerMapIterator it(&map);
  ASSERT_TRUE(it.Next());
  EXPECT_EQ(it.Item(), c);
  ASSERT_TRUE(it.Next());
  EXPECT_EQ(it.Item(), b);
  EXPECT_FALSE(it.Next());
  try {
    map.Data(a);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "Item not found ($010000)");
  }
}

TEST(Containers, RectList) {
  TRectList list;
  for (int i = 0; i < 10; ++i) list.Add(TRect{i, 0, i + 1, 1});
  EXPECT_EQ(list.Capacity(), 16);  // 8, then 8 more
  list.Delete(0);
  EXPECT_EQ(list.Items(0)->Left, 1);
  // Nine items remain after the deletion, so index 9 is past the end and gives a null pointer
  // instead of an error.
  EXPECT_EQ(list.Items(9), nullptr);
  list.SetCount(12);
  EXPECT_EQ(*list.Items(11), (TRect{}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 10);
}

TEST(LineOps, MasksCoverAllBits) {
  TColor32 src[20], dst[20];
  for (int i = 0; i < 20; ++i) src[i] = 0x80000000u | (i * 0x010203);
  XorLineEx(src, dst, 20, 0x00FFFFFF);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(dst[i], src[i] ^ 0x00FFFFFFu);
  OrLineEx(src, dst, 0, 0xFFFFFFFF);
  EXPECT_EQ(dst[0], src[0] ^ 0x00FFFFFFu);
  // A count of 17 reaches index 16 and no further. Counts of 17 and 18 are not multiples of four,
  // so code that works in blocks has a remainder to finish.
  AndLineEx(src, dst, 17, 0xFF000000);
  EXPECT_EQ(dst[16], 0x80000000u);
  EXPECT_EQ(dst[17], src[17] ^ 0x00FFFFFFu);
  AndLine(dst, 0x0F0F0F0F, 18);
  XorLine(dst, 0xFFFFFFFF, 0);
  OrLine(dst, 0x01000000, 20);
  EXPECT_EQ(dst[0], 0x01000000u);
  // Index 19 lies beyond the AndLine count of 18, so it still carries the first XOR result with
  // only the OR added.
  EXPECT_EQ(dst[19], ((src[19] ^ 0x00FFFFFF) | 0x01000000u));
}
