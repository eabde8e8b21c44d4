// PNGs the codec writes, for the outside reader: every image is loaded from
// an independently made fixture (or made from a bitmap), saved under
// "written_png", and listed in "written_png\expect.txt" with pixels whose
// alpha another reader must see (0 or 255). verify_written.sh checks the
// files with pngcheck and ImageMagick. The expected alpha comes from the
// fixture's pattern, never from the codec.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "PngFixtures.h"
#include "framework/base/Stream.h"
#include "imaging/PngImage.h"

using namespace kelnor;
using namespace pngtest;

namespace {

std::string FullPath(const std::string& p) {
  char buf[MAX_PATH];
  GetFullPathNameA(p.c_str(), MAX_PATH, buf, nullptr);
  return buf;
}

void SaveFile(TPNGObject& png, const std::string& path) {
  TFileStream f(path, fmCreate);
  png.SaveToStream(&f);
}

// The byte a sample shows (what the codec keeps of it).
int Shown(int x, int y, int c, int depth) { return To8(Sample(x, y, c, depth), depth); }

// The key of the keyed fixtures is the colour of pixel (1, 0): its samples
// have low bits (and 16-bit low bytes) that are not 0.
constexpr int kKeyX = 1, kKeyY = 0;

// Whether pixel (x, y) of a keyed fixture is transparent once written:
// keys and samples are compared by what is kept of them.
bool Keyed(int x, int y, int ct, int depth) {
  const int channels = ct == 2 ? 3 : 1;
  for (int c = 0; c < channels; ++c)
    if (Shown(x, y, c, depth) != Shown(kKeyX, kKeyY, c, depth)) return false;
  return true;
}

}  // namespace

TEST(PngWritten, TransparentKeysAndAlphaForOtherReaders) {
  const std::string dir = FullPath("written_png");
  CreateDirectoryA(dir.c_str(), nullptr);
  std::ofstream expect(dir + "\\expect.txt", std::ios::binary);
  // Wide enough that the 8-bit palette pattern reaches its transparent entry.
  const int w = 40, h = 7;

  struct Case {
    const char* name;
    int ct, depth, interlace;
  } keyed[] = {{"grey1_key", 0, 1, 0}, {"grey2_key", 0, 2, 0}, {"grey2_key_adam7", 0, 2, 1},
               {"grey4_key", 0, 4, 0}, {"grey8_key", 0, 8, 0}, {"grey16_key", 0, 16, 0},
               {"rgb8_key", 2, 8, 0},  {"rgb16_key", 2, 16, 0}, {"rgb16_key_adam7", 2, 16, 1},
               {"pal4_key", 3, 4, 0},  {"pal2_key", 3, 2, 0}};
  for (const Case& c : keyed) {
    FixtureOptions o;
    o.trns = true;
    o.keyX = kKeyX;
    o.keyY = kKeyY;
    Bytes bytes = MakePng(w, h, c.depth, c.ct, c.interlace, o);
    TMemoryStream in;
    in.Write(bytes.data(), int64_t(bytes.size()));
    in.SetPosition(0);
    TPNGObject png;
    ASSERT_NO_THROW(png.LoadFromStream(&in)) << c.name;
    SaveFile(png, dir + "\\" + c.name + ".png");
    // Read back by the codec, the key still names the key pixel's colour.
    TPNGObject back;
    {
      TFileStream f(dir + "\\" + c.name + ".png", fmOpenRead);
      back.LoadFromStream(&f);
    }
    EXPECT_EQ(back.TransparencyKind(), ptmBit) << c.name;
    if (c.ct != 3) {
      EXPECT_EQ(back.SingleTransparentColour(), back.ReadPixel(kKeyX, kKeyY)) << c.name;
    }
    int transparent = 0, opaque = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Palette fixtures: entry 1 is the transparent one.
        bool clear = c.ct == 3 ? Sample(x, y, 0, c.depth) == 1 : Keyed(x, y, c.ct, c.depth);
        if (clear ? transparent++ < 3 : opaque++ < 3) expect << c.name << ".png " << x << " " << y << " " << (clear ? 0 : 255) << "\n";
      }
    EXPECT_GT(transparent, 0) << c.name;
    EXPECT_GT(opaque, 0) << c.name;
  }

  // Alpha channels, 8 and 16 bits: every pixel whose alpha is 0 or 255.
  for (int depth : {8, 16})
    for (int ct : {4, 6}) {
      std::string name = std::string(ct == 4 ? "greya" : "rgba") + std::to_string(depth);
      Bytes bytes = MakePng(w, h, depth, ct, 0);
      TMemoryStream in;
      in.Write(bytes.data(), int64_t(bytes.size()));
      in.SetPosition(0);
      TPNGObject png;
      png.LoadFromStream(&in);
      SaveFile(png, dir + "\\" + name + ".png");
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // 16-bit alpha is written as its high byte with a zero low
          // byte; another reader scales that sample to 8 bits.
          int a = Shown(x, y, ct == 4 ? 1 : 3, depth);
          if (depth == 16) a = int(std::lround(a * 256 * 255.0 / 65535.0));
          expect << name << ".png " << x << " " << y << " a" << a << "\n";
        }
    }

  // A transparent bitmap: its key colour becomes the written key.
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      bool key = (x + y) % 3 == 0;
      row[x * 3] = key ? 0x30 : uint8_t(x * 20);
      row[x * 3 + 1] = key ? 0x20 : uint8_t(y * 30);
      row[x * 3 + 2] = key ? 0x10 : 200;
    }
  }
  bmp.SetTransparentColor(static_cast<TColor>(RGB(0x10, 0x20, 0x30)));
  bmp.SetTransparentMode(tmFixed);
  bmp.SetTransparent(true);
  TPNGObject fromBitmap;
  fromBitmap.Assign(&bmp);
  SaveFile(fromBitmap, dir + "\\bitmap_key.png");
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) expect << "bitmap_key.png " << x << " " << y << " " << ((x + y) % 3 == 0 ? 0 : 255) << "\n";
}
