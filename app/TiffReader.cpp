#include "app/TiffReader.h"

#include <tiffio.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first

extern "C" {
#include <jpeglib.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/ColumnSums.h"
#include "framework/base/Files.h"
#include "framework/graphics/Graphics.h"

namespace kelnor {

KELNOR_IMPLEMENT(EPictureTooLarge, Exception)

AnsiString PictureTooLargeText(int64_t width, int64_t height) {
  return "afbeelding te groot voor de viewer (" + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, de grens is " + std::to_string(PreviewMaxPixels / 1000000) + " megapixels)";
}

AnsiString PictureTooLargeText(int64_t width, int64_t height, int64_t bytes, int64_t limit) {
  // Rounded up, so that a need just beyond the limit never reads as the limit itself.
  const int64_t mb = 1 << 20;
  return "afbeelding te groot voor de viewer (" + std::to_string(width) + " x " + std::to_string(height) +
         " pixels; het decoderen vraagt " + std::to_string((bytes + mb - 1) / mb) + " MB geheugen, de grens is " +
         std::to_string(limit / mb) + " MB)";
}

AnsiString PictureTooMuchWorkText(int64_t width, int64_t height, int64_t work, int64_t limit) {
  // Rounded up, so that a need just beyond the limit never reads as the limit itself.
  const int64_t mp = 1000000;
  return "afbeelding te groot voor de viewer (" + std::to_string(width) + " x " + std::to_string(height) +
         " pixels; het decoderen vraagt " + std::to_string((work + mp - 1) / mp) + " megapixels, de grens is " +
         std::to_string(limit / mp) + " megapixels)";
}

namespace {

// Closes the file however the reading ends.
struct TTiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// The most libtiff's piece as stored and the band's RGBA pixels may take
// at once while a picture beyond the limit is read band by band. With the
// reduced picture beside them the reader takes no more than it does for a
// picture within the limit of 16 bytes a pixel in one piece (its piece and
// its RGBA pixels, 20 bytes a pixel): below 1 GB with the program's own.
constexpr int64_t kMaxBandBytes = int64_t(640) << 20;
// A strip or tile declared larger than its picture (beyond the multiple of
// 16 the format pads tiles to) is read only up to this much.
constexpr int64_t kMaxOversizedPieceBytes = int64_t(64) << 20;

// The side of a tile that covers a picture's side of n pixels: the format
// keeps tiles to multiples of 16, so a picture of one tile is padded to it.
constexpr uint64_t PaddedTileSide(uint32_t n) { return (uint64_t(n) + 15) / 16 * 16; }

// True when each band of the picture is one strip or one tile wide, so
// that libtiff can lay a band's pixels straight into their rows.
bool OnePieceWide(TIFF* tif, uint32_t width) {
  if (!TIFFIsTiled(tif)) return true;
  uint32_t tileWidth = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
  return tileWidth >= width;
}

// A new 32-bit bitmap of w x h pixels.
std::unique_ptr<TBitmap> NewPictureBitmap(uint32_t w, uint32_t h) {
  std::unique_ptr<TBitmap> bitmap(new TBitmap);
  try {
    // A width or height the bitmap cannot hold counts as a failed allocation.
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu / 4 || h > 0x7FFFFFFFu / w / 4) throw Exception("too large");
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(int(w), int(h));
    if (!bitmap->Handle()) throw Exception("no handle");
  } catch (...) {
    throw Exception("Unable to create TBitmap buffer");
  }
  return bitmap;
}

// The orientation tag's value as libtiff reads it (1 to 8; 1 when absent).
uint16_t OrientationOf(TIFF* tif) {
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  return orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT ? orientation
                                                                                  : uint16_t(ORIENTATION_TOPLEFT);
}

// A bitmap that stands upright, filled with rows of the picture as stored
// (w x h, first row first) in libtiff's RGBA pixels; the orientation tag
// says which corner the first row and column belong to. From 5 on the first
// row is a column of the upright picture, which is then h wide and w high.
class TUprightBitmap {
 public:
  TUprightBitmap(uint32_t w, uint32_t h, uint16_t orientation) : w_(w), h_(h), orientation_(orientation) {
    const bool turned = orientation >= ORIENTATION_LEFTTOP;
    bitmap_ = NewPictureBitmap(turned ? h : w, turned ? w : h);
    top_ = static_cast<uint8_t*>(bitmap_->ScanLine(0));
    pitch_ = bitmap_->Height() > 1 ? static_cast<uint8_t*>(bitmap_->ScanLine(1)) - top_ : 0;
  }
  // Stored row r, columns c .. c + n - 1.
  void Put(uint32_t r, uint32_t c, uint32_t n, const uint32_t* rgba) {
    // The upright pixel of stored (r, c), and where the next column goes.
    int64_t x, y, dx = 0, dy = 0;
    switch (orientation_) {
      case ORIENTATION_TOPRIGHT: x = w_ - 1 - c, y = r, dx = -1; break;
      case ORIENTATION_BOTRIGHT: x = w_ - 1 - c, y = h_ - 1 - r, dx = -1; break;
      case ORIENTATION_BOTLEFT: x = c, y = h_ - 1 - r, dx = 1; break;
      case ORIENTATION_LEFTTOP: x = r, y = c, dy = 1; break;
      case ORIENTATION_RIGHTTOP: x = h_ - 1 - r, y = c, dy = 1; break;
      case ORIENTATION_RIGHTBOT: x = h_ - 1 - r, y = w_ - 1 - c, dy = -1; break;
      case ORIENTATION_LEFTBOT: x = r, y = w_ - 1 - c, dy = -1; break;
      default: x = c, y = r, dx = 1; break;
    }
    uint8_t* out = top_ + y * pitch_ + x * 4;
    const ptrdiff_t step = ptrdiff_t(dx * 4 + dy * pitch_);
    for (uint32_t k = 0; k < n; ++k, out += step) {
      const uint32_t v = rgba[k];
      const uint32_t bgra = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
      std::memcpy(out, &bgra, 4);
    }
  }
  TBitmap* Release() { return bitmap_.release(); }

 private:
  std::unique_ptr<TBitmap> bitmap_;
  uint32_t w_, h_;
  uint16_t orientation_;
  uint8_t* top_ = nullptr;  // upright row 0
  ptrdiff_t pitch_ = 0;     // from one upright row to the next
};

// Adds up factor x factor blocks of libtiff's RGBA pixels into rows of the
// reduced picture, one source row at a time, and hands each reduced row on.
// Rows come in stored order; a block of which only some rows come (the
// others not read) is the average of the rows that came.
class TRowReducer {
 public:
  TRowReducer(TUprightBitmap* target, uint32_t width, uint32_t height, uint32_t factor)
      : target_(target), factor_(factor), width_(width / factor), height_(height / factor) {
    sums_.assign(size_t(width_) * 4, 0);
    row_.resize(width_);
  }
  // Source row y (0 = the first stored), width source pixels.
  void AddRow(uint32_t y, const uint32_t* row) {
    const uint32_t ty = y / factor_;
    if (ty >= height_) return;
    if (rows_ && ty != ty_) Flush();
    ty_ = ty;
    ++rows_;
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
    if ((y + 1) % factor_ == 0) Flush();
  }
  // Hands on the block of rows still open.
  void Finish() { Flush(); }

 private:
  void Flush() {
    if (rows_ == 0) return;
    const uint32_t n = factor_ * rows_;
    for (uint32_t tx = 0; tx < width_; ++tx) {
      const uint32_t* sum = &sums_[size_t(tx) * 4];
      row_[tx] = (sum[3] / n) << 24 | (sum[2] / n) << 16 | (sum[1] / n) << 8 | (sum[0] / n);
    }
    target_->Put(ty_, 0, width_, row_.data());
    std::fill(sums_.begin(), sums_.end(), 0u);
    rows_ = 0;
  }

  TUprightBitmap* target_;
  uint32_t factor_, width_, height_;
  uint32_t ty_ = 0, rows_ = 0;  // the block being added up, and its rows so far
  std::vector<uint32_t> sums_, row_;
};

// How a picture beyond maxPixels is read: band by band (a band is the rows
// of one strip, or one row of tiles) and reduced by the smallest power of
// two that brings it within the limit, so that memory stays bounded by the
// reduced picture and one band (and by least at the least). Refused when no
// factor up to 64 is enough or one band alone would be too large (a picture
// stored as one huge strip).
uint32_t PlanReduction(TIFF* tif, uint32_t width, uint32_t height, int64_t maxPixels, uint32_t least) {
  uint32_t factor = std::max<uint32_t>(2, least);
  while (factor <= 64 && int64_t(width / factor) * int64_t(height / factor) > maxPixels) factor *= 2;
  uint32_t bandRows = 0, tileWidth = 0;
  const bool tiled = TIFFIsTiled(tif) != 0;
  if (tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows);
    bandRows = std::min(bandRows, height);
  }
  // Our band and tile of RGBA pixels, and libtiff's own buffer of one strip
  // or tile as stored, which grows with the samples of a pixel.
  const int64_t stored = tiled ? int64_t(TIFFTileSize64(tif)) : int64_t(TIFFStripSize64(tif));
  const int64_t bandBytes = int64_t(width) * bandRows * 4 + int64_t(std::min(tileWidth, width)) * bandRows * 4 + stored;
  if (factor > 64 || width / factor == 0 || height / factor == 0 || bandRows == 0 || (tiled && tileWidth == 0))
    throw EPictureTooLarge(PictureTooLargeText(width, height));
  if (bandBytes > kMaxBandBytes) throw EPictureTooLarge(PictureTooLargeText(width, height, bandBytes, kMaxBandBytes));
  return factor;
}

// Which bands (strips, or rows of tiles) a reading decodes, and how many
// pixels that takes: libtiff decodes a piece whole, padding and all. A
// picture stored with its planes apart decodes each plane's piece, but its
// planes together hold no more samples than a pixel side by side does: a
// pixel counts once, however its samples are laid out.
struct TBandPlan {
  uint32_t bandRows = 1;
  int64_t pixels = 0;         // decoded by the bands read
  std::vector<uint8_t> read;  // of each band: read or not
  bool Reads(uint32_t band) const { return band < read.size() && read[band] != 0; }
};

// Every band that holds rows the picture shows (reduced by factor, whose
// rows beyond the last whole block it leaves out); where that would take
// more than limit pixels and a block of rows spans several bands, only as
// many bands of each block as the limit allows, spread over the block
// (each reduced pixel is then the average of the rows read). The caller
// refuses a plan of more than the limit: the least that reading takes.
TBandPlan PlanBands(TIFF* tif, uint32_t width, uint32_t height, uint32_t factor, int64_t limit) {
  TBandPlan plan;
  uint32_t bandRows = 0;
  uint64_t bandPixels;
  if (TIFFIsTiled(tif)) {
    uint32_t tileWidth = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows);
    tileWidth = std::max<uint32_t>(tileWidth, 1);
    bandRows = std::max<uint32_t>(bandRows, 1);
    bandPixels = (uint64_t(width) + tileWidth - 1) / tileWidth * tileWidth * bandRows;
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows);
    bandRows = std::max<uint32_t>(1, std::min(bandRows, height));
    bandPixels = uint64_t(width) * bandRows;
  }
  plan.bandRows = bandRows;
  factor = std::max<uint32_t>(factor, 1);
  const uint32_t outHeight = height / factor;
  const uint64_t shownRows = uint64_t(outHeight) * factor;
  const uint64_t bands = (shownRows + bandRows - 1) / bandRows;
  plan.read.assign(size_t(bands), 1);
  const uint64_t all = bands * bandPixels;
  plan.pixels = int64_t(std::min<uint64_t>(all, uint64_t(INT64_MAX)));
  if (plan.pixels <= limit || factor == 1 || bandRows >= factor || outHeight == 0) return plan;
  // Bands each block of rows may take; none is too many.
  const uint64_t perBlock = std::min<uint64_t>(factor, uint64_t(limit) / (uint64_t(outHeight) * bandPixels));
  if (perBlock == 0) return plan;
  std::fill(plan.read.begin(), plan.read.end(), 0);
  uint64_t marked = 0;
  for (uint64_t ty = 0; ty < outHeight; ++ty)
    for (uint64_t j = 0; j < perBlock; ++j) {
      const uint64_t row = ty * factor + (2 * j + 1) * factor / (2 * perBlock);
      uint8_t& r = plan.read[size_t(row / bandRows)];
      marked += r == 0;
      r = 1;
    }
  plan.pixels = int64_t(marked * bandPixels);
  return plan;
}

// Reads the picture one piece (a strip, or a tile) at a time through
// libtiff's conversion to RGBA pixels (red in the low byte). Each piece is
// read on its own, so that damage costs only the damaged piece's area: it
// shows what of it could be decoded, the rest blank. (Read together, libtiff
// gives up on the rest of the call at a damaged first piece and shows the
// piece before in the place of a later damaged one, whose buffer it reuses.)
class TPieces {
 public:
  // In the order asked for (the picture's own: as stored), by default.
  TPieces(TIFF* tif, uint32_t width, uint32_t height, uint16_t order = 0) : width_(width), height_(height) {
    char why[1024] = {};
    ok_ = TIFFRGBAImageBegin(&img_, tif, 0, why) != 0;
    if (ok_) img_.req_orientation = order ? order : img_.orientation;
    tiled_ = TIFFIsTiled(tif) != 0;
    if (tiled_) {
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth_);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows_);
    } else {
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows_);
    }
    bandRows_ = std::max<uint32_t>(1, std::min(bandRows_, height));
    if (tiled_ && tileWidth_ == 0) ok_ = false;
  }
  ~TPieces() {
    if (ok_) TIFFRGBAImageEnd(&img_);
  }
  TPieces(const TPieces&) = delete;
  TPieces& operator=(const TPieces&) = delete;

  bool Tiled() const { return tiled_; }
  // The rows of one strip or one row of tiles.
  uint32_t BandRows() const { return bandRows_; }
  // The pieces of which anything could be read so far.
  uint64_t Read() const { return read_; }

  // The rows top .. top + rows - 1 of one band that is one strip or one
  // tile wide (OnePieceWide) into raster, width pixels a row; false (the
  // raster untouched) when nothing of it could be read.
  bool ReadRows(uint32_t top, uint32_t rows, uint32_t* raster) { return Get(0, top, width_, rows, raster); }

  // Each tile of the band from row top on, one at a time: put(left,
  // columns, rows, pixels) with the tile's part within the picture, columns
  // pixels a row; pixels is null for a tile of which nothing could be read.
  template <typename Put>
  void ReadTiles(uint32_t top, Put put) {
    const uint32_t rows = std::min(bandRows_, height_ - top);
    // A tile may be declared wider than the picture: only the columns
    // within the picture are asked for.
    tile_.resize(size_t(std::min(tileWidth_, width_)) * bandRows_);
    for (uint32_t left = 0; left < width_; left += tileWidth_) {
      const uint32_t columns = std::min(tileWidth_, width_ - left);
      put(left, columns, rows, Get(left, top, columns, rows, tile_.data()) ? tile_.data() : nullptr);
    }
  }

  // One band from row top on into band, width pixels a row, in the
  // picture's own order; a piece of which nothing could be read is left 0.
  void ReadBand(uint32_t top, uint32_t* band) {
    const uint32_t rows = std::min(bandRows_, height_ - top);
    if (!tiled_) {
      if (!ReadRows(top, rows, band)) std::fill_n(band, size_t(width_) * rows, 0u);
      return;
    }
    ReadTiles(top, [&](uint32_t left, uint32_t columns, uint32_t tileRows, const uint32_t* pixels) {
      for (uint32_t r = 0; r < tileRows; ++r) {
        uint32_t* to = band + size_t(r) * width_ + left;
        if (pixels)
          std::copy_n(pixels + size_t(r) * columns, columns, to);
        else
          std::fill_n(to, columns, 0u);
      }
    });
  }

 private:
  bool Get(uint32_t left, uint32_t top, uint32_t columns, uint32_t rows, uint32_t* raster) {
    if (!ok_) return false;
    img_.row_offset = int(top);
    img_.col_offset = int(left);
    const bool ok = TIFFRGBAImageGet(&img_, raster, columns, rows) != 0;
    read_ += ok;
    DecodeWork().pixels += int64_t(columns) * rows;
    return ok;
  }

  TIFFRGBAImage img_{};
  bool ok_ = false, tiled_ = false;
  uint32_t width_, height_, bandRows_ = 0, tileWidth_ = 0;
  uint64_t read_ = 0;
  std::vector<uint32_t> tile_;
};

TBitmap* LoadReduced(TIFF* tif, uint32_t width, uint32_t height, uint32_t factor, uint16_t orientation,
                     const TBandPlan& plan) {
  TUprightBitmap upright(width / factor, height / factor, orientation);
  TRowReducer reducer(&upright, width, height, factor);
  TPieces pieces(tif, width, height);
  std::vector<uint32_t> band(size_t(width) * pieces.BandRows());
  for (uint32_t top = 0, index = 0; top < height; top += pieces.BandRows(), ++index) {
    if (!plan.Reads(index)) continue;
    pieces.ReadBand(top, band.data());
    const uint32_t rows = std::min(pieces.BandRows(), height - top);
    for (uint32_t r = 0; r < rows; ++r) reducer.AddRow(top + r, &band[size_t(r) * width]);
  }
  reducer.Finish();
  // A damaged piece stays blank; a picture of which no piece could be read
  // is not shown as a blank one.
  if (pieces.Read() == 0) throw Exception("Unable to read the picture's pixels");
  return upright.Release();
}

// The bits set in n bytes, a word at a time where it can; a word of none
// or all (most of a page) is counted without counting its bits.
uint64_t BitsSet(const uint8_t* p, size_t n) {
  uint64_t ones = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    ones += w == 0 ? 0 : w == ~uint64_t(0) ? 64 : uint64_t(__builtin_popcountll(w));
  }
  for (; i + 4 <= n; i += 4) {
    uint32_t w;
    std::memcpy(&w, p + i, 4);
    ones += w == 0 ? 0 : w == ~uint32_t(0) ? 32 : uint64_t(__builtin_popcount(w));
  }
  for (; i < n; ++i) ones += uint64_t(__builtin_popcount(p[i]));
  return ones;
}

// The fields that say how a picture's samples are stored.
struct TSampleFields {
  uint16_t samples = 1, bits = 1, photometric = 0, format = SAMPLEFORMAT_UINT, extra = 0;
  uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
  bool photometricSet = false;  // the file names its photometric (no default holds for it)
};

TSampleFields SampleFieldsOf(TIFF* tif) {
  TSampleFields f;
  uint16_t* extraKinds = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &f.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &f.format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &f.extra, &extraKinds);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &f.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &f.compression);
  f.photometricSet = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric) != 0;
  return f;
}

// True for a picture LoadReducedStraight reads: one sample a pixel of 1
// bit (black and white), in strips. (Pictures of 8 and 16 bits a sample go
// through LoadStraight.)
bool ReducesStraight(TIFF* tif) {
  const TSampleFields f = SampleFieldsOf(tif);
  if (!f.photometricSet || TIFFIsTiled(tif) || f.extra != 0 || f.format != SAMPLEFORMAT_UINT) return false;
  return f.samples == 1 && f.bits == 1 && f.planar == PLANARCONFIG_CONTIG &&
         (f.photometric == PHOTOMETRIC_MINISWHITE || f.photometric == PHOTOMETRIC_MINISBLACK);
}

// A black-and-white picture beyond the limit, reduced straight from its
// bits as stored, strip by strip: libtiff's conversion would write and the
// reducer add up four bytes for every pixel, where a page of black and
// white holds an eighth of a byte (a fax of 200,000 pixels a side is 5 GB
// of bits, and 160 GB as RGBA). Each reduced pixel is the average of its block, as LoadReduced makes it;
// a strip that cannot be read stays black, as there.
TBitmap* LoadReducedStraight(TIFF* tif, uint32_t width, uint32_t height, uint32_t factor, uint16_t orientation,
                             const TBandPlan& plan) {
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  uint32_t stripRows = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &stripRows);
  stripRows = std::max<uint32_t>(1, std::min(stripRows, height));
  const uint32_t outWidth = width / factor, outHeight = height / factor;
  const tmsize_t rowBytes = TIFFScanlineSize(tif);
  if (rowBytes <= 0) throw Exception("Unable to read the picture's pixels");
  TUprightBitmap upright(outWidth, outHeight, orientation);
  std::vector<uint8_t> strip(size_t(rowBytes) * stripRows);
  // Of each reduced column: the sum of its block's levels so far (0 black
  // to 255 white).
  std::vector<uint64_t> sums(outWidth);
  std::vector<uint32_t> row(outWidth);
  const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
  uint64_t read = 0;
  // The block of rows being added up, and its rows so far: a block of
  // which only some strips are read is the average of the rows read.
  uint32_t block = 0, blockRows = 0;
  auto flush = [&] {
    if (blockRows == 0) return;
    const uint64_t blockPixels = uint64_t(factor) * blockRows;
    for (uint32_t tx = 0; tx < outWidth; ++tx) {
      const uint32_t level = uint32_t(sums[tx] / blockPixels);
      row[tx] = 0xFF000000u | level << 16 | level << 8 | level;
    }
    upright.Put(block, 0, outWidth, row.data());
    std::fill(sums.begin(), sums.end(), 0);
    blockRows = 0;
  };
  for (uint32_t top = 0, index = 0; top < height && top / factor < outHeight; top += stripRows, ++index) {
    if (!plan.Reads(index)) continue;
    const uint32_t rows = std::min(stripRows, height - top);
    const tmsize_t want = rowBytes * rows;
    const tmsize_t got = TIFFReadEncodedStrip(tif, index, strip.data(), want);
    if (got > 0) ++read;
    // What could not be read counts as black, as an RGBA pixel of 0 does.
    const size_t valid = size_t(std::max<tmsize_t>(0, got));
    if (valid < size_t(want)) std::fill(strip.begin() + long(valid), strip.begin() + long(want), whiteIsZero ? 0xFF : 0);
    DecodeWork().pixels += int64_t(width) * rows;
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t y = top + r;
      if (y / factor >= outHeight) break;
      if (blockRows && y / factor != block) flush();
      block = y / factor;
      ++blockRows;
      const uint8_t* p = strip.data() + size_t(r) * size_t(rowBytes);
      if (factor % 8 == 0) {
        // Whole bytes a block: the bits set, a word at a time where it can.
        const uint32_t bytes = factor / 8;
        for (uint32_t tx = 0; tx < outWidth; ++tx) {
          const uint64_t ones = BitsSet(p + size_t(tx) * bytes, bytes);
          sums[tx] += 255 * (whiteIsZero ? factor - ones : ones);
        }
      } else {
        for (uint32_t tx = 0; tx < outWidth; ++tx) {
          uint64_t ones = 0;
          for (uint32_t x = tx * factor, end = x + factor; x < end; ++x) ones += (p[x >> 3] >> (7 - (x & 7))) & 1;
          sums[tx] += 255 * (whiteIsZero ? factor - ones : ones);
        }
      }
      if ((y + 1) % factor == 0) flush();
    }
  }
  flush();
  if (read == 0) throw Exception("Unable to read the picture's pixels");
  return upright.Release();
}

// The forms whose samples the reader takes straight from libtiff's
// decoded pieces, without its conversion to RGBA: 8 or 16 bits a sample,
// grey, palette or RGB (JPEG's YCbCr too, which libtiff's JPEG codec turns
// into RGB itself), side by side or each plane apart, in strips or tiles.
// libtiff's conversion walks every pixel through a callback of its own and
// takes a buffer of each strip or tile anew for every call; reading the
// pieces straight costs the decoding and one pass over the samples.
struct TStraightForm {
  bool tiled = false, planes = false, palette = false, whiteIsZero = false;
  bool jpegRgb = false;  // the JPEG codec is set to turn YCbCr into RGB
  uint16_t bits = 8, samples = 1;
  uint32_t pieceWidth = 0, pieceRows = 0;  // a tile's, or the picture's width and a strip's rows
  // A palette's colours as 8-bit levels (red, green, blue).
  std::vector<uint8_t> colours;
};

bool StraightForm(TIFF* tif, uint32_t width, uint32_t height, TStraightForm& form) {
  const TSampleFields f = SampleFieldsOf(tif);
  const uint16_t samples = f.samples, bits = f.bits, photometric = f.photometric, compression = f.compression;
  const uint16_t planar = f.planar;
  if (!f.photometricSet || f.extra != 0 || f.format != SAMPLEFORMAT_UINT || (bits != 8 && bits != 16)) return false;
  form.bits = bits;
  form.samples = samples;
  form.planes = planar == PLANARCONFIG_SEPARATE && samples > 1;
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      if (samples != 1) return false;
      form.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
      break;
    case PHOTOMETRIC_RGB:
      if (samples != 3) return false;
      break;
    case PHOTOMETRIC_YCBCR:
      // Only the JPEG codec turns YCbCr into RGB as it decodes (as
      // libtiff's conversion has it do).
      if (samples != 3 || compression != COMPRESSION_JPEG || form.planes || bits != 8) return false;
      if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return false;
      form.jpegRgb = true;
      break;
    case PHOTOMETRIC_PALETTE: {
      uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
      if (samples != 1 || bits != 8 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) return false;
      // A map of 8-bit values (some writers store them so) is taken as it
      // stands, as libtiff's conversion does; else the high bytes.
      bool eight = true;
      for (int i = 0; i < 256; ++i) eight = eight && red[i] < 256 && green[i] < 256 && blue[i] < 256;
      form.palette = true;
      form.colours.resize(256 * 3);
      for (int i = 0; i < 256; ++i) {
        form.colours[i * 3] = uint8_t(eight ? red[i] : red[i] >> 8);
        form.colours[i * 3 + 1] = uint8_t(eight ? green[i] : green[i] >> 8);
        form.colours[i * 3 + 2] = uint8_t(eight ? blue[i] : blue[i] >> 8);
      }
      break;
    }
    default: return false;
  }
  form.tiled = TIFFIsTiled(tif) != 0;
  if (form.tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &form.pieceWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &form.pieceRows);
  } else {
    form.pieceWidth = width;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &form.pieceRows);
    form.pieceRows = std::min(form.pieceRows, height);
  }
  return form.pieceWidth > 0 && form.pieceRows > 0;
}

// Adds up factor x factor blocks of a band's pixels into the reduced rows
// the band reaches, in whatever order its pieces come, and hands each
// reduced row on when no later band can reach it. A block of which only
// some rows were read (the others skipped) is the average of those read.
// The rows of a block are first added column by column (each sample of a
// row to the sum of its column, a run of samples at a time) and the
// columns of each block only when its row is done: a block's sum is the
// same, and the work a source row costs is one addition a sample.
class TBlockSums {
 public:
  // channels: 3 (red, green, blue) or 1 (grey levels, inverted where 0 is
  // white); planar: the columns of each colour kept apart (the samples of
  // a plane's row then add as one run), else side by side as stored.
  TBlockSums(TUprightBitmap* target, uint32_t width, uint32_t height, uint32_t factor, uint32_t bandRows,
             uint32_t channels, bool planar, bool whiteIsZero)
      : target_(target),
        factor_(factor),
        width_(width / factor),
        height_(height / factor),
        slots_((bandRows + factor - 1) / factor + 1),
        channels_(channels),
        planar_(planar),
        whiteIsZero_(whiteIsZero) {
    // A column adds at most 64 rows of 8-bit levels: 16 bits hold them.
    sums_.assign(RowSize() * slots_, 0);
    rows_.assign(slots_, 0);
    row_.resize(width_);
  }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  bool Planar() const { return planar_; }
  // The columns of a reduced row: width x factor of them, each channels
  // sums (a channel's columns after the other when planar).
  size_t Columns() const { return size_t(width_) * factor_; }
  // A band from source row top on: the reduced rows above it are done.
  void StartBand(uint32_t top) {
    const uint32_t first = top / factor_;
    while (open_ && base_ < first) FlushFirst();
    if (!open_) base_ = first;
  }
  // The column sums of the reduced row that source row y adds to, y
  // counted as added (once, however many pieces side by side add parts of
  // it); null beyond the reduced picture.
  uint16_t* Row(uint32_t y) {
    const uint32_t ty = y / factor_;
    if (ty >= height_ || ty < base_ || ty - base_ >= slots_) return nullptr;  // a band reaches at most slots_
    open_ = std::max(open_, ty - base_ + 1);
    const uint32_t slot = ty % slots_;
    rows_[slot] |= uint64_t(1) << (y % factor_);
    return &sums_[RowSize() * slot];
  }
  void Finish() {
    while (open_) FlushFirst();
  }

 private:
  size_t RowSize() const { return Columns() * channels_; }
  // The reduced rows are held in a ring of slots_, row ty in slot ty % slots_.
  void FlushFirst() {
    const uint32_t slot = base_ % slots_;
    uint16_t* const first = &sums_[RowSize() * slot];
    if (rows_[slot]) {
      const uint32_t n = uint32_t(__builtin_popcountll(rows_[slot])) * factor_;
      const size_t columns = Columns();
      for (uint32_t tx = 0; tx < width_; ++tx) {
        const size_t x0 = size_t(tx) * factor_;
        uint32_t sum[3] = {};
        if (channels_ == 1) {
          for (uint32_t k = 0; k < factor_; ++k) sum[0] += first[x0 + k];
          if (whiteIsZero_) sum[0] = 255 * n - sum[0];
          sum[1] = sum[2] = sum[0];
        } else if (planar_) {
          for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t k = 0; k < factor_; ++k) sum[c] += first[c * columns + x0 + k];
        } else {
          const uint16_t* p = first + x0 * 3;
          for (uint32_t k = 0; k < factor_; ++k, p += 3) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
          }
        }
        row_[tx] = 0xFF000000u | (sum[2] / n) << 16 | (sum[1] / n) << 8 | (sum[0] / n);
      }
      target_->Put(base_, 0, width_, row_.data());
    }
    std::fill_n(first, RowSize(), uint16_t(0));
    rows_[slot] = 0;
    ++base_;
    --open_;
  }

  TUprightBitmap* target_;
  uint32_t factor_, width_, height_, slots_;  // factors are powers of two up to 64
  uint32_t channels_;
  bool planar_, whiteIsZero_;
  uint32_t base_ = 0, open_ = 0;  // the first reduced row held, and the rows held from it
  std::vector<uint16_t> sums_;
  std::vector<uint32_t> row_;
  std::vector<uint64_t> rows_;  // of each reduced row: the source rows added (a bit each)
};

// One row of a piece, columns x0 .. x0 + n - 1 of the picture, added into
// the column sums of its reduced row (sums.Columns() columns; those beyond
// are left out): sample s of column x at planes[s] + (x - x0) * step (in
// samples of T).
template <typename T>
void AddSamples(uint16_t* sums, const TBlockSums& layout, uint32_t x0, uint32_t n, const T* const planes[3],
                uint32_t step, const TStraightForm& form) {
  const size_t columns = layout.Columns();
  if (x0 >= columns) return;
  const size_t count = std::min<size_t>(n, columns - x0);
  // 16-bit levels to 8 bits as libtiff's conversion rounds them: colours
  // to the nearest, grey by its high byte.
  auto colour = [](T v) -> uint16_t {
    if constexpr (sizeof(T) == 1)
      return v;
    else
      return uint16_t((uint32_t(v) + 128) / 257);
  };
  if (form.palette) {
    const T* p = planes[0];
    uint16_t* to = sums + size_t(x0) * 3;
    for (size_t k = 0; k < count; ++k, p += step, to += 3) {
      const uint8_t* c = &form.colours[size_t(*p) * 3];
      to[0] += c[0];
      to[1] += c[1];
      to[2] += c[2];
    }
  } else if (form.samples == 1) {
    const T* p = planes[0];
    uint16_t* to = sums + x0;
    if (step == 1) {
      if constexpr (sizeof(T) == 1)
        return AddLevels(to, p, count);
      else
        return AddWideLevels(to, p, count, true);
    }
    for (size_t k = 0; k < count; ++k, p += step) to[k] += uint16_t(sizeof(T) == 1 ? *p : *p >> 8);
  } else if (layout.Planar()) {
    for (uint32_t c = 0; c < 3; ++c) {
      uint16_t* to = sums + c * columns + x0;
      if (step == 1) {
        if constexpr (sizeof(T) == 1)
          AddLevels(to, planes[c], count);
        else
          AddWideLevels(to, planes[c], count, false);
        continue;
      }
      const T* p = planes[c];
      for (size_t k = 0; k < count; ++k, p += step) to[k] += colour(*p);
    }
  } else {
    // Side by side: the samples of the row are one run.
    const T* p = planes[0];
    uint16_t* to = sums + size_t(x0) * 3;
    if (step == 3) {
      if constexpr (sizeof(T) == 1)
        return AddLevels(to, p, count * 3);
      else
        return AddWideLevels(to, p, count * 3, false);
    }
    for (size_t k = 0; k < count; ++k, p += step, to += 3) {
      to[0] += colour(p[0]);
      to[1] += colour(p[1]);
      to[2] += colour(p[2]);
    }
  }
}

uint64_t TiffFileSize(const AnsiString& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(WidePathOf(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// libjpeg reports a fatal error through error_exit, which must not return.
[[noreturn]] void TiffJpegErrorExit(j_common_ptr) { throw Exception("JPEG data of a piece cannot be decoded"); }
void TiffJpegSilent(j_common_ptr) {}

// A JPEG-compressed picture reduced by factor (2 or more), each piece's
// JPEG data decoded by libjpeg itself at a fraction of its size (scale 1/s,
// s up to 8 and half the factor, so that a block of the reduced picture
// still averages several decoded pixels): the decoder's inverse transform
// of each block then makes its fraction of the pixels, the largest part of
// decoding a JPEG at full size. Pieces and blocks as LoadStraight has them;
// a piece whose data cannot be decoded stays black.
TBitmap* LoadJpegScaled(TIFF* tif, uint32_t width, uint32_t height, uint32_t factor, uint16_t orientation,
                        const TBandPlan& plan, const TStraightForm& form, uint16_t photometric, uint64_t fileSize) {
  const uint32_t scale = std::min<uint32_t>(8, factor / 2);
  const uint32_t inner = factor / scale;  // the reduction left to the sums
  TUprightBitmap upright(width / factor, height / factor, orientation);
  TBlockSums sums(&upright, width / scale, height / scale, inner, form.pieceRows / scale, form.samples == 1 ? 1 : 3,
                  false, form.whiteIsZero);
  const uint32_t shownWidth = sums.Width() * inner, shownHeight = sums.Height() * inner;
  // The tables the pieces share, kept apart in the file.
  uint32_t tablesBytes = 0;
  void* tables = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesBytes, &tables)) tablesBytes = 0;
  std::vector<uint8_t> raw;
  std::vector<uint8_t> decoded;
  uint64_t read = 0;
  // The piece with the given number, its top-left pixel at (left, top).
  auto piece = [&](uint32_t index, uint32_t left, uint32_t top) {
    const uint64_t stored = std::min<uint64_t>(TIFFGetStrileByteCount(tif, index), fileSize);
    raw.resize(size_t(stored));
    const tmsize_t got = form.tiled ? TIFFReadRawTile(tif, index, raw.data(), tmsize_t(stored))
                                    : TIFFReadRawStrip(tif, index, raw.data(), tmsize_t(stored));
    DecodeWork().pixels += int64_t(std::min(form.pieceWidth, width - left)) * std::min(form.pieceRows, height - top);
    if (got <= 0) return;
    jpeg_decompress_struct ci{};
    jpeg_error_mgr err{};
    jpeg_std_error(&err);
    err.error_exit = TiffJpegErrorExit;
    err.output_message = TiffJpegSilent;
    ci.err = &err;
    jpeg_create_decompress(&ci);
    struct TDestroy {
      jpeg_decompress_struct* ci;
      ~TDestroy() { jpeg_destroy_decompress(ci); }
    } destroy{&ci};
    try {
      if (tablesBytes > 0) {
        jpeg_mem_src(&ci, static_cast<const unsigned char*>(tables), tablesBytes);
        jpeg_read_header(&ci, FALSE);
      }
      jpeg_mem_src(&ci, raw.data(), static_cast<unsigned long>(got));
      if (jpeg_read_header(&ci, TRUE) != JPEG_HEADER_OK) return;
      // The colours as the file's photometric names them, not as the
      // codec would guess them from the stream.
      const bool grey = form.samples == 1;
      if (grey != (ci.num_components == 1)) return;
      ci.jpeg_color_space = grey ? JCS_GRAYSCALE : photometric == PHOTOMETRIC_YCBCR ? JCS_YCbCr : JCS_RGB;
      ci.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
      ci.scale_num = 1;
      ci.scale_denom = scale;
      jpeg_start_decompress(&ci);
      ++read;
      const uint32_t columns = ci.output_width;
      decoded.resize(size_t(columns) * ci.output_components);
      const uint8_t* planes[3] = {decoded.data(), decoded.data() + (grey ? 0 : 1), decoded.data() + (grey ? 0 : 2)};
      const uint32_t step = grey ? 1 : 3;
      while (ci.output_scanline < ci.output_height) {
        const uint32_t y = top / scale + ci.output_scanline;
        JSAMPROW row = decoded.data();
        jpeg_read_scanlines(&ci, &row, 1);
        if (y >= shownHeight) continue;
        if (uint16_t* sum = sums.Row(y)) AddSamples<uint8_t>(sum, sums, left / scale, columns, planes, step, form);
      }
      jpeg_abort_decompress(&ci);
    } catch (const Exception&) {
      // What of the piece was decoded stays; the rest is black.
    }
  };
  const uint32_t stripsPerPlane = form.tiled ? 0 : TIFFNumberOfStrips(tif);
  for (uint32_t top = 0, index = 0; top / scale < shownHeight; top += form.pieceRows, ++index) {
    if (!plan.Reads(index)) continue;
    sums.StartBand(top / scale);
    if (!form.tiled) {
      if (index < stripsPerPlane) piece(index, 0, top);
      continue;
    }
    for (uint32_t left = 0; left / scale < shownWidth; left += form.pieceWidth)
      piece(TIFFComputeTile(tif, left, top, 0, 0), left, top);
  }
  sums.Finish();
  if (read == 0) throw Exception("Unable to read the picture's pixels");
  return upright.Release();
}

// The most memory the extra reading threads may take between them: each
// holds a piece of each plane, libtiff's own buffer of a piece as stored
// and the sums of the reduced rows one band reaches.
constexpr uint64_t kReadingThreadBytes = uint64_t(256) << 20;

// How many threads read a picture of groups independent groups of bands,
// each thread taking bytesEach.
uint32_t ReadingThreads(uint32_t groups, uint64_t bytesEach) {
  uint32_t n = TiffReadingThreads();
  if (n == 0) n = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
  n = std::min(n, std::max(1u, groups));
  const uint64_t fits = kReadingThreadBytes / std::max<uint64_t>(1, bytesEach);
  return uint32_t(std::max<uint64_t>(1, std::min<uint64_t>(n, fits)));
}

// Another handle on the picture for a reading thread, set as the first
// one is; none when the file no longer holds the same picture. It reads
// the file rather than map it: the pages of a mapped file count in the
// process's memory as they are read, and a scan's file may take more
// than the picture's pixels do.
std::unique_ptr<TIFF, TTiffCloser> AnotherHandle(TIFF* first, const AnsiString& path, const TStraightForm& form) {
  std::unique_ptr<TIFF, TTiffCloser> tif(TIFFOpenW(WidePathOf(path).c_str(), "rm"));
  if (!tif) return tif;
  if (form.jpegRgb) TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  auto same = [&](uint32_t tag) {
    uint32_t a = 0, b = 0;
    TIFFGetFieldDefaulted(first, tag, &a);
    TIFFGetFieldDefaulted(tif.get(), tag, &b);
    return a == b;
  };
  const bool pieces = form.tiled ? same(TIFFTAG_TILEWIDTH) && same(TIFFTAG_TILELENGTH) : same(TIFFTAG_ROWSPERSTRIP);
  if (!pieces || !same(TIFFTAG_IMAGEWIDTH) || !same(TIFFTAG_IMAGELENGTH) ||
      TIFFIsTiled(first) != TIFFIsTiled(tif.get()) || TIFFScanlineSize64(first) != TIFFScanlineSize64(tif.get()) ||
      TIFFNumberOfStrips(first) != TIFFNumberOfStrips(tif.get()) ||
      (form.tiled && TIFFNumberOfTiles(first) != TIFFNumberOfTiles(tif.get())) ||
      (form.tiled ? TIFFTileSize64(first) != TIFFTileSize64(tif.get())
                  : TIFFStripSize64(first) != TIFFStripSize64(tif.get())))
    tif.reset();
  return tif;
}

// The picture reduced by factor (1: whole) straight from its decoded
// pieces, each piece decoded once, the bands the plan leaves out not at
// all. A piece that cannot be read counts as black, as libtiff's
// conversion leaves it; a picture of which none can be read is refused.
// Strips and tiles are independent pieces, so the bands are read on
// several threads (ReadingThreads), each with a handle of its own on the
// file. The bands fall into groups whose reduced rows no band of another
// group reaches (a group ends where a band and a block of rows end
// together); a thread takes a whole group at a time and adds up its rows
// alone, so that no thread waits on another, and each reduced pixel is
// the sum of the same samples, whichever thread read them: the picture is
// the one a single thread makes. One thread failing stops the others
// before their next piece, and its failure is the reading's.
// Beside each thread's handle and libtiff's buffer of a piece as stored, a
// thread holds one piece of each plane decoded and the sums of the reduced
// rows one band reaches.
TBitmap* LoadStraight(TIFF* tif, const AnsiString& path, uint32_t width, uint32_t height, uint32_t factor,
                      uint16_t orientation, const TBandPlan& plan, const TStraightForm& form) {
  TUprightBitmap upright(width / factor, height / factor, orientation);
  const uint32_t shownWidth = width / factor * factor, shownHeight = height / factor * factor;
  const uint32_t planes = form.planes ? form.samples : 1;
  const uint32_t step = form.planes ? 1 : form.samples;  // samples from one pixel to the next
  const size_t sampleBytes = form.bits / 8;
  const tmsize_t pieceBytes = form.tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
  // A row of a piece: a tile's, or a strip's (the picture's width).
  const size_t rowBytes = size_t(form.pieceWidth) * step * sampleBytes;
  if (pieceBytes <= 0 || size_t(pieceBytes) < rowBytes) throw Exception("Unable to read the picture's pixels");
  const uint32_t stripsPerPlane = form.tiled ? 0 : TIFFNumberOfStrips(tif) / planes;
  // Bands of one group: from one row where a band and a block both start
  // to the next (factors are powers of two).
  const uint32_t bands = uint32_t((uint64_t(shownHeight) + form.pieceRows - 1) / form.pieceRows);
  const uint32_t common = 1u << std::min(__builtin_ctz(form.pieceRows), __builtin_ctz(factor));
  const uint32_t bandsPerGroup = factor / common;
  const uint32_t groups = uint32_t((uint64_t(bands) + bandsPerGroup - 1) / bandsPerGroup);
  const uint64_t sumsBytes = uint64_t(shownWidth) * 3 * 2 * ((form.pieceRows + factor - 1) / factor + 1);
  const uint32_t threads = ReadingThreads(groups, 2 * uint64_t(pieceBytes) * planes + sumsBytes);

  std::atomic<uint32_t> nextGroup{0};
  std::atomic<bool> stop{false};
  std::atomic<int64_t> decodedPixels{0};
  std::atomic<uint64_t> read{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  // One thread's reading: groups one after the other, as long as there are
  // any and no thread has failed.
  auto readGroups = [&](TIFF* t) {
    int64_t pixels = 0;
    uint64_t pieceRead = 0;
    try {
      TBlockSums sums(&upright, width, height, factor, form.pieceRows, form.samples == 1 && !form.palette ? 1 : 3,
                      form.planes, form.whiteIsZero);
      std::vector<std::vector<uint8_t>> pieces(planes, std::vector<uint8_t>(size_t(pieceBytes)));
      // Decodes the piece of each plane at (left, top), index of a strip;
      // what could not be read is black (white where 0 is white).
      auto decode = [&](uint32_t left, uint32_t top, uint32_t index, uint32_t rows, uint32_t columns) {
        bool any = false;
        for (uint32_t s = 0; s < planes; ++s) {
          std::vector<uint8_t>& piece = pieces[s];
          const tmsize_t want = form.tiled ? pieceBytes : tmsize_t(rowBytes) * rows;  // a tile is decoded whole
          const tmsize_t got =
              form.tiled ? TIFFReadEncodedTile(t, TIFFComputeTile(t, left, top, 0, uint16_t(s)), piece.data(), want)
                         : TIFFReadEncodedStrip(t, s * stripsPerPlane + index, piece.data(), want);
          any = any || got > 0;
          const size_t valid = size_t(std::max<tmsize_t>(0, got));
          if (valid < size_t(want))
            std::fill(piece.begin() + long(valid), piece.begin() + long(want), form.whiteIsZero ? 0xFF : 0);
        }
        pixels += int64_t(columns) * rows;
        pieceRead += any;
      };
      // Adds rows of the pieces just decoded, columns left .. left + columns - 1.
      auto add = [&](uint32_t left, uint32_t top, uint32_t rows, uint32_t columns) {
        for (uint32_t r = 0; r < rows && top + r < shownHeight; ++r) {
          uint16_t* row = sums.Row(top + r);
          if (!row) continue;
          const size_t at = size_t(r) * rowBytes;
          if (form.bits == 8) {
            const uint8_t* p[3] = {};
            for (uint32_t s = 0; s < 3; ++s)
              p[s] = form.planes ? pieces[s < planes ? s : 0].data() + at : pieces[0].data() + at + (s < step ? s : 0);
            AddSamples<uint8_t>(row, sums, left, columns, p, step, form);
          } else {
            const uint16_t* p[3] = {};
            for (uint32_t s = 0; s < 3; ++s)
              p[s] = reinterpret_cast<const uint16_t*>(form.planes ? pieces[s < planes ? s : 0].data() + at
                                                                   : pieces[0].data() + at) +
                     (form.planes || s >= step ? 0 : s);
            AddSamples<uint16_t>(row, sums, left, columns, p, step, form);
          }
        }
      };
      for (uint32_t g = 0; !stop && (g = nextGroup++) < groups;) {
        const uint32_t last = uint32_t(std::min<uint64_t>(bands, uint64_t(g + 1) * bandsPerGroup));
        for (uint32_t index = g * bandsPerGroup; index < last && !stop; ++index) {
          if (!plan.Reads(index)) continue;
          const uint32_t top = index * form.pieceRows;
          const uint32_t rows = std::min(form.pieceRows, height - top);
          if (const auto& hook = TiffPieceHook()) hook(index);
          sums.StartBand(top);
          if (!form.tiled) {
            decode(0, top, index, rows, width);
            add(0, top, rows, width);
            continue;
          }
          for (uint32_t left = 0; left < shownWidth && !stop; left += form.pieceWidth) {
            const uint32_t columns = std::min(form.pieceWidth, width - left);
            decode(left, top, index, rows, columns);
            add(left, top, rows, columns);
          }
        }
      }
      if (!stop) sums.Finish();
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
    decodedPixels += pixels;
    read += pieceRead;
  };
  std::vector<std::thread> helpers;
  std::vector<std::unique_ptr<TIFF, TTiffCloser>> handles;
  for (uint32_t i = 1; i < threads; ++i) {
    auto handle = AnotherHandle(tif, path, form);
    if (!handle) break;
    handles.push_back(std::move(handle));
    try {
      helpers.emplace_back(readGroups, handles.back().get());
    } catch (const std::system_error&) {
      break;  // no thread to be had: the others read its groups
    }
  }
  readGroups(tif);
  for (std::thread& helper : helpers) helper.join();
  DecodeWork().pixels += decodedPixels;
  if (failure) std::rethrow_exception(failure);
  // A reduced picture of which no piece could be read is not shown as a
  // blank one; at full size it shows black, as libtiff's conversion leaves it.
  if (read == 0 && factor > 1) throw Exception("Unable to read the picture's pixels");
  return upright.Release();
}

// The picture at full size, upright. A damaged piece stays blank.
TBitmap* LoadWhole(TIFF* tif, uint32_t width, uint32_t height, uint16_t orientation, const AnsiString& path) {
  if (OnePieceWide(tif, width) && orientation <= ORIENTATION_BOTLEFT) {
    // Strips (or tiles as wide as the picture) of a picture upright or
    // mirrored go straight into the bitmap, one at a time: asked for
    // bottom-up, libtiff mirrors them and lays the piece's rows as the
    // bitmap's memory holds them, from the lowest upright row of it up.
    // Beside libtiff's piece as stored nothing but the bitmap is held.
    std::unique_ptr<TBitmap> bitmap = NewPictureBitmap(width, height);
    TPieces pieces(tif, width, height, ORIENTATION_BOTLEFT);
    const bool upsideDown = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT;
    for (uint32_t top = 0; top < height; top += pieces.BandRows()) {
      const uint32_t rows = std::min(pieces.BandRows(), height - top);
      auto* raster = static_cast<uint32_t*>(bitmap->ScanLine(int(upsideDown ? height - 1 - top : top + rows - 1)));
      if (!pieces.ReadRows(top, rows, raster)) std::fill_n(raster, size_t(width) * rows, 0u);
    }
    if (pieces.Read() == 0) throw Exception("Unable to read file '" + path + "': its pixels cannot be converted");
    SwapRedBlue(int(width), int(height), static_cast<uint32_t*>(bitmap->ScanLine(int(height) - 1)));
    return bitmap.release();
  }
  // Tiles, or strips turned by a quarter: piece by piece as stored, each
  // row put where it stands upright (a piece not read stays blank, as the
  // new bitmap is). A tile goes in on its own, not through a band of the
  // picture's width, so that no more than one tile's pixels are held.
  TUprightBitmap upright(width, height, orientation);
  TPieces pieces(tif, width, height);
  if (pieces.Tiled()) {
    for (uint32_t top = 0; top < height; top += pieces.BandRows())
      pieces.ReadTiles(top, [&](uint32_t left, uint32_t columns, uint32_t rows, const uint32_t* pixels) {
        if (!pixels) return;
        for (uint32_t r = 0; r < rows; ++r) upright.Put(top + r, left, columns, pixels + size_t(r) * columns);
      });
  } else {
    std::vector<uint32_t> band(size_t(width) * pieces.BandRows());
    for (uint32_t top = 0; top < height; top += pieces.BandRows()) {
      const uint32_t rows = std::min(pieces.BandRows(), height - top);
      if (!pieces.ReadRows(top, rows, band.data())) continue;
      for (uint32_t r = 0; r < rows; ++r) upright.Put(top + r, 0, width, &band[size_t(r) * width]);
    }
  }
  if (pieces.Read() == 0) throw Exception("Unable to read file '" + path + "': its pixels cannot be converted");
  return upright.Release();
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
  // Bytes of decoded data per byte of the file, the most each codec can
  // reach on any data: uncompressed data is there byte for byte; fax
  // coding takes at least one bit a row; PackBits at most 128 bytes from 2;
  // deflate at most 258 bytes from a match of a bit or two (1,032 to 1);
  // LZW at most the strings of one table of 4,094 codes of up to 12 bits,
  // each a byte longer than the one before (some 1,440 to 1) before the
  // table must start anew; JPEG and the others a few thousand.
  uint64_t ratio;
  switch (compression) {
    case COMPRESSION_NONE: ratio = 1; break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: ratio = std::max<uint64_t>(8 * ((uint64_t(width) + 7) / 8), 4096); break;
    case COMPRESSION_PACKBITS: ratio = 128; break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: ratio = 1040; break;
    case COMPRESSION_LZW: ratio = 1500; break;
    default: ratio = 4096; break;
  }
  return stored / ratio <= fileSize;
}

// libtiff decodes one strip or tile, as declared, into a buffer of its
// own before it converts any of it, and a tile may be declared far wider
// and taller than its picture. A tile within the picture's sides padded to
// the format's multiple of 16 holds no more than the picture so padded (a
// picture stored as one tile is); a larger piece is refused when its
// buffer would be larger than both kMaxOversizedPieceBytes and the
// picture's own stored rows.
void CheckPieceSize(TIFF* tif, uint32_t width, uint32_t height, const AnsiString& path) {
  uint32_t pieceWidth = 0, pieceLength = 0;
  int64_t piece;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &pieceWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &pieceLength);
    if (pieceWidth <= PaddedTileSide(width) && pieceLength <= PaddedTileSide(height)) return;
    piece = int64_t(TIFFTileSize64(tif));
  } else {
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &pieceWidth);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &pieceLength);
    piece = int64_t(TIFFStripSize64(tif));
  }
  const int64_t picture = int64_t(TIFFScanlineSize64(tif)) * height;
  if (piece > std::max(kMaxOversizedPieceBytes, picture))
    throw Exception("Unable to read file '" + path + "': its " + (TIFFIsTiled(tif) ? "tiles" : "strips") + " of " +
                    std::to_string(pieceWidth) + " x " + std::to_string(pieceLength) +
                    " pixels are larger than the picture");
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

uint32_t& TiffReadingThreads() {
  static uint32_t threads = 0;
  return threads;
}

std::function<void(uint32_t piece)>& TiffPieceHook() {
  static std::function<void(uint32_t piece)> hook;
  return hook;
}

uint32_t PreviewReduction(int64_t width, int64_t height, int wantWidth, int wantHeight) {
  if (wantWidth <= 0 || wantHeight <= 0 || width <= 0 || height <= 0) return 1;
  uint32_t factor = 1;
  while (factor < 64 && (int64_t(factor) * 2 * wantWidth <= width || int64_t(factor) * 2 * wantHeight <= height))
    factor *= 2;
  return factor;
}

TBitmap* LoadTiffAsBitmap(const AnsiString& path, int64_t maxPixels, int wantWidth, int wantHeight, TPictureSize* own) {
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
  CheckPieceSize(tif.get(), width, height, path);
  const uint16_t orientation = OrientationOf(tif.get());
  const bool turned = orientation >= ORIENTATION_LEFTTOP;
  if (own) *own = TPictureSize{turned ? height : width, turned ? width : height};
  const uint32_t wanted = PreviewReduction(turned ? height : width, turned ? width : height, wantWidth, wantHeight);
  const bool beyond = maxPixels > 0 && int64_t(width) * int64_t(height) > maxPixels;
  TStraightForm form;
  const bool straight = StraightForm(tif.get(), width, height, form);
  if (beyond || wanted > 1) {
    const uint32_t factor = PlanReduction(tif.get(), width, height, beyond ? maxPixels : INT64_MAX, wanted);
    // Nor is a picture beyond the limit read band by band when the file
    // cannot hold its data: every band would be decoded to nothing. (One
    // within the limit shows what it holds, the rest blank, as ever.)
    if (beyond && !DataFitsTheFile(tif.get(), width, height, TiffFileSize(path)))
      throw Exception("Unable to read file '" + path + "': the file ends before its picture data");
    // The pixels decoded, not the file's size, bound the time it takes.
    const TBandPlan plan = PlanBands(tif.get(), width, height, factor, TiffMaxDecodedPixels);
    if (plan.pixels > TiffMaxDecodedPixels)
      throw EPictureTooLarge(PictureTooMuchWorkText(width, height, plan.pixels, TiffMaxDecodedPixels));
    if (straight && compression == COMPRESSION_JPEG && !form.planes && form.bits == 8 && form.pieceRows % 16 == 0 &&
        (!form.tiled || form.pieceWidth % 16 == 0)) {
      uint16_t photometric = 0;
      TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
      return LoadJpegScaled(tif.get(), width, height, factor, orientation, plan, form, photometric, TiffFileSize(path));
    }
    if (straight) return LoadStraight(tif.get(), path, width, height, factor, orientation, plan, form);
    if (ReducesStraight(tif.get())) return LoadReducedStraight(tif.get(), width, height, factor, orientation, plan);
    return LoadReduced(tif.get(), width, height, factor, orientation, plan);
  }
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu / 4 || height > 0x7FFFFFFFu / width / 4)
    throw Exception("Unable to create TBitmap buffer");
  // Within the limit too, pieces padded far beyond the picture cost their
  // whole decoding.
  const TBandPlan plan = PlanBands(tif.get(), width, height, 1, maxPixels > 0 ? TiffMaxDecodedPixels : INT64_MAX);
  if (plan.pixels > TiffMaxDecodedPixels && maxPixels > 0)
    throw EPictureTooLarge(PictureTooMuchWorkText(width, height, plan.pixels, TiffMaxDecodedPixels));
  if (straight) return LoadStraight(tif.get(), path, width, height, 1, orientation, plan, form);
  return LoadWhole(tif.get(), width, height, orientation, path);
}

}  // namespace kelnor
