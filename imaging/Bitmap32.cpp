/*
 * Keeps a 32-bit picture in a DIB section, so the same pixels can be written directly through
 * memory and drawn on by GDI through a device context. SetDimensions is the gate for size changes:
 * ChangeSize gives up context, handle and pixels together and builds new ones, after which the
 * listeners are told. Assign sends each kind of source down its own path, and these differ mainly
 * in how they settle the alpha byte. Drawing reports through Changed and ChangedArea, which an
 * open update holds back and measuring mode redirects. The small base classes that carry the
 * update counter, the lock, the size and the sampler defaults come first.
 */
#include "imaging/Bitmap32.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "framework/base/Guards.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/Clipbrd.h"
#include "imaging/Resamplers.h"

namespace kelnor {

namespace {
// A stock object belongs to the system, so this handle is only remembered and never deleted.
HGDIOBJ gStockFont = nullptr;

// Fetched on first use, so a bitmap whose font changes before Bitmap32Startup has run still gets a
// valid font.
HGDIOBJ StockFont() {
  if (!gStockFont) gStockFont = GetStockObject(SYSTEM_FONT);
  return gStockFont;
}

// Lets graphic draw itself into (0, 0, w, h) of dc through a temporary
// canvas; the DIB's memory is valid to read only after the flush.
void DrawGraphicInto(HDC dc, TGraphic* graphic, int w, int h) {
  TCanvas canvas;
  canvas.SetHandle(dc);
  const RECT r{0, 0, w, h};
  // Runs even when Draw throws. The canvas was declared earlier and is destroyed later, so by then
  // it no longer holds a context that belongs to the caller.
  auto cleanup = ScopeExit([&] {
    canvas.SetHandle(nullptr);
    GdiFlush();
  });
  graphic->Draw(&canvas, r);
}

// Draws graphic into the pixels of `bitmap` (selected into `held`) through
// a device context made for this drawing alone, as into a new bitmap: a
// drawing's playback leaves state behind in a context (where its pen
// stopped), which the next picture given to the same bitmap would start
// from.
void DrawGraphicThroughOwnDC(HDC held, HBITMAP bitmap, TGraphic* graphic, int w, int h) {
  HDC own = CreateCompatibleDC(nullptr);
  if (!own) throw EBitmapException("Can't create compatible DC");
  // A bitmap is selected into one context at a time; the stock bitmap a
  // new context holds may stand in any number.
  const HGDIOBJ stock = GetCurrentObject(own, OBJ_BITMAP);
  SelectObject(held, stock);
  SelectObject(own, bitmap);
  // The order matters: own must let go of the bitmap before held can select it again. This also
  // runs when the drawing throws, so the caller's context has its bitmap back on every way out.
  auto back = ScopeExit([&] {
    SelectObject(own, stock);
    DeleteDC(own);
    SelectObject(held, bitmap);
  });
  DrawGraphicInto(own, graphic, w, h);
}
}  // namespace

// wmClamp and any value outside the enumeration both end at Constrain, so the result is never
// null.
TWrapProc WrapProc(TWrapMode mode) {
  switch (mode) {
    case wmRepeat: return &Wrap;
    case wmMirror: return &Mirror;
    case wmClamp: break;
  }
  return &Constrain;
}

// ---- TNotifiablePersistent ---------------------------------------------------------

KELNOR_IMPLEMENT(EBitmapException, Exception)
KELNOR_IMPLEMENT(ESrcInvalidException, Exception)

KELNOR_IMPLEMENT(TNotifiablePersistent, TPersistent)

void TNotifiablePersistent::Changed() {
  // A change made while an update is open is dropped, not remembered. EndUpdate does not report it
  // later, so whoever closes the update calls Changed afterwards, as TBitmap32::Assign does.
  if (updateCount_ == 0 && OnChange) OnChange(this);
}

void TNotifiablePersistent::BeginUpdate() { ++updateCount_; }

void TNotifiablePersistent::EndUpdate() {
  // Checked before the decrement, so a surplus call throws and leaves the counter at zero instead
  // of making it negative, which would silence Changed.
  if (updateCount_ <= 0) throw EAssertionFailed("Unpaired TThreadPersistent.EndUpdate");
  --updateCount_;
}

// ---- TThreadPersistent ------------------------------------------------------------------

KELNOR_IMPLEMENT(TThreadPersistent, TNotifiablePersistent)

TThreadPersistent::TThreadPersistent() { InitializeCriticalSection(&lock_); }

TThreadPersistent::~TThreadPersistent() { DeleteCriticalSection(&lock_); }

// The counter goes up before the wait and down after the release, so it includes threads still
// waiting. The critical section may be entered again by the thread that holds it; the bitmap's
// destructor relies on this when ChangeSize reaches FontChanged.
void TThreadPersistent::Lock() {
  InterlockedIncrement(&lockCount_);
  EnterCriticalSection(&lock_);
}

void TThreadPersistent::Unlock() {
  LeaveCriticalSection(&lock_);
  InterlockedDecrement(&lockCount_);
}

// ---- TCustomMap ----------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomMap, TThreadPersistent)

void TCustomMap::ChangeSize(int& width, int& height, int newWidth, int newHeight) {
  width = newWidth;
  height = newHeight;
}

void TCustomMap::Delete() { SetDimensions(0, 0); }

bool TCustomMap::Empty() const { return width_ == 0 || height_ == 0; }

void TCustomMap::Resized() {
  if (OnResize) OnResize(this);
}

// Negative sizes count as zero, so (-5, 10) becomes (0, 10). An unchanged size returns false,
// keeps the pixels and tells nobody; callers that need a blank picture must clear it themselves.
// If ChangeSize throws, neither notification is sent.
bool TCustomMap::SetDimensions(int newWidth, int newHeight) {
  if (newWidth < 0) newWidth = 0;
  if (newHeight < 0) newHeight = 0;
  if (newWidth == width_ && newHeight == height_) return false;
  ChangeSize(width_, height_, newWidth, newHeight);
  Changed();
  Resized();
  return true;
}

// ---- Samplers ----------------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomSampler, TNotifiablePersistent)
KELNOR_IMPLEMENT(TCustomResampler, TCustomSampler)

TColor32 TCustomSampler::GetSampleInt(int x, int y) { return GetSampleFixed(Fixed(x), Fixed(y)); }

// This default and the float one below are written in terms of each other, so a sampler must
// override at least one of them or the calls never end. Fixed values carry 16 fraction bits: 98304
// is 1.5.
TColor32 TCustomSampler::GetSampleFixed(TFixed x, TFixed y) { return GetSampleFloat(x / 65536.0f, y / 65536.0f); }

TColor32 TCustomSampler::GetSampleFloat(float x, float y) {
  return GetSampleFixed(RoundHalfEven(double(x) * 65536.0), RoundHalfEven(double(y) * 65536.0));
}

// The widest rectangle the type can hold, meaning that the sampler sets no limit of its own.
TRect TCustomSampler::GetSampleBounds() {
  return TRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
}

// ---- TBitmap32 ----------------------------------------------------------------------------

KELNOR_IMPLEMENT(TBitmap32, TCustomMap)

TBitmap32::TBitmap32() {
  if (GAMMA_TABLE[255] == 0) SetGamma(0.7);  // used before the units started
  std::memset(&info_, 0, sizeof info_);
  info_.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info_.bmiHeader.biPlanes = 1;
  info_.bmiHeader.biBitCount = 32;
  info_.bmiHeader.biCompression = BI_RGB;
  font_ = new TFont;
  font_->OnChange = TNotifyEvent(this, &TBitmap32::FontChanged);
  new TNearestResampler(this);  // installs itself as the resampler
}

TBitmap32::~TBitmap32() {
  // Whoever listened may already be gone: a bitmap being destroyed tells
  // nobody about its last size change.
  OnChange = nullptr;
  // The update counter does not hold back Resized or HandleChanged, so only clearing their events
  // keeps them quiet during the size change below.
  OnResize = nullptr;
  OnAreaChanged = nullptr;
  OnHandleChanged = nullptr;
  BeginUpdate();
  Lock();
  try {
    DeleteCanvas();
    // Going to zero size is what frees the context and the DIB, through ChangeSize.
    SetDimensions(0, 0);
  } catch (...) {
    // A destructor must not throw; freeing the GDI objects cannot fail in
    // a way the caller could handle.
  }
  FreeAndNil(font_);
  FreeAndNil(resampler_);
  // The lock has to be released here, because the base destructor deletes the critical section
  // next.
  Unlock();
}

// The old pixels are not carried over. SetDimensions passes width_ and height_ themselves as the
// references, so writing to width and height changes the bitmap's size at once.
void TBitmap32::ChangeSize(int& width, int& height, int newWidth, int newHeight) {
  // On every way out the clip rectangle and the canvas follow the handle held
  // then, the old one, none or the new one.
  auto changed = ScopeExit([this] {
    ResetClipRect();
    HandleChanged();
  });
  // Done while the old context still exists, so that the font can be selected out of it before it
  // is deleted.
  FontChanged(this);
  DeleteCanvas();
  // The context goes before the bitmap: GDI refuses to delete a bitmap that is still selected into
  // one.
  if (dc_) DeleteDC(dc_);
  dc_ = nullptr;
  if (bitmapHandle_) DeleteObject(bitmapHandle_);
  bitmapHandle_ = nullptr;
  bits_ = nullptr;
  // From here until the end the bitmap counts as empty, so an exception below leaves a consistent
  // bitmap of size 0 by 0 rather than a size without pixels.
  width = 0;
  height = 0;
  if (newWidth > 0 && newHeight > 0) {
    info_.bmiHeader.biWidth = newWidth;
    // A negative height makes the DIB top-down, so row 0 comes first in memory. Rows of 32-bit
    // pixels need no padding: in a bitmap 3 wide, pixel (1, 1) is at index 1 * 3 + 1 = 4.
    info_.bmiHeader.biHeight = -newHeight;
    void* bits = nullptr;
    bitmapHandle_ = CreateDIBSection(nullptr, &info_, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bits) {
      if (bitmapHandle_) DeleteObject(bitmapHandle_);
      bitmapHandle_ = nullptr;
      throw EBitmapException("Can't allocate the DIB handle");
    }
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_) {
      DeleteObject(bitmapHandle_);
      bitmapHandle_ = nullptr;
      throw EBitmapException("Can't create compatible DC");
    }
    if (!SelectObject(dc_, bitmapHandle_)) {
      DeleteDC(dc_);
      DeleteObject(bitmapHandle_);
      dc_ = nullptr;
      bitmapHandle_ = nullptr;
      throw EBitmapException("Can't select an object into DC");
    }
    // Set only after every GDI step has succeeded; the failure paths above leave it null.
    bits_ = static_cast<TColor32*>(bits);
  }
  width = newWidth;
  height = newHeight;
}

void TBitmap32::HandleChanged() {
  if (canvas_) canvas_->SetHandle(dc_);
  if (OnHandleChanged) OnHandleChanged(this);
}

// The font belongs to the bitmap: a change of it takes the bitmap's lock,
// so it never falls in the middle of a drawing that holds the lock.
void TBitmap32::FontChanged(TObject*) {
  Lock();
  if (fontHandle_) {
    // The stock font takes the place of the font in the context, so that the context no longer
    // holds on to a handle which the changed font may give up.
    if (dc_) SelectObject(dc_, StockFont());
    fontHandle_ = nullptr;
  }
  Unlock();
}

void TBitmap32::CanvasChanged(TObject*) {
  // Pixels drawn through GDI are read directly afterwards: flush the batch.
  GdiFlush();
  Changed();
}

void TBitmap32::Delete() { SetDimensions(0, 0); }

// The handle is tested as well as the size, since all direct pixel access depends on it. A size
// such as 0 by 10 is stored without any handle.
bool TBitmap32::Empty() const { return bitmapHandle_ == nullptr || width_ == 0 || height_ == 0; }

// ---- Copying -------------------------------------------------------------------------------

void TBitmap32::Assign(TPersistent* source) {
  // The steps below raise many changes of their own; the open update turns them into one.
  // EndUpdate must come before Changed, which would otherwise be dropped, and both run even if the
  // copy fails.
  BeginUpdate();
  auto cleanup = ScopeExit([&] {
    EndUpdate();
    Changed();
  });
  if (!source) {
    SetDimensions(0, 0);
  } else if (auto* b32 = dynamic_cast<TBitmap32*>(source)) {
    b32->CopyMapTo(this);
    b32->CopyPropertiesTo(this);
  } else if (auto* bmp = dynamic_cast<TBitmap*>(source)) {
    // Tested before the general TGraphic case, which would make every pixel opaque and so lose a
    // bitmap's own alpha or its transparent colour.
    AssignFromBitmap(bmp);
  } else if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    AssignFromGraphic(graphic);
  } else if (auto* picture = dynamic_cast<TPicture*>(source)) {
    TGraphic* g = picture->Graphic();
    // An icon or metafile keeps its transparent parts only when it arrives inside a picture.
    // Assigned directly, it takes the TGraphic branch above and comes out opaque.
    if (auto* pb = dynamic_cast<TBitmap*>(g))
      AssignFromBitmap(pb);
    else if (dynamic_cast<TIcon*>(g) || dynamic_cast<TMetafile*>(g))
      AssignFromTransparentGraphic(g);
    else if (g)
      AssignFromGraphic(g);
    else
      SetDimensions(0, 0);
  } else if (auto* clipboard = dynamic_cast<TClipboard*>(source)) {
    AssignFromClipboard(clipboard);
  } else {
    TCustomMap::Assign(source);
  }
}

void TBitmap32::AssignFromBitmap(TBitmap* src) {
  SetDimensions(src->Width(), src->Height());
  if (Empty()) return;
  TCanvas* srcCanvas = src->Canvas();
  {
    // The source canvas stays locked while its context is read. The flush completes the copy
    // before the loop below looks at the pixels through bits_.
    TLockGuard lock(srcCanvas);
    BitBlt(dc_, 0, 0, width_, height_, srcCanvas->Handle(), 0, 0, SRCCOPY);
    GdiFlush();
  }
  // Only a 32-bit source has an alpha byte worth keeping.
  if (src->PixelFormat() != pf32bit) ResetAlpha();
  if (src->Transparent()) {
    // Compared without alpha. With key 0x00FF00FF, a pixel 0xFFFF00FF becomes 0x00FF00FF: it keeps
    // its colour and turns fully transparent.
    const TColor32 key = Color32(src->TransparentColor()) & 0x00FFFFFF;
    TColor32* p = bits_;
    for (int64_t i = 0, n = int64_t(width_) * height_; i < n; ++i)
      if ((p[i] & 0x00FFFFFF) == key) p[i] &= 0x00FFFFFF;
  }
  font_->Assign(srcCanvas->Font());
}

// What the clipboard holds, drawn through a picture: opaque, like any
// graphic drawn into the bitmap.
void TBitmap32::AssignFromClipboard(TClipboard* clipboard) {
  TPicture picture;
  picture.Assign(clipboard);
  TGraphic* g = picture.Graphic();
  // With no graphic to draw, the bitmap is emptied rather than left with its old picture.
  if (!g) {
    SetDimensions(0, 0);
    return;
  }
  AssignFromGraphic(g);
}

void TBitmap32::AssignFromGraphic(TGraphic* graphic) {
  SetDimensions(graphic->Width(), graphic->Height());
  if (Empty()) return;
  // A bitmap that kept its size still holds the old picture: a graphic
  // with transparent parts is drawn on the same blank a new bitmap has.
  FillLongword(bits_, width_ * height_, 0);
  DrawGraphicThroughOwnDC(dc_, bitmapHandle_, graphic, width_, height_);
  // GDI does not maintain the alpha byte, so it is set only after the drawing is done.
  ResetAlpha();
}

void TBitmap32::AssignFromTransparentGraphic(TGraphic* graphic) {
  // The graphic is drawn once on white and once on red: where both
  // renderings agree the graphic covered the pixel, elsewhere it let the
  // background through.
  SetDimensions(graphic->Width(), graphic->Height());
  if (Empty()) return;
  Clear(0xFFFFFFFF);
  DrawGraphicThroughOwnDC(dc_, bitmapHandle_, graphic, width_, height_);
  const int64_t n = int64_t(width_) * height_;
  std::vector<TColor32> onWhite;
  try {
    onWhite.assign(bits_, bits_ + n);
  } catch (const std::bad_alloc&) {
    // Reported as the same exception type that a failed DIB raises, so callers have one kind to
    // catch.
    throw EBitmapException("Can't allocate the DIB handle");
  }
  // The rendering on red goes into the same pixels: a second picture's
  // memory, made and given back for every picture, cost more than the
  // drawing of a small one.
  FillLongword(bits_, width_ * height_, 0xFFFF0000);
  DrawGraphicThroughOwnDC(dc_, bitmapHandle_, graphic, width_, height_);
  TColor32* p = bits_;
  const TColor32* q = onWhite.data();
  for (int64_t i = 0; i < n; ++i) {
    // A blue pixel gives 0x0000FF both times and becomes 0xFF0000FF. An untouched one gives
    // 0xFFFFFF and 0xFF0000 and becomes 0x00FFFFFF. A half-covered pixel also differs, so it ends
    // fully transparent with its colour from the white rendering; no alpha in between is ever
    // produced.
    if ((q[i] & 0x00FFFFFF) == (p[i] & 0x00FFFFFF))
      p[i] = q[i] | 0xFF000000;
    else
      p[i] = q[i] & 0x00FFFFFF;
  }
}

// The file is read into a separate picture first, so a load that throws leaves this bitmap
// untouched.
void TBitmap32::LoadPictureFile(const AnsiString& fileName) {
  TPicture picture;
  picture.LoadFromFile(fileName);
  Assign(&picture);
}

void TBitmap32::AssignTo(TPersistent* dest) {
  if (auto* picture = dynamic_cast<TPicture*>(dest))
    CopyToBitmap(picture->Bitmap());
  else if (auto* bmp = dynamic_cast<TBitmap*>(dest))
    CopyToBitmap(bmp);
  else if (auto* clipboard = dynamic_cast<TClipboard*>(dest)) {
    TBitmap copy;
    CopyToBitmap(&copy);
    clipboard->Assign(&copy);
  } else
    TCustomMap::AssignTo(dest);
}

// The target takes the font and size even when there are no pixels to copy. The final flush lets
// callers read its memory straight away.
void TBitmap32::CopyToBitmap(TBitmap* dst) {
  dst->SetHandleType(bmDIB);
  dst->SetPixelFormat(pf32bit);
  dst->Canvas()->Font()->Assign(font_);
  dst->SetSize(width_, height_);
  if (Empty()) return;
  DrawToDC(dst->Canvas()->Handle(), 0, 0);
  GdiFlush();
}

void TBitmap32::CopyMapTo(TBitmap32* dst) {
  dst->SetDimensions(width_, height_);
  // The count is in pixels, not bytes. The target has just taken this size, so both blocks are
  // equally long.
  if (!Empty()) MoveLongword(bits_, dst->bits_, width_ * height_);
}

void TBitmap32::CopyPropertiesTo(TBitmap32* dst) {
  dst->SetDrawMode(drawMode_);
  dst->SetCombineMode(combineMode_);
  dst->SetWrapMode(wrapMode_);
  dst->SetMasterAlpha(masterAlpha_);
  dst->outerColor_ = outerColor_;
  // The class is matched first, so that the Assign below copies settings between resamplers of one
  // kind. Each bitmap keeps its own resampler object; they are never shared.
  dst->SetResamplerClassName(ResamplerClassName());
  if (dst->resampler_ && resampler_ && dst->resampler_ != resampler_) dst->resampler_->Assign(resampler_);
  dst->font_->Assign(font_);
}

// Null and an empty bitmap count as the same, and so do two empty bitmaps of different sizes, such
// as 0 by 10 and 5 by 0. Otherwise both are saved as bitmaps and the bytes compared, which covers
// size and pixels but not draw mode or resampler.
bool TBitmap32::SameAs(TBitmap32* other) {
  if (!other) return Empty();
  if (Empty() || other->Empty()) return Empty() && other->Empty();
  if (ClassType() != other->ClassType()) return false;
  TBitmap a, b;
  TMemoryStream sa, sb;
  CopyToBitmap(&a);
  other->CopyToBitmap(&b);
  a.SaveToStream(&sa);
  b.SaveToStream(&sb);
  return sa.Size() == sb.Size() && std::memcmp(sa.Memory(), sb.Memory(), size_t(sa.Size())) == 0;
}

// ---- Streaming ------------------------------------------------------------------------------

void TBitmap32::ReadPixelData(TStream* stream) {
  auto cleanup = ScopeExit([&] { Changed(); });
  int32_t w = 0, h = 0;
  // The layout is width, height, then the rows from the top down, four bytes per pixel.
  // WritePixelData must keep to the same order.
  stream->ReadBuffer(&w, 4);
  stream->ReadBuffer(&h, 4);
  // A damaged stream must not make us allocate a picture larger than the
  // data that is there to fill it.
  const int64_t need = int64_t(w < 0 ? 0 : w) * int64_t(h < 0 ? 0 : h) * 4;
  // A header of 100 by 100 asks for 40000 bytes; with only 39999 left the read stops here, before
  // SetDimensions has given up the old picture.
  if (need > stream->Size() - stream->Position()) throw EReadError("Stream read error");
  SetDimensions(w, h);
  if (!Empty()) stream->ReadBuffer(bits_, int64_t(width_) * height_ * 4);
}

void TBitmap32::WritePixelData(TStream* stream) {
  const int32_t w = width_, h = height_;
  stream->WriteBuffer(&w, 4);
  stream->WriteBuffer(&h, 4);
  if (!Empty()) stream->WriteBuffer(bits_, int64_t(width_) * height_ * 4);
}

// With an ancestor, only a difference from it is written. That includes an empty bitmap whose
// ancestor has a picture, as the emptiness would otherwise be lost on reading.
bool TBitmap32::ShouldWritePixelData(TPersistent* ancestor) {
  if (ancestor) {
    auto* other = dynamic_cast<TBitmap32*>(ancestor);
    return !other || !SameAs(other);
  }
  return !Empty();
}

// ---- Drawing into the bitmap ------------------------------------------------------------------

void TBitmap32::Clear(TColor32 color) {
  if (Empty()) return;
  // Measuring mode paints nothing, but the Changed below still reports the bounds to the measuring
  // callback.
  if (!measuringMode_) {
    if (clipping_)
      FillRect(clipRect_.Left, clipRect_.Top, clipRect_.Right, clipRect_.Bottom, color);
    else
      FillLongword(bits_, width_ * height_, color);
  }
  Changed();
}

// Neither clips nor checks for measuring mode: the caller must pass a rectangle inside the bitmap
// with x1 not beyond x2. Right and bottom are exclusive, so (1, 1, 3, 2) fills the two pixels (1,
// 1) and (2, 1).
void TBitmap32::FillRect(int x1, int y1, int x2, int y2, TColor32 value) {
  for (int y = y1; y < y2; ++y) FillLongword(PixelAddress(x1, y), x2 - x1, value);
  ChangedArea(TRect{x1, y1, x2, y2}, AREAINFO_RECT);
}

// Cuts the rectangle to the clip rectangle before filling: with a clip from 0 to 100, x from -5 to
// 10 becomes 0 to 10. In measuring mode nothing is cut or painted, and the rectangle is reported
// as asked for.
void TBitmap32::FillRectS(int x1, int y1, int x2, int y2, TColor32 value) {
  if (!measuringMode_ && x2 > x1 && y2 > y1 && x1 < clipRect_.Right && y1 < clipRect_.Bottom &&
      x2 > clipRect_.Left && y2 > clipRect_.Top) {
    if (x1 < clipRect_.Left) x1 = clipRect_.Left;
    if (y1 < clipRect_.Top) y1 = clipRect_.Top;
    if (x2 > clipRect_.Right) x2 = clipRect_.Right;
    if (y2 > clipRect_.Bottom) y2 = clipRect_.Bottom;
    FillRect(x1, y1, x2, y2, value);
  }
  ChangedArea(TRect{x1, y1, x2, y2}, AREAINFO_RECT);
}

// Covers the whole bitmap whatever the clip rectangle is, and leaves the colours alone.
void TBitmap32::SetAlpha(uint8_t alpha) {
  if (!measuringMode_ && bits_) {
    const TColor32 a = TColor32(alpha) << 24;
    TColor32* p = bits_;
    int64_t n = int64_t(width_) * height_;
    // Sixteen pixels per pass, then the rest one by one.
    while (n > 16) {
      for (int i = 0; i < 16; ++i) p[i] = (p[i] & 0x00FFFFFF) | a;
      p += 16;
      n -= 16;
    }
    // With 40 pixels the loop above makes two passes (40, 24, 8) and 8 are left for here. Exactly
    // 16 pixels are all done here.
    for (; n > 0; --n, ++p) *p = (*p & 0x00FFFFFF) | a;
  }
  Changed();
}

void TBitmap32::DrawToDC(HDC dc, int x, int y) {
  if (Empty()) return;
  // Reads bits_ directly rather than through dc_. Source and target sizes are equal, so nothing is
  // scaled, and SRCCOPY does no blending by alpha.
  StretchDIBits(dc, x, y, width_, height_, 0, 0, width_, height_, bits_, &info_, DIB_RGB_COLORS, SRCCOPY);
}

void TBitmap32::DrawTo(TBitmap32* dst, const TRect& dstRect) {
  StretchTransfer(dst, dstRect, dst ? dst->ClipRect() : TRect{}, this, BoundsRect(), resampler_, drawMode_,
                  OnPixelCombine);
}

// ---- Pixel access -----------------------------------------------------------------------------

TColor32 TBitmap32::GetPixelS(int x, int y) const {
  // The test is against the clip rectangle, so a pixel inside the bitmap but outside the clip also
  // reads as outerColor_.
  if (x >= clipRect_.Left && x < clipRect_.Right && y >= clipRect_.Top && y < clipRect_.Bottom)
    return GetPixel(x, y);
  return outerColor_;
}

TColor32 TBitmap32::GetPixelW(int x, int y) const {
  const TWrapProc wrap = WrapProc(wrapMode_);
  // The limits handed to wrap are inclusive, hence the -1. The clip rectangle must not be empty,
  // or the upper limit would lie below the lower one.
  return GetPixel(wrap(x, clipRect_.Left, clipRect_.Right - 1), wrap(y, clipRect_.Top, clipRect_.Bottom - 1));
}

// Coordinates have 8 fraction bits: 0x180 is 1.5, in column 1. The fraction is inverted before the
// table lookup, so a fraction of 0 picks entry 255. Nothing is checked here: the pixel needs a
// neighbour to the right and one below, which GetPixelXS makes sure of.
TColor32 TBitmap32::GetPixelX(int32_t x, int32_t y) const {
  const uint32_t wx = GAMMA_TABLE[(x & 0xFF) ^ 0xFF];
  const uint32_t wy = GAMMA_TABLE[(y & 0xFF) ^ 0xFF];
  const TColor32* p1 = PixelAddress(x >> 8, y >> 8);
  return Interpolator(wx, wy, p1, p1 + width_);
}

TColor32 TBitmap32::GetPixelXS(int32_t x, int32_t y) const {
  const int r1 = clipRect_.Right - 1;
  const int b1 = clipRect_.Bottom - 1;
  if (x < clipRectX_.Left || y < clipRectX_.Top) return outerColor_;
  // The last column and row have no further neighbour to blend with, so they are answered
  // separately. With the clip's right edge at 10, rx is 2304: x = 2303 still blends columns 8 and
  // 9, 2304 gives column 9 unblended, and 2305 gives outerColor_.
  const int32_t rx = r1 * 256, by = b1 * 256;
  if (x < rx && y < by) return GetPixelX(x, y);
  if (x == rx && y <= by) return GetPixel(r1, y / 256);
  if (x <= rx && y == by) return GetPixel(x / 256, b1);
  return outerColor_;
}

TColor32 TBitmap32::GetPixelXW(TFixed x, TFixed y) const {
  const TWrapProc wrap = WrapProc(wrapMode_);
  const int l = clipRect_.Left, r = clipRect_.Right - 1, t = clipRect_.Top, b = clipRect_.Bottom - 1;
  // These coordinates have 16 fraction bits. Each neighbour is wrapped on its own, so at an edge
  // the blend takes the pixel that the wrap mode puts there instead of reading outside the clip
  // rectangle.
  const int x1 = wrap(x >> 16, l, r), x2 = wrap((x >> 16) + 1, l, r);
  const int y1 = wrap(y >> 16, t, b), y2 = wrap((y >> 16) + 1, t, b);
  // The upper 8 bits of the fraction serve as the weight: 0x28000 is 2.5, giving columns 2 and 3
  // and wx = 0x80. Unlike in GetPixelX, the gamma table is not applied.
  const uint32_t wx = (x >> 8) & 0xFF, wy = (y >> 8) & 0xFF;
  const TColor32 top = CombineReg(GetPixel(x2, y1), GetPixel(x1, y1), wx);
  const TColor32 bottom = CombineReg(GetPixel(x2, y2), GetPixel(x1, y2), wx);
  return CombineReg(bottom, top, wy);
}

// ---- Clipping -----------------------------------------------------------------------------------

void TBitmap32::SetClipRect(const TRect& r) {
  // The clip rectangle never reaches outside the bitmap: on 100 by 50, (-10, 20, 200, 80) becomes
  // (0, 20, 100, 50).
  IntersectRect(clipRect_, r, BoundsRect());
  if (IsRectEmpty(clipRect_)) clipRect_ = TRect{0, 0, 0, 0};
  fixedClipRect_ = FixedRect(clipRect_);
  // The same rectangle with 8 fraction bits, as GetPixelXS compares it; a top of 20 becomes 5120.
  // Both scaled copies must be renewed whenever clipRect_ changes.
  clipRectX_ = TRect{clipRect_.Left * 256, clipRect_.Top * 256, clipRect_.Right * 256, clipRect_.Bottom * 256};
  clipping_ = !EqualRect(clipRect_, BoundsRect());
}

// ---- Change notification ------------------------------------------------------------------------

void TBitmap32::Changed() {
  // The area event gets through during measuring even inside an open update, while the plain
  // change event is held back, since measuring alters no pixels.
  if ((updateCount_ == 0 || measuringMode_) && OnAreaChanged) OnAreaChanged(this, BoundsRect(), AREAINFO_RECT);
  if (!measuringMode_) TCustomMap::Changed();
}

void TBitmap32::ChangedArea(const TRect& area, uint32_t info) {
  if ((updateCount_ == 0 || measuringMode_) && OnAreaChanged) OnAreaChanged(this, area, info);
  if (!measuringMode_) TCustomMap::Changed();
}

void TBitmap32::BeginMeasuring(const TAreaChangedEvent& callback) {
  measuringMode_ = true;
  // There is room for one saved handler, so measurements must not be nested: a second begin would
  // overwrite it with the first one's callback.
  oldOnAreaChanged_ = OnAreaChanged;
  OnAreaChanged = callback;
}

void TBitmap32::EndMeasuring() {
  measuringMode_ = false;
  OnAreaChanged = oldOnAreaChanged_;
}

// ---- Canvas, font and properties ------------------------------------------------------------------

TCanvas* TBitmap32::Canvas() {
  // Made on demand. ChangeSize frees the canvas, so a pointer obtained here must not be kept
  // across a size change. The handle is set before OnChange, so taking it cannot report a change.
  if (!canvas_) {
    canvas_ = new TCanvas;
    canvas_->SetHandle(dc_);
    canvas_->OnChange = TNotifyEvent(this, &TBitmap32::CanvasChanged);
  }
  return canvas_;
}

void TBitmap32::DeleteCanvas() {
  if (canvas_) {
    // The context belongs to the bitmap, so the canvas gives it back before it is freed.
    canvas_->SetHandle(nullptr);
    FreeAndNil(canvas_);
  }
}

void TBitmap32::SetFont(TFont* f) { font_->Assign(f); }

// Like the three setters after it, this reports only a real change, so setting the same value
// again causes no repaint in a listener.
void TBitmap32::SetDrawMode(TDrawMode v) {
  if (drawMode_ != v) {
    drawMode_ = v;
    Changed();
  }
}

void TBitmap32::SetCombineMode(TCombineMode v) {
  if (combineMode_ != v) {
    combineMode_ = v;
    Changed();
  }
}

void TBitmap32::SetWrapMode(TWrapMode v) {
  if (wrapMode_ != v) {
    wrapMode_ = v;
    Changed();
  }
}

void TBitmap32::SetMasterAlpha(uint32_t v) {
  if (masterAlpha_ != v) {
    masterAlpha_ = v;
    Changed();
  }
}

AnsiString TBitmap32::ResamplerClassName() const { return resampler_ ? resampler_->ClassName() : AnsiString(); }

void TBitmap32::SetResamplerClassName(const AnsiString& name) {
  // An empty name, which is also what ResamplerClassName returns without a resampler, means no
  // change. A name missing from the list leaves the current resampler in place too.
  if (name.empty() || name == ResamplerClassName()) return;
  TNamedClassList* list = ResamplerList();
  TClass cls = list ? list->Find(name) : nullptr;
  if (cls) CreateResampler(cls, this);  // installs itself
}

// The bitmap takes ownership of r and deletes the one before. The check for the same object keeps
// it from deleting the resampler it is about to use.
void TBitmap32::SetResampler(TCustomResampler* r) {
  if (!r || r == resampler_) return;
  TCustomResampler* old = resampler_;
  resampler_ = r;
  // Deleted only after the new one is in place, so resampler_ never points to a freed object.
  delete old;
  Changed();
}

void Bitmap32Startup() {
  SetGamma(0.7);
  StockFont();
}

// Only forgets the handle; a later StockFont call would fetch it again.
void Bitmap32Shutdown() { gStockFont = nullptr; }

}  // namespace kelnor
