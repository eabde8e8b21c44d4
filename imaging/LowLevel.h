// The small routines the imaging code stands on: the pixel and fixed-point
// types, rectangle helpers, clamping and wrapping, long-word fill and move,
// processor features and a high-resolution timer.
#pragma once

#include <cstdint>

#include "imaging/ImagingTypes.h"

namespace kelnor {

// 32-bit ARGB pixel: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7
// (in memory blue, green, red, alpha: the byte order of a 32-bit DIB).
using TColor32 = uint32_t;
using PColor32 = TColor32*;
// 16.16 fixed point coordinate.
using TFixed = int32_t;

constexpr TFixed FixedOne = 0x10000;
constexpr TFixed FixedHalf = 0x7FFF;

struct TFixedPoint {
  TFixed X = 0, Y = 0;
};
struct TFloatPoint {
  float X = 0, Y = 0;
};
struct TFixedRect {
  TFixed Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TFloatRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

enum TRectRounding { rrClosest, rrOutside, rrInside };

inline uint8_t AlphaComponent(TColor32 c) { return static_cast<uint8_t>(c >> 24); }
inline uint8_t RedComponent(TColor32 c) { return static_cast<uint8_t>(c >> 16); }
inline uint8_t GreenComponent(TColor32 c) { return static_cast<uint8_t>(c >> 8); }
inline uint8_t BlueComponent(TColor32 c) { return static_cast<uint8_t>(c); }
inline TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0xFF) {
  return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | b;
}
// A window colour (0x00BBGGRR, or 0xFF0000nn for system colour nn) as an
// opaque pixel.
TColor32 Color32(int32_t color);
// The pixel as a window colour (alpha dropped).
int32_t WinColor(TColor32 c);

// Round half to even, the rounding of every conversion here.
int RoundHalfEven(double v);

// ---- Fixed point ---------------------------------------------------------
inline TFixed Fixed(float value) { return RoundHalfEven(double(value) * 65536.0); }
inline TFixed Fixed(int value) { return static_cast<TFixed>(static_cast<uint32_t>(value) << 16); }
inline int FixedFloor(TFixed a) { return a >> 16; }
inline int FixedCeil(TFixed a) { return static_cast<int>((int64_t(a) + 0xFFFF) >> 16); }
inline int FixedRound(TFixed a) { return static_cast<int>((int64_t(a) + 0x7FFF) >> 16); }
inline TFixed FixedMul(TFixed a, TFixed b) { return static_cast<TFixed>((int64_t(a) * b) >> 16); }
// Raises EDivByZero for b = 0.
TFixed FixedDiv(TFixed a, TFixed b);

// ---- Rectangles ----------------------------------------------------------
inline TRect MakeRect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }
TRect MakeRect(const TFloatRect& r, TRectRounding rounding = rrClosest);
TRect MakeRect(const TFixedRect& r, TRectRounding rounding = rrClosest);
inline TFixedRect FixedRect(TFixed l, TFixed t, TFixed r, TFixed b) { return TFixedRect{l, t, r, b}; }
inline TFixedRect FixedRect(const TRect& r) {
  return TFixedRect{Fixed(int(r.Left)), Fixed(int(r.Top)), Fixed(int(r.Right)), Fixed(int(r.Bottom))};
}
inline TFloatRect FloatRect(const TRect& r) {
  return TFloatRect{float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
}
inline TFloatRect FloatRect(float l, float t, float r, float b) { return TFloatRect{l, t, r, b}; }
// Left and top the larger, right and bottom the smaller; an inverted result
// becomes (0, 0, 0, 0) and false. A zero-width result counts as true.
bool IntersectRect(TRect& dst, const TRect& r1, const TRect& r2);
bool EqualRect(const TRect& r1, const TRect& r2);
void InflateRect(TRect& r, int dx, int dy);
// Like InflateRect, but grows an inverted axis the other way.
void InflateArea(TRect& r, int dx, int dy);
void OffsetRect(TRect& r, int dx, int dy);
bool IsRectEmpty(const TRect& r);
bool PtInRect(const TRect& r, const TPoint& p);

// ---- Clamping and wrapping -------------------------------------------------
inline int Clamp(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }
inline int Clamp(int value, int max) { return value > max ? max : (value < 0 ? 0 : value); }
inline int Constrain(int value, int lo, int hi) {
  if (value < lo) value = lo;
  if (value > hi) value = hi;
  return value;
}
int Wrap(int value, int lo, int hi);
int Mirror(int value, int lo, int hi);
int DivideWithRemainder(int dividend, int divisor, int& remainder);
template <class T>
void Swap(T& a, T& b) {
  T t = a;
  a = b;
  b = t;
}
template <class T>
void TestSwap(T& a, T& b) {
  if (b < a) Swap(a, b);
}

using TWrapProc = int (*)(int value, int lo, int hi);

// ---- Long-word fill and move ---------------------------------------------
// Routine variables, chosen once at start-up.
extern void (*FillLongword)(TColor32* dest, int count, TColor32 value);
void MoveLongword(const TColor32* src, TColor32* dest, int count);
// The processors this program runs on have no MMX state to clear; the call
// marks where a block of vector code ends, should a build ever need it.
inline void EndMMX() {}

// ---- Processor -------------------------------------------------------------
enum TInstructionSet { ciMMX, ciEMMX, ciSSE, ciSSE2, ci3DNow, ci3DNowExt };
bool HasInstructionSet(TInstructionSet feature);
bool HasMMX();
bool HasEMMX();
bool Has3DNow();
// The number of processors, read at start-up.
int LogicalProcessors();

class TPerfTimer {
 public:
  void Start();
  int64_t ReadMicroseconds();
  static uint32_t TickCount();

 private:
  int64_t start_ = 0, stop_ = 0, frequency_ = 0;
};
// The one shared timer (from start-up to shutdown; null outside).
TPerfTimer* GlobalPerfTimer();

// Start-up and shutdown of this unit (called by the imaging unit list).
void LowLevelStartup();
void LowLevelShutdown();

}  // namespace kelnor
