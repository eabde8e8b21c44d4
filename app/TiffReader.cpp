#include "app/TiffReader.h"

#include <tiffio.h>

#include <memory>
#include <string>

#include "framework/graphics/Graphics.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(EPictureTooLarge, Exception)

AnsiString PictureTooLargeText(int64_t width, int64_t height) {
  return "afbeelding te groot voor de viewer (" + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, de grens is " + std::to_string(PreviewMaxPixels / 1000000) + " megapixels)";
}

namespace {

// Closes the file however the reading ends.
struct TTiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

}  // namespace

void SwapRedBlue(int width, int height, uint32_t* pixels) {
  if (!pixels || width <= 0 || height <= 0) return;
  const size_t count = size_t(width) * size_t(height);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = pixels[i];
    pixels[i] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
  }
}

TBitmap* LoadTiffAsBitmap(const AnsiString& path, int64_t maxPixels) {
  // libtiff reports through handlers that would print or show a box: none here.
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  std::unique_ptr<TIFF, TTiffCloser> tif(TIFFOpen(path.c_str(), "r"));
  if (!tif) throw Exception("Unable to open file '" + path + "'");

  uint32_t width = 0, height = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);

  // Refused before anything of the picture's size is made: a file of a
  // few bytes can declare a picture of gigabytes.
  if (maxPixels > 0 && int64_t(width) * int64_t(height) > maxPixels)
    throw EPictureTooLarge(PictureTooLargeText(width, height));

  std::unique_ptr<TBitmap> bitmap(new TBitmap);
  try {
    // A width or height the bitmap cannot hold counts as a failed allocation.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu / 4 || height > 0x7FFFFFFFu / width / 4)
      throw Exception("too large");
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(int(width), int(height));
    if (!bitmap->Handle()) throw Exception("no handle");
  } catch (...) {
    throw Exception("Unable to create TBitmap buffer");
  }
  // The DIB is stored bottom-up: its last row starts the block of width x
  // height pixels whose first row is the picture's bottom row, which is
  // where libtiff's raster starts too.
  auto* raster = static_cast<uint32_t*>(bitmap->ScanLine(int(height) - 1));
  TIFFReadRGBAImage(tif.get(), width, height, raster, 0);
  SwapRedBlue(int(width), int(height), raster);
  return bitmap.release();
}

}  // namespace kelnor
