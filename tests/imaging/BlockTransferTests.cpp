// The same-size block copy keeps its block inside both bitmaps, whatever
// the corners the caller passes.
#include <gtest/gtest.h>

#include "imaging/Bitmap32.h"
#include "imaging/Resamplers.h"

using namespace kelnor;

TEST(BlockTransfer, ClipsTheBlockToBothBitmaps) {
  struct Case {
    int dstX, dstY, w, h, srcX, srcY;
  } cases[] = {
      {1, 1, 4, 4, 0, 0},    // inside
      {4, 4, 4, 4, 0, 0},    // runs off the destination's right and bottom
      {-2, -1, 4, 4, 0, 0},  // starts left of and above the destination
      {0, 0, 4, 4, -2, -3},  // starts left of and above the source
      {2, 0, 6, 6, 1, 1},    // larger than the source
      {1, 2, 3, 3, 3, 3},    // only the source's last pixel
      {0, 0, 4, 4, 4, 0},    // wholly right of the source
      {6, 0, 2, 2, 0, 0},    // wholly right of the destination
  };
  const int dw = 6, dh = 6, sw = 4, sh = 4;
  for (const Case& c : cases) {
    TBitmap32 src, dst;
    src.SetDimensions(sw, sh);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) *src.PixelAddress(x, y) = 0xFF000000u | uint32_t(y * 16 + x + 1);
    dst.SetDimensions(dw, dh);
    dst.Clear(0xFF000000u);
    BlockTransfer(&dst, c.dstX, c.dstY, TRect{0, 0, c.w, c.h}, &src, c.srcX, c.srcY, dmOpaque, nullptr);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        // A destination pixel takes the source pixel at the same offset in
        // the block when both lie inside their bitmaps.
        const int sx = c.srcX + x - c.dstX, sy = c.srcY + y - c.dstY;
        const bool inBlock = x >= c.dstX && x < c.dstX + c.w && y >= c.dstY && y < c.dstY + c.h;
        const bool inSource = sx >= 0 && sx < sw && sy >= 0 && sy < sh;
        const uint32_t want = inBlock && inSource ? 0xFF000000u | uint32_t(sy * 16 + sx + 1) : 0xFF000000u;
        ASSERT_EQ(dst.GetPixel(x, y), want) << "case " << c.dstX << "," << c.dstY << "," << c.w << "," << c.h << ","
                                            << c.srcX << "," << c.srcY << " at " << x << "," << y;
      }
  }
}
