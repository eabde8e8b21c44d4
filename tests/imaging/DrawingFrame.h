// The frame of a drawing recorded against the screen, in the hundredths
// of a millimetre a metafile's frame is given in.
#pragma once

#include <windows.h>

namespace kelnor::test {

// The frame of a drawing that shows at w x h of the screen's pixels.
inline RECT FrameOfScreenPixels(int w, int h) {
  HDC ref = GetDC(nullptr);
  const int mmPerPixelX = GetDeviceCaps(ref, HORZSIZE) * 100 / GetDeviceCaps(ref, HORZRES);
  const int mmPerPixelY = GetDeviceCaps(ref, VERTSIZE) * 100 / GetDeviceCaps(ref, VERTRES);
  ReleaseDC(nullptr, ref);
  return RECT{0, 0, w * mmPerPixelX, h * mmPerPixelY};
}

}  // namespace kelnor::test
