// A PNG read reduced as it decodes, for the preview: a scan saved as PNG
// can hold far more pixels than the preview holds, and the picture shown
// needs only a fraction of them.
#pragma once

#include <cstdint>

#include "framework/base/SysUtils.h"
#include "imaging/LowLevel.h"

namespace kelnor {

class TBitmap32;

// Reads the PNG file row by row (never holding more than two of its rows
// beside the reduced picture) into target, reduced by factor (a power of
// two, 1 to 64): each pixel the average of its factor x factor block,
// columns and rows beyond the last whole block left out. Every colour type
// and depth; transparent parts stand on ground. Raises EPngError for a
// file that is not a sound PNG (its chunks' checksums, its data's end) and
// for an interlaced one (whose rows do not come in order).
void LoadPngReduced(const AnsiString& path, uint32_t factor, TBitmap32* target, TColor32 ground);

// The size a PNG file declares (its header chunk); false when it is none.
bool PngDeclaredSize(const AnsiString& path, int64_t& width, int64_t& height, bool& interlaced);

}  // namespace kelnor
