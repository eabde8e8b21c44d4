// Small pictures for image-list tests: squares on a see-through ground, so
// a test can tell by colour which picture was drawn and where.
#pragma once

#include <windows.h>

#include "framework/graphics/Graphics.h"
#include "framework/ui/ImgList.h"

namespace kelnor::test {

// A 16 x 16 picture on a fuchsia (masked) ground: a square of the colour
// from (3, 3) to (13, 13) inside a navy border from (2, 2) to (14, 14), or,
// without the border, the colour from (2, 2) to (14, 14).
inline void AddSquareImage(TImageList& list, TColor colour, bool bordered) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(16, 16);
  TCanvas* c = bmp.Canvas();
  c->Brush()->SetColor(clFuchsia);
  RECT all{0, 0, 16, 16};
  c->FillRect(all);
  c->Brush()->SetColor(bordered ? clNavy : colour);
  RECT outer{2, 2, 14, 14};
  c->FillRect(outer);
  if (bordered) {
    c->Brush()->SetColor(colour);
    RECT inner{3, 3, 13, 13};
    c->FillRect(inner);
  }
  list.AddMasked(&bmp, clFuchsia);
}

// Four bordered squares: red, green, blue and yellow.
inline void FillImages(TImageList& list) {
  for (TColor c : {clRed, clGreen, clBlue, clYellow}) AddSquareImage(list, c, true);
}

}  // namespace kelnor::test
