// A part of the current visual style as the system draws it, for judging
// themed looks on the screen against the theme itself rather than against
// Kelnor's own painting of it.
#pragma once

#include <windows.h>

#include <vector>

#include "tests/common/TestDib.h"

namespace kelnor::test {

class TThemePicture {
 public:
  // The part drawn over a w x h rectangle; flipped top to bottom when asked
  // (the shapes below a pane are mirrored ones of those above it).
  TThemePicture(const wchar_t* themeClass, int part, int state, int w, int h, bool flipped = false)
      : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h, kSeeThrough) {
    HMODULE lib = LoadLibraryA("uxtheme.dll");
    if (!lib) return;
    using TOpen = HANDLE(WINAPI*)(HWND, LPCWSTR);
    using TClose = HRESULT(WINAPI*)(HANDLE);
    using TDraw = HRESULT(WINAPI*)(HANDLE, HDC, int, int, const RECT*, const RECT*);
    auto open = reinterpret_cast<TOpen>(reinterpret_cast<void*>(GetProcAddress(lib, "OpenThemeData")));
    auto close = reinterpret_cast<TClose>(reinterpret_cast<void*>(GetProcAddress(lib, "CloseThemeData")));
    auto draw = reinterpret_cast<TDraw>(reinterpret_cast<void*>(GetProcAddress(lib, "DrawThemeBackground")));
    HANDLE theme = open && close && draw ? open(nullptr, themeClass) : nullptr;
    if (!theme) return;
    // Drawn over black and over white: where both agree the part covers the
    // pixel whole; elsewhere it lets the background through.
    TestDib black(w, h), white(w, h);
    PatBlt(black.Dc(), 0, 0, w, h, BLACKNESS);
    PatBlt(white.Dc(), 0, 0, w, h, WHITENESS);
    const RECT r{0, 0, w, h};
    ok_ = SUCCEEDED(draw(theme, black.Dc(), part, state, &r, nullptr)) &&
          SUCCEEDED(draw(theme, white.Dc(), part, state, &r, nullptr));
    close(theme);
    GdiFlush();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (black.At(x, y) == white.At(x, y))
          pixels_[static_cast<size_t>(flipped ? h - 1 - y : y) * w + x] = black.At(x, y);
  }
  bool Ok() const { return ok_; }
  // The colour the part gives the pixel, or kSeeThrough.
  COLORREF At(int x, int y) const { return pixels_[static_cast<size_t>(y) * w_ + x]; }
  static constexpr COLORREF kSeeThrough = 0xFFFFFFFF;

 private:
  int w_, h_;
  std::vector<COLORREF> pixels_;
  bool ok_ = false;
};

}  // namespace kelnor::test
