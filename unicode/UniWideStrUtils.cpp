/*
 * Copies and scans zero-terminated UTF-16 text without checking the room in the destination, which
 * stays the caller's duty. The allocating functions hide a byte count in front of the text, and
 * the size query and the release both step back to it, so they accept only pointers that came from
 * those.
 */
#include "UniWideStrUtils.h"

#include <cstring>
#include <new>

namespace kelnor {

int WideStrLen(const wchar_t* s) {
  const wchar_t* p = s;
  while (*p) ++p;
  return static_cast<int>(p - s);
}

wchar_t* WideStrEnd(const wchar_t* s) {
  while (*s) ++s;
  return const_cast<wchar_t*>(s);
}

wchar_t* WideStrLCopy(wchar_t* dest, const wchar_t* source, int maxCount) {
  int i = 0;
  // The terminator comes on top of maxCount, so dest needs room for maxCount + 1 units.
  for (; i < maxCount && source[i]; ++i) dest[i] = source[i];
  dest[i] = 0;
  return dest;
}

wchar_t* WideStrCopy(wchar_t* dest, const wchar_t* source) { return WideStrLCopy(dest, source, 2147483647); }

wchar_t* WideStrPCopy(wchar_t* dest, const WideString& s) {
  std::memcpy(dest, s.data(), s.size() * sizeof(wchar_t));
  dest[s.size()] = 0;
  return dest;
}

wchar_t* WideStrScan(const wchar_t* s, wchar_t c) {
  for (;; ++s) {
    // Testing for c before the terminator is what lets a search for 0 succeed.
    if (*s == c) return const_cast<wchar_t*>(s);
    if (!*s) return nullptr;
  }
}

wchar_t* WideStrAlloc(uint32_t units) {
  // For 10 units this is 24 bytes, and the caller's pointer lies 4 bytes into the block.
  uint32_t bytes = units * 2 + 4;
  auto* block = static_cast<uint32_t*>(::operator new(bytes));
  std::memset(block, 0, bytes);
  block[0] = bytes;
  return reinterpret_cast<wchar_t*>(block + 1);
}

wchar_t* WideStrAllocCopy(const wchar_t* s) {
  if (!s) return nullptr;
  uint32_t n = static_cast<uint32_t>(WideStrLen(s));
  wchar_t* result = WideStrAlloc(n + 1);
  std::memcpy(result, s, (n + 1) * sizeof(wchar_t));
  return result;
}

uint32_t WideStrBufSize(const wchar_t* buffer) { return reinterpret_cast<const uint32_t*>(buffer)[-1]; }

void WideStrDispose(wchar_t* buffer) {
  if (!buffer) return;
  uint32_t* block = reinterpret_cast<uint32_t*>(buffer) - 1;
  ::operator delete(block, static_cast<std::size_t>(block[0]));
}

}  // namespace kelnor
