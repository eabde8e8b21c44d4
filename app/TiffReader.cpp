#include "app/TiffReader.h"

#include <tiffio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Files.h"
#include "framework/graphics/Graphics.h"

namespace kelnor {

KELNOR_IMPLEMENT(EPictureTooLarge, Exception)

AnsiString PictureTooLargeText(int64_t width, int64_t height) {
  return "afbeelding te groot voor de viewer (" + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, de grens is " + std::to_string(PreviewMaxPixels / 1000000) + " megapixels)";
}

namespace {

// Closes the file however the reading ends.
struct TTiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// The largest band of strips or tiles decoded at once while reducing.
constexpr int64_t kMaxBandBytes = 64 << 20;

// Adds up factor x factor blocks of libtiff's RGBA pixels (red in the low
// byte) into rows of the reduced picture, one source row at a time.
class TRowReducer {
 public:
  TRowReducer(TBitmap* target, uint32_t factor) : target_(target), factor_(factor) {
    width_ = uint32_t(target->Width());
    height_ = uint32_t(target->Height());
    sums_.assign(size_t(width_) * 4, 0);
  }
  // Source row y (0 = top), width source pixels.
  void AddRow(uint32_t y, const uint32_t* row) {
    const uint32_t ty = y / factor_;
    if (ty >= height_) return;
    for (uint32_t tx = 0; tx < width_; ++tx) {
      const uint32_t* p = row + size_t(tx) * factor_;
      uint32_t* sum = &sums_[size_t(tx) * 4];
      for (uint32_t k = 0; k < factor_; ++k) {
        const uint32_t v = p[k];
        sum[0] += v & 0xFF;
        sum[1] += (v >> 8) & 0xFF;
        sum[2] += (v >> 16) & 0xFF;
        sum[3] += v >> 24;
      }
    }
    if ((y + 1) % factor_ != 0) return;
    auto* out = static_cast<uint32_t*>(target_->ScanLine(int(ty)));
    const uint32_t n = factor_ * factor_;
    for (uint32_t tx = 0; tx < width_; ++tx) {
      const uint32_t* sum = &sums_[size_t(tx) * 4];
      out[tx] = (sum[3] / n) << 24 | (sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n);
    }
    std::fill(sums_.begin(), sums_.end(), 0u);
  }

 private:
  TBitmap* target_;
  uint32_t factor_, width_ = 0, height_ = 0;
  std::vector<uint32_t> sums_;
};

// How a picture beyond maxPixels is read: strip by strip (or row of tiles
// by row of tiles) and reduced by the smallest power of two that brings it
// within the limit, so that memory stays bounded by the reduced picture and
// one band. Refused when no factor up to 64 is enough or one band alone
// would be too large (a picture stored as one huge strip).
struct TReduction {
  uint32_t factor = 2, bandRows = 0, tileWidth = 0;
  bool tiled = false;
};

TReduction PlanReduction(TIFF* tif, uint32_t width, uint32_t height, int64_t maxPixels) {
  TReduction r;
  while (r.factor <= 64 && int64_t(width / r.factor) * int64_t(height / r.factor) > maxPixels) r.factor *= 2;
  r.tiled = TIFFIsTiled(tif) != 0;
  if (r.tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &r.tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &r.bandRows);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &r.bandRows);
    r.bandRows = std::min(r.bandRows, height);
  }
  // Our band and tile of RGBA pixels, and libtiff's own buffer of one strip
  // or tile as stored, which grows with the samples of a pixel.
  const int64_t stored = r.tiled ? int64_t(TIFFTileSize64(tif)) : int64_t(TIFFStripSize64(tif));
  const int64_t bandBytes = int64_t(width) * r.bandRows * 4 + int64_t(r.tileWidth) * r.bandRows * 4 + stored;
  if (r.factor > 64 || width / r.factor == 0 || height / r.factor == 0 || r.bandRows == 0 ||
      (r.tiled && r.tileWidth == 0) || bandBytes > kMaxBandBytes)
    throw EPictureTooLarge(PictureTooLargeText(width, height));
  return r;
}

// Reads bands of the picture as stored (its first row first, its first
// column left, whatever its orientation tag says) as libtiff's RGBA pixels.
class TStoredRows {
 public:
  explicit TStoredRows(TIFF* tif) {
    char why[1024] = {};
    ok_ = TIFFRGBAImageBegin(&img_, tif, 0, why) != 0;
    // Asked for in its own orientation, libtiff flips nothing.
    if (ok_) img_.req_orientation = img_.orientation;
  }
  ~TStoredRows() {
    if (ok_) TIFFRGBAImageEnd(&img_);
  }
  TStoredRows(const TStoredRows&) = delete;
  TStoredRows& operator=(const TStoredRows&) = delete;
  // Rows top .. top + rows - 1 into band (width pixels a row); false when
  // nothing could be read.
  bool Read(uint32_t top, uint32_t rows, uint32_t* band) {
    if (!ok_) return false;
    img_.row_offset = int(top);
    img_.col_offset = 0;
    return TIFFRGBAImageGet(&img_, band, img_.width, rows) != 0;
  }

 private:
  TIFFRGBAImage img_{};
  bool ok_ = false;
};

TBitmap* LoadReduced(TIFF* tif, uint32_t width, uint32_t height, const TReduction& plan) {
  const uint32_t factor = plan.factor, bandRows = plan.bandRows;

  std::unique_ptr<TBitmap> bitmap(new TBitmap);
  try {
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(int(width / factor), int(height / factor));
    if (!bitmap->Handle()) throw Exception("no handle");
  } catch (...) {
    throw Exception("Unable to create TBitmap buffer");
  }
  TRowReducer reducer(bitmap.get(), factor);
  TStoredRows stored(tif);
  bool anyRead = false;
  std::vector<uint32_t> band(size_t(width) * bandRows);
  for (uint32_t top = 0; top < height; top += bandRows) {
    const uint32_t rows = std::min(bandRows, height - top);
    // A damaged piece stays black, as the whole-picture reading leaves it.
    std::fill(band.begin(), band.end(), 0u);
    anyRead |= stored.Read(top, rows, band.data());
    for (uint32_t r = 0; r < rows; ++r) reducer.AddRow(top + r, &band[size_t(r) * width]);
  }
  // A damaged band stays black; a picture of which no band could be read
  // is not shown as a black one.
  if (!anyRead) throw Exception("Unable to read the picture's pixels");
  return bitmap.release();
}

// The orientation tag's value as libtiff reads it (1 to 8; 1 when absent).
uint16_t OrientationOf(TIFF* tif) {
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  return orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT ? orientation
                                                                                  : uint16_t(ORIENTATION_TOPLEFT);
}

// The picture as it stands upright from the pixels as stored (w x h, first
// row first, 32-bit pixels) and the orientation tag: which corner the first
// row and column belong to. From 5 on the first row is a column of the
// upright picture, which is then h wide and w high.
TBitmap* UprightBitmap(const uint32_t* stored, uint32_t w, uint32_t h, uint16_t orientation) {
  const bool turned = orientation >= ORIENTATION_LEFTTOP;
  const uint32_t uw = turned ? h : w, uh = turned ? w : h;
  std::unique_ptr<TBitmap> bitmap(new TBitmap);
  try {
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(int(uw), int(uh));
    if (!bitmap->Handle()) throw Exception("no handle");
  } catch (...) {
    throw Exception("Unable to create TBitmap buffer");
  }
  for (uint32_t y = 0; y < uh; ++y) {
    auto* out = static_cast<uint32_t*>(bitmap->ScanLine(int(y)));
    for (uint32_t x = 0; x < uw; ++x) {
      uint32_t r, c;  // the stored row and column of upright pixel (x, y)
      switch (orientation) {
        case ORIENTATION_TOPRIGHT: r = y, c = w - 1 - x; break;
        case ORIENTATION_BOTRIGHT: r = h - 1 - y, c = w - 1 - x; break;
        case ORIENTATION_BOTLEFT: r = h - 1 - y, c = x; break;
        case ORIENTATION_LEFTTOP: r = x, c = y; break;
        case ORIENTATION_RIGHTTOP: r = h - 1 - x, c = y; break;
        case ORIENTATION_RIGHTBOT: r = h - 1 - x, c = w - 1 - y; break;
        case ORIENTATION_LEFTBOT: r = x, c = w - 1 - y; break;
        default: r = y, c = x; break;
      }
      out[x] = stored[size_t(r) * w + c];
    }
  }
  return bitmap.release();
}

// A stored-order bitmap turned upright.
TBitmap* UprightCopy(TBitmap* stored, uint16_t orientation) {
  const uint32_t w = uint32_t(stored->Width()), h = uint32_t(stored->Height());
  std::vector<uint32_t> pixels(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    std::copy_n(static_cast<const uint32_t*>(stored->ScanLine(int(y))), w, &pixels[size_t(y) * w]);
  return UprightBitmap(pixels.data(), w, h, orientation);
}

// The most a compression can expand its data: what a file of a given size
// can decode to at most. A picture whose pixels, as stored, need more than
// that lacks its data: decoding it would only spend time on blank rows.
bool DataFitsTheFile(TIFF* tif, uint32_t width, uint32_t height, uint64_t fileSize) {
  uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  uint64_t stored;
  if (TIFFIsTiled(tif)) {
    stored = uint64_t(TIFFTileSize64(tif)) * TIFFNumberOfTiles(tif);
  } else {
    stored = uint64_t(TIFFScanlineSize64(tif)) * height * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
  }
  if (stored == 0) return false;
  // Bytes of decoded data per byte of the file, with room to spare:
  // uncompressed data is there byte for byte; fax coding takes at least one
  // bit a row; PackBits at most 128 bytes from 2; deflate, LZW and JPEG
  // expand by a few thousand at the most.
  uint64_t ratio;
  switch (compression) {
    case COMPRESSION_NONE: ratio = 1; break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: ratio = std::max<uint64_t>(8 * ((uint64_t(width) + 7) / 8), 4096); break;
    case COMPRESSION_PACKBITS: ratio = 128; break;
    default: ratio = 4096; break;
  }
  return stored / ratio <= fileSize;
}

uint64_t TiffFileSize(const AnsiString& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(WidePathOf(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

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
  std::unique_ptr<TIFF, TTiffCloser> tif(TIFFOpenW(WidePathOf(path).c_str(), "r"));
  if (!tif) throw Exception("Unable to open file '" + path + "'");

  uint32_t width = 0, height = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);

  // libtiff holds a strip of pixels as stored while it converts them: a
  // pixel of thousands of samples makes that buffer gigabytes. No picture
  // the preview shows has more than 16 bytes a pixel (four 32-bit samples).
  uint16_t samples = 1, bits = 1;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  if (uint32_t(samples) * bits > 128)
    throw Exception("Unable to read file '" + path + "': " + std::to_string(samples) + " samples of " +
                    std::to_string(bits) + " bits a pixel");

  // A picture libtiff cannot convert to RGBA (a codec left out of the
  // build, 64-bit samples, a colour space it does not know) is refused
  // here: reading it would leave the bitmap black without a word.
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
  if (!TIFFIsCODECConfigured(compression))
    throw Exception("Unable to read file '" + path + "': compression " + std::to_string(compression) +
                    " is not supported");
  char why[1024] = {};
  if (!TIFFRGBAImageOK(tif.get(), why)) throw Exception("Unable to read file '" + path + "': " + why);

  // Nothing of the picture's size is made before its size is known to be
  // within the limit: a file of a few bytes can declare gigabytes.
  const uint16_t orientation = OrientationOf(tif.get());
  const bool reduce = maxPixels > 0 && int64_t(width) * int64_t(height) > maxPixels;
  TReduction plan;
  if (reduce) plan = PlanReduction(tif.get(), width, height, maxPixels);
  if (reduce) {
    // Nor is a picture beyond the limit read band by band when the file
    // cannot hold its data: every band would be decoded to nothing. (One
    // within the limit shows what it holds, the rest black, as ever.)
    if (!DataFitsTheFile(tif.get(), width, height, TiffFileSize(path)))
      throw Exception("Unable to read file '" + path + "': the file ends before its picture data");
    std::unique_ptr<TBitmap> reduced(LoadReduced(tif.get(), width, height, plan));
    if (orientation == ORIENTATION_TOPLEFT) return reduced.release();
    return UprightCopy(reduced.get(), orientation);
  }

  if (orientation >= ORIENTATION_LEFTTOP) {
    // libtiff turns no picture by a quarter: the pixels as stored are
    // turned upright here.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu / 4 || height > 0x7FFFFFFFu / width / 4)
      throw Exception("Unable to create TBitmap buffer");
    std::vector<uint32_t> stored(size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height, stored.data(), orientation, 0))
      throw Exception("Unable to read file '" + path + "': its pixels cannot be converted");
    SwapRedBlue(int(width), int(height), stored.data());
    return UprightBitmap(stored.data(), width, height, orientation);
  }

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
  // Read past a damaged strip (it stays black), but a read that could not
  // start at all shows nothing of the picture.
  if (!TIFFReadRGBAImage(tif.get(), width, height, raster, 0))
    throw Exception("Unable to read file '" + path + "': its pixels cannot be converted");
  SwapRedBlue(int(width), int(height), raster);
  return bitmap.release();
}

}  // namespace kelnor
