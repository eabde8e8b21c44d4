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
