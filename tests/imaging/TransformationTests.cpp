/*
 * Checks how coordinate mappings are prepared, rounded and used for sampling. A transformation
 * prepares itself on first use and again after Changed, and its integer and fixed-point calls are
 * served by the float overrides of TShift. A transformer takes a destination coordinate, runs it
 * backwards through the mapping and asks the bitmap's resampler for the pixel there.
 */
#include <gtest/gtest.h>

#include "imaging/Transformation.h"

using namespace kelnor;

namespace {
// A shift by (Dx, Dy), prepared lazily like a real mapping.
class TShift : public TTransformation {
 public:
  // Writing Dx directly skips Changed, so it is only right before the first use; after that SetDx
  // is needed.
  float Dx = 0, Dy = 0;
  int Prepares = 0;
  void SetDx(float v) {
    Dx = v;
    Changed();
  }
  void PrepareTransform() override {
    ++Prepares;
    transformValid_ = true;
  }
  void ReverseTransformFloat(float x, float y, float& sx, float& sy) override {
    sx = x - Dx;
    sy = y - Dy;
  }
  void TransformFloat(float x, float y, float& dx, float& dy) override {
    dx = x + Dx;
    dy = y + Dy;
  }
};
}  // namespace

TEST(Transformation, BaseRaisesNotImplemented) {
  TTransformation t;
  try {
    t.ReverseTransform(TPoint{1, 2});
    FAIL();
  } catch (const ETransformNotImplemented& e) {
    EXPECT_EQ(e.Message(), "Reverse transformation is not implemented in TTransformation.");
  }
  try {
    t.Transform(TFloatPoint{1, 2});
    FAIL();
  } catch (const ETransformNotImplemented& e) {
    EXPECT_EQ(e.Message(), "Forward transformation is not implemented in TTransformation.");
  }
  // The base class can still answer for bounds: it just rounds them, halves to even, so 2.5
  // becomes 2.
  EXPECT_EQ(t.GetTransformedBounds(TFloatRect{0.5f, 1.5f, 2.5f, 3.4f}), (TRect{0, 2, 2, 3}));
}

TEST(Transformation, ChangedPreparesAgain) {
  TShift s;
  s.Dx = 2.5f;
  // 3.5 and -1.5 in 16.16 round down: FixedRound adds 0x7FFF.
  EXPECT_EQ(s.Transform(TPoint{1, 1}).X, 3);
  EXPECT_EQ(s.ReverseTransform(TPoint{1, 1}).X, -2);
  // The forward and the reverse call share a single preparation.
  EXPECT_EQ(s.Prepares, 1);
  s.SetDx(1);
  EXPECT_FALSE(s.TransformValid());
  EXPECT_EQ(s.Transform(TFixedPoint{Fixed(1), 0}).X, Fixed(2));
  EXPECT_EQ(s.Prepares, 2);
}

TEST(Transformation, TransformersSampleThroughTheMapping) {
  TBitmap32 b;
  b.SetDimensions(3, 1);
  b.PixelAddress(0, 0)[0] = 0xFF000001;
  b.PixelAddress(1, 0)[0] = 0xFF000002;
  b.PixelAddress(2, 0)[0] = 0xFF000003;
  TShift shift;
  shift.Dx = 1;
  TNearestTransformer t(b.Resampler(), &shift);
  t.PrepareSampling();
  EXPECT_EQ(shift.Prepares, 1);
  // Destination column 2 maps back to source column 2 - 1 = 1. For the float call, 1.4 - 1 = 0.4
  // rounds to column 0.
  EXPECT_EQ(t.GetSampleInt(2, 0), 0xFF000002u);
  EXPECT_EQ(t.GetSampleFixed(Fixed(3), 0), 0xFF000003u);
  EXPECT_EQ(t.GetSampleFloat(1.4f, 0), 0xFF000001u);
  EXPECT_TRUE(t.HasBounds());
  EXPECT_EQ(static_cast<TBitmap32Resampler*>(b.Resampler())->TransformerType(), TNearestTransformer::StaticClass());
}

TEST(Transformation, TransformerWithoutMappingRaisesInsteadOfCrashing) {
  TBitmap32 b;
  b.SetDimensions(2, 2);
  TTransformer plain(b.Resampler());
  TNearestTransformer nearest(b.Resampler());
  // The casts give both entries the one pointer type the list needs, and the calls then go through
  // the common base.
  for (TTransformer* t : {static_cast<TTransformer*>(&plain), static_cast<TTransformer*>(&nearest)}) {
    t->PrepareSampling();  // nothing to prepare, no error
    EXPECT_FALSE(t->HasBounds());
    EXPECT_THROW(t->GetSampleInt(0, 0), ENestedException);
    EXPECT_THROW(t->GetSampleFixed(0, 0), ENestedException);
    EXPECT_THROW(t->GetSampleFloat(0, 0), ENestedException);
    EXPECT_THROW(t->GetSampleBounds(), ENestedException);
  }
  try {
    plain.GetSampleInt(1, 1);
  } catch (const ENestedException& e) {
    EXPECT_EQ(e.Message(), "Transformation is nil");
  }
}
