/*
 * Copies, stretches and samples 32-bit bitmaps. StretchTransfer checks and clips its rectangles,
 * hands equal sizes to BlockTransfer and leaves the rest to a resampler, whose Resample picks a
 * nearest, bilinear, block average or kernel loop; finished pixels are then combined with the
 * destination by the draw mode. Single samples take another path: PrepareSampling caches the clip
 * rectangle and any weight table, the GetSample methods read them, and FinalizeSampling drops the
 * table. Kernels supply the weights, and a kernel with an observer reports changes through its
 * resampler to the bitmap. Two registries hold the resampler and kernel classes, so that a kernel
 * can be created by class name.
 */
#include "imaging/Resamplers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/Transformation.h"

namespace kelnor {

namespace {

// Both lists are null until the first registration and again after ResamplersShutdown.
TNamedClassList* gResamplers = nullptr;
TNamedClassList* gKernels = nullptr;

// Right and Bottom are exclusive: on a bitmap 10 pixels wide, Right may be 10 but not 11. An empty
// rectangle passes, so callers that cannot use one must test for it themselves.
bool SrcRectInside(const TRect& r, const TBitmap32* src) {
  return r.Left >= 0 && r.Top >= 0 && r.Right <= src->Width() && r.Bottom <= src->Height() && r.Left <= r.Right &&
         r.Top <= r.Bottom;
}

// Combines one finished pixel into the destination by the draw mode.
inline void CombinePixel(TColor32 c, TColor32& d, TDrawMode op, const TBitmap32* src,
                         const TPixelCombineEvent& callback) {
  // The callback is called without a test, so dmCustom may get here only with a callback set. The
  // public entry points turn dmCustom without one into dmOpaque beforehand.
  switch (op) {
    case dmOpaque: d = c; break;
    case dmBlend: BLEND_MEM_EX[src->CombineMode()](c, d, src->MasterAlpha()); break;
    case dmCustom: callback(c, d, src->MasterAlpha()); break;
    case dmTransparent:
      // The comparison is exact and is made after resampling. A pixel mixed from the outer colour
      // and a neighbour differs from it and is written.
      if (c != src->OuterColor()) d = c;
      break;
  }
}

// Combines a finished row into the destination row by the draw mode.
void CombineRow(const TColor32* s, TColor32* d, int count, TDrawMode op, const TBitmap32* src,
                const TPixelCombineEvent& callback) {
  switch (op) {
    case dmOpaque: MoveLongword(s, d, count); break;
    case dmBlend:
      // BLEND_LINE takes no alpha argument, so it serves just the full master alpha; anything
      // below 255 has to go through BLEND_LINE_EX.
      if (src->MasterAlpha() >= 255)
        BLEND_LINE[src->CombineMode()](s, d, count);
      else
        BLEND_LINE_EX[src->CombineMode()](s, d, count, src->MasterAlpha());
      break;
    case dmCustom:
      for (int i = 0; i < count; ++i) callback(s[i], d[i], src->MasterAlpha());
      break;
    case dmTransparent: {
      // Read once, as it stays the same for the whole row.
      const TColor32 outer = src->OuterColor();
      for (int i = 0; i < count; ++i)
        if (s[i] != outer) d[i] = s[i];
      break;
    }
  }
}

// One source pixel of a cluster. Pos is an absolute source coordinate, and Weight counts in 1/256,
// so it can be negative for kernels with negative lobes.
struct TPointRec {
  int Pos;
  int Weight;
};
using TCluster = std::vector<TPointRec>;
using TMappingTable = std::vector<TCluster>;

// Clips dstClip to the destination and dstRect; false when nothing is left.
bool ClipToDestination(TBitmap32* dst, const TRect& dstRect, TRect& dstClip) {
  // Narrows the caller's rectangle in place. The loops that follow index the destination without
  // further checks, so this has to come before them.
  IntersectRect(dstClip, dstClip, dst->BoundsRect());
  IntersectRect(dstClip, dstClip, dstRect);
  return !IsRectEmpty(dstClip);
}

double Frac(double v) { return v - std::trunc(v); }

// Per destination pixel of the clip span: the source pixels that make it
// and their weights (summing to 256).
TMappingTable BuildMappingTable(int dstLo, int dstHi, int clipLo, int clipHi, int srcLo, int srcHi,
                                TCustomKernel* kernel) {
  TMappingTable result;
  const int clipW = clipHi - clipLo;
  // KernelResample takes the empty table as the sign that there is nothing to draw.
  if (srcHi <= srcLo || clipW <= 0) return result;
  result.resize(clipW);
  const int srcW = srcHi - srcLo;
  const int dstW = dstHi - dstLo;
  // With a single source pixel every tap would be clamped to it anyway, so it gets the full weight
  // and the kernel is not asked.
  if (srcW == 1) {
    for (auto& c : result) c = {{srcLo, 256}};
    return result;
  }
  const double scale = double(dstW) / srcW;
  // The lines below divide by scale, so a zero must not get past this point.
  if (scale == 0) {
    for (auto& c : result) c = {{(srcLo + srcHi) / 2, 256}};
    return result;
  }
  const double w = kernel->GetWidth();
  for (int i = 0; i < clipW; ++i) {
    // Maps pixel centres onto pixel centres. Enlarging 4 pixels to 8 gives scale 2: destination
    // pixel 0 lies at 0.5 / 2 - 0.5 = -0.25 and pixel 1 at 0.25 in source coordinates.
    const double center = (i + clipLo - dstLo + 0.5) / scale + srcLo - 0.5;
    TCluster& cluster = result[i];
    int sum = 0;
    // When reducing, the kernel is widened so that it covers all source pixels that fall into one
    // destination pixel. At scale 0.5 a width of 1 becomes a reach of 2.
    const double reach = scale >= 1 ? w : w / scale;
    const int lo = int(std::floor(center - reach)), hi = int(std::ceil(center + reach));
    for (int tap = lo; tap <= hi; ++tap) {
      int weight;
      // The widened kernel covers more taps, so each weight is multiplied by scale to keep the sum
      // near 256.
      if (scale >= 1)
        weight = RoundHalfEven(kernel->Filter(float(center - tap)) * 256.0);
      else
        weight = RoundHalfEven(scale * kernel->Filter(float((center - tap) * scale)) * 256.0);
      if (weight == 0) continue;
      // Taps beyond the edge are moved onto the edge pixel, so a position can occur more than once
      // in a cluster. For a linear kernel at centre -0.25, tap -1 gives 64 and tap 0 gives 192,
      // both for pixel 0.
      cluster.push_back({Constrain(tap, srcLo, srcHi - 1), weight});
      sum += weight;
    }
    // If all weights round to zero, the nearest pixel at or below the centre is taken whole. This
    // keeps every cluster non-empty, which the search for minX and maxX relies on.
    if (cluster.empty()) {
      cluster.push_back({Constrain(int(std::floor(center)), srcLo, srcHi - 1), 256});
    } else {
      // Rounding, or the kernel itself, can leave the sum off 256, which would lighten or darken
      // flat areas. The middle entry takes the difference: a sum of 255 adds 1 to it.
      cluster[(cluster.size() - 1) / 2].Weight += 256 - sum;
    }
  }
  return result;
}

inline uint8_t Channel(int64_t sum, bool rangeCheck) {
  // The sum carries two weights of 1/256 each, hence 16 fraction bits: a flat channel of 200
  // arrives as 200 * 65536 and leaves as 200.
  const int64_t v = sum >> 16;
  // Kernels with negative lobes can overshoot, so -5 must become 0 and 300 must become 255.
  // Without the check just the low eight bits are kept, which is right for a result already within
  // 0 to 255.
  if (rangeCheck) return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  return static_cast<uint8_t>(v & 0xFF);
}

// The separable kernel resample of srcRect into dstRect within dstClip.
void KernelResample(TBitmap32* dst, const TRect& dstRect, const TRect& dstClip, TBitmap32* src,
                    const TRect& srcRect, TCustomKernel* kernel, TDrawMode op, const TPixelCombineEvent& callback) {
  // A blend with master alpha 0 would change nothing, so the tables are not built at all.
  if (op == dmBlend && src->MasterAlpha() == 0) return;
  const TMappingTable horz =
      BuildMappingTable(dstRect.Left, dstRect.Right, dstClip.Left, dstClip.Right, srcRect.Left, srcRect.Right, kernel);
  const TMappingTable vert =
      BuildMappingTable(dstRect.Top, dstRect.Bottom, dstClip.Top, dstClip.Bottom, srcRect.Top, srcRect.Bottom, kernel);
  if (horz.empty() || vert.empty()) return;
  // Finds the span of source columns that the horizontal clusters use, so that the vertical pass
  // sums no others.
  int minX = INT32_MAX, maxX = INT32_MIN;
  for (const auto& c : horz)
    for (const auto& p : c) {
      minX = std::min(minX, p.Pos);
      maxX = std::max(maxX, p.Pos);
    }
  // Asked once per call, as the answer is needed for each channel of each pixel.
  const bool rangeCheck = kernel->RangeCheck();
  struct Sums {
    int64_t A, R, G, B;
  };
  // Holds one vertically weighted sum per source column. It is overwritten for each destination
  // row, and index 0 stands for column minX.
  std::vector<Sums> buffer(maxX - minX + 1);
  for (int j = 0; j < dstClip.Height(); ++j) {
    const TCluster& vc = vert[j];
    // The vertical pass comes first and keeps its sums unshifted. Rounding is thus left to
    // Channel, after both passes, and each column is summed once however many destination pixels
    // share it.
    for (int x = minX; x <= maxX; ++x) {
      Sums s{0, 0, 0, 0};
      for (const auto& t : vc) {
        const TColor32 c = src->GetPixel(x, t.Pos);
        // Alpha is weighted like a colour channel and does not influence the weight of the other
        // three.
        s.A += int64_t(t.Weight) * (c >> 24);
        s.R += int64_t(t.Weight) * ((c >> 16) & 0xFF);
        s.G += int64_t(t.Weight) * ((c >> 8) & 0xFF);
        s.B += int64_t(t.Weight) * (c & 0xFF);
      }
      buffer[x - minX] = s;
    }
    // Points at the left edge of the clip, so d[i] and horz[i] both count from dstClip.Left.
    TColor32* d = dst->PixelAddress(dstClip.Left, dstClip.Top + j);
    for (int i = 0; i < dstClip.Width(); ++i) {
      Sums s{0, 0, 0, 0};
      for (const auto& t : horz[i]) {
        const Sums& b = buffer[t.Pos - minX];
        s.A += t.Weight * b.A;
        s.R += t.Weight * b.R;
        s.G += t.Weight * b.G;
        s.B += t.Weight * b.B;
      }
      const TColor32 c = (TColor32(Channel(s.A, rangeCheck)) << 24) | (TColor32(Channel(s.R, rangeCheck)) << 16) |
                         (TColor32(Channel(s.G, rangeCheck)) << 8) | Channel(s.B, rangeCheck);
      CombinePixel(c, d[i], op, src, callback);
    }
  }
  EndMMX();
}

// Weight is the share of the pixel at Pos, from 0 to 256; its right or lower neighbour gets the
// remainder.
struct TBilinearEntry {
  int Pos;
  int Weight;
};

// Positions and left/top weights for one axis of the bilinear stretch.
std::vector<TBilinearEntry> BuildBilinearMap(int dstLo, int dstHi, int clipLo, int clipHi, int srcLo, int srcHi,
                                             int srcSize) {
  const int n = clipHi - clipLo;
  std::vector<TBilinearEntry> map(std::max(n, 0));
  // Source pixels per destination pixel, the inverse of the scale used in BuildMappingTable.
  const double ratio = double(srcHi - srcLo) / double(dstHi - dstLo);
  for (int i = 0; i < n; ++i) {
    // Centres are mapped onto centres. The first pixels of an enlargement can fall before source
    // pixel 0, such as -0.25, and are then moved to 0.
    double p = ratio * (i + clipLo - dstLo + 0.5) + srcLo - 0.5;
    if (p < 0) p = 0;
    if (p > srcSize - 1) p = srcSize - 1;
    int pos = int(std::floor(p));
    // The nearer pixel weighs more: p = 3.25 gives position 3 with 256 - 64 = 192, which leaves 64
    // for pixel 4.
    int w = 256 - RoundHalfEven(Frac(p) * 256.0);
    // On the last source pixel the block moves back by one and its weight drops to 0, so the
    // result is still that last pixel. With srcHi 4, p = 3.25 gives position 2 and weight 0, which
    // selects pixel 3. This needs at least two source pixels per axis, which both callers check.
    if (pos + 1 >= srcHi) {
      // Keep every 2 x 2 block inside the source.
      pos = srcHi - 2;
      w = 0;
    }
    map[i] = {pos, w};
  }
  return map;
}

void BilinearStretch(TBitmap32* dst, const TRect& dstRect, const TRect& dstClip, TBitmap32* src,
                     const TRect& srcRect, TDrawMode op, const TPixelCombineEvent& callback) {
  const auto cols = BuildBilinearMap(dstRect.Left, dstRect.Right, dstClip.Left, dstClip.Right, srcRect.Left,
                                     srcRect.Right, src->Width());
  const auto rows = BuildBilinearMap(dstRect.Top, dstRect.Bottom, dstClip.Top, dstClip.Bottom, srcRect.Top,
                                     srcRect.Bottom, src->Height());
  // Rows are taken to follow each other without padding, so adding the width to an address reaches
  // the pixel below.
  const int sw = src->Width();
  for (size_t j = 0; j < rows.size(); ++j) {
    // The maps hold weights up to 256, while the weights passed to Interpolator are capped at 255,
    // the largest value of a byte.
    const uint32_t wy = std::min(rows[j].Weight, 255);
    TColor32* d = dst->PixelAddress(dstClip.Left, dstClip.Top + int(j));
    for (size_t i = 0; i < cols.size(); ++i) {
      const TColor32* p1 = src->PixelAddress(cols[i].Pos, rows[j].Pos);
      const TColor32 c = Interpolator(std::min(cols[i].Weight, 255), wy, p1, p1 + sw);
      CombinePixel(c, d[i], op, src, callback);
    }
  }
  EndMMX();
}

// Reduction in both directions: each destination pixel is the plain
// average of the source block that maps onto it.
void DraftReduce(TBitmap32* dst, const TRect& dstRect, const TRect& dstClip, TBitmap32* src, const TRect& srcRect,
                 TDrawMode op, const TPixelCombineEvent& callback) {
  const int srcW = srcRect.Width(), srcH = srcRect.Height();
  const int dstW = dstRect.Width(), dstH = dstRect.Height();
  // Steps in 16.16 fixed point, held in 64 bits because a wide source would overflow 32. Reducing
  // 10 pixels to 4 gives 2.5, so the blocks start at 0, 2, 5 and 7 and are 2, 3, 2 and 3 pixels
  // wide.
  const int64_t stepX = (int64_t(srcW) << 16) / dstW;
  const int64_t stepY = (int64_t(srcH) << 16) / dstH;
  // The stride is in bytes, unlike the pixel step used in BilinearStretch.
  const int rowStride = src->Width() * int(sizeof(TColor32));
  for (int j = dstClip.Top; j < dstClip.Bottom; ++j) {
    // Each row is calculated from its distance to dstRect.Top, not to the clip, so a partial
    // repaint uses the same blocks as a full one.
    const int64_t fy0 = stepY * (j - dstRect.Top);
    int y0 = srcRect.Top + int(fy0 >> 16);
    int y1 = srcRect.Top + int((fy0 + stepY) >> 16);
    if (y1 > srcRect.Bottom) y1 = srcRect.Bottom;
    // A block keeps at least one row, and below one column, so that the average is not taken over
    // zero pixels.
    if (y1 <= y0) y1 = y0 + 1;
    TColor32* d = dst->PixelAddress(dstClip.Left, j);
    for (int i = dstClip.Left; i < dstClip.Right; ++i) {
      const int64_t fx0 = stepX * (i - dstRect.Left);
      int x0 = srcRect.Left + int(fx0 >> 16);
      int x1 = srcRect.Left + int((fx0 + stepX) >> 16);
      if (x1 > srcRect.Right) x1 = srcRect.Right;
      if (x1 <= x0) x1 = x0 + 1;
      const TColor32 c = BlockAverage(x1 - x0, y1 - y0, src->PixelAddress(x0, y0), rowStride);
      CombinePixel(c, d[i - dstClip.Left], op, src, callback);
    }
  }
  EndMMX();
}

}  // namespace

// ---- Transfers ---------------------------------------------------------------------------

void BlockTransfer(TBitmap32* dst, int dstX, int dstY, const TRect& dstClip, TBitmap32* src, int srcX, int srcY,
                   TDrawMode combineOp, TPixelCombineEvent combineCallBack) {
  if (!dst) throw EBitmapException("Destination bitmap is nil");
  if (!src) throw EBitmapException("Source bitmap is nil");
  if (dst->Empty() || src->Empty()) return;
  if (combineOp == dmBlend && src->MasterAlpha() == 0) return;
  // Without a callback the pixels are copied as they are, instead of calling an empty event.
  if (combineOp == dmCustom && !combineCallBack) combineOp = dmOpaque;
  // Keep the block inside both bitmaps whatever the caller passed.
  int w = dstClip.Width(), h = dstClip.Height();
  // A negative start shortens the block and shifts the other side by the same amount. With srcX =
  // -3, dstX = 5 and w = 10, the copy starts at source 0 and destination 8 and is 7 wide. The
  // later destination step can only raise srcX, so it does not undo this one.
  if (srcX < 0) { w += srcX; dstX -= srcX; srcX = 0; }
  if (srcY < 0) { h += srcY; dstY -= srcY; srcY = 0; }
  if (dstX < 0) { w += dstX; srcX -= dstX; dstX = 0; }
  if (dstY < 0) { h += dstY; srcY -= dstY; dstY = 0; }
  // Cuts the block at the right edge of whichever bitmap ends first. The result can be zero or
  // negative, which the next test catches.
  w = std::min({w, src->Width() - srcX, dst->Width() - dstX});
  h = std::min({h, src->Height() - srcY, dst->Height() - dstY});
  if (w <= 0 || h <= 0) return;
  for (int y = 0; y < h; ++y)
    CombineRow(src->PixelAddress(srcX, srcY + y), dst->PixelAddress(dstX, dstY + y), w, combineOp, src,
               combineCallBack);
  EndMMX();
}

void StretchTransfer(TBitmap32* dst, const TRect& dstRect, TRect dstClip, TBitmap32* src, const TRect& srcRect,
                     TCustomResampler* resampler, TDrawMode combineOp, TPixelCombineEvent combineCallBack) {
  if (!dst) throw EBitmapException("Destination bitmap is nil");
  if (!src) throw EBitmapException("Source bitmap is nil");
  // These cases count as nothing to do and come before the rectangle check. An empty source
  // rectangle therefore returns quietly, even if it lies outside the bitmap, and no change is
  // reported.
  if (src->Empty() || dst->Empty() || (combineOp == dmBlend && src->MasterAlpha() == 0) || IsRectEmpty(srcRect))
    return;
  if (!SrcRectInside(srcRect, src)) throw ESrcInvalidException("Source rectangle is invalid");
  // In measuring mode no pixel is touched, but the changed area is still reported below.
  if (!dst->MeasuringMode()) {
    IntersectRect(dstClip, dstClip, dst->BoundsRect());
    IntersectRect(dstClip, dstClip, dstRect);
    if (IsRectEmpty(dstClip)) return;
    if (combineOp == dmCustom && !combineCallBack) combineOp = dmOpaque;
    // Equal sizes need no resampling. The source start moves along with the clip: with
    // dstRect.Left 10, dstClip.Left 15 and srcRect.Left 2, copying begins at source column 7.
    if (srcRect.Width() == dstRect.Width() && srcRect.Height() == dstRect.Height()) {
      BlockTransfer(dst, dstClip.Left, dstClip.Top, dstClip, src, srcRect.Left + dstClip.Left - dstRect.Left,
                    srcRect.Top + dstClip.Top - dstRect.Top, combineOp, combineCallBack);
    } else {
      // Null means that the source bitmap's own resampler decides the quality.
      if (!resampler) resampler = src->Resampler();
      resampler->Resample(dst, dstRect, dstClip, src, srcRect, combineOp, combineCallBack);
    }
    EndMMX();
  }
  // Reports the full destination rectangle, not the clipped one.
  dst->ChangedArea(dstRect, AREAINFO_RECT);
}

// ---- TIntegerMap --------------------------------------------------------------------------

KELNOR_IMPLEMENT(ENestedException, Exception)

KELNOR_IMPLEMENT(TIntegerMap, TCustomMap)

TIntegerMap::~TIntegerMap() = default;

// The map is filled with zeros at the new size, and earlier values are not carried over. Fill it
// after setting the dimensions.
void TIntegerMap::ChangeSize(int& width, int& height, int newWidth, int newHeight) {
  bits_.assign(size_t(newWidth) * size_t(newHeight), 0);
  TCustomMap::ChangeSize(width, height, newWidth, newHeight);
}

// ---- Kernels -------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomKernel, TPersistent)
KELNOR_IMPLEMENT(TBoxKernel, TCustomKernel)
KELNOR_IMPLEMENT(TLinearKernel, TCustomKernel)
KELNOR_IMPLEMENT(TCosineKernel, TCustomKernel)
KELNOR_IMPLEMENT(TSplineKernel, TCustomKernel)
KELNOR_IMPLEMENT(TMitchellKernel, TCustomKernel)
KELNOR_IMPLEMENT(TCubicKernel, TCustomKernel)
KELNOR_IMPLEMENT(THermiteKernel, TCustomKernel)
KELNOR_IMPLEMENT(TWindowedSincKernel, TCustomKernel)
KELNOR_IMPLEMENT(TLanczosKernel, TWindowedSincKernel)
KELNOR_IMPLEMENT(TGaussianKernel, TWindowedSincKernel)
KELNOR_IMPLEMENT(TBlackmanKernel, TWindowedSincKernel)
KELNOR_IMPLEMENT(THannKernel, TWindowedSincKernel)
KELNOR_IMPLEMENT(THammingKernel, TWindowedSincKernel)
KELNOR_IMPLEMENT(TSinshKernel, TCustomKernel)

namespace {
constexpr double Pi = std::numbers::pi;

double Sinc(double x) {
  // The quotient is 0 / 0 here, while its limit is 1.
  if (x == 0) return 1;
  return std::sin(Pi * x) / (Pi * x);
}

// A float property of the generic copy.
TPublishedProperty FloatProp(const char* name, std::function<float()> get, std::function<void(float)> set) {
  // Floats travel as doubles. The setter ignores a value of another type, so a mismatch leaves the
  // property as it was.
  return {name, [get] { return TPropValue(double(get())); },
          [set](const TPropValue& v) {
            if (auto* d = std::get_if<double>(&v)) set(float(*d));
          }};
}
}  // namespace

// In TKernelResampler the observer is the resampler, which passes the change on to its bitmap. A
// kernel without an observer, such as the one inside TLinearResampler, changes silently.
void TCustomKernel::Changed() {
  if (observer_) observer_->Changed();
}

// Kernels of different classes may be assigned to each other, since the test asks just for the
// common base. Any other target goes to the inherited method.
void TCustomKernel::AssignTo(TPersistent* dest) {
  if (dynamic_cast<TCustomKernel*>(dest))
    SmartAssign(this, dest);
  else
    TPersistent::AssignTo(dest);
}

// Both ends are inclusive, so a point exactly between two pixels counts both. At centre 0.5 the
// weights are 256 and 256, and the correction of -256 in BuildMappingTable leaves the second pixel
// alone.
float TBoxKernel::Filter(float value) { return (value >= -0.5f && value <= 0.5f) ? 1.0f : 0.0f; }

// A tent: 1 at the centre, falling in a straight line to 0 at distance 1. Two neighbouring pixels
// thus share the weight, for example 0.75 and 0.25.
float TLinearKernel::Filter(float value) {
  if (value > -1 && value < 1) return 1 - std::fabs(value);
  return 0;
}

// Like the linear tent but with a rounded course: 1 at 0, 0.5 at 0.5 and 0 at 1.
float TCosineKernel::Filter(float value) {
  if (std::fabs(value) < 1) return float((std::cos(Pi * value) + 1) / 2);
  return 0;
}

// The cubic B-spline. It gives 2/3 at the centre and 1/6 at distance 1, which sum to 1 over three
// pixels, so it softens the image even where a sample falls exactly on a pixel. It has no negative
// part.
float TSplineKernel::Filter(float value) {
  const double t = std::fabs(value);
  if (t < 1) return float(2.0 / 3.0 - t * t + t * t * t / 2);
  if (t < 2) return float((2 - t) * (2 - t) * (2 - t) / 6);
  return 0;
}

// The cubic of Mitchell and Netravali with both parameters at 1/3. It gives 8/9 at the centre and
// 1/18 at distance 1, and turns slightly negative between 1 and 2, so results can overshoot.
float TMitchellKernel::Filter(float value) {
  const double t = std::fabs(value);
  const double t2 = t * t, t3 = t2 * t;
  if (t < 1) return float((7 * t3 - 12 * t2 + 16.0 / 3.0) / 6);
  if (t < 2) return float((-7.0 / 3.0 * t3 + 12 * t2 - 20 * t + 32.0 / 3.0) / 6);
  return 0;
}

// Cubic convolution with a free coefficient. It is 1 at the centre and 0 at distances 1 and 2
// whatever the coefficient. A negative coefficient gives a negative lobe between them: -0.5 yields
// -0.0625 at distance 1.5, which sharpens edges.
float TCubicKernel::Filter(float value) {
  const double a = coeff_;
  const double t = std::fabs(value);
  const double t2 = t * t, t3 = t2 * t;
  if (t < 1) return float((a + 2) * t3 - (a + 3) * t2 + 1);
  if (t < 2) return float(a * (t3 - 5 * t2 + 8 * t - 4));
  return 0;
}

void TCubicKernel::SetCoeff(float v) {
  // Reports real changes alone, so that setting the same value again does not trigger a needless
  // update.
  if (coeff_ != v) {
    coeff_ = v;
    Changed();
  }
}

void TCubicKernel::GetPublishedProperties(TPublishedProperties& props) {
  // The value is set through SetCoeff, so a copied property is reported like any other change.
  props.push_back(FloatProp("Coeff", [this] { return coeff_; }, [this](float v) { SetCoeff(v); }));
}

// Four cubic pieces, chosen by the whole part of the value, with t as the position inside the
// piece. With bias and tension 0, both -0.5 and 0.5 give 0.5625. A bias other than 0 makes the
// curve lopsided, so the sign of the argument matters, unlike in the kernels that start with an
// absolute value.
float THermiteKernel::Filter(float value) {
  const double z = std::floor(value);
  const double t = value - z;
  const double t2 = t * t, t3 = t2 * t;
  const double a1 = t3 - 2 * t2 + t;
  const double b1 = t3 - t2;
  const double c0 = 3 * t2 - 2 * t3;
  // The two tangent weights. Tension 1 makes both 0 and leaves just the smooth step c0; bias moves
  // weight from one to the other.
  const double T1 = (1 + bias_) * (1 - tension_) / 2;
  const double T2 = (1 - bias_) * (1 - tension_) / 2;
  switch (int(z)) {
    case -2: return float(T2 * b1);
    case -1: return float(c0 + T2 * a1 + (T1 - T2) * b1);
    case 0: return float((1 - c0) + (T1 - T2) * a1 - T1 * b1);
    case 1: return float(-T1 * a1);
    default: return 0;
  }
}

void THermiteKernel::SetBias(float v) {
  if (bias_ != v) {
    bias_ = v;
    Changed();
  }
}

void THermiteKernel::SetTension(float v) {
  if (tension_ != v) {
    tension_ = v;
    Changed();
  }
}

void THermiteKernel::GetPublishedProperties(TPublishedProperties& props) {
  props.push_back(FloatProp("Bias", [this] { return bias_; }, [this](float v) { SetBias(v); }));
  props.push_back(FloatProp("Tension", [this] { return tension_; }, [this](float v) { SetTension(v); }));
}

// The ideal but endless sinc is multiplied by a window that the subclass supplies. Window receives
// a distance from 0 up to but not including width_, so subclasses need no test for the sign or the
// end.
float TWindowedSincKernel::Filter(float value) {
  const float t = std::fabs(value);
  if (t >= width_) return 0;
  return float(Sinc(t) * Window(t));
}

void TWindowedSincKernel::SetWidth(float v) {
  // The cap comes before the comparison: asking for 9 when the width is already 4 reports no
  // change.
  if (v > 4) v = 4;
  if (width_ != v) {
    width_ = v;
    Changed();
  }
}

void TWindowedSincKernel::GetPublishedProperties(TPublishedProperties& props) {
  props.push_back(FloatProp("Width", [this] { return width_; }, [this](float v) { SetWidth(v); }));
}

// The window is itself a sinc, stretched to be 1 at the centre and 0 at width_.
float TLanczosKernel::Window(float value) { return float(Sinc(value / width_)); }

// Halves where the squared distance equals sigma: with sigma 1 the window is 0.5 at distance 1. A
// larger sigma makes it wider.
float TGaussianKernel::Window(float value) { return float(std::pow(2.0, -double(value) * value / sigma_)); }

void TGaussianKernel::SetSigma(float v) {
  // Sigma is a divisor, so zero is refused; a negative value would make the window grow with
  // distance.
  if (v <= 0) return;
  if (sigma_ != v) {
    sigma_ = v;
    Changed();
  }
}

void TGaussianKernel::GetPublishedProperties(TPublishedProperties& props) {
  // The inherited list comes first so that the width stays part of the properties.
  TWindowedSincKernel::GetPublishedProperties(props);
  props.push_back(FloatProp("Sigma", [this] { return sigma_; }, [this](float v) { SetSigma(v); }));
}

// The terms add up to 1 at the centre, and at width_ to 0.42 - 0.5 + 0.08 = 0.
float TBlackmanKernel::Window(float value) {
  return float(0.42 + 0.5 * std::cos(Pi * value / width_) + 0.08 * std::cos(2 * Pi * value / width_));
}

// Falls from 1 at the centre to 0 at width_.
float THannKernel::Window(float value) { return float(0.5 + 0.5 * std::cos(Pi * value / width_)); }

// Ends at 0.54 - 0.46 = 0.08 instead of 0, so the weight drops by a small step at the width.
float THammingKernel::Window(float value) { return float(0.54 + 0.46 * std::cos(Pi * value / width_)); }

// A sinc damped by a hyperbolic sine. At 0 the formula is 0 / 0 with the limit 1. It has no
// cut-off of its own; it just fades with distance, and faster for a larger coefficient.
float TSinshKernel::Filter(float value) {
  if (value == 0) return 1;
  return float(std::sin(Pi * value) * coeff_ / std::sinh(coeff_ * Pi * value));
}

void TSinshKernel::SetWidth(float v) {
  if (width_ != v) {
    width_ = v;
    Changed();
  }
}

void TSinshKernel::SetCoeff(float v) {
  // A zero coefficient would make the quotient 0 / 0 for every value, so it is refused together
  // with negative ones.
  if (v <= 0) return;
  if (coeff_ != v) {
    coeff_ = v;
    Changed();
  }
}

void TSinshKernel::GetPublishedProperties(TPublishedProperties& props) {
  props.push_back(FloatProp("Width", [this] { return width_; }, [this](float v) { SetWidth(v); }));
  props.push_back(FloatProp("Coeff", [this] { return coeff_; }, [this](float v) { SetCoeff(v); }));
}

// ---- TBitmap32Resampler -----------------------------------------------------------------------

KELNOR_IMPLEMENT(TBitmap32Resampler, TCustomResampler)

TBitmap32Resampler::TBitmap32Resampler(TBitmap32* bitmap) {
  transformerType_ = TTransformer::StaticClass();
  Bind(bitmap);
}

// Links both ways: the bitmap also gets this object as its resampler. With null just the pointer
// is stored, and the resampler stays unattached.
void TBitmap32Resampler::Bind(TBitmap32* bitmap) {
  bitmap_ = bitmap;
  if (bitmap) bitmap->SetResampler(this);
}

void TBitmap32Resampler::Changed() {
  if (bitmap_) bitmap_->Changed();
}

// Takes a snapshot that the transparent edge and kernel sampling read. Call it before sampling and
// again after the clip rectangle changes, or samples use the old bounds.
void TBitmap32Resampler::PrepareSampling() {
  if (bitmap_) clipRect_ = bitmap_->ClipRect();
}

TRect TBitmap32Resampler::GetSampleBounds() {
  TRect r = bitmap_ ? bitmap_->ClipRect() : TRect{};
  // The outermost samples fade into transparency one pixel beyond the clip, so the bounds must
  // include that rim.
  if (pixelAccessMode_ == pamTransparentEdge) InflateRect(r, 1, 1);
  return r;
}

void TBitmap32Resampler::SetPixelAccessMode(TPixelAccessMode m) {
  if (pixelAccessMode_ != m) {
    pixelAccessMode_ = m;
    Changed();
  }
}

void TBitmap32Resampler::GetPublishedProperties(TPublishedProperties& props) {
  props.push_back({"PixelAccessMode", [this] { return TPropValue(int64_t(pixelAccessMode_)); },
                   [this](const TPropValue& v) {
                     if (auto* i = std::get_if<int64_t>(&v)) SetPixelAccessMode(TPixelAccessMode(*i));
                   }});
}

void TBitmap32Resampler::AssignTo(TPersistent* dest) {
  if (dynamic_cast<TBitmap32Resampler*>(dest))
    SmartAssign(this, dest);
  else
    TCustomResampler::AssignTo(dest);
}

TBitmap32Resampler* CreateResampler(TClass cls, TBitmap32* bitmap) {
  // Unsuitable classes give null instead of an exception, so callers have to test the result.
  if (!cls || !cls->InheritsFrom(TBitmap32Resampler::StaticClass()) || !cls->CanCreate()) return nullptr;
  TObject* obj = cls->Create(nullptr);
  auto* r = dynamic_cast<TBitmap32Resampler*>(obj);
  if (!r) {
    delete obj;
    return nullptr;
  }
  // The class registry creates the object without a bitmap, so it is attached here afterwards.
  r->Bind(bitmap);
  return r;
}

// ---- TNearestResampler ---------------------------------------------------------------------------

KELNOR_IMPLEMENT(TNearestResampler, TBitmap32Resampler)

TNearestResampler::TNearestResampler(TBitmap32* bitmap) : TBitmap32Resampler(bitmap) {
  // Runs after the base constructor and replaces the general transformer class that it has set.
  transformerType_ = TNearestTransformer::StaticClass();
}

void TNearestResampler::PrepareSampling() { TBitmap32Resampler::PrepareSampling(); }

TColor32 TNearestResampler::GetPixelTransparentEdge(int x, int y) {
  const TRect& c = clipRect_;
  // With an empty rectangle there is no edge pixel to clamp to.
  if (IsRectEmpty(c)) return 0;
  const int cx = Constrain(x, c.Left, c.Right - 1);
  const int cy = Constrain(y, c.Top, c.Bottom - 1);
  const TColor32 p = bitmap_->GetPixel(cx, cy);
  // Outside the clip the edge colour is kept with alpha 0. Blending towards it then fades the
  // alpha without drawing the colour towards black.
  return (cx != x || cy != y) ? (p & 0x00FFFFFF) : p;
}

TColor32 TNearestResampler::ReadPixel(int x, int y) {
  switch (pixelAccessMode_) {
    // No bounds are checked in this mode; the caller must keep the coordinates inside the bitmap.
    case pamUnsafe: return bitmap_->GetPixel(x, y);
    case pamSafe: return bitmap_->GetPixelS(x, y);
    case pamWrap:
      // An empty rectangle has no pixel to wrap to, so the outer colour stands in.
      if (IsRectEmpty(bitmap_->ClipRect())) return bitmap_->OuterColor();
      return bitmap_->GetPixelW(x, y);
    case pamTransparentEdge: return GetPixelTransparentEdge(x, y);
  }
  return 0;
}

TColor32 TNearestResampler::GetSampleInt(int x, int y) { return ReadPixel(x, y); }

TColor32 TNearestResampler::GetSampleFixed(TFixed x, TFixed y) {
  // Rounds to the nearest pixel, with an exact half going down: 0x8000 + 0x7FFF is still below
  // one, while 0x8001 reaches pixel 1. The 64-bit sum keeps large coordinates from overflowing.
  return ReadPixel(int((int64_t(x) + 0x7FFF) >> 16), int((int64_t(y) + 0x7FFF) >> 16));
}

// An exact half goes to the even pixel here: 2.5 gives 2 and 3.5 gives 4, unlike the fixed-point
// version, which rounds halves down.
TColor32 TNearestResampler::GetSampleFloat(float x, float y) { return ReadPixel(RoundHalfEven(x), RoundHalfEven(y)); }

void TNearestResampler::Resample(TBitmap32* dst, const TRect& dstRect, TRect dstClip, TBitmap32* src,
                                 const TRect& srcRect, TDrawMode combineOp, TPixelCombineEvent combineCallBack) {
  IntersectRect(dstClip, dstClip, dst->BoundsRect());
  IntersectRect(dstClip, dstClip, dstRect);
  if (IsRectEmpty(dstClip)) return;
  if (!SrcRectInside(srcRect, src)) throw ESrcInvalidException("Invalid SrcRect");
  const int srcW = srcRect.Width(), srcH = srcRect.Height();
  const int dstW = dstRect.Width(), dstH = dstRect.Height();
  if (srcW == dstW && srcH == dstH) {
    BlockTransfer(dst, dstClip.Left, dstClip.Top, dstClip, src, srcRect.Left + dstClip.Left - dstRect.Left,
                  srcRect.Top + dstClip.Top - dstRect.Top, combineOp, combineCallBack);
    return;
  }
  if (combineOp == dmCustom && !combineCallBack) combineOp = dmOpaque;
  const int cw = dstClip.Width();
  // Source column of each destination column: the source pixel whose area
  // holds the destination pixel's left edge.
  std::vector<int> columns(cw);
  for (int i = 0; i < cw; ++i) {
    // A single destination column shows the middle of the source. Otherwise the division rounds
    // down: 3 source pixels over 6 give 0, 0, 1, 1, 2, 2, and 10 over 4 give 0, 2, 5, 7.
    if (dstW < 2)
      columns[i] = (srcRect.Left + srcRect.Right - 1) / 2;
    else
      columns[i] = int(int64_t(i + dstClip.Left - dstRect.Left) * srcW / dstW) + srcRect.Left;
  }
  // The columns do not decrease from left to right, so testing the first and last covers all
  // between.
  if (columns.front() < srcRect.Left || columns.back() >= srcRect.Right)
    throw EAssertionFailed("Nearest column map leaves the source rectangle");
  auto sourceRow = [&](int dy) {
    if (dstH < 2) return (srcRect.Top + srcRect.Bottom - 1) / 2;
    return int(int64_t(dy - dstRect.Top) * srcH / dstH) + srcRect.Top;
  };
  // No source row has this number, so the first destination row is built from the source.
  int prevRow = INT32_MIN;
  TColor32* prevLine = nullptr;
  std::vector<TColor32> buffer;
  if (combineOp != dmOpaque) buffer.resize(cw);
  for (int dy = dstClip.Top; dy < dstClip.Bottom; ++dy) {
    const int sy = sourceRow(dy);
    if (sy < srcRect.Top || sy >= srcRect.Bottom) throw EAssertionFailed("Nearest row map leaves the source rectangle");
    TColor32* line = dst->PixelAddress(dstClip.Left, dy);
    const TColor32* srcLine = src->ScanLine(sy);
    if (combineOp == dmOpaque) {
      // When enlarging, several destination rows share a source row. In opaque mode the finished
      // row above is an exact copy of what is needed, so it is moved as a block.
      if (sy == prevRow)
        MoveLongword(prevLine, line, cw);
      else
        for (int i = 0; i < cw; ++i) line[i] = srcLine[columns[i]];
    } else {
      // In the other modes the row above already contains mixed destination colours. The unmixed
      // source row is therefore kept in buffer and reused while sy stays the same.
      if (sy != prevRow)
        for (int i = 0; i < cw; ++i) buffer[i] = srcLine[columns[i]];
      CombineRow(buffer.data(), line, cw, combineOp, src, combineCallBack);
    }
    prevRow = sy;
    prevLine = line;
  }
  EndMMX();
}

// ---- TLinearResampler ----------------------------------------------------------------------------

KELNOR_IMPLEMENT(TLinearResampler, TBitmap32Resampler)

TLinearResampler::TLinearResampler(TBitmap32* bitmap) : TBitmap32Resampler(bitmap), linearKernel_(new TLinearKernel) {}

// The kernel is created and owned by the resampler, and TDraftResampler shares it through
// inheritance.
TLinearResampler::~TLinearResampler() { delete linearKernel_; }

TColor32 TLinearResampler::GetPixelTransparentEdge(TFixed x, TFixed y) {
  const TRect& c = clipRect_;
  if (IsRectEmpty(c)) return 0;
  // Reduces 16.16 to 8 fraction bits with rounding. 1.25, or 0x14000, becomes 0x140: pixel 1 and
  // fraction 0x40.
  const int32_t x8 = (x + 0x7F) >> 8, y8 = (y + 0x7F) >> 8;
  const int x0 = x8 >> 8, y0 = y8 >> 8;
  // All four neighbours lie inside the clip, so the ordinary interpolation is enough.
  if (x0 >= c.Left && y0 >= c.Top && x0 < c.Right - 1 && y0 < c.Bottom - 1) return bitmap_->GetPixelX(x8, y8);
  // Samples more than one pixel outside touch no image pixel and are fully transparent. Those
  // within the rim go on to the mixed case below.
  if (x0 < c.Left - 1 || y0 < c.Top - 1 || x0 >= c.Right || y0 >= c.Bottom) return 0;
  auto read = [&](int px, int py) {
    const int cx = Constrain(px, c.Left, c.Right - 1), cy = Constrain(py, c.Top, c.Bottom - 1);
    const TColor32 p = bitmap_->GetPixel(cx, cy);
    return (cx != px || cy != py) ? (p & 0x00FFFFFF) : p;
  };
  // The block is laid out as two rows of two, so block + 2 is the lower row.
  const TColor32 block[4] = {read(x0, y0), read(x0 + 1, y0), read(x0, y0 + 1), read(x0 + 1, y0 + 1)};
  // The XOR turns the fraction into the weight of the left or upper pixel: 0x40, or 64, becomes
  // 191. The weight then passes through the gamma table.
  return Interpolator(GAMMA_TABLE[(x8 & 0xFF) ^ 0xFF], GAMMA_TABLE[(y8 & 0xFF) ^ 0xFF], block, block + 2);
}

TColor32 TLinearResampler::GetSampleFixed(TFixed x, TFixed y) {
  switch (pixelAccessMode_) {
    case pamUnsafe: return bitmap_->GetPixelFixed(x, y);
    case pamSafe: return bitmap_->GetPixelFixedS(x, y);
    case pamWrap:
      if (IsRectEmpty(bitmap_->ClipRect())) return bitmap_->OuterColor();
      return bitmap_->GetPixelXW(x, y);
    case pamTransparentEdge: return GetPixelTransparentEdge(x, y);
  }
  return 0;
}

TColor32 TLinearResampler::GetSampleFloat(float x, float y) {
  // Everything goes through the fixed-point version, so coordinates must fit 16.16, roughly -32768
  // to 32767.
  return GetSampleFixed(RoundHalfEven(double(x) * 65536.0), RoundHalfEven(double(y) * 65536.0));
}

void TLinearResampler::Resample(TBitmap32* dst, const TRect& dstRect, TRect dstClip, TBitmap32* src,
                                const TRect& srcRect, TDrawMode combineOp, TPixelCombineEvent combineCallBack) {
  if (combineOp == dmCustom && !combineCallBack) combineOp = dmOpaque;
  if (!ClipToDestination(dst, dstRect, dstClip)) return;
  if (!SrcRectInside(srcRect, src)) throw ESrcInvalidException("Invalid SrcRect");
  const int srcW = srcRect.Width(), srcH = srcRect.Height();
  const int dstW = dstRect.Width(), dstH = dstRect.Height();
  // Four neighbours are enough when both axes grow. As soon as one axis shrinks, bilinear reading
  // would skip source pixels, so the kernel, which widens for a reduction, does the work. It also
  // serves sources one pixel wide or high, which have no 2 x 2 block.
  if (dstW > srcW && dstH > srcH && srcW > 1 && srcH > 1)
    BilinearStretch(dst, dstRect, dstClip, src, srcRect, combineOp, combineCallBack);
  else
    KernelResample(dst, dstRect, dstClip, src, srcRect, linearKernel_, combineOp, combineCallBack);
}

// ---- TDraftResampler --------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TDraftResampler, TLinearResampler)

TDraftResampler::TDraftResampler(TBitmap32* bitmap) : TLinearResampler(bitmap) {}

void TDraftResampler::Resample(TBitmap32* dst, const TRect& dstRect, TRect dstClip, TBitmap32* src,
                               const TRect& srcRect, TDrawMode combineOp, TPixelCombineEvent combineCallBack) {
  if (combineOp == dmCustom && !combineCallBack) combineOp = dmOpaque;
  if (!ClipToDestination(dst, dstRect, dstClip)) return;
  if (!SrcRectInside(srcRect, src)) throw ESrcInvalidException("Invalid SrcRect");
  const int srcW = srcRect.Width(), srcH = srcRect.Height();
  const int dstW = dstRect.Width(), dstH = dstRect.Height();
  // Block averages are used when neither axis grows. Turning 10 x 10 into 5 x 20 enlarges the
  // height, so it is interpolated instead.
  if (srcW < dstW || srcH < dstH) {
    if (srcW < 2 || srcH < 2)
      KernelResample(dst, dstRect, dstClip, src, srcRect, linearKernel_, combineOp, combineCallBack);
    else
      BilinearStretch(dst, dstRect, dstClip, src, srcRect, combineOp, combineCallBack);
  } else {
    DraftReduce(dst, dstRect, dstClip, src, srcRect, combineOp, combineCallBack);
  }
}

// ---- TKernelResampler ---------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TKernelResampler, TBitmap32Resampler)

TKernelResampler::TKernelResampler(TBitmap32* bitmap) : TBitmap32Resampler(bitmap) {
  kernel_ = new TBoxKernel;
  // Lets a change of a kernel parameter reach the bitmap. SetKernel has to repeat this for each
  // new kernel.
  kernel_->SetObserver(this);
}

TKernelResampler::~TKernelResampler() {
  // The table still exists if sampling was prepared but not finalized.
  delete weightTable_;
  delete kernel_;
}

float TKernelResampler::Width() { return kernel_->GetWidth(); }

// Takes ownership of the new kernel and deletes the old one. Passing the present kernel must
// return early, as it would otherwise be deleted and then used.
void TKernelResampler::SetKernel(TCustomKernel* k) {
  if (!k || k == kernel_) return;
  delete kernel_;
  kernel_ = k;
  kernel_->SetObserver(this);
  Changed();
}

AnsiString TKernelResampler::KernelClassName() const { return kernel_->ClassName(); }

void TKernelResampler::SetKernelClassName(const AnsiString& name) {
  // Naming the class already in use keeps the present kernel with its parameters. An empty or
  // unknown name, or a class that cannot be created, also leaves it in place.
  if (name.empty() || name == KernelClassName()) return;
  TClass cls = gKernels ? gKernels->Find(name) : nullptr;
  if (!cls || !cls->CanCreate()) return;
  TObject* obj = cls->Create(nullptr);
  auto* k = dynamic_cast<TCustomKernel*>(obj);
  if (!k) {
    delete obj;
    return;
  }
  SetKernel(k);
}

void TKernelResampler::SetKernelMode(TKernelMode m) {
  if (kernelMode_ != m) {
    kernelMode_ = m;
    Changed();
  }
}

void TKernelResampler::SetTableSize(int v) {
  // The table code divides by the size minus 1, so the smallest usable size is 2.
  if (v < 2) v = 2;
  if (tableSize_ != v) {
    tableSize_ = v;
    Changed();
  }
}

void TKernelResampler::GetPublishedProperties(TPublishedProperties& props) {
  TBitmap32Resampler::GetPublishedProperties(props);
  props.push_back({"KernelClassName", [this] { return TPropValue(KernelClassName()); },
                   [this](const TPropValue& v) {
                     if (auto* s = std::get_if<std::string>(&v)) SetKernelClassName(*s);
                   }});
  // Published without a setter; the kernel is replaced by class name or through SetKernel.
  props.push_back({"Kernel", [this] { return TPropValue(static_cast<TPersistent*>(kernel_)); }, nullptr});
  props.push_back({"KernelMode", [this] { return TPropValue(int64_t(kernelMode_)); },
                   [this](const TPropValue& v) {
                     if (auto* i = std::get_if<int64_t>(&v)) SetKernelMode(TKernelMode(*i));
                   }});
  props.push_back({"TableSize", [this] { return TPropValue(int64_t(tableSize_)); },
                   [this](const TPropValue& v) {
                     if (auto* i = std::get_if<int64_t>(&v)) SetTableSize(int(*i));
                   }});
}

void TKernelResampler::PrepareSampling() {
  TBitmap32Resampler::PrepareSampling();
  if (bitmap_) outerColor_ = bitmap_->OuterColor();
  // The kernel or table size may have changed since the last run, so an old table is not reused.
  FreeAndNil(weightTable_);
  if (kernelMode_ == kmDynamic) return;
  const int w = int(std::ceil(kernel_->GetWidth()));
  weightTable_ = new TIntegerMap;
  // One column per tap from -w to w, and one row more than tableSize_. Row i stands for the
  // fraction i / (tableSize_ - 1): with size 5, row 4 is 1 and row 5 is 1.25. The extra row lets
  // the interpolating mode read row + 1 without a test.
  weightTable_->SetDimensions(2 * w + 1, tableSize_ + 1);
  for (int i = 0; i <= tableSize_; ++i) {
    int sum = 0;
    for (int j = -w; j <= w; ++j) {
      const int v = RoundHalfEven(kernel_->Filter(float(j + double(i) / (tableSize_ - 1))) * 256.0);
      weightTable_->Value(j + w, i) = v;
      sum += v;
    }
    // The centre tap absorbs the rounding difference, so each row sums to 256.
    weightTable_->Value(w, i) += 256 - sum;
  }
}

void TKernelResampler::FinalizeSampling() {
  // In dynamic mode PrepareSampling has left no table behind.
  if (kernelMode_ != kmDynamic) FreeAndNil(weightTable_);
}

// Fills weights with 2 * w + 1 entries, the tap at the base pixel being at index w. The fraction
// is the distance from the sample up to that pixel, from 0 to 1.
void TKernelResampler::BuildWeights(float frac, std::vector<int>& weights) {
  const int w = int(std::ceil(kernel_->GetWidth()));
  weights.assign(2 * w + 1, 0);
  // Without a table the weights are calculated directly, so a table mode still works before
  // PrepareSampling, just more slowly.
  if (kernelMode_ == kmDynamic || !weightTable_) {
    for (int j = -w; j <= w; ++j) weights[j + w] = RoundHalfEven(kernel_->Filter(j + frac) * 256.0);
  } else if (kernelMode_ == kmTableNearest) {
    // Picks the closest row: with size 11, a fraction of 0.3 uses row 3.
    const int row = Constrain(RoundHalfEven(double(frac) * (tableSize_ - 1)), 0, tableSize_);
    for (int j = 0; j <= 2 * w; ++j) weights[j] = weightTable_->Value(j, row);
  } else {
    // Mixes the two rows around the fraction. With size 5, 0.3 gives f = 1.2, so row 1 counts 80
    // percent and row 2 counts 20 percent.
    const double f = double(frac) * (tableSize_ - 1);
    const int row = Constrain(int(std::floor(f)), 0, tableSize_ - 1);
    const int64_t alpha = RoundHalfEven((f - row) * 65536.0);
    for (int j = 0; j <= 2 * w; ++j) {
      const int64_t a = weightTable_->Value(j, row), b = weightTable_->Value(j, row + 1);
      weights[j] = int((a * (65536 - alpha) + b * alpha + 0x7FFF) / 65536);
    }
  }
  // Each mode rounds tap by tap, so the sum is brought to 256 once more; otherwise flat areas
  // would change in brightness.
  int sum = 0;
  for (int v : weights) sum += v;
  weights[w] += 256 - sum;
}

TColor32 TKernelResampler::GetSampleFloat(float x, float y) {
  // Rounds up so that the fraction passed to BuildWeights is not negative. For x = 2.25 the base
  // pixel is 3 with fraction 0.75, and tap -1 is pixel 2 at distance -0.25.
  const int cx = int(std::ceil(x)), cy = int(std::ceil(y));
  const TRect& c = clipRect_;
  if (pixelAccessMode_ == pamSafe || pixelAccessMode_ == pamTransparentEdge) {
    // Right and Bottom are allowed here because of the rounding up: with Right 10, a sample at 9.4
    // has cx 10 but still draws on pixel 9.
    if (!(c.Left <= cx && cx <= c.Right && c.Top <= cy && cy <= c.Bottom))
      return pixelAccessMode_ == pamSafe ? outerColor_ : 0;
    // An empty clip can pass the inclusive test above, and clamping would then have no valid
    // pixel.
    if (IsRectEmpty(c)) return pixelAccessMode_ == pamSafe ? outerColor_ : 0;
  }
  if (pixelAccessMode_ == pamWrap && IsRectEmpty(c)) return outerColor_;
  std::vector<int> hw, vw;
  BuildWeights(float(cx - double(x)), hw);
  BuildWeights(float(cy - double(y)), vw);
  const int w = int(hw.size() / 2);
  // Fetched once, before the loops that may call it for every tap.
  const TWrapProc wrap = WrapProc(bitmap_->WrapMode());
  int64_t sa = 0, sr = 0, sg = 0, sb = 0;
  for (int i = -w; i <= w; ++i) {
    for (int j = -w; j <= w; ++j) {
      int px = cx + j, py = cy + i;
      TColor32 col;
      switch (pixelAccessMode_) {
        case pamUnsafe: col = bitmap_->GetPixel(px, py); break;
        case pamSafe:
          // Taps outside the clip count as the outer colour, so edges blend into it.
          col = (px >= c.Left && px < c.Right && py >= c.Top && py < c.Bottom) ? bitmap_->GetPixel(px, py)
                                                                                : outerColor_;
          break;
        case pamWrap:
          col = bitmap_->GetPixel(wrap(px, c.Left, c.Right - 1), wrap(py, c.Top, c.Bottom - 1));
          break;
        case pamTransparentEdge:
        default: {
          const int qx = Constrain(px, c.Left, c.Right - 1), qy = Constrain(py, c.Top, c.Bottom - 1);
          col = bitmap_->GetPixel(qx, qy);
          // Same rule as in the nearest resampler: edge colour with alpha 0.
          if (qx != px || qy != py) col &= 0x00FFFFFF;
          break;
        }
      }
      // The two weights sum to 256 each, so all products together make 65536, the factor that
      // Channel shifts away.
      const int64_t weight = int64_t(hw[j + w]) * vw[i + w];
      sa += weight * (col >> 24);
      sr += weight * ((col >> 16) & 0xFF);
      sg += weight * ((col >> 8) & 0xFF);
      sb += weight * (col & 0xFF);
    }
  }
  const bool rc = kernel_->RangeCheck();
  return (TColor32(Channel(sa, rc)) << 24) | (TColor32(Channel(sr, rc)) << 16) | (TColor32(Channel(sg, rc)) << 8) |
         Channel(sb, rc);
}

void TKernelResampler::Resample(TBitmap32* dst, const TRect& dstRect, TRect dstClip, TBitmap32* src,
                                const TRect& srcRect, TDrawMode combineOp, TPixelCombineEvent combineCallBack) {
  if (combineOp == dmCustom && !combineCallBack) combineOp = dmOpaque;
  if (!ClipToDestination(dst, dstRect, dstClip)) return;
  if (!SrcRectInside(srcRect, src)) throw ESrcInvalidException("Invalid SrcRect");
  // The stretch builds its own tables from the kernel. The kernel mode, the weight table and the
  // pixel access mode do not affect it, and it needs no PrepareSampling.
  KernelResample(dst, dstRect, dstClip, src, srcRect, kernel_, combineOp, combineCallBack);
}

// ---- TNestedSampler ----------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TNestedSampler, TCustomSampler)

void TNestedSampler::CheckSampler() const {
  // Each forwarding method calls this first, so a missing inner sampler ends in an exception
  // instead of a null access.
  if (!sampler_) throw ENestedException("Nested sampler is nil");
}

TColor32 TNestedSampler::GetSampleInt(int x, int y) {
  CheckSampler();
  return sampler_->GetSampleInt(x, y);
}

TColor32 TNestedSampler::GetSampleFixed(TFixed x, TFixed y) {
  CheckSampler();
  return sampler_->GetSampleFixed(x, y);
}

TColor32 TNestedSampler::GetSampleFloat(float x, float y) {
  CheckSampler();
  return sampler_->GetSampleFloat(x, y);
}

void TNestedSampler::PrepareSampling() {
  CheckSampler();
  // Preparation has to reach the inner sampler, which may cache state that its GetSample methods
  // need. A subclass that overrides this should still call it.
  sampler_->PrepareSampling();
}

void TNestedSampler::FinalizeSampling() {
  CheckSampler();
  sampler_->FinalizeSampling();
}

bool TNestedSampler::HasBounds() {
  CheckSampler();
  return sampler_->HasBounds();
}

TRect TNestedSampler::GetSampleBounds() {
  CheckSampler();
  return sampler_->GetSampleBounds();
}

void TNestedSampler::GetPublishedProperties(TPublishedProperties& props) {
  // Has no setter, so the inner sampler can be read but not replaced through the property list.
  props.push_back({"Sampler", [this] { return TPropValue(static_cast<TPersistent*>(sampler_)); }, nullptr});
}

void TNestedSampler::AssignTo(TPersistent* dest) {
  if (dynamic_cast<TNestedSampler*>(dest))
    SmartAssign(this, dest);
  else
    TCustomSampler::AssignTo(dest);
}

// ---- Registries ----------------------------------------------------------------------------------------

void RegisterResampler(TClass cls) {
  // The list is created on first use, so registration does not depend on an earlier setup call.
  if (!gResamplers) gResamplers = new TNamedClassList;
  gResamplers->Add(cls);
}

void RegisterKernel(TClass cls) {
  if (!gKernels) gKernels = new TNamedClassList;
  gKernels->Add(cls);
}

// Returns null before the first registration and after shutdown, so callers must test it.
TNamedClassList* ResamplerList() { return gResamplers; }
TNamedClassList* KernelList() { return gKernels; }

void ResamplersStartup() {
  // One existing list is enough to skip the whole registration. Register additional classes after
  // this call, or the standard ones will be missing.
  if (gResamplers || gKernels) return;  // already started
  RegisterResampler(TNearestResampler::StaticClass());
  RegisterResampler(TLinearResampler::StaticClass());
  RegisterResampler(TDraftResampler::StaticClass());
  RegisterResampler(TKernelResampler::StaticClass());
  RegisterKernel(TBoxKernel::StaticClass());
  RegisterKernel(TLinearKernel::StaticClass());
  RegisterKernel(TCosineKernel::StaticClass());
  RegisterKernel(TSplineKernel::StaticClass());
  RegisterKernel(TCubicKernel::StaticClass());
  RegisterKernel(TMitchellKernel::StaticClass());
  RegisterKernel(TLanczosKernel::StaticClass());
  RegisterKernel(TGaussianKernel::StaticClass());
  RegisterKernel(TBlackmanKernel::StaticClass());
  RegisterKernel(THannKernel::StaticClass());
  RegisterKernel(THammingKernel::StaticClass());
  RegisterKernel(TSinshKernel::StaticClass());
  RegisterKernel(THermiteKernel::StaticClass());
}

void ResamplersShutdown() {
  // The pointers go back to null, so that ResamplersStartup can run again and SetKernelClassName
  // finds no stale list.
  FreeAndNil(gResamplers);
  FreeAndNil(gKernels);
}

}  // namespace kelnor
