/*
 * Applies XOR, OR or AND between a row of pixels and one constant mask. The in-place routines are
 * fixed, while the two-buffer ones are called through variables that start on the plain loops and
 * that LineOpsStartup points at SSE2 or plain versions after asking the processor.
 */
#include "imaging/LineOps.h"

#include <emmintrin.h>

namespace kelnor {

namespace {

// Each operation comes in a one-pixel and a four-pixel form, so the vector loop and its tail do
// the same thing.
struct OpXor {
  static TColor32 Do(TColor32 a, TColor32 m) { return a ^ m; }
  static __m128i Do(__m128i a, __m128i m) { return _mm_xor_si128(a, m); }
};
struct OpOr {
  static TColor32 Do(TColor32 a, TColor32 m) { return a | m; }
  static __m128i Do(__m128i a, __m128i m) { return _mm_or_si128(a, m); }
};
struct OpAnd {
  static TColor32 Do(TColor32 a, TColor32 m) { return a & m; }
  static __m128i Do(__m128i a, __m128i m) { return _mm_and_si128(a, m); }
};

template <class Op>
void InPlace(TColor32* dst, TColor32 mask, int count) {
  // Sixteen pixels per pass while at least sixteen remain, then the rest.
  while (count >= 16) {
    for (int i = 0; i < 16; ++i) dst[i] = Op::Do(dst[i], mask);
    dst += 16;
    count -= 16;
  }
  for (; count > 0; --count, ++dst) *dst = Op::Do(*dst, mask);
}

template <class Op>
void TwoBufferPlain(const TColor32* src, TColor32* dst, int count, TColor32 mask) {
  for (int i = 0; i < count; ++i) dst[i] = Op::Do(src[i], mask);
}

template <class Op>
void TwoBufferSSE2(const TColor32* src, TColor32* dst, int count, TColor32 mask) {
  const __m128i m = _mm_set1_epi32(static_cast<int>(mask));
  while (count >= 16) {
    for (int k = 0; k < 4; ++k) {
      // Four registers of four pixels make the 16, and unaligned access puts no alignment demand
      // on the rows. Four pixels are loaded before any is stored, so src and dst must be the same
      // row or not overlap to match the plain loop.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src) + k);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst) + k, Op::Do(v, m));
    }
    src += 16;
    dst += 16;
    count -= 16;
  }
  // A count of 20 leaves 4 for this loop; zero or less writes nothing.
  for (; count > 0; --count) *dst++ = Op::Do(*src++, mask);
}

}  // namespace

void XorLine(TColor32* dst, TColor32 mask, int count) { InPlace<OpXor>(dst, mask, count); }
void OrLine(TColor32* dst, TColor32 mask, int count) { InPlace<OpOr>(dst, mask, count); }
void AndLine(TColor32* dst, TColor32 mask, int count) { InPlace<OpAnd>(dst, mask, count); }

TLogicalLineEx XorLineEx = TwoBufferPlain<OpXor>;
TLogicalLineEx OrLineEx = TwoBufferPlain<OpOr>;
TLogicalLineEx AndLineEx = TwoBufferPlain<OpAnd>;

void LineOpsStartup() {
  if (HasInstructionSet(ciSSE2)) {
    XorLineEx = TwoBufferSSE2<OpXor>;
    OrLineEx = TwoBufferSSE2<OpOr>;
    AndLineEx = TwoBufferSSE2<OpAnd>;
  } else {
    XorLineEx = TwoBufferPlain<OpXor>;
    OrLineEx = TwoBufferPlain<OpOr>;
    AndLineEx = TwoBufferPlain<OpAnd>;
  }
}

}  // namespace kelnor
