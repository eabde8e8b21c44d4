/*
 * Does the low-level painting for the skins: colour sums, centred rectangles, solid shapes,
 * gradients and one-colour glyphs. The solid shapes set the canvas's pen or brush under a guard
 * that puts the old values back when the block ends. The gradient fills all split their rectangle
 * into bands and leave each band to GradientBand, which finds the system function through
 * module-wide state loaded on first use. Window glyphs are widened to the two-byte row format and
 * go through DrawPatternGlyph, which blits them with the brush as colour.
 */
#include "skinned_toolbar/SbDrawing.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kelnor {

// ---- Colour arithmetic ------------------------------------------------------------

void GetRGB(TColor color, int& red, int& green, int& blue) {
  COLORREF c = ColorToRGB(color);
  red = GetRValue(c);
  green = GetGValue(c);
  blue = GetBValue(c);
}

TColor RGBClamped(int red, int green, int blue) {
  return static_cast<TColor>(RGB(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255)));
}

// A negative amount darkens. Each channel is clamped by itself, so the hue can shift near the
// ends: (250, 100, 0) lightened by 10 gives (255, 110, 10).
TColor LightenColor(TColor color, int amount) {
  int r, g, b;
  GetRGB(color, r, g, b);
  return RGBClamped(r + amount, g + amount, b + amount);
}

TColor MixColors(TColor a, TColor b, int weight) {
  int ar, ag, ab, br, bg, bb;
  GetRGB(a, ar, ag, ab);
  GetRGB(b, br, bg, bb);
  // The scale jumps at 100: a weight of 99 is 99 per cent of a, but 100 is 100 per mille, a tenth.
  // Adding s / 2 rounds to nearest: weight 30 with channels 200 and 100 gives (6000 + 7000 + 50) /
  // 100 = 130.
  const int s = weight < 100 ? 100 : 1000;
  auto mix = [&](int x, int y) { return (weight * x + (s - weight) * y + s / 2) / s; };
  return RGBClamped(mix(ar, br), mix(ag, bg), mix(ab, bb));
}

AnsiString ColorToHTML(TColor color) {
  int r, g, b;
  GetRGB(color, r, g, b);
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%.2X%.2X%.2X", r, g, b);
  return buf;
}

AnsiString ColorToStyledText(TColor color, int style) {
  switch (style) {
    case 1:
      return ColorToHTML(color);
    case 2: {
      AnsiString t = SkinColorToString(color);
      return !t.empty() && t[0] == '$' ? ColorToHTML(color) : t;
    }
    default:
      return SkinColorToString(color);
  }
}

// ---- Rectangles ----------------------------------------------------------------------

RECT CenterRect(const RECT& r, int w, int h) {
  RECT c;
  // An odd rest goes to the right and bottom: a width of 5 in 10 starts at 2 and leaves 3. A size
  // larger than r gives a negative margin, so the result sticks out on both sides.
  c.left = r.left + (r.right - r.left - w) / 2;
  c.top = r.top + (r.bottom - r.top - h) / 2;
  c.right = c.left + w;
  c.bottom = c.top + h;
  return c;
}

RECT CenterRectHorizontally(const RECT& r, int w) {
  RECT c = r;
  c.left = r.left + (r.right - r.left - w) / 2;
  c.right = c.left + w;
  return c;
}

RECT CenterRectVertically(const RECT& r, int h) {
  RECT c = r;
  c.top = r.top + (r.bottom - r.top - h) / 2;
  c.bottom = c.top + h;
  return c;
}

// ---- Solid drawing --------------------------------------------------------------------

TSbCanvasColorsGuard::TSbCanvasColorsGuard(TCanvas* canvas)
    : canvas_(canvas),
      pen_(canvas->Pen()->Color()),
      brush_(canvas->Brush()->Color()),
      style_(canvas->Brush()->Style()) {}

TSbCanvasColorsGuard::~TSbCanvasColorsGuard() {
  if (!canvas_) return;
  canvas_->Pen()->SetColor(pen_);
  canvas_->Brush()->SetColor(brush_);
  canvas_->Brush()->SetStyle(style_);
}

void FillRectColor(TCanvas* canvas, const RECT& r, TColor fill, TColor frame) {
  // Without a fill the frame is not drawn either, even when it has a colour of its own.
  if (fill == clNone) return;
  TSbCanvasColorsGuard keep(canvas);
  canvas->Brush()->SetColor(fill);
  canvas->FillRect(r);
  if (frame != clNone) {
    canvas->Brush()->SetColor(frame);
    canvas->FrameRect(r);
  }
}

void DrawLineColor(TCanvas* canvas, int x1, int y1, int x2, int y2, TColor color) {
  if (color == clNone) return;
  TSbCanvasColorsGuard keep(canvas);
  canvas->Pen()->SetColor(color);
  canvas->MoveTo(x1, y1);
  canvas->LineTo(x2, y2);
}

namespace {
void PolylineColor(TCanvas* canvas, TColor color, std::initializer_list<POINT> points) {
  // The pen colour is left changed here; the guard in DrawTwoRingBorder restores it once, after
  // all four lines.
  if (color == clNone) return;
  canvas->Pen()->SetColor(color);
  canvas->Polyline(points);
}
}  // namespace

void DrawTwoRingBorder(TCanvas* canvas, const RECT& r, int corner, TColor otl, TColor obr, TColor itl, TColor ibr,
                       TSbSquareSides squareSides) {
  const int c = std::clamp(corner, 0, 2);
  int tl = c, tr = c, bl = c, br = c;
  // A square side straightens both corners it touches: with corner 2 and sqsLeft, the two left
  // corners become 0 and the two right ones stay 2.
  if (squareSides & sqsLeft) tl = bl = 0;
  if (squareSides & sqsTop) tl = tr = 0;
  if (squareSides & sqsRight) tr = br = 0;
  if (squareSides & sqsBottom) bl = br = 0;
  TSbCanvasColorsGuard keep(canvas);
  // Inclusive coordinates, first of the inner ring.
  int L = r.left + 1, T = r.top + 1, Rt = r.right - 2, B = r.bottom - 2;
  PolylineColor(canvas, itl, {{L, B}, {L, T}, {Rt, T}});
  // A polyline leaves out its last pixel, so the line runs on to T - 1 to cover the pixel at T.
  // The outer ring ends at L + bl - 1 for the same reason.
  PolylineColor(canvas, ibr, {{L, B}, {Rt, B}, {Rt, T - 1}});
  // One step outwards on each side gives the outer ring. For r = {0, 0, 20, 10} the inner ring is
  // 1..18 by 1..8 and the outer one 0..19 by 0..9.
  --L, --T, ++Rt, ++B;
  PolylineColor(canvas, otl, {{L + bl, B}, {L, B - bl}, {L, T + tl}, {L + tl, T}, {Rt - tr, T}, {Rt, T + tr}});
  PolylineColor(canvas, obr, {{Rt, T + tr}, {Rt, B - br}, {Rt - br, B}, {L + bl - 1, B}});
}

void DrawTriangleArrow(TCanvas* canvas, int x, int y, int size, bool backward, bool vertical, TColor color) {
  if (color == clNone) return;
  TSbCanvasColorsGuard keep(canvas);
  canvas->Pen()->SetColor(color);
  canvas->Brush()->SetColor(color);
  // The point (x, y) is the middle of the base for a forward arrow and the tip for a backward one.
  // Size 2 at (10, 10) pointing down has its base from 8 to 12 on row 10 and its tip at (10, 12).
  if (vertical && !backward)
    canvas->Polygon({{x - size, y}, {x + size, y}, {x, y + size}});
  else if (vertical)
    canvas->Polygon({{x, y}, {x - size, y + size}, {x + size, y + size}});
  else if (!backward)
    canvas->Polygon({{x, y - size}, {x, y + size}, {x + size, y}});
  else
    canvas->Polygon({{x, y}, {x + size, y + size}, {x + size, y - size}});
}

void DrawDotGrip(TCanvas* canvas, const RECT& r, TColor dot, TColor shadow) {
  // Dots sit on a grid of four pixels, and even a smaller rectangle gets one. A width of 10 gives
  // two columns, starting at 0 and 4.
  const int columns = std::max<int>((r.right - r.left) / 4, 1);
  const int rows = std::max<int>((r.bottom - r.top) / 4, 1);
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < columns; ++col) {
      const int x = r.left + 4 * col + 1, y = r.top + 4 * row + 1;
      // The shadow is drawn first, one pixel further right and down, so the dot covers the pixel
      // they share.
      FillRectColor(canvas, RECT{x, y, x + 2, y + 2}, shadow);
      FillRectColor(canvas, RECT{x - 1, y - 1, x + 1, y + 1}, dot);
    }
}

void DrawDropMark(TCanvas* canvas, const RECT& r) {
  if (IsRectEmpty(&r)) return;
  const int L = r.left, T = r.top, R = r.right, B = r.bottom;
  // Two overlapping bars at each end form a cap three rows high whose outermost row is a pixel
  // shorter on both sides. The last rectangle is the body, one free row away from each cap.
  canvas->Rectangle(L + 1, T, R - 1, T + 2);
  canvas->Rectangle(L + 1, B - 2, R - 1, B);
  canvas->Rectangle(L, T + 1, R, T + 3);
  canvas->Rectangle(L, B - 3, R, B - 1);
  canvas->Rectangle(L + 1, T + 4, R - 1, B - 4);
}

void DrawFocusRectBW(TCanvas* canvas, const RECT& r) {
  if (IsRectEmpty(&r)) return;
  HDC dc = canvas->Handle();
  // DrawFocusRect inverts pixels through a pattern made of the text and background colours. Black
  // and white make that pattern independent of what the device context held; drawing the same
  // rectangle again removes it.
  COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
  COLORREF back = SetBkColor(dc, RGB(255, 255, 255));
  ::DrawFocusRect(dc, &r);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
}

// ---- Gradients --------------------------------------------------------------------------

namespace {
using GradientFillFn = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
HMODULE g_msimg32 = nullptr;
GradientFillFn g_gradientFill = nullptr;
// Remembers a failed load too, so painting without the function does not try the library again for
// each band.
bool g_gradientTried = false;

GradientFillFn GradientFunction() {
  if (!g_gradientTried) LoadGradientFill();
  return g_gradientFill;
}

TRIVERTEX Vertex(int x, int y, TColor color) {
  int r, g, b;
  GetRGB(color, r, g, b);
  TRIVERTEX v{};
  v.x = x;
  v.y = y;
  // The vertex channels are 16 bits wide, so the 8-bit value goes into the high byte: 255 becomes
  // 0xFF00.
  v.Red = static_cast<COLOR16>(r << 8);
  v.Green = static_cast<COLOR16>(g << 8);
  v.Blue = static_cast<COLOR16>(b << 8);
  v.Alpha = 0xFF00;
  return v;
}
}  // namespace

void LoadGradientFill() {
  g_gradientTried = true;
  if (g_gradientFill) return;
  g_msimg32 = LoadLibraryA("msimg32.dll");
  if (g_msimg32)
    g_gradientFill =
        reinterpret_cast<GradientFillFn>(reinterpret_cast<void*>(GetProcAddress(g_msimg32, "GradientFill")));
}

void FreeGradientFill() {
  // The pointer is cleared before the library goes, so no later band calls into unloaded code.
  // Clearing g_gradientTried lets the next gradient load it again.
  g_gradientFill = nullptr;
  g_gradientTried = false;
  if (g_msimg32) FreeLibrary(g_msimg32);
  g_msimg32 = nullptr;
}

void GradientBand(TCanvas* canvas, const RECT& r, int offset, bool vertical, TColor start, TColor end, int endIndex) {
  GradientFillFn fn = GradientFunction();
  if (!fn || start == clNone || end == clNone) return;
  // A band never reaches past its rectangle, also where the split offset
  // of a tiny rectangle asks for it.
  const int extent = vertical ? r.bottom - r.top : r.right - r.left;
  endIndex = std::min(endIndex, extent - 1);
  if (offset > endIndex || offset < 0) return;
  TRIVERTEX v[2];
  if (vertical) {
    v[0] = Vertex(r.left, r.top + offset, start);
    // endIndex is inclusive while the lower right vertex is exclusive, hence the + 1.
    v[1] = Vertex(r.right, r.top + endIndex + 1, end);
  } else {
    v[0] = Vertex(r.left + offset, r.top, start);
    v[1] = Vertex(r.left + endIndex + 1, r.bottom, end);
  }
  GRADIENT_RECT gr{0, 1};
  fn(canvas->Handle(), v, 2, &gr, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

namespace {
int ExtentEnd(const RECT& r, bool vertical) { return (vertical ? r.bottom - r.top : r.right - r.left) - 1; }
}  // namespace

void GradientFill2(TCanvas* canvas, const RECT& r, TColor c1, TColor c2, bool vertical) {
  GradientBand(canvas, r, 0, vertical, c1, c2, ExtentEnd(r, vertical));
}

void GradientFillHalves(TCanvas* canvas, const RECT& r, TColor c1, TColor c2, TColor c3, TColor c4, bool vertical) {
  const int e = ExtentEnd(r, vertical);
  // Both bands include line c, and the second paints over the first there. For 20 rows e is 19 and
  // c is 9: rows 0 to 9, then 9 to 19. The lower bound of 1 keeps a first band in very small
  // rectangles.
  const int c = std::max(e / 2, 1);
  GradientBand(canvas, r, 0, vertical, c1, c2, c);
  GradientBand(canvas, r, c, vertical, c3, c4, e);
}

void GradientFillThirds(TCanvas* canvas, const RECT& r, TColor c1, TColor c2, TColor c3, TColor c4, bool vertical) {
  const int e = ExtentEnd(r, vertical);
  // Neighbouring bands share a colour, so the run has no visible step. Ten rows give e = 9 and c =
  // 3, with joints at 3 and 6. In two rows c is 1, and GradientBand drops the third band because
  // it would start at 2, past the end.
  const int c = std::max(e / 3, 1);
  GradientBand(canvas, r, 0, vertical, c1, c2, c);
  GradientBand(canvas, r, c, vertical, c2, c3, 2 * c);
  GradientBand(canvas, r, 2 * c, vertical, c3, c4, e);
}

void GradientFillThirdAndRest(TCanvas* canvas, const RECT& r, TColor c1, TColor c2, TColor c3, TColor c4,
                              bool vertical) {
  const int e = ExtentEnd(r, vertical);
  // Here c may be 0: in three rows e is 2, and the second band then covers the whole rectangle,
  // the first row included.
  const int c = e / 3;
  GradientBand(canvas, r, 0, vertical, c1, c2, c);
  GradientBand(canvas, r, c, vertical, c3, c4, e);
}

void GradientFillCapped(TCanvas* canvas, const RECT& r, TColor c1, TColor c2, TColor c3, TColor c4, bool vertical) {
  const int e = ExtentEnd(r, vertical);
  const int c = std::min(e / 3, 9);
  GradientBand(canvas, r, 0, vertical, c1, c2, c);
  GradientBand(canvas, r, c, vertical, c3, c4, e);
}

// ---- Glyphs ----------------------------------------------------------------------------

void DrawPatternGlyph(HDC dc, const RECT& r, int width, TColor color, const unsigned char* pattern, int rows) {
  if (color == clNone || !pattern || rows <= 0 || width <= 0) return;
  const int w = std::max(width, 8), h = std::max(rows, 8);
  // CreateBitmap wants each row padded to whole 16-bit words: a width of 8 takes two bytes, 17
  // takes four. The pattern supplies two bytes a row, so columns past the sixteenth stay clear.
  const int bytesPerRow = ((w + 15) / 16) * 2;
  std::vector<unsigned char> bits(static_cast<size_t>(bytesPerRow) * h, 0);
  for (int y = 0; y < rows; ++y)
    for (int b = 0; b < 2 && b < bytesPerRow; ++b) bits[y * bytesPerRow + b] = pattern[y * 2 + b];
  HBITMAP bmp = CreateBitmap(w, h, 1, 1, bits.data());
  if (!bmp) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ oldBmp = SelectObject(mem, bmp);
  // A negative colour is a system colour with its index in the low byte. Its brush belongs to the
  // system, so only a brush created here is deleted below.
  const bool system = color < 0;
  HBRUSH brush = system ? GetSysColorBrush(color & 0xFF) : CreateSolidBrush(ColorToRGB(color));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  // A monochrome source turns clear bits into the text colour and set bits into the background
  // colour, so black and white hand the raster operation a clean mask.
  COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
  COLORREF back = SetBkColor(dc, RGB(255, 255, 255));
  // The + 1 moves an odd rest to the left and top: a width of 7 in 0..20 starts at 7 and leaves 6
  // on the right.
  const int left = (r.left + r.right - width + 1) / 2;
  const int top = (r.top + r.bottom - rows + 1) / 2;
  // Where the glyph's bit is set the brush shows, elsewhere the target.
  BitBlt(dc, left, top, width, rows, mem, 0, 0, 0x00E20746);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  // The brush must be out of the device context before it can be deleted; the same holds for the
  // bitmap below.
  SelectObject(dc, oldBrush);
  if (!system) DeleteObject(brush);
  SelectObject(mem, oldBmp);
  DeleteDC(mem);
  DeleteObject(bmp);
}

void DrawWindowGlyph(TCanvas* canvas, const RECT& r, int kind, TColor color) {
  static const unsigned char kRows[4][9] = {
      {0xC6, 0xEE, 0x7C, 0x38, 0x7C, 0xEE, 0xC6, 0x00},
      {0xFF, 0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x7E, 0x7E, 0x00},
      {0x3F, 0x3F, 0x21, 0xFD, 0xFD, 0x87, 0x84, 0x84, 0xFC},
  };
  if (kind < 0 || kind > 3) return;
  const int rows = kind == 3 ? 9 : 8;
  unsigned char pattern[18] = {};
  // The table has one byte per row, but DrawPatternGlyph reads two; the second stays zero.
  for (int i = 0; i < rows; ++i) pattern[i * 2] = kRows[kind][i];
  DrawPatternGlyph(canvas->Handle(), r, 8, color, pattern, rows);
}

}  // namespace kelnor
