// TIcon (.ico and .cur data, drawn with DrawIconEx) and TMetafile
// (enhanced metafiles; Windows metafiles are converted on load).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "framework/base/Guards.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MetafileRecords.h"

namespace kelnor {

KELNOR_IMPLEMENT(TIcon, TGraphic)
KELNOR_IMPLEMENT(TMetafile, TGraphic)

namespace {

[[noreturn]] void InvalidIcon() { throw EInvalidGraphic("Icon image is not valid"); }
[[noreturn]] void InvalidMetafile() { throw EInvalidGraphic("Metafile is not valid"); }

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Be32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

void ReadExact(TStream* s, void* buf, int64_t n, void (*fail)()) {
  if (n > 0 && s->Read(buf, n) != n) fail();
}

// The fields of a PNG's IHDR (from its width on) that a decoder sizes its
// rows by: sides of 1 to 2^31 - 1 and a depth that the colour type allows.
bool PngHeaderIsSound(const uint8_t* ihdr) {
  const uint32_t width = Be32(ihdr), height = Be32(ihdr + 4);
  const uint8_t depth = ihdr[8], colour = ihdr[9];
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  if (ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] > 1) return false;  // compression, filter, interlace
  switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

struct IconEntry {
  int width, height, bpp;
  uint32_t size, offset;
  // A 32-bit image that leaves out its AND mask: where the mask would
  // start and its size (0 for an image with its mask).
  uint32_t maskAt = 0, maskBytes = 0;
};

constexpr size_t kIconDirSize = 6, kIconEntrySize = 16;

// How well an image of w x h and bpp bits fits the wanted size (lower is
// better): the exact size first, then the nearest larger one, then the
// nearest smaller; among equal sizes the deepest colours.
std::tuple<int, int64_t, int> IconFit(int64_t w, int64_t h, int bpp, int wantWidth, int wantHeight) {
  const int64_t diff = std::max(std::abs(w - wantWidth), std::abs(h - wantHeight));
  const int kind = diff == 0 ? 0 : (w >= wantWidth && h >= wantHeight) ? 1 : 2;
  return std::make_tuple(kind, diff, -bpp);
}

// The size an icon is drawn at when none is asked for: the system's.
void IconWantedSize(int& width, int& height) {
  if (width == 0) width = GetSystemMetrics(SM_CXICON);
  if (height == 0) height = GetSystemMetrics(SM_CYICON);
}

// The image of an entry as the system will read it: a PNG stream, or a
// bitmap header, its colour table, the colour bits and the AND mask, all
// within the entry's bytes and all of the entry's size. user32 trusts these
// fields, so a file that lies in them is refused here, before any call. A
// 32-bit image may leave out its mask (its alpha says what is transparent,
// and some writers give none): e.maskAt and e.maskBytes then say where
// the mask belongs and how long it is, and the image is given one before
// the system sees it.
bool ImageFitsEntry(const uint8_t* img, IconEntry& e) {
  if (e.size >= 8 && std::memcmp(img, "\x89PNG\r\n\x1a\n", 8) == 0) {
    // The system decodes the PNG into pixels of the size its IHDR declares,
    // whatever the stream holds: that size is checked before it is asked.
    if (e.size < 33 || Be32(img + 8) != 13 || std::memcmp(img + 12, "IHDR", 4) != 0) return false;
    if (!PngHeaderIsSound(img + 16)) return false;
    return e.width > 0 && e.height > 0 && int64_t(e.width) * e.height <= IconMaxImagePixels;
  }
  if (e.size < 40) return false;
  const uint32_t headerSize = Le32(img);
  const int32_t width = static_cast<int32_t>(Le32(img + 4)), height = static_cast<int32_t>(Le32(img + 8));
  const uint16_t planes = Le16(img + 12), bits = Le16(img + 14);
  const uint32_t compression = Le32(img + 16), used = Le32(img + 32);
  if (headerSize < 40 || headerSize > e.size || planes != 1) return false;
  if (width <= 0 || height <= 0 || height % 2 != 0) return false;
  if (width != e.width || height / 2 != e.height) return false;
  // The system makes a colour bitmap and a mask of this size, also of a
  // one-bit image whose bits take an eighth of a byte a pixel.
  if (int64_t(width) * (height / 2) > IconMaxImagePixels) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  uint64_t extra = 0;  // colour masks after a plain header
  if (compression == BI_BITFIELDS && (bits == 16 || bits == 32)) {
    if (headerSize == 40) extra = 12;
  } else if (compression != BI_RGB) {
    return false;
  }
  if (bits <= 8 && used > (1u << bits)) return false;
  const uint64_t colours = bits <= 8 ? (used ? used : (1u << bits)) : used;
  if (colours > 256) return false;
  const uint64_t colourRow = ((uint64_t(width) * bits + 31) / 32) * 4, maskRow = ((uint64_t(width) + 31) / 32) * 4;
  const uint64_t colourEnd = headerSize + extra + colours * 4 + colourRow * uint64_t(e.height);
  const uint64_t mask = maskRow * uint64_t(e.height);
  if (colourEnd + mask <= e.size) return true;
  if (bits != 32 || colourEnd > e.size) return false;
  e.maskAt = uint32_t(colourEnd);
  e.maskBytes = uint32_t(mask);
  return true;
}

// The entries of icon data whose directory and images LoadFromStream has
// read whole; an image that does not fit its entry makes the icon invalid.
std::vector<IconEntry> IconEntries(const std::vector<uint8_t>& d) {
  std::vector<IconEntry> list;
  if (d.size() < kIconDirSize) return list;
  int count = Le16(d.data() + 4);
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = d.data() + kIconDirSize + i * kIconEntrySize;
    IconEntry ie{e[0] ? e[0] : 256, e[1] ? e[1] : 256, Le16(e + 6), Le32(e + 8), Le32(e + 12)};
    // The image itself knows its depth and size best.
    const uint8_t* img = d.data() + ie.offset;
    if (ie.size >= 24 && std::memcmp(img, "\x89PNG", 4) == 0) {
      ie.bpp = 32;
      ie.width = static_cast<int>(Be32(img + 16));
      ie.height = static_cast<int>(Be32(img + 20));
    } else if (ie.size >= 40 && Le32(img) >= 40) {
      ie.bpp = Le16(img + 14);
      // A directory byte of 0 stands for 256 or more: a larger picture
      // (such as an image list's) gives its size in its own header.
      const int32_t width = static_cast<int32_t>(Le32(img + 4)), height = static_cast<int32_t>(Le32(img + 8));
      if (e[0] == 0 && width > 256) ie.width = width;
      if (e[1] == 0 && height > 512 && height % 2 == 0) ie.height = height / 2;
    }
    if (!ImageFitsEntry(img, ie)) InvalidIcon();
    list.push_back(ie);
  }
  return list;
}

}  // namespace

bool IconShownSize(TStream* stream, int64_t& width, int64_t& height, int wantWidth, int wantHeight) {
  IconWantedSize(wantWidth, wantHeight);
  const int64_t start = stream->Position();
  uint8_t dir[kIconDirSize];
  if (stream->Read(dir, kIconDirSize) != int64_t(kIconDirSize)) return false;
  const int type = Le16(dir + 2), count = Le16(dir + 4);
  if (Le16(dir) != 0 || (type != 1 && type != 2) || count == 0) return false;
  std::vector<uint8_t> entries(count * kIconEntrySize);
  if (stream->Read(entries.data(), int64_t(entries.size())) != int64_t(entries.size())) return false;
  bool found = false;
  width = height = 0;
  std::tuple<int, int64_t, int> best;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = entries.data() + i * kIconEntrySize;
    int64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    int bpp = Le16(e + 6);
    uint8_t head[24] = {};
    stream->SetPosition(start + Le32(e + 12));
    const int64_t got = stream->Read(head, sizeof head);
    if (got >= 24 && std::memcmp(head, "\x89PNG", 4) == 0) {
      w = Be32(head + 16);
      h = Be32(head + 20);
      bpp = 32;
    } else if (got >= 16 && Le32(head) >= 40) {
      // As the image is chosen: a directory byte of 0 defers to the
      // bitmap's own size (its height counts the mask too); a header that
      // disagrees with its entry otherwise makes the icon invalid.
      const int32_t hw = static_cast<int32_t>(Le32(head + 4)), hh = static_cast<int32_t>(Le32(head + 8));
      if (e[0] == 0 && hw > 256) w = hw;
      if (e[1] == 0 && hh > 512 && hh % 2 == 0) h = hh / 2;
      bpp = Le16(head + 14);
    }
    const auto fit = IconFit(w, h, bpp, wantWidth, wantHeight);
    if (!found || fit < best) width = w, height = h, best = fit;
    found = true;
  }
  stream->SetPosition(start);
  return found;
}

namespace {

int AskScreenPpi(int index) {
  HDC dc = GetDC(nullptr);
  int v = dc ? GetDeviceCaps(dc, index) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return v > 0 ? v : 96;
}

// The screen's resolution stays as it is for the life of the process: it
// is asked once (the screen's device context is a server round trip, and
// every metafile loaded asks twice).
int ScreenPpi(int index) {
  static const int x = AskScreenPpi(LOGPIXELSX), y = AskScreenPpi(LOGPIXELSY);
  return index == LOGPIXELSX ? x : index == LOGPIXELSY ? y : AskScreenPpi(index);
}

}  // namespace

// ---- TIcon -----------------------------------------------------------------

TIcon::TIcon() = default;

TIcon::~TIcon() { FreeIcon(); }

void TIcon::FreeIcon() {
  if (handle_) DestroyIcon(handle_);
  handle_ = nullptr;
}

bool TIcon::Empty() const { return !handle_ && data_.empty(); }

int TIcon::Width() const { return Empty() ? 0 : width_; }

int TIcon::Height() const { return Empty() ? 0 : height_; }

int TIcon::ImageCount() const { return data_.size() >= kIconDirSize ? Le16(data_.data() + 4) : (handle_ ? 1 : 0); }

void TIcon::LoadFromStream(TStream* stream) {
  std::vector<uint8_t> d(kIconDirSize);
  ReadExact(stream, d.data(), kIconDirSize, InvalidIcon);
  int type = Le16(d.data() + 2), count = Le16(d.data() + 4);
  if (Le16(d.data()) != 0 || (type != 1 && type != 2) || count == 0) InvalidIcon();
  size_t dirEnd = kIconDirSize + count * kIconEntrySize;
  d.resize(dirEnd);
  ReadExact(stream, d.data() + kIconDirSize, static_cast<int64_t>(dirEnd - kIconDirSize), InvalidIcon);
  // The file ends with the image that ends last.
  uint64_t end = dirEnd;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = d.data() + kIconDirSize + i * kIconEntrySize;
    uint32_t size = Le32(e + 8), offset = Le32(e + 12);
    if (size == 0 || offset < dirEnd) InvalidIcon();
    end = std::max<uint64_t>(end, static_cast<uint64_t>(offset) + size);
  }
  if (end > (64u << 20)) InvalidIcon();
  d.resize(static_cast<size_t>(end));
  ReadExact(stream, d.data() + dirEnd, static_cast<int64_t>(end - dirEnd), InvalidIcon);
  FreeIcon();
  data_.swap(d);
  try {
    SelectImage();
  } catch (...) {
    data_.clear();
    throw;
  }
  Changed(this);
}

void TIcon::SelectImage() {
  FreeIcon();
  std::vector<IconEntry> entries = IconEntries(data_);
  if (entries.empty()) InvalidIcon();
  int dw = requestedWidth_, dh = requestedHeight_;
  IconWantedSize(dw, dh);
  auto rank = [dw, dh](const IconEntry& e) { return IconFit(e.width, e.height, e.bpp, dw, dh); };
  const IconEntry* best = &entries[0];
  for (const auto& e : entries)
    if (rank(e) < rank(*best)) best = &e;
  bool cursor = Le16(data_.data() + 2) == 2;
  HICON h;
  if (cursor || best->maskBytes) {
    // A cursor resource starts with its hot spot (kept in the entry); an
    // image without its mask gets one that hides nothing.
    size_t index = static_cast<size_t>(best - entries.data());
    const uint8_t* e = data_.data() + kIconDirSize + index * kIconEntrySize;
    const size_t lead = cursor ? 4 : 0;
    const size_t imageBytes = best->maskBytes ? best->maskAt : best->size;
    std::vector<uint8_t> res(lead + imageBytes + best->maskBytes, 0);
    if (cursor) std::memcpy(res.data(), e + 4, 4);
    std::memcpy(res.data() + lead, data_.data() + best->offset, imageBytes);
    h = CreateIconFromResourceEx(res.data(), static_cast<DWORD>(res.size()), cursor ? FALSE : TRUE, 0x00030000,
                                 best->width, best->height, LR_DEFAULTCOLOR);
  } else {
    h = CreateIconFromResourceEx(const_cast<uint8_t*>(data_.data()) + best->offset, best->size, TRUE, 0x00030000,
                                 best->width, best->height, LR_DEFAULTCOLOR);
  }
  if (!h) InvalidIcon();
  handle_ = h;
  width_ = best->width;
  height_ = best->height;
}

HICON TIcon::Handle() {
  if (!handle_ && !data_.empty()) SelectImage();
  return handle_;
}

void TIcon::SetHandle(HICON h) {
  if (h && h == handle_) return;
  FreeIcon();
  data_.clear();
  handle_ = h;
  width_ = height_ = 0;
  if (h) {
    ICONINFO ii{};
    if (GetIconInfo(h, &ii)) {
      BITMAP bm{};
      if (ii.hbmColor && GetObjectA(ii.hbmColor, sizeof bm, &bm)) {
        width_ = bm.bmWidth;
        height_ = bm.bmHeight;
      } else if (ii.hbmMask && GetObjectA(ii.hbmMask, sizeof bm, &bm)) {
        width_ = bm.bmWidth;
        height_ = bm.bmHeight / 2;
      }
      if (ii.hbmColor) DeleteObject(ii.hbmColor);
      if (ii.hbmMask) DeleteObject(ii.hbmMask);
    }
  }
  Changed(this);
}

HICON TIcon::ReleaseHandle() {
  HICON h = Handle();
  handle_ = nullptr;
  return h;
}

void TIcon::SetSize(int w, int h) {
  if (w == requestedWidth_ && h == requestedHeight_) return;
  requestedWidth_ = w;
  requestedHeight_ = h;
  if (!data_.empty()) {
    SelectImage();
    Changed(this);
  }
}

void TIcon::Draw(TCanvas* canvas, const RECT& rect) {
  HICON h = Handle();
  if (!h || !canvas) return;
  DrawIconEx(canvas->Handle(), rect.left, rect.top, h, rect.right - rect.left, rect.bottom - rect.top, 0, nullptr,
             DI_NORMAL);
}

void TIcon::SaveToStream(TStream* stream) {
  if (!data_.empty()) {
    stream->WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
    return;
  }
  if (!handle_) return;
  // One image made from the handle: 32-bit colours (or 1-bit for a
  // monochrome icon) and the AND mask.
  ICONINFO ii{};
  if (!GetIconInfo(handle_, &ii)) throw EInvalidGraphicOperation("Cannot save the icon");
  int w = width_, h = height_;
  bool mono = ii.hbmColor == nullptr;
  int bpp = mono ? 1 : 32;
  int xorStride = ((w * bpp + 31) / 32) * 4, andStride = ((w + 31) / 32) * 4;
  std::vector<uint8_t> xorBits(static_cast<size_t>(xorStride) * h), andBits(static_cast<size_t>(andStride) * h);
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[2];
  } bi{};
  bi.h.biSize = sizeof(BITMAPINFOHEADER);
  bi.h.biWidth = w;
  bi.h.biPlanes = 1;
  HDC dc = GetDC(nullptr);
  if (mono) {
    std::vector<uint8_t> both(static_cast<size_t>(andStride) * h * 2);
    bi.h.biHeight = 2 * h;
    bi.h.biBitCount = 1;
    GetDIBits(dc, ii.hbmMask, 0, 2 * h, both.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    // Bottom-up: the first h rows are the XOR (lower) half.
    std::memcpy(xorBits.data(), both.data(), xorBits.size());
    std::memcpy(andBits.data(), both.data() + xorBits.size(), andBits.size());
  } else {
    bi.h.biHeight = h;
    bi.h.biBitCount = 32;
    GetDIBits(dc, ii.hbmColor, 0, h, xorBits.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    std::memset(&bi.h, 0, sizeof bi.h);
    bi.h.biSize = sizeof(BITMAPINFOHEADER);
    bi.h.biWidth = w;
    bi.h.biHeight = h;
    bi.h.biPlanes = 1;
    bi.h.biBitCount = 1;
    GetDIBits(dc, ii.hbmMask, 0, h, andBits.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  }
  ReleaseDC(nullptr, dc);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);

  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = w;
  ih.biHeight = 2 * h;
  ih.biPlanes = 1;
  ih.biBitCount = static_cast<WORD>(bpp);
  ih.biSizeImage = static_cast<DWORD>(xorBits.size() + andBits.size());
  RGBQUAD monoColors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  uint32_t imageSize = sizeof ih + (mono ? sizeof monoColors : 0) + ih.biSizeImage;
  uint8_t dir[kIconDirSize + kIconEntrySize] = {};
  dir[2] = 1;
  dir[4] = 1;
  uint8_t* e = dir + kIconDirSize;
  e[0] = static_cast<uint8_t>(w >= 256 ? 0 : w);
  e[1] = static_cast<uint8_t>(h >= 256 ? 0 : h);
  e[2] = mono ? 2 : 0;
  e[4] = 1;
  e[6] = static_cast<uint8_t>(bpp);
  std::memcpy(e + 8, &imageSize, 4);
  uint32_t offset = sizeof dir;
  std::memcpy(e + 12, &offset, 4);
  stream->WriteBuffer(dir, sizeof dir);
  stream->WriteBuffer(&ih, sizeof ih);
  if (mono) stream->WriteBuffer(monoColors, sizeof monoColors);
  stream->WriteBuffer(xorBits.data(), static_cast<int64_t>(xorBits.size()));
  stream->WriteBuffer(andBits.data(), static_cast<int64_t>(andBits.size()));
}

void TIcon::Assign(TPersistent* source) {
  if (source == this) return;
  if (!source) {
    FreeIcon();
    data_.clear();
    width_ = height_ = 0;
    Changed(this);
    return;
  }
  if (auto* i = dynamic_cast<TIcon*>(source)) {
    FreeIcon();
    requestedWidth_ = i->requestedWidth_;
    requestedHeight_ = i->requestedHeight_;
    data_ = i->data_;
    width_ = i->width_;
    height_ = i->height_;
    if (data_.empty() && i->handle_) handle_ = CopyIcon(i->handle_);
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

// ---- TMetafile -------------------------------------------------------------

TMetafile::TMetafile() = default;

TMetafile::~TMetafile() { Clear(); }

void TMetafile::Clear() {
  if (handle_) DeleteEnhMetaFile(handle_);
  handle_ = nullptr;
  width_ = height_ = 0;
  leftOutOnLoad_ = 0;
  leftOutOnLoadKinds_.clear();
}

void TMetafile::SetHandle(HENHMETAFILE h) {
  if (h && h == handle_) return;
  if (h) {
    // A handle made elsewhere (another program's, from the clipboard) is
    // walked as a file is before anything plays it.
    bool walked = false;
    auto refused = ScopeExit([&] {
      if (!walked) DeleteEnhMetaFile(h);
    });
    std::vector<uint8_t> bits(GetEnhMetaFileBits(h, 0, nullptr));
    if (bits.empty() || GetEnhMetaFileBits(h, UINT(bits.size()), bits.data()) != bits.size()) InvalidMetafile();
    WalkEnhMetafile(bits.data(), bits.size());
    walked = true;
  }
  Adopt(h);
}

void TMetafile::Adopt(HENHMETAFILE h) {
  Clear();
  handle_ = h;
  if (h) {
    ENHMETAHEADER hdr{};
    if (GetEnhMetaFileHeader(h, sizeof hdr, &hdr)) {
      width_ = MulDiv(hdr.rclFrame.right - hdr.rclFrame.left, ScreenPpi(LOGPIXELSX), 2540);
      height_ = MulDiv(hdr.rclFrame.bottom - hdr.rclFrame.top, ScreenPpi(LOGPIXELSY), 2540);
    }
  }
  Changed(this);
}

HENHMETAFILE TMetafile::ReleaseHandle() {
  HENHMETAFILE h = handle_;
  handle_ = nullptr;
  width_ = height_ = 0;
  return h;
}

int TMetafile::MMWidth() const {
  ENHMETAHEADER hdr{};
  if (!handle_ || !GetEnhMetaFileHeader(handle_, sizeof hdr, &hdr)) return 0;
  return hdr.rclFrame.right - hdr.rclFrame.left;
}

int TMetafile::MMHeight() const {
  ENHMETAHEADER hdr{};
  if (!handle_ || !GetEnhMetaFileHeader(handle_, sizeof hdr, &hdr)) return 0;
  return hdr.rclFrame.bottom - hdr.rclFrame.top;
}

void TMetafile::SetWidth(int w) {
  if (w == width_) return;
  width_ = w;
  Changed(this);
}

void TMetafile::SetHeight(int h) {
  if (h == height_) return;
  height_ = h;
  Changed(this);
}

void TMetafile::Draw(TCanvas* canvas, const RECT& rect) {
  if (!handle_ || !canvas) return;
  // Played record by record: a few kilobytes of records can ask for
  // thousands of fills of the whole picture.
  lastPlay_ = PlayEnhMetafileWithinBudget(canvas->Handle(), handle_, rect);
  DecodeWork().painted += lastPlay_.painted;
  if (lastPlay_.stopped)
    throw EGraphicRefused("Metabestand vraagt te veel tekenwerk: record " + std::to_string(lastPlay_.records + 1) +
                          " gaat voorbij het werk van " + std::to_string(kMetafileOverdraw) +
                          " keer de pixels van de afbeelding (of twee seconden)");
}

void TMetafile::LoadFromStream(TStream* stream) {
  uint8_t head[52];
  ReadExact(stream, head, 4, InvalidMetafile);
  uint32_t first = Le32(head);
  HENHMETAFILE h = nullptr;
  bool enhanced = false;
  int inch = 0, placeW = 0, placeH = 0;
  TMetafileWalk walk;
  if (first == EMR_HEADER) {
    ReadExact(stream, head + 4, 48, InvalidMetafile);
    if (Le32(head + 40) != ENHMETA_SIGNATURE) InvalidMetafile();
    uint32_t total = Le32(head + 48);
    if (total < 88 || total > (256u << 20)) InvalidMetafile();
    // Nothing of the declared size is taken before the stream is known to
    // hold it: 88 bytes can declare 256 MB.
    if (stream->Size() - stream->Position() < int64_t(total) - 52) InvalidMetafile();
    std::vector<uint8_t> d(total);
    std::memcpy(d.data(), head, 52);
    ReadExact(stream, d.data() + 52, total - 52, InvalidMetafile);
    // The system trusts every record it is given: none reaches it unwalked.
    WalkEnhMetafile(d.data(), d.size());
    h = SetEnhMetaFileBits(total, d.data());
    enhanced = true;
  } else {
    uint8_t wmf[18];
    if (first == 0x9AC6CDD7) {
      uint8_t place[18];
      ReadExact(stream, place, 18, InvalidMetafile);
      auto s16 = [](const uint8_t* p) { return static_cast<int16_t>(Le16(p)); };
      placeW = s16(place + 6) - s16(place + 2);
      placeH = s16(place + 8) - s16(place + 4);
      inch = Le16(place + 10);
      if (inch <= 0 || placeW <= 0 || placeH <= 0) InvalidMetafile();
      ReadExact(stream, wmf, 18, InvalidMetafile);
    } else {
      std::memcpy(wmf, head, 4);
      ReadExact(stream, wmf + 4, 14, InvalidMetafile);
    }
    uint16_t type = Le16(wmf), headerWords = Le16(wmf + 2);
    uint32_t total = Le32(wmf + 6) * 2;
    if ((type != 1 && type != 2) || headerWords != 9 || total < 18 || total > (256u << 20)) InvalidMetafile();
    if (stream->Size() - stream->Position() < int64_t(total) - 18) InvalidMetafile();
    std::vector<uint8_t> d(total);
    std::memcpy(d.data(), wmf, 18);
    ReadExact(stream, d.data() + 18, total - 18, InvalidMetafile);
    // The system converts the records by playing them: it is given only
    // those it may play.
    std::vector<uint8_t> playable;
    walk = WalkWinMetafile(d.data(), d.size(), &playable);
    d.swap(playable);
    std::vector<uint8_t>().swap(playable);
    total = uint32_t(d.size());
    METAFILEPICT mfp{};
    if (inch) {
      mfp.mm = MM_ANISOTROPIC;
      mfp.xExt = MulDiv(placeW, 2540, inch);
      mfp.yExt = MulDiv(placeH, 2540, inch);
    }
    h = SetWinMetaFileBits(total, d.data(), nullptr, inch ? &mfp : nullptr);
  }
  if (!h) InvalidMetafile();
  // The system holds an enhanced metafile's bytes as they were walked
  // above; a converted one is the system's own, walked as any handle is.
  if (enhanced)
    Adopt(h);
  else
    SetHandle(h);
  enhanced_ = enhanced;
  inch_ = inch;
  leftOutOnLoad_ = walk.skipped;
  leftOutOnLoadKinds_ = walk.skippedKinds;
  if (inch) {
    width_ = MulDiv(placeW, ScreenPpi(LOGPIXELSX), inch);
    height_ = MulDiv(placeH, ScreenPpi(LOGPIXELSY), inch);
  }
}

void TMetafile::SaveToStream(TStream* stream) {
  if (!handle_) return;
  if (enhanced_) {
    UINT size = GetEnhMetaFileBits(handle_, 0, nullptr);
    std::vector<uint8_t> d(size);
    GetEnhMetaFileBits(handle_, size, d.data());
    stream->WriteBuffer(d.data(), size);
    return;
  }
  // A placeable Windows metafile at the given (or 1440) units per inch.
  int inch = inch_ ? inch_ : 1440;
  HDC ref = GetDC(nullptr);
  UINT size = GetWinMetaFileBits(handle_, 0, nullptr, MM_ANISOTROPIC, ref);
  std::vector<uint8_t> d(size);
  if (size) GetWinMetaFileBits(handle_, size, d.data(), MM_ANISOTROPIC, ref);
  ReleaseDC(nullptr, ref);
  if (!size) throw EInvalidGraphicOperation("Cannot save the metafile");
  uint16_t place[11] = {};
  place[0] = 0xCDD7;
  place[1] = 0x9AC6;
  place[5] = static_cast<uint16_t>(MulDiv(MMWidth(), inch, 2540));
  place[6] = static_cast<uint16_t>(MulDiv(MMHeight(), inch, 2540));
  place[7] = static_cast<uint16_t>(inch);
  uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= place[i];
  place[10] = sum;
  stream->WriteBuffer(place, sizeof place);
  stream->WriteBuffer(d.data(), size);
}

void TMetafile::Assign(TPersistent* source) {
  if (source == this) return;
  if (!source) {
    Clear();
    Changed(this);
    return;
  }
  if (auto* m = dynamic_cast<TMetafile*>(source)) {
    Clear();
    if (m->handle_) handle_ = CopyEnhMetaFile(m->handle_, nullptr);
    leftOutOnLoad_ = m->leftOutOnLoad_;
    leftOutOnLoadKinds_ = m->leftOutOnLoadKinds_;
    width_ = m->width_;
    height_ = m->height_;
    enhanced_ = m->enhanced_;
    inch_ = m->inch_;
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

}  // namespace kelnor
