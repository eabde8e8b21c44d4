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
#include "tests/common/MagickPixels.h"

using namespace kelnor;
using kelnor::test::CompareWithMagick;
using kelnor::test::ReadMagickPixels;

namespace {

const std::string kOutsideFolder = "outside\\";

// Empty when the bitmap shows ImageMagick's reading of the file name
// within tolerance in each channel.
std::string CompareWithOutsideMagick(TBitmap& shown, const std::string& name, int tolerance) {
  return CompareWithMagick(
      shown.Width(), shown.Height(),
      [&](int x, int y) {
        const TColor c = shown.Canvas()->Pixels(x, y);  // 0x00BBGGRR
        return uint32_t((c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF));
      },
      ReadMagickPixels(kOutsideFolder + name), tolerance);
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
    EXPECT_EQ(CompareWithOutsideMagick(b, name, 0), "");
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
    EXPECT_EQ(CompareWithOutsideMagick(shown, "nomask.ico." + std::to_string(size), 2), "");
  }
  TMemoryStream saved;
  icon.SaveToStream(&saved);
  EXPECT_EQ(saved.Size(), bytes);
}
