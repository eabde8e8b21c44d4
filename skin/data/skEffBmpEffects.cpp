// The effect bitmap's morphs and inactive effects, the stack blur and
// alpha from a grey mask.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "skEffBmp.h"

namespace kelnor {

namespace {

// The value is limited before the cast because converting a double outside 0..255 to uint8_t is
// undefined. A blend result of 177.5 becomes 178, and 50.5 becomes 50.
uint8_t ClampChannel(double v) {
  const double r = std::nearbyint(v);  // to nearest, ties to even
  return static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
}

// o * (1 - w) + n * w for the three channels of one pixel.
void BlendPixel(uint8_t* target, const uint8_t* o, const uint8_t* n, double w) {
  // The target may be the same pixel as o or n: a channel is read before it is written, and
  // channels do not depend on each other. Weight 0 gives o and weight 1 gives n.
  for (int c = 0; c < 3; ++c) target[c] = ClampChannel(o[c] * (1.0 - w) + n[c] * w);
}

int RoundInt(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

KELNOR_IMPLEMENT(TskEffectBmp, TObject)

TskEffectBmp::TskEffectBmp(HBITMAP bitmap) {
  // Zeroed so that a bitmap GetObject cannot describe yields a 0 by 0 picture, for which no
  // section is created.
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  width_ = std::max<int>(bm.bmWidth, 0);
  height_ = std::max<int>(std::abs(bm.bmHeight), 0);
  size_ = RowBytes() * height_;
  info_.bmiHeader.biSize = sizeof info_.bmiHeader;
  info_.bmiHeader.biWidth = width_;
  // The negative height makes the section top-down, so the first row in memory is the top row of
  // the picture.
  info_.bmiHeader.biHeight = -height_;
  info_.bmiHeader.biPlanes = 1;
  info_.bmiHeader.biBitCount = 24;
  info_.bmiHeader.biCompression = BI_RGB;
  if (width_ == 0 || height_ == 0) return;
  void* bits = nullptr;
  // The pixel memory belongs to the section and goes with it, so bits_ is not freed separately. On
  // failure bits stays null and the object is left without pixels.
  section_ = CreateDIBSection(nullptr, &info_, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<uint8_t*>(bits);
  if (!bits_) return;
  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  // GetDIBits converts the source to the 24-bit layout described by info_, so the rest of the code
  // handles one format whatever depth the bitmap had.
  GetDIBits(dc, bitmap, 0, height_, bits_, &info_, DIB_RGB_COLORS);
  DeleteDC(dc);
}

TskEffectBmp::~TskEffectBmp() {
  if (section_) DeleteObject(section_);
}

COLORREF TskEffectBmp::Pixel(int x, int y) const {
  // The bytes of a pixel lie in the order blue, green, red. The coordinates are not checked, so
  // the caller must stay inside the picture.
  const uint8_t* p = RowAddress(y) + x * 3;
  return RGB(p[2], p[1], p[0]);
}

void TskEffectBmp::Draw(HDC dc, int x, int y) {
  if (!bits_) return;
  SetDIBitsToDevice(dc, x, y, width_, height_, 0, 0, 0, height_, bits_, &info_, DIB_RGB_COLORS);
}

// ---- Morphs ------------------------------------------------------------------------------

void TskEffectBmp::Morph(TskEffectBmp* bmp, double k) {
  if (!SameSize(bmp) || !bits_) return;
  k = std::clamp(k, 0.0, 1.0);
  std::vector<uint8_t> row(width_ * 3);
  for (int y = 0; y < height_; ++y) {
    const uint8_t* o = RowAddress(y);
    const uint8_t* n = bmp->RowAddress(y);
    for (int x = 0; x < width_; ++x) BlendPixel(&row[x * 3], o + x * 3, n + x * 3, k);
    std::memcpy(RowAddress(y), row.data(), row.size());
  }
}

// The rectangle is in this picture, and x, y is the top left corner of the matching area in bmp.
// Nothing is clipped: both areas must lie inside their pictures.
void TskEffectBmp::MorphRect(TskEffectBmp* bmp, const RECT& rect, double k, int x, int y) {
  if (!bmp || !bits_) return;
  k = std::clamp(k, 0.0, 1.0);
  for (int r = rect.top; r < rect.bottom; ++r) {
    uint8_t* o = RowAddress(r);
    // With rect.top 10 and y 0, row 12 here is blended with row 2 of bmp.
    const uint8_t* n = bmp->RowAddress(y + r - rect.top);
    for (int c = rect.left; c < rect.right; ++c) BlendPixel(o + c * 3, o + c * 3, n + (x + c - rect.left) * 3, k);
  }
}

void TskEffectBmp::MorphGrad(TskEffectBmp* bmp, double k) {
  if (!SameSize(bmp) || !bits_) return;
  if (width_ < height_) {
    // Vertical: new rows in the middle, the old picture returns toward the edges.
    const int a = RoundInt(height_ * k);
    // For height 100 and k 0.2, a is 20 and half is 39. The band is rows 40 to 60, and 39 steps
    // lead from row 60 to row 99, where the old picture has its full weight.
    const int half = (height_ - a - 1) / 2;
    const double step = half == 0 ? 0.0 : 1.0 / half;
    // k is not clamped: keep the band inside the picture.
    const int top = std::clamp(height_ / 2 - a / 2, 0, height_ - 1);
    const int bottom = std::clamp(a / 2 + height_ / 2, -1, height_ - 1);
    for (int y = top; y <= bottom; ++y) std::memcpy(RowAddress(y), bmp->RowAddress(y), width_ * 3);
    // The new pixel is passed first, so here w is the weight of the old picture, the reverse of
    // Morph.
    auto fade = [&](int y, double w) {
      uint8_t* o = RowAddress(y);
      const uint8_t* n = bmp->RowAddress(y);
      for (int x = 0; x < width_; ++x) BlendPixel(o + x * 3, n + x * 3, o + x * 3, w);
    };
    double w = 0;
    for (int y = top; y >= 0; --y, w = std::min(w + step, 1.0)) fade(y, w);
    w = 0;
    // A strongly negative k can leave bottom at -1, which is no row, so the fade starts at row 0
    // then.
    for (int y = std::max(bottom, 0); y < height_; ++y, w = std::min(w + step, 1.0)) fade(y, w);
    return;
  }
  const int a = RoundInt(width_ * k);
  // For width 100 and k 0.2, half is 40 and the band is columns 40 to 60. Column 0 is fully old
  // after 40 steps, while column 99 is reached after 39 and keeps 1/40 of the new picture.
  const int half = (width_ - a) / 2;
  const double step = half == 0 ? 1.0 : 1.0 / half;
  const int left = std::clamp(width_ / 2 - a / 2, 0, width_ - 1);
  const int right = std::clamp(a / 2 + width_ / 2, -1, width_ - 1);
  for (int y = 0; y < height_; ++y) {
    uint8_t* o = RowAddress(y);
    const uint8_t* n = bmp->RowAddress(y);
    for (int x = left; x <= right; ++x) std::memcpy(o + x * 3, n + x * 3, 3);
    double w = 0;
    for (int x = left; x >= 0; --x, w = std::min(w + step, 1.0)) BlendPixel(o + x * 3, n + x * 3, o + x * 3, w);
    w = 0;
    for (int x = std::max(right, 0); x < width_; ++x, w = std::min(w + step, 1.0))
      BlendPixel(o + x * 3, n + x * 3, o + x * 3, w);
  }
}

// The left edge is fully new and the old picture returns toward column a; columns beyond it stay
// untouched. For width 100 and k 0.5, a is 50, column 25 is an even mix and column 50 is old
// again.
void TskEffectBmp::MorphLeftGrad(TskEffectBmp* bmp, double k) {
  if (!SameSize(bmp) || !bits_) return;
  // At least one column of blend even on a picture one pixel wide.
  const int a = std::clamp(RoundInt(width_ * k), 1, std::max(width_ - 1, 1));
  const double step = 1.0 / a;
  const int last = std::min(a, width_ - 1);
  for (int y = 0; y < height_; ++y) {
    uint8_t* o = RowAddress(y);
    const uint8_t* n = bmp->RowAddress(y);
    double w = 0;
    for (int x = 0; x <= last; ++x, w = std::min(w + step, 1.0)) BlendPixel(o + x * 3, n + x * 3, o + x * 3, w);
  }
}

void TskEffectBmp::MorphRightGrad(TskEffectBmp* bmp, double k) {
  if (!SameSize(bmp) || !bits_) return;
  // The mirror of MorphLeftGrad, fading from the right edge down to column b. Limiting b to the
  // last column means that even k 0 replaces that column with the new one.
  const int b = std::clamp(width_ - RoundInt(width_ * k), 0, width_ - 1);
  const double step = width_ - b > 0 ? 1.0 / (width_ - b) : 1.0;
  for (int y = 0; y < height_; ++y) {
    uint8_t* o = RowAddress(y);
    const uint8_t* n = bmp->RowAddress(y);
    double w = 0;
    for (int x = width_ - 1; x >= b; --x, w = std::min(w + step, 1.0)) BlendPixel(o + x * 3, n + x * 3, o + x * 3, w);
  }
}

namespace {
// The slide width: at least one column, at most all but one (all of a
// picture one pixel wide).
int SlideColumns(int width, double k) { return std::clamp(RoundInt(width * k), 1, std::max(width - 1, 1)); }
}  // namespace

void TskEffectBmp::MorphLeftSlide(TskEffectBmp* bmp, double k) {
  if (!SameSize(bmp) || !bits_) return;
  const int a = SlideColumns(width_, k);
  // The new picture slides in over the old one, which does not move. For width 100 and k 0.3,
  // columns 70 to 99 of bmp land in columns 0 to 29.
  for (int y = 0; y < height_; ++y) std::memcpy(RowAddress(y), bmp->RowAddress(y) + (width_ - a) * 3, a * 3);
}

void TskEffectBmp::MorphRightSlide(TskEffectBmp* bmp, double k) {
  if (!SameSize(bmp) || !bits_) return;
  const int a = SlideColumns(width_, k);
  for (int y = 0; y < height_; ++y) std::memcpy(RowAddress(y) + (width_ - a) * 3, bmp->RowAddress(y), a * 3);
}

void TskEffectBmp::MorphPush(TskEffectBmp* bmp, double k) {
  if (!SameSize(bmp) || !bits_) return;
  const int a = std::clamp(RoundInt(width_ * k), 0, width_ - 1);
  for (int y = 0; y < height_; ++y) {
    uint8_t* o = RowAddress(y);
    // The old row must move right before the next line overwrites its start, and the two ranges
    // can overlap, hence memmove. For width 100 and k 0.3, 69 old columns move to column 31, and
    // columns 69 to 99 of bmp fill the 31 freed ones.
    std::memmove(o + (a + 1) * 3, o, (width_ - a - 1) * 3);
    std::memcpy(o, bmp->RowAddress(y) + (width_ - a - 1) * 3, (a + 1) * 3);
  }
}

// ---- Inactive effects -----------------------------------------------------------------

namespace {
// Applies f to the colour bytes of a row and leaves out any padding at its end. Since f sees one
// byte at a time, it cannot mix channels, which is why GrayScale has its own loop.
template <class F>
void EachChannel(TskEffectBmp* b, F f) {
  for (int y = 0; y < b->Height(); ++y) {
    uint8_t* row = b->RowAddress(y);
    for (int i = 0; i < b->Width() * 3; ++i) row[i] = f(row[i]);
  }
}
}  // namespace

void TskEffectBmp::Brightness(double k) {
  k = std::clamp(k, 0.0, 1.0);
  EachChannel(this, [k](uint8_t c) { return ClampChannel(c * (1 - k) + 255 * k); });
}

void TskEffectBmp::Darkness(double k) {
  k = std::clamp(k, 0.0, 1.0);
  EachChannel(this, [k](uint8_t c) { return ClampChannel(c * (1 - k)); });
}

void TskEffectBmp::Invert() {
  EachChannel(this, [](uint8_t c) { return static_cast<uint8_t>(255 - c); });
}

void TskEffectBmp::GrayScale() {
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = RowAddress(y);
    for (int x = 0; x < width_; ++x, p += 3) {
      // The weights add up to 1, so white stays white. Pure green gives 0.59 * 255 = 150.45,
      // stored as 150.
      const uint8_t g = ClampChannel(0.3 * p[2] + 0.59 * p[1] + 0.11 * p[0]);
      p[0] = p[1] = p[2] = g;
    }
  }
}

void TskEffectBmp::AddNoise(int amount) {
  if (amount <= 0) return;
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = RowAddress(y);
    for (int x = 0; x < width_; ++x, p += 3) {
      // One random value serves the three channels, so the noise changes lightness rather than
      // tint until a channel hits a limit. An amount of 20 shifts by -10 to 9, and an amount of 1
      // changes nothing.
      const int r = std::rand() % amount;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::clamp(p[c] + r - amount / 2, 0, 255));
    }
  }
}

void TskEffectBmp::SplitBlur(int amount) {
  if (amount == 0 || !bits_) return;
  // In place, so changed rows and pixels are read again by later ones. The
  // far row (column) folds back from the edge; on a picture one pixel high
  // (wide) that fold would leave the picture, so it is clamped.
  const int n = amount;
  for (int i = 0; i < height_; ++i) {
    // Where no row lies n above, the pixel's own row stands in: with n 3, row 2 uses itself and
    // row 3 uses row 0.
    const int above = i - n < 0 ? i : i - n;
    const int below = std::min(i + n >= height_ ? height_ - i : i + n, height_ - 1);
    for (int j = 0; j < width_; ++j) {
      const int left = j - n < 0 ? j : j - n;
      const int right = std::min(j + n >= width_ ? width_ - j : j + n, width_ - 1);
      const uint8_t* al = RowAddress(above) + left * 3;
      const uint8_t* bl = RowAddress(below) + left * 3;
      const uint8_t* ar = RowAddress(above) + right * 3;
      const uint8_t* br = RowAddress(below) + right * 3;
      uint8_t* p = RowAddress(i) + j * 3;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((al[c] + bl[c] + ar[c] + br[c]) / 4);
    }
  }
}

// ---- Blur and alpha ------------------------------------------------------------------------

void BlurBitmap(TskBitmap* bitmap, int radius) {
  if (radius <= 0 || !bitmap || bitmap->Empty()) return;
  const int w = bitmap->Width(), h = bitmap->Height();
  const int wm = w - 1, hm = h - 1, wh = w * h;
  const int div = radius + radius + 1;
  const int r1 = radius + 1;
  // The window weights rise to radius + 1 at the centre and fall again, and this is their sum:
  // radius 2 gives 1, 2, 3, 2, 1, which is 9.
  const int divsum = r1 * r1;
  // A table replaces the division for each pixel. The largest weighted sum is 255 * divsum, so the
  // index stays in range, but the table grows with the square of the radius.
  std::vector<int> dv(256 * divsum);
  for (int i = 0; i < 256 * divsum; ++i) dv[i] = i / divsum;
  // The horizontal results are kept apart from the bitmap so that the vertical pass can overwrite
  // pixels and still read unchanged input.
  std::vector<int> rr(wh), gg(wh), bb(wh);
  std::vector<int> vmin(std::max(w, h));
  std::vector<int> stack(div * 3);
  uint32_t* pix = bitmap->Bits();

  // Horizontal pass into the three planes.
  for (int y = 0, yi = 0; y < h; ++y) {
    int rin = 0, gin = 0, bin = 0, rout = 0, gout = 0, bout = 0, rsum = 0, gsum = 0, bsum = 0;
    for (int i = -radius; i <= radius; ++i) {
      // Positions outside the row repeat its edge pixel, so the weights keep the same sum at the
      // borders.
      const uint32_t p = pix[y * w + std::clamp(i, 0, wm)];
      int* s = &stack[(i + radius) * 3];
      s[0] = (p >> 16) & 0xFF;
      s[1] = (p >> 8) & 0xFF;
      s[2] = p & 0xFF;
      const int rbs = r1 - std::abs(i);
      rsum += s[0] * rbs;
      gsum += s[1] * rbs;
      bsum += s[2] * rbs;
      // The in sums hold the pixels right of the centre, and the out sums hold the centre and
      // those left of it. Moving the window one step adds the first group once and subtracts the
      // second once, so the cost per pixel does not depend on the radius.
      if (i > 0) {
        rin += s[0], gin += s[1], bin += s[2];
      } else {
        rout += s[0], gout += s[1], bout += s[2];
      }
    }
    int sp = radius;
    for (int x = 0; x < w; ++x, ++yi) {
      rr[yi] = dv[rsum];
      gg[yi] = dv[gsum];
      bb[yi] = dv[bsum];
      // The out sums must be subtracted before the oldest pixel leaves them. For the row 10, 20,
      // 30 with radius 1, the first sum is 50 and out is 20, leaving 30; the entering 30 raises in
      // to 50, and the new sum 80 is 10 + 2 * 20 + 30.
      rsum -= rout, gsum -= gout, bsum -= bout;
      // The stack is a ring with its centre at sp, and this slot is the oldest pixel, radius
      // places before the centre. It is reused for the entering pixel. With radius 2 and sp 2 it
      // is slot 0.
      int* s = &stack[((sp + radius + 1) % div) * 3];
      rout -= s[0], gout -= s[1], bout -= s[2];
      // The column of the entering pixel is the same for every row, so it is worked out during the
      // first one.
      if (y == 0) vmin[x] = std::min(x + radius + 1, wm);
      const uint32_t p = pix[y * w + vmin[x]];
      s[0] = (p >> 16) & 0xFF;
      s[1] = (p >> 8) & 0xFF;
      s[2] = p & 0xFF;
      rin += s[0], gin += s[1], bin += s[2];
      rsum += rin, gsum += gin, bsum += bin;
      // The centre advances, and its new pixel passes from the in sums to the out sums, ready for
      // the next step.
      sp = (sp + 1) % div;
      s = &stack[sp * 3];
      rout += s[0], gout += s[1], bout += s[2];
      rin -= s[0], gin -= s[1], bin -= s[2];
    }
  }
  // Vertical pass over the planes, written back opaque.
  for (int x = 0; x < w; ++x) {
    int rin = 0, gin = 0, bin = 0, rout = 0, gout = 0, bout = 0, rsum = 0, gsum = 0, bsum = 0;
    for (int i = -radius; i <= radius; ++i) {
      const int yi = std::clamp(i, 0, hm) * w + x;
      int* s = &stack[(i + radius) * 3];
      s[0] = rr[yi], s[1] = gg[yi], s[2] = bb[yi];
      const int rbs = r1 - std::abs(i);
      rsum += s[0] * rbs;
      gsum += s[1] * rbs;
      bsum += s[2] * rbs;
      if (i > 0) {
        rin += s[0], gin += s[1], bin += s[2];
      } else {
        rout += s[0], gout += s[1], bout += s[2];
      }
    }
    int sp = radius;
    for (int y = 0; y < h; ++y) {
      // The alpha the bitmap had before is lost, as the horizontal pass did not keep it.
      pix[y * w + x] = 0xFF000000u | (dv[rsum] << 16) | (dv[gsum] << 8) | dv[bsum];
      rsum -= rout, gsum -= gout, bsum -= bout;
      int* s = &stack[((sp + radius + 1) % div) * 3];
      rout -= s[0], gout -= s[1], bout -= s[2];
      // The table is refilled during the first column, now with row offsets already multiplied by
      // w instead of column numbers.
      if (x == 0) vmin[y] = std::min(y + r1, hm) * w;
      const int p = x + vmin[y];
      s[0] = rr[p], s[1] = gg[p], s[2] = bb[p];
      rin += s[0], gin += s[1], bin += s[2];
      rsum += rin, gsum += gin, bsum += bin;
      sp = (sp + 1) % div;
      s = &stack[sp * 3];
      rout += s[0], gout += s[1], bout += s[2];
      rin -= s[0], gin -= s[1], bin -= s[2];
    }
  }
}

void AlphaFromGrayBitmap(TskBitmap* bitmap, TskBitmap* mask) {
  if (!bitmap || !mask || bitmap->Empty() || mask->Empty()) return;
  // A mask smaller than the bitmap covers only the overlap.
  const int w = std::min(bitmap->Width(), mask->Width());
  const int h = std::min(bitmap->Height(), mask->Height());
  for (int y = 0; y < h; ++y) {
    uint32_t* p = bitmap->ScanLine(y);
    const uint32_t* m = mask->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      // A plain mean, rounded down: white gives 255, opaque, and black gives 0, fully transparent.
      // The mask's own alpha is ignored.
      const uint32_t grey = (((m[x] >> 16) & 0xFF) + ((m[x] >> 8) & 0xFF) + (m[x] & 0xFF)) / 3;
      // The old alpha is replaced, and the colours are kept as they are, not multiplied by the new
      // alpha.
      p[x] = (p[x] & 0x00FFFFFFu) | (grey << 24);
    }
  }
}

}  // namespace kelnor
