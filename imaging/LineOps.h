// Logical operations of a row of pixels with a constant mask (all 32 bits,
// alpha included). The two-buffer forms are routine variables chosen once
// at start-up.
#pragma once

#include "imaging/LowLevel.h"

namespace kelnor {

// In place: dst[i] := dst[i] op mask.
void XorLine(TColor32* dst, TColor32 mask, int count);
void OrLine(TColor32* dst, TColor32 mask, int count);
void AndLine(TColor32* dst, TColor32 mask, int count);

// dst[i] := src[i] op mask.
using TLogicalLineEx = void (*)(const TColor32* src, TColor32* dst, int count, TColor32 mask);
extern TLogicalLineEx XorLineEx;
extern TLogicalLineEx OrLineEx;
extern TLogicalLineEx AndLineEx;

void LineOpsStartup();

}  // namespace kelnor
