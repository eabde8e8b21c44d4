/*
 * Supplies colour conversion, fixed-point division, rectangle arithmetic, index wrapping, pixel
 * fill and move, processor queries and a timer. The rectangle and wrapping routines depend only on
 * their arguments. LowLevelStartup creates the shared timer, reads the processor count and sets
 * the fill routine; LowLevelShutdown frees the timer, after which GlobalPerfTimer returns null.
 */
#include "imaging/LowLevel.h"

#include <cpuid.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/base/Exception.h"

namespace kelnor {

int RoundHalfEven(double v) {
  // The default floating-point rounding mode rounds halves to even.
  return static_cast<int>(std::nearbyint(v));
}

TColor32 Color32(int32_t color) {
  if (color < 0) color = static_cast<int32_t>(GetSysColor(color & 0xFF));
  const uint32_t c = static_cast<uint32_t>(color);
  // Swaps red and blue and forces full alpha: 0x000000FF becomes 0xFFFF0000.
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

int32_t WinColor(TColor32 c) {
  return static_cast<int32_t>(((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16));
}

TFixed FixedDiv(TFixed a, TFixed b) {
  if (b == 0) throw EDivByZero("Division by zero");
  // Widened to 64 bits so the shift loses nothing: 0x10000 / 0x20000 gives 0x8000, one half. The
  // quotient is cut toward zero and must fit 32 bits.
  return static_cast<TFixed>((int64_t(a) << 16) / b);
}

// ---- Rectangles ----------------------------------------------------------

TRect MakeRect(const TFloatRect& r, TRectRounding rounding) {
  TRect res;
  switch (rounding) {
    case rrClosest:
      res = {RoundHalfEven(r.Left), RoundHalfEven(r.Top), RoundHalfEven(r.Right), RoundHalfEven(r.Bottom)};
      break;
    case rrOutside:
      res = {int(std::floor(r.Left)), int(std::floor(r.Top)), int(std::ceil(r.Right)), int(std::ceil(r.Bottom))};
      break;
    case rrInside:
      res = {int(std::ceil(r.Left)), int(std::ceil(r.Top)), int(std::floor(r.Right)), int(std::floor(r.Bottom))};
      // Rounding inwards can invert a narrow span: 1.2 to 1.8 gives 2 and 1, so the right edge is
      // put back to 2.
      if (res.Right < res.Left) res.Right = res.Left;
      if (res.Bottom < res.Top) res.Bottom = res.Top;
      break;
  }
  return res;
}

TRect MakeRect(const TFixedRect& r, TRectRounding rounding) {
  TRect res;
  switch (rounding) {
    case rrClosest:
      // FixedRound takes a half down: 0x18000 (1.5) gives 1 here, while the float overload gives
      // 2.
      res = {FixedRound(r.Left), FixedRound(r.Top), FixedRound(r.Right), FixedRound(r.Bottom)};
      break;
    case rrOutside:
      res = {FixedFloor(r.Left), FixedFloor(r.Top), FixedCeil(r.Right), FixedCeil(r.Bottom)};
      break;
    case rrInside:
      res = {FixedCeil(r.Left), FixedCeil(r.Top), FixedFloor(r.Right), FixedFloor(r.Bottom)};
      if (res.Right < res.Left) res.Right = res.Left;
      if (res.Bottom < res.Top) res.Bottom = res.Top;
      break;
  }
  return res;
}

bool IntersectRect(TRect& dst, const TRect& r1, const TRect& r2) {
  // Built in a local, so dst may be r1 or r2.
  TRect r{std::max(r1.Left, r2.Left), std::max(r1.Top, r2.Top), std::min(r1.Right, r2.Right),
          std::min(r1.Bottom, r2.Bottom)};
  if (r.Right < r.Left || r.Bottom < r.Top) {
    dst = TRect{0, 0, 0, 0};
    return false;
  }
  dst = r;
  return true;
}

bool EqualRect(const TRect& r1, const TRect& r2) {
  return r1.Left == r2.Left && r1.Top == r2.Top && r1.Right == r2.Right && r1.Bottom == r2.Bottom;
}

void InflateRect(TRect& r, int dx, int dy) {
  r.Left -= dx;
  r.Top -= dy;
  r.Right += dx;
  r.Bottom += dy;
}

void InflateArea(TRect& r, int dx, int dy) {
  // An inverted axis has its step negated: Left 10, Right 4 and dx 1 become 11 and 3, so the span
  // still grows, from 6 to 8.
  if (r.Right < r.Left) dx = -dx;
  if (r.Bottom < r.Top) dy = -dy;
  InflateRect(r, dx, dy);
}

void OffsetRect(TRect& r, int dx, int dy) {
  r.Left += dx;
  r.Top += dy;
  r.Right += dx;
  r.Bottom += dy;
}

bool IsRectEmpty(const TRect& r) { return !(r.Left < r.Right && r.Top < r.Bottom); }

bool PtInRect(const TRect& r, const TPoint& p) {
  // Right and bottom edges lie outside, so two rectangles that only share an edge cannot both
  // contain a point.
  return r.Left <= p.X && p.X < r.Right && r.Top <= p.Y && p.Y < r.Bottom;
}

// ---- Clamping and wrapping -------------------------------------------------

int Wrap(int value, int lo, int hi) {
  const int n = hi - lo + 1;
  if (n <= 0) return lo;
  // Measured from hi because % keeps the sign of the dividend: for 0 to 3, -1 gives 3 + (-4 % 4) =
  // 3, and 5 gives 1 on the next line.
  if (value < lo) return hi + (value - hi) % n;
  return lo + (value - lo) % n;
}

int DivideWithRemainder(int dividend, int divisor, int& remainder) {
  remainder = dividend % divisor;
  return dividend / divisor;
}

int Mirror(int value, int lo, int hi) {
  const int n = hi - lo + 1;
  if (n <= 0) return lo;
  int rem;
  int quot;
  int res;
  if (value < lo) {
    quot = DivideWithRemainder(value - hi, n, rem);
    res = rem + hi;
  } else {
    quot = DivideWithRemainder(value - lo, n, rem);
    res = rem + lo;
  }
  // An odd quotient means a reversed copy of the range. For 0 to 3, value 4 has quot 1 and res 0,
  // flipped to 3; -1 has quot -1 and res 3, flipped to 0.
  if (quot & 1) res = lo + hi - res;
  return res;
}

// ---- Fill and move ---------------------------------------------------------

static void FillLongwordPlain(TColor32* dest, int count, TColor32 value) {
  if (count <= 0) return;
  std::fill_n(dest, count, value);
}

void (*FillLongword)(TColor32* dest, int count, TColor32 value) = FillLongwordPlain;

void MoveLongword(const TColor32* src, TColor32* dest, int count) {
  if (src == dest || count <= 0) return;
  std::memmove(dest, src, size_t(count) * sizeof(TColor32));
}

// ---- Processor -------------------------------------------------------------

bool HasInstructionSet(TInstructionSet feature) {
  // Every x64 processor has CPUID; the family test keeps the old rule.
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  if (((a >> 8) & 0xF) < 5) return false;
  const unsigned edx1 = d;
  unsigned extEdx = 0;
  bool hasExt = false;
  // This query returns the highest extended leaf in a; 0x80000001 can be read only if a is above
  // 0x80000000.
  if (__get_cpuid(0x80000000, &a, &b, &c, &d) && a > 0x80000000) {
    hasExt = true;
    __get_cpuid(0x80000001, &a, &b, &c, &d);
    extEdx = d;
  }
  switch (feature) {
    case ciMMX: return (edx1 >> 23) & 1;
    case ciEMMX: return ((edx1 >> 25) & 1) || (hasExt && ((extEdx >> 22) & 1));
    case ciSSE: return (edx1 >> 25) & 1;
    case ciSSE2: return (edx1 >> 26) & 1;
    case ci3DNow: return hasExt && ((extEdx >> 31) & 1);
    case ci3DNowExt: return hasExt && ((extEdx >> 30) & 1);
  }
  return false;
}

bool HasMMX() { return HasInstructionSet(ciMMX); }
bool HasEMMX() { return HasInstructionSet(ciEMMX); }
bool Has3DNow() { return HasInstructionSet(ci3DNow); }

static int gLogicalProcessors = 0;

int LogicalProcessors() {
  // Zero means not read yet; LowLevelStartup puts it back to zero to force a fresh read.
  if (gLogicalProcessors == 0) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    gLogicalProcessors = static_cast<int>(si.dwNumberOfProcessors);
  }
  return gLogicalProcessors;
}

void TPerfTimer::Start() {
  LARGE_INTEGER v;
  QueryPerformanceCounter(&v);
  start_ = v.QuadPart;
}

int64_t TPerfTimer::ReadMicroseconds() {
  LARGE_INTEGER v, f;
  QueryPerformanceCounter(&v);
  QueryPerformanceFrequency(&f);
  stop_ = v.QuadPart;
  frequency_ = f.QuadPart;
  if (frequency_ == 0) return 0;
  // Worked in double so the product cannot overflow a 64-bit integer: 5000 ticks at 10000000 per
  // second give 500. start_ is left alone, so later reads measure from the same Start.
  return static_cast<int64_t>(std::nearbyint(double(stop_ - start_) * 1000000.0 / double(frequency_)));
}

uint32_t TPerfTimer::TickCount() { return GetTickCount(); }

static TPerfTimer* gPerfTimer = nullptr;

TPerfTimer* GlobalPerfTimer() { return gPerfTimer; }

void LowLevelStartup() {
  // A second start-up keeps the existing timer, so pointers already handed out stay valid.
  if (!gPerfTimer) gPerfTimer = new TPerfTimer;
  gLogicalProcessors = 0;
  LogicalProcessors();
  FillLongword = FillLongwordPlain;
}

void LowLevelShutdown() { FreeAndNil(gPerfTimer); }

}  // namespace kelnor
