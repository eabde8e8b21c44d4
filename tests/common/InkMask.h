// A rectangle of the screen as ink and background, and the glyphs in it: a
// test that reads text off the display finds a glyph (a question mark, the
// missing-glyph box) in a row by its shape.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace kelnor::test {

struct TInkRect {
  int w = 0, h = 0;
  std::vector<char> ink;
  bool At(int x, int y) const { return ink[static_cast<size_t>(y) * w + x] != 0; }
  bool ColumnEmpty(int x) const {
    for (int y = 0; y < h; ++y)
      if (At(x, y)) return false;
    return true;
  }
  int InkCount() const { return static_cast<int>(std::count(ink.begin(), ink.end(), 1)); }
};

// Ink is what differs from the rectangle's most common colour by more than
// threshold (the three channels' differences added).
inline TInkRect InkRectOf(const std::function<COLORREF(int x, int y)>& pixel, const RECT& r, int threshold) {
  TInkRect m;
  m.w = std::max<int>(0, r.right - r.left);
  m.h = std::max<int>(0, r.bottom - r.top);
  std::vector<COLORREF> px;
  std::map<COLORREF, int> counts;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      px.push_back(pixel(x, y) & 0xFFFFFF);
      ++counts[px.back()];
    }
  COLORREF back = 0;
  int most = -1;
  for (const auto& [c, n] : counts)
    if (n > most) back = c, most = n;
  for (COLORREF c : px)
    m.ink.push_back(std::abs(int(GetRValue(c)) - GetRValue(back)) + std::abs(int(GetGValue(c)) - GetGValue(back)) +
                        std::abs(int(GetBValue(c)) - GetBValue(back)) >
                    threshold);
  return m;
}

// The first glyph of a row: the columns from its first ink to the next
// empty column, over the row's whole height (its blank rows included, so
// that only a glyph of the same place and shape matches it).
inline TInkRect FirstGlyphOf(const TInkRect& row) {
  int x0 = 0;
  while (x0 < row.w && row.ColumnEmpty(x0)) ++x0;
  int x1 = x0;
  while (x1 < row.w && !row.ColumnEmpty(x1)) ++x1;
  TInkRect g;
  g.w = x1 - x0;
  g.h = row.h;
  for (int y = 0; y < g.h; ++y)
    for (int x = x0; x < x1; ++x) g.ink.push_back(row.At(x, y));
  return g;
}

// How often the glyph stands in the row at the same height, with an empty
// column on each side.
inline int GlyphCount(const TInkRect& row, const TInkRect& glyph) {
  if (glyph.w == 0 || glyph.h != row.h) return 0;
  int found = 0;
  for (int x = 1; x + glyph.w < row.w; ++x) {
    if (!row.ColumnEmpty(x - 1) || !row.ColumnEmpty(x + glyph.w)) continue;
    bool same = true;
    for (int y = 0; y < glyph.h && same; ++y)
      for (int gx = 0; gx < glyph.w && same; ++gx) same = row.At(x + gx, y) == glyph.At(gx, y);
    if (same) ++found;
  }
  return found;
}

}  // namespace kelnor::test
