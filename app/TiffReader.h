// TIFF scans for the preview, decoded through libtiff into a 32-bit
// device-independent bitmap that stands upright.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/base/Exception.h"
#include "framework/base/SysUtils.h"

namespace kelnor {

class TBitmap;

// A picture larger than the preview will hold; the message says so in
// Dutch, with the picture's size and the limit.
KELNOR_EXCEPTION(EPictureTooLarge, Exception)

// The preview holds pictures of at most this many pixels (the picture as
// decoded, after any reduction while decoding).
constexpr int64_t PreviewMaxPixels = 40000000;

// The most pixels the preview has a TIFF decode (libtiff decodes a strip or
// tile whole, so a piece read counts whole, its padding included): some
// four seconds of the slowest decoding here (RGB through libtiff's
// conversion), ten times the pictures the preview shows, and the whole of
// a scan of 400 megapixels (an A0 sheet at 500 dpi). A larger picture is
// read in part where that is enough: of a picture reduced while it
// decodes, only some of the strips or rows of tiles of each block of rows
// (each reduced pixel the average of the rows read of its block); where
// even that is more, it is refused with the pixels it would decode.
constexpr int64_t TiffMaxDecodedPixels = 400000000;

// The message of EPictureTooLarge for a picture of width x height.
AnsiString PictureTooLargeText(int64_t width, int64_t height);
// The message for a picture within reach of the limit (or reduced within
// it) whose decoding would need more memory (bytes) than its decoder may
// take (limit): the real reason, with the picture's size.
AnsiString PictureTooLargeText(int64_t width, int64_t height, int64_t bytes, int64_t limit);
// The message for a picture whose decoding would take more pixels (work)
// than its decoder may decode (limit), both counted in pixels.
AnsiString PictureTooMuchWorkText(int64_t width, int64_t height, int64_t work, int64_t limit);

// Reads the TIFF file into a new 32-bit bitmap, which the caller copies
// and frees: the picture upright by its orientation tag (a picture turned
// by a quarter, orientations 5 to 8, is its height wide and its width high). Raises Exception "Unable to open file
// '<path>'" when libtiff cannot open the file and "Unable to create TBitmap
// buffer" when no bitmap of that size can be made. A picture of more than
// maxPixels pixels (0: no limit) is read band by band and reduced by the
// smallest power of two (up to 64) that brings it within maxPixels, each
// pixel the average of its block; EPictureTooLarge when that is not
// enough, when one band (a picture stored as one huge strip) would take
// more than 640 MB as stored and as pixels (the message names that need),
// or when its decoding would take more than TiffMaxDecodedPixels even with
// only some rows of each block read (the message names the pixels).
// Tiles may be padded to the format's multiple of 16 beyond the picture's
// sides; a piece declared larger than that is read only while libtiff's
// buffer for it stays within 64 MB or the picture's own stored rows. Beside
// libtiff's piece as stored the reader holds the picture and at most one
// tile's pixels. A picture of more than 16 bytes a pixel, or one beyond
// maxPixels whose stored pixels the file is too short to hold (even
// compressed at the codec's largest ratio), raises Exception "Unable to
// read file ..." before anything is decoded; so does a picture libtiff
// cannot convert to RGBA (its compression left out of the build, samples it
// cannot take) and one of which no strip or tile could be read (a damaged
// strip or tile of a readable picture leaves only its own area blank).
// libtiff's own warnings and errors are not shown.
// With a wanted size (wantWidth x wantHeight, the size the picture is shown
// at, fitted), the picture is reduced while it decodes by the largest power
// of two (up to 64) that still leaves it no smaller than it is shown
// (PreviewReduction), or by more where maxPixels asks for it; its pieces
// are decoded once each, and the full-size picture is never held.
// own (optional) receives the picture's own size, upright.
struct TPictureSize {
  int64_t width = 0, height = 0;
};
TBitmap* LoadTiffAsBitmap(const AnsiString& path, int64_t maxPixels = 0, int wantWidth = 0, int wantHeight = 0,
                          TPictureSize* own = nullptr);

// The largest power of two, up to 64, by which a picture of width x height
// (upright) can be reduced and still be no smaller than when fitted into
// wantWidth x wantHeight; 1 without a wanted size.
uint32_t PreviewReduction(int64_t width, int64_t height, int wantWidth, int wantHeight);

// The most threads one reading of a picture's strips or tiles decodes on
// (0, the default: the machine's cores, at most four). Every count makes
// the same picture.
uint32_t& TiffReadingThreads();

// Called on the reading thread before the pieces of each band (a strip, or
// a row of tiles; piece is its number from the top) are decoded, empty in
// the program: a test sees the reading's progress through it, holds it, or
// fails it (what it throws ends the reading).
std::function<void(uint32_t piece)>& TiffPieceHook();

// Swaps red and blue of count = width x height 32-bit pixels in place:
// libtiff's red-in-the-low-byte order becomes the bitmap's blue-first order.
void SwapRedBlue(int width, int height, uint32_t* pixels);

}  // namespace kelnor
