// Skin elements composed at any size from their corner, edge and middle
// pieces, and window regions from black-on-white masks.
#include <algorithm>
#include <cstring>
#include <memory>

#include "SPUtils.h"

namespace kelnor {

namespace {

// A rectangle of the picture given relative to the skin rect's corner.
RECT Src(const RECT& sr, int l, int t, int r, int b) { return RECT{sr.left + l, sr.top + t, sr.left + r, sr.top + b}; }

// The class library's rectangle copy (it stretches when the sizes differ);
// degenerate rectangles copy nothing rather than mirror.
void Copy(TCanvas* to, const RECT& dest, TCanvas* from, const RECT& source) {
  if (IsNullRect(dest) || IsNullRect(source)) return;
  to->CopyRect(dest, from, source);
}

// A stretched piece goes through a temporary bitmap of its own size.
void Stretch(TCanvas* to, const RECT& dest, TCanvas* from, const RECT& source) {
  if (IsNullRect(dest) || IsNullRect(source)) return;
  TBitmap temp;
  temp.SetPixelFormat(pf24bit);
  // The temporary bitmap has the source's exact size, so the copy into it is one to one and only
  // StretchDraw scales. Nothing outside the source rectangle can then blend into the edges of the
  // stretched piece.
  temp.SetSize(RectWidth(source), RectHeight(source));
  temp.Canvas()->CopyRect(RECT{0, 0, RectWidth(source), RectHeight(source)}, from, source);
  to->StretchDraw(dest, &temp);
}

// When tiling, only the long axis of dest counts: the piece keeps its source thickness whatever
// the other side of dest says. A top edge 8 rows high tiled into a dest 10 rows high fills 8 rows.
// Stretching fills dest on both axes.
void StretchOrTile(bool stretch, TCanvas* to, const RECT& dest, TCanvas* from, const RECT& source, bool horizontal) {
  if (stretch)
    Stretch(to, dest, from, source);
  else if (horizontal)
    TileSkinPiece(to, from, source, true, dest.left, dest.right, dest.top);
  else
    TileSkinPiece(to, from, source, false, dest.top, dest.bottom, dest.left);
}

// Only a device-format bitmap is switched to 24 bits; one that already has another format keeps
// it.
void SizeBitmap(TBitmap* b, int w, int h) {
  if (b->PixelFormat() == pfDevice) b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
}

}  // namespace

// With a = 0, b = 25 and a piece 10 long, the copies land at 0, 10 and 20 with lengths 10, 10 and
// 5. The last one is cropped by shortening its source too, so it is not squeezed.
void TileSkinPiece(TCanvas* to, TCanvas* from, const RECT& source, bool horizontal, int a, int b, int fixed) {
  const int s = horizontal ? RectWidth(source) : RectHeight(source);
  // A piece of length 0 must stop here, because s is the divisor in the loop bound.
  if (s <= 0 || b <= a) return;
  for (int k = 0; k <= (b - a) / s; ++k) {
    const int pos = a + k * s;
    const int len = std::min(s, b - pos);
    // When the segment is an exact multiple of s the loop runs one step too far: for 20 / 10 the
    // third position is 20 with nothing left to fill.
    if (len <= 0) break;
    if (horizontal)
      Copy(to, RECT{pos, fixed, pos + len, fixed + RectHeight(source)}, from,
           RECT{source.left, source.top, source.left + len, source.bottom});
    else
      Copy(to, RECT{fixed, pos, fixed + RectWidth(source), pos + len}, from,
           RECT{source.left, source.top, source.right, source.top + len});
  }
}

// Old points and cl are relative to the corner of sr, new points and ncl to the corner of dest.
// Copy scales when sizes differ, so a fixed piece stays unscaled only if the caller keeps its
// distance from the nearest outer edges, for example nLT.x == LT.x and width - nRT.x == sw - RT.x.
void ComposeSkinImage(const POINT& LT, const POINT& RT, const POINT& LB, const POINT& RB, const RECT& cl,
                      const POINT& nLT, const POINT& nRT, const POINT& nLB, const POINT& nRB, const RECT& ncl,
                      TBitmap* dest, TBitmap* picture, const RECT& sr, int width, int height, bool drawClient,
                      bool leftStretch, bool topStretch, bool rightStretch, bool bottomStretch, bool clientStretch,
                      TskStretchType stretchType) {
  SizeBitmap(dest, width, height);
  // This comes after the sizing, so dest has the requested size even when there is no picture or
  // the corner points collapse and nothing is drawn.
  if (RB.x == LT.x || RB.y == LT.y || !picture || picture->Empty()) return;
  TCanvas* to = dest->Canvas();
  TCanvas* from = picture->Canvas();
  const int sw = RectWidth(sr), sh = RectHeight(sr);

  // Edges.
  StretchOrTile(topStretch, to, RECT{nLT.x, 0, nRT.x, ncl.top}, from, Src(sr, LT.x, 0, RT.x, cl.top), true);
  // The bottom edge is anchored at ncl.bottom, and the source rows run from cl.bottom to the end
  // of the skin rect. In tiled mode its thickness is therefore sh - cl.bottom, whatever height
  // leaves below the new client.
  StretchOrTile(bottomStretch, to, RECT{nLB.x, ncl.bottom, nRB.x, height}, from, Src(sr, LB.x, cl.bottom, RB.x, sh),
                true);
  StretchOrTile(leftStretch, to, RECT{0, nLT.y, ncl.left, nLB.y}, from, Src(sr, 0, LT.y, cl.left, LB.y), false);
  StretchOrTile(rightStretch, to, RECT{ncl.right, nRT.y, width, nRB.y}, from, Src(sr, cl.right, RT.y, sw, RB.y),
                false);

  // The eight fixed corner pieces.
  Copy(to, RECT{0, 0, nLT.x, ncl.top}, from, Src(sr, 0, 0, LT.x, cl.top));
  // A corner can be L-shaped, since its point may lie beyond the client edge. With cl = (5, 20)
  // and LT = (40, 30), the top arm is 40 x 20 and this side arm is 5 x 10, covering rows 20 to 30.
  // If LT.y equals cl.top the arm is empty and Copy skips it.
  Copy(to, RECT{0, ncl.top, ncl.left, nLT.y}, from, Src(sr, 0, cl.top, cl.left, LT.y));
  Copy(to, RECT{nRT.x, 0, width, ncl.top}, from, Src(sr, RT.x, 0, sw, cl.top));
  Copy(to, RECT{ncl.right, ncl.top, width, nRT.y}, from, Src(sr, cl.right, cl.top, sw, RT.y));
  // Here the side arm runs down to the bottom and includes the corner square, so the bottom arm
  // after it starts at cl.left instead of 0. At the bottom right the split is the other way round.
  Copy(to, RECT{0, nLB.y, ncl.left, height}, from, Src(sr, 0, LB.y, cl.left, sh));
  Copy(to, RECT{ncl.left, ncl.bottom, nLB.x, height}, from, Src(sr, cl.left, cl.bottom, LB.x, sh));
  Copy(to, RECT{nRB.x, ncl.bottom, width, height}, from, Src(sr, RB.x, cl.bottom, sw, sh));
  Copy(to, RECT{ncl.right, nRB.y, width, ncl.bottom}, from, Src(sr, cl.right, RB.y, sw, cl.bottom));

  // The middle.
  if (!drawClient) return;
  const RECT client = Src(sr, cl.left, cl.top, cl.right, cl.bottom);
  const int cw = RectWidth(client), ch = RectHeight(client);
  if (clientStretch) {
    // Checked before the strip is made, because the strip takes its size from both the old and the
    // new middle.
    if (IsNullRect(ncl) || cw <= 0 || ch <= 0) return;
    if (stretchType == stFull) {
      Stretch(to, ncl, from, client);
      return;
    }
    // One stretched strip, then copies of it across (or down), cut at the
    // far edge of the middle.
    const bool horz = stretchType == stHorz;
    TBitmap strip;
    // The strip keeps the source length along the repeat direction and takes the new size across
    // it. For a 10 x 20 middle drawn at 35 x 50, stHorz makes a 10 x 50 strip placed at 0, 10, 20
    // and, cut to 5 columns, at 30. Otherwise a 35 x 20 strip is repeated downwards.
    SizeBitmap(&strip, horz ? cw : RectWidth(ncl), horz ? RectHeight(ncl) : ch);
    Stretch(strip.Canvas(), RECT{0, 0, strip.Width(), strip.Height()}, from, client);
    const RECT s{0, 0, strip.Width(), strip.Height()};
    if (horz)
      TileSkinPiece(to, strip.Canvas(), s, true, ncl.left, ncl.right, ncl.top);
    else
      TileSkinPiece(to, strip.Canvas(), s, false, ncl.top, ncl.bottom, ncl.left);
    return;
  }
  // Without stretching the middle is tiled both ways; ch divides the height below, so it must not
  // be 0.
  if (cw <= 0 || ch <= 0) return;
  for (int row = 0; row <= RectHeight(ncl) / ch; ++row) {
    const int y = ncl.top + row * ch;
    // The last row of tiles is cropped: a tile 20 high in a middle 50 high gives rows of 20, 20
    // and 10. The explicit int is needed because RECT members are LONG.
    const int h = std::min<int>(ch, ncl.bottom - y);
    if (h <= 0) break;
    TileSkinPiece(to, from, RECT{client.left, client.top, client.right, client.top + h}, true, ncl.left, ncl.right,
                  y);
  }
}

void ComposeSkinWindowImage(const POINT& LT, const POINT& RT, const POINT& LB, const POINT& RB, const RECT& cl,
                            const POINT& nLT, const POINT& nRT, const POINT& nLB, const POINT& nRB, const RECT& ncl,
                            TBitmap* dest, TBitmap* picture, const RECT& sr, int width, int height, bool drawClient,
                            bool leftStretch, bool topStretch, bool rightStretch, bool bottomStretch,
                            bool clientStretch, TskStretchType stretchType) {
  ComposeSkinImage(LT, RT, LB, RB, cl, nLT, nRT, nLB, nRB, ncl, dest, picture, sr, width, height, drawClient,
                   leftStretch, topStretch, rightStretch, bottomStretch, clientStretch, stretchType);
}

// The size of dest is an input here, so set it before the call. Corner points are placed on the
// client corners, which leaves the side arms of the corners empty.
void ComposeStretchedSkinImage(TBitmap* dest, TBitmap* picture, const RECT& sr, const RECT& cl, bool drawClient) {
  const int w = dest->Width(), h = dest->Height();
  // The client grows by the same amount as the whole, so the margins keep their width. For a skin
  // 100 wide with cl.right = 90 and a dest 250 wide, ncl.right is 240 and the right margin is
  // still 10.
  const RECT ncl{cl.left, cl.top, cl.right + (w - RectWidth(sr)), cl.bottom + (h - RectHeight(sr))};
  const POINT LT{cl.left, cl.top}, RT{cl.right, cl.top}, LB{cl.left, cl.bottom}, RB{cl.right, cl.bottom};
  const POINT nLT{ncl.left, ncl.top}, nRT{ncl.right, ncl.top}, nLB{ncl.left, ncl.bottom}, nRB{ncl.right, ncl.bottom};
  ComposeSkinImage(LT, RT, LB, RB, cl, nLT, nRT, nLB, nRB, ncl, dest, picture, sr, w, h, drawClient, true, true, true,
                   true, true, stFull);
}

// The height argument is ignored: the result is as high as the skin rect. If width is less than
// both ends together, the right end is drawn over the left one and the middle is empty.
void ComposeHorzSkinImage(int leftWidth, int rightWidth, TBitmap* dest, TBitmap* picture, const RECT& sr, int width,
                          int, bool stretch) {
  const int h = RectHeight(sr);
  SizeBitmap(dest, width, h);
  if (!picture || picture->Empty()) return;
  TCanvas* to = dest->Canvas();
  TCanvas* from = picture->Canvas();
  if (leftWidth != 0) Copy(to, RECT{0, 0, leftWidth, h}, from, RECT{sr.left, sr.top, sr.left + leftWidth, sr.bottom});
  if (rightWidth != 0)
    Copy(to, RECT{width - rightWidth, 0, width, h}, from, RECT{sr.right - rightWidth, sr.top, sr.right, sr.bottom});
  RECT middle{sr.left + leftWidth, sr.top, sr.right - rightWidth, sr.bottom};
  // When the two ends use up the whole skin width, the single column just after the left end
  // serves as the middle, so a wider result still gets filled. A negative width is left alone and
  // draws nothing.
  if (RectWidth(middle) == 0) middle.right = middle.left + 1;
  StretchOrTile(stretch, to, RECT{leftWidth, 0, width - rightWidth, h}, from, middle, true);
}

// The vertical counterpart ignores the width argument and takes the width of the skin rect.
void ComposeVertSkinImage(int topHeight, int bottomHeight, TBitmap* dest, TBitmap* picture, const RECT& sr, int,
                          int height, bool stretch) {
  const int w = RectWidth(sr);
  SizeBitmap(dest, w, height);
  if (!picture || picture->Empty()) return;
  TCanvas* to = dest->Canvas();
  TCanvas* from = picture->Canvas();
  if (topHeight != 0) Copy(to, RECT{0, 0, w, topHeight}, from, RECT{sr.left, sr.top, sr.right, sr.top + topHeight});
  if (bottomHeight != 0)
    Copy(to, RECT{0, height - bottomHeight, w, height}, from,
         RECT{sr.left, sr.bottom - bottomHeight, sr.right, sr.bottom});
  // A middle of height 0 is one empty tile: nothing is drawn.
  const RECT middle{sr.left, sr.top + topHeight, sr.right, sr.bottom - bottomHeight};
  StretchOrTile(stretch, to, RECT{0, topHeight, w, height - bottomHeight}, from, middle, false);
}

// Each part is drawn in its own coordinates. Top and bottom span the full width, and the sides
// fill only the height between them. A part whose size or source length is not positive is left
// untouched, so its bitmap keeps whatever it held before.
void CreateSkinFrameParts(const POINT& LT, const POINT& RT, const POINT& LB, const POINT& RB, const RECT& cl,
                          const POINT& nLT, const POINT& nRT, const POINT& nLB, const POINT& nRB, const RECT& ncl,
                          TBitmap* leftPart, TBitmap* topPart, TBitmap* rightPart, TBitmap* bottomPart,
                          TBitmap* picture, const RECT& sr, int newWidth, int newHeight, bool leftStretch,
                          bool topStretch, bool rightStretch, bool bottomStretch) {
  if (!picture || picture->Empty()) return;
  TCanvas* from = picture->Canvas();
  const int sw = RectWidth(sr), sh = RectHeight(sr);
  // Top and bottom thickness come from the new client rect and are used for the source as well, so
  // these bands are not scaled across their thickness.
  const int topH = ncl.top;
  const int bottomH = newHeight - ncl.bottom;

  if (newWidth > 0 && topH > 0 && RT.x - LT.x > 0) {
    SizeBitmap(topPart, newWidth, topH);
    TCanvas* to = topPart->Canvas();
    const RECT middle = Src(sr, LT.x, 0, RT.x, topH);
    if (topStretch)
      Stretch(to, RECT{nLT.x, 0, nRT.x, topH}, from, middle);
    else
      TileSkinPiece(to, from, middle, true, 0, newWidth, 0);
    // The ends must follow the middle: in tiled mode the middle covers the whole width from 0, and
    // these copies replace what it left in the corners.
    Copy(to, RECT{0, 0, nLT.x, topH}, from, Src(sr, 0, 0, LT.x, topH));
    Copy(to, RECT{nRT.x, 0, newWidth, topH}, from, Src(sr, RT.x, 0, sw, topH));
  }
  if (newWidth > 0 && bottomH > 0 && RB.x - LB.x > 0) {
    SizeBitmap(bottomPart, newWidth, bottomH);
    TCanvas* to = bottomPart->Canvas();
    // Source rows are counted up from the bottom of the skin: with sh = 100 and bottomH = 8 they
    // are 92 to 100.
    const int y0 = sh - bottomH;
    const RECT middle = Src(sr, LB.x, y0, RB.x, sh);
    if (bottomStretch)
      Stretch(to, RECT{nLB.x, 0, nRB.x, bottomH}, from, middle);
    else
      TileSkinPiece(to, from, middle, true, 0, newWidth, 0);
    Copy(to, RECT{0, 0, nLB.x, bottomH}, from, Src(sr, 0, y0, LB.x, sh));
    Copy(to, RECT{nRB.x, 0, newWidth, bottomH}, from, Src(sr, RB.x, y0, sw, sh));
  }
  // The clamps stop a negative band from making the sides longer. A height of 300 with bands of 24
  // and 6 leaves 270.
  const int remaining = newHeight - std::max(bottomH, 0) - std::max(topH, 0);
  if (ncl.left > 0 && remaining > 0 && LB.y - LT.y > 0) {
    const int w = ncl.left;
    SizeBitmap(leftPart, w, remaining);
    TCanvas* to = leftPart->Canvas();
    // Row 0 of a side part corresponds to cl.top. With cl.top = 24, LT.y = 30, LB.y = 80,
    // cl.bottom = 90 and 270 rows remaining, the fixed ends take rows 0 to 6 and 260 to 270, and a
    // stretched middle fills 6 to 260.
    const RECT middle = Src(sr, 0, LT.y, w, LB.y);
    if (leftStretch)
      Stretch(to, RECT{0, LT.y - cl.top, w, remaining + LB.y - cl.bottom}, from, middle);
    else
      TileSkinPiece(to, from, middle, false, 0, remaining, 0);
    if (LT.y - cl.top > 0) Copy(to, RECT{0, 0, w, LT.y - cl.top}, from, Src(sr, 0, cl.top, w, LT.y));
    if (cl.bottom - LB.y > 0)
      Copy(to, RECT{0, remaining - (cl.bottom - LB.y), w, remaining}, from, Src(sr, 0, LB.y, w, cl.bottom));
  }
  if (newWidth - ncl.right >= 1 && remaining >= 1 && RB.y - RT.y >= 1) {
    // The part's width comes from the new client, while its source columns run from the old
    // cl.right to the skin's edge. Stretching and the fixed ends adapt to a difference between the
    // two; tiling does not.
    const int w = newWidth - ncl.right;
    SizeBitmap(rightPart, w, remaining);
    TCanvas* to = rightPart->Canvas();
    const RECT middle = Src(sr, cl.right, RT.y, sw, RB.y);
    if (rightStretch)
      Stretch(to, RECT{0, RT.y - cl.top, w, remaining + RB.y - cl.bottom}, from, middle);
    else
      TileSkinPiece(to, from, middle, false, 0, remaining, 0);
    if (RT.y - cl.top > 0) Copy(to, RECT{0, 0, w, RT.y - cl.top}, from, Src(sr, cl.right, cl.top, sw, RT.y));
    if (cl.bottom - RB.y > 0)
      Copy(to, RECT{0, remaining - (cl.bottom - RB.y), w, remaining}, from, Src(sr, cl.right, RB.y, sw, cl.bottom));
  }
}

// There is no skin rect here: the old points index the mask bitmap directly. The new height
// argument is unused, since the side height comes from ncl. Parts of no thickness are not sized,
// which lets CreateSkinFormRegion recognise them by their empty bitmaps.
void CreateSkinMaskParts(const POINT& LT, const POINT& RT, const POINT& LB, const POINT& RB, const RECT& cl,
                         const POINT& nLT, const POINT& nRT, const POINT& nLB, const POINT& nRB, const RECT& ncl,
                         TBitmap* mask, TBitmap* topMask, TBitmap* leftMask, TBitmap* rightMask, TBitmap* bottomMask,
                         int newWidth, int) {
  if (!mask || mask->Empty()) return;
  TCanvas* from = mask->Canvas();
  const int mw = mask->Width(), mh = mask->Height();
  const int H = RectHeight(ncl);

  // A side piece: its middle rows tiled over the whole height, then its
  // fixed top and bottom rows.
  auto side = [&](TBitmap* part, int x0, int x1, int topY, int bottomY) {
    const int w = x1 - x0;
    SizeBitmap(part, w, H);
    TCanvas* to = part->Canvas();
    // Tiling starts at row 0, not at the fixed rows, so the fixed copies have to come afterwards
    // to overwrite the tiles at both ends.
    if (bottomY != topY) TileSkinPiece(to, from, RECT{x0, topY, x1, bottomY}, false, 0, H, 0);
    if (topY - cl.top > 0) Copy(to, RECT{0, 0, w, topY - cl.top}, from, RECT{x0, cl.top, x1, topY});
    if (cl.bottom - bottomY > 0)
      Copy(to, RECT{0, H - (cl.bottom - bottomY), w, H}, from, RECT{x0, bottomY, x1, cl.bottom});
  };
  if (cl.left > 0 && H > 0) side(leftMask, 0, cl.left, LT.y, LB.y);
  if (mw - cl.right > 0 && H > 0) side(rightMask, cl.right, mw, RT.y, RB.y);

  // A top or bottom piece: its middle columns tiled from the new left
  // corner and cut at the new right one, then its two fixed ends.
  auto band = [&](TBitmap* part, int y0, int y1, int leftX, int rightX, int newLeftX, int newRightX) {
    const int h = y1 - y0;
    SizeBitmap(part, newWidth, h);
    TCanvas* to = part->Canvas();
    if (rightX != leftX) TileSkinPiece(to, from, RECT{leftX, y0, rightX, y1}, true, newLeftX, newRightX, 0);
    // The left end keeps its old width leftX, while the tiles begin at newLeftX; the two meet
    // without gap or overlap when these are equal.
    Copy(to, RECT{0, 0, leftX, h}, from, RECT{0, y0, leftX, y1});
    Copy(to, RECT{newRightX, 0, newWidth, h}, from, RECT{rightX, y0, mw, y1});
  };
  if (newWidth > 0 && cl.top > 0) band(topMask, 0, cl.top, LT.x, RT.x, nLT.x, nRT.x);
  if (newWidth >= 1 && mh - cl.bottom >= 1) band(bottomMask, cl.bottom, mh, LB.x, RB.x, nLB.x, nRB.x);
}

// ---- Regions ----------------------------------------------------------------------

KELNOR_IMPLEMENT(TFBitmap, TObject)

TFBitmap::TFBitmap(HBITMAP bitmap) {
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  Width = bm.bmWidth;
  Height = bm.bmHeight;
  // Rows of a 24-bit DIB are padded to a multiple of 4 bytes, and for 3 bytes per pixel the
  // padding equals Width % 4. A width of 5 gives 15 + 1 = 16 bytes, a width of 6 gives 18 + 2 =
  // 20.
  Gap = Width % 4;
  RowInc = Width * 3 + Gap;
  Size = RowInc * Height;
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Width;
  // A negative height makes the DIB top-down, so Pixels[0] is the top row and a row index can
  // serve as a y coordinate.
  Info.bmiHeader.biHeight = -Height;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 24;
  Info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  // Bits points into memory owned by Handle, so it and the addresses in Pixels are valid only
  // while this object lives. The bitmap passed in is only read and stays with the caller.
  Handle = CreateDIBSection(screen, &Info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
  if (Handle && Height > 0)
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(Height), Bits, &Info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  Pixels.resize(static_cast<size_t>(std::max(Height, 0)));
  // Without Bits the table keeps its null entries. The cast does the row offset in pointer-sized
  // arithmetic.
  for (int y = 0; y < Height && Bits; ++y) Pixels[y] = Bits + static_cast<ptrdiff_t>(y) * RowInc;
  DC = CreateCompatibleDC(nullptr);
  if (Handle) old_ = SelectObject(DC, Handle);
}

TFBitmap::~TFBitmap() {
  // A bitmap cannot be deleted while selected into a DC, so the old one is put back first.
  if (old_) SelectObject(DC, old_);
  if (DC) DeleteDC(DC);
  if (Handle) DeleteObject(Handle);
}

std::vector<uint8_t> MaskToRegionData(TBitmap* mask, int x, int y) {
  std::vector<uint8_t> data;
  if (!mask || mask->Empty()) return data;
  TFBitmap fb(mask->Handle());
  if (!fb.Bits) return data;
  // A growable list: a mask may have any number of runs.
  std::vector<RECT> runs;
  for (int row = 0; row < fb.Height; ++row) {
    const uint8_t* p = fb.Pixels[row];
    int c = 0;
    // Each pass skips non-black pixels, then collects a black run. A row white, white, black,
    // black, black, white gives c1 = 2 and c = 5, hence a rectangle from 2 to 5 with an exclusive
    // right edge. Only pixels with all three bytes 0 count as black.
    while (c < fb.Width) {
      while (c < fb.Width && (p[c * 3] | p[c * 3 + 1] | p[c * 3 + 2]) != 0) ++c;
      const int c1 = c;
      while (c < fb.Width && (p[c * 3] | p[c * 3 + 1] | p[c * 3 + 2]) == 0) ++c;
      // After trailing white pixels both positions equal the width, and no empty rectangle is
      // stored.
      if (c > c1) runs.push_back(RECT{c1 + x, row + y, c + x, row + y + 1});
    }
  }
  // A mask with no black pixel still yields a header with a count of 0, unlike an empty mask,
  // which yields no data at all.
  data.assign(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT), 0);
  RGNDATAHEADER header{};
  header.dwSize = sizeof(RGNDATAHEADER);
  header.iType = RDH_RECTANGLES;
  header.nCount = static_cast<DWORD>(runs.size());
  header.nRgnSize = 0;
  // The bound is the whole mask, which contains every run though it may be larger than needed.
  header.rcBound = RECT{x, y, x + fb.Width, y + fb.Height};
  std::memcpy(data.data(), &header, sizeof header);
  if (!runs.empty()) std::memcpy(data.data() + sizeof header, runs.data(), runs.size() * sizeof(RECT));
  return data;
}

namespace {
HRGN RegionFromData(const std::vector<uint8_t>& data) {
  if (data.empty()) return nullptr;
  return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
}
}  // namespace

// The region is in the mask's own coordinates and belongs to the caller; an empty mask gives null.
HRGN CreateRegionFromMask(TBitmap* mask) { return RegionFromData(MaskToRegionData(mask, 0, 0)); }

HRGN CreateSkinFormRegion(const POINT& LT, const POINT& RT, const POINT& LB, const POINT& RB, const RECT& cl,
                          const POINT& nLT, const POINT& nRT, const POINT& nLB, const POINT& nRB, const RECT& ncl,
                          TBitmap* mask, int newWidth, int newHeight) {
  // Crossed corner points mean the new size is too small for the fixed pieces, so no region is
  // built.
  if (nRT.x < nLT.x || nLB.y < nLT.y) return nullptr;
  if (IsNullRect(ncl)) return nullptr;
  TBitmap top, left, right, bottom;
  CreateSkinMaskParts(LT, RT, LB, RB, cl, nLT, nRT, nLB, nRB, ncl, mask, &top, &left, &right, &bottom, newWidth,
                      newHeight);
  auto part = [](TBitmap& b, int x, int y) -> HRGN {
    if (b.Empty() || b.Width() <= 0 || b.Height() <= 0) return nullptr;
    return RegionFromData(MaskToRegionData(&b, x, y));
  };
  // Offsets move each piece to its place in the window. For ncl = (5, 20, 195, 95) the top stays
  // at 0, the bottom starts at y = 95, both sides start at y = 20 and the right one at x = 195.
  HRGN parts[4] = {part(top, 0, 0), part(bottom, 0, ncl.bottom), part(left, 0, ncl.top),
                   part(right, ncl.right, ncl.top)};
  // The client area is added as a solid rectangle without reading the mask, so black or white
  // pixels there make no difference.
  HRGN result = CreateRectRgn(ncl.left, ncl.top, ncl.right, ncl.bottom);
  for (HRGN r : parts) {
    if (!r) continue;
    // CombineRgn may write to one of its sources, so result accumulates the union. It copies the
    // shape, which is why each piece is deleted here, while result passes to the caller.
    CombineRgn(result, result, r, RGN_OR);
    DeleteObject(r);
  }
  return result;
}

}  // namespace kelnor
