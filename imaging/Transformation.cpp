/*
 * Converts coordinates between source and destination, and samples a nested sampler through that
 * conversion. The integer operations go through the fixed ones and those through the float ones,
 * so a mapping that supplies just the float pair works at every precision. The point overloads
 * prepare the mapping before use, while the transformers call the coordinate operations directly
 * and depend on PrepareSampling having run first.
 */
#include "imaging/Transformation.h"

namespace kelnor {

KELNOR_IMPLEMENT(ETransformNotImplemented, Exception)

KELNOR_IMPLEMENT(TTransformation, TNotifiablePersistent)
KELNOR_IMPLEMENT(TTransformer, TNestedSampler)
KELNOR_IMPLEMENT(TNearestTransformer, TTransformer)

// ---- TTransformation ---------------------------------------------------------------

void TTransformation::Changed() {
  // Cleared before the notification, so that a listener which transforms a point at once gets a
  // freshly prepared mapping. Neither Prepare nor PrepareSampling sets the flag again; a
  // PrepareTransform override has to do that, or it runs on each request.
  transformValid_ = false;
  TNotifiablePersistent::Changed();
}

TRect TTransformation::GetTransformedBounds(const TFloatRect& srcRect) { return MakeRect(srcRect, rrClosest); }

void TTransformation::ReverseTransformInt(int dstX, int dstY, int& srcX, int& srcY) {
  TFixed x, y;
  // The integer enters as a fixed value with 16 fraction bits, and the result is rounded only at
  // the end. If the mapping halves coordinates, 6 becomes 6.0, then 3.0, and gives 3.
  ReverseTransformFixed(Fixed(dstX), Fixed(dstY), x, y);
  srcX = FixedRound(x);
  srcY = FixedRound(y);
}

void TTransformation::ReverseTransformFixed(TFixed dstX, TFixed dstY, TFixed& srcX, TFixed& srcY) {
  float x, y;
  // Dividing by 65536 turns the fixed value into a real one: 98304 becomes 1.5. A float carries 24
  // significant bits, so large coordinates lose some of their fraction here.
  ReverseTransformFloat(dstX / 65536.0f, dstY / 65536.0f, x, y);
  srcX = Fixed(x);
  srcY = Fixed(y);
}

void TTransformation::ReverseTransformFloat(float, float, float&, float&) {
  throw ETransformNotImplemented("Reverse transformation is not implemented in " + ClassName() + ".");
}

void TTransformation::TransformInt(int srcX, int srcY, int& dstX, int& dstY) {
  TFixed x, y;
  TransformFixed(Fixed(srcX), Fixed(srcY), x, y);
  dstX = FixedRound(x);
  dstY = FixedRound(y);
}

void TTransformation::TransformFixed(TFixed srcX, TFixed srcY, TFixed& dstX, TFixed& dstY) {
  float x, y;
  TransformFloat(srcX / 65536.0f, srcY / 65536.0f, x, y);
  dstX = Fixed(x);
  dstY = Fixed(y);
}

void TTransformation::TransformFloat(float, float, float&, float&) {
  throw ETransformNotImplemented("Forward transformation is not implemented in " + ClassName() + ".");
}

TPoint TTransformation::ReverseTransform(const TPoint& p) {
  Prepare();
  TPoint r;
  ReverseTransformInt(p.X, p.Y, r.X, r.Y);
  return r;
}

TFixedPoint TTransformation::ReverseTransform(const TFixedPoint& p) {
  Prepare();
  TFixedPoint r;
  ReverseTransformFixed(p.X, p.Y, r.X, r.Y);
  return r;
}

TFloatPoint TTransformation::ReverseTransform(const TFloatPoint& p) {
  Prepare();
  TFloatPoint r;
  ReverseTransformFloat(p.X, p.Y, r.X, r.Y);
  return r;
}

TPoint TTransformation::Transform(const TPoint& p) {
  Prepare();
  TPoint r;
  TransformInt(p.X, p.Y, r.X, r.Y);
  return r;
}

TFixedPoint TTransformation::Transform(const TFixedPoint& p) {
  Prepare();
  TFixedPoint r;
  TransformFixed(p.X, p.Y, r.X, r.Y);
  return r;
}

TFloatPoint TTransformation::Transform(const TFloatPoint& p) {
  Prepare();
  TFloatPoint r;
  TransformFloat(p.X, p.Y, r.X, r.Y);
  return r;
}

// ---- TTransformer -------------------------------------------------------------------

void TTransformer::CheckTransformation() const {
  if (!transformation_) throw ENestedException("Transformation is nil");
}

TColor32 TTransformer::GetSampleInt(int x, int y) {
  TFixed u, v;
  CheckTransformation();
  // The nested sampler is asked at the fixed position, not at a rounded one, so it can still
  // interpolate between pixels.
  transformation_->ReverseTransformFixed(Fixed(x), Fixed(y), u, v);
  CheckSampler();
  return sampler_->GetSampleFixed(u, v);
}

TColor32 TTransformer::GetSampleFixed(TFixed x, TFixed y) {
  TFixed u, v;
  CheckTransformation();
  transformation_->ReverseTransformFixed(x, y, u, v);
  CheckSampler();
  return sampler_->GetSampleFixed(u, v);
}

TColor32 TTransformer::GetSampleFloat(float x, float y) {
  float u, v;
  CheckTransformation();
  transformation_->ReverseTransformFloat(x, y, u, v);
  CheckSampler();
  return sampler_->GetSampleFloat(u, v);
}

void TTransformer::PrepareSampling() {
  TNestedSampler::PrepareSampling();
  // A missing transformation is tolerated here; it raises only when a sample or the bounds are
  // asked for.
  if (transformation_ && !transformation_->TransformValid()) transformation_->PrepareTransform();
}

bool TTransformer::HasBounds() {
  // Tests the pointer first, so a transformer without a transformation answers false instead of
  // raising as GetSampleBounds does.
  return transformation_ && transformation_->HasTransformedBounds() && TNestedSampler::HasBounds();
}

TRect TTransformer::GetSampleBounds() {
  CheckTransformation();
  const TRect r = TNestedSampler::GetSampleBounds();
  return transformation_->GetTransformedBounds(FloatRect(r));
}

// ---- TNearestTransformer -------------------------------------------------------------

TColor32 TNearestTransformer::GetSampleInt(int x, int y) {
  int u, v;
  CheckTransformation();
  // Rounding happens inside the integer operation, so the nested sampler sees whole pixels only.
  transformation_->ReverseTransformInt(x, y, u, v);
  CheckSampler();
  return sampler_->GetSampleInt(u, v);
}

TColor32 TNearestTransformer::GetSampleFixed(TFixed x, TFixed y) {
  TFixed u, v;
  CheckTransformation();
  transformation_->ReverseTransformFixed(x, y, u, v);
  CheckSampler();
  return sampler_->GetSampleInt(u >> 16, v >> 16);
}

TColor32 TNearestTransformer::GetSampleFloat(float x, float y) {
  float u, v;
  CheckTransformation();
  transformation_->ReverseTransformFloat(x, y, u, v);
  CheckSampler();
  return sampler_->GetSampleInt(RoundHalfEven(u), RoundHalfEven(v));
}

}  // namespace kelnor
