// The bitmap and the clipboard, and the bitmap's lock over its font.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/graphics/Graphics.h"
#include "framework/ui/Clipbrd.h"
#include "imaging/Bitmap32.h"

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
  HDC ref = GetDC(nullptr);
  const int mmPerPixelX = GetDeviceCaps(ref, HORZSIZE) * 100 / GetDeviceCaps(ref, HORZRES);
  const int mmPerPixelY = GetDeviceCaps(ref, VERTSIZE) * 100 / GetDeviceCaps(ref, VERTRES);
  ReleaseDC(nullptr, ref);
  RECT frame{0, 0, 40 * mmPerPixelX, 30 * mmPerPixelY};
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
