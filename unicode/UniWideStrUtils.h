// Helpers for null-terminated UTF-16 buffers, and the buffer that carries its
// own allocation size (a 32-bit byte count just before the first unit).
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

namespace kelnor {

// Units before the terminator.
int WideStrLen(const wchar_t* s);
// The terminator's position.
wchar_t* WideStrEnd(const wchar_t* s);
// Copies until a zero unit or maxCount units, then always writes a terminator.
wchar_t* WideStrLCopy(wchar_t* dest, const wchar_t* source, int maxCount);
wchar_t* WideStrCopy(wchar_t* dest, const wchar_t* source);
// Copies every unit of s and a terminator.
wchar_t* WideStrPCopy(wchar_t* dest, const WideString& s);
// First position holding c; searching for 0 finds the terminator. Null when absent.
wchar_t* WideStrScan(const wchar_t* s, wchar_t c);

// A size-prefixed buffer: one block of units * 2 + 4 bytes whose first
// 32-bit word holds that byte count; callers hold the pointer to the first
// unit. WideStrAlloc gives a zero-filled buffer of `units` units.
wchar_t* WideStrAlloc(uint32_t units);
// Null gives null; otherwise a new buffer of length + 1 units holding the copy.
wchar_t* WideStrAllocCopy(const wchar_t* s);
// The byte count stored in front of a buffer from WideStrAlloc.
uint32_t WideStrBufSize(const wchar_t* buffer);
// Frees a buffer from WideStrAlloc or WideStrAllocCopy; null is allowed.
void WideStrDispose(wchar_t* buffer);

}  // namespace kelnor
