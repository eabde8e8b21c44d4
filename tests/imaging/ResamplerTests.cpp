/*
 * Draws small bitmaps through each resampler and compares the pixels with values worked out by
 * hand. Two routes are covered: stretching, where DrawTo or StretchTransfer maps a source
 * rectangle to a destination and applies the source's draw mode, and point sampling, where a
 * resampler answers for one coordinate at a time. Point sampling depends on settings held by the
 * bitmap, such as OuterColor and the wrap mode, and is bracketed by PrepareSampling and
 * FinalizeSampling. Kernels are checked both on their own and plugged into the kernel resampler.
 */
#include <gtest/gtest.h>

#include <string>

#include "imaging/Bitmap32.h"
#include "imaging/Resamplers.h"

using namespace kelnor;

namespace {

// A w x h bitmap whose pixel (x, y) is opaque with red x and green y.
void MakeGrid(TBitmap32& b, int w, int h) {
  // The pixels exist only after the size is set. Coordinates must stay below 256, since a larger y
  // would spill from green into red.
  b.SetDimensions(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.PixelAddress(x, y)[0] = 0xFF000000u | (x << 16) | (y << 8);
}

// On a MakeGrid picture these read back which source column and row a destination pixel came from.
int RedOf(TColor32 c) { return (c >> 16) & 0xFF; }
int GreenOf(TColor32 c) { return (c >> 8) & 0xFF; }

}  // namespace

// Doubling the size sends destination column x to source column x / 2, so each source pixel fills
// a 2 x 2 block.
TEST(NearestResampler, TwoByTwoIntoFourByFourRepeatsBlocks) {
  TBitmap32 src, dst;
  MakeGrid(src, 2, 2);
  dst.SetDimensions(4, 4);
  src.DrawTo(&dst, TRect{0, 0, 4, 4});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.GetPixel(x, y), src.GetPixel(x / 2, y / 2)) << x << "," << y;
}

TEST(NearestResampler, MappingTables) {
  TBitmap32 src, dst;
  MakeGrid(src, 5, 4);
  // One pixel wide: the middle column (Left + Right - 1) div 2.
  dst.SetDimensions(1, 8);
  src.DrawTo(&dst, TRect{0, 0, 1, 8});
  // The source is 5 wide, so the middle column is (0 + 5 - 1) div 2 = 2.
  EXPECT_EQ(RedOf(dst.GetPixel(0, 0)), 2);
  EXPECT_EQ(GreenOf(dst.GetPixel(0, 7)), 3);
  // Reduction 5 -> 2: columns Trunc(i * 5 / 2) = 0, 2.
  dst.SetDimensions(2, 2);
  src.DrawTo(&dst, TRect{0, 0, 2, 2});
  EXPECT_EQ(RedOf(dst.GetPixel(1, 0)), 2);
  EXPECT_EQ(GreenOf(dst.GetPixel(0, 1)), 2);
  // A destination rectangle partly outside: the clip keeps the mapping.
  dst.SetDimensions(6, 4);
  dst.Clear(0);
  src.DrawTo(&dst, TRect{-4, 0, 6, 4});  // 10 wide: each source column twice
  // The mapping starts at -4, so destination column 0 is the fifth of ten and takes source column
  // 4 * 5 / 10 = 2. Rescaling to the visible part alone would give column 0.
  EXPECT_EQ(RedOf(dst.GetPixel(0, 0)), 2);
  EXPECT_EQ(RedOf(dst.GetPixel(5, 0)), 4);
}

// A source rectangle reaching outside the bitmap is an error, while an empty one inside it is
// silently skipped. The check comes before any pixel is written, so a failed call leaves the
// destination as it was.
TEST(StretchTransfer, InvalidAndEmptySourceRectangles) {
  TBitmap32 src, dst;
  MakeGrid(src, 2, 2);
  dst.SetDimensions(4, 4);
  dst.Clear(0xFF0000FF);
  try {
    StretchTransfer(&dst, TRect{0, 0, 4, 4}, dst.ClipRect(), &src, TRect{0, 0, 3, 2}, src.Resampler(), dmOpaque,
                    nullptr);
    FAIL();
  } catch (const ESrcInvalidException& e) {
    EXPECT_EQ(e.Message(), "Source rectangle is invalid");
  }
  EXPECT_EQ(dst.GetPixel(0, 0), 0xFF0000FFu);
  EXPECT_THROW(StretchTransfer(&dst, TRect{0, 0, 4, 4}, dst.ClipRect(), &src, TRect{-1, 0, 1, 2}, src.Resampler(),
                               dmOpaque, nullptr),
               ESrcInvalidException);
  StretchTransfer(&dst, TRect{0, 0, 4, 4}, dst.ClipRect(), &src, TRect{1, 1, 1, 2}, src.Resampler(), dmOpaque,
                  nullptr);  // empty: nothing
  EXPECT_EQ(dst.GetPixel(0, 0), 0xFF0000FFu);
  // A missing bitmap is reported even though the rectangles are empty, so that check must come
  // before the shortcut for empty ones.
  EXPECT_THROW(StretchTransfer(nullptr, TRect{}, TRect{}, &src, TRect{}, nullptr, dmOpaque, nullptr),
               EBitmapException);
  EXPECT_THROW(StretchTransfer(&dst, TRect{}, TRect{}, nullptr, TRect{}, nullptr, dmOpaque, nullptr),
               EBitmapException);
}

// The source is stretched from 2 to 4 pixels, so columns 0 and 1 show its half-transparent white
// and columns 2 and 3 its opaque colour. The destination is cleared between modes because blending
// and skipped pixels both depend on what was there.
TEST(StretchTransfer, DrawModes) {
  TBitmap32 src, dst;
  src.SetDimensions(2, 1);
  src.PixelAddress(0, 0)[0] = 0x80FFFFFF;
  src.PixelAddress(1, 0)[0] = 0xFF123456;
  dst.SetDimensions(4, 1);
  const TRect whole{0, 0, 4, 1};
  const TColor32 base = 0xFF000000;

  // dmBlend with MasterAlpha 0 draws nothing; no area is reported either.
  dst.Clear(base);
  src.SetDrawMode(dmBlend);
  src.SetMasterAlpha(0);
  src.DrawTo(&dst, whole);
  EXPECT_EQ(dst.GetPixel(0, 0), base);
  src.SetMasterAlpha(255);
  src.DrawTo(&dst, whole);
  EXPECT_EQ(dst.GetPixel(0, 0), BlendReg(0x80FFFFFF, base));
  EXPECT_EQ(dst.GetPixel(3, 0), 0xFF123456u);

  // dmCustom without a callback behaves as dmOpaque.
  dst.Clear(base);
  src.SetDrawMode(dmCustom);
  src.DrawTo(&dst, whole);
  // An opaque copy takes the source's alpha of 0x80 along as it is.
  EXPECT_EQ(dst.GetPixel(1, 0), 0x80FFFFFFu);
  int calls = 0;
  src.OnPixelCombine = [&calls](TColor32 f, TColor32& b, TColor32) {
    ++calls;
    b = f ^ 0x00FFFFFF;
  };
  src.DrawTo(&dst, whole);
  // The callback runs once for each destination pixel, not once for each source pixel.
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(dst.GetPixel(3, 0), 0xFFEDCBA9u);

  // dmTransparent leaves destination pixels where the source is OuterColor.
  dst.Clear(base);
  src.SetDrawMode(dmTransparent);
  // OuterColor serves as the key colour, and the match includes alpha.
  src.SetOuterColor(0x80FFFFFF);
  src.DrawTo(&dst, whole);
  EXPECT_EQ(dst.GetPixel(0, 0), base);
  EXPECT_EQ(dst.GetPixel(2, 0), 0xFF123456u);
  // Same size goes through the block transfer with the same rules.
  TBitmap32 same;
  same.SetDimensions(2, 1);
  same.Clear(base);
  src.DrawTo(&same, TRect{0, 0, 2, 1});
  EXPECT_EQ(same.GetPixel(0, 0), base);
  EXPECT_EQ(same.GetPixel(1, 0), 0xFF123456u);
}

// Between BeginMeasuring and EndMeasuring a draw reports the rectangle it would touch and writes
// no pixels, which is why the target still reads 0.
TEST(StretchTransfer, MeasuringReportsTheDestinationOnly) {
  TBitmap32 src, dst;
  MakeGrid(src, 2, 2);
  dst.SetDimensions(4, 4);
  dst.Clear(0);
  std::vector<TRect> areas;
  dst.BeginMeasuring([&areas](TObject*, const TRect& r, uint32_t) { areas.push_back(r); });
  src.DrawTo(&dst, TRect{1, 1, 3, 3});
  dst.EndMeasuring();
  EXPECT_EQ(dst.GetPixel(1, 1), 0u);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0], (TRect{1, 1, 3, 3}));
}

TEST(NearestResampler, Sampling) {
  TBitmap32 b;
  MakeGrid(b, 3, 2);
  // The cast is unchecked. It relies on a new bitmap starting out with the nearest resampler.
  auto* r = static_cast<TNearestResampler*>(b.Resampler());
  r->SetPixelAccessMode(pamTransparentEdge);
  r->PrepareSampling();
  EXPECT_EQ(r->GetSampleInt(3, 1), b.GetPixel(2, 1) & 0x00FFFFFF);  // edge pixel, alpha 0
  EXPECT_EQ(r->GetSampleInt(2, 1), b.GetPixel(2, 1));
  r->SetPixelAccessMode(pamSafe);
  b.SetOuterColor(0x11223344);
  // The access mode and the outer colour are both set before preparing again, so the samples below
  // see the new pair.
  r->PrepareSampling();
  EXPECT_EQ(r->GetSampleInt(3, 1), 0x11223344u);
  // 0x18000 is 1.5 and goes down to column 1 here, whereas the float form below takes 1.5 to the
  // even column 2. The two entry points differ on exact halves.
  EXPECT_EQ(r->GetSampleFixed(0x18000, 0), b.GetPixel(1, 0));  // (X + 0x7FFF) shr 16
  EXPECT_EQ(r->GetSampleFixed(0x18001, 0), b.GetPixel(2, 0));
  EXPECT_EQ(r->GetSampleFloat(0.5f, 0), b.GetPixel(0, 0));  // half to even
  EXPECT_EQ(r->GetSampleFloat(1.5f, 0), b.GetPixel(2, 0));
  r->SetPixelAccessMode(pamWrap);
  b.SetWrapMode(wmRepeat);
  r->PrepareSampling();
  // The picture is 3 x 2, so column 4 wraps to 1 and row 3 to 1.
  EXPECT_EQ(r->GetSampleInt(4, 3), b.GetPixel(1, 1));
  r->FinalizeSampling();
  EXPECT_TRUE(r->HasBounds());
}

TEST(KernelResampler, Properties) {
  TBitmap32 b;
  b.SetResamplerClassName("TKernelResampler");
  auto* r = static_cast<TKernelResampler*>(b.Resampler());
  EXPECT_EQ(r->KernelClassName(), "TBoxKernel");
  int changes = 0;
  b.OnChange = [&changes](TObject*) { ++changes; };
  // A table needs at least two entries, so 1 is raised to 2.
  r->SetTableSize(1);
  EXPECT_EQ(r->TableSize(), 2);
  // An unknown class name is ignored and the current kernel stays in place.
  r->SetKernelClassName("TNoSuchKernel");
  EXPECT_EQ(r->KernelClassName(), "TBoxKernel");
  // The count restarts here so that only the kernel change is measured, not the earlier settings.
  changes = 0;
  r->SetKernelClassName("TLanczosKernel");
  EXPECT_EQ(r->KernelClassName(), "TLanczosKernel");
  EXPECT_EQ(changes, 1);
  // Fetched after the class change, because the cast holds only for the kernel now in place.
  auto* k = static_cast<TWindowedSincKernel*>(r->Kernel());
  k->SetWidth(10);
  // A width of 10 is cut to 4, and the change is still announced.
  EXPECT_EQ(k->GetWidth(), 4.0f);
  EXPECT_EQ(changes, 2);  // the kernel tells its resampler, which tells the bitmap
  EXPECT_EQ(r->Width(), 4.0f);
}

// The points sit where an error shows easily: the box's edge at 0.5 still counts as inside,
// negative arguments must give the same as positive ones, and the cubic at 1.5 must be negative,
// -0.5 * (3.375 - 11.25 + 12 - 4) = -0.0625.
TEST(Kernels, FilterValues) {
  struct Case {
    TCustomKernel* k;
    float x, expected;
  };
  TBoxKernel box;
  TLinearKernel lin;
  TCosineKernel cosine;
  TSplineKernel spline;
  TMitchellKernel mitchell;
  TCubicKernel cubic;
  THermiteKernel hermite;
  TLanczosKernel lanczos;
  TSinshKernel sinsh;
  const Case cases[] = {
      {&box, 0.5f, 1},          {&box, 0.51f, 0},           {&lin, 0.25f, 0.75f},   {&lin, -1, 0},
      {&cosine, 0.5f, 0.5f},    {&spline, 0, 2.0f / 3},     {&spline, 1, 1.0f / 6}, {&spline, 2, 0},
      {&mitchell, 0, 8.0f / 9}, {&cubic, 0, 1},             {&cubic, 1, 0},         {&cubic, 1.5f, -0.0625f},
      {&hermite, 0, 1},         {&hermite, -1, 0},          {&lanczos, 0, 1},       {&lanczos, 1, 0},
      {&lanczos, 3, 0},         {&sinsh, 0, 1},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.k->Filter(c.x), c.expected, 1e-5) << c.k->ClassName() << " " << c.x;
  // Lanczos weights go negative, so a weighted sum can leave the range 0 to 255. A box has no
  // negative weights and its sums cannot.
  EXPECT_TRUE(lanczos.RangeCheck());
  EXPECT_FALSE(box.RangeCheck());
  TGaussianKernel gauss;
  gauss.SetSigma(0);  // refused: the window divides by it
  EXPECT_FLOAT_EQ(gauss.Sigma(), 1.33f);
}

TEST(Resamplers, ConstantPictureStaysConstant) {
  // Every resampler must reproduce a flat colour, magnifying or reducing.
  // The draft reduction's averaging multiplies by 0x1000000 div the block
  // size, which may lose one level; everything else is exact.
  const char* names[] = {"TNearestResampler", "TLinearResampler", "TDraftResampler", "TKernelResampler"};
  // From a 5 x 4 source these are a magnification, a reduction, a reduction to one pixel, and one
  // that widens while it lowers the height.
  const TRect targets[] = {TRect{0, 0, 13, 11}, TRect{0, 0, 3, 2}, TRect{0, 0, 1, 1}, TRect{0, 0, 13, 2}};
  for (const char* name : names) {
    for (const TRect& t : targets) {
      TBitmap32 src, dst;
      src.SetDimensions(5, 4);
      src.Clear(0xFF4080C0);
      src.SetResamplerClassName(name);
      dst.SetDimensions(t.Right, t.Bottom);
      dst.Clear(0);
      src.DrawTo(&dst, t);
      // Only the draft resampler averages, and only when neither side grows. The truncated factor
      // costs a level: for 20 pixels of 255, 5100 * (0x1000000 div 20) >> 24 is 254.
      const bool averaging = std::string(name) == "TDraftResampler" && t.Right <= 5 && t.Bottom <= 4;
      for (int y = 0; y < t.Bottom; ++y)
        for (int x = 0; x < t.Right; ++x) {
          const TColor32 c = dst.GetPixel(x, y);
          if (!averaging) {
            ASSERT_EQ(c, 0xFF4080C0u) << name << " " << t.Right << "x" << t.Bottom;
          } else {
            for (int shift = 0; shift < 32; shift += 8)
              ASSERT_NEAR(int((c >> shift) & 0xFF), int((0xFF4080C0u >> shift) & 0xFF), 1) << name;
          }
        }
    }
  }
}

TEST(Resamplers, LinearAndDraftValues) {
  TBitmap32 src, dst;
  src.SetDimensions(2, 2);
  src.PixelAddress(0, 0)[0] = 0xFF000000;
  src.PixelAddress(1, 0)[0] = 0xFFFFFFFF;
  src.PixelAddress(0, 1)[0] = 0xFF000000;
  src.PixelAddress(1, 1)[0] = 0xFFFFFFFF;
  src.SetResamplerClassName("TLinearResampler");
  dst.SetDimensions(4, 2);
  // Height equal, so not a magnification in both directions: the linear
  // kernel path. Centres at 0.25 and 0.75 of the source: 1/4 and 3/4.
  src.DrawTo(&dst, TRect{0, 0, 4, 2});
  EXPECT_EQ(dst.GetPixel(0, 0) & 0xFF, 0u);
  // Pixel 1 is centred at 1.5 * 2 / 4 = 0.75 in the source, a quarter of the way from the pixel
  // centre at 0.5 to the one at 1.5, so it gets 255 / 4, about 64. Pixel 2 mirrors it with three
  // quarters.
  EXPECT_NEAR(int(dst.GetPixel(1, 0) & 0xFF), 64, 1);
  EXPECT_NEAR(int(dst.GetPixel(2, 0) & 0xFF), 191, 1);
  EXPECT_EQ(dst.GetPixel(3, 0) & 0xFF, 255u);
  // Magnification in both directions: the bilinear stretch, monotonic.
  dst.SetDimensions(8, 8);
  src.DrawTo(&dst, TRect{0, 0, 8, 8});
  // Only the order is checked across the row, so the exact steps of the stretch may change, but a
  // dip between neighbours may not.
  for (int x = 1; x < 8; ++x) EXPECT_GE(dst.GetPixel(x, 3) & 0xFF, dst.GetPixel(x - 1, 3) & 0xFF);
  EXPECT_EQ(dst.GetPixel(0, 0) & 0xFF, 0u);
  EXPECT_EQ(dst.GetPixel(7, 7) & 0xFF, 255u);

  // Draft reduction: the plain average of each block.
  TBitmap32 big, small;
  big.SetDimensions(4, 2);
  big.Clear(0xFF000000);
  big.PixelAddress(1, 0)[0] = 0xFF0000FF;
  big.PixelAddress(0, 1)[0] = 0xFF0000FF;
  big.SetResamplerClassName("TDraftResampler");
  small.SetDimensions(2, 1);
  big.DrawTo(&small, TRect{0, 0, 2, 1});
  // The blue sum is 510, and 510 * 0x400000 >> 24 is 127, the half being cut off. The other block
  // holds only opaque black.
  EXPECT_EQ(small.GetPixel(0, 0), 0xFF00007Fu);  // (0+255+255+0)/4 with the 0x1000000 div 4 factor
  EXPECT_EQ(small.GetPixel(1, 0), 0xFF000000u);
}

TEST(Resamplers, KernelSamplingModes) {
  TBitmap32 b;
  b.SetDimensions(8, 8);
  b.Clear(0xFF204060);
  b.SetResamplerClassName("TKernelResampler");
  auto* r = static_cast<TKernelResampler*>(b.Resampler());
  r->SetKernelClassName("TCubicKernel");
  // The same points must give the same flat colour whether weights are computed for each sample or
  // read from a table, so the modes are interchangeable on a constant picture.
  for (TKernelMode mode : {kmDynamic, kmTableNearest, kmTableLinear}) {
    r->SetKernelMode(mode);
    r->PrepareSampling();
    // Taps well inside the clip rectangle: the flat colour exactly.
    EXPECT_EQ(r->GetSampleFloat(3.3f, 3.7f), 0xFF204060u) << mode;
    EXPECT_EQ(r->GetSampleFixed(Fixed(4), Fixed(3)), 0xFF204060u) << mode;
    // Near the edge the outer taps bring in OuterColor (0 here); the
    // cubic's negative lobes then raise the value.
    EXPECT_NE(r->GetSampleFloat(0.3f, 3.5f), 0xFF204060u) << mode;
    r->FinalizeSampling();
  }
  r->SetKernelMode(kmDynamic);
  b.SetOuterColor(0x01020304);
  r->PrepareSampling();
  // At 9.5 even the nearest tap, column 8, is off the 8-wide picture.
  EXPECT_EQ(r->GetSampleFloat(9.5f, 1), 0x01020304u);  // pamSafe: outside
  // The new mode takes effect without another PrepareSampling, and fully outside the picture it
  // gives transparent black, not OuterColor.
  r->SetPixelAccessMode(pamTransparentEdge);
  EXPECT_EQ(r->GetSampleFloat(9.5f, 1), 0u);
}

TEST(NestedSampler, ForwardsAndRefusesNil) {
  TBitmap32 b;
  MakeGrid(b, 2, 2);
  TNestedSampler nested(b.Resampler());
  nested.PrepareSampling();
  EXPECT_EQ(nested.GetSampleInt(1, 1), b.GetPixel(1, 1));
  EXPECT_TRUE(nested.HasBounds());
  EXPECT_EQ(nested.GetSampleBounds(), (TRect{0, 0, 2, 2}));
  // Without an inner sampler the error already comes from PrepareSampling, before a sample is
  // asked for.
  TNestedSampler empty;
  try {
    empty.PrepareSampling();
    FAIL();
  } catch (const ENestedException& e) {
    EXPECT_EQ(e.Message(), "Nested sampler is nil");
  }
}
