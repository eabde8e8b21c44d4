// Sums of a picture's columns over the rows of a block, which a reduced
// picture's loaders keep while the rows of a block come: each sample of a
// row added to its column's sum, a run of samples at a time. A column adds
// at most 64 rows of 8-bit levels, which 16 bits hold.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace kelnor {

// Adds n 8-bit samples to n column sums, sixteen at a time.
inline void AddLevels(uint16_t* to, const uint8_t* from, size_t n) {
  size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i levels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    auto* at = reinterpret_cast<__m128i*>(to + i);
    _mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), _mm_unpacklo_epi8(levels, zero)));
    _mm_storeu_si128(at + 1, _mm_add_epi16(_mm_loadu_si128(at + 1), _mm_unpackhi_epi8(levels, zero)));
  }
  for (; i < n; ++i) to[i] += from[i];
}

// Adds n 16-bit samples, each made an 8-bit level as libtiff's conversion
// makes it, to n column sums, eight at a time: a colour's to the nearest,
// (v + 128) / 257 (here in 16 bits as (v - v / 256 - bit 7 of v + 128) / 256,
// the same for every v), a grey level by its high byte.
inline void AddWideLevels(uint16_t* to, const uint16_t* from, size_t n, bool grey) {
  size_t i = 0;
  const __m128i one = _mm_set1_epi16(1), half = _mm_set1_epi16(128);
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    __m128i level;
    if (grey) {
      level = _mm_srli_epi16(v, 8);
    } else {
      __m128i t = _mm_sub_epi16(v, _mm_srli_epi16(v, 8));
      t = _mm_sub_epi16(t, _mm_and_si128(_mm_srli_epi16(v, 7), one));
      level = _mm_srli_epi16(_mm_add_epi16(t, half), 8);
    }
    auto* at = reinterpret_cast<__m128i*>(to + i);
    _mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), level));
  }
  for (; i < n; ++i) to[i] += uint16_t(grey ? from[i] >> 8 : (uint32_t(from[i]) + 128) / 257);
}

}  // namespace kelnor
