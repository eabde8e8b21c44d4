/*
 * Does pixel arithmetic on 32-bit colours with alpha in the top byte: weighted mixing, blending by
 * alpha, merging that also works out the resulting alpha, per-channel operators, interpolation and
 * block averaging. Callers use function pointers, and the blend, line and interpolation routines
 * themselves reach the mixer through CombineReg, so swapping that one pointer changes them too.
 * The pointers have static initial values and work before BlendStartup, which then picks the mixer
 * by processor. Merging draws on lookup tables built once on first use, while GAMMA_TABLE stays
 * zero until SetGamma fills it.
 */
#include "imaging/Blend.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace kelnor {

namespace {

// Two channels per multiply: red and blue in one word, alpha and green in
// the other, each rounded with 0x800080.
inline TColor32 ScaleChannels(TColor32 c, uint32_t w) {
  // With w up to 255 a channel needs at most 255 * 255 + 128 = 65153, which fits in 16 bits, so
  // blue cannot carry into red.
  const uint32_t rb = (((c & 0x00FF00FF) * w + 0x00800080) >> 8) & 0x00FF00FF;
  // Alpha and green are shifted down before the multiply to leave room for the product. Its high
  // bytes then land where these channels belong, so no shift back is needed.
  const uint32_t ag = ((((c >> 8) & 0x00FF00FF) * w + 0x00800080)) & 0xFF00FF00;
  return rb | ag;
}

TColor32 CombineRegPlain(TColor32 x, TColor32 y, TColor32 w) {
  if (w == 0) return y;
  // Full weight needs its own exit, since (255 * 255 + 128) >> 8 is 254 and x would come back
  // darker. In between, the two halves round separately: mixing 200 with 200 at weight 100 gives
  // 78 + 121 = 199.
  if (w >= 255) return x;
  // Each half stays below 256 per channel, so the sum cannot carry over.
  return ScaleChannels(x, w) + ScaleChannels(y, 255 - w);
}

// The lane form: each channel as y + (x - y) * w / 256 with rounding, as
// the vector units compute it. A flat colour stays exactly flat.
TColor32 CombineRegLanes(TColor32 x, TColor32 y, TColor32 w) {
  if (w == 0) return y;
  if (w >= 255) return x;
  const int iw = static_cast<int>(w);
  TColor32 r = 0;
  for (int s = 0; s < 32; s += 8) {
    const int xc = (x >> s) & 0xFF, yc = (y >> s) & 0xFF;
    // The sum equals yc * (256 - w) + xc * w + 128, so it stays positive even when xc is below yc,
    // and the result stays within 255. For xc 0, yc 255 and w 128 it is 32768, giving 128.
    r |= TColor32((yc * 256 + (xc - yc) * iw + 128) >> 8) << s;
  }
  return r;
}

void CombineMemPlain(TColor32 f, TColor32& b, TColor32 w) { b = CombineReg(f, b, w); }

void CombineLinePlain(const TColor32* src, TColor32* dst, int count, TColor32 w) {
  for (int i = 0; i < count; ++i) dst[i] = CombineReg(src[i], dst[i], w);
}

TColor32 BlendRegPlain(TColor32 f, TColor32 b) {
  const uint32_t fa = f >> 24;
  if (fa == 0) return b;
  if (fa == 255) return f;
  // Alpha is mixed like the colour channels, so an opaque backdrop does not stay opaque: alpha 128
  // over 255 gives about 192. MergeReg sets the alpha again for that reason.
  return CombineReg(f, b, fa);
}

void BlendMemPlain(TColor32 f, TColor32& b) { b = BlendRegPlain(f, b); }

TColor32 BlendRegExPlain(TColor32 f, TColor32 b, TColor32 m) {
  const uint32_t fa = f >> 24;
  if (fa == 0) return b;
  // Adding 1 makes m = 255 leave the alpha unchanged, as 256 * fa >> 8 is fa. With m 127 and fa
  // 128 the weight is 64. Products below 256 would give weight 0, hence the early return.
  const uint32_t w = (m + 1) * fa;
  if (w < 256) return b;
  return CombineReg(f, b, w >> 8);
}

void BlendMemExPlain(TColor32 f, TColor32& b, TColor32 m) { b = BlendRegExPlain(f, b, m); }

void BlendLinePlain(const TColor32* src, TColor32* dst, int count) {
  for (int i = 0; i < count; ++i) dst[i] = BlendRegPlain(src[i], dst[i]);
}

void BlendLineExPlain(const TColor32* src, TColor32* dst, int count, TColor32 m) {
  for (int i = 0; i < count; ++i) dst[i] = BlendRegExPlain(src[i], dst[i], m);
}

template <class Op>
inline TColor32 PerChannel(TColor32 a, TColor32 b, Op op) {
  TColor32 r = 0;
  for (int s = 0; s < 32; s += 8) {
    const int ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
    // The mask wraps and does not clamp, so op must itself return 0 to 255.
    r |= TColor32(op(ca, cb) & 0xFF) << s;
  }
  return r;
}

TColor32 ColorAddPlain(TColor32 a, TColor32 b) {
  return PerChannel(a, b, [](int x, int y) { return std::min(x + y, 255); });
}
TColor32 ColorSubPlain(TColor32 a, TColor32 b) {
  // Alpha is subtracted too, so two opaque colours give alpha 0.
  return PerChannel(a, b, [](int x, int y) { return std::max(x - y, 0); });
}
TColor32 ColorModulatePlain(TColor32 a, TColor32 b) {
  // Dividing by 256 makes 255 times 255 come out as 254.
  return PerChannel(a, b, [](int x, int y) { return (x * y) >> 8; });
}
TColor32 ColorMaxPlain(TColor32 a, TColor32 b) {
  return PerChannel(a, b, [](int x, int y) { return std::max(x, y); });
}
TColor32 ColorMinPlain(TColor32 a, TColor32 b) {
  return PerChannel(a, b, [](int x, int y) { return std::min(x, y); });
}
TColor32 ColorDifferencePlain(TColor32 a, TColor32 b) {
  return PerChannel(a, b, [](int x, int y) { return std::abs(x - y); });
}
TColor32 ColorAveragePlain(TColor32 a, TColor32 b) {
  return PerChannel(a, b, [](int x, int y) { return (x + y) >> 1; });
}
TColor32 ColorExclusionPlain(TColor32 a, TColor32 b) {
  return PerChannel(a, b, [](int x, int y) { return Clamp(x + y - ((x * y) >> 7)); });
}
TColor32 ColorScalePlain(TColor32 c, TColor32 w) {
  TColor32 r = 0;
  for (int s = 0; s < 32; s += 8) {
    // A weight of 256 means unchanged and larger ones brighten up to the limit: 200 at 384 is 300,
    // stored as 255. The 64-bit product keeps large weights from overflowing.
    const uint64_t v = (uint64_t((c >> s) & 0xFF) * w) >> 8;
    r |= TColor32(v > 255 ? 255 : v) << s;
  }
  return r;
}

TColor32 InterpolatorPlain(uint32_t wx, uint32_t wy, const TColor32* p1, const TColor32* p2) {
  if (wx > 255) wx = 255;
  if (wy > 255) wy = 255;
  // The weights belong to the first pixel and the first row: wx 255 gives p1[0], wx 0 gives p1[1].
  // Both pixels of both rows are read whatever the weights, so they must be readable.
  const TColor32 t = CombineReg(p1[0], p1[1], wx);
  const TColor32 d = CombineReg(p2[0], p2[1], wx);
  return CombineReg(t, d, wy);
}

TColor32 Interpolator16Plain(uint32_t wx, uint32_t wy, const TColor32* p1, const TColor32* p2) {
  return InterpolatorPlain(wx >> 16, wy >> 16, p1, p2);
}

TColor32 BlockAveragePlain(int width, int height, const TColor32* src, int rowStride) {
  uint64_t sa = 0, sr = 0, sg = 0, sb = 0;
  const uint8_t* row = reinterpret_cast<const uint8_t*>(src);
  for (int y = 0; y < height; ++y) {
    const TColor32* p = reinterpret_cast<const TColor32*>(row);
    for (int x = 0; x < width; ++x) {
      const TColor32 c = p[x];
      sa += c >> 24;
      sr += (c >> 16) & 0xFF;
      sg += (c >> 8) & 0xFF;
      sb += c & 0xFF;
    }
    // The stride counts bytes, not pixels.
    row += rowStride;
  }
  const int64_t n = int64_t(width) * height;
  if (n <= 0) return 0;
  // The reciprocal in 8.24 form replaces four divisions. It is cut off, so sizes that are not
  // powers of two can land one low: three pixels of 255 average to 254.
  const uint64_t rc = 0x1000000 / n;
  auto top = [rc](uint64_t s) { return TColor32(((s * rc) >> 24) & 0xFF); };
  return (top(sa) << 24) | (top(sr) << 16) | (top(sg) << 8) | top(sb);
}

struct Tables {
  TByteTable product;
  TByteTable quotient;
};

Tables* BuildTables() {
  auto* t = new Tables;
  for (int j = 0; j < 256; ++j)
    for (int i = 0; i < 256; ++i) {
      t->product[j][i] = static_cast<uint8_t>(RoundHalfEven(i * j / 255.0));
      // Row 0 is set to zero to avoid dividing by zero. Where i exceeds j the value wraps, so
      // callers must keep i no larger than j.
      t->quotient[j][i] = j == 0 ? 0 : static_cast<uint8_t>(RoundHalfEven(i * 255.0 / j) & 0xFF);
    }
  return t;
}

const Tables& TheTables() {
  // Built on first use as well as at start-up, so a routine called before
  // the units start still gets correct tables.
  static const std::unique_ptr<Tables> tables(BuildTables());
  return *tables;
}

}  // namespace

TCombineReg CombineReg = CombineRegPlain;
TCombineMem CombineMem = CombineMemPlain;
TCombineLine CombineLine = CombineLinePlain;
TBlendReg BlendReg = BlendRegPlain;
TBlendMem BlendMem = BlendMemPlain;
TBlendRegEx BlendRegEx = BlendRegExPlain;
TBlendMemEx BlendMemEx = BlendMemExPlain;
TBlendLine BlendLine = BlendLinePlain;
TBlendLineEx BlendLineEx = BlendLineExPlain;

TColorOp ColorAdd = ColorAddPlain;
TColorOp ColorSub = ColorSubPlain;
TColorOp ColorModulate = ColorModulatePlain;
TColorOp ColorMax = ColorMaxPlain;
TColorOp ColorMin = ColorMinPlain;
TColorOp ColorDifference = ColorDifferencePlain;
TColorOp ColorAverage = ColorAveragePlain;
TColorOp ColorExclusion = ColorExclusionPlain;
TColor32 (*ColorScale)(TColor32 c, TColor32 w) = ColorScalePlain;

TColor32 (*Interpolator)(uint32_t, uint32_t, const TColor32*, const TColor32*) = InterpolatorPlain;
TColor32 (*Interpolator16)(uint32_t, uint32_t, const TColor32*, const TColor32*) = Interpolator16Plain;
TColor32 (*BlockAverage)(int, int, const TColor32*, int) = BlockAveragePlain;

const TByteTable& ProductTable() { return TheTables().product; }
const TByteTable& QuotientTable() { return TheTables().quotient; }

TColor32 ColorDiv(TColor32 a, TColor32 b) {
  // The first argument is the divisor: a 128 and b 64 give 128. A zero divisor gives 255.
  return PerChannel(a, b, [](int x, int y) { return x == 0 ? 255 : std::min((y * 256) / x, 255); });
}

TColor32 MergeReg(TColor32 f, TColor32 b) {
  const uint32_t fa = f >> 24;
  if (fa == 0) return b;
  const uint32_t ba = b >> 24;
  if (ba == 255) return BlendReg(f, b) | 0xFF000000u;
  if (fa == 255 || ba == 0) return f;
  const TByteTable& p = ProductTable();
  const TByteTable& q = QuotientTable();
  // Combined coverage: two alphas of 128 give 128 + 128 - 64 = 192.
  const uint32_t ra = fa + ba - p[ba][fa];
  TColor32 res = ra << 24;
  for (int s = 0; s < 24; s += 8) {
    const int fc = (f >> s) & 0xFF;
    // The backdrop is scaled by its own alpha first, then moved towards fc by fa, and the quotient
    // by ra undoes the scaling. White at alpha 128 over black at 128 gives q[192][128] = 170.
    const int bc = p[ba][(b >> s) & 0xFF];
    int c;
    // Two branches keep the table index from going negative. The numerator never exceeds ra, as
    // the quotient table requires; white over white reaches it exactly.
    if (fc >= bc)
      c = q[ra][bc + p[fa][fc - bc]];
    else
      c = q[ra][bc - p[fa][bc - fc]];
    res |= TColor32(c) << s;
  }
  return res;
}

void MergeMem(TColor32 f, TColor32& b) { b = MergeReg(f, b); }

TColor32 MergeRegEx(TColor32 f, TColor32 b, TColor32 m) {
  // The mask m scales only the foreground alpha, and a product that rounds to 0 leaves b
  // untouched.
  const uint32_t fa = ProductTable()[f >> 24][m & 0xFF];
  return MergeReg((f & 0x00FFFFFF) | (fa << 24), b);
}

void MergeMemEx(TColor32 f, TColor32& b, TColor32 m) { b = MergeRegEx(f, b, m); }

void MergeLine(const TColor32* src, TColor32* dst, int count) {
  for (int i = 0; i < count; ++i) dst[i] = MergeReg(src[i], dst[i]);
}

void MergeLineEx(const TColor32* src, TColor32* dst, int count, TColor32 m) {
  for (int i = 0; i < count; ++i) dst[i] = MergeRegEx(src[i], dst[i], m);
}

TBlendReg BLEND_REG[2] = {BlendRegPlain, MergeReg};
TBlendMem BLEND_MEM[2] = {BlendMemPlain, MergeMem};
TBlendRegEx BLEND_REG_EX[2] = {BlendRegExPlain, MergeRegEx};
TBlendMemEx BLEND_MEM_EX[2] = {BlendMemExPlain, MergeMemEx};
TBlendLine BLEND_LINE[2] = {BlendLinePlain, MergeLine};
TBlendLineEx BLEND_LINE_EX[2] = {BlendLineExPlain, MergeLineEx};

uint8_t GAMMA_TABLE[256] = {};

void SetGamma(double gamma) {
  // For a positive gamma the ends stay at 0 and 255; gamma 2 maps 128 to 64.
  for (int i = 0; i < 256; ++i)
    GAMMA_TABLE[i] = static_cast<uint8_t>(RoundHalfEven(std::pow(i / 255.0, gamma) * 255.0));
}

void BlendStartup() {
  TheTables();
  // Every x64 processor has the vector units the lane form stands for; the
  // plain form differs from it by at most one per channel.
  CombineReg = HasInstructionSet(ciSSE2) ? CombineRegLanes : CombineRegPlain;
  CombineMem = CombineMemPlain;
  CombineLine = CombineLinePlain;
  BlendReg = BlendRegPlain;
  BlendMem = BlendMemPlain;
  BlendRegEx = BlendRegExPlain;
  BlendMemEx = BlendMemExPlain;
  BlendLine = BlendLinePlain;
  BlendLineEx = BlendLineExPlain;
  // The arrays hold copies of the pointers, so they must be refilled after the pointers are
  // assigned.
  BLEND_REG[cmBlend] = BlendReg;
  BLEND_MEM[cmBlend] = BlendMem;
  BLEND_REG_EX[cmBlend] = BlendRegEx;
  BLEND_MEM_EX[cmBlend] = BlendMemEx;
  BLEND_LINE[cmBlend] = BlendLine;
  BLEND_LINE_EX[cmBlend] = BlendLineEx;
}

void BlendShutdown() {}

}  // namespace kelnor
