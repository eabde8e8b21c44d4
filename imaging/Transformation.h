// Geometric transformations between source and destination coordinates,
// and the transformer samplers that sample a bitmap through one. Only the
// base exists here: a concrete mapping overrides at least the two float
// operations, and may override the fixed or integer ones for speed.
#pragma once

#include "imaging/Resamplers.h"

namespace kelnor {

KELNOR_EXCEPTION(ETransformNotImplemented, Exception)

class TTransformation : public TNotifiablePersistent {
  KELNOR_CLASS(TTransformation, TNotifiablePersistent)
 public:
  // Marks the transformation for preparing again, then notifies.
  void Changed() override;
  bool TransformValid() const { return transformValid_; }

  virtual bool HasTransformedBounds() { return true; }
  // The source rectangle rounded to the closest integers.
  virtual TRect GetTransformedBounds(const TFloatRect& srcRect);

  // Each prepares the transformation first when it is not valid.
  TPoint ReverseTransform(const TPoint& p);
  TFixedPoint ReverseTransform(const TFixedPoint& p);
  TFloatPoint ReverseTransform(const TFloatPoint& p);
  TPoint Transform(const TPoint& p);
  TFixedPoint Transform(const TFixedPoint& p);
  TFloatPoint Transform(const TFloatPoint& p);

  // The coordinate operations; the float ones raise ETransformNotImplemented
  // in this base class.
  virtual void PrepareTransform() {}
  virtual void ReverseTransformInt(int dstX, int dstY, int& srcX, int& srcY);
  virtual void ReverseTransformFixed(TFixed dstX, TFixed dstY, TFixed& srcX, TFixed& srcY);
  virtual void ReverseTransformFloat(float dstX, float dstY, float& srcX, float& srcY);
  virtual void TransformInt(int srcX, int srcY, int& dstX, int& dstY);
  virtual void TransformFixed(TFixed srcX, TFixed srcY, TFixed& dstX, TFixed& dstY);
  virtual void TransformFloat(float srcX, float srcY, float& dstX, float& dstY);

 protected:
  void Prepare() {
    if (!transformValid_) PrepareTransform();
  }
  bool transformValid_ = false;
};

// Samples the nested sampler at the reverse-transformed coordinates.
class TTransformer : public TNestedSampler {
  KELNOR_CLASS(TTransformer, TNestedSampler)
 public:
  explicit TTransformer(TCustomSampler* sampler = nullptr, TTransformation* transformation = nullptr)
      : TNestedSampler(sampler), transformation_(transformation) {}
  TTransformation* Transformation() const { return transformation_; }
  void SetTransformation(TTransformation* t) { transformation_ = t; }

  TColor32 GetSampleInt(int x, int y) override;
  TColor32 GetSampleFixed(TFixed x, TFixed y) override;
  TColor32 GetSampleFloat(float x, float y) override;
  void PrepareSampling() override;
  bool HasBounds() override;
  TRect GetSampleBounds() override;

 protected:
  // Raises ENestedException "Transformation is nil" without a transformation.
  void CheckTransformation() const;
  TTransformation* transformation_;
};

// Samples the nested sampler at integer coordinates only.
class TNearestTransformer : public TTransformer {
  KELNOR_CLASS(TNearestTransformer, TTransformer)
 public:
  using TTransformer::TTransformer;
  TColor32 GetSampleInt(int x, int y) override;
  TColor32 GetSampleFixed(TFixed x, TFixed y) override;
  TColor32 GetSampleFloat(float x, float y) override;
};

}  // namespace kelnor
