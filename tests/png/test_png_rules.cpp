// The reading rules that pictures from elsewhere showed wrong: an ancillary
// chunk of the wrong length is ignored, the transparent key is compared
// with the samples as stored, and the gamma rule is the same for grey with
// and without alpha. (The corpus test holds the codec against libpng on
// the reference pictures; these make each rule visible in a few bytes.)
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "PngFixtures.h"
#include "PngObjectKit.h"
#include "imaging/Bitmap32.h"
#include "imaging/PngImage.h"
#include "imaging/PngRows.h"

using namespace kelnor;
using namespace pngtest;

namespace {

Bytes GammaChunkOf(uint32_t value) {
  Bytes g;
  PutBE32(g, value);
  return g;
}

// A one-row picture of 8-bit (or 16-bit) samples, unfiltered, with the
// given chunks between the header and the image data.
Bytes OneRowPng(int depth, int ct, const Bytes& samples, const std::vector<std::pair<std::string, Bytes>>& chunks) {
  const int perPixel = Channels(ct) * depth / 8;
  Bytes f = Signature();
  AddChunk(f, "IHDR", Ihdr(uint32_t(samples.size() / size_t(perPixel)), 1, depth, ct, 0));
  for (const auto& [type, data] : chunks) AddChunk(f, type, data);
  Bytes raw{0};
  raw.insert(raw.end(), samples.begin(), samples.end());
  AddChunk(f, "IDAT", Deflate(raw));
  AddChunk(f, "IEND", {});
  return f;
}

bool HasChunkNamed(TPNGObject& png, const char* type) {
  for (int i = 0; i < png.ChunkList->Count(); ++i)
    if (std::string(png.ChunkList->Item(i)->ChunkType(), 4) == type) return true;
  return false;
}

}  // namespace

TEST(PngRules, AncillaryChunksOfTheWrongLengthAreIgnored) {
  struct Case {
    const char* what;
    int ct;
    Bytes samples;
    const char* type;
    Bytes data;
  };
  const Case cases[] = {
      {"empty gAMA", 2, {128, 0, 128}, "gAMA", {}},
      {"gAMA of 5 bytes", 2, {128, 0, 128}, "gAMA", {0, 1, 0x86, 0xA0, 0}},
      {"grey key of 1 byte", 0, {0, 9}, "tRNS", {0}},
      {"RGB key of 4 bytes", 2, {0, 0, 0, 9, 9, 9}, "tRNS", {0, 0, 0, 0}},
      {"tIME of 6 bytes", 0, {0, 9}, "tIME", {7, 0xE8, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPNGObject png;
    LoadPng(png, OneRowPng(8, c.ct, c.samples, {{c.type, c.data}}));
    EXPECT_FALSE(HasChunkNamed(png, c.type)) << "left out of the picture";
    for (int i = 0; i < 256; ++i) ASSERT_EQ(png.GammaMap[i], i);
    EXPECT_EQ(png.TransparencyKind(), ptmNone);
    // Drawn as it is stored: no pixel blackened, none transparent.
    auto bmp = White32(2, 1);
    png.Draw(bmp->Canvas(), RECT{0, 0, png.Width(), 1});
    for (int x = 0; x < png.Width(); ++x) {
      const COLORREF want =
          c.ct == 0 ? RGB(c.samples[size_t(x)], c.samples[size_t(x)], c.samples[size_t(x)])
                    : RGB(c.samples[size_t(x) * 3], c.samples[size_t(x) * 3 + 1], c.samples[size_t(x) * 3 + 2]);
      EXPECT_EQ(At(bmp.get(), x, 0), want) << x;
    }
  }
}

TEST(PngRules, TheKeyIsComparedWithTheStoredSamples) {
  struct Case {
    const char* what;
    int depth, ct;
    Bytes samples, key;
    std::vector<std::pair<std::string, Bytes>> extra;
  };
  // In each, pixel 0 is the key and pixel 1 differs from it only where the
  // picture as shown cannot tell: in the low byte of a 16-bit sample, or
  // by a value the gamma map merges with the key's.
  const Case cases[] = {
      {"16-bit RGB",
       16,
       2,
       {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0xFF, 0x56, 0x78, 0x9A, 0xBC},
       {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC},
       {}},
      {"16-bit grey", 16, 0, {0x40, 0x01, 0x40, 0x02}, {0x40, 0x01}, {}},
      {"8-bit grey, a gamma merging 254 and 255", 8, 0, {254, 255}, {0, 254}, {{"gAMA", GammaChunkOf(1000000)}}},
      {"8-bit RGB, a gamma merging 254 and 255",
       8,
       2,
       {254, 0, 0, 255, 0, 0},
       {0, 254, 0, 0, 0, 0},
       {{"gAMA", GammaChunkOf(1000000)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto chunks = c.extra;
    chunks.push_back({"tRNS", c.key});
    TPNGObject png;
    LoadPng(png, OneRowPng(c.depth, c.ct, c.samples, chunks));
    ASSERT_EQ(png.TransparencyKind(), ptmBit);
    ASSERT_EQ(png.ReadPixel(0, 0), png.ReadPixel(1, 0)) << "the two look alike once decoded";
    EXPECT_TRUE(png.IsKeyPixel(0, 0));
    EXPECT_FALSE(png.IsKeyPixel(1, 0));
    auto bmp = White32(2, 1);
    bmp->Canvas()->SetPixels(0, 0, RGB(1, 2, 3));
    bmp->Canvas()->SetPixels(1, 0, RGB(1, 2, 3));
    png.Draw(bmp->Canvas(), RECT{0, 0, 2, 1});
    EXPECT_EQ(At(bmp.get(), 0, 0), RGB(1, 2, 3)) << "the key lets the background through";
    EXPECT_EQ(At(bmp.get(), 1, 0), static_cast<COLORREF>(png.ReadPixel(1, 0))) << "its neighbour is opaque";

    // A copy keeps which pixels are the key.
    TPNGObject copy;
    copy.Assign(&png);
    EXPECT_TRUE(copy.IsKeyPixel(0, 0));
    EXPECT_FALSE(copy.IsKeyPixel(1, 0));
  }

  // The plain photograph's quick row conversion finds the key too, past the
  // first pixel of the row.
  TPNGObject plain;
  LoadPng(plain, OneRowPng(8, 2, {9, 9, 9, 1, 1, 1, 1, 1, 2}, {{"tRNS", {0, 1, 0, 1, 0, 1}}}));
  EXPECT_FALSE(plain.IsKeyPixel(0, 0));
  EXPECT_TRUE(plain.IsKeyPixel(1, 0));
  EXPECT_FALSE(plain.IsKeyPixel(2, 0));
}

TEST(PngRules, GreyWithAlphaTakesTheGammaAsGreyDoes) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    const Bytes levels = {0, 1, 64, 128, 200, 255};
    Bytes grey, greyAlpha;
    for (uint8_t v : levels) {
      for (int b = 0; b < depth / 8; ++b) grey.push_back(b == 0 ? v : 0x55);
      for (int b = 0; b < depth / 8; ++b) greyAlpha.push_back(b == 0 ? v : 0x55);
      for (int b = 0; b < depth / 8; ++b) greyAlpha.push_back(255);
    }
    const std::vector<std::pair<std::string, Bytes>> gamma = {{"gAMA", GammaChunkOf(100000)}};
    TPNGObject plain, withAlpha;
    LoadPng(plain, OneRowPng(depth, 0, grey, gamma));
    LoadPng(withAlpha, OneRowPng(depth, 4, greyAlpha, gamma));
    auto a = White32(int(levels.size()), 1), b = White32(int(levels.size()), 1);
    plain.Draw(a->Canvas(), RECT{0, 0, int(levels.size()), 1});
    withAlpha.Draw(b->Canvas(), RECT{0, 0, int(levels.size()), 1});
    for (int x = 0; x < int(levels.size()); ++x) {
      const uint8_t g = plain.GammaMap[levels[size_t(x)]];
      EXPECT_EQ(static_cast<COLORREF>(plain.ReadPixel(x, 0)), RGB(g, g, g)) << x;
      EXPECT_EQ(static_cast<COLORREF>(withAlpha.ReadPixel(x, 0)), RGB(g, g, g)) << x;
      EXPECT_EQ(At(b.get(), x, 0), At(a.get(), x, 0)) << x;
    }
    EXPECT_EQ(plain.GammaMap[64], 136);  // the map is not the identity
  }
}

// A caller that names another transparent colour after loading gets that
// colour as the key, in drawing and in the key test; the pixels read as
// the key before are no longer. Writing the picture changes nothing of it.
TEST(PngRules, ATransparentColourSetAfterLoadingIsTheKey) {
  TPNGObject png;
  LoadPng(png, OneRowPng(8, 2, {9, 9, 9, 1, 1, 1, 1, 1, 2}, {{"tRNS", {0, 1, 0, 1, 0, 1}}}));
  TChunktRNS* trns = png.ChunkList->Find<TChunktRNS>();
  ASSERT_NE(trns, nullptr);
  auto drawn = [&] {
    auto bmp = White32(3, 1);
    for (int x = 0; x < 3; ++x) bmp->Canvas()->SetPixels(x, 0, RGB(50, 60, 70));
    png.Draw(bmp->Canvas(), RECT{0, 0, 3, 1});
    return std::vector<COLORREF>{At(bmp.get(), 0, 0), At(bmp.get(), 1, 0), At(bmp.get(), 2, 0)};
  };
  const COLORREF ground = RGB(50, 60, 70);
  EXPECT_EQ(drawn(), (std::vector<COLORREF>{RGB(9, 9, 9), ground, RGB(1, 1, 2)})) << "as read";

  trns->SetSingleTransparentColour(RGB(9, 9, 9));
  EXPECT_TRUE(png.IsKeyPixel(0, 0));
  EXPECT_FALSE(png.IsKeyPixel(1, 0));
  EXPECT_EQ(drawn(), (std::vector<COLORREF>{ground, RGB(1, 1, 1), RGB(1, 1, 2)})) << "the new key";

  trns->SetSingleTransparentColour(RGB(1, 1, 1));
  EXPECT_EQ(drawn(), (std::vector<COLORREF>{RGB(9, 9, 9), ground, RGB(1, 1, 2)})) << "the first key again";

  // Written (the 16-bit key leaves with a zero low byte), a picture still
  // knows its key pixels by the samples it read.
  TPNGObject deep;
  LoadPng(deep, OneRowPng(16, 0, {0x40, 0x01, 0x40, 0x02}, {{"tRNS", {0x40, 0x01}}}));
  SavePng(deep);
  EXPECT_TRUE(deep.IsKeyPixel(0, 0));
  EXPECT_FALSE(deep.IsKeyPixel(1, 0));
}

// A bitmap knows its transparent pixels by colour alone. Copied into one,
// a picture whose key pixels look like another pixel once decoded gets the
// key pixels in a colour of their own; one whose key colour is the key
// pixels' alone keeps its DIB and the key's colour.
TEST(PngRules, ABitmapCopyKnowsTheKeyPixelsAlone) {
  struct Case {
    const char* what;
    int depth, ct;
    Bytes samples, key;
    std::vector<std::pair<std::string, Bytes>> extra;
    bool keepsItsColour;
  };
  const Case cases[] = {
      {"16-bit RGB",
       16,
       2,
       {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0xFF, 0x56, 0x78, 0x9A, 0xBC, 0, 0, 0, 0, 0, 0},
       {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC},
       {},
       false},
      {"16-bit grey", 16, 0, {0x40, 0x01, 0x40, 0x02, 0, 0}, {0x40, 0x01}, {}, false},
      {"8-bit grey, a gamma merging 254 and 255", 8, 0, {254, 255, 0}, {0, 254}, {{"gAMA", GammaChunkOf(1000000)}},
       false},
      {"8-bit RGB, a gamma merging 254 and 255",
       8,
       2,
       {254, 0, 0, 255, 0, 0, 0, 0, 0},
       {0, 254, 0, 0, 0, 0},
       {{"gAMA", GammaChunkOf(1000000)}},
       false},
      {"8-bit RGB, a key of its own", 8, 2, {1, 1, 1, 9, 9, 9, 0, 0, 0}, {0, 1, 0, 1, 0, 1}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto chunks = c.extra;
    chunks.push_back({"tRNS", c.key});
    TPNGObject png;
    LoadPng(png, OneRowPng(c.depth, c.ct, c.samples, chunks));
    ASSERT_EQ(png.TransparencyKind(), ptmBit);
    TBitmap bmp;
    bmp.Assign(&png);
    ASSERT_TRUE(bmp.Transparent());
    ASSERT_EQ(bmp.Width(), 3);
    if (c.keepsItsColour) {
      EXPECT_EQ(ColorToRGB(bmp.TransparentColor()), static_cast<COLORREF>(png.SingleTransparentColour()));
      EXPECT_EQ(bmp.PixelFormat(), pf24bit);
    }
    // Read as the bitmap's own readers read it: alpha 0 on the key alone.
    TBitmap32 b32;
    b32.Assign(&bmp);
    EXPECT_EQ(b32.GetPixel(0, 0) >> 24, 0u) << "the key pixel";
    for (int x = 1; x < 3; ++x) {
      const TColor32 p = b32.GetPixel(x, 0);
      EXPECT_EQ(p >> 24, 255u) << x;
      EXPECT_EQ(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF), static_cast<COLORREF>(png.ReadPixel(x, 0))) << x;
    }
  }
}

// The colour the key pixels take in such a copy, chosen from what the
// opaque pixels show. A picture of 2^24 + 1 pixels can show every colour
// besides the key: then no colour is free and the key takes the one the
// fewest opaque pixels show (the choice ends; it once searched forever).
TEST(PngRules, TheKeyPixelsTakeAColourAsFewOthersShowAsCanBe) {
  constexpr uint32_t kAll = 1u << 24;
  struct Case {
    const char* what;
    uint32_t key;
    // How many opaque pixels show colour c.
    std::function<int(uint32_t)> times;
    bool needed;
    uint32_t colour;
  };
  const Case cases[] = {
      {"the key's colour is its own", 0x123456, [](uint32_t c) { return int(c < 300); }, false, 0},
      {"the next colour is free", 0x123456, [](uint32_t c) { return c == 0x123456 ? 2 : 0; }, true, 0x123457},
      {"past white on to black", 0xFFFFFE, [](uint32_t c) { return c >= 0xFFFFFE || c == 0 ? 1 : 0; }, true, 1},
      {"every colour shown, one of them once", 0x800000, [](uint32_t c) { return c == 0x000010 ? 1 : 2; }, true,
       0x000010},
      {"every colour shown, the key's the least", 0x800000, [](uint32_t c) { return c == 0x800000 ? 1 : 3; }, true,
       0x800000},
      {"every colour shown once", 0x800000, [](uint32_t) { return 1; }, true, 0x800000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counts as a table, so each pass over the "pixels" is quick.
    std::vector<uint8_t> times(kAll);
    for (uint32_t v = 0; v < kAll; ++v) times[v] = uint8_t(c.times(v));
    int passes = 0;
    uint32_t colour = 0xDEADBEEF;
    const bool needed = pngrows::ColourForKeyPixels(
        c.key,
        [&](auto&& visit) {
          ++passes;
          for (uint32_t v = 0; v < kAll; ++v)
            for (int n = times[v]; n > 0; --n) visit(v);
        },
        colour);
    EXPECT_EQ(needed, c.needed);
    if (c.needed) {
      EXPECT_EQ(colour, c.colour);
    }
    EXPECT_LE(passes, 2);
  }
}

// Memory running out while the copy is made raises EPNGOutMemory and
// leaves no bitmap of the copy behind: not the first DIB when the key's
// copy cannot be made, nor anything when the first cannot.
TEST(PngRules, ACopyThatRunsOutOfMemoryLeavesNoBitmapBehind) {
  TPNGObject png;
  // The key pixel and its neighbour look alike once cut to 8 bits, so the
  // copy needs a second DIB with the key apart.
  LoadPng(png, OneRowPng(16, 2, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0xFF, 0x56, 0x78, 0x9A, 0xBC},
                         {{"tRNS", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}}));
  ASSERT_EQ(png.TransparencyKind(), ptmBit);
  const TPngCopyDibMaker saved = PngCopyDibMaker();
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing);
    std::vector<HBITMAP> made;
    int calls = 0;
    PngCopyDibMaker() = [&](const BITMAPINFO* info, void** bits) -> HBITMAP {
      if (++calls == failing) return nullptr;
      HBITMAP h = saved(info, bits);
      made.push_back(h);
      return h;
    };
    TBitmap bmp;
    bool outOfMemory = false;
    try {
      bmp.Assign(&png);
    } catch (const EPNGOutMemory&) {
      outOfMemory = true;
    }
    PngCopyDibMaker() = saved;
    EXPECT_TRUE(outOfMemory);
    EXPECT_EQ(calls, failing);
    EXPECT_EQ(made.size(), size_t(failing - 1));
    for (HBITMAP h : made) EXPECT_EQ(GetObjectType(h), 0u) << "a DIB of the failed copy is still there";
    EXPECT_TRUE(bmp.Empty());
  }
  // With memory enough the copy is whole.
  TBitmap bmp;
  bmp.Assign(&png);
  EXPECT_TRUE(bmp.Transparent());
  EXPECT_EQ(bmp.Width(), 2);
}
