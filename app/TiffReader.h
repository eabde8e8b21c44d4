// TIFF scans for the preview, decoded through libtiff into a 32-bit
// device-independent bitmap that stands upright.
#pragma once

#include <cstdint>

#include "framework/base/SysUtils.h"

namespace kelnor {

class TBitmap;

// Reads the TIFF file into a new 32-bit bitmap of its width and height,
// which the caller copies and frees. Raises Exception "Unable to open file
// '<path>'" when libtiff cannot open the file and "Unable to create TBitmap
// buffer" when no bitmap of that size can be made. libtiff's own warnings
// and errors are not shown.
TBitmap* LoadTiffAsBitmap(const AnsiString& path);

// Swaps red and blue of count = width x height 32-bit pixels in place:
// libtiff's red-in-the-low-byte order becomes the bitmap's blue-first order.
void SwapRedBlue(int width, int height, uint32_t* pixels);

}  // namespace kelnor
