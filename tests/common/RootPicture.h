// The root window of the test display read back as a picture (see
// RootShot.h), with its pixels looked up by screen point or by a point of a
// control.
#pragma once

#include "framework/ui/Controls.h"
#include "imaging/PngImage.h"
#include "tests/common/RootShot.h"

namespace kelnor::test {

class TRootPicture {
 public:
  // Saves the root window under file in the working folder and reads it.
  // The pixels written are looked up where they were read; the file is read
  // back only where the picture came from elsewhere (import).
  explicit TRootPicture(const char* file) : ok_(SaveRootWindowPng(file, true, &screen_)) {
    if (ok_ && !screen_.Ok()) png_.LoadFromFile(file);
  }
  bool Ok() const { return ok_; }
  COLORREF AtScreen(POINT p) {
    return screen_.Ok() ? screen_.Pixel(p.x, p.y) : static_cast<COLORREF>(png_.ReadPixel(p.x, p.y));
  }
  // A pixel of control c, at a point in its client coordinates.
  COLORREF At(kelnor::TControl* c, int x, int y) { return AtScreen(ScreenPointOf(c, x, y)); }

 private:
  TFrameBuffer screen_;  // before ok_, which fills it
  bool ok_;
  kelnor::TPNGObject png_;
};

}  // namespace kelnor::test
