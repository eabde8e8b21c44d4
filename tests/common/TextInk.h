// Which text a rectangle of the display shows: its ink set beside the ink
// of candidate texts drawn in the same font and colours, so that a test can
// tell letters from the code page's misreading of them (Cyrillic from the
// Latin letters of the same bytes, a word from its question marks).
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "framework/graphics/Graphics.h"
#include "tests/common/InkMask.h"

namespace kelnor::test {

// The rectangle's most common colour (its background) and the colour
// farthest from it (its text).
struct TInkColours {
  COLORREF back = 0, ink = 0;
};

inline int ColourDistance(COLORREF a, COLORREF b) {
  return std::abs(int(GetRValue(a)) - GetRValue(b)) + std::abs(int(GetGValue(a)) - GetGValue(b)) +
         std::abs(int(GetBValue(a)) - GetBValue(b));
}

inline TInkColours InkColoursOf(const std::function<COLORREF(int x, int y)>& pixel, const RECT& r) {
  std::map<COLORREF, int> counts;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) ++counts[pixel(x, y) & 0xFFFFFF];
  TInkColours c;
  int most = -1;
  for (const auto& [colour, n] : counts)
    if (n > most) c.back = colour, most = n;
  int farthest = -1;
  for (const auto& [colour, n] : counts)
    if (ColourDistance(colour, c.back) > farthest) c.ink = colour, farthest = ColourDistance(colour, c.back);
  return c;
}

// The part of an ink rectangle from its first to its last ink, both ways.
inline TInkRect CropToInk(const TInkRect& m) {
  int x0 = m.w, x1 = -1, y0 = m.h, y1 = -1;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (m.At(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  TInkRect c;
  if (x1 < 0) return c;
  c.w = x1 - x0 + 1;
  c.h = y1 - y0 + 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) c.ink.push_back(m.At(x, y));
  return c;
}

// How unlike two inks are: the pixels where they differ, laid at their
// first ink, over the larger ink (0 the same, 1 and more nothing alike).
inline double InkDifference(const TInkRect& a, const TInkRect& b) {
  const TInkRect ca = CropToInk(a), cb = CropToInk(b);
  const int w = std::max(ca.w, cb.w), h = std::max(ca.h, cb.h);
  const auto at = [](const TInkRect& m, int x, int y) { return x < m.w && y < m.h && m.At(x, y); };
  int differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) differ += at(ca, x, y) != at(cb, x, y);
  const int larger = std::max(ca.InkCount(), cb.InkCount());
  return larger == 0 ? 0.0 : double(differ) / larger;
}

// The ink of text drawn in font on one line, in the given colours.
inline TInkRect InkOfText(TFont* font, const std::wstring& text, const TInkColours& colours, int threshold) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(1, 1);
  b.Canvas()->Font()->Assign(font);
  RECT r{0, 0, 0, 0};
  b.Canvas()->DrawText(text, r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  const int w = r.right + 8, h = r.bottom + 8;
  b.SetSize(w, h);
  b.Canvas()->Brush()->SetColor(static_cast<TColor>(colours.back));
  b.Canvas()->FillRect(RECT{0, 0, w, h});
  b.Canvas()->Font()->SetColor(static_cast<TColor>(colours.ink));
  b.Canvas()->Brush()->SetStyle(bsClear);
  RECT t{4, 4, w - 4, h - 4};
  b.Canvas()->DrawText(text, t, DT_SINGLELINE | DT_NOPREFIX);
  GdiFlush();
  HDC dc = b.Canvas()->Handle();
  return InkRectOf([&](int x, int y) { return GetPixel(dc, x, y); }, RECT{0, 0, w, h}, threshold);
}

// What a rectangle of the display shows, set beside the letters a text
// should show and the letters it would show misread: the difference from
// each (see InkDifference).
struct TTextReading {
  double fromLetters = 0, fromMisread = 0;
  int ink = 0;
  bool ShowsLetters() const { return ink > 0 && fromLetters < 0.25 && fromLetters * 2 < fromMisread; }
};

inline TTextReading ReadText(const std::function<COLORREF(int x, int y)>& pixel, const RECT& r, TFont* font,
                             const std::wstring& letters, const std::wstring& misread) {
  constexpr int kThreshold = 96;
  const TInkColours colours = InkColoursOf(pixel, r);
  const TInkRect shown = InkRectOf(pixel, r, kThreshold);
  TTextReading reading;
  reading.ink = shown.InkCount();
  reading.fromLetters = InkDifference(shown, InkOfText(font, letters, colours, kThreshold));
  reading.fromMisread = InkDifference(shown, InkOfText(font, misread, colours, kThreshold));
  return reading;
}

inline std::string ReadingText(const TTextReading& r) {
  return "ink " + std::to_string(r.ink) + ", from the letters " + std::to_string(r.fromLetters) +
         ", from the misreading " + std::to_string(r.fromMisread);
}

}  // namespace kelnor::test
