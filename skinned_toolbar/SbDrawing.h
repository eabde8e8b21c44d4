// Small colour and geometry routines the skin painters build on: colour
// arithmetic, centring, fills and lines that skip clNone, the two-ring
// border with cut corners, gradient bands, arrows, grips, the drop mark, a
// black-and-white focus rectangle and monochrome glyphs. Every routine
// gives back the pen and brush colours it changes.
#pragma once

#include "framework/graphics/Graphics.h"
#include "skinned_toolbar/SbSkinOptions.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

// ---- Colour arithmetic (system colours are resolved to RGB first) ----
void GetRGB(TColor color, int& red, int& green, int& blue);
TColor RGBClamped(int red, int green, int blue);
TColor LightenColor(TColor color, int amount);
// weight below 100: per cent of a; 100 and above: per mille of a.
TColor MixColors(TColor a, TColor b, int weight);
// "#RRGGBB" in upper-case hexadecimal.
AnsiString ColorToHTML(TColor color);
// 0: skin colour text; 1: ColorToHTML; 2: the skin colour text unless that
// is a "$" number, then ColorToHTML.
AnsiString ColorToStyledText(TColor color, int style);

// ---- Rectangles ----
RECT CenterRect(const RECT& r, int w, int h);
RECT CenterRectHorizontally(const RECT& r, int w);
RECT CenterRectVertically(const RECT& r, int h);

// ---- Solid drawing ----
void FillRectColor(TCanvas* canvas, const RECT& r, TColor fill, TColor frame = clNone);
void DrawLineColor(TCanvas* canvas, int x1, int y1, int x2, int y2, TColor color);
// Outer ring: otl top and left, obr bottom and right, corners cut by
// corner (0..2) pixels except on square sides; inner ring: itl and ibr.
void DrawTwoRingBorder(TCanvas* canvas, const RECT& r, int corner, TColor otl, TColor obr, TColor itl, TColor ibr,
                       TSbSquareSides squareSides = 0);
void DrawTriangleArrow(TCanvas* canvas, int x, int y, int size, bool backward, bool vertical, TColor color);
void DrawDotGrip(TCanvas* canvas, const RECT& r, TColor dot, TColor shadow);
// With the canvas's own pen and brush.
void DrawDropMark(TCanvas* canvas, const RECT& r);
void DrawFocusRectBW(TCanvas* canvas, const RECT& r);

// ---- Gradients (nothing without the system's gradient-fill function;
// GradientFillAvailable is the toolbar family's) ----
void LoadGradientFill();
void FreeGradientFill();
// From offset to endIndex inclusive along the extent (rows when vertical).
void GradientBand(TCanvas* canvas, const RECT& r, int offset, bool vertical, TColor start, TColor end, int endIndex);
void GradientFill2(TCanvas* canvas, const RECT& r, TColor c1, TColor c2, bool vertical);
void GradientFillHalves(TCanvas* canvas, const RECT& r, TColor c1, TColor c2, TColor c3, TColor c4, bool vertical);
void GradientFillThirds(TCanvas* canvas, const RECT& r, TColor c1, TColor c2, TColor c3, TColor c4, bool vertical);
void GradientFillThirdAndRest(TCanvas* canvas, const RECT& r, TColor c1, TColor c2, TColor c3, TColor c4,
                              bool vertical);
void GradientFillCapped(TCanvas* canvas, const RECT& r, TColor c1, TColor c2, TColor c3, TColor c4, bool vertical);

// ---- Glyphs ----
// pattern: two bytes per row, the first holding the leftmost eight pixels
// (most significant bit leftmost). Set bits take the colour.
void DrawPatternGlyph(HDC dc, const RECT& r, int width, TColor color, const unsigned char* pattern, int rows);
// 0 close, 1 maximise, 2 minimise, 3 restore; other kinds draw nothing.
void DrawWindowGlyph(TCanvas* canvas, const RECT& r, int kind, TColor color);

// Restores a canvas's pen colour, brush colour and brush style at the end
// of a block.
class TSbCanvasColorsGuard {
 public:
  explicit TSbCanvasColorsGuard(TCanvas* canvas);
  ~TSbCanvasColorsGuard();
  TSbCanvasColorsGuard(const TSbCanvasColorsGuard&) = delete;
  TSbCanvasColorsGuard& operator=(const TSbCanvasColorsGuard&) = delete;
  // The canvas went (a draw handler freed its control): nothing is restored.
  void Forget() { canvas_ = nullptr; }

 private:
  TCanvas* canvas_;
  TColor pen_, brush_;
  TBrushStyle style_;
};

}  // namespace kelnor
