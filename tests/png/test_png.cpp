/*
 * Tests the PNG codec, and the bitmap, picture and image list code built on it, mostly against
 * pictures made in memory. The fixture helpers build a file whose pixels follow a formula, and
 * ExpectedPixel works out the same pixels independently, so decoding, saving, drawing and
 * assigning are all compared with one source of truth. Failure tests assemble files chunk by
 * chunk, so that one chosen rule is broken, and then check the exception or the state of the
 * object afterwards. Later tests move on to the PNG image list, where the collection of pictures
 * and the system image list must stay in step, and to the chunk layers used by skins.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "PngFixtures.h"
#include "PngObjectKit.h"
#include "PngOperations.h"
#include "framework/base/Seams.h"
#include "framework/base/Stream.h"
#include "imaging/Bitmap32.h"
#include "imaging/PngImage.h"
#include "imaging/PngImageList.h"
#include "imaging/SkinPng.h"
#include "tests/common/Found.h"

using namespace kelnor;
using kelnor::test::Found;
using namespace pngtest;

namespace {

// What one pixel must look like after decoding, in the forms ReadPixel and AlphaRow return it. A
// negative alpha makes ExpectPattern skip the alpha comparison, because AlphaRow has nothing to
// offer for such a picture.
struct Expected {
  COLORREF colour;
  int alpha;  // -1: no alpha buffer
};

// Takes the raw samples from Sample and brings them to eight bits with To8, so a 16-bit file and
// an 8-bit file are both checked by the byte the picture shows. For colour type 3 the sample is an
// index and goes to PaletteColour unscaled; scaling it first would pick another entry.
Expected ExpectedPixel(int x, int y, int depth, int ct) {
  auto s = [&](int c) { return Sample(x, y, c, depth); };
  switch (ct) {
    case 0: {
      uint8_t g = To8(s(0), depth);
      return {RGB(g, g, g), -1};
    }
    case 2: return {RGB(To8(s(0), depth), To8(s(1), depth), To8(s(2), depth)), -1};
    case 3: {
      uint8_t r, g, b;
      PaletteColour(s(0), r, g, b);
      return {RGB(r, g, b), -1};
    }
    case 4: {
      uint8_t g = To8(s(0), depth);
      return {RGB(g, g, g), To8(s(1), depth)};
    }
    // Among the types in kFormats only 6 arrives here: RGB with the alpha as fourth sample.
    default: return {RGB(To8(s(0), depth), To8(s(1), depth), To8(s(2), depth)), To8(s(3), depth)};
  }
}

struct PngFormat {
  int ct, depth;
};
// The fifteen pairs of colour type and bit depth the PNG format allows. Palette images stop at 8
// bits, and RGB and the two alpha types start there.
const PngFormat kFormats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

// The ASSERT macros return from this helper only, so a mismatch ends the comparison of this
// picture while the calling test goes on with its next step. The size is compared first because
// the loops below read pixels by the expected size, not the actual one.
void ExpectPattern(TPNGObject& png, int w, int h, int depth, int ct, const std::string& what) {
  ASSERT_EQ(png.Width(), w) << what;
  ASSERT_EQ(png.Height(), h) << what;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Expected e = ExpectedPixel(x, y, depth, ct);
      ASSERT_EQ(static_cast<COLORREF>(png.ReadPixel(x, y)), e.colour) << what << " at " << x << "," << y;
      if (e.alpha >= 0) { ASSERT_EQ(png.AlphaRow(y)[x], e.alpha) << what << " alpha at " << x << "," << y; }
    }
}

}  // namespace

// Every colour type and depth, plain and Adam7, odd sizes (including ones
// narrower than the first passes), several IDAT chunks: decoded pixels
// match the pattern, and saving and loading again keeps every pixel.
TEST(PngCodec, FixtureMatrixDecodesAndRoundTrips) {
  // With Adam7 the small sizes leave passes empty: the second pass starts at column 4, so a
  // picture 3 wide has no pixels in it, and 1 x 1 has pixels in the first pass only. Odd widths
  // also leave the last byte of a row partly used: 33 pixels of 1 bit take 5 bytes, with a single
  // bit in the fifth.
  const int sizes[][2] = {{1, 1}, {3, 2}, {13, 9}, {33, 17}};
  for (const PngFormat& f : kFormats)
    for (int interlace = 0; interlace <= 1; ++interlace)
      for (auto& sz : sizes) {
        std::string what = "ct " + std::to_string(f.ct) + " depth " + std::to_string(f.depth) + " interlace " +
                           std::to_string(interlace) + " " + std::to_string(sz[0]) + "x" + std::to_string(sz[1]);
        FixtureOptions o;
        // Splitting the image data makes the decoder carry its inflate state from one IDAT chunk
        // to the next.
        o.idatPieces = 3;
        TPNGObject png;
        ASSERT_NO_THROW(LoadPng(png, MakePng(sz[0], sz[1], f.depth, f.ct, interlace, o))) << what;
        ExpectPattern(png, sz[0], sz[1], f.depth, f.ct, what);
        EXPECT_EQ(png.Interlacing, interlace);

        Bytes saved = SavePng(png);
        TPNGObject again;
        ASSERT_NO_THROW(LoadPng(again, saved)) << what;
        ExpectPattern(again, sz[0], sz[1], f.depth, f.ct, what + " after saving");
        // A picture of depth 2 is written back with depth 4, and the other depths stay as they
        // were. That is why the round trip is compared by pixel colour and not by the bytes of the
        // file.
        EXPECT_EQ(again.HeaderChunk()->BitDepth, f.depth == 2 ? 4 : f.depth) << what;
      }
}

TEST(PngCodec, EncoderFiltersAndIdatSizes) {
  // Noisy RGB data so that the compressed stream spans several chunks.
  const int w = 300, h = 300;
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(w, h);
  // The fixed seed gives the same noise on each run, so a failure can be repeated. Noise hardly
  // compresses: 300 rows of 1 + 900 bytes are 270300 bytes, several times the chunk size tested
  // below.
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp.ScanLine(y));
    for (int i = 0; i < w * 3; ++i) row[i] = uint8_t(rng());
  }
  TPNGObject png;
  png.Assign(&bmp);
  // One filter alone, no filtering, and two sets from which the encoder may choose row by row.
  // Whatever it chooses, the decoded pixels must be the same.
  for (TFilters filters : {FilterBit(pfSub), FilterBit(pfNone), FilterBit(pfSub) | FilterBit(pfUp),
                           FilterBit(pfAverage) | FilterBit(pfPaeth) | FilterBit(pfNone)}) {
    png.EncodeFilters = filters;
    for (int interlace = 0; interlace <= 1; ++interlace) {
      png.Interlacing = uint8_t(interlace);
      Bytes saved = SavePng(png);
      // Walk the chunks: every IDAT but the last holds exactly 65535 bytes.
      std::vector<uint32_t> idat;
      // Starts behind the 8 bytes of signature. A chunk is a length, a type, the data and a CRC,
      // four bytes for each part but the data, hence the step of 12 + len.
      for (size_t at = 8; at + 8 <= saved.size();) {
        // The first byte is widened to unsigned before the shift; as a promoted int, a value of
        // 0x80 or more would be shifted into the sign bit.
        uint32_t len = (uint32_t(saved[at]) << 24) | (saved[at + 1] << 16) | (saved[at + 2] << 8) | saved[at + 3];
        if (std::string(saved.begin() + at + 4, saved.begin() + at + 8) == "IDAT") idat.push_back(len);
        at += 12 + len;
      }
      ASSERT_GE(idat.size(), 2u);
      for (size_t i = 0; i + 1 < idat.size(); ++i) EXPECT_EQ(idat[i], 65535u);
      TPNGObject again;
      LoadPng(again, saved);
      // Samples 43 rows and 60 columns instead of all 90000 pixels. The steps 7 and 5 share no
      // factor with 8, so the samples still fall on every position of the 8 x 8 Adam7 grid and
      // thus on every pass.
      for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 5)
          ASSERT_EQ(again.ReadPixel(x, y), png.ReadPixel(x, y)) << "filters " << filters << " at " << x << "," << y;
    }
  }
}

TEST(PngCodec, AncillaryChunksGammaAndText) {
  FixtureOptions o;
  o.text = true;
  o.gamma = true;
  TPNGObject png;
  LoadPng(png, MakePng(4, 4, 8, 2, 0, o));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(png.GammaMap[i], i);  // 45455 is the identity
  auto* text = png.ChunkList->Find<TChunktEXt>();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Keyword, "Title");
  EXPECT_EQ(text->Text, "Kelnor test");
  // The text of a zTXt chunk is stored deflated; Text must give it inflated, and after saving and
  // loading again it must still read the same.
  auto* z = png.ChunkList->Find<TChunkzTXt>();
  ASSERT_TRUE(z);
  EXPECT_EQ(z->Keyword, "Comment");
  EXPECT_EQ(z->Text, "compressed comment text");
  auto* time = png.ChunkList->Find<TChunktIME>();
  ASSERT_TRUE(time);
  EXPECT_EQ(time->Year, 2024);
  EXPECT_EQ(time->Second, 45);

  TPNGObject again;
  LoadPng(again, SavePng(png));
  EXPECT_EQ(Found(again.ChunkList->Find<TChunkzTXt>(), "the zTXt chunk read back")->Text, "compressed comment text");
  EXPECT_EQ(Found(again.ChunkList->Find<TChunktIME>(), "the tIME chunk read back")->Day, 17);

  // gAMA 100000 bends the map as the format defines.
  Bytes f = Signature();
  AddChunk(f, "IHDR", Ihdr(1, 1, 8, 0, 0));
  Bytes g;
  PutBE32(g, 100000);
  AddChunk(f, "gAMA", g);
  AddChunk(f, "cHRM", Bytes(32, 1));
  AddChunk(f, "sRGB", {0});
  // The smallest image data for a 1 x 1 grey picture: the filter byte of the row and one sample.
  AddChunk(f, "IDAT", Deflate({0, 0}));
  AddChunk(f, "IDAT", {});  // trailing empty IDAT chunks are skipped
  AddChunk(f, "IEND", {});
  TPNGObject gm;
  LoadPng(gm, f);
  // A gAMA of 100000 stands for gamma 1.0, and the map becomes 255 * (i / 255) ^ (1 / 2.2),
  // rounded. For i = 64 that is 255 * 0.5335 = 136, while 0 and 255 stay where they are. With
  // 45455 the exponent is 1, which is the identity tested above.
  EXPECT_EQ(gm.GammaMap[0], 0);
  EXPECT_EQ(gm.GammaMap[1], 21);
  EXPECT_EQ(gm.GammaMap[64], 136);
  EXPECT_EQ(gm.GammaMap[128], 186);
  EXPECT_EQ(gm.GammaMap[255], 255);
  // cHRM is dropped, sRGB kept as a plain chunk.
  for (int i = 0; i < gm.ChunkList->Count(); ++i) EXPECT_NE(std::string(gm.ChunkList->Item(i)->ChunkType(), 4), "cHRM");
  bool srgb = false;
  for (int i = 0; i < gm.ChunkList->Count(); ++i)
    srgb = srgb || std::string(gm.ChunkList->Item(i)->ChunkType(), 4) == "sRGB";
  EXPECT_TRUE(srgb);
}

TEST(PngCodec, TransparencyKinds) {
  FixtureOptions o;
  o.trns = true;
  TPNGObject pal;
  LoadPng(pal, MakePng(4, 4, 8, 3, 0, o));
  // A palette whose transparency amounts to a single fully transparent entry counts as a key
  // colour, not as partial alpha; the key reported is the colour of that entry, here number 1.
  EXPECT_EQ(pal.TransparencyKind(), ptmBit);
  uint8_t r, g, b;
  PaletteColour(1, r, g, b);
  EXPECT_EQ(static_cast<COLORREF>(pal.SingleTransparentColour()), RGB(r, g, b));

  // One entry of 128: partial transparency.
  Bytes f = Signature();
  AddChunk(f, "IHDR", Ihdr(1, 1, 8, 3, 0));
  AddChunk(f, "PLTE", {1, 2, 3});
  AddChunk(f, "tRNS", {128});
  AddChunk(f, "IDAT", Deflate({0, 0}));
  AddChunk(f, "IEND", {});
  TPNGObject partial;
  LoadPng(partial, f);
  EXPECT_EQ(partial.TransparencyKind(), ptmPartial);

  TPNGObject rgba;
  LoadPng(rgba, MakePng(16, 16, 8, 6, 0));
  EXPECT_EQ(rgba.TransparencyKind(), ptmPartial);
  // The alpha is kept apart from the colours: the bitmap has 24 bits per pixel although the file
  // has 32, and the alpha rows lie one byte per pixel apart, 16 for this width.
  EXPECT_EQ(rgba.HeaderChunk()->BitmapInfo()->bmiHeader.biBitCount, 24);
  EXPECT_EQ(rgba.AlphaRow(1) - rgba.AlphaRow(0), 16);

  // A 16-bit grey key is compared by the byte the picture shows.
  TPNGObject grey16;
  LoadPng(grey16, MakePng(3, 3, 16, 0, 0, o));
  uint8_t k = To8(Sample(0, 0, 0, 16), 16);
  EXPECT_EQ(static_cast<COLORREF>(grey16.SingleTransparentColour()), RGB(k, k, k));
}

namespace {

// One damaged file and the error it must give. The class is compared for identity, so an exception
// of a derived or a base class fails the case.
struct ErrorCase {
  const char* name;
  Bytes bytes;
  TClass expected;
  std::string message;
};

// Joins the given chunks into a file in the order listed and adds nothing of its own, not even
// IEND. Cases can therefore leave a chunk out, put it in the wrong place or end the file early.
Bytes WithChunks(std::initializer_list<std::pair<std::string, Bytes>> chunks, bool signature = true) {
  Bytes f = signature ? Signature() : Bytes{};
  for (auto& c : chunks) AddChunk(f, c.first, c.second);
  return f;
}

}  // namespace

TEST(PngCodec, EachErrorClassWithItsMessage) {
  const Bytes idat = Deflate({0, 0});
  std::vector<ErrorCase> cases;
  // Eight bytes, as long as a real signature, so it is the content that is refused and not a file
  // that is too short.
  cases.push_back({"signature", Bytes{'n', 'o', 't', 'a', 'p', 'n', 'g', '!'}, EPNGInvalidFileHeader::StaticClass(),
                   EPNGInvalidFileHeaderText});
  cases.push_back({"signature only", Signature(), EPngUnexpectedEnd::StaticClass(), EPNGUnexpectedEndText});
  cases.push_back({"IEND first", WithChunks({{"IEND", {}}}), EPNGIHDRNotFirst::StaticClass(), EPNGIHDRNotFirstText});
  cases.push_back({"no IDAT", WithChunks({{"IHDR", Ihdr(1, 1, 8, 0, 0)}, {"IEND", {}}}), EPNGNoImageData::StaticClass(),
                   EPNGNoImageDataText});
  // The capital first letter of ABCD marks the chunk as critical in the PNG format, which means a
  // reader that does not know it must give up.
  cases.push_back({"unknown critical", WithChunks({{"IHDR", Ihdr(1, 1, 8, 0, 0)}, {"ABCD", {1}}}),
                   EPNGUnknownCriticalChunk::StaticClass(), EPNGUnknownCriticalChunkText});
  {
    Bytes f = Signature();
    AddChunk(f, "IHDR", Ihdr(1, 1, 8, 0, 0), true);
    cases.push_back({"crc", f, EPngInvalidCRC::StaticClass(), EPngInvalidCRCText});
  }
  // This file and the header cases after it end right behind IHDR. The expected error can only
  // come up while that chunk is read; a check made later would meet the end of the file first and
  // raise another class.
  cases.push_back({"short IHDR", WithChunks({{"IHDR", Bytes(12, 1)}}), EPngInvalidIHDR::StaticClass(),
                   EPNGInvalidIHDRText});
  cases.push_back({"width 65536", WithChunks({{"IHDR", Ihdr(65536, 1, 8, 0, 0)}}), EPNGSizeExceeds::StaticClass(),
                   EPNGSizeExceedsText});
  // Within the format's limit but far beyond any sensible memory use.
  cases.push_back({"65535 x 65535 RGBA", WithChunks({{"IHDR", Ihdr(65535, 65535, 16, 6, 0)}}),
                   EPNGSizeExceeds::StaticClass(), EPNGSizeExceedsText});
  cases.push_back({"colour type 5", WithChunks({{"IHDR", Ihdr(1, 1, 8, 5, 0)}}), EPngInvalidIHDR::StaticClass(),
                   EPNGInvalidIHDRText});
  cases.push_back({"RGB depth 4", WithChunks({{"IHDR", Ihdr(1, 1, 4, 2, 0)}}), EPngInvalidIHDR::StaticClass(),
                   EPNGInvalidIHDRText});
  cases.push_back({"compression", WithChunks({{"IHDR", Ihdr(1, 1, 8, 0, 0, 1)}}), EPNGUnknownCompression::StaticClass(),
                   EPNGUnknownCompressionText});
  cases.push_back({"interlace", WithChunks({{"IHDR", Ihdr(1, 1, 8, 0, 2)}}), EPNGUnknownInterlace::StaticClass(),
                   EPNGUnknownInterlaceText});
  // Palette entries have three bytes each, so a length of 4 cannot be a palette.
  cases.push_back({"palette length", WithChunks({{"IHDR", Ihdr(1, 1, 8, 3, 0)}, {"PLTE", {1, 2, 3, 4}}}),
                   EPNGInvalidPalette::StaticClass(), EPNGInvalidPaletteText});
  // 257 is one more than the 256 entries a palette can have at most.
  cases.push_back({"tRNS length", WithChunks({{"IHDR", Ihdr(1, 1, 8, 3, 0)}, {"tRNS", Bytes(257, 1)}}),
                   EPNGInvalidPalette::StaticClass(), EPNGInvalidPaletteText});
  {
    Bytes z = Deflate(Bytes(2 * 65, 0));  // 64 x 2 grey rows
    Bytes f = Signature();
    AddChunk(f, "IHDR", Ihdr(64, 2, 8, 0, 0));
    // Four bytes hold little more than the two-byte zlib header, so the picture is unfinished when
    // tEXt comes in between. The format wants the IDAT chunks of a picture to follow one another
    // directly.
    AddChunk(f, "IDAT", Bytes(z.begin(), z.begin() + 4));
    AddChunk(f, "tEXt", {'a', 0, 'b'});
    AddChunk(f, "IDAT", Bytes(z.begin() + 4, z.end()));
    AddChunk(f, "IEND", {});
    cases.push_back({"IDAT split by tEXt", f, EPNGMissingMultipleIDAT::StaticClass(), EPNGMissingMultipleIDATText});
  }
  // 0x78 0x9C is a valid zlib header. The 0xFF after it announces a deflate block of the reserved
  // type 3, so inflate itself fails with -3, and its text becomes part of the message.
  cases.push_back({"bad deflate", WithChunks({{"IHDR", Ihdr(4, 4, 8, 0, 0)}, {"IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF}}}),
                   EPNGZLIBError::StaticClass(),
                   std::string(EPNGZLIBErrorText) + "\r\n Description: data error (-3)"});
  {
    // A chunk claiming nearly 2 GB in a file of a few dozen bytes.
    Bytes f = WithChunks({{"IHDR", Ihdr(1, 1, 8, 0, 0)}});
    // The length is below the format's limit of 2^31 - 1, so it is refused only because the data
    // ends: three bytes follow the type. The error must be the end of the file, not a failed
    // allocation.
    PutBE32(f, 0x7FFFFFF0u);
    f.insert(f.end(), {'t', 'E', 'X', 't', 1, 2, 3});
    cases.push_back({"huge length", f, EPngUnexpectedEnd::StaticClass(), EPNGUnexpectedEndText});
  }
  {
    Bytes f = MakePng(8, 8, 8, 2, 0);
    // Of the 20 bytes removed, 12 are the IEND chunk and 4 the CRC of the last IDAT, which leaves
    // 4 to come off its data.
    f.resize(f.size() - 20);  // ends inside the image data
    cases.push_back({"truncated IDAT", f, EPngUnexpectedEnd::StaticClass(), EPNGUnexpectedEndText});
  }
  {
    // The second header would need over 10 GB, 60000 * 60000 * 3 bytes. It must be refused for
    // being a second one, before its size counts, hence the class for an invalid IHDR and not the
    // one for the size.
    Bytes f = WithChunks({{"IHDR", Ihdr(1, 1, 8, 0, 0)}, {"IHDR", Ihdr(60000, 60000, 8, 2, 0)}});
    cases.push_back({"second IHDR", f, EPngInvalidIHDR::StaticClass(), EPNGInvalidIHDRText});
  }
  (void)idat;
  // Each case loads into a fresh object, so nothing left by one failure can influence the next.
  for (const ErrorCase& c : cases) {
    TPNGObject png;
    try {
      LoadPng(png, c.bytes);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.ClassType(), c.expected) << c.name << ": " << e.ClassName();
      EXPECT_EQ(e.Message(), c.message) << c.name;
    }
  }

  TPNGObject empty;
  EXPECT_THROW(empty.HeaderChunk(), EPNGHeaderNotPresent);
  EXPECT_THROW(empty.ReadPixel(0, 0), EPNGHeaderNotPresent);
  try {
    empty.SetWidth(5);
    ADD_FAILURE();
  } catch (const EPngError& e) {
    EXPECT_EQ(e.Message(), EPNGCannotChangeSizeText);
  }
  TPNGObject png;
  LoadPng(png, MakePng(2, 2, 8, 2, 0));
  try {
    png.ChunkList->Add<TChunkPLTE>();
    ADD_FAILURE();
  } catch (const EPngError& e) {
    EXPECT_EQ(e.Message(), EPNGCannotAddChunkText);
  }
  // Chunks go where the format wants them.
  auto* gama = png.ChunkList->Add<TChunkgAMA>();
  // gAMA has to stand before PLTE and IDAT, so it goes directly behind IHDR at index 0. The text
  // chunk below is placed last but one, because IEND must stay at the end.
  EXPECT_EQ(gama->IndexInList(), 1);
  auto* text = png.ChunkList->Add<TChunktEXt>();
  EXPECT_EQ(text->IndexInList(), png.ChunkList->Count() - 2);
  EXPECT_THROW(png.ChunkList->Add<TChunkgAMA>(), EPngError);

  // The EPngError texts of the chunk and palette operations.
  auto expectPngError = [](const std::function<void()>& op, const char* message, const char* what) {
    try {
      op();
      ADD_FAILURE() << what << ": no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.ClassType(), EPngError::StaticClass()) << what << ": " << e.ClassName();
      EXPECT_EQ(e.Message(), message) << what;
    }
  };
  expectPngError([&] { empty.ChunkList->Add<TChunktEXt>(); }, EPNGCannotAddInvalidImageText, "add to an empty image");
  // The chunks created here belong to the empty image but not to its list. The sources text and
  // gama are still owned by the list of png, so png has to outlive these calls.
  TChunkIHDR header(&empty);
  expectPngError([&] { header.CopyChunk(text); }, EPNGCannotAssignChunkText, "IHDR from tEXt");
  TChunkPLTE plte(&empty);
  expectPngError([&] { plte.CopyChunk(gama); }, EPNGCannotAssignChunkText, "PLTE from gAMA");
  TChunkgAMA otherGamma(&empty);
  expectPngError([&] { otherGamma.CopyChunk(text); }, EPNGCannotAssignChunkText, "gAMA from tEXt");
  // A pixel whose index lies beyond the one PLTE entry.
  TPNGObject shortPalette;
  // The file loads although its only pixel has index 5 and the palette has one entry. Indices are
  // not compared with the palette during the load; the error comes when the pixel is read.
  LoadPng(shortPalette,
       WithChunks({{"IHDR", Ihdr(1, 1, 8, 3, 0)}, {"PLTE", {1, 2, 3}}, {"IDAT", Deflate({0, 5})}, {"IEND", {}}}));
  expectPngError([&] { shortPalette.ReadPixel(0, 0); }, EPNGUnknownPalEntryText, "palette index 5 of 1");
  expectPngError([&] { Found(shortPalette.ChunkList->Find<TChunkPLTE>(), "the PLTE chunk")->PaletteEntry(1); }, EPNGUnknownPalEntryText,
                 "palette entry 1 of 1");
}

// A damaged image stream whose chunk CRCs are all valid: the zlib
// checksum at its end is tested, also when it lies in an IDAT chunk of its
// own after every row was decoded; the codec raises its zlib error.
TEST(PngCodec, ImageDataChecksumIsTested) {
  const int w = 23, h = 37;  // 851 pixels of grey
  const Bytes raw = RawData(w, h, 8, 0, 0);
  // The cuts are offsets into the zlib stream. With 0 and the full size added at the ends, n cuts
  // give n + 1 IDAT chunks: {10, size - 2} gives the first 10 bytes, the middle and the last 2
  // bytes. A cut at the full size gives an empty last chunk. The CRCs are computed over the pieces
  // as they are, so damage in z gets past them.
  auto file = [&](const Bytes& z, std::vector<size_t> cuts) {
    Bytes f = Signature();
    AddChunk(f, "IHDR", Ihdr(w, h, 8, 0, 0));
    cuts.insert(cuts.begin(), 0);
    cuts.push_back(z.size());
    for (size_t i = 0; i + 1 < cuts.size(); ++i)
      AddChunk(f, "IDAT", Bytes(z.begin() + long(cuts[i]), z.begin() + long(cuts[i + 1])));
    AddChunk(f, "IEND", {});
    return f;
  };
  const Bytes stored = Deflate(raw, 0);  // stored blocks: a flipped byte changes only the pixels
  const Bytes packed = Deflate(raw, 9);
  Bytes flippedPixel = stored;
  flippedPixel[stored.size() / 2] ^= 0x10;
  Bytes flippedSum = packed;
  // The zlib stream ends with its four-byte Adler-32 sum. Changing only its last byte leaves the
  // compressed data whole: every row decodes correctly and nothing but the sum can reveal the
  // damage. Cutting at size - 4 puts just this sum into the last chunk.
  flippedSum.back() ^= 1;
  struct Case {
    const char* name;
    Bytes bytes;
    bool damaged;
  } cases[] = {
      {"intact", file(packed, {}), false},
      {"intact, trailer in a chunk of its own", file(packed, {packed.size() - 4}), false},
      {"intact, empty IDAT after the end", file(packed, {packed.size()}), false},
      {"pixel byte flipped", file(flippedPixel, {}), true},
      {"checksum flipped", file(flippedSum, {}), true},
      {"checksum flipped, in a chunk of its own", file(flippedSum, {packed.size() - 4}), true},
      {"checksum flipped, split in three", file(flippedSum, {10, packed.size() - 2}), true},
  };
  for (const Case& c : cases) {
    TPNGObject png;
    if (!c.damaged) {
      ASSERT_NO_THROW(LoadPng(png, c.bytes)) << c.name;
      EXPECT_EQ(png.Width(), w) << c.name;
      continue;
    }
    try {
      LoadPng(png, c.bytes);
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const EPNGZLIBError& e) {
      EXPECT_EQ(e.Message(), std::string(EPNGZLIBErrorText) + "\r\n Description: data error (-3)") << c.name;
    }
  }
}

// After a load that failed, at any point, the object stays usable: every
// operation works on what was read or on an empty picture, or raises.
TEST(PngCodec, AFailedLoadLeavesAUsableObject) {
  TPNGObject rgb4;
  EXPECT_THROW(LoadPng(rgb4, WithChunks({{"IHDR", Ihdr(3, 3, 4, 2, 0)}, {"IDAT", Deflate(Bytes(12, 0))}})),
               EPngInvalidIHDR);
  // The refused header must leave no trace. If its 3 x 3 size stayed behind, later calls would
  // work on a picture that has no pixels.
  EXPECT_TRUE(rgb4.Empty());
  EXPECT_EQ(rgb4.Width(), 0);
  EXPECT_THROW(rgb4.ReadPixel(0, 0), EPNGHeaderNotPresent);
  ExercisePng(rgb4);

  Bytes pal;
  for (int i = 0; i < 4; ++i) pal.insert(pal.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  Bytes longTrns(300, 0);
  Bytes crcIhdr = Signature();
  AddChunk(crcIhdr, "IHDR", Ihdr(4, 4, 8, 0, 0), true);
  Bytes flipped = MakePng(9, 7, 8, 6, 0);
  // IEND takes the last 12 bytes and the CRC of the IDAT the 4 before them, so the last byte of
  // image data is at size - 17.
  flipped[flipped.size() - 12 - 5] ^= 1;  // the last byte of the zlib checksum, its CRC left wrong
  // The files stop at different stages: in the header, at a palette or tRNS chunk, and in the
  // image data, once without a palette where one is needed.
  const std::vector<Bytes> failing = {
      WithChunks({{"IHDR", Ihdr(0, 5, 8, 0, 0)}}),
      WithChunks({{"IHDR", Ihdr(5, 5, 8, 5, 0)}}),
      crcIhdr,
      WithChunks({{"IHDR", Ihdr(2, 2, 8, 3, 0)}, {"PLTE", pal}, {"tRNS", longTrns}}),
      WithChunks({{"IHDR", Ihdr(2, 2, 8, 3, 0)}, {"PLTE", {1, 2}}}),
      WithChunks({{"IHDR", Ihdr(2, 2, 8, 3, 0)}, {"IDAT", Deflate({0, 9, 9, 0, 9, 9})}}),
      Bytes(flipped.begin(), flipped.end() - 30),
      flipped,
  };
  // The same object is exercised and then loaded once more, which shows that a load does not
  // depend on what a failed one left behind.
  for (const Bytes& b : failing) {
    TPNGObject png;
    EXPECT_THROW(LoadPng(png, b), Exception);
    ExercisePng(png);
    // And it loads a good image again afterwards.
    ASSERT_NO_THROW(LoadPng(png, MakePng(3, 2, 8, 2, 0)));
    EXPECT_EQ(png.Width(), 3);
  }
}

// Truncations at every length and random damage, with and without
// repaired CRCs (so that damage reaches the decoder), end in the codec's
// own exceptions or in a valid image, never in anything else.
TEST(PngCodec, DamagedInputEndsInExceptionsOnly) {
  std::vector<Bytes> fixtures = {MakePng(9, 7, 8, 6, 1), MakePng(20, 5, 4, 3, 0, {true, false, false, 2}),
                                 MakePng(6, 6, 16, 2, 0, {false, true, true, 1}), MakePng(17, 3, 2, 0, 1)};
  std::mt19937 rng(12345);
  int loads = 0, failures = 0;
  // Counts how each input ended. Reading a pixel and saving happen inside the try as well, so an
  // input that loads but fails there raises both counters. HasHeader guards these calls, which
  // need a header.
  auto attempt = [&](const Bytes& b) {
    TPNGObject png;
    try {
      LoadPng(png, b);
      ++loads;
      if (png.HasHeader()) {
        png.ReadPixel(0, 0);
        SavePng(png);
      }
    } catch (const Exception&) {
      ++failures;
    } catch (...) {
      ADD_FAILURE() << "an exception of another kind";
    }
  };
  for (const Bytes& f : fixtures) {
    for (size_t n = 0; n < f.size(); ++n) attempt(Bytes(f.begin(), f.begin() + n));
    for (int round = 0; round < 400; ++round) {
      Bytes b = f;
      int flips = 1 + int(rng() % 4);
      // Flips one bit somewhere behind the signature; damage within the first 8 bytes would end
      // each load at the signature test and never reach the chunks. Two flips can hit the same bit
      // and cancel out.
      for (int i = 0; i < flips; ++i) b[8 + rng() % (b.size() - 8)] ^= uint8_t(1u << (rng() % 8));
      attempt(b);
      // The same damage with every CRC made right again.
      for (size_t at = 8; at + 12 <= b.size();) {
        uint32_t len = (uint32_t(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
        // A flipped bit may have changed this length, and then the walk stops and the rest keeps
        // its CRCs. The loop condition ensures that the subtraction cannot wrap below zero,
        // whereas adding a huge len to at could overflow a 32-bit size_t.
        if (len > b.size() - at - 12) break;
        // The CRC covers the type and the data but not the length field, hence the start at + 4
        // and the size len + 4. It is stored with the high byte first.
        uint32_t crc = uint32_t(crc32(0, b.data() + at + 4, uInt(len + 4)));
        b[at + 8 + len] = uint8_t(crc >> 24);
        b[at + 9 + len] = uint8_t(crc >> 16);
        b[at + 10 + len] = uint8_t(crc >> 8);
        b[at + 11 + len] = uint8_t(crc);
        at += 12 + len;
      }
      attempt(b);
    }
  }
  // Both outcomes must have occurred; otherwise the loops would have tried only one side of what
  // is claimed.
  EXPECT_GT(failures, 0);
  EXPECT_GT(loads, 0);
}

namespace {

// Repeats the rounding the drawing code must have. Adding 255 before the shift keeps the ends
// exact: at alpha 255 the result is s, at alpha 0 it is d. Between them it rounds down: s = 0, a =
// 128, d = 255 gives 32640 >> 8 = 127.
int Blend(int s, int a, int d) { return (s * a + d * (255 - a) + 255) >> 8; }

}  // namespace

TEST(PngDraw, AlphaKeyColourAndOpaque) {
  // Alpha: drawn at its own size at the rectangle's corner, blended.
  TPNGObject rgba;
  LoadPng(rgba, MakePng(8, 8, 8, 6, 0));
  auto bmp = White32(20, 20);
  // Much larger than the picture, to show that a picture with alpha is not stretched. It covers
  // columns 2 to 9 and rows 3 to 10, so (12, 14) lies in the rectangle but must stay white.
  RECT big{2, 3, 20, 20};
  rgba.Draw(bmp->Canvas(), big);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      Expected e = ExpectedPixel(x, y, 8, 6);
      COLORREF want = RGB(Blend(GetRValue(e.colour), e.alpha, 255), Blend(GetGValue(e.colour), e.alpha, 255),
                          Blend(GetBValue(e.colour), e.alpha, 255));
      ASSERT_EQ(At(bmp.get(), x + 2, y + 3), want) << x << "," << y;
    }
  EXPECT_EQ(At(bmp.get(), 12, 14), RGB(255, 255, 255));

  // Key colour: pixels of the key leave the destination alone.
  FixtureOptions o;
  o.trns = true;
  TPNGObject keyed;
  LoadPng(keyed, MakePng(6, 6, 8, 2, 0, o));
  auto b2 = White32(6, 6);
  RECT r{0, 0, 6, 6};
  keyed.Draw(b2->Canvas(), r);
  EXPECT_EQ(At(b2.get(), 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(At(b2.get(), 1, 0), ExpectedPixel(1, 0, 8, 2).colour);

  // Opaque: stretched over the rectangle.
  TPNGObject opaque;
  LoadPng(opaque, MakePng(2, 2, 8, 2, 0));
  auto b3 = White32(8, 8);
  RECT all{0, 0, 8, 8};
  opaque.Draw(b3->Canvas(), all);
  EXPECT_EQ(At(b3.get(), 7, 7), ExpectedPixel(1, 1, 8, 2).colour);
  EXPECT_EQ(At(b3.get(), 0, 0), ExpectedPixel(0, 0, 8, 2).colour);
}

// A picture assigned into a bitmap of its own size replaces the old
// pixels: the partly transparent pixels of a PNG used to let the previous
// picture show through (in the preview: the previous file's picture).
TEST(PngAssign, APictureReplacesTheOldPixelsOfABitmapOfItsSize) {
  TPNGObject rgba;
  LoadPng(rgba, MakePng(8, 8, 8, 6, 0));
  TPicture picture;
  picture.SetGraphic(&rgba);
  TBitmap32 fresh;
  fresh.Assign(&picture);
  TBitmap32 reused;
  reused.SetDimensions(8, 8);
  // Opaque red, which would tint each pixel with an alpha below 255 if the new picture were
  // blended over the old one. The fresh bitmap has no earlier content and serves as the reference.
  reused.Clear(0xFFFF0000);
  reused.Assign(&picture);
  int seeThrough = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      if (ExpectedPixel(x, y, 8, 6).alpha < 255) ++seeThrough;
      ASSERT_EQ(reused.GetPixel(x, y), fresh.GetPixel(x, y)) << x << "," << y;
    }
  EXPECT_GT(seeThrough, 0);  // the fixture has pixels the old picture could show through
}

TEST(PngAssign, BitmapsPixelsAndPalettes) {
  TPNGObject rgba;
  LoadPng(rgba, MakePng(5, 4, 8, 6, 0));
  TBitmap bmp;
  bmp.Assign(&rgba);
  EXPECT_EQ(bmp.PixelFormat(), pf24bit);
  EXPECT_FALSE(bmp.Transparent());
  // The bitmap gets the plain colour of the pixel, not one blended by its alpha. This is why the
  // way back below yields the same colours, although the alpha itself is lost.
  EXPECT_EQ(static_cast<COLORREF>(bmp.Canvas()->Pixels(3, 2)), ExpectedPixel(3, 2, 8, 6).colour);

  TPNGObject back;
  back.Assign(&bmp);
  EXPECT_EQ(back.HeaderChunk()->ColorType, COLOR_RGB);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(back.ReadPixel(x, y), rgba.ReadPixel(x, y));
  TPNGObject again;
  LoadPng(again, SavePng(back));
  EXPECT_EQ(again.ReadPixel(4, 3), rgba.ReadPixel(4, 3));

  // A PNG without a picture cannot become a bitmap: the conversion error.
  TPNGObject nothing;
  TBitmap untouched;
  untouched.SetPixelFormat(pf24bit);
  untouched.SetSize(3, 3);
  // A failed conversion must leave the target as it was; the width still being 3 shows that it was
  // not cleared beforehand.
  EXPECT_THROW(untouched.Assign(&nothing), EConvertError);
  EXPECT_EQ(untouched.Width(), 3);

  // Pixel access at the edges.
  EXPECT_EQ(rgba.ReadPixel(5, 0), 0);
  rgba.WritePixel(5, 0, clRed);
  rgba.WritePixel(4, 3, clRed);
  EXPECT_EQ(static_cast<COLORREF>(rgba.ReadPixel(4, 3)), RGB(255, 0, 0));

  // A copy without gAMA saves to the same bytes.
  TPNGObject src;
  LoadPng(src, MakePng(7, 5, 4, 3, 1));
  TPNGObject copy;
  copy.Assign(&src);
  EXPECT_EQ(SavePng(copy), SavePng(src));

  // A new palette is what the next palette query gives.
  HPALETTE old = src.GetPalette();
  ASSERT_TRUE(old);
  // Laid out like LOGPALETTE, which declares room for one entry only: the version GDI asks for,
  // the number of entries, then the entries themselves.
  struct {
    WORD v, n;
    PALETTEENTRY e[2];
  } lp{0x300, 2, {{10, 20, 30, 0}, {40, 50, 60, 0}}};
  HPALETTE mine = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  src.SetPalette(mine);
  // Deleted before the palette is queried, so the image must have taken over the entries and
  // cannot go on using this handle.
  DeleteObject(mine);
  PALETTEENTRY e{};
  GetPaletteEntries(src.GetPalette(), 1, 1, &e);
  EXPECT_EQ(e.peRed, 40);
  EXPECT_EQ(e.peBlue, 60);
}

TEST(PngPicture, RegisteredFormatLoadsByExtension) {
  StartPng();
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + "kelnor_test_png.png";
  Bytes f = MakePng(3, 3, 8, 6, 1);
  FILE* fp = fopen(path.c_str(), "wb");
  ASSERT_TRUE(fp);
  fwrite(f.data(), 1, f.size(), fp);
  fclose(fp);
  TPicture pic;
  pic.LoadFromFile(path);
  ASSERT_TRUE(pic.Graphic());
  EXPECT_TRUE(pic.Graphic()->InheritsFrom(TPNGObject::StaticClass()));
  EXPECT_EQ(pic.Width(), 3);
  DeleteFileA(path.c_str());
  // The lookup takes the extension with its dot and ignores the case; the file above was found by
  // a small .png.
  EXPECT_EQ(TPicture::FileFormatClass(".PNG"), TPNGObject::StaticClass());
}

namespace {

// Adds a 16 x 16 RGBA picture, interlaced for an odd seed. The new item has no picture until
// Assign has run, so callers wrap this in BeginPngUpdate and EndPngUpdate; without them Add tries
// to make an icon at once and raises, as the end of CountsSizeAndDelete shows.
void AddIcon(TPngImageList& list, int seed) {
  TPNGObject png;
  LoadPng(png, MakePng(16, 16, 8, 6, seed % 2));
  TPngImageCollectionItem* item = list.PngImages()->Add();
  item->PngImage()->Assign(&png);
}

}  // namespace

TEST(PngImageList, CountsSizeAndDelete) {
  TPngImageList list;
  list.BeginPngUpdate();
  for (int i = 0; i < 87; ++i) AddIcon(list, i);
  list.EndPngUpdate();
  EXPECT_EQ(list.PngImages()->Count(), 87);
  EXPECT_EQ(list.Count(), 87);
  // The system's own list is asked as well, because the collection, the wrapper and the system
  // list must agree on the number of entries.
  EXPECT_EQ(ImageList_GetImageCount(list.Handle()), 87);
  EXPECT_EQ(list.PngImages()->Items(5)->Name(), "PngImage5");

  // Indices outside the list are ignored here, on either side. The plain TImageList further down
  // raises EInvalidOperation for the same mistake.
  list.Delete(-1);
  list.Delete(87);
  EXPECT_EQ(list.Count(), 87);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 86);
  EXPECT_EQ(list.PngImages()->Count(), 86);

  // Through the plain image list's interface too.
  TCustomImageList* plain = &list;
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(16, 16);
  // The masked bitmap becomes a PNG item at the end of the collection, so the index returned is
  // the former count, 86. Moving it to the front must reorder the collection too, which is why
  // item 0 is examined next.
  EXPECT_EQ(plain->AddMasked(&bmp, clBlack), 86);
  EXPECT_EQ(list.PngImages()->Count(), 87);
  plain->Move(86, 0);
  EXPECT_EQ(list.PngImages()->Items(0)->PngImage()->AlphaRow(0)[0], 0);  // key colour made transparent
  EXPECT_EQ(list.Count(), 87);

  // Changing how the icons look may rebuild them but must not lose any entry.
  list.SetEnabledImages(false);
  list.SetPngOptions(0);
  EXPECT_EQ(list.Count(), 87);

  // A new icon size empties the system list, and the PNG items must go with it, or the two counts
  // would drift apart.
  plain->SetWidth(24);
  EXPECT_EQ(list.PngImages()->Count(), 0);
  EXPECT_EQ(list.Count(), 0);

  // A plain list keeps its own behaviour.
  TImageList other;
  EXPECT_EQ(other.AddMasked(&bmp, clBlack), 0);
  EXPECT_THROW(other.Delete(5), EInvalidOperation);

  // An item without a picture cannot become an icon.
  TPngImageList broken;
  EXPECT_THROW(broken.PngImages()->Add(), EPNGHeaderNotPresent);
  // The item that could not become an icon does not stay half made.
  EXPECT_EQ(broken.PngImages()->Count(), 0);
  EXPECT_EQ(broken.Count(), 0);
}

TEST(PngImageList, DisabledEntriesAreHalfTransparent) {
  // Common controls of version 6, whose image lists hold alpha.
  TSeamGuard seams;
  Seams().CommonControlsVersion = [] { return static_cast<DWORD>(MAKELONG(0, 6)); };
  TPngImageList list;
  list.BeginPngUpdate();
  AddIcon(list, 0);
  list.EndPngUpdate();
  TPNGObject png;
  LoadPng(png, MakePng(16, 16, 8, 6, 0));

  auto enabled = White32(16, 16);
  auto disabled = White32(16, 16);
  list.Draw(enabled->Canvas(), 0, 0, 0, true);
  list.Draw(disabled->Canvas(), 0, 0, 0, false);
  bool differs = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      Expected e = ExpectedPixel(x, y, 8, 6);
      // The factor 127 acts as 128 / 256, with halves going to the even neighbour. Alpha 255 gives
      // 127.5 and becomes 128, alpha 1 gives 0.5 and becomes 0. The lines below work this out in
      // integers, where a remainder of 128 is exactly one half.
      int a = ScaleAlpha(e.alpha, 127);
      // alpha × 128 / 256, halves to even
      int half = e.alpha * 128 / 256;
      const int rest = e.alpha * 128 % 256;
      if (rest > 128 || (rest == 128 && half % 2 == 1)) ++half;
      ASSERT_EQ(a, half);
      COLORREF want = RGB(Blend(GetRValue(e.colour), a, 255), Blend(GetGValue(e.colour), a, 255),
                          Blend(GetBValue(e.colour), a, 255));
      ASSERT_EQ(At(disabled.get(), x, y), want) << x << "," << y;
      if (e.alpha == 0) { ASSERT_EQ(At(disabled.get(), x, y), RGB(255, 255, 255)); }
      differs = differs || At(disabled.get(), x, y) != At(enabled.get(), x, y);
    }
  // Guards against a disabled drawing that ignores the flag and simply equals the enabled one.
  EXPECT_TRUE(differs);

  // The system list's icon carries the alpha: drawn over white it shows
  // what the PNG shows (the system's blending may round the other way).
  auto sys = White32(16, 16);
  ASSERT_TRUE(ImageList_Draw(list.Handle(), 0, sys->Canvas()->Handle(), 0, 0, ILD_NORMAL));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      COLORREF a = At(sys.get(), x, y), b = At(enabled.get(), x, y);
      ASSERT_NEAR(GetRValue(a), GetRValue(b), 1) << x << "," << y;
      ASSERT_NEAR(GetGValue(a), GetGValue(b), 1) << x << "," << y;
      ASSERT_NEAR(GetBValue(a), GetBValue(b), 1) << x << "," << y;
    }
}

TEST(SkinPng, LayerRegistryAndQueries) {
  const auto& reg = SkinChunkClassRegistry();
  const char* names[] = {"IEND", "IHDR", "IDAT", "PLTE", "gAMA", "tRNS", "pHYs", "tIME", "tEXt", "zTXt"};
  // Must hold before the loop, which uses the index into the registry for the ten names as well.
  // The order of the registry is part of what is tested.
  ASSERT_EQ(reg.size(), 10u);
  for (size_t i = 0; i < reg.size(); ++i) EXPECT_EQ(TskPngLayer::NameOfClass(reg[i].cls), names[i]);

  Bytes phys;
  PutBE32(phys, 2835);
  // Differs from the horizontal value by one, so that mixing up the two directions would be
  // noticed.
  PutBE32(phys, 2836);
  phys.push_back(1);
  Bytes f;
  AddChunk(f, "pHYs", phys);
  TMemoryStream s;
  // Leaves out the 8 bytes of length and type, since ReadChunk receives both as arguments. The
  // stream holds the 9 bytes of data and the CRC, and has to be rewound because writing leaves the
  // position at the end.
  s.Write(f.data() + 8, int64_t(f.size() - 8));
  s.SetPosition(0);
  std::unique_ptr<TskPngLayer> layer(CreateSkinLayerForType(nullptr, "pHYs"));
  ASSERT_TRUE(layer->InheritsFrom(TskPngLayerpHYs::StaticClass()));
  EXPECT_TRUE(layer->ReadChunk(&s, "pHYs", 9));
  EXPECT_EQ(static_cast<TskPngLayerpHYs*>(layer.get())->PPUnitY, 2836u);

  f.back() ^= 1;  // wrong CRC: false, no exception
  TMemoryStream bad;
  bad.Write(f.data() + 8, int64_t(f.size() - 8));
  bad.SetPosition(0);
  std::unique_ptr<TskPngLayer> again(CreateSkinLayerForType(nullptr, "pHYs"));
  EXPECT_FALSE(again->ReadChunk(&bad, "pHYs", 9));

  TskPngLayerzTXt z(nullptr);
  EXPECT_EQ(z.ChunkName(), "zTXt");

  TPNGObject rgb, rgba;
  LoadPng(rgb, MakePng(4, 4, 8, 2, 0));
  LoadPng(rgba, MakePng(16, 4, 8, 6, 0));
  // Without an alpha channel there is no row to point to, so callers must expect null. With one,
  // the rows follow each other at one byte per pixel, 16 for this width.
  EXPECT_EQ(SkinPngAlphaScanline(&rgb, 0), nullptr);
  EXPECT_EQ(SkinPngAlphaScanline(&rgba, 1) - SkinPngAlphaScanline(&rgba, 0), 16);
}
