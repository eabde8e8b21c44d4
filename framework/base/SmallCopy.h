// Copies and clears of a few hundred bytes, done in place. The program
// links against the system's C runtime, whose memcpy costs a call and a
// setup of its own that outweigh copying a record or a field value of this
// size (about 10 ns against 3-5 ns under Wine); the data layer's record and
// field writes do little else. Longer copies go to the runtime. Source and
// destination must not overlap.
#pragma once

#include <cstddef>
#include <cstring>

namespace kelnor {

namespace smallcopy_detail {
// Sixteen bytes at a time through the vector registers. The loops below
// pass their pointers through an empty asm, which hides the stride from the
// compiler: it would otherwise recognise the loop as a copy and call the
// runtime's memcpy after all.
inline void Copy16(unsigned char* d, const unsigned char* s) { __builtin_memcpy(d, s, 16); }
}  // namespace smallcopy_detail

constexpr size_t kSmallCopyMax = 512;

inline void CopySmall(void* dst, const void* src, size_t n) {
  if (n > kSmallCopyMax) {
    std::memcpy(dst, src, n);
    return;
  }
  auto* d = static_cast<unsigned char*>(dst);
  auto* s = static_cast<const unsigned char*>(src);
  if (n >= 16) {
    // The last 16 bytes are copied whole at the end, overlapping what the
    // loop copied: no byte loop for the rest.
    unsigned char* dLast = d + n - 16;
    const unsigned char* sLast = s + n - 16;
    while (d < dLast) {
      smallcopy_detail::Copy16(d, s);
      d += 16;
      s += 16;
      __asm__("" : "+r"(d), "+r"(s));
    }
    smallcopy_detail::Copy16(dLast, sLast);
  } else if (n >= 8) {
    __builtin_memcpy(d, s, 8);
    __builtin_memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    __builtin_memcpy(d, s, 4);
    __builtin_memcpy(d + n - 4, s + n - 4, 4);
  } else if (n > 0) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
}

inline void ZeroSmall(void* dst, size_t n) {
  if (n > kSmallCopyMax) {
    std::memset(dst, 0, n);
    return;
  }
  auto* d = static_cast<unsigned char*>(dst);
  if (n >= 16) {
    unsigned char* dLast = d + n - 16;
    while (d < dLast) {
      __builtin_memset(d, 0, 16);
      d += 16;
      __asm__("" : "+r"(d));
    }
    __builtin_memset(dLast, 0, 16);
  } else if (n >= 8) {
    __builtin_memset(d, 0, 8);
    __builtin_memset(d + n - 8, 0, 8);
  } else if (n >= 4) {
    __builtin_memset(d, 0, 4);
    __builtin_memset(d + n - 4, 0, 4);
  } else if (n > 0) {
    d[0] = 0;
    d[n / 2] = 0;
    d[n - 1] = 0;
  }
}

}  // namespace kelnor
