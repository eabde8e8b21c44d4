// Pictures as other programs write them, read as ImageMagick reads them: the
// files and ImageMagick's pixels are made by make_outside_pictures.sh
// before the program runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"

using namespace kelnor;

namespace {

const std::string kOutsideFolder = "outside\\";

// ImageMagick's picture: its size and its pixels as 0xRRGGBB.
struct OutsideMagick {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
};

OutsideMagick ReadOutsideMagick(const std::string& name) {
  OutsideMagick p;
  std::ifstream size(kOutsideFolder + name + ".size");
  size >> p.width >> p.height;
  std::ifstream data(kOutsideFolder + name + ".rgb", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(data)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i + 2 < bytes.size(); i += 3)
    p.rgb.push_back(uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]));
  return p;
}

// Empty when the bitmap shows ImageMagick's pixels within tolerance in each
// channel.
std::string CompareWithOutsideMagick(TBitmap& shown, const OutsideMagick& want, int tolerance) {
  if (want.width == 0 || want.rgb.size() != size_t(want.width) * want.height) return "ImageMagick's pixels are missing";
  if (shown.Width() != want.width || shown.Height() != want.height)
    return "shown " + std::to_string(shown.Width()) + "x" + std::to_string(shown.Height()) + ", ImageMagick's " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x) {
      const TColor c = shown.Canvas()->Pixels(x, y);  // 0x00BBGGRR
      const uint32_t got = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
      const uint32_t expected = want.rgb[size_t(y) * want.width + x];
      for (int s = 0; s < 24; s += 8)
        if (std::abs(int((got >> s) & 0xFF) - int((expected >> s) & 0xFF)) > tolerance) {
          char text[96];
          std::snprintf(text, sizeof text, "pixel (%d,%d) is %06X, ImageMagick's %06X", x, y, unsigned(got),
                        unsigned(expected));
          return text;
        }
    }
  return "";
}

}  // namespace

// Run-length data padded with thousands of moves by nothing (far more bytes
// than the picture has pixels) and followed by bytes after its end is a
// picture all the same: runs, pixels given one by one, skipped pixels
// (colour 0) and ends of lines land as ImageMagick shows them, and the
// stream is left after the data its header declares.
TEST(OutsidePictures, RunLengthBitmapsPaddedWithMovesByNothing) {
  for (const char* name : {"rle8.bmp", "rle4.bmp"}) {
    SCOPED_TRACE(name);
    TFileStream file(kOutsideFolder + name, fmOpenRead);
    TMemoryStream s;
    s.CopyFrom(&file, file.Size());
    s.WriteBuffer("TAIL", 4);
    s.SetPosition(0);
    TBitmap b;
    ASSERT_NO_THROW(b.LoadFromStream(&s));
    EXPECT_EQ(s.Position(), s.Size() - 4);
    EXPECT_EQ(CompareWithOutsideMagick(b, ReadOutsideMagick(name), 0), "");
  }
}

// An icon whose 32-bit images have no AND mask after their colour bits is
// shown at each of its sizes, its transparent and half-transparent parts on
// white as ImageMagick puts them there; the file is kept as it was.
TEST(OutsidePictures, IconsOf32BitImagesWithoutMasks) {
  TFileStream file(kOutsideFolder + "nomask.ico", fmOpenRead);
  const int64_t bytes = file.Size();
  TIcon icon;
  ASSERT_NO_THROW(icon.LoadFromStream(&file));
  EXPECT_EQ(icon.ImageCount(), 2);
  for (int size : {16, 32}) {
    SCOPED_TRACE(size);
    icon.SetSize(size, size);
    ASSERT_EQ(icon.Width(), size);
    TBitmap shown;
    shown.SetPixelFormat(pf32bit);
    shown.SetSize(size, size);
    shown.Canvas()->Brush()->SetColor(clWhite);
    shown.Canvas()->FillRect(RECT{0, 0, size, size});
    shown.Canvas()->Draw(0, 0, &icon);
    EXPECT_EQ(CompareWithOutsideMagick(shown, ReadOutsideMagick("nomask.ico." + std::to_string(size)), 2), "");
  }
  TMemoryStream saved;
  icon.SaveToStream(&saved);
  EXPECT_EQ(saved.Size(), bytes);
}
