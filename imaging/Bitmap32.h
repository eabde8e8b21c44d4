// TBitmap32: the in-memory 32-bit picture of the imaging code, a top-down
// DIB section with a memory DC whose TColor32 pixels are read and written
// directly. It carries its drawing settings, a resampler that decides how
// it is drawn stretched, a font, a canvas made on demand, and change
// notification with update brackets, a lock and a measuring mode.
#pragma once

#include <windows.h>

#include "framework/base/Component.h"
#include "framework/base/Stream.h"
#include "imaging/Blend.h"
#include "imaging/LowLevel.h"

namespace kelnor {

class TFont;
class TClipboard;
class TCanvas;
class TGraphic;
class TPicture;
class TBitmap;
class TBitmap32;
class TCustomResampler;

enum TDrawMode { dmOpaque, dmBlend, dmCustom, dmTransparent };
enum TWrapMode { wmClamp, wmRepeat, wmMirror };
enum TPixelAccessMode { pamUnsafe, pamSafe, pamWrap, pamTransparentEdge };

// Every area report of a whole change carries this info value.
constexpr uint32_t AREAINFO_RECT = 0x80000000u;

using TPixelCombineEvent = TEvent<void(TColor32 f, TColor32& b, TColor32 m)>;
using TAreaChangedEvent = TEvent<void(TObject* sender, const TRect& area, uint32_t info)>;

KELNOR_EXCEPTION(EBitmapException, Exception)
KELNOR_EXCEPTION(ESrcInvalidException, Exception)

// The wrap function of each TWrapMode.
TWrapProc WrapProc(TWrapMode mode);

// ---- Change notification base classes -------------------------------------------

class TNotifiablePersistent : public TPersistent {
  KELNOR_CLASS(TNotifiablePersistent, TPersistent)
 public:
  // OnChange when no update is open.
  virtual void Changed();
  virtual void BeginUpdate();
  // Raises EAssertionFailed "Unpaired TThreadPersistent.EndUpdate" when no
  // update is open. Does not call Changed.
  virtual void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  TNotifyEvent OnChange;

 protected:
  int updateCount_ = 0;
};

class TThreadPersistent : public TNotifiablePersistent {
  KELNOR_CLASS(TThreadPersistent, TNotifiablePersistent)
 public:
  TThreadPersistent();
  ~TThreadPersistent() override;
  TThreadPersistent(const TThreadPersistent&) = delete;
  TThreadPersistent& operator=(const TThreadPersistent&) = delete;

  void Lock();
  void Unlock();
  int LockCount() const { return lockCount_; }

 protected:
  CRITICAL_SECTION lock_;
  volatile LONG lockCount_ = 0;
};

class TCustomMap : public TThreadPersistent {
  KELNOR_CLASS(TCustomMap, TThreadPersistent)
 public:
  virtual void Delete();
  virtual bool Empty() const;
  virtual void Resized();
  // Negative sizes become 0. False and nothing else when the size stays;
  // otherwise ChangeSize, Changed, Resized and true.
  virtual bool SetDimensions(int newWidth, int newHeight);
  void SetWidth(int w) { SetDimensions(w, height_); }
  void SetHeight(int h) { SetDimensions(width_, h); }
  int Width() const { return width_; }
  int Height() const { return height_; }

  TNotifyEvent OnResize;

 protected:
  virtual void ChangeSize(int& width, int& height, int newWidth, int newHeight);

  int height_ = 0;
  int width_ = 0;
};

// ---- Samplers (declared here because the bitmap owns a resampler) ------------------

class TCustomSampler : public TNotifiablePersistent {
  KELNOR_CLASS(TCustomSampler, TNotifiablePersistent)
 public:
  virtual TColor32 GetSampleInt(int x, int y);
  virtual TColor32 GetSampleFixed(TFixed x, TFixed y);
  virtual TColor32 GetSampleFloat(float x, float y);
  virtual void PrepareSampling() {}
  virtual void FinalizeSampling() {}
  virtual bool HasBounds() { return false; }
  virtual TRect GetSampleBounds();
};

class TCustomResampler : public TCustomSampler {
  KELNOR_CLASS(TCustomResampler, TCustomSampler)
 public:
  // The support radius of the resampler's filter.
  virtual float Width() = 0;
  virtual void Resample(TBitmap32* dst, const TRect& dstRect, TRect dstClip, TBitmap32* src,
                        const TRect& srcRect, TDrawMode combineOp, TPixelCombineEvent combineCallBack) = 0;
};

// ---- The bitmap -----------------------------------------------------------------------

class TBitmap32 : public TCustomMap {
  KELNOR_CLASS(TBitmap32, TCustomMap)
 public:
  TBitmap32();
  ~TBitmap32() override;

  // Size
  void Delete() override;
  bool Empty() const override;

  // Copying
  void Assign(TPersistent* source) override;
  virtual void CopyMapTo(TBitmap32* dst);
  virtual void CopyPropertiesTo(TBitmap32* dst);
  // Loads any registered picture file (the format is chosen by the file's
  // extension). Passes the loader's exception on and leaves the bitmap as
  // it was.
  void LoadPictureFile(const AnsiString& fileName);
  bool SameAs(TBitmap32* other);

  // Drawing into the bitmap
  void Clear(TColor32 color = 0);
  void FillRect(int x1, int y1, int x2, int y2, TColor32 value);
  void FillRectS(int x1, int y1, int x2, int y2, TColor32 value);
  void FillRectS(const TRect& r, TColor32 value) { FillRectS(r.Left, r.Top, r.Right, r.Bottom, value); }
  void ResetAlpha() { SetAlpha(0xFF); }
  void SetAlpha(uint8_t alpha);

  // Drawing out of the bitmap
  void DrawToDC(HDC dc, int x, int y);
  // The whole bitmap stretched into dstRect of dst through this bitmap's
  // resampler, DrawMode and OnPixelCombine, within dst's clip rectangle.
  void DrawTo(TBitmap32* dst, const TRect& dstRect);

  // Pixel access
  TColor32* Bits() const { return bits_; }
  TColor32* ScanLine(int y) const { return bits_ + ptrdiff_t(y) * width_; }
  TColor32* PixelAddress(int x, int y) const { return bits_ + ptrdiff_t(y) * width_ + x; }
  TColor32 GetPixel(int x, int y) const { return bits_[ptrdiff_t(y) * width_ + x]; }
  TColor32 GetPixelS(int x, int y) const;
  TColor32 GetPixelW(int x, int y) const;
  TColor32 GetPixelX(int32_t x, int32_t y) const;   // 24.8
  TColor32 GetPixelXS(int32_t x, int32_t y) const;  // 24.8
  TColor32 GetPixelFixed(TFixed x, TFixed y) const { return GetPixelX((x + 0x7F) >> 8, (y + 0x7F) >> 8); }
  TColor32 GetPixelFixedS(TFixed x, TFixed y) const { return GetPixelXS((x + 0x7F) >> 8, (y + 0x7F) >> 8); }
  TColor32 GetPixelXW(TFixed x, TFixed y) const;  // 16.16

  // Clipping
  TRect BoundsRect() const { return TRect{0, 0, width_, height_}; }
  const TRect& ClipRect() const { return clipRect_; }
  void SetClipRect(const TRect& r);
  void ResetClipRect() { SetClipRect(BoundsRect()); }
  bool Clipping() const { return clipping_; }
  const TFixedRect& FixedClipRect() const { return fixedClipRect_; }

  // Change notification
  void Changed() override;
  virtual void ChangedArea(const TRect& area, uint32_t info);
  void BeginMeasuring(const TAreaChangedEvent& callback);
  void EndMeasuring();
  bool MeasuringMode() const { return measuringMode_; }

  // Canvas, font and handles
  TCanvas* Canvas();
  bool CanvasAllocated() const { return canvas_ != nullptr; }
  void DeleteCanvas();
  TFont* Font() const { return font_; }
  void SetFont(TFont* f);
  HBITMAP Handle() const { return bitmapHandle_; }
  HDC DC() const { return dc_; }

  // Published properties
  TDrawMode DrawMode() const { return drawMode_; }
  void SetDrawMode(TDrawMode v);
  TCombineMode CombineMode() const { return combineMode_; }
  void SetCombineMode(TCombineMode v);
  TWrapMode WrapMode() const { return wrapMode_; }
  void SetWrapMode(TWrapMode v);
  uint32_t MasterAlpha() const { return masterAlpha_; }
  void SetMasterAlpha(uint32_t v);
  TColor32 OuterColor() const { return outerColor_; }
  void SetOuterColor(TColor32 v) { outerColor_ = v; }
  AnsiString ResamplerClassName() const;
  // Unknown and empty names are ignored.
  void SetResamplerClassName(const AnsiString& name);
  TCustomResampler* Resampler() const { return resampler_; }
  // Takes ownership; null and the current resampler are ignored.
  void SetResampler(TCustomResampler* r);

  TNotifyEvent OnHandleChanged;
  TPixelCombineEvent OnPixelCombine;
  TAreaChangedEvent OnAreaChanged;

  // The "Data" property of form streams: width and height as signed
  // little-endian 32-bit values, then the pixels row by row from the top.
  virtual void ReadPixelData(TStream* stream);
  virtual void WritePixelData(TStream* stream);
  // Whether "Data" is written for this bitmap given the filer's ancestor
  // (null when there is none).
  bool ShouldWritePixelData(TPersistent* ancestor);

 protected:
  void AssignTo(TPersistent* dest) override;
  void ChangeSize(int& width, int& height, int newWidth, int newHeight) override;
  virtual void HandleChanged();

 private:
  void FontChanged(TObject* sender);
  void CanvasChanged(TObject* sender);
  void AssignFromBitmap(TBitmap* src);
  void AssignFromGraphic(TGraphic* graphic);
  void AssignFromClipboard(TClipboard* clipboard);
  void AssignFromTransparentGraphic(TGraphic* graphic);
  void CopyToBitmap(TBitmap* dst);

  TColor32* bits_ = nullptr;
  TCanvas* canvas_ = nullptr;
  TRect clipRect_;
  TFixedRect fixedClipRect_;
  TRect clipRectX_;  // the clip rectangle in 24.8
  bool clipping_ = false;
  TDrawMode drawMode_ = dmOpaque;
  TCombineMode combineMode_ = cmBlend;
  TWrapMode wrapMode_ = wmClamp;
  TFont* font_ = nullptr;
  HBITMAP bitmapHandle_ = nullptr;
  HDC dc_ = nullptr;
  BITMAPINFO info_;
  uint32_t masterAlpha_ = 255;
  TColor32 outerColor_ = 0;
  TAreaChangedEvent oldOnAreaChanged_;
  bool measuringMode_ = false;
  TCustomResampler* resampler_ = nullptr;
  HFONT fontHandle_ = nullptr;
};

// Start-up of the bitmap core: the gamma table and the stock font.
void Bitmap32Startup();
void Bitmap32Shutdown();

}  // namespace kelnor
