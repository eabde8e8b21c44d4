// Every public operation of a PNG image, as callers use them after a load
// (one that failed too): each must work or raise the codec's (or the
// graphics library's) Exception; anything else escapes to the caller.
#pragma once

#include <memory>

#include "framework/base/Stream.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"
#include "imaging/PngImage.h"

namespace pngtest {

// Runs op; an Exception counts as a refusal and is swallowed.
template <class Op>
void WorksOrRaises(Op op) {
  try {
    op();
  } catch (const kelnor::Exception&) {
  }
}

inline void ExercisePng(kelnor::TPNGObject& png) {
  using namespace kelnor;
  WorksOrRaises([&] { png.Empty(); });
  WorksOrRaises([&] { png.Transparent(); });
  WorksOrRaises([&] { png.SingleTransparentColour(); });
  const int w = png.Width(), h = png.Height();
  const int xs[] = {0, w / 2, w - 1, w, -1};
  const int ys[] = {0, h / 2, h - 1, h, -1};
  for (int x : xs)
    for (int y : ys) {
      WorksOrRaises([&] { png.ReadPixel(x, y); });
      WorksOrRaises([&] { png.WritePixel(x, y, RGB(1, 2, 3)); });
    }
  WorksOrRaises([&] {
    TBitmap target;
    target.SetPixelFormat(pf32bit);
    target.SetSize(16, 16);
    RECT r{0, 0, 16, 16};
    png.Draw(target.Canvas(), r);
  });
  // Copies of a damaged header's size would only measure the memory.
  if (int64_t(w) * h > (1 << 20)) return;
  WorksOrRaises([&] {
    TMemoryStream out;
    png.SaveToStream(&out);
  });
  WorksOrRaises([&] {
    TBitmap copy;
    copy.Assign(&png);
  });
  WorksOrRaises([&] {
    TPNGObject copy;
    copy.Assign(&png);
  });
  WorksOrRaises([&] {
    TBitmap32 view;
    view.Assign(&png);
  });
  WorksOrRaises([&] { png.GetPalette(); });
}

}  // namespace pngtest
