// The skin engine's picture buffers: TskBitmap, a 32-bit top-down DIB
// section with its own memory DC that draws by copy, by per-pixel alpha or
// with the key colour transparent; TskEffectBmp, a 24-bit working copy on
// which morph and inactive effects run; the stack blur; alpha from a mask.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/graphics/Graphics.h"

namespace kelnor {

// The one transparent key of the engine: red 127, green 0, blue 127, alpha 0.
constexpr uint32_t SkinKeyColor = 0x007F007F;

// Registers the unit's start (the system's transparent block transfer is
// looked up) and stop (it is released with the bitmap registry). Drawing
// looks the transfer up on first use when the unit was not started.
void RegisterSkinBitmapUnit();

// A class-library colour (system colours resolved) as a pixel with alpha 255.
uint32_t ColorToPixel(TColor color);

class TskBitmap : public TPersistent {
  KELNOR_CLASS(TskBitmap, TPersistent)
 public:
  TskBitmap();
  ~TskBitmap() override;
  TskBitmap(const TskBitmap&) = delete;
  TskBitmap& operator=(const TskBitmap&) = delete;

  // Sizes the bitmap (absolute values); zero or the current size changes
  // nothing. Raises Exception when the section or DC cannot be made; the
  // bitmap is then empty with size 0 x 0.
  void Allocate(int width, int height);
  bool Empty() const { return section_ == nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  HDC DC() const { return dc_; }
  uint32_t* Bits() const { return bits_; }

  // No range checks.
  uint32_t* ScanLine(int y) const { return bits_ + static_cast<ptrdiff_t>(y) * width_; }
  uint32_t* PixelAddress(int x, int y) const { return ScanLine(y) + x; }
  // 0 outside the bitmap; writes outside it do nothing.
  uint32_t GetPixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t value);
  void SetAlpha(uint8_t alpha);
  // Clipped; blends value by its alpha when HasAlpha, else overwrites.
  void FillRect(const RECT& rect, uint32_t value);
  void ClampColorsToAlpha();
  // HasAlpha := some pixel's alpha is neither 0 nor 255.
  void CheckAlpha();
  // Pixels within 5 per channel of value become SkinKeyColor.
  void MarkTransparentColor(uint32_t value);

  // A canvas on the bitmap's DC, made on first use.
  TCanvas* Canvas();

  // From a TskBitmap, TBitmap, TPicture or TGraphic.
  void Assign(TPersistent* source) override;
  // Stretches graphic into rect; its pixels that stay magenta leave ours.
  void DrawGraphic(TGraphic* graphic, const RECT& rect);

  void Draw(TCanvas* canvas, int x, int y);
  void DrawToDC(HDC dc, int x, int y);
  void DrawRectToDC(HDC dc, int x, int y, const RECT& source);
  void StretchToDC(HDC dc, const RECT& dest, const RECT& source);
  void DrawToBitmap(TskBitmap* target, int x, int y);
  void DrawRectToBitmap(TskBitmap* target, int x, int y, const RECT& source);
  void StretchToBitmap(TskBitmap* target, const RECT& dest, const RECT& source);

  bool HasAlpha = false;
  bool HasKeyColor = false;

 protected:
  // Into a TPicture, a TBitmap (32 bits, drawn with Draw) or the clipboard.
  void AssignTo(TPersistent* dest) override;

 private:
  void FreeHandles();
  uint32_t* bits_ = nullptr;
  int width_ = 0, height_ = 0;
  BITMAPINFOHEADER header_{};
  HBITMAP section_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  TCanvas* canvas_ = nullptr;
};

// The skin bitmap whose memory DC dc is, or null.
TskBitmap* FindBitmapByDC(HDC dc);

// Row routines (n pixels).
void SkinRowMove(const uint32_t* source, uint32_t* target, int n);
void SkinRowFill(uint32_t* target, int n, uint32_t value);
void SkinRowKeyCopy(const uint32_t* source, uint32_t* target, int n);
// Writes value into the rectangle (inclusive corners) of pixels width wide.
void SkinRectFill(uint32_t* pixels, int width, int left, int top, int right, int bottom, uint32_t value);
// Writes alpha into the alpha byte of n pixels, or of a rectangle.
void SkinRowSetAlpha(uint32_t* target, int n, uint8_t alpha);
void SkinRectSetAlpha(uint32_t* pixels, int width, int left, int top, int right, int bottom, uint8_t alpha);
// Pixels whose colour bytes are those of value lose their alpha.
void SkinRowClearColorAlpha(uint32_t* target, int n, uint32_t value);
// a = 0 keeps the target, 255 copies; otherwise (s*a + t*(255-a)) div 256
// per colour channel and alpha 255.
void SkinRowBlend(const uint32_t* source, uint32_t* target, int n);
uint32_t SkinPixelBlend(uint32_t source, uint32_t target);

// Stretches the source rect of a skin bitmap into dest of a raw 32-bit
// buffer whose rows are stored bottom-up (dest row y is buffer row
// height - 1 - y), clipped to the buffer. The same nearest-neighbour map as
// StretchToBitmap, but mapped columns and rows round to nearest (ties to
// even). Copy, key copy or blend, as the row routines.
enum TskBufferStretchMode { bsmCopy, bsmKeyCopy, bsmBlend };
void SkinStretchToBuffer(TskBitmap* source, const RECT& sourceRect, uint32_t* buffer, int bufferWidth,
                         int bufferHeight, const RECT& dest, TskBufferStretchMode mode);
// The pixels, size and bits per pixel of the bitmap selected into dc; all
// zero when it is not a device-independent section.
void SkinSectionInfo(HDC dc, void*& bits, int& width, int& height, int& bitsPerPixel);

// ---- Effect bitmap --------------------------------------------------------------

class TskEffectBmp : public TObject {
  KELNOR_CLASS(TskEffectBmp, TObject)
 public:
  // A copy of the platform bitmap's pixels.
  explicit TskEffectBmp(HBITMAP bitmap);
  ~TskEffectBmp() override;
  TskEffectBmp(const TskEffectBmp&) = delete;
  TskEffectBmp& operator=(const TskEffectBmp&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Row y: Width blue, green, red triples.
  uint8_t* RowAddress(int y) const { return bits_ + static_cast<ptrdiff_t>(y) * RowBytes(); }
  int RowBytes() const { return width_ * 3 + width_ % 4; }
  // The pixel as the platform colour (red in the low byte).
  COLORREF Pixel(int x, int y) const;
  void Draw(HDC dc, int x, int y);

  // Morphs toward bmp (same size, else nothing) by k.
  void Morph(TskEffectBmp* bmp, double k);
  void MorphRect(TskEffectBmp* bmp, const RECT& rect, double k, int x, int y);
  void MorphGrad(TskEffectBmp* bmp, double k);
  void MorphLeftGrad(TskEffectBmp* bmp, double k);
  void MorphRightGrad(TskEffectBmp* bmp, double k);
  void MorphLeftSlide(TskEffectBmp* bmp, double k);
  void MorphRightSlide(TskEffectBmp* bmp, double k);
  void MorphPush(TskEffectBmp* bmp, double k);

  void Brightness(double k);
  void Darkness(double k);
  void GrayScale();
  void Invert();
  void AddNoise(int amount);
  void SplitBlur(int amount);

 private:
  bool SameSize(const TskEffectBmp* bmp) const { return bmp && bmp->width_ == width_ && bmp->height_ == height_; }
  HBITMAP section_ = nullptr;
  int width_ = 0, height_ = 0;
  int size_ = 0;
  uint8_t* bits_ = nullptr;
  BITMAPINFO info_{};
};

// Stack blur of the colour channels in place; every pixel ends opaque.
// Nothing for radius <= 0.
void BlurBitmap(TskBitmap* bitmap, int radius);
// Each pixel's alpha := the grey level (r + g + b) div 3 of mask's pixel,
// over the part both bitmaps cover.
void AlphaFromGrayBitmap(TskBitmap* bitmap, TskBitmap* mask);

}  // namespace kelnor
