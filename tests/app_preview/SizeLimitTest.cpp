// Pictures that declare huge sizes in a few bytes: the preview refuses them
// before anything of their size is made, with a Dutch caption that names
// the size and the limit; a huge JPEG is decoded at an eighth instead.
#include <tiffio.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PreviewFixture.h"
#include "app/TiffReader.h"
#include "framework/base/Stream.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

using Bytes = std::string;

void PutBE32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(char(v >> s));
}
void PutLE32(Bytes& b, uint32_t v) {
  for (int s = 0; s <= 24; s += 8) b.push_back(char(v >> s));
}
void PutLE16(Bytes& b, uint16_t v) {
  b.push_back(char(v));
  b.push_back(char(v >> 8));
}

void AddChunk(Bytes& f, const char* type, const Bytes& data) {
  PutBE32(f, uint32_t(data.size()));
  Bytes body = Bytes(type, 4) + data;
  f += body;
  PutBE32(f, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A PNG that declares w x h at one bit per pixel, with a tiny image stream.
Bytes HugePng(uint32_t w, uint32_t h) {
  Bytes f("\x89PNG\r\n\x1a\n", 8);
  Bytes ihdr;
  PutBE32(ihdr, w);
  PutBE32(ihdr, h);
  ihdr += Bytes("\x01\x00\x00\x00\x00", 5);
  AddChunk(f, "IHDR", ihdr);
  const Bytef raw[2] = {0, 0};
  Bytef z[32];
  uLongf n = sizeof z;
  compress(z, &n, raw, 2);
  AddChunk(f, "IDAT", Bytes(reinterpret_cast<const char*>(z), n));
  AddChunk(f, "IEND", "");
  return f;
}

// An RLE8 BMP of w x h whose pixel data is one "end of picture" code.
Bytes HugeRleBmp(int32_t w, int32_t h) {
  const uint32_t offBits = 14 + 40 + 256 * 4;
  Bytes f = "BM";
  PutLE32(f, offBits + 2);
  PutLE32(f, 0);
  PutLE32(f, offBits);
  PutLE32(f, 40);
  PutLE32(f, uint32_t(w));
  PutLE32(f, uint32_t(h));
  PutLE16(f, 1);
  PutLE16(f, 8);
  PutLE32(f, BI_RLE8);
  PutLE32(f, 2);
  for (int i = 0; i < 4; ++i) PutLE32(f, 0);
  f += Bytes(256 * 4, '\0');
  f += Bytes("\x00\x01", 2);
  return f;
}

// A small JPEG whose frame header is made to declare w x h; holding: its
// scan padded with zero bits, a bit for each block it declares (Huffman
// coding's least), so that its data could hold the picture.
Bytes JpegDeclaring(uint16_t w, uint16_t h, bool holding = true) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(16, 16);
  TJPEGImage jpeg;
  jpeg.Assign(&bmp);
  TMemoryStream s;
  jpeg.SaveToStream(&s);
  Bytes b(static_cast<const char*>(s.Memory()), size_t(s.Size()));
  size_t sof = b.find("\xFF\xC0");
  if (sof == Bytes::npos) return Bytes();
  b[sof + 5] = char(h >> 8);
  b[sof + 6] = char(h);
  b[sof + 7] = char(w >> 8);
  b[sof + 8] = char(w);
  if (holding) {
    // 4:2:0: four luminance blocks and two of colour for every 16 x 16.
    const size_t blocks = size_t((w + 15) / 16) * ((h + 15) / 16) * 6;
    b.insert(b.size() - 2, Bytes(blocks / 8 + 1, '\0'));
  }
  return b;
}

void WriteHugeTiff(const std::string& path, uint32_t w, uint32_t h) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
  std::vector<uint8_t> line((w + 7) / 8, 0);
  ASSERT_EQ(TIFFWriteScanline(tif, line.data(), 0, 0), 1);
  TIFFClose(tif);
}

// A bilevel 8000 x 6000 scan: the top 1000 rows white, below them the
// left half black and the right half white; in strips of 16 rows or in
// tiles of 256 x 256 (partial at the right and bottom edges).
void WriteLargeScan(const std::string& path, bool tiled) {
  const uint32_t w = 8000, h = 6000;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  auto white = [&](uint32_t x, uint32_t y) { return y < 1000 || x >= w / 2; };
  if (tiled) {
    const uint32_t t = 256;
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, t);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, t);
    std::vector<uint8_t> tile(t * t / 8);
    for (uint32_t ty = 0; ty < h; ty += t)
      for (uint32_t tx = 0; tx < w; tx += t) {
        std::fill(tile.begin(), tile.end(), 0);
        for (uint32_t y = 0; y < t; ++y)
          for (uint32_t x = 0; x < t; ++x)
            if (white(tx + x, ty + y)) tile[(y * t + x) / 8] |= uint8_t(0x80 >> (x % 8));
        ASSERT_GE(TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0), 0);
      }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
    std::vector<uint8_t> line(w / 8);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; x += 8) line[x / 8] = white(x, y) ? 0xFF : 0x00;
      ASSERT_EQ(TIFFWriteScanline(tif, line.data(), y, 0), 1);
    }
  }
  TIFFClose(tif);
}

// A TIFF that declares w x h pixels of the given samples, uncompressed, in
// strips of rowsPerStrip rows, of which only the first row (when there is
// room for one) is written: the file lacks nearly all of its data.
void WriteHollowTiff(const std::string& path, uint32_t w, uint32_t h, uint16_t samples, uint32_t rowsPerStrip) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (samples == 1) {
    std::vector<uint8_t> line(w, 0x80);
    ASSERT_EQ(TIFFWriteScanline(tif, line.data(), 0, 0), 1);
  } else {
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// An RGB TIFF of w x h with each colour a plane of its own, deflated in
// strips of 64 rows, as a scanner's driver writes a large map: pixels of
// plane c at levels[c], up and down by the same amount in pairs of
// columns (an amount of its own for each pair, which no block of two
// columns shows). Every strip of a plane holds the same rows.
Bytes PlanarTiff(uint32_t w, uint32_t h, const uint8_t levels[3]) {
  const uint32_t rows = 64, strips = (h + rows - 1) / rows;
  Bytes blobs[3];
  for (int c = 0; c < 3; ++c) {
    std::vector<Bytef> raw(size_t(w) * rows);
    for (uint32_t x = 0; x < w; ++x) {
      const int by = int((x / 2 * 2654435761u) >> 27);  // 0 .. 31
      const bool paired = x % 2 == 1 || x + 1 < w;
      raw[x] = Bytef(levels[c] + (!paired ? 0 : x % 2 ? -by : by));
    }
    for (uint32_t r = 1; r < rows; ++r) std::copy_n(raw.begin(), w, raw.begin() + size_t(r) * w);
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<Bytef> z(n);
    compress2(z.data(), &n, raw.data(), uLong(raw.size()), 6);
    blobs[c].assign(reinterpret_cast<const char*>(z.data()), n);
  }
  // The header, the strips, the bits, the offsets and counts, the directory.
  Bytes f("II*\0", 4);
  const uint32_t dataAt = 8;
  const uint32_t bitsAt = dataAt + strips * uint32_t(blobs[0].size() + blobs[1].size() + blobs[2].size());
  const uint32_t offsetsAt = bitsAt + 6, countsAt = offsetsAt + 12 * strips, ifdAt = countsAt + 12 * strips;
  PutLE32(f, ifdAt);
  for (const Bytes& b : blobs)
    for (uint32_t i = 0; i < strips; ++i) f += b;
  for (int c = 0; c < 3; ++c) PutLE16(f, 8);
  for (bool offsets : {true, false})
    for (uint32_t c = 0, at = dataAt; c < 3; ++c)
      for (uint32_t i = 0; i < strips; at += uint32_t(blobs[c].size()), ++i)
        PutLE32(f, offsets ? at : uint32_t(blobs[c].size()));
  const uint32_t entries[][4] = {{256, 4, 1, w},
                                 {257, 4, 1, h},
                                 {258, 3, 3, bitsAt},
                                 {259, 3, 1, COMPRESSION_ADOBE_DEFLATE},
                                 {262, 3, 1, 2},
                                 {273, 4, 3 * strips, offsetsAt},
                                 {277, 3, 1, 3},
                                 {278, 4, 1, rows},
                                 {279, 4, 3 * strips, countsAt},
                                 {284, 3, 1, PLANARCONFIG_SEPARATE}};
  PutLE16(f, uint16_t(std::size(entries)));
  for (const auto& e : entries) {
    PutLE16(f, uint16_t(e[0]));
    PutLE16(f, uint16_t(e[1]));
    PutLE32(f, e[2]);
    PutLE32(f, e[3]);
  }
  PutLE32(f, 0);
  return f;
}

std::string TooLarge(int64_t w, int64_t h) {
  return "afbeelding te groot voor de viewer (" + std::to_string(w) + " x " + std::to_string(h) +
         " pixels, de grens is 40 megapixels)";
}

// The bilevel 23,170 x 23,170 TIFF in one strip: a quarter of it is within
// the limit, but its one band of RGBA pixels (2,048 MB) and the strip as
// stored (64 MB) are more than the reader may hold at once.
const std::string kHugeStripTooLarge =
    "afbeelding te groot voor de viewer (23170 x 23170 pixels; het decoderen vraagt 2112 MB geheugen, de grens is "
    "640 MB)";

}  // namespace

TEST_F(PreviewTest, HugeDeclaredPicturesAreRefusedBeforeDecoding) {
  TempFolder::WriteBytes(Temp.File("groot.png"), HugePng(32768, 16384));
  TempFolder::WriteBytes(Temp.File("groot.bmp"), HugeRleBmp(20000, 20000));
  WriteHugeTiff(Temp.File("groot.tif"), 23170, 23170);
  ASSERT_LT(HugePng(32768, 16384).size(), 100u);
  struct Case {
    const char* name;
    int64_t w, h;
  } cases[] = {{"groot.png", 32768, 16384}, {"groot.bmp", 20000, 20000}};
  for (const Case& c : cases) {
    TBitmap32 target;
    try {
      LoadPreviewPicture(Temp.File(c.name), &target);
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const EPictureTooLarge& e) {
      EXPECT_EQ(e.Message(), TooLarge(c.w, c.h)) << c.name;
    }
    EXPECT_EQ(target.Width(), 0) << c.name;
  }
  try {
    delete LoadTiffAsBitmap(Temp.File("groot.tif"), PreviewMaxPixels);
    ADD_FAILURE() << "the TIFF loaded";
  } catch (const EPictureTooLarge& e) {
    EXPECT_EQ(e.Message(), kHugeStripTooLarge);
  }

  // In the pane: the caption line says why nothing is shown.
  MaterialRows({"groot.png", "groot.tif"});
  for (int row = 0; row < 2; ++row) {
    SelectMaterial(row);
    ShowMaterial();
    EXPECT_EQ(Pane->NaamLabel()->Caption(), "  " + (row == 0 ? TooLarge(32768, 16384) : kHugeStripTooLarge)) << row;
  }
  LinkedRows({"groot.bmp"});
  SelectedLinked = 0;
  ShowLinked();
  EXPECT_EQ(Pane->NaamLabel()->Caption(), " " + TooLarge(20000, 20000));
}

// Tiny TIFFs that would cost gigabytes or minutes: a pixel of 59,488
// samples (libtiff's strip buffer grows with them) and an uncompressed
// 100,000 x 100,000 picture whose data the file does not hold. Both are
// refused before anything is decoded, and the pane says it cannot show
// the file.
TEST_F(PreviewTest, TiffsThatCannotHoldTheirPixelsAreRefusedBeforeDecoding) {
  WriteHollowTiff(Temp.File("monsters.tif"), 6000, 6000, 59488, 1);
  WriteHollowTiff(Temp.File("hol.tif"), 100000, 100000, 1, 16);
  WriteHollowTiff(Temp.File("klein.tif"), 3000, 2000, 1, 16);
  for (const char* name : {"monsters.tif", "hol.tif"}) {
    SCOPED_TRACE(name);
    try {
      delete LoadTiffAsBitmap(Temp.File(name), PreviewMaxPixels);
      ADD_FAILURE() << "loaded";
    } catch (const EPictureTooLarge& e) {
      ADD_FAILURE() << e.Message();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().rfind("Unable to", 0), 0u) << e.Message();
    }
  }
  MaterialRows({"monsters.tif", "hol.tif"});
  for (int row = 0; row < 2; ++row) {
    SelectMaterial(row);
    ShowMaterial();
    EXPECT_EQ(Pane->NaamLabel()->Caption(), "  kan bestand niet laden, niet zichtbaar in viewer") << row;
  }
  // Within the limit, a file short of its rows shows what it holds, the
  // rest black, as ever.
  std::unique_ptr<TBitmap> part(LoadTiffAsBitmap(Temp.File("klein.tif"), PreviewMaxPixels));
  EXPECT_EQ(part->Width(), 3000);
  EXPECT_EQ(part->Height(), 2000);
}

TEST_F(PreviewTest, AHugeJpegIsDecodedAtAnEighth) {
  const Bytes jpeg = JpegDeclaring(30000, 30000);
  ASSERT_FALSE(jpeg.empty());
  TempFolder::WriteBytes(Temp.File("groot.jpg"), jpeg);
  TBitmap32 target;
  LoadPreviewPicture(Temp.File("groot.jpg"), &target);
  EXPECT_EQ(target.Width(), 3750);
  EXPECT_EQ(target.Height(), 3750);
  // A size that a half brings within the limit is decoded at a half.
  TempFolder::WriteBytes(Temp.File("half.jpg"), JpegDeclaring(8000, 6000));
  LoadPreviewPicture(Temp.File("half.jpg"), &target);
  EXPECT_EQ(target.Width(), 4000);
  EXPECT_EQ(target.Height(), 3000);
  // Within the limit: full size.
  TempFolder::WriteBytes(Temp.File("klein.jpg"), JpegDeclaring(16, 16));
  LoadPreviewPicture(Temp.File("klein.jpg"), &target);
  EXPECT_EQ(target.Width(), 16);
  // A file too short to hold a bit a block: beyond the limit the decoder
  // would pass over every block for filler, and it is refused; within the
  // limit it shows what it holds, as ever.
  TempFolder::WriteBytes(Temp.File("hol.jpg"), JpegDeclaring(30000, 30000, false));
  EXPECT_THROW(LoadPreviewPicture(Temp.File("hol.jpg"), &target), EInvalidGraphic);
  TempFolder::WriteBytes(Temp.File("hol-klein.jpg"), JpegDeclaring(6000, 6000, false));
  LoadPreviewPicture(Temp.File("hol-klein.jpg"), &target);
  EXPECT_EQ(target.Width(), 6000);
}

// A scan beyond the limit, stored in strips or tiles, is read band by band
// and shown at half its size, upright, each pixel the average of its block.
TEST_F(PreviewTest, ALargeTiffIsReducedWhileDecoding) {
  for (bool tiled : {false, true}) {
    SCOPED_TRACE(tiled ? "tiles" : "strips");
    const std::string path = Temp.File(tiled ? "tegels.tif" : "stroken.tif");
    WriteLargeScan(path, tiled);
    std::unique_ptr<TBitmap> bmp(LoadTiffAsBitmap(path, PreviewMaxPixels));
    ASSERT_EQ(bmp->Width(), 4000);
    ASSERT_EQ(bmp->Height(), 3000);
    TBitmap32 view;
    view.Assign(bmp.get());
    EXPECT_EQ(view.GetPixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(view.GetPixel(10, 499), 0xFFFFFFFFu);
    EXPECT_EQ(view.GetPixel(10, 500), 0xFF000000u);
    EXPECT_EQ(view.GetPixel(1999, 2999), 0xFF000000u);
    EXPECT_EQ(view.GetPixel(2000, 2999), 0xFFFFFFFFu);
    EXPECT_EQ(view.GetPixel(3999, 1500), 0xFFFFFFFFu);
  }
}

// A scan whose colours are planes of their own counts its pixels against
// the decoding bound, as one whose samples lie side by side: a map of
// 140 megapixels shows (its three planes are 420 million samples), one of
// 500 megapixels is refused with the pixels it would decode (its strips
// whole, the last one's rows beyond the picture too).
TEST_F(PreviewTest, APlanarScanCountsItsPixelsOnce) {
  const uint8_t levels[3] = {200, 120, 40};
  const uint32_t w = 10000, h = 14000;
  TempFolder::WriteBytes(Temp.File("kaart.tif"), PlanarTiff(w, h, levels));
  const int64_t before = DecodeWork().pixels;
  TPictureSize own;
  std::unique_ptr<TBitmap> shown(LoadTiffAsBitmap(Temp.File("kaart.tif"), PreviewMaxPixels, 1000, 1000, &own));
  EXPECT_EQ(DecodeWork().pixels - before, int64_t(w) * h);
  EXPECT_EQ(own.width, w);
  ASSERT_EQ(shown->Width(), int(w / 8));
  ASSERT_EQ(shown->Height(), int(h / 8));
  TBitmap32 view;
  view.Assign(shown.get());
  for (const POINT p : {POINT{0, 0}, POINT{624, 875}, POINT{1249, 1749}})
    EXPECT_EQ(view.GetPixel(p.x, p.y), 0xFFC87828u) << p.x << "," << p.y;

  TempFolder::WriteBytes(Temp.File("te-groot.tif"), PlanarTiff(25000, 20000, levels));
  try {
    delete LoadTiffAsBitmap(Temp.File("te-groot.tif"), PreviewMaxPixels, 1000, 1000);
    ADD_FAILURE() << "loaded";
  } catch (const EPictureTooLarge& e) {
    EXPECT_EQ(e.Message(),
              "afbeelding te groot voor de viewer (25000 x 20000 pixels; het decoderen vraagt 501 megapixels, de grens "
              "is 400 megapixels)");
  }
}

}  // namespace kelnor_test
