// TBitmap: DIB sections of 1 to 32 bits (or a device bitmap for pfDevice),
// BMP file reading and writing, transparent drawing.
#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/graphics/Graphics.h"
#include "framework/base/Guards.h"

namespace kelnor {

// Keeps one picture either as a live GDI handle or as BMP bytes in memory, and turns one into the
// other on demand. HandleNeeded rebuilds the handle from image_, while Dormant and ReleaseHandle
// write it back there through WriteDIB. New pictures are built beside the old one and normally
// installed by SetNewHandle, which frees the canvas DC, the old handle and the memory copy
// together. The canvas DC has to be released before the handle is selected elsewhere or deleted. A
// non-null bits_ marks a DIB section whose rows can be reached directly; GDI must be flushed
// before touching them.
KELNOR_IMPLEMENT(TBitmap, TGraphic)

// The canvas of a bitmap: a memory DC with the bitmap selected, made when
// first needed and freed whenever the bitmap's handle changes.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }

  // Selects the previous bitmap back before deleting the DC, so the TBitmap's handle ends up
  // selected nowhere. GDI allows a bitmap in one DC at a time, so the blit and palette helpers
  // depend on this having run.
  void FreeContext() {
    if (!HandleAllocated()) return;
    HDC dc = Handle();
    SetHandle(nullptr);
    if (oldBitmap_) SelectObject(dc, oldBitmap_);
    oldBitmap_ = nullptr;
    DeleteDC(dc);
  }

 protected:
  // The handle is restored first, because a dormant bitmap has nothing to select. With no handle
  // at all, the DC keeps the 1x1 monochrome bitmap that every new memory DC starts with.
  void CreateHandle() override {
    bitmap_->HandleNeeded();
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    if (bitmap_->handle_) oldBitmap_ = SelectObject(dc, bitmap_->handle_);
    SetHandle(dc);
  }
  // Drawing on the canvas alters the picture itself, so the notification is passed on to the
  // bitmap.
  void Changed() override {
    TCanvas::Changed();
    bitmap_->Changed(bitmap_);
  }

 private:
  TBitmap* bitmap_;
  HGDIOBJ oldBitmap_ = nullptr;
};

namespace {

[[noreturn]] void InvalidBitmap() { throw EInvalidGraphic("Bitmap image is not valid"); }

// BITMAPINFO declares a single colour entry. This gives room for a full 8-bit palette, or for
// three channel masks stored in the same place.
struct BitmapInfo256 {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};

// Rows are padded to whole 32-bit words. Five pixels of 24 bits are 120 bits: (120 + 31) / 32 = 4
// words, so 16 bytes.
int RowBytesOf(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

// Gives 0 for pfDevice and pfCustom, which have no fixed depth; such a result cannot be used to
// create a DIB.
int BitsOf(TPixelFormat pf) {
  switch (pf) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
  }
}

// Builds the palette used when a picture brings none. For 8 bits it is 16 fixed colours, a 6x6x6
// cube (216 entries, 232 so far) and 24 greys from 8 to 238, which makes exactly 256. Depths above
// 8 give an empty table.
std::vector<RGBQUAD> DefaultColors(int bpp) {
  static const uint8_t vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                     {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                     {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                     {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  std::vector<RGBQUAD> c;
  auto add = [&c](int r, int g, int b) {
    c.push_back(RGBQUAD{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0});
  };
  if (bpp == 1) {
    add(0, 0, 0);
    add(255, 255, 255);
  } else if (bpp == 4 || bpp == 8) {
    for (auto& v : vga) add(v[0], v[1], v[2]);
    if (bpp == 8) {
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b) add(r * 51, g * 51, b * 51);
      for (int i = 0; c.size() < 256; ++i) add(8 + i * 10, 8 + i * 10, 8 + i * 10);
    }
  }
  return c;
}

// Masks are looked at only for BI_BITFIELDS, so they may be null otherwise. Plain 16-bit data is
// 5-5-5 by definition; 5-6-5 is recognised by its masks alone. Other mask sets become pfCustom,
// and the real masks then live only in the DIB section.
TPixelFormat FormatOf(int bpp, DWORD compression, const DWORD* masks) {
  switch (bpp) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16:
      if (compression != BI_BITFIELDS) return pf15bit;
      if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) return pf15bit;
      if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) return pf16bit;
      return pfCustom;
    case 24: return pf24bit;
    case 32:
      if (compression != BI_BITFIELDS) return pf32bit;
      if (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF) return pf32bit;
      return pfCustom;
    default: return pfCustom;
  }
}

// A bottom-up DIB section; masks only for BI_BITFIELDS.
HBITMAP NewDib(int w, int h, int bpp, DWORD compression, const DWORD* masks, const std::vector<RGBQUAD>& colors,
               void** bits) {
  BitmapInfo256 bi{};
  bi.header.biSize = sizeof(BITMAPINFOHEADER);
  bi.header.biWidth = w;
  bi.header.biHeight = h;
  bi.header.biPlanes = 1;
  bi.header.biBitCount = static_cast<WORD>(bpp);
  bi.header.biCompression = compression;
  if (compression == BI_BITFIELDS) {
    // For BI_BITFIELDS the three masks take the place of the start of the colour table, directly
    // after the header.
    std::memcpy(bi.colors, masks, 3 * sizeof(DWORD));
  } else if (bpp <= 8) {
    size_t n = std::min<size_t>(colors.size(), 256);
    bi.header.biClrUsed = static_cast<DWORD>(n);
    std::copy(colors.begin(), colors.begin() + n, bi.colors);
  }
  *bits = nullptr;
  HBITMAP hb = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, bits, nullptr, 0);
  // Failure is thrown here, so callers can use both the handle and the bits pointer without
  // checking. The handle returned belongs to the caller.
  if (!hb || !*bits) {
    if (hb) DeleteObject(hb);
    throw EOutOfResources("Out of system resources");
  }
  return hb;
}

// A 16-bit DIB without masks would be read as 5-5-5, so pf16bit has to pass its 5-6-5 masks
// explicitly. An empty colour list selects the default palette for the depth.
HBITMAP NewDib(int w, int h, TPixelFormat pf, const std::vector<RGBQUAD>& colors, void** bits) {
  static const DWORD m565[3] = {0xF800, 0x07E0, 0x001F};
  int bpp = BitsOf(pf);
  return NewDib(w, h, bpp, pf == pf16bit ? BI_BITFIELDS : BI_RGB, m565,
                colors.empty() ? DefaultColors(bpp) : colors, bits);
}

// GDI gives out a colour table only through a DC, so hb must not be selected into another one when
// this is called. The result is cut to the number of entries GDI returned, and is empty above 8
// bits.
std::vector<RGBQUAD> DibColors(HBITMAP hb, int bpp) {
  std::vector<RGBQUAD> c;
  if (bpp > 8 || !hb) return c;
  c.resize(static_cast<size_t>(1) << bpp);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, hb);
  UINT n = GetDIBColorTable(dc, 0, static_cast<UINT>(c.size()), c.data());
  SelectObject(dc, old);
  DeleteDC(dc);
  c.resize(n);
  return c;
}

// The screen DC is needed here: a fresh memory DC holds a monochrome bitmap, and a bitmap
// compatible with it would be monochrome too.
HBITMAP ScreenCompatibleBitmap(int w, int h) {
  HDC screen = GetDC(nullptr);
  HBITMAP hb = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  if (!hb) throw EOutOfResources("Out of system resources");
  return hb;
}

// Copies the top-left w x h pixels of src into dst through GDI.
void BlitBitmap(HBITMAP dst, HBITMAP src, int w, int h) {
  // Neither bitmap may be selected into another DC at this point, or SelectObject fails. The
  // closing GdiFlush finishes the batched blit, so callers may read or write DIB bits right
  // afterwards.
  HDC sdc = CreateCompatibleDC(nullptr);
  HDC ddc = CreateCompatibleDC(nullptr);
  HGDIOBJ so = SelectObject(sdc, src);
  HGDIOBJ dOld = SelectObject(ddc, dst);
  BitBlt(ddc, 0, 0, w, h, sdc, 0, 0, SRCCOPY);
  SelectObject(sdc, so);
  SelectObject(ddc, dOld);
  DeleteDC(sdc);
  DeleteDC(ddc);
  GdiFlush();
}

// What GDI reports about a bitmap. The bits pointer is borrowed: it lives as long as the bitmap
// and stays null for a device bitmap.
struct DibFacts {
  bool dib = false;
  int width = 0, height = 0, bpp = 0;
  bool topDown = false;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};
  void* bits = nullptr;
};

DibFacts FactsOf(HBITMAP hb) {
  DibFacts f;
  DIBSECTION ds{};
  // GetObject fills a whole DIBSECTION only for a DIB section; for a device bitmap it returns the
  // smaller BITMAP size, and the second query below is used. If that fails as well, the width and
  // height stay 0, which SetHandle rejects.
  if (GetObjectA(hb, sizeof ds, &ds) == sizeof ds && ds.dsBm.bmBits) {
    f.dib = true;
    f.width = ds.dsBmih.biWidth;
    f.height = std::abs(ds.dsBmih.biHeight);
    f.topDown = ds.dsBmih.biHeight < 0;
    f.bpp = ds.dsBmih.biBitCount;
    f.compression = ds.dsBmih.biCompression;
    std::memcpy(f.masks, ds.dsBitfields, sizeof f.masks);
    f.bits = ds.dsBm.bmBits;
    return f;
  }
  BITMAP bm{};
  if (GetObjectA(hb, sizeof bm, &bm) == 0) return f;
  f.width = bm.bmWidth;
  f.height = bm.bmHeight;
  f.bpp = bm.bmBitsPixel * bm.bmPlanes;
  return f;
}

// Chooses the DIB format for a device depth. Unlike FormatOf, 16 bits means 5-6-5 here, and depths
// not listed widen to 32 bits.
TPixelFormat DeviceDibFormat(int bpp) {
  switch (bpp) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    default: return pf32bit;
  }
}

// A short read counts as a damaged picture and throws, so callers need not check the count.
int64_t ReadSome(TStream* s, void* buf, int64_t n) {
  int64_t got = s->Read(buf, n);
  if (got != n) InvalidBitmap();
  return got;
}

// Assembles the value byte by byte, so p needs no alignment. The top byte is widened to unsigned
// before the shift, since shifting it as an int could reach the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Sizes below 1 are raised to 1, because GDI cannot make an empty DIB section. Unlike NewDib it
// returns null on failure instead of throwing, and the caller owns the result.
HBITMAP CreateBufferBitmap(int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = std::max(w, 1);
  bi.bmiHeader.biHeight = std::max(h, 1);
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// The format is set first, so that on an empty bitmap SetSize creates the 32-bit DIB directly
// instead of a bitmap that must be converted.
void MakeMeasuringBitmap(TBitmap& b) {
  b.SetPixelFormat(pf32bit);
  b.SetSize(1, 1);
}

TBitmap::TBitmap() = default;

// The canvas goes first: its DC still has the handle selected, and the canvas destructor deselects
// it.
TBitmap::~TBitmap() {
  delete canvas_;
  canvas_ = nullptr;
  FreeHandle();
}

bool TBitmap::Empty() const { return width_ == 0 || height_ == 0; }

TCanvas* TBitmap::Canvas() {
  if (!canvas_) canvas_ = new TBitmapCanvas(this);
  return canvas_;
}

void TBitmap::Changed(TObject* sender) { TGraphic::Changed(sender); }

void TBitmap::FreeContext() {
  if (canvas_) canvas_->FreeContext();
}

// Leaves the size, format and memory copy alone. The canvas DC must be released beforehand, as the
// handle may still be selected into it.
void TBitmap::FreeHandle() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
  bits_ = nullptr;
}

// Takes ownership of h, which must not be the current handle: that one is deleted before h is
// stored. Changed is left to the callers, since restoring a dormant picture, for example, does not
// alter it.
void TBitmap::SetNewHandle(HBITMAP h, void* bits, int w, int h2, int bpp, TPixelFormat pf) {
  FreeContext();
  FreeHandle();
  image_.clear();
  handle_ = h;
  bits_ = bits;
  width_ = w;
  height_ = h2;
  bpp_ = bpp;
  pixelFormat_ = pf;
}

// Does nothing when a handle exists or there is no picture to restore. Code that needs pixels
// calls this first.
void TBitmap::HandleNeeded() {
  if (handle_ || image_.empty()) return;
  // Recreate from the memory copy kept by Dormant/ReleaseHandle.
  TPixelFormat wanted = pixelFormat_;
  // The bytes go through a stream of their own because ReadDIB ends by clearing image_, which must
  // not be the buffer being read.
  TMemoryStream ms;
  ms.WriteBuffer(image_.data(), static_cast<int64_t>(image_.size()));
  ms.SetPosition(0);
  ReadDIB(&ms);  // clears image_ once the handle exists again
  // The memory copy is always a DIB, so ReadDIB has replaced pixelFormat_ with a DIB format; a
  // bitmap that was a device bitmap is turned back into one.
  if (wanted == pfDevice && bits_) ConvertTo(pfDevice, true);
}

HBITMAP TBitmap::Handle() {
  HandleNeeded();
  return handle_;
}

// Takes ownership of h even when it is refused: a bitmap without a usable size is deleted before
// the exception. A DIB section is copied and the original deleted, so afterwards the caller must
// use Handle() and not h. A device bitmap is kept as it is.
void TBitmap::SetHandle(HBITMAP h) {
  if (h && h == handle_) return;
  FreeContext();
  if (!h) {
    SetNewHandle(nullptr, nullptr, 0, 0, 0, pixelFormat_);
    Changed(this);
    return;
  }
  DibFacts f = FactsOf(h);
  if (f.width <= 0 || f.height <= 0) {
    DeleteObject(h);
    InvalidBitmap();
  }
  if (f.dib) {
    // Foreign DIB sections may be top-down; keep every DIB bottom-up so
    // that ScanLine and BMP writing agree, by copying through GDI.
    TPixelFormat pf = FormatOf(f.bpp, f.compression, f.masks);
    std::vector<RGBQUAD> colors = DibColors(h, f.bpp);
    void* bits = nullptr;
    HBITMAP copy = NewDib(f.width, f.height, f.bpp, f.compression, f.masks, colors, &bits);
    BlitBitmap(copy, h, f.width, f.height);
    DeleteObject(h);
    SetNewHandle(copy, bits, f.width, f.height, f.bpp, pf);
  } else {
    SetNewHandle(h, nullptr, f.width, f.height, f.bpp, pfDevice);
  }
  Changed(this);
}

// Hands the handle to the caller, who must delete it, and keeps the picture as BMP bytes from
// which a new handle is made when next needed. The fields change only after WriteDIB has
// succeeded, so a failure there leaves the bitmap with its handle.
HBITMAP TBitmap::ReleaseHandle() {
  HandleNeeded();
  if (!handle_) return nullptr;
  FreeContext();
  std::vector<uint8_t> copy;
  {
    TMemoryStream ms;
    WriteDIB(&ms);
    copy.assign(static_cast<uint8_t*>(ms.Memory()), static_cast<uint8_t*>(ms.Memory()) + ms.Size());
  }
  HBITMAP h = handle_;
  handle_ = nullptr;
  bits_ = nullptr;
  image_.swap(copy);
  return h;
}

// Frees the GDI object but not the picture. Width, height, depth and format stay set, so Empty and
// RowBytes still answer correctly while no handle exists.
void TBitmap::Dormant() {
  if (!handle_) return;
  FreeContext();
  TMemoryStream ms;
  WriteDIB(&ms);
  image_.assign(static_cast<uint8_t*>(ms.Memory()), static_cast<uint8_t*>(ms.Memory()) + ms.Size());
  DeleteObject(handle_);
  handle_ = nullptr;
  bits_ = nullptr;
}

// The handle has to be rebuilt before the memory copy is dropped, because for a dormant bitmap
// that copy is the whole picture.
void TBitmap::FreeImage() {
  HandleNeeded();
  image_.clear();
}

// With a handle, the presence of bits_ decides. Without one, the remembered format tells which
// kind would be made.
TBitmapHandleType TBitmap::HandleType() const {
  if (handle_) return bits_ ? bmDIB : bmDDB;
  return pixelFormat_ == pfDevice ? bmDDB : bmDIB;
}

void TBitmap::SetHandleType(TBitmapHandleType t) {
  if (t == HandleType()) return;
  HandleNeeded();
  // With no pixels to convert, only the wish is recorded; SetSize creates the right kind of bitmap
  // later. A depth of 0, left by pfDevice, falls back to 32 bits.
  if (Empty()) {
    pixelFormat_ = t == bmDDB ? pfDevice : DeviceDibFormat(bpp_ ? bpp_ : 32);
    return;
  }
  if (t == bmDDB) ConvertTo(pfDevice, true);
  else ConvertTo(DeviceDibFormat(bpp_), false);
  Changed(this);
}

TPixelFormat TBitmap::PixelFormat() const { return pixelFormat_; }

// pfCustom is refused because the name alone carries neither depth nor masks. An empty bitmap just
// remembers the format for SetSize; otherwise the pixels are converted at once.
void TBitmap::SetPixelFormat(TPixelFormat pf) {
  if (pf == pfCustom) throw EInvalidGraphicOperation("Invalid pixel format");
  if (pf == pixelFormat_) return;
  HandleNeeded();
  if (Empty()) {
    pixelFormat_ = pf;
    bpp_ = BitsOf(pf);
    return;
  }
  ConvertTo(pf, pf == pfDevice);
  Changed(this);
}

bool TBitmap::Monochrome() const {
  if (handle_ || !image_.empty()) return bpp_ == 1;
  return pixelFormat_ == pf1bit;
}

void TBitmap::SetMonochrome(bool m) {
  if (m == Monochrome()) return;
  HandleNeeded();
  if (m) {
    if (HandleType() == bmDDB && !Empty()) {
      FreeContext();
      HBITMAP mono = CreateBitmap(width_, height_, 1, 1, nullptr);
      if (!mono) throw EOutOfResources("Out of system resources");
      // When GDI copies colour to a monochrome bitmap, pixels equal to the source DC's background
      // colour become 1 and the others 0. A new DC's background is white, so only pure white stays
      // white.
      BlitBitmap(mono, handle_, width_, height_);
      SetNewHandle(mono, nullptr, width_, height_, 1, pfDevice);
      Changed(this);
    } else {
      SetPixelFormat(pf1bit);
    }
  } else {
    // Has no effect on a monochrome device bitmap, whose format already is pfDevice; the explicit
    // conversion below handles that case.
    SetPixelFormat(pfDevice);
    if (Empty()) return;
    ConvertTo(pfDevice, true);  // a monochrome DDB becomes a colour one
    Changed(this);
  }
}

// Expects a live handle and does not notify; callers call Changed when the picture really changes.
// The old handle is the source of the blit and is freed by SetNewHandle only after the copy.
void TBitmap::ConvertTo(TPixelFormat pf, bool ddb) {
  int w = width_, h = height_;
  if (w == 0 || h == 0) return;
  FreeContext();  // a bitmap can be selected into one DC only
  if (ddb) {
    HBITMAP nb = ScreenCompatibleBitmap(w, h);
    BlitBitmap(nb, handle_, w, h);
    DibFacts f = FactsOf(nb);
    SetNewHandle(nb, nullptr, w, h, f.bpp, pfDevice);
    return;
  }
  std::vector<RGBQUAD> colors;
  // The palette is carried over only when the depth stays the same. Otherwise the list stays
  // empty, NewDib takes the default colours, and GDI maps the pixels to them during the blit.
  if (BitsOf(pf) == bpp_ && bits_) colors = DibColors(handle_, bpp_);
  void* bits = nullptr;
  HBITMAP nb = NewDib(w, h, pf, colors, &bits);
  BlitBitmap(nb, handle_, w, h);
  SetNewHandle(nb, bits, w, h, BitsOf(pf), pf);
}

// Replaces the picture without copying old pixels or calling Changed. Given masks select
// BI_BITFIELDS; null colours on a palette format give the default palette.
void TBitmap::MakeDIB(int w, int h, TPixelFormat pf, const RGBQUAD* colors, int colorCount, const DWORD* masks) {
  std::vector<RGBQUAD> c;
  if (colors) c.assign(colors, colors + colorCount);
  void* bits = nullptr;
  HBITMAP nb = masks ? NewDib(w, h, BitsOf(pf), BI_BITFIELDS, masks, c, &bits) : NewDib(w, h, pf, c, &bits);
  SetNewHandle(nb, bits, w, h, BitsOf(pf), pf);
}

void TBitmap::CopyPixelsFrom(HBITMAP src, int w, int h) {
  // Same layout: copy the rows themselves (keeps palette indices);
  // otherwise let GDI convert.
  DibFacts s = FactsOf(src);
  // Rows are matched from the top although both DIBs store the bottom row first. Growing from 2 to
  // 5 rows, the top row moves from stored row 1 to stored row 4, so the picture stays at the top
  // left.
  if (s.dib && bits_ && s.bpp == bpp_ && !s.topDown) {
    GdiFlush();
    int sStride = RowBytesOf(s.width, s.bpp), dStride = RowBytes();
    int rows = std::min(h, s.height);
    // Rounds a partial last byte up: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes.
    int bytes = (std::min(w, s.width) * bpp_ + 7) / 8;
    for (int y = 0; y < rows; ++y)  // rows counted from the top
      std::memcpy(static_cast<uint8_t*>(bits_) + static_cast<size_t>(height_ - 1 - y) * dStride,
                  static_cast<uint8_t*>(s.bits) + static_cast<size_t>(s.height - 1 - y) * sStride, bytes);
    return;
  }
  BlitBitmap(handle_, src, w, h);
}

// Keeps the top-left part of the picture that fits the new size. Negative sizes count as 0, and if
// either side is 0 the pixels are dropped while size, depth and format stay recorded.
void TBitmap::SetSize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  HandleNeeded();
  if (w == width_ && h == height_) return;
  FreeContext();
  if (w == 0 || h == 0) {
    SetNewHandle(nullptr, nullptr, w, h, bpp_, pixelFormat_);
    Changed(this);
    return;
  }
  HBITMAP old = handle_;
  int oldW = width_, oldH = height_;
  handle_ = nullptr;  // keep the old pixels alive until copied
  bits_ = nullptr;
  try {
    if (pixelFormat_ == pfDevice) {
      // A monochrome device bitmap stays monochrome; a screen-compatible one would silently take
      // the screen's depth.
      HBITMAP nb = bpp_ == 1 && old ? CreateBitmap(w, h, 1, 1, nullptr) : ScreenCompatibleBitmap(w, h);
      if (!nb) throw EOutOfResources("Out of system resources");
      handle_ = nb;
      bpp_ = FactsOf(nb).bpp;
    } else {
      DibFacts f = old ? FactsOf(old) : DibFacts{};
      std::vector<RGBQUAD> colors = old ? DibColors(old, f.bpp) : std::vector<RGBQUAD>{};
      void* bits = nullptr;
      // A custom format is known only through its masks, so depth, compression and masks are taken
      // over from the old DIB section.
      if (pixelFormat_ == pfCustom && f.dib)
        handle_ = NewDib(w, h, f.bpp, f.compression, f.masks, colors, &bits);
      else
        handle_ = NewDib(w, h, pixelFormat_, colors, &bits);
      bits_ = bits;
      if (f.dib) bpp_ = f.bpp;
      else bpp_ = BitsOf(pixelFormat_);
    }
    // Must be set before CopyPixelsFrom, which computes the target rows from height_ and RowBytes.
    width_ = w;
    height_ = h;
    if (old) {
      CopyPixelsFrom(old, std::min(w, oldW), std::min(h, oldH));
      DeleteObject(old);
    }
  } catch (...) {
    // At this point handle_ is either null or the new bitmap, never the old one, so it can be
    // deleted before the old handle and its bits are put back.
    if (handle_) DeleteObject(handle_);
    handle_ = old;
    if (old) bits_ = FactsOf(old).bits;
    throw;
  }
  Changed(this);
}

int TBitmap::RowBytes() const { return RowBytesOf(width_, bpp_); }

// Row 0 is the top row, stored last: with 3 rows of 16 bytes it starts at byte 32. A device bitmap
// is turned into a DIB for good, since it has no addressable rows. The pointer is valid only until
// the handle changes.
void* TBitmap::ScanLine(int row) {
  HandleNeeded();
  if (row < 0 || row >= height_ || Empty()) throw EInvalidGraphicOperation("Scan line index out of range");
  if (!bits_) SetHandleType(bmDIB);
  GdiFlush();
  return static_cast<uint8_t*>(bits_) + static_cast<size_t>(height_ - 1 - row) * RowBytes();
}

// Unless a fixed colour is set, the bottom-left pixel decides. An empty bitmap has no such pixel
// and gives clDefault.
TColor TBitmap::TransparentColor() {
  if (transparentMode_ == tmFixed && transparentColor_ != clDefault) return transparentColor_;
  if (Empty()) return clDefault;
  return Canvas()->Pixels(0, height_ - 1) & 0xFFFFFF;
}

void TBitmap::SetTransparentColor(TColor c) {
  // Equal colours alone do not mean no change: the mode must agree too. A fixed mode that still
  // holds clDefault, as after fixing an empty bitmap, has to go to tmAuto when clDefault is set.
  if (c == transparentColor_ && (c == clDefault) == (transparentMode_ == tmAuto)) return;
  transparentColor_ = c;
  transparentMode_ = c == clDefault ? tmAuto : tmFixed;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode m) {
  if (m == transparentMode_) return;
  if (m == tmAuto) {
    transparentColor_ = clDefault;
  } else if (transparentColor_ == clDefault) {
    // Switching to fixed captures the colour in effect now, so later changes to the bottom-left
    // pixel no longer alter it.
    transparentColor_ = TransparentColor();
  }
  transparentMode_ = m;
  Changed(this);
}

void TBitmap::Draw(TCanvas* canvas, const RECT& rect) {
  HandleNeeded();
  if (Empty() || !canvas) return;
  HDC dst = canvas->Handle();
  HDC src = Canvas()->Handle();
  int dw = rect.right - rect.left, dh = rect.bottom - rect.top;
  bool stretched = dw != width_ || dh != height_;
  // COLORONCOLOR drops or repeats pixels without combining them, so stretched edges get no mixed
  // colours.
  int oldMode = stretched ? SetStretchBltMode(dst, COLORONCOLOR) : 0;
  COLORREF oldText = 0, oldBk = 0;
  bool mono = bpp_ == 1 && !bits_;
  if (mono || Transparent()) {
    // Monochrome sources and masks take the text and background colours
    // of the destination.
    oldText = SetTextColor(dst, RGB(0, 0, 0));
    oldBk = SetBkColor(dst, RGB(255, 255, 255));
  }
  if (!Transparent()) {
    // The canvas's copy mode applies to opaque drawing only; the transparent path needs its own
    // raster operations.
    StretchBlt(dst, rect.left, rect.top, dw, dh, src, 0, 0, width_, height_, canvas->CopyMode());
  } else {
    // A 32-bit copy to compare colours on and a mask: 1 where transparent.
    COLORREF key = ColorToRGB(TransparentColor());
    void* cbits = nullptr;
    HBITMAP copy = NewDib(width_, height_, 32, BI_RGB, nullptr, {}, &cbits);
    HDC cdc = CreateCompatibleDC(nullptr);
    HGDIOBJ cold = SelectObject(cdc, copy);
    BitBlt(cdc, 0, 0, width_, height_, src, 0, 0, SRCCOPY);
    GdiFlush();
    std::vector<RGBQUAD> mcolors = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    void* mbits = nullptr;
    HBITMAP mask = NewDib(width_, height_, 1, BI_RGB, nullptr, mcolors, &mbits);
    int mstride = RowBytesOf(width_, 1);
    // A COLORREF holds red in its low byte, a 32-bit DIB pixel holds blue there, so the channels
    // are swapped: pure red 0x0000FF becomes 0xFF0000.
    uint32_t keyPixel = (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
    // Copy and mask are both bottom-up with the same height, so one y serves both. The leftmost
    // pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
    for (int y = 0; y < height_; ++y) {
      const uint32_t* px = static_cast<const uint32_t*>(cbits) + static_cast<size_t>(y) * width_;
      uint8_t* mrow = static_cast<uint8_t*>(mbits) + static_cast<size_t>(y) * mstride;
      for (int x = 0; x < width_; ++x)
        if ((px[x] & 0xFFFFFF) == keyPixel) mrow[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ mold = SelectObject(mdc, mask);
    // XOR, AND, XOR with source S over destination D. Where the mask is white: D^S is kept, and
    // the second XOR gives D back. Where it is black: the AND gives 0, and the XOR leaves S. All
    // three must use the same rectangle and stretch mode.
    StretchBlt(dst, rect.left, rect.top, dw, dh, cdc, 0, 0, width_, height_, SRCINVERT);
    StretchBlt(dst, rect.left, rect.top, dw, dh, mdc, 0, 0, width_, height_, SRCAND);
    StretchBlt(dst, rect.left, rect.top, dw, dh, cdc, 0, 0, width_, height_, SRCINVERT);
    SelectObject(mdc, mold);
    DeleteDC(mdc);
    DeleteObject(mask);
    SelectObject(cdc, cold);
    DeleteDC(cdc);
    DeleteObject(copy);
  }
  if (mono || Transparent()) {
    SetTextColor(dst, oldText);
    SetBkColor(dst, oldBk);
  }
  if (stretched) SetStretchBltMode(dst, oldMode);
}

// ---- BMP data --------------------------------------------------------------

void TBitmap::LoadFromStream(TStream* stream) {
  ReadDIB(stream);
  Changed(this);
}

// An empty bitmap writes nothing, and ReadDIB takes a stream with no bytes left as an empty
// bitmap, so the two agree.
void TBitmap::SaveToStream(TStream* stream) {
  HandleNeeded();
  if (Empty()) return;
  WriteDIB(stream);
}

// Works out the file's layout from its header bytes alone, without allocating or reading pixels.
// Throws on headers it cannot accept, so the values returned are within the limits checked here.
TBmpLayout ParseBmpLayout(const uint8_t* bytes, size_t count) {
  TBmpLayout l;
  if (count < 18 || bytes[0] != 'B' || bytes[1] != 'M') InvalidBitmap();
  const uint32_t offBits = Le32(bytes + 10);
  const uint8_t* ih = bytes + 14;
  l.HeaderSize = Le32(ih);
  if (l.HeaderSize != 12 && (l.HeaderSize < 40 || l.HeaderSize > 124)) InvalidBitmap();
  if (count < 14 + size_t(l.HeaderSize)) InvalidBitmap();
  uint32_t clrUsed = 0, sizeImage = 0;
  const bool core = l.HeaderSize == 12;
  // The 12-byte header has unsigned 16-bit sizes and no compression or colour count, so such a
  // picture is never top-down.
  if (core) {
    l.Width = Le16(ih + 4);
    l.Height = Le16(ih + 6);
    l.BitCount = Le16(ih + 10);
    l.Compression = BI_RGB;
  } else {
    l.Width = static_cast<int32_t>(Le32(ih + 4));
    l.Height = static_cast<int32_t>(Le32(ih + 8));
    l.BitCount = Le16(ih + 14);
    l.Compression = Le32(ih + 16);
    sizeImage = Le32(ih + 20);
    clrUsed = Le32(ih + 32);
  }
  l.TopDown = l.Height < 0;
  if (l.TopDown) l.Height = -l.Height;
  const int bpp = l.BitCount;
  // The limit also keeps the row arithmetic within an int: 65535 pixels of 32 bits plus 31 is
  // 2097151.
  if (l.Width <= 0 || l.Height <= 0 || l.Width > 65535 || l.Height > 65535) InvalidBitmap();
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) InvalidBitmap();
  bool rle = false;
  switch (l.Compression) {
    case BI_RGB: break;
    case BI_RLE8: rle = bpp == 8; if (!rle) InvalidBitmap(); break;
    case BI_RLE4: rle = bpp == 4; if (!rle) InvalidBitmap(); break;
    case BI_BITFIELDS:
    case 6:  // BI_ALPHABITFIELDS: the alpha mask is not used
      if (bpp != 16 && bpp != 32) InvalidBitmap();
      // A header of 52 bytes or more holds the masks; a shorter one is
      // followed by them (with alpha: four).
      if (l.HeaderSize >= 52) {
        for (int i = 0; i < 3; ++i) l.Masks[i] = Le32(ih + 40 + 4 * i);
      } else {
        // Masks after the header are read only if count reaches them; MaskBytes is set in either
        // case. ReadDIB uses this: the first call tells it how many more bytes to fetch, the
        // second call gets the masks.
        l.MaskBytes = l.Compression == 6 ? 16 : 12;
        if (count >= 14 + size_t(l.HeaderSize) + size_t(l.MaskBytes))
          for (int i = 0; i < 3; ++i) l.Masks[i] = Le32(ih + l.HeaderSize + 4 * i);
      }
      l.Compression = BI_BITFIELDS;
      break;
    default: InvalidBitmap();
  }
  if (rle && l.TopDown) InvalidBitmap();
  // Colour table (also an optional one before 16-32 bit pixels).
  l.EntrySize = core ? 3 : 4;
  // A count of 0 means a full table for palette depths, such as 16 entries for 4 bits. For higher
  // depths it means no table.
  l.ColorCount = bpp <= 8 ? (clrUsed ? clrUsed : (1u << bpp)) : clrUsed;
  if (bpp <= 8 && l.ColorCount > 256) InvalidBitmap();
  if (l.ColorCount > 65536) InvalidBitmap();
  const int64_t tableEnd = 14 + int64_t(l.HeaderSize) + l.MaskBytes + int64_t(l.ColorCount) * l.EntrySize;
  // A gap before the pixels when the offset says so.
  l.PixelOffset = tableEnd;
  // An offset that points into the headers or table is ignored and the pixels are taken to follow
  // the table. For a 40-byte header and 256 colours that is 14 + 40 + 1024 = 1078.
  if (offBits > tableEnd) {
    if (offBits - tableEnd > (1 << 20)) InvalidBitmap();
    l.PixelOffset = offBits;
  }
  const int64_t stride = RowBytesOf(static_cast<int>(l.Width), bpp);
  // The length of run-length data cannot be computed from the size of the picture, so the header
  // has to state it; 0 is refused by the next check.
  l.PixelBytes = rle ? int64_t(sizeImage) : stride * l.Height;
  if (l.PixelBytes <= 0 || l.PixelBytes > (int64_t(1) << 30)) InvalidBitmap();
  // Run-length data of any length can be a picture of any size (runs of
  // nothing, moves by nothing): it is decoded as it is read, at a cost that
  // grows with its real length and the picture's size.
  l.FileBytes = l.PixelOffset + std::max<int64_t>(l.PixelBytes, sizeImage);
  return l;
}

namespace {

// Reads count bytes of a stream a piece at a time.
class TChunkReader {
 public:
  TChunkReader(TStream* stream, int64_t count) : stream_(stream), left_(count) {}
  // The next byte; false at the end of the count.
  bool Next(uint8_t& byte) {
    // Both positions start at 0, so the first call fills the buffer. ReadSome throws if the stream
    // ends before the promised count.
    if (pos_ == end_) {
      if (left_ == 0) return false;
      const int64_t n = std::min<int64_t>(left_, int64_t(sizeof buffer_));
      ReadSome(stream_, buffer_, n);
      left_ -= n;
      pos_ = 0;
      end_ = size_t(n);
    }
    byte = buffer_[pos_++];
    return true;
  }
  // Past what is left of the count.
  void SkipRest() {
    // Bytes already buffered have been taken from the stream, so only the unfetched part is
    // skipped and the stream ends up exactly behind the data.
    if (left_ > 0) stream_->Seek(left_, soCurrent);
    left_ = 0;
    pos_ = end_ = 0;
  }

 private:
  TStream* stream_;
  int64_t left_;
  uint8_t buffer_[64 << 10];
  size_t pos_ = 0, end_ = 0;
};

// Decodes BI_RLE8 or BI_RLE4 data (count bytes of the stream) into the
// colour indexes of a bottom-up DIB of 8 or 4 bits a pixel, whose bytes
// are zero: pixels the data skips keep colour 0. Runs are cut at the end of
// their row; the data ends at its end-of-picture code, when it moves past
// the top row, or when its bytes run out. Each byte is read once and each
// pixel written at most once per byte pair, so the work is bounded by the
// data's length and the picture's size.
void DecodeRle(TStream* stream, int64_t count, int bpp, int width, int height, uint8_t* bits, int stride) {
  TChunkReader in(stream, count);
  const bool four = bpp == 4;
  int x = 0, y = 0;
  // Pixels beyond the row are counted but not written. With 4 bits, an even x goes to the high
  // half of the byte and an odd one to the low half, leaving the neighbour intact.
  auto put = [&](uint8_t index) {
    if (x < width) {
      uint8_t* p = bits + size_t(y) * stride + (four ? x / 2 : x);
      if (!four)
        *p = index;
      else if (x % 2 == 0)
        *p = uint8_t((*p & 0x0F) | (index << 4));
      else
        *p = uint8_t((*p & 0xF0) | (index & 0x0F));
    }
    ++x;
  };
  uint8_t n, c;
  while (y < height && in.Next(n) && in.Next(c)) {
    // With 4 bits the two halves of c alternate: n = 5 and c = 0x12 give 1, 2, 1, 2, 1.
    if (n > 0) {
      // A run of n pixels of one index (or two alternating ones).
      for (int i = 0; i < n && x < width; ++i) put(four ? ((i % 2) ? c & 0x0F : c >> 4) : c);
    } else if (c == 0) {  // end of line
      x = 0;
      ++y;
    } else if (c == 1) {  // end of picture
      break;
    } else if (c == 2) {  // move right and up
      uint8_t dx, dy;
      if (!in.Next(dx) || !in.Next(dy)) break;
      // The column is held at the row's end. The row may go past the top, which ends the loop
      // before anything is written there.
      x = std::min(width, x + dx);
      y += dy;
    } else {
      // c pixels given one by one, padded to a whole number of words.
      const int bytes = four ? (c + 1) / 2 : c;
      uint8_t b = 0;
      // Runs through all c pixels even beyond the row's end, because their bytes must be consumed
      // to find the next code.
      for (int i = 0; i < c; ++i) {
        if (!four || i % 2 == 0) {
          if (!in.Next(b)) return;
        }
        put(four ? ((i % 2) ? b & 0x0F : b >> 4) : b);
      }
      x = std::min(width, x);
      // Five 4-bit pixels take 3 bytes, so one padding byte follows and is read away here.
      if (bytes % 2 && !in.Next(b)) return;
    }
  }
  in.SkipRest();
}

}  // namespace

// Reads one BMP picture from the stream's current position. The old picture is replaced only at
// the very end, so a failed read leaves the bitmap as it was. Callers decide whether to call
// Changed.
void TBitmap::ReadDIB(TStream* stream) {
  // Room for the file header, the largest accepted info header and four masks that may follow a
  // shorter one.
  uint8_t head[14 + 124 + 16] = {};
  int64_t got = stream->Read(head, 14);
  if (got == 0) {
    SetNewHandle(nullptr, nullptr, 0, 0, bpp_, pixelFormat_);
    return;
  }
  if (got != 14 || head[0] != 'B' || head[1] != 'M') InvalidBitmap();
  ReadSome(stream, head + 14, 4);
  const uint32_t headerSize = Le32(head + 14);
  // Has to be checked before the header is read, because the size decides how many bytes go into
  // the fixed buffer.
  if (headerSize != 12 && (headerSize < 40 || headerSize > 124)) InvalidBitmap();
  ReadSome(stream, head + 18, headerSize - 4);
  TBmpLayout l = ParseBmpLayout(head, 14 + headerSize);
  if (l.MaskBytes) {
    ReadSome(stream, head + 14 + headerSize, l.MaskBytes);
    l = ParseBmpLayout(head, 14 + headerSize + size_t(l.MaskBytes));
  }
  int64_t consumed = 14 + headerSize + l.MaskBytes;
  const int bpp = l.BitCount;
  const int64_t width = l.Width, height = l.Height;
  const bool topDown = l.TopDown;
  const bool rle = l.Compression == BI_RLE8 || l.Compression == BI_RLE4;
  const uint32_t compression = l.Compression;
  DWORD masks[3] = {l.Masks[0], l.Masks[1], l.Masks[2]};

  std::vector<RGBQUAD> colors;
  if (l.ColorCount) {
    std::vector<uint8_t> table(static_cast<size_t>(l.ColorCount) * l.EntrySize);
    ReadSome(stream, table.data(), static_cast<int64_t>(table.size()));
    consumed += static_cast<int64_t>(table.size());
    // At higher depths the table is read only to get past it; its colours are not used.
    if (bpp <= 8)
      for (uint32_t i = 0; i < l.ColorCount; ++i) {
        const uint8_t* e = table.data() + static_cast<size_t>(i) * l.EntrySize;
        colors.push_back(RGBQUAD{e[0], e[1], e[2], 0});
      }
  }
  // A short table is filled up with black, so every index the pixels can hold has an entry.
  if (bpp <= 8)
    while (colors.size() < (1u << bpp)) colors.push_back(RGBQUAD{0, 0, 0, 0});

  if (l.PixelOffset > consumed) {
    std::vector<uint8_t> skip(static_cast<size_t>(l.PixelOffset - consumed));
    ReadSome(stream, skip.data(), static_cast<int64_t>(skip.size()));
  }

  int stride = RowBytesOf(static_cast<int>(width), bpp);
  int64_t dataSize = l.PixelBytes;
  // Nothing of the pixels' size is made before the stream is known to hold
  // them: a header of a few bytes can declare a gigabyte.
  if (stream->Size() - stream->Position() < dataSize) InvalidBitmap();
  std::vector<uint8_t> data;
  // Plain pixels are read before the bitmap is created, so a stream that fails here leaves no
  // handle to clean up.
  if (!rle) {
    data.resize(static_cast<size_t>(dataSize));
    ReadSome(stream, data.data(), dataSize);
  }

  TPixelFormat pf = FormatOf(bpp, compression, masks);
  void* bits = nullptr;
  // Run-length data is unpacked into ordinary rows, so the DIB section itself is always
  // uncompressed.
  HBITMAP hb = NewDib(static_cast<int>(width), static_cast<int>(height), bpp, rle ? BI_RGB : compression, masks,
                     colors, &bits);
  if (rle) {
    // Decoded as read: the data is never held whole. The bitmap goes when
    // the stream fails on the way.
    GdiFlush();
    bool decoded = false;
    auto drop = ScopeExit([&] {
      if (!decoded) DeleteObject(hb);
    });
    DecodeRle(stream, dataSize, bpp, static_cast<int>(width), static_cast<int>(height), static_cast<uint8_t*>(bits),
              stride);
    decoded = true;
  } else {
    GdiFlush();
    auto* dst = static_cast<uint8_t*>(bits);
    for (int64_t y = 0; y < height; ++y) {
      // Top-down files are flipped to the bottom-up order used throughout: with 3 rows, stored row
      // 0 comes from file row 2.
      int64_t srcRow = topDown ? height - 1 - y : y;
      std::memcpy(dst + y * stride, data.data() + srcRow * stride, stride);
    }
  }
  SetNewHandle(hb, bits, static_cast<int>(width), static_cast<int>(height), bpp, pf);
}

// Needs a live handle; callers make sure of it. The canvas DC is released first, since the handle
// is selected into other DCs here.
void TBitmap::WriteDIB(TStream* stream) {
  FreeContext();
  HBITMAP dib = handle_;
  HBITMAP temp = nullptr;
  if (!bits_) {
    // A device bitmap is written as a DIB of its own depth.
    void* b = nullptr;
    temp = bpp_ == 1 ? NewDib(width_, height_, 1, BI_RGB, nullptr, DefaultColors(1), &b)
                     : NewDib(width_, height_, DeviceDibFormat(bpp_), {}, &b);
    BlitBitmap(temp, handle_, width_, height_);
    dib = temp;
  }
  DibFacts f = FactsOf(dib);
  std::vector<RGBQUAD> colors = DibColors(dib, f.bpp);
  // The table is written at full length, so biClrUsed, the pixel offset and the bytes that follow
  // agree even if GDI returned fewer entries.
  if (f.bpp <= 8) colors.resize(static_cast<size_t>(1) << f.bpp, RGBQUAD{0, 0, 0, 0});
  bool fields = f.compression == BI_BITFIELDS;
  int stride = RowBytesOf(f.width, f.bpp);
  uint32_t imageSize = static_cast<uint32_t>(stride) * f.height;
  // Headers, then the optional masks, then the colours: 14 + 40 + 12 = 66 for a 5-6-5 picture
  // without a table.
  uint32_t off = 14 + 40 + (fields ? 12 : 0) + static_cast<uint32_t>(colors.size()) * 4;

  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfSize = off + imageSize;
  fh.bfOffBits = off;
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = f.width;
  ih.biHeight = f.height;
  ih.biPlanes = 1;
  ih.biBitCount = static_cast<WORD>(f.bpp);
  ih.biCompression = fields ? BI_BITFIELDS : BI_RGB;
  ih.biSizeImage = imageSize;
  ih.biClrUsed = static_cast<DWORD>(colors.size());
  // Writing to the stream may throw, so the temporary DIB is released by a guard on every way out
  // from here.
  auto cleanup = ScopeExit([&] { if (temp) DeleteObject(temp); });
  stream->WriteBuffer(&fh, sizeof fh);
  stream->WriteBuffer(&ih, sizeof ih);
  if (fields) stream->WriteBuffer(f.masks, 12);
  if (!colors.empty()) stream->WriteBuffer(colors.data(), static_cast<int64_t>(colors.size() * 4));
  GdiFlush();
  // The section already has the row order and padding of a BMP file, so its pixels go out in one
  // block.
  stream->WriteBuffer(f.bits, imageSize);
}

// The flag asks for a DIB section, so the picture keeps its own depth and palette instead of the
// screen's. SetHandle takes over the handle.
void TBitmap::LoadFromResourceName(HINSTANCE instance, const AnsiString& name) {
  HBITMAP h = static_cast<HBITMAP>(LoadImageA(instance, name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!h) throw EResNotFound("Resource " + name + " not found");
  SetHandle(h);
}

void TBitmap::LoadFromResourceID(HINSTANCE instance, int id) {
  HBITMAP h = static_cast<HBITMAP>(LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!h) throw EResNotFound("Resource " + std::to_string(id) + " not found");
  SetHandle(h);
}

void TBitmap::Assign(TPersistent* source) {
  if (source == this) return;
  if (!source) {
    SetNewHandle(nullptr, nullptr, 0, 0, bpp_, pixelFormat_);
    Changed(this);
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    b->HandleNeeded();
    // The source's handle is about to be selected into another DC, so its canvas must let go of it
    // first. The source's picture does not change.
    b->FreeContext();
    if (b->Empty()) {
      SetNewHandle(nullptr, nullptr, 0, 0, b->bpp_, b->pixelFormat_);
    } else if (b->bits_) {
      DibFacts f = FactsOf(b->handle_);
      void* bits = nullptr;
      HBITMAP nb = NewDib(f.width, f.height, f.bpp, f.compression, f.masks, DibColors(b->handle_, f.bpp), &bits);
      GdiFlush();
      // The new section has the same size, depth, masks and palette, so the raw bytes can be
      // copied and palette indexes stay exact.
      std::memcpy(bits, f.bits, static_cast<size_t>(RowBytesOf(f.width, f.bpp)) * f.height);
      SetNewHandle(nb, bits, f.width, f.height, f.bpp, b->pixelFormat_);
    } else {
      // A monochrome device bitmap is copied as one; a screen-compatible copy would turn it into a
      // colour bitmap.
      HBITMAP nb = b->bpp_ == 1 ? CreateBitmap(b->width_, b->height_, 1, 1, nullptr)
                                : ScreenCompatibleBitmap(b->width_, b->height_);
      BlitBitmap(nb, b->handle_, b->width_, b->height_);
      SetNewHandle(nb, nullptr, b->width_, b->height_, FactsOf(nb).bpp, pfDevice);
    }
    transparentMode_ = b->transparentMode_;
    transparentColor_ = b->transparentColor_;
    TGraphic::SetTransparent(b->Transparent());
    Changed(this);
    return;
  }
  if (auto* j = dynamic_cast<TJPEGImage*>(source)) {
    Assign(j->Bitmap());
    return;
  }
  // Any other source (another graphic) converts itself through AssignTo.
  TGraphic::Assign(source);
}

// Clears the old picture first, so SetSize starts fresh and copies no old pixels; the format is
// kept. g must therefore not be this bitmap. The white fill is what shows through wherever g
// paints nothing.
void TBitmap::DrawGraphic(TGraphic* g) {
  SetNewHandle(nullptr, nullptr, 0, 0, bpp_, pixelFormat_);
  SetSize(g->Width(), g->Height());
  if (!Empty()) {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(clWhite);
    c->Brush()->SetStyle(bsSolid);
    RECT r{0, 0, width_, height_};
    c->FillRect(r);
    c->Draw(0, 0, g);
  }
  Changed(this);
}

}  // namespace kelnor
