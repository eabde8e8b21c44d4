// Resamplers decide how a TBitmap32 is drawn into another bitmap at another
// size and how single samples at fractional coordinates are read from it.
// Also the transfer routines every drawing between bitmaps goes through,
// the filter kernels, nested samplers and the integer map of weight tables.
#pragma once

#include <vector>

#include "imaging/Bitmap32.h"
#include "imaging/Containers.h"

namespace kelnor {

// TKernelResampler stores one of these and starts with kmDynamic. The mode sits beside a table
// size and a weight table, so a change of mode, size or kernel has to be thought through together.
enum TKernelMode { kmDynamic, kmTableNearest, kmTableLinear };

KELNOR_EXCEPTION(ENestedException, Exception)

// ---- Transfers ------------------------------------------------------------------------
// The one entry for drawing a bitmap into another. Raises EBitmapException
// for a null bitmap and ESrcInvalidException "Source rectangle is invalid"
// for a non-empty srcRect that does not lie within src.
void StretchTransfer(TBitmap32* dst, const TRect& dstRect, TRect dstClip, TBitmap32* src, const TRect& srcRect,
                     TCustomResampler* resampler, TDrawMode combineOp, TPixelCombineEvent combineCallBack);
// Same-size copy of the dstClip-sized block.
void BlockTransfer(TBitmap32* dst, int dstX, int dstY, const TRect& dstClip, TBitmap32* src, int srcX, int srcY,
                   TDrawMode combineOp, TPixelCombineEvent combineCallBack);

// ---- Integer map ---------------------------------------------------------------------
class TIntegerMap : public TCustomMap {
  KELNOR_CLASS(TIntegerMap, TCustomMap)
 public:
  // A new map holds no cells, so Empty is true until ChangeSize has given bits_ some storage.
  TIntegerMap() = default;
  ~TIntegerMap() override;
  // Looks at the storage and not at the sizes, so it answers whether ValueAddress has anything to
  // point into.
  bool Empty() const override { return bits_.empty(); }
  // Cells lie row by row, so with a width of 10 the cell (3, 2) is element 2 * 10 + 3 = 23. The
  // cast widens y before the multiplication, which keeps large maps from overflowing int. Nothing
  // checks x and y here, and the pointer is good only until bits_ is resized.
  int32_t* ValueAddress(int x, int y) { return bits_.data() + ptrdiff_t(y) * width_ + x; }
  int32_t& Value(int x, int y) { return *ValueAddress(x, y); }

 protected:
  // ValueAddress uses width_ as its row stride, so the width and the length of bits_ have to
  // change together. The sizes come in by reference, which lets the override set them itself.
  void ChangeSize(int& width, int& height, int newWidth, int newHeight) override;

 private:
  std::vector<int32_t> bits_;
};

// ---- Kernels ---------------------------------------------------------------------------
class TCustomKernel : public TPersistent, public IPublishedProperties {
  KELNOR_CLASS(TCustomKernel, TPersistent)
 public:
  // The kernels of width 1 below keep this false answer, while the spline, Mitchell, cubic,
  // Hermite, windowed sinc and sinh kernels return true. A new kernel has to choose deliberately,
  // since forgetting the override means false.
  virtual bool RangeCheck() { return false; }
  virtual float Filter(float value) = 0;
  // A method and not a constant, because the windowed sinc and sinh kernels carry a width that can
  // be set at run time. A caller should ask again after changing a kernel instead of keeping an
  // old result.
  virtual float GetWidth() = 0;
  // Publishes nothing by default. Kernels with settings of their own override it, so a newly added
  // setting has to be listed in that kernel's override.
  void GetPublishedProperties(TPublishedProperties& props) override {}
  TNotifiablePersistent* Observer() const { return observer_; }
  void SetObserver(TNotifiablePersistent* o) { observer_ = o; }

 protected:
  void AssignTo(TPersistent* dest) override;
  void Changed();

 private:
  // A plain pointer that may be null and is not owned: SetObserver just overwrites it and this
  // class declares no destructor. Whoever sets an observer must clear it before the observer dies
  // if the kernel lives longer.
  TNotifiablePersistent* observer_ = nullptr;
};

class TBoxKernel : public TCustomKernel {
  KELNOR_CLASS(TBoxKernel, TCustomKernel)
 public:
  float Filter(float value) override;
  float GetWidth() override { return 1; }
};

class TLinearKernel : public TCustomKernel {
  KELNOR_CLASS(TLinearKernel, TCustomKernel)
 public:
  float Filter(float value) override;
  float GetWidth() override { return 1; }
};

class TCosineKernel : public TCustomKernel {
  KELNOR_CLASS(TCosineKernel, TCustomKernel)
 public:
  float Filter(float value) override;
  float GetWidth() override { return 1; }
};

class TSplineKernel : public TCustomKernel {
  KELNOR_CLASS(TSplineKernel, TCustomKernel)
 public:
  bool RangeCheck() override { return true; }
  float Filter(float value) override;
  float GetWidth() override { return 2; }
};

class TMitchellKernel : public TCustomKernel {
  KELNOR_CLASS(TMitchellKernel, TCustomKernel)
 public:
  bool RangeCheck() override { return true; }
  float Filter(float value) override;
  float GetWidth() override { return 2; }
};

class TCubicKernel : public TCustomKernel {
  KELNOR_CLASS(TCubicKernel, TCustomKernel)
 public:
  bool RangeCheck() override { return true; }
  float Filter(float value) override;
  float GetWidth() override { return 2; }
  float Coeff() const { return coeff_; }
  void SetCoeff(float v);
  void GetPublishedProperties(TPublishedProperties& props) override;

 private:
  float coeff_ = -0.5f;
};

class THermiteKernel : public TCustomKernel {
  KELNOR_CLASS(THermiteKernel, TCustomKernel)
 public:
  bool RangeCheck() override { return true; }
  float Filter(float value) override;
  float GetWidth() override { return 2; }
  float Bias() const { return bias_; }
  void SetBias(float v);
  float Tension() const { return tension_; }
  void SetTension(float v);
  void GetPublishedProperties(TPublishedProperties& props) override;

 private:
  float bias_ = 0;
  float tension_ = 0;
};

class TWindowedSincKernel : public TCustomKernel {
  KELNOR_CLASS(TWindowedSincKernel, TCustomKernel)
 public:
  bool RangeCheck() override { return true; }
  // Filter is overridden once, here, and none of the derived kernels below replaces it. They
  // differ in Window alone, so a change to this method reaches Lanczos, Gaussian, Blackman, Hann
  // and Hamming together.
  float Filter(float value) override;
  float GetWidth() override { return width_; }
  // Pure, so this class cannot be created itself. A new windowed kernel needs at least this one
  // override.
  virtual float Window(float value) = 0;
  // Values above 4 are stored as 4.
  void SetWidth(float v);
  void GetPublishedProperties(TPublishedProperties& props) override;

 protected:
  // Protected, so derived windows can use it in their own formulas. They should only read it,
  // because a direct write goes round the upper limit that SetWidth keeps.
  float width_ = 3;
};

class TLanczosKernel : public TWindowedSincKernel {
  KELNOR_CLASS(TLanczosKernel, TWindowedSincKernel)
 public:
  float Window(float value) override;
};

class TGaussianKernel : public TWindowedSincKernel {
  KELNOR_CLASS(TGaussianKernel, TWindowedSincKernel)
 public:
  float Window(float value) override;
  float Sigma() const { return sigma_; }
  // Values of 0 or below are refused: the window divides by Sigma.
  void SetSigma(float v);
  void GetPublishedProperties(TPublishedProperties& props) override;

 private:
  // Must stay above 0. The starting value meets that, and SetSigma keeps it so.
  float sigma_ = 1.33f;
};

class TBlackmanKernel : public TWindowedSincKernel {
  KELNOR_CLASS(TBlackmanKernel, TWindowedSincKernel)
 public:
  float Window(float value) override;
};

class THannKernel : public TWindowedSincKernel {
  KELNOR_CLASS(THannKernel, TWindowedSincKernel)
 public:
  float Window(float value) override;
};

class THammingKernel : public TWindowedSincKernel {
  KELNOR_CLASS(THammingKernel, TWindowedSincKernel)
 public:
  float Window(float value) override;
};

// Derives straight from TCustomKernel and keeps its own width, so neither Window nor the limit of
// 4 in the windowed sinc kernels applies to it.
class TSinshKernel : public TCustomKernel {
  KELNOR_CLASS(TSinshKernel, TCustomKernel)
 public:
  bool RangeCheck() override { return true; }
  float Filter(float value) override;
  float GetWidth() override { return width_; }
  void SetWidth(float v);
  float Coeff() const { return coeff_; }
  // Values of 0 or below are refused: the filter divides by Coeff.
  void SetCoeff(float v);
  void GetPublishedProperties(TPublishedProperties& props) override;

 private:
  float width_ = 3;
  // Must stay above 0, like Sigma in the Gaussian kernel, because it is used as a divisor.
  float coeff_ = 0.5f;
};

// ---- Bitmap resamplers ----------------------------------------------------------------
class TBitmap32Resampler : public TCustomResampler, public IPublishedProperties {
  KELNOR_CLASS(TBitmap32Resampler, TCustomResampler)
 public:
  // Binds bitmap and, when it is not null, installs itself as the bitmap's
  // resampler (which frees the previous one).
  explicit TBitmap32Resampler(TBitmap32* bitmap = nullptr);
  void Bind(TBitmap32* bitmap);
  TBitmap32* Bitmap() const { return bitmap_; }

  void Changed() override;
  void PrepareSampling() override;
  // Bounds exist for every bitmap resampler, so callers may ask for GetSampleBounds. A nested
  // sampler declares its own override of this method instead.
  bool HasBounds() override { return true; }
  TRect GetSampleBounds() override;
  TPixelAccessMode PixelAccessMode() const { return pixelAccessMode_; }
  void SetPixelAccessMode(TPixelAccessMode m);
  // The transformer sampler class that pairs with this resampler.
  TClass TransformerType() const { return transformerType_; }
  void GetPublishedProperties(TPublishedProperties& props) override;

 protected:
  void AssignTo(TPersistent* dest) override;

  // Not owned. The bitmap holds its resampler and frees it on replacement, so deleting the bitmap
  // from here would turn the ownership round.
  TBitmap32* bitmap_ = nullptr;
  TRect clipRect_;
  // Null in the base class and without a public setter, so a derived resampler has to fill it in
  // itself. Code that reads TransformerType must expect null.
  TClass transformerType_ = nullptr;
  TPixelAccessMode pixelAccessMode_ = pamSafe;
};

// Makes a resampler of a registered class (by its class reference) bound to
// bitmap; null when cls is not a resampler class.
TBitmap32Resampler* CreateResampler(TClass cls, TBitmap32* bitmap);

class TNearestResampler : public TBitmap32Resampler {
  KELNOR_CLASS(TNearestResampler, TBitmap32Resampler)
 public:
  explicit TNearestResampler(TBitmap32* bitmap = nullptr);
  float Width() override { return 1; }
  // Of the bitmap resamplers declared here, this is the one that overrides the integer, fixed and
  // float reads alike. The linear and kernel resamplers leave GetSampleInt to their base.
  TColor32 GetSampleInt(int x, int y) override;
  TColor32 GetSampleFixed(TFixed x, TFixed y) override;
  TColor32 GetSampleFloat(float x, float y) override;
  void PrepareSampling() override;
  // The clip rectangle comes by value, so an implementation can cut it down while working without
  // changing the caller's copy.
  void Resample(TBitmap32* dst, const TRect& dstRect, TRect dstClip, TBitmap32* src, const TRect& srcRect,
                TDrawMode combineOp, TPixelCombineEvent combineCallBack) override;

 private:
  TColor32 GetPixelTransparentEdge(int x, int y);
  TColor32 ReadPixel(int x, int y);
};

class TLinearResampler : public TBitmap32Resampler {
  KELNOR_CLASS(TLinearResampler, TBitmap32Resampler)
 public:
  explicit TLinearResampler(TBitmap32* bitmap = nullptr);
  ~TLinearResampler() override;
  float Width() override { return 1; }
  TColor32 GetSampleFixed(TFixed x, TFixed y) override;
  TColor32 GetSampleFloat(float x, float y) override;
  void Resample(TBitmap32* dst, const TRect& dstRect, TRect dstClip, TBitmap32* src, const TRect& srcRect,
                TDrawMode combineOp, TPixelCombineEvent combineCallBack) override;

 protected:
  TColor32 GetPixelTransparentEdge(TFixed x, TFixed y);
  // Has no initial value here, unlike the other pointers in these classes, so the constructor has
  // to set it before anything samples or resamples. It is protected, which lets TDraftResampler
  // reach the same kernel.
  TLinearKernel* linearKernel_;
};

// Replaces nothing but the resizing of whole bitmaps. Single samples at fractional coordinates are
// read by the inherited TLinearResampler methods, so a change there also shows here.
class TDraftResampler : public TLinearResampler {
  KELNOR_CLASS(TDraftResampler, TLinearResampler)
 public:
  explicit TDraftResampler(TBitmap32* bitmap = nullptr);
  void Resample(TBitmap32* dst, const TRect& dstRect, TRect dstClip, TBitmap32* src, const TRect& srcRect,
                TDrawMode combineOp, TPixelCombineEvent combineCallBack) override;
};

class TKernelResampler : public TBitmap32Resampler {
  KELNOR_CLASS(TKernelResampler, TBitmap32Resampler)
 public:
  explicit TKernelResampler(TBitmap32* bitmap = nullptr);
  ~TKernelResampler() override;
  // Not a fixed 1 as in the nearest and linear resamplers, since SetKernel can bring in a kernel
  // of another width.
  float Width() override;
  TColor32 GetSampleFloat(float x, float y) override;
  void PrepareSampling() override;
  // The counterpart of PrepareSampling. Among these bitmap resamplers only this one needs an
  // override, so code that samples through the base type must keep the two calls paired.
  void FinalizeSampling() override;
  void Resample(TBitmap32* dst, const TRect& dstRect, TRect dstClip, TBitmap32* src, const TRect& srcRect,
                TDrawMode combineOp, TPixelCombineEvent combineCallBack) override;

  // The resampler stays the owner, so the caller must neither delete the result nor keep it across
  // a call of SetKernel.
  TCustomKernel* Kernel() const { return kernel_; }
  // Takes ownership of a different, non-null kernel.
  void SetKernel(TCustomKernel* k);
  AnsiString KernelClassName() const;
  // Unknown and empty names are ignored.
  void SetKernelClassName(const AnsiString& name);
  TKernelMode KernelMode() const { return kernelMode_; }
  void SetKernelMode(TKernelMode m);
  int TableSize() const { return tableSize_; }
  // Values below 2 become 2.
  void SetTableSize(int v);
  void GetPublishedProperties(TPublishedProperties& props) override;

 private:
  // Fills a vector that belongs to the caller, so one buffer can serve many fractions without a
  // new allocation each time. The weights are integers although the kernels return float.
  void BuildWeights(float frac, std::vector<int>& weights);

  TCustomKernel* kernel_ = nullptr;
  TKernelMode kernelMode_ = kmDynamic;
  // Must be at least 2, which SetTableSize sees to. Assigning the field directly would skip that.
  int tableSize_ = 32;
  TColor32 outerColor_ = 0;
  // Null until a table exists, so it has to be tested before use.
  TIntegerMap* weightTable_ = nullptr;
};

// ---- Nested samplers ----------------------------------------------------------------------
class TNestedSampler : public TCustomSampler, public IPublishedProperties {
  KELNOR_CLASS(TNestedSampler, TCustomSampler)
 public:
  explicit TNestedSampler(TCustomSampler* sampler = nullptr) : sampler_(sampler) {}
  TCustomSampler* Sampler() const { return sampler_; }
  // Only swaps the pointer: the former sampler is not freed and the new one is not taken over.
  // Both stay the caller's, and the new one must live as long as it is used here. Null is
  // accepted, and the missing sampler shows up later, in PrepareSampling.
  void SetSampler(TCustomSampler* s) { sampler_ = s; }
  TColor32 GetSampleInt(int x, int y) override;
  TColor32 GetSampleFixed(TFixed x, TFixed y) override;
  TColor32 GetSampleFloat(float x, float y) override;
  // Raise ENestedException "Nested sampler is nil" without a sampler.
  void PrepareSampling() override;
  void FinalizeSampling() override;
  bool HasBounds() override;
  TRect GetSampleBounds() override;
  void GetPublishedProperties(TPublishedProperties& props) override;

 protected:
  void AssignTo(TPersistent* dest) override;
  void CheckSampler() const;
  TCustomSampler* sampler_;
};

// ---- Registries ------------------------------------------------------------------------------
void RegisterResampler(TClass cls);
void RegisterKernel(TClass cls);
// Null until the first registration (and after shutdown).
TNamedClassList* ResamplerList();
// The caller should fetch the list anew instead of storing it, since ResamplersShutdown ends its
// life.
TNamedClassList* KernelList();

void ResamplersStartup();
void ResamplersShutdown();

}  // namespace kelnor
