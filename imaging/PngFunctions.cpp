/*
 * Turns bitmaps, icons and image-list entries into PNG images with an alpha channel, fades or
 * greys such images, and turns them back into Windows icons. The conversions from bitmaps and
 * icons assign the colours to the destination first, then fill an alpha channel row by row from a
 * mask, a key colour or the icon's own alpha. DrawPngWithOptions runs BlendPng and then GreyPng on
 * a private copy, so the caller's image keeps its pixels. PngToIcon picks one of two icon builders
 * by the version of the common controls. Code that touches DIB memory directly calls GdiFlush
 * first, because GDI may still hold batched drawing for it.
 */
#include "imaging/PngFunctions.h"

#include <cmath>
#include <memory>

#include "framework/base/Seams.h"
#include "imaging/PngImageList.h"

namespace kelnor {

// Works in integers: the low eight bits of the product are the remainder in 256ths, so 128 is the
// exact half. With amount 127, a = 255 gives 32640, that is 127 and 128/256; 127 is odd, so the
// result is 128. With a = 1 the half lies above 0, which is even, and the result is 0. An amount
// of -1 gives 0, which GreyMix relies on.
uint8_t ScaleAlpha(int a, int amount) {
  int v = a * (amount + 1);
  int q = v >> 8, rem = v & 0xFF;
  if (rem > 128 || (rem == 128 && (q & 1))) ++q;
  return static_cast<uint8_t>(std::min(q, 255));
}

namespace {

// The two weights are (255 - amount) / 256 and (amount + 1) / 256, which add up to one. Each part
// is rounded separately, so the sum can pass the top: 255 mixed with 255 at amount 127 is 128 +
// 128 = 256, and the cap stops it wrapping to 0.
uint8_t GreyMix(int component, int grey, int amount) {
  return static_cast<uint8_t>(std::min(255, ScaleAlpha(component, 254 - amount) + ScaleAlpha(grey, amount)));
}

// The colour (200, 100, 0) has the grey level 60 + 59 = 119. Amount 255 turns it into (119, 119,
// 119); amount 127 goes half way, to (160, 110, 60).
COLORREF GreyColour(int r, int g, int b, int amount) {
  int grey = std::clamp(static_cast<int>(std::nearbyint(0.3 * r + 0.59 * g + 0.11 * b)), 0, 255);
  return RGB(GreyMix(r, grey, amount), GreyMix(g, grey, amount), GreyMix(b, grey, amount));
}

// A 24-bit copy of a bitmap that is selected into no DC.
std::unique_ptr<TBitmap> Copy24(TBitmap* image) {
  auto copy = std::make_unique<TBitmap>();
  copy->Assign(image);
  // A 32-bit source keeps its format; every other one is brought to 24 bits on the copy, not on
  // the caller's object.
  if (copy->PixelFormat() != pf24bit && copy->PixelFormat() != pf32bit) copy->SetPixelFormat(pf24bit);
  return copy;
}

// The header of a 32-bit bitmap with alpha (masks A8 R8 G8 B8); a negative
// height makes it top-down.
BITMAPV4HEADER Argb32Header(int width, int height) {
  BITMAPV4HEADER bi{};
  bi.bV4Size = sizeof(bi);
  bi.bV4Width = width;
  bi.bV4Height = height;
  bi.bV4Planes = 1;
  bi.bV4BitCount = 32;
  // Makes GDI take the channel layout from the four masks below, so a pixel read as a uint32_t is
  // 0xAARRGGBB.
  bi.bV4V4Compression = BI_BITFIELDS;
  bi.bV4RedMask = 0xFF0000;
  bi.bV4GreenMask = 0xFF00;
  bi.bV4BlueMask = 0xFF;
  bi.bV4AlphaMask = 0xFF000000;
  return bi;
}

}  // namespace

void BlendPng(TPNGObject* png, uint8_t amount) {
  const bool single = png->TransparencyKind() == ptmBit;
  TChunkIHDR* h = png->HeaderChunk();
  const int w = png->Width(), hgt = png->Height();
  if (h->ColorType == COLOR_GRAYSCALE || h->ColorType == COLOR_PALETTE) {
    TBitmap blank;
    blank.SetPixelFormat(pf24bit);
    blank.SetSize(w, hgt);
    // Grey and palette images are rebuilt as a colour image that can hold alpha per pixel. The
    // source must stay untouched until the loop is done, since ReadPixel and IsKeyPixel still read
    // from it; only then does Assign replace it.
    TPNGObject rgb;
    rgb.Assign(&blank);
    rgb.AddAlphaChannel();
    for (int y = 0; y < hgt; ++y) {
      uint8_t* alpha = rgb.AlphaRow(y);
      for (int x = 0; x < w; ++x) {
        TColor c = png->ReadPixel(x, y);
        rgb.WritePixel(x, y, c);
        alpha[x] = single && png->IsKeyPixel(x, y) ? 0 : amount;
      }
    }
    png->Assign(&rgb);
    return;
  }
  // The key's pixels are found before the alpha channel replaces the key.
  std::vector<uint8_t> keyed;
  if (single) {
    keyed.resize(size_t(w) * hgt);
    for (int y = 0; y < hgt; ++y)
      for (int x = 0; x < w; ++x) keyed[size_t(y) * w + x] = png->IsKeyPixel(x, y);
  }
  if (h->ColorType == COLOR_RGB) png->AddAlphaChannel();
  for (int y = 0; y < hgt; ++y) {
    uint8_t* alpha = png->AlphaRow(y);
    // AlphaRow gives null for an image without an alpha plane; there is nothing to scale then.
    if (!alpha) continue;
    for (int x = 0; x < w; ++x)
      alpha[x] = !keyed.empty() && keyed[size_t(y) * w + x] ? 0 : ScaleAlpha(alpha[x], amount);
  }
}

void GreyPng(TPNGObject* png, uint8_t amount) {
  TChunkIHDR* h = png->HeaderChunk();
  switch (h->ColorType) {
    case COLOR_PALETTE: {
      // Changing the palette recolours all pixels at once; the indices in the image stay as they
      // are.
      PALETTEENTRY entries[256];
      UINT n = GetPaletteEntries(png->GetPalette(), 0, 256, entries);
      for (UINT i = 0; i < n; ++i) {
        COLORREF c = GreyColour(entries[i].peRed, entries[i].peGreen, entries[i].peBlue, amount);
        entries[i] = PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0};
      }
      // Laid out like LOGPALETTE, which declares room for one entry only; this one has room for
      // the full 256.
      struct {
        WORD version, count;
        PALETTEENTRY e[256];
      } pal{};
      pal.version = 0x300;
      pal.count = static_cast<WORD>(n);
      std::memcpy(pal.e, entries, sizeof(PALETTEENTRY) * n);
      HPALETTE hp = CreatePalette(reinterpret_cast<LOGPALETTE*>(&pal));
      png->SetPalette(hp);
      DeleteObject(hp);
      break;
    }
    case COLOR_RGB:
    case COLOR_RGBALPHA: {
      GdiFlush();
      for (int y = 0; y < png->Height(); ++y) {
        uint8_t* row = png->RowAddress(y);
        for (int x = 0; x < png->Width(); ++x) {
          // Pixels lie in the DIB as blue, green, red, three bytes each. Alpha is kept in a
          // separate plane and is not changed by greying.
          uint8_t* p = row + x * 3;
          COLORREF c = GreyColour(p[2], p[1], p[0], amount);
          p[0] = GetBValue(c);
          p[1] = GetGValue(c);
          p[2] = GetRValue(c);
        }
      }
      break;
    }
    default:
      break;  // grey images stay as they are
  }
}

void DrawPngWithOptions(TPNGObject* png, TCanvas* canvas, const RECT& rect, TPngOptions options) {
  if (!png) return;
  if (options == 0) {
    png->Draw(canvas, rect);
    return;
  }
  TPNGObject copy;
  copy.Assign(png);
  // 127 scales alpha by 128/256, one half. Blending comes first and may turn a palette image into
  // a colour image with alpha, in which case GreyPng works on the pixels instead of the palette.
  if (options & pngBlendOnDisabled) BlendPng(&copy, 127);
  if (options & pngGrayscaleOnDisabled) GreyPng(&copy, 255);
  copy.Draw(canvas, rect);
}

void GraphicToPng(TGraphic* graphic, TPNGObject* dest) {
  if (!graphic || !dest) return;
  if (auto* png = dynamic_cast<TPNGObject*>(graphic)) {
    dest->Assign(png);
    return;
  }
  const int w = graphic->Width(), h = graphic->Height();
  // Starts fully opaque, and is copied to dest only when something below sets transparent. The
  // clamps keep a negative size from becoming a huge allocation.
  std::vector<uint8_t> alpha(size_t(std::max(w, 0)) * std::max(h, 0), 255);
  TBitmap work;
  work.SetPixelFormat(pf24bit);
  work.SetSize(w, h);
  bool transparent = false;
  if (auto* bmp = dynamic_cast<TBitmap*>(graphic)) {
    if (bmp->Transparent()) {
      TColor key = ColorToRGB(bmp->TransparentColor());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          TColor c = bmp->Canvas()->Pixels(x, y);
          work.Canvas()->SetPixels(x, y, c);
          if (c == key) {
            alpha[size_t(y) * w + x] = 0;
            transparent = true;
          }
        }
    } else {
      work.Canvas()->Draw(0, 0, bmp);
    }
  } else if (auto* icon = dynamic_cast<TIcon*>(graphic)) {
    ICONINFO info{};
    if (GetIconInfo(icon->Handle(), &info)) {
      HDC screen = GetDC(nullptr);
      BITMAPV4HEADER bi = Argb32Header(w, -h);
      std::vector<uint32_t> colour(alpha.size()), mask(alpha.size());
      bool haveColour = info.hbmColor &&
                        GetDIBits(screen, info.hbmColor, 0, h, colour.data(), reinterpret_cast<BITMAPINFO*>(&bi),
                                  DIB_RGB_COLORS) != 0;
      // Set again because GetDIBits takes the header for writing as well as reading.
      bi.bV4Height = -h;
      bool haveMask = info.hbmMask && GetDIBits(screen, info.hbmMask, 0, h, mask.data(),
                                                reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS) != 0;
      ReleaseDC(nullptr, screen);
      GdiFlush();
      for (int y = 0; y < h; ++y) {
        uint8_t* dst = static_cast<uint8_t*>(work.ScanLine(y));
        for (int x = 0; x < w; ++x) {
          uint32_t c = haveColour ? colour[size_t(y) * w + x] : 0;
          dst[x * 3] = uint8_t(c);
          dst[x * 3 + 1] = uint8_t(c >> 8);
          dst[x * 3 + 2] = uint8_t(c >> 16);
          // A white mask bit lets the surface show through, so that pixel becomes transparent.
          if (haveMask && (mask[size_t(y) * w + x] & 0xFFFFFF) != 0) {
            alpha[size_t(y) * w + x] = 0;
            transparent = true;
          }
        }
      }
      if (haveColour && IsXpOrLater()) {
        HDC s = GetDC(nullptr);
        int depth = GetDeviceCaps(s, BITSPIXEL);
        ReleaseDC(nullptr, s);
        if (depth == 32) {
          transparent = true;
          bool any = false;
          // Icons without alpha have zero in all their top bytes. Taking those as alpha would make
          // the whole picture vanish, so the values from the mask stay unless at least one byte is
          // set.
          for (uint32_t c : colour) any = any || (c >> 24) != 0;
          if (any)
            for (size_t i = 0; i < colour.size(); ++i) alpha[i] = uint8_t(colour[i] >> 24);
        }
      }
      // GetIconInfo makes new bitmaps, which the caller has to delete.
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
    }
  }
  dest->Assign(&work);
  if (transparent) {
    dest->AddAlphaChannel();
    for (int y = 0; y < h; ++y) std::memcpy(dest->AlphaRow(y), &alpha[size_t(y) * w], size_t(w));
  }
}

void BitmapAndMaskToPng(TBitmap* image, TBitmap* mask, TPNGObject* dest, bool invert) {
  if (!image || !dest) return;
  auto copy = Copy24(image);
  dest->Assign(copy.get());
  dest->AddAlphaChannel();
  for (int y = 0; y < dest->Height(); ++y) {
    uint8_t* alpha = dest->AlphaRow(y);
    for (int x = 0; x < dest->Width(); ++x) {
      // Only the red part is read, so the mask is expected to be grey. A mask value of 200 gives
      // alpha 200, or 55 when inverted; without a mask invert has no effect and the picture is
      // opaque.
      int v = mask ? GetRValue(ColorToRGB(mask->Canvas()->Pixels(x, y))) : 255;
      alpha[x] = uint8_t(invert && mask ? 255 - v : v);
    }
  }
}

void BitmapWithKeyColourToPng(TBitmap* image, TColor keyColor, TPNGObject* dest) {
  if (!image || !dest) return;
  auto copy = Copy24(image);
  dest->Assign(copy.get());
  dest->AddAlphaChannel();
  const COLORREF key = ColorToRGB(keyColor);
  for (int y = 0; y < dest->Height(); ++y) {
    uint8_t* alpha = dest->AlphaRow(y);
    for (int x = 0; x < dest->Width(); ++x) alpha[x] = static_cast<COLORREF>(dest->ReadPixel(x, y)) == key ? 0 : 255;
  }
}

void PngFromImageList(TPNGObject* dest, TCustomImageList* list, int index) {
  if (!dest || !list) return;
  if (auto* pngList = dynamic_cast<TPngImageList*>(list)) {
    // A missing item or an item without an image leaves dest as it was, as does a bad index for
    // the other lists below.
    if (TPngImageCollectionItem* item = pngList->PngImages()->Items(index))
      if (item->PngImage()) dest->Assign(item->PngImage());
    return;
  }
  if (index < 0 || index >= list->Count()) return;
  HICON icon = ImageList_GetIcon(list->Handle(), index, ILD_NORMAL);
  if (!icon) return;
  ICONINFO info{};
  if (GetIconInfo(icon, &info)) {
    TBitmap colour;
    colour.SetHandle(info.hbmColor);
    colour.SetPixelFormat(pf24bit);
    dest->Assign(&colour);
    dest->AddAlphaChannel();
    TBitmap mask;
    mask.SetHandle(info.hbmMask);
    for (int y = 0; y < dest->Height(); ++y) {
      uint8_t* alpha = dest->AlphaRow(y);
      // Black in the icon's mask means the picture covers the surface, hence 255; anything else is
      // transparent.
      for (int x = 0; x < dest->Width(); ++x) alpha[x] = (mask.Canvas()->Pixels(x, y) & 0xFFFFFF) == 0 ? 255 : 0;
    }
  }
  // ImageList_GetIcon creates a new icon on each call, so it is destroyed here whether or not its
  // bitmaps could be had.
  DestroyIcon(icon);
}

HICON PngToAlphaIcon(TPNGObject* png) {
  png->HeaderChunk();  // an image without a picture cannot become an icon
  const int w = png->Width(), h = png->Height();
  BITMAPV4HEADER bi = Argb32Header(w, h);
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour || !bits) {
    if (colour) DeleteObject(colour);
    RaisePngError<EPNGOutMemory>(EPNGOutMemoryText);
  }
  const TPNGTransparencyMode kind = png->TransparencyKind();
  GdiFlush();
  auto* px = static_cast<uint32_t*>(bits);
  for (int y = 0; y < h; ++y) {
    const uint8_t* alpha = png->AlphaRow(y);
    // The height given to the header is positive, so the DIB is bottom-up and image row 0 goes to
    // the last row in memory.
    uint32_t* row = px + size_t(h - 1 - y) * w;
    for (int x = 0; x < w; ++x) {
      TColor c = png->ReadPixel(x, y);
      // Stays 0 for an image with neither an alpha plane nor a key. With all alpha bytes 0 the
      // icon counts as one without alpha, and the black mask then makes it opaque.
      uint32_t a = 0;
      if (alpha) a = alpha[x];
      else if (kind == ptmBit)
        a = png->IsKeyPixel(x, y) ? 0 : 255;
      // A TColor has red in its low byte, the DIB has blue there, so the parts change places:
      // RGB(16, 32, 48) with alpha 255 becomes 0xFF102030.
      row[x] = (a << 24) | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    }
  }
  // The alpha carries the shape; the mask stays black.
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mdc, mask);
  // A bitmap created without bits has undefined contents, so it must be painted black.
  PatBlt(mdc, 0, 0, w, h, BLACKNESS);
  SelectObject(mdc, old);
  DeleteDC(mdc);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so they are deleted whether it succeeded or not.
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

HICON PngToMaskedIcon(TPNGObject* png, TColor background) {
  png->HeaderChunk();  // an image without a picture cannot become an icon
  const int w = png->Width(), h = png->Height();
  // The picture composed over the background: half-transparent pixels
  // take their share of it.
  TBitmap colour;
  colour.SetPixelFormat(pf32bit);
  colour.SetSize(w, h);
  colour.Canvas()->Brush()->SetColor(background);
  colour.Canvas()->FillRect(RECT{0, 0, w, h});
  png->Draw(colour.Canvas(), RECT{0, 0, w, h});
  // White in the mask where the picture is fully transparent.
  TBitmap mask;
  mask.SetPixelFormat(pf32bit);
  mask.SetSize(w, h);
  mask.Canvas()->Brush()->SetColor(clBlack);
  mask.Canvas()->FillRect(RECT{0, 0, w, h});
  const TPNGTransparencyMode kind = png->TransparencyKind();
  // The fills and the drawing above may still be batched; they must reach the bitmaps before the
  // rows are read and written directly.
  GdiFlush();
  for (int y = 0; y < h; ++y) {
    const uint8_t* alpha = png->AlphaRow(y);
    auto* colourRow = static_cast<uint32_t*>(colour.ScanLine(y));
    auto* maskRow = static_cast<uint32_t*>(mask.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      // Only alpha 0 counts as transparent. A pixel with alpha 1 is covered by the icon and shows
      // almost pure background colour.
      const bool clear = alpha ? alpha[x] == 0 : kind == ptmBit && png->IsKeyPixel(x, y);
      // An icon is drawn by masking and then inverting with its colours, so
      // the colour under a white mask bit is black: the surface shows
      // through unchanged. No alpha byte is set, so the mask alone counts.
      colourRow[x] = clear ? 0 : colourRow[x] & 0x00FFFFFF;
      maskRow[x] = clear ? 0x00FFFFFF : 0;
    }
  }
  // Taken out of the bitmaps' drawing contexts, where the icon call cannot read them.
  ICONINFO info{};
  info.fIcon = TRUE;
  // After ReleaseHandle the handles belong to this function, which is why it deletes them below.
  info.hbmColor = colour.ReleaseHandle();
  info.hbmMask = mask.ReleaseHandle();
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return icon;
}

// The major version is in the high word: 5.82 fails the test, 6.0 passes.
bool CommonControlsHaveAlpha() { return HIWORD(Seams().CommonControlsVersion()) >= 6; }

HICON PngToIcon(TPNGObject* png, TColor background) {
  // Image lists hold alpha from the common controls' version 6 on; older
  // ones draw by the mask, so the picture is composed over the background.
  return CommonControlsHaveAlpha() ? PngToAlphaIcon(png) : PngToMaskedIcon(png, background);
}

bool IsXpOrLater() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof(v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&v)) return false;
#pragma GCC diagnostic pop
  // XP is version 5.1, so 5.0 gives false, and 5.1, 5.2 and every 6.x give true. A failed query
  // counts as an older system.
  return v.dwPlatformId == VER_PLATFORM_WIN32_NT &&
         (v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion >= 1));
}

}  // namespace kelnor
