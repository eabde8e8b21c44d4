/*
 * Keeps 32-bit pixels in DIB sections and draws them by copy, by key colour or by alpha blend.
 * Allocate makes the section and its memory DC and enters the bitmap in a process-wide registry,
 * so a drawing call that is handed only a DC can find the bitmap behind it and write its pixels
 * directly. The draw methods narrow down to StretchToDC or StretchToBitmap, where HasAlpha and
 * HasKeyColor choose the row routine. Both flags are plain state set by CheckAlpha,
 * MarkTransparentColor, Assign or the caller, and writing pixels does not update them. GDI output
 * is flushed before the pixels are read through memory.
 */
#include "skEffBmp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/base/Startup.h"
#include "framework/ui/Clipbrd.h"

namespace kelnor {

namespace {

// Process-wide state: the bitmaps that have pixels, and the system's
// transparent block transfer when it can be used.
using TransparentBltProc = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);
// Registry is created by the first Register call. Loaded means the library lookup was tried, not
// that it succeeded, so TransparentBlt must still be tested for null.
struct SkinBitmapUnit {
  std::vector<TskBitmap*>* Registry = nullptr;
  HMODULE Msimg32 = nullptr;
  TransparentBltProc TransparentBlt = nullptr;
  bool Loaded = false;
};
SkinBitmapUnit& Unit() {
  static SkinBitmapUnit unit;
  return unit;
}

// Loaded is set before the attempt, so a failed load is not repeated on each keyed draw;
// StopSkinBitmapUnit clears it and allows a new try.
void LoadTransparentBlt() {
  SkinBitmapUnit& u = Unit();
  if (u.Loaded) return;
  u.Loaded = true;
  u.Msimg32 = LoadLibraryA("msimg32.dll");
  if (u.Msimg32)
    u.TransparentBlt =
        reinterpret_cast<TransparentBltProc>(reinterpret_cast<void*>(GetProcAddress(u.Msimg32, "TransparentBlt")));
}

// The function pointer is cleared along with the library, since it points into it. Bitmaps that
// outlive this call are no longer found by their DC, and Unregister accepts the missing registry
// when they are destroyed.
void StopSkinBitmapUnit() {
  SkinBitmapUnit& u = Unit();
  if (u.Msimg32) FreeLibrary(u.Msimg32);
  u.Msimg32 = nullptr;
  u.TransparentBlt = nullptr;
  u.Loaded = false;
  delete u.Registry;
  u.Registry = nullptr;
}

// Allocate calls this at every change of size, so the search keeps a bitmap from being listed
// twice.
void Register(TskBitmap* b) {
  SkinBitmapUnit& u = Unit();
  if (!u.Registry) u.Registry = new std::vector<TskBitmap*>;
  if (std::find(u.Registry->begin(), u.Registry->end(), b) == u.Registry->end()) u.Registry->push_back(b);
}

void Unregister(TskBitmap* b) {
  SkinBitmapUnit& u = Unit();
  if (u.Registry) u.Registry->erase(std::remove(u.Registry->begin(), u.Registry->end(), b), u.Registry->end());
}

// Right and bottom are exclusive here, unlike the inclusive corners that SkinRectFill and
// SkinRectSetAlpha take.
int RectW(const RECT& r) { return r.right - r.left; }
int RectH(const RECT& r) { return r.bottom - r.top; }

}  // namespace

void RegisterSkinBitmapUnit() { RegisterUnit("skEffBmp", urSkins, &LoadTransparentBlt, &StopSkinBitmapUnit); }

// A COLORREF has red in its low byte while a pixel has blue there, so the two are swapped: pure
// red, 0x000000FF, becomes 0xFFFF0000.
uint32_t ColorToPixel(TColor color) {
  const COLORREF c = ColorToRGB(color);
  return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// A bitmap whose handles were freed can stay registered with a null DC, so a null dc is turned
// away before the scan.
TskBitmap* FindBitmapByDC(HDC dc) {
  SkinBitmapUnit& u = Unit();
  if (!u.Registry || !dc) return nullptr;
  for (TskBitmap* b : *u.Registry)
    if (b->DC() == dc) return b;
  return nullptr;
}

// ---- Row routines ------------------------------------------------------------------

void SkinRowMove(const uint32_t* source, uint32_t* target, int n) {
  // memmove rather than memcpy, because source and target rows may overlap when a bitmap is drawn
  // onto itself.
  if (source == target || n <= 0) return;
  std::memmove(target, source, static_cast<size_t>(n) * 4);
}

void SkinRowFill(uint32_t* target, int n, uint32_t value) { std::fill(target, target + std::max(n, 0), value); }

// Only the colour bytes are compared, so a key pixel is skipped whatever its alpha. Pixels that
// are copied become opaque, even those with alpha 0 in the source.
void SkinRowKeyCopy(const uint32_t* source, uint32_t* target, int n) {
  for (int i = 0; i < n; ++i)
    if ((source[i] & 0x00FFFFFFu) != SkinKeyColor) target[i] = source[i] | 0xFF000000u;
}

// Does no clipping: the caller must keep the corners inside the buffer. Because they are
// inclusive, right = left - 1 fills nothing.
void SkinRectFill(uint32_t* pixels, int width, int left, int top, int right, int bottom, uint32_t value) {
  for (int y = top; y <= bottom; ++y)
    SkinRowFill(pixels + static_cast<ptrdiff_t>(y) * width + left, right - left + 1, value);
}

void SkinRowSetAlpha(uint32_t* target, int n, uint8_t alpha) {
  for (int i = 0; i < n; ++i) target[i] = (target[i] & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
}

void SkinRectSetAlpha(uint32_t* pixels, int width, int left, int top, int right, int bottom, uint8_t alpha) {
  for (int y = top; y <= bottom; ++y)
    SkinRowSetAlpha(pixels + static_cast<ptrdiff_t>(y) * width + left, right - left + 1, alpha);
}

void SkinRowClearColorAlpha(uint32_t* target, int n, uint32_t value) {
  for (int i = 0; i < n; ++i)
    if ((target[i] & 0x00FFFFFFu) == (value & 0x00FFFFFFu)) target[i] &= 0x00FFFFFFu;
}

// The shift divides by 256, not 255, so blended channels come out slightly low: 255 over 255 with
// a = 128 gives 65025 >> 8 = 254. The early returns keep the two end cases exact, and with a = 0
// the target also keeps its own alpha.
uint32_t SkinPixelBlend(uint32_t s, uint32_t t) {
  const uint32_t a = s >> 24;
  if (a == 0) return t;
  if (a == 255) return s;
  auto ch = [&](int shift) {
    return ((((s >> shift) & 0xFF) * a + ((t >> shift) & 0xFF) * (255 - a)) >> 8) << shift;
  };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

void SkinRowBlend(const uint32_t* source, uint32_t* target, int n) {
  for (int i = 0; i < n; ++i) target[i] = SkinPixelBlend(source[i], target[i]);
}

// The source rectangle must lie wholly inside the bitmap or nothing is drawn, while dest may reach
// past the buffer and is clipped.
void SkinStretchToBuffer(TskBitmap* source, const RECT& sourceRect, uint32_t* buffer, int bufferWidth,
                         int bufferHeight, const RECT& dest, TskBufferStretchMode mode) {
  if (!source || source->Empty() || !buffer || RectW(sourceRect) <= 0 || RectH(sourceRect) <= 0) return;
  if (sourceRect.left < 0 || sourceRect.top < 0 || sourceRect.right > source->Width() ||
      sourceRect.bottom > source->Height())
    return;
  RECT clip;
  const RECT bounds{0, 0, bufferWidth, bufferHeight};
  if (!IntersectRect(&clip, &dest, &bounds)) return;
  // Maps the first and last dest pixel to the first and last source pixel. For 4 source pixels
  // over 7 the scale is 0.5, giving 0, 0, 1, 2, 2, 2, 3 in the default rounding mode. A single
  // dest pixel takes the middle of the source.
  auto map = [](int destSize, int sourceSize, int sourceStart, int sourceEnd, int offset) {
    if (destSize <= 1) return (sourceStart + sourceEnd - 1) / 2;
    const float scale = static_cast<float>(sourceSize - 1) / static_cast<float>(destSize - 1);
    return static_cast<int>(std::nearbyint(scale * static_cast<float>(offset) + static_cast<float>(sourceStart)));
  };
  const int cw = RectW(clip);
  std::vector<uint32_t> row(cw);
  for (int y = clip.top; y < clip.bottom; ++y) {
    // The offset counts from the unclipped dest, so clipping cuts the picture off without changing
    // its scale.
    const int sy = map(RectH(dest), RectH(sourceRect), sourceRect.top, sourceRect.bottom, y - dest.top);
    const uint32_t* s = source->ScanLine(sy);
    for (int i = 0; i < cw; ++i)
      row[i] = s[map(RectW(dest), RectW(sourceRect), sourceRect.left, sourceRect.right, i + clip.left - dest.left)];
    // Turns the row round for bottom-up storage: in a buffer 10 rows high, y = 0 lands in row 9.
    uint32_t* t = buffer + static_cast<ptrdiff_t>(bufferHeight - 1 - y) * bufferWidth + clip.left;
    switch (mode) {
      case bsmCopy: SkinRowMove(row.data(), t, cw); break;
      case bsmKeyCopy: SkinRowKeyCopy(row.data(), t, cw); break;
      case bsmBlend: SkinRowBlend(row.data(), t, cw); break;
    }
  }
}

void SkinSectionInfo(HDC dc, void*& bits, int& width, int& height, int& bitsPerPixel) {
  bits = nullptr;
  width = height = bitsPerPixel = 0;
  DIBSECTION ds{};
  HGDIOBJ bmp = dc ? GetCurrentObject(dc, OBJ_BITMAP) : nullptr;
  // GetObject fills a whole DIBSECTION only for a DIB section; for a device-dependent bitmap it
  // returns a smaller size, and the outputs stay zero.
  if (!bmp || GetObject(bmp, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits) return;
  bits = ds.dsBm.bmBits;
  width = ds.dsBm.bmWidth;
  height = std::abs(ds.dsBm.bmHeight);
  bitsPerPixel = ds.dsBm.bmBitsPixel;
}

// ---- TskBitmap ------------------------------------------------------------------------

KELNOR_IMPLEMENT(TskBitmap, TPersistent)

TskBitmap::TskBitmap() {
  header_.biSize = sizeof header_;
  header_.biPlanes = 1;
  header_.biBitCount = 32;
  header_.biCompression = BI_RGB;
}

// The canvas lets go of the DC before it is deleted, and FreeHandles then destroys the DC itself.
TskBitmap::~TskBitmap() {
  if (canvas_) canvas_->SetHandle(nullptr);
  delete canvas_;
  FreeHandles();
  Unregister(this);
}

void TskBitmap::FreeHandles() {
  if (dc_) {
    // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back
    // first.
    SelectObject(dc_, oldBitmap_);
    DeleteDC(dc_);
  }
  if (section_) DeleteObject(section_);
  dc_ = nullptr;
  section_ = nullptr;
  oldBitmap_ = nullptr;
  bits_ = nullptr;
}

void TskBitmap::Allocate(int width, int height) {
  width = std::abs(width);
  height = std::abs(height);
  // An early return keeps the pixels, so callers cannot count on a cleared bitmap. A zero size
  // leaves the old section in place rather than emptying it.
  if (width == 0 || height == 0 || (width == width_ && height == height_ && section_)) return;
  if (canvas_) canvas_->SetHandle(nullptr);
  FreeHandles();
  // Until the new section is in place the bitmap has no size: a failure
  // below must not leave a size without pixels behind.
  width_ = height_ = 0;
  header_.biWidth = width;
  // A negative height asks for a top-down section, which ScanLine relies on: row 0 is first in
  // memory.
  header_.biHeight = -height;
  void* bits = nullptr;
  section_ = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header_), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section_ || !bits) {
    if (section_) DeleteObject(section_);
    section_ = nullptr;
    throw Exception("Can't allocate the DIB handle");
  }
  dc_ = CreateCompatibleDC(nullptr);
  if (!dc_) {
    DeleteObject(section_);
    section_ = nullptr;
    throw Exception("Can't create compatible DC");
  }
  oldBitmap_ = SelectObject(dc_, section_);
  if (!oldBitmap_) {
    DeleteDC(dc_);
    DeleteObject(section_);
    dc_ = nullptr;
    section_ = nullptr;
    throw Exception("Can't bslect an object into DC");
  }
  bits_ = static_cast<uint32_t*>(bits);
  Register(this);
  // The same TCanvas object is moved to the new DC, so a pointer obtained from Canvas stays usable
  // after a resize.
  if (canvas_) canvas_->SetHandle(dc_);
  width_ = width;
  height_ = height;
}

uint32_t TskBitmap::GetPixel(int x, int y) const {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return *PixelAddress(x, y);
}

void TskBitmap::SetPixel(int x, int y, uint32_t value) {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  *PixelAddress(x, y) = value;
}

// Passes inclusive corners, hence the minus 1. HasAlpha is left as it was; CheckAlpha brings it up
// to date.
void TskBitmap::SetAlpha(uint8_t alpha) {
  if (bits_) SkinRectSetAlpha(bits_, width_, 0, 0, width_ - 1, height_ - 1, alpha);
}

void TskBitmap::FillRect(const RECT& rect, uint32_t value) {
  RECT c;
  const RECT all{0, 0, width_, height_};
  if (!bits_ || !IntersectRect(&c, &rect, &all)) return;
  for (int y = c.top; y < c.bottom; ++y) {
    uint32_t* row = PixelAddress(c.left, y);
    // With HasAlpha set, a value whose alpha is 0 changes nothing; without it, the same value is
    // written as it stands.
    if (HasAlpha) {
      for (int x = 0; x < RectW(c); ++x) row[x] = SkinPixelBlend(value, row[x]);
    } else {
      SkinRowFill(row, RectW(c), value);
    }
  }
}

// Limits each channel to the pixel's alpha, as premultiplied pixels require, but does not
// multiply: 0x80FF4020 becomes 0x80804020.
void TskBitmap::ClampColorsToAlpha() {
  if (!bits_) return;
  const size_t n = static_cast<size_t>(width_) * height_;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = bits_[i], a = p >> 24;
    const uint32_t r = std::min((p >> 16) & 0xFF, a), g = std::min((p >> 8) & 0xFF, a), b = std::min(p & 0xFF, a);
    bits_[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

// Stops at the first partly transparent pixel. A bitmap holding only alphas 0 and 255 counts as
// having none and is then drawn by key or plain copy.
void TskBitmap::CheckAlpha() {
  HasAlpha = false;
  if (!bits_) return;
  const size_t n = static_cast<size_t>(width_) * height_;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = bits_[i] >> 24;
    if (a != 0 && a != 255) {
      HasAlpha = true;
      return;
    }
  }
}

// The alpha of a pixel is ignored in the match, and a matched pixel ends with the key's alpha of
// 0. For a value channel of 100, 95 to 105 match. The flag stays false when nothing matched.
void TskBitmap::MarkTransparentColor(uint32_t value) {
  HasKeyColor = false;
  if (!bits_) return;
  const size_t n = static_cast<size_t>(width_) * height_;
  auto within = [](uint32_t p, uint32_t v, int shift) {
    return std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((v >> shift) & 0xFF)) <= 5;
  };
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = bits_[i];
    if (within(p, value, 0) && within(p, value, 8) && within(p, value, 16)) {
      bits_[i] = SkinKeyColor;
      HasKeyColor = true;
    }
  }
}

// May be called before Allocate: the canvas then has no handle until Allocate supplies one. The
// bitmap owns the canvas.
TCanvas* TskBitmap::Canvas() {
  if (!canvas_) {
    canvas_ = new TCanvas;
    if (dc_) canvas_->SetHandle(dc_);
  }
  return canvas_;
}

// The source types are tried from the most specific to the most general, and a TPicture is
// replaced by the graphic it holds. An empty source leaves the present pixels and flags alone,
// since Allocate ignores a zero size.
void TskBitmap::Assign(TPersistent* source) {
  if (auto* sk = dynamic_cast<TskBitmap*>(source)) {
    Allocate(sk->Width(), sk->Height());
    if (Empty() || sk->Empty()) return;
    std::memcpy(bits_, sk->bits_, static_cast<size_t>(width_) * height_ * 4);
    HasAlpha = sk->HasAlpha;
    HasKeyColor = sk->HasKeyColor;
    return;
  }
  TGraphic* graphic = dynamic_cast<TGraphic*>(source);
  if (auto* pic = dynamic_cast<TPicture*>(source)) {
    graphic = pic->Graphic();
    if (!graphic) return;
  }
  if (auto* bmp = dynamic_cast<TBitmap*>(graphic)) {
    Allocate(bmp->Width(), bmp->Height());
    if (Empty()) return;
    // Only a 32-bit DIB passed directly has its alpha bytes copied and examined. Other bitmaps,
    // and those inside a TPicture, go through BitBlt and are made opaque.
    if (!dynamic_cast<TPicture*>(source) && bmp->PixelFormat() == pf32bit && bmp->HandleType() == bmDIB) {
      for (int y = 0; y < height_; ++y)
        std::memcpy(ScanLine(y), bmp->ScanLine(y), static_cast<size_t>(width_) * 4);
      CheckAlpha();
    } else {
      BitBlt(dc_, 0, 0, width_, height_, bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
      GdiFlush();
      SetAlpha(255);
    }
    return;
  }
  if (graphic) {
    Allocate(graphic->Width(), graphic->Height());
    if (Empty()) return;
    DrawGraphic(graphic, RECT{0, 0, width_, height_});
    SetAlpha(255);
    return;
  }
  inherited::Assign(source);
}

// Draws on a magenta sheet of the bitmap's full size, then copies back what is no longer magenta.
// Pure magenta pixels in the graphic itself are therefore left out too.
void TskBitmap::DrawGraphic(TGraphic* graphic, const RECT& rect) {
  if (Empty() || !graphic) return;
  TBitmap temp;
  temp.SetPixelFormat(pf32bit);
  temp.SetSize(width_, height_);
  temp.Canvas()->Brush()->SetColor(clFuchsia);
  temp.Canvas()->FillRect(RECT{0, 0, width_, height_});
  temp.Canvas()->StretchDraw(rect, graphic);
  GdiFlush();
  for (int y = 0; y < height_; ++y) {
    const auto* row = static_cast<const uint32_t*>(temp.ScanLine(y));
    for (int x = 0; x < width_; ++x)
      if ((row[x] & 0x00FFFFFFu) != 0x00FF00FFu) SetPixel(x, y, row[x]);
  }
}

// A picture is handled through its bitmap, and the clipboard through a temporary one, so both end
// in the TBitmap branch.
void TskBitmap::AssignTo(TPersistent* dest) {
  if (auto* pic = dynamic_cast<TPicture*>(dest)) {
    AssignTo(pic->Bitmap());
    return;
  }
  if (auto* bmp = dynamic_cast<TBitmap*>(dest)) {
    bmp->SetPixelFormat(pf32bit);
    bmp->SetSize(width_, height_);
    if (!Empty()) Draw(bmp->Canvas(), 0, 0);
    return;
  }
  if (auto* clip = dynamic_cast<TClipboard*>(dest)) {
    TBitmap bmp;
    AssignTo(&bmp);
    clip->Assign(&bmp);
    return;
  }
  inherited::AssignTo(dest);
}

void TskBitmap::Draw(TCanvas* canvas, int x, int y) { DrawToDC(canvas->Handle(), x, y); }

void TskBitmap::DrawToDC(HDC dc, int x, int y) { DrawRectToDC(dc, x, y, RECT{0, 0, width_, height_}); }

void TskBitmap::DrawRectToDC(HDC dc, int x, int y, const RECT& source) {
  StretchToDC(dc, RECT{x, y, x + RectW(source), y + RectH(source)}, source);
}

// A DC of a registered skin bitmap is served by writing its pixels directly. For other DCs, alpha
// needs the background read back first, the key colour uses the system transfer when it can, and
// the rest is a plain stretch.
void TskBitmap::StretchToDC(HDC dc, const RECT& dest, const RECT& source) {
  if (Empty()) return;
  if (TskBitmap* target = FindBitmapByDC(dc)) {
    POINT org{};
    GetWindowOrgEx(dc, &org);
    RECT d = dest;
    // Direct pixel access bypasses the DC's window origin, so it is applied by hand: with an
    // origin of x = 10, a dest.left of 15 means column 5.
    OffsetRect(&d, -org.x, -org.y);
    StretchToBitmap(target, d, source);
    return;
  }
  const int dw = RectW(dest), dh = RectH(dest);
  // Copies the background into a temporary bitmap, draws over it in memory and puts the result
  // back, so the blend sees what is already on the DC.
  auto throughTemp = [&] {
    if (dw <= 0 || dh <= 0) return;
    TskBitmap temp;
    temp.Allocate(dw, dh);
    BitBlt(temp.DC(), 0, 0, dw, dh, dc, dest.left, dest.top, SRCCOPY);
    GdiFlush();
    StretchToBitmap(&temp, RECT{0, 0, dw, dh}, source);
    BitBlt(dc, dest.left, dest.top, dw, dh, temp.DC(), 0, 0, SRCCOPY);
  };
  if (HasAlpha) {
    throughTemp();
    return;
  }
  if (HasKeyColor) {
    LoadTransparentBlt();
    HDC screen = GetDC(nullptr);
    const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    // Below 24 bits, or without the system function, the key is compared on 32-bit pixels in the
    // temporary bitmap instead.
    if (Unit().TransparentBlt && depth >= 24) {
      // The function expects a COLORREF, whose red and blue are the other way round from a pixel.
      // The key serves as both because its red and blue are equal.
      Unit().TransparentBlt(dc, dest.left, dest.top, dw, dh, dc_, source.left, source.top, RectW(source),
                            RectH(source), SkinKeyColor);
    } else {
      throughTemp();
    }
    return;
  }
  // This mode drops surplus rows and columns when shrinking instead of combining their bits.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, dest.left, dest.top, dw, dh, dc_, source.left, source.top, RectW(source), RectH(source), SRCCOPY);
}

void TskBitmap::DrawToBitmap(TskBitmap* target, int x, int y) {
  DrawRectToBitmap(target, x, y, RECT{0, 0, width_, height_});
}

void TskBitmap::DrawRectToBitmap(TskBitmap* target, int x, int y, const RECT& source) {
  StretchToBitmap(target, RECT{x, y, x + RectW(source), y + RectH(source)}, source);
}

// Does nothing when the source rectangle leaves this bitmap; dest is clipped to the target.
void TskBitmap::StretchToBitmap(TskBitmap* target, const RECT& dest, const RECT& source) {
  if (RectW(source) <= 0 || RectH(source) <= 0 || !target) return;
  RECT clip;
  const RECT bounds{0, 0, target->Width(), target->Height()};
  if (!IntersectRect(&clip, &dest, &bounds)) return;
  if (source.left < 0 || source.top < 0 || source.right > width_ || source.bottom > height_) return;
  // Alpha takes precedence: with both flags set, key pixels are blended by their own alpha and not
  // compared with the key.
  enum { Copy, Key, Blend } mode = HasAlpha ? Blend : (HasKeyColor ? Key : Copy);
  auto apply = [&](const uint32_t* s, uint32_t* t, int n) {
    switch (mode) {
      case Copy: SkinRowMove(s, t, n); break;
      case Key: SkinRowKeyCopy(s, t, n); break;
      case Blend: SkinRowBlend(s, t, n); break;
    }
  };
  const int cw = RectW(clip);
  const int dw = RectW(dest), dh = RectH(dest), sw = RectW(source), sh = RectH(source);
  // At equal size the rows are applied straight from the source, with no mapping or row buffer.
  if (dw == sw && dh == sh) {
    if (!bits_ || !target->bits_) throw EAssertionFailed("Assertion failed (skEffBmp)");
    for (int y = clip.top; y < clip.bottom; ++y)
      apply(PixelAddress(source.left + clip.left - dest.left, source.top + y - dest.top),
            target->PixelAddress(clip.left, y), cw);
    return;
  }
  // Nearest neighbour with both end pixels pinned to the ends.
  auto map = [](int destSize, int sourceSize, int sourceStart, int sourceEnd, int offset) {
    if (destSize <= 1) return (sourceStart + sourceEnd - 1) / 2;
    const float scale = static_cast<float>(sourceSize - 1) / static_cast<float>(destSize - 1);
    // The cast truncates, unlike the rounding in SkinStretchToBuffer: 4 source pixels over 7 give
    // 0, 0, 1, 1, 2, 2, 3.
    return static_cast<int>(scale * static_cast<float>(offset) + static_cast<float>(sourceStart));
  };
  // The column map is the same for every row, so it is worked out once.
  std::vector<int> columns(cw);
  for (int i = 0; i < cw; ++i) columns[i] = map(dw, sw, source.left, source.right, i + clip.left - dest.left);
  std::vector<uint32_t> row(cw);
  int lastRow = -1;
  for (int y = clip.top; y < clip.bottom; ++y) {
    const int sy = map(dh, sh, source.top, source.bottom, y - dest.top);
    uint32_t* t = target->PixelAddress(clip.left, y);
    // When enlarging, a repeated source row can be copied from the target row just written above.
    // This holds only for Copy, as the other modes depend on what each target row already
    // contains.
    if (mode == Copy && sy == lastRow && y > clip.top) {
      SkinRowMove(t - target->Width(), t, cw);
      continue;
    }
    // The gathered row is kept while the source row stays the same, so blend and key modes skip
    // the column lookup on repeats.
    if (sy != lastRow) {
      const uint32_t* s = ScanLine(sy);
      for (int i = 0; i < cw; ++i) row[i] = s[columns[i]];
      lastRow = sy;
    }
    apply(row.data(), t, cw);
  }
}

}  // namespace kelnor
