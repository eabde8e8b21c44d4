// The skin family's PNG layers: read chunk by chunk into a picture of the
// family, the pixels, low bytes, alpha and palette match the fixture's
// pattern; damaged data gives false, never an exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "PngFixtures.h"
#include "framework/base/Stream.h"
#include "imaging/SkinPng.h"

using namespace kelnor;
using namespace pngtest;

namespace {

bool ReadLayers(TskPngLayerOwner& picture, const Bytes& bytes) {
  TMemoryStream s;
  s.Write(bytes.data(), int64_t(bytes.size()));
  s.SetPosition(0);
  return picture.ReadLayers(&s);
}

uint8_t Gray(TskPngLayerIHDR* h, int x, int y) {
  const int bits = h->BitmapInfo()->bmiHeader.biBitCount;
  const uint8_t* row = h->RowAddress(y);
  int index = bits == 8 ? row[x] : (row[x * bits / 8] >> (8 - bits - (x * bits) % 8)) & ((1 << bits) - 1);
  return h->BitmapInfo()->bmiColors[index].rgbRed;
}

}  // namespace

// Every colour type at 8 and 16 bits, plain and Adam7: the DIB holds the
// shown byte, the low-byte buffer the low byte of 16-bit colour samples,
// the alpha buffer the alpha.
TEST(SkinPngLayers, DecodesPixelsLowBytesAndAlpha) {
  struct Format {
    int ct, depth;
  } formats[] = {{0, 8}, {0, 16}, {0, 4}, {0, 2}, {2, 8}, {2, 16}, {4, 8}, {4, 16}, {6, 8}, {6, 16}, {3, 8}, {3, 2}};
  for (const Format& f : formats)
    for (int interlace = 0; interlace <= 1; ++interlace) {
      const int w = 13, h = 9;
      std::string what = "ct " + std::to_string(f.ct) + " depth " + std::to_string(f.depth) + " interlace " +
                         std::to_string(interlace);
      FixtureOptions o;
      o.idatPieces = 2;
      TskPngLayerOwner picture;
      ASSERT_TRUE(ReadLayers(picture, MakePng(w, h, f.depth, f.ct, interlace, o))) << what;
      TskPngLayerIHDR* hd = picture.Header();
      ASSERT_TRUE(hd) << what;
      EXPECT_EQ(hd->ExtraImageData() != nullptr, f.depth == 16) << what;
      EXPECT_EQ(picture.Canvas->Handle(), hd->ImageDC());
      GdiFlush();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          auto s = [&](int c) { return Sample(x, y, c, f.depth); };
          switch (f.ct) {
            case 0:
            case 4:
              ASSERT_EQ(Gray(hd, x, y), To8(s(0), f.depth)) << what << " at " << x << "," << y;
              if (f.depth == 16) { ASSERT_EQ(hd->ExtraRow(y)[x], s(0) & 0xFF) << what; }
              if (f.ct == 4) { ASSERT_EQ(SkinPngAlphaScanline(&picture, y)[x], To8(s(1), f.depth)) << what; }
              break;
            case 3: {
              uint8_t r, g, b;
              PaletteColour(s(0), r, g, b);
              const uint8_t* row = hd->RowAddress(y);
              int bits = hd->BitmapInfo()->bmiHeader.biBitCount;
              int index = bits == 8 ? row[x] : (row[x * bits / 8] >> (8 - bits - (x * bits) % 8)) & ((1 << bits) - 1);
              RGBQUAD q = hd->BitmapInfo()->bmiColors[index];
              ASSERT_EQ(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), RGB(r, g, b)) << what << " at " << x << "," << y;
              break;
            }
            default: {
              const uint8_t* px = hd->RowAddress(y) + x * 3;
              ASSERT_EQ(px[2], To8(s(0), f.depth)) << what << " at " << x << "," << y;
              ASSERT_EQ(px[1], To8(s(1), f.depth)) << what;
              ASSERT_EQ(px[0], To8(s(2), f.depth)) << what;
              if (f.depth == 16) {
                const uint8_t* low = hd->ExtraRow(y) + x * 3;
                ASSERT_EQ(low[2], s(0) & 0xFF) << what;
                ASSERT_EQ(low[0], s(2) & 0xFF) << what;
              }
              if (f.ct == 6) { ASSERT_EQ(SkinPngAlphaScanline(&picture, y)[x], To8(s(3), f.depth)) << what; }
              else { ASSERT_EQ(SkinPngAlphaScanline(&picture, y), nullptr); }
            }
          }
        }
    }
}

// Damage never raises: a flipped byte in the image data, a wrong CRC, a
// continuation that is not IDAT, a bad header or palette all give false.
TEST(SkinPngLayers, DamageGivesFalseNeverAnException) {
  Bytes good = MakePng(20, 10, 8, 6, 0);
  // The first IDAT's data starts after the signature, IHDR (25 bytes) and
  // the IDAT's length and type.
  const size_t idatData = 8 + 25 + 8;
  for (size_t at : {idatData + 2, idatData + 10, good.size() - 20}) {
    Bytes bad = good;
    bad[at] ^= 0x40;
    TskPngLayerOwner picture;
    bool ok = true;
    ASSERT_NO_THROW(ok = ReadLayers(picture, bad)) << at;
    EXPECT_FALSE(ok) << at;
  }
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"short IHDR", [] { Bytes f = Signature(); AddChunk(f, "IHDR", Bytes(12, 0)); return f; }()},
      {"too wide", [] { Bytes f = Signature(); AddChunk(f, "IHDR", Ihdr(65536, 1, 8, 2, 0)); return f; }()},
      {"compression", [] { Bytes f = Signature(); AddChunk(f, "IHDR", Ihdr(1, 1, 8, 2, 0, 1)); return f; }()},
      {"interlace", [] { Bytes f = Signature(); AddChunk(f, "IHDR", Ihdr(1, 1, 8, 2, 2)); return f; }()},
      {"palette length", [] {
         Bytes f = Signature();
         AddChunk(f, "IHDR", Ihdr(1, 1, 8, 3, 0));
         AddChunk(f, "PLTE", {1, 2, 3, 4});
         return f;
       }()},
      {"not IDAT after IDAT", [] {
         Bytes f = Signature();
         AddChunk(f, "IHDR", Ihdr(4, 4, 8, 2, 0));
         Bytes z = Deflate(RawData(4, 4, 8, 2, 0));
         AddChunk(f, "IDAT", Bytes(z.begin(), z.begin() + 5));
         AddChunk(f, "tEXt", Bytes(z.begin() + 5, z.end()));
         AddChunk(f, "IEND", {});
         return f;
       }()},
  };
  for (auto& c : cases) {
    TskPngLayerOwner picture;
    bool ok = true;
    ASSERT_NO_THROW(ok = ReadLayers(picture, c.file)) << c.what;
    EXPECT_FALSE(ok) << c.what;
  }
  // A header query without a header gives null.
  TskPngLayerOwner none;
  none.Chunks->Add(new TskPngLayerIEND(&none));
  EXPECT_EQ(none.Header(), nullptr);
  EXPECT_EQ(SkinPngAlphaScanline(&none, 0), nullptr);
}

// Gamma, time and text layers read, write and copy; copying from a layer
// of another class does nothing.
TEST(SkinPngLayers, GammaTimeTextAndCopies) {
  FixtureOptions o;
  o.text = true;
  Bytes f = MakePng(4, 4, 8, 2, 0, o);
  // A gAMA of 100000 after the header.
  Bytes gama;
  PutBE32(gama, 100000);
  Bytes withGamma(f.begin(), f.begin() + 8 + 25);
  AddChunk(withGamma, "gAMA", gama);
  withGamma.insert(withGamma.end(), f.begin() + 8 + 25, f.end());
  TskPngLayerOwner picture;
  ASSERT_TRUE(ReadLayers(picture, withGamma));
  EXPECT_EQ(picture.GammaTable[64], 136);
  EXPECT_EQ(picture.GammaTable[128], 186);
  EXPECT_EQ(picture.InverseGamma[136], 64);

  TskPngLayertEXt* text = nullptr;
  TskPngLayerzTXt* ztext = nullptr;
  TskPngLayertIME* time = nullptr;
  for (int i = 0; i < picture.Chunks->Count(); ++i) {
    auto* layer = static_cast<TskPngLayer*>(picture.Chunks->Item(i));
    if (auto* z = dynamic_cast<TskPngLayerzTXt*>(layer)) ztext = z;
    else if (auto* t = dynamic_cast<TskPngLayertEXt*>(layer)) text = t;
    else if (auto* tm = dynamic_cast<TskPngLayertIME*>(layer)) time = tm;
  }
  ASSERT_TRUE(text && ztext && time);
  EXPECT_EQ(text->Keyword, "Title");
  EXPECT_EQ(text->Text, "Kelnor test");
  EXPECT_EQ(ztext->Text, "compressed comment text");
  EXPECT_EQ(time->Year, 2024);
  EXPECT_EQ(time->Second, 45);

  // Written and read again by a fresh layer of the same class.
  for (TskPngLayer* layer : {static_cast<TskPngLayer*>(text), static_cast<TskPngLayer*>(ztext),
                             static_cast<TskPngLayer*>(time)}) {
    TMemoryStream s;
    ASSERT_TRUE(layer->WriteChunk(&s));
    s.SetPosition(0);
    uint8_t head[8];
    s.Read(head, 8);
    std::unique_ptr<TskPngLayer> again(CreateSkinLayerForType(&picture, layer->ChunkType()));
    ASSERT_TRUE(again->ReadChunk(&s, layer->ChunkType(), ReadBE32(head))) << layer->ChunkName();
    TskPngLayer copy(&picture);
    copy.CopyChunk(again.get());  // another class: nothing
    EXPECT_EQ(copy.DataSize(), 0u);
    std::unique_ptr<TskPngLayer> same(CreateSkinLayerForType(&picture, layer->ChunkType()));
    same->CopyChunk(again.get());
    if (auto* t = dynamic_cast<TskPngLayertEXt*>(same.get())) {
      EXPECT_EQ(t->Text, static_cast<TskPngLayertEXt*>(layer)->Text);
    }
    if (auto* tm = dynamic_cast<TskPngLayertIME*>(same.get())) {
      EXPECT_EQ(tm->Minute, 30);
    }
  }

  // The palette of a palette picture is its PLTE through the gamma table,
  // and PLTE writes it back through the inverse table.
  TskPngLayerOwner pal;
  ASSERT_TRUE(ReadLayers(pal, MakePng(3, 3, 4, 3, 0)));
  ASSERT_TRUE(pal.Header()->Palette());
  PALETTEENTRY e{};
  GetPaletteEntries(pal.Header()->Palette(), 5, 1, &e);
  uint8_t r, g, b;
  PaletteColour(5, r, g, b);
  EXPECT_EQ(RGB(e.peRed, e.peGreen, e.peBlue), RGB(r, g, b));
  for (int i = 0; i < pal.Chunks->Count(); ++i)
    if (auto* plte = dynamic_cast<TskPngLayerPLTE*>(static_cast<TskPngLayer*>(pal.Chunks->Item(i)))) {
      TMemoryStream s;
      plte->WriteChunk(&s);
      const uint8_t* d = static_cast<const uint8_t*>(s.Memory());
      EXPECT_EQ(ReadBE32(d), 16u * 3);
      EXPECT_EQ(d[8 + 5 * 3], r);
      EXPECT_EQ(d[8 + 5 * 3 + 2], b);
    }
}

// Layers written back one after another make a PNG that the codec reads
// with the fixture's pixels.
TEST(SkinPngLayers, WrittenLayersMakeAReadablePicture) {
  struct Format {
    int ct, depth, interlace;
  } formats[] = {{6, 8, 0}, {2, 16, 1}, {0, 2, 0}, {3, 4, 1}, {4, 16, 0}};
  for (const Format& f : formats) {
    const int w = 10, h = 6;
    std::string what = "ct " + std::to_string(f.ct) + " depth " + std::to_string(f.depth);
    TskPngLayerOwner picture;
    ASSERT_TRUE(ReadLayers(picture, MakePng(w, h, f.depth, f.ct, f.interlace))) << what;
    TMemoryStream out;
    out.WriteBuffer("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < picture.Chunks->Count(); ++i)
      ASSERT_TRUE(static_cast<TskPngLayer*>(picture.Chunks->Item(i))->WriteChunk(&out)) << what;
    out.SetPosition(0);
    TPNGObject png;
    ASSERT_NO_THROW(png.LoadFromStream(&out)) << what;
    EXPECT_EQ(png.Interlacing, f.interlace) << what;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        auto s = [&](int c) { return To8(Sample(x, y, c, f.depth), f.depth); };
        COLORREF want;
        if (f.ct == 3) {
          uint8_t r, g, b;
          PaletteColour(Sample(x, y, 0, f.depth), r, g, b);
          want = RGB(r, g, b);
        } else if (f.ct == 0 || f.ct == 4) {
          want = RGB(s(0), s(0), s(0));
        } else {
          want = RGB(s(0), s(1), s(2));
        }
        ASSERT_EQ(static_cast<COLORREF>(png.ReadPixel(x, y)), want) << what << " at " << x << "," << y;
        if (f.ct == 4 || f.ct == 6) { ASSERT_EQ(png.AlphaRow(y)[x], s(f.ct == 4 ? 1 : 3)) << what; }
      }
  }
}

// Written layers keep a picture's transparent key: the key names the colour
// its pixel has once written (16-bit keys by their high byte, 2-bit grey
// keys at depth 4, RGB keys through the gamma table), so a reader of the
// written picture finds the key pixel transparent.
TEST(SkinPngLayers, WrittenLayersKeepTheTransparentKey) {
  struct Format {
    int ct, depth, interlace;
  } formats[] = {{0, 2, 0}, {0, 2, 1}, {0, 8, 0}, {0, 16, 0}, {2, 8, 0}, {2, 16, 0}, {2, 16, 1}};
  for (const Format& f : formats) {
    const int w = 12, h = 5, keyX = 1, keyY = 0;
    const std::string what = "ct " + std::to_string(f.ct) + " depth " + std::to_string(f.depth);
    FixtureOptions o;
    o.trns = true;
    o.keyX = keyX;
    o.keyY = keyY;
    o.gamma = f.ct == 2;  // the RGB keys pass through a real gamma table
    TskPngLayerOwner picture;
    ASSERT_TRUE(ReadLayers(picture, MakePng(w, h, f.depth, f.ct, f.interlace, o))) << what;
    TMemoryStream out;
    out.WriteBuffer("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < picture.Chunks->Count(); ++i)
      ASSERT_TRUE(static_cast<TskPngLayer*>(picture.Chunks->Item(i))->WriteChunk(&out)) << what;
    // A 16-bit key is written as its high byte with a zero low byte, as
    // the samples are.
    const auto* bytes = static_cast<const uint8_t*>(out.Memory());
    const uint8_t* end = bytes + out.Size();
    const uint8_t* trns = std::search(bytes, end, "tRNS", "tRNS" + 4);
    ASSERT_NE(trns, end) << what;
    const uint32_t length = uint32_t(trns[-4]) << 24 | uint32_t(trns[-3]) << 16 | uint32_t(trns[-2]) << 8 | trns[-1];
    if (f.depth == 16) {
      for (uint32_t i = 1; i < length; i += 2) EXPECT_EQ(trns[4 + i], 0) << what;
    }
    out.SetPosition(0);
    TPNGObject png;
    ASSERT_NO_THROW(png.LoadFromStream(&out)) << what;
    EXPECT_EQ(png.TransparencyKind(), ptmBit) << what;
    EXPECT_EQ(png.SingleTransparentColour(), png.ReadPixel(keyX, keyY)) << what;
  }
}
