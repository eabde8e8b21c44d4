// The bitmap and the clipboard, and the bitmap's lock over its font.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>
#include <thread>

#include "framework/graphics/Graphics.h"
#include "framework/ui/Clipbrd.h"
#include "imaging/Bitmap32.h"
#include "tests/imaging/DrawingFrame.h"

using namespace kelnor;

TEST(Bitmap32Clipboard, CopiesToAndFromTheClipboard) {
  TBitmap32 src;
  src.SetDimensions(5, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) *src.PixelAddress(x, y) = 0x80000000u | uint32_t(x * 40) << 16 | uint32_t(y * 60) << 8 | 0x33;
  Clipboard()->Assign(&src);
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));

  TBitmap32 dst;
  dst.Assign(Clipboard());
  ASSERT_EQ(dst.Width(), 5);
  ASSERT_EQ(dst.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)  // the colours come back, opaque
      ASSERT_EQ(dst.GetPixel(x, y), 0xFF000000u | (src.GetPixel(x, y) & 0x00FFFFFF)) << x << "," << y;

  // An empty clipboard gives an empty bitmap.
  Clipboard()->Clear();
  dst.Assign(Clipboard());
  EXPECT_TRUE(dst.Empty());
}

// A drawing copied as a metafile pastes as that drawing: the picture holds
// the metafile, a bitmap and a 32-bit bitmap show it at its size.
TEST(Bitmap32Clipboard, PastesAMetafileAsItsDrawing) {
  RECT frame = kelnor::test::FrameOfScreenPixels(40, 30);
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  ASSERT_NE(dc, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 40, 30};
  FillRect(dc, &all, red);
  DeleteObject(red);
  TMetafile drawing;
  drawing.SetHandle(CloseEnhMetaFile(dc));
  Clipboard()->Assign(&drawing);
  ASSERT_TRUE(Clipboard()->HasFormat(CF_ENHMETAFILE));
  ASSERT_FALSE(Clipboard()->HasFormat(CF_BITMAP));

  TPicture picture;
  picture.Assign(Clipboard());
  ASSERT_NE(dynamic_cast<TMetafile*>(picture.Graphic()), nullptr);
  const int w = picture.Width(), h = picture.Height();
  ASSERT_GT(w, 10);
  ASSERT_GT(h, 10);

  TBitmap bitmap;
  bitmap.Assign(Clipboard());
  ASSERT_EQ(bitmap.Width(), w);
  ASSERT_EQ(bitmap.Height(), h);
  EXPECT_EQ(static_cast<COLORREF>(bitmap.Canvas()->Pixels(w / 2, h / 2)), RGB(255, 0, 0));

  TBitmap32 b32;
  b32.Assign(Clipboard());
  ASSERT_EQ(b32.Width(), w);
  ASSERT_EQ(b32.Height(), h);
  EXPECT_EQ(b32.GetPixel(w / 2, h / 2), 0xFFFF0000u);
  Clipboard()->Clear();
}

// Another program's metafile on the clipboard is walked before the system
// plays any of its records: an old-style picture (the system converts it to
// an enhanced metafile by playing it) and an enhanced one whose polygon
// declares 32,767 points in the bytes of one are refused when pasted; the
// same with three points pastes as its red triangle.
TEST(Bitmap32Clipboard, AMetafileWhoseRecordsLieIsRefusedWhenPasted) {
  for (const bool enhanced : {false, true}) {
    for (const uint16_t points : {uint16_t(3), uint16_t(0x7FFF)}) {
      SCOPED_TRACE(std::to_string(enhanced) + " " + std::to_string(points));
      // Window 100 x 100, a red brush selected, a triangle, the end.
      const std::vector<uint16_t> words = {5, 0, 0x020C, 100, 100,      7, 0,  0x02FC, BS_SOLID, 0x00FF, 0, 0,
                                           4, 0, 0x012D, 0,   10,       0, 0x0324, points, 10,  10,    90, 10,
                                           50, 90, 3, 0, 0};
      std::vector<uint16_t> file = {1, 9, 0x300, uint16_t(9 + words.size()), 0, 1, 10, 0, 0};
      file.insert(file.end(), words.begin(), words.end());
      const auto* bytes = reinterpret_cast<const BYTE*>(file.data());
      const UINT size = UINT(file.size() * 2);
      if (enhanced) {
        // Of the sound triangle; the lie is put into the enhanced record.
        std::vector<uint16_t> sound = file;
        sound[9 + 19] = 3;
        METAFILEPICT mfp{MM_ANISOTROPIC, 1000, 1000, nullptr};
        HENHMETAFILE h =
            SetWinMetaFileBits(UINT(sound.size() * 2), reinterpret_cast<const BYTE*>(sound.data()), nullptr, &mfp);
        if (points != 3) {
          // What the system made of the lying record, handed on as another
          // program's enhanced metafile: a polygon of 32,767 points in 28 bytes.
          ASSERT_NE(h, nullptr);
          std::vector<BYTE> bits(GetEnhMetaFileBits(h, 0, nullptr));
          GetEnhMetaFileBits(h, UINT(bits.size()), bits.data());
          DeleteEnhMetaFile(h);
          for (size_t at = 0; at + 28 <= bits.size();) {
            DWORD type, length;
            std::memcpy(&type, &bits[at], 4);
            std::memcpy(&length, &bits[at + 4], 4);
            if (type == EMR_POLYGON16 || type == EMR_POLYGON) {
              const DWORD lie = 0x7FFF;
              std::memcpy(&bits[at + 24], &lie, 4);
            }
            if (length < 8) break;
            at += length;
          }
          h = SetEnhMetaFileBits(UINT(bits.size()), bits.data());
        }
        ASSERT_NE(h, nullptr);
        Clipboard()->SetAsHandle(CF_ENHMETAFILE, h);
      } else {
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
        auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(g));
        *mfp = METAFILEPICT{MM_ANISOTROPIC, 1000, 1000, SetMetaFileBitsEx(size, bytes)};
        ASSERT_NE(mfp->hMF, nullptr);
        GlobalUnlock(g);
        Clipboard()->SetAsHandle(CF_METAFILEPICT, g);
      }
      TPicture picture;
      if (points != 3) {
        EXPECT_THROW(picture.Assign(Clipboard()), EInvalidGraphic);
        EXPECT_EQ(picture.Graphic() ? picture.Width() : 0, 0);
      } else {
        picture.Assign(Clipboard());
        ASSERT_NE(dynamic_cast<TMetafile*>(picture.Graphic()), nullptr);
        TBitmap32 b32;
        b32.SetDimensions(100, 100);
        b32.Clear(0xFFFFFFFF);
        TCanvas canvas;
        canvas.SetHandle(b32.DC());
        picture.Graphic()->Draw(&canvas, RECT{0, 0, 100, 100});
        canvas.SetHandle(nullptr);
        GdiFlush();
        EXPECT_EQ(b32.GetPixel(50, 40) & 0x00FFFFFF, 0x00FF0000u);
      }
      Clipboard()->Clear();
    }
  }
}

// A font change waits for whoever holds the bitmap's lock.
TEST(Bitmap32Clipboard, FontChangesTakeTheBitmapsLock) {
  TBitmap32 b;
  b.SetDimensions(4, 4);
  std::atomic<bool> locked{false}, released{false};
  std::thread holder([&] {
    b.Lock();
    locked = true;
    Sleep(150);
    released = true;
    b.Unlock();
  });
  while (!locked) Sleep(1);
  b.Font()->SetSize(b.Font()->Size() + 4);
  EXPECT_TRUE(released.load());
  holder.join();
}
