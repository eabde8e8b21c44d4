// Rectangle helpers, wide text, the fixed shapes of the default looks,
// glyph-and-caption layouts and the parent background under a control.
#include "SPUtils.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "framework/base/SysUtils.h"
#include "framework/ui/Forms.h"

namespace kelnor {

// Drawing helpers that controls call with a canvas to measure and draw text, small pixel-built
// glyphs, an image beside a caption, and whatever lies behind a control. Both glyph-and-caption
// painters run through PaintGlyphAndCaption, which measures the caption, lets CalcGlyphTextLayout
// place the two parts, then draws through a callback. The shape helpers change the canvas's pen,
// and some its brush, without putting them back, so a caller sets its own before drawing on.
// PaintParentBackground instead works on the raw device context and restores it after each step.
bool RectInRect(const RECT& a, const RECT& b) {
  // PtInRect counts the left and top edges as inside but the right and bottom edges as outside. A
  // corner on b's right or bottom edge therefore fails: {0,0,10,10} is not in itself, while
  // {0,0,9,9} is in {0,0,10,10}.
  const POINT tl{a.left, a.top}, br{a.right, a.bottom};
  return PtInRect(&b, tl) && PtInRect(&b, br);
}

// ---- Text -------------------------------------------------------------------------

namespace {

// The canvas selects its font and colours on a drawing call; a wide call
// bypasses it, so make it ready first.
HDC WideTextReady(TCanvas* canvas) {
  HDC dc = canvas->Handle();
  canvas->TextWidth("");
  ::SetTextColor(dc, ColorToRGB(canvas->Font()->Color()));
  ::SetBkMode(dc, canvas->Brush()->Style() == bsClear ? TRANSPARENT : OPAQUE);
  // The background colour matters only in OPAQUE mode, so a clear brush needs none.
  if (canvas->Brush()->Style() != bsClear) ::SetBkColor(dc, ColorToRGB(canvas->Brush()->Color()));
  return dc;
}

}  // namespace

// With DT_CALCRECT nothing is drawn and rect receives the measured size, which is why rect is a
// reference and callers with a constant rectangle pass a copy. Without DT_NOPREFIX an ampersand is
// taken as a mnemonic mark and not shown.
int DrawWideText(TCanvas* canvas, const WideString& text, RECT& rect, UINT format) {
  HDC dc = WideTextReady(canvas);
  if (SkinIsNT()) return ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
  const AnsiString a = WideToAnsi(text);
  // The length comes from the converted string, because in a multi-byte code page it can differ
  // from the wide count.
  return ::DrawTextA(dc, a.c_str(), static_cast<int>(a.size()), &rect, format);
}

// Measures from an empty rectangle without DT_SINGLELINE, so line breaks count: the width is that
// of the widest line, and WideTextHeight covers all the lines.
int WideTextWidth(TCanvas* canvas, const WideString& text) {
  RECT r{0, 0, 0, 0};
  DrawWideText(canvas, text, r, DT_CALCRECT);
  return RectWidth(r);
}

int WideTextHeight(TCanvas* canvas, const WideString& text) {
  RECT r{0, 0, 0, 0};
  DrawWideText(canvas, text, r, DT_CALCRECT);
  return RectHeight(r);
}

// Drops one character at a time from the end and measures again with the dots included. When not
// even the dots fit, the result is still "...", which is then wider than width.
WideString FitWideTextWithEllipsis(TCanvas* canvas, const WideString& text, int width) {
  if (WideTextWidth(canvas, text) <= width) return text;
  WideString t = text;
  while (!t.empty() && WideTextWidth(canvas, t + L"...") > width) t.pop_back();
  return t + L"...";
}

void DrawSingleLineText(TCanvas* canvas, const WideString& text, const RECT& rect) {
  if (text.empty()) return;
  RECT r = rect;
  // DT_VCENTER works only together with DT_SINGLELINE, so the two flags must stay together.
  DrawWideText(canvas, text, r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void DrawTextLeftCentered(TCanvas* canvas, const WideString& text, const RECT& rect) {
  DrawTextLeftCenteredOffset(canvas, text, rect, 0);
}

// Draws with ExtTextOutW, so unlike DrawWideText it shows ampersands as they are. The text starts
// two pixels plus offset from the left edge and is clipped to rect; with a brush that is not
// clear, the whole of rect is filled with the brush colour first.
void DrawTextLeftCenteredOffset(TCanvas* canvas, const WideString& text, const RECT& rect, int offset) {
  if (text.empty()) return;
  HDC dc = WideTextReady(canvas);
  const int n = static_cast<int>(text.size());
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), n, &size);
  // For a rect with top 10 and height 20 and a text 13 high, y is 10 + 10 - 6 = 14.
  const int y = rect.top + RectHeight(rect) / 2 - size.cy / 2;
  UINT options = ETO_CLIPPED;
  if (canvas->Brush()->Style() != bsClear) options |= ETO_OPAQUE;
  ExtTextOutW(dc, rect.left + offset + 2, y, options, &rect, text.c_str(), static_cast<UINT>(n), nullptr);
}

// ---- Shapes -----------------------------------------------------------------------

namespace {
// The pixels x1 .. x2 (inclusive) of row y.
void HorzRun(TCanvas* canvas, int x1, int x2, int y) {
  canvas->MoveTo(x1, y);
  // LineTo leaves out its end point, hence the extra pixel; VertRun does the same.
  canvas->LineTo(x2 + 1, y);
}
void VertRun(TCanvas* canvas, int x, int y1, int y2) {
  canvas->MoveTo(x, y1);
  canvas->LineTo(x, y2 + 1);
}
// Unlike the runs above, this leaves out the end pixel (x2, y2), and the glyph coordinates below
// count on that. A line of zero length draws nothing.
void Line(TCanvas* canvas, int x1, int y1, int x2, int y2) {
  canvas->MoveTo(x1, y1);
  canvas->LineTo(x2, y2);
}
// An outline rectangle: the brush cleared first.
void Outline(TCanvas* canvas, int x1, int y1, int x2, int y2) {
  canvas->Brush()->SetStyle(bsClear);
  // Rectangle's right and bottom are exclusive, so the last column is x2 - 1 and the last row y2 -
  // 1. The brush stays clear afterwards.
  canvas->Rectangle(x1, y1, x2, y2);
}
}  // namespace

void DrawDottedFrame(TCanvas* canvas, const RECT& rect) {
  // The loops below include both ends of an edge, so the right and bottom are moved in to the last
  // pixels inside rect.
  const RECT r{rect.left, rect.top, rect.right - 1, rect.bottom - 1};
  const TColor color = canvas->Font()->Color();
  canvas->Pen()->SetColor(color);
  // The phase flips before each pixel, so starting with true skips the first corner. A 5 by 5 rect
  // gives r a width and height of 4: the top edge draws x = 1 and 3 and all four corners stay
  // blank. A 4 by 4 rect starts with false and draws x = 0 and 2.
  bool phase = RectWidth(r) % 2 == 0 && RectHeight(r) % 2 == 0;
  // Each edge starts at the corner where the previous one ended; that
  // corner takes the decision again with the phase it had.
  auto edge = [&](int x0, int y0, int x1, int y1) {
    const int dx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0, dy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    bool cornerPhase = phase;
    for (int i = 0; i <= n; ++i) {
      phase = !phase;
      if (phase) canvas->SetPixels(x0 + dx * i, y0 + dy * i, color);
      // Keeps the phase from before the last pixel's flip, so the next edge flips to the same
      // result on the shared corner and the dots keep alternating around it.
      if (i == n) cornerPhase = !phase;
    }
    phase = cornerPhase;
  };
  edge(r.left, r.top, r.right, r.top);
  edge(r.right, r.top, r.right, r.bottom);
  edge(r.right, r.bottom, r.left, r.bottom);
  edge(r.left, r.bottom, r.left, r.top);
}

void DrawDownArrow(TCanvas* canvas, const RECT& rect, TColor color) {
  canvas->Pen()->SetColor(color);
  // The arrow has rows of 5, 3 and 1 pixels going down from the centre. In a 15 by 15 rect at the
  // origin, row 7 covers x = 5 to 9 and the tip is at (7, 9).
  const int cx = rect.left + RectWidth(rect) / 2, cy = rect.top + RectHeight(rect) / 2;
  HorzRun(canvas, cx - 2, cx + 2, cy);
  HorzRun(canvas, cx - 1, cx + 1, cy + 1);
  HorzRun(canvas, cx, cx, cy + 2);
}

// Builds the arrow from four runs of 1, 3, 5 and 7 pixels, placed as columns for kinds 1 and 2 and
// as rows for 3 and 4. With the centre at (7, 7), kind 1 has its tip at x = 5 and its base at x =
// 8. Other kinds draw nothing and leave the pen alone.
void DrawArrow(TCanvas* canvas, const RECT& rect, TColor color, int kind) {
  if (kind < 1 || kind > 4) return;
  canvas->Pen()->SetColor(color);
  const int cx = rect.left + RectWidth(rect) / 2, cy = rect.top + RectHeight(rect) / 2;
  for (int i = 0; i <= 3; ++i) {
    const int n = 3 - i;  // the right and down arrows run from the base
    switch (kind) {
      case 1: VertRun(canvas, cx - 2 + i, cy - i, cy + i); break;
      case 2: VertRun(canvas, cx + 2 - n, cy - n, cy + n); break;
      case 3: HorzRun(canvas, cx - i, cx + i, cy - 2 + i); break;
      case 4: HorzRun(canvas, cx - n, cx + n, cy + 2 - n); break;
    }
  }
}

void DrawCheckMark(TCanvas* canvas, int x, int y, TColor color) {
  canvas->Pen()->SetColor(color);
  // The same tick is drawn three times, each one pixel higher, to make the stroke three pixels
  // thick.
  for (int i = 0; i < 3; ++i) {
    canvas->MoveTo(x, y + 5 - i);
    canvas->LineTo(x + 2, y + 7 - i);
    canvas->LineTo(x + 7, y + 2 - i);
  }
}

void DrawCloseGlyph(TCanvas* canvas, int x, int y, TColor color) {
  canvas->Pen()->SetColor(color);
  Line(canvas, x + 1, y + 1, x + 9, y + 9);
  Line(canvas, x + 9, y + 1, x + 1, y + 9);
  // These two lines repeat the diagonals one pixel to the side, making each two pixels wide and
  // the cross symmetrical over x + 1 to x + 9.
  Line(canvas, x + 2, y + 1, x + 10, y + 9);
  Line(canvas, x + 8, y + 1, x, y + 9);
}

void DrawSysMenuGlyph(TCanvas* canvas, int x, int y, TColor color) {
  canvas->Pen()->SetColor(color);
  Outline(canvas, x + 1, y + 3, x + 9, y + 6);
}

void DrawMinimizeGlyph(TCanvas* canvas, int x, int y, TColor color) {
  canvas->Pen()->SetColor(color);
  Line(canvas, x + 1, y + 8, x + 9, y + 8);
  Line(canvas, x + 1, y + 9, x + 9, y + 9);
}

void DrawMaximizeGlyph(TCanvas* canvas, int x, int y, TColor color) {
  canvas->Pen()->SetColor(color);
  Outline(canvas, x, y, x + 11, y + 10);
  // A box two pixels high on the top edge thickens it into a title bar; the restore glyph does
  // this for both its windows.
  Outline(canvas, x, y, x + 11, y + 2);
}

void DrawRestoreGlyph(TCanvas* canvas, int x, int y, TColor color) {
  canvas->Pen()->SetColor(color);
  Outline(canvas, x + 2, y, x + 10, y + 6);
  Outline(canvas, x + 2, y, x + 10, y + 2);
  Outline(canvas, x, y + 4, x + 7, y + 10);
  Outline(canvas, x, y + 4, x + 7, y + 6);
}

void DrawRollDownGlyph(TCanvas* canvas, int x, int y, TColor color) {
  canvas->Pen()->SetColor(color);
  // The first pass has zero length and draws nothing, so the visible rows are 2, 4, 6 and 8 pixels
  // wide, growing upwards from y + 5 to y + 2. DrawRollUpGlyph mirrors this, growing downwards
  // from y + 3.
  for (int i = 0; i <= 4; ++i) Line(canvas, x + 5 - i, y + 6 - i, x + 5 + i, y + 6 - i);
}

void DrawRollUpGlyph(TCanvas* canvas, int x, int y, TColor color) {
  canvas->Pen()->SetColor(color);
  for (int i = 0; i <= 4; ++i) Line(canvas, x + 5 - i, y + 2 + i, x + 5 + i, y + 2 + i);
}

void DrawMinToTrayGlyph(TCanvas* canvas, int x, int y, TColor color) {
  canvas->Pen()->SetColor(color);
  canvas->Brush()->SetColor(color);
  canvas->Brush()->SetStyle(bsSolid);
  // Pen and brush share the colour, so this is a filled square of 5 by 5 pixels. The brush stays
  // solid in that colour.
  canvas->Rectangle(x + 2, y + 2, x + 7, y + 7);
}

// ---- Glyph and caption ------------------------------------------------------------

void CalcGlyphTextLayout(int layout, const RECT& rect, int gw, int gh, int tw, int th, int spacing, int margin,
                         POINT& glyph, POINT& text) {
  // Without a glyph the spacing would push the caption off centre.
  if (gw == 0) spacing = 0;
  const int cx = rect.left + RectWidth(rect) / 2, cy = rect.top + RectHeight(rect) / 2;
  const int glyphX0 = cx - gw / 2, glyphY0 = cy - gh / 2, textX0 = cx - tw / 2, textY0 = cy - th / 2;
  // With a margin of -1 the pair is centred as one block. For layout 0 in a rect 100 wide, a glyph
  // of 16, a text of 40 and a spacing of 4 give halfW = 30: the glyph starts at 20 and ends at 36,
  // the text starts at 40. An odd total is rounded down and the gap loses a pixel: a text of 41
  // starts at 39.
  const int halfW = (gw + tw + spacing) / 2, halfH = (gh + th + spacing) / 2;
  const bool centred = margin == -1;
  switch (layout) {
    case 0:
      if (centred) {
        glyph = {cx - halfW, glyphY0};
        text = {cx + halfW - tw, textY0};
      } else {
        glyph = {rect.left + margin, glyphY0};
        text = {rect.left + margin + gw + spacing, textY0};
      }
      break;
    case 1:
      if (centred) {
        text = {cx - halfW, textY0};
        glyph = {cx + halfW - gw, glyphY0};
      } else {
        // For layouts 1 and 3 the glyph is set from the far edge first, and the text is then
        // placed back from it.
        glyph = {rect.right - gw - margin, glyphY0};
        text = {glyph.x - spacing - tw, textY0};
      }
      break;
    case 2:
      if (centred) {
        glyph = {glyphX0, cy - halfH};
        text = {textX0, cy + halfH - th};
      } else {
        glyph = {glyphX0, rect.top + margin};
        text = {textX0, glyph.y + gh + spacing};
      }
      break;
    case 3:
      if (centred) {
        text = {textX0, cy - halfH};
        glyph = {glyphX0, cy + halfH - gh};
      } else {
        glyph = {glyphX0, rect.bottom - gh - margin};
        text = {textX0, glyph.y - spacing - th};
      }
      break;
    // An unknown layout leaves both points as the caller passed them.
    default: break;
  }
}

namespace {

// The caption's size, measured in rect less the glyph along the layout.
SIZE MeasureCaption(TCanvas* canvas, const WideString& caption, const RECT& rect, int layout, int gw, int gh) {
  if (caption.empty()) return SIZE{0, 0};
  // The text wraps at the width of r, so with the glyph at the side the caption breaks within the
  // remaining width. The spacing is not taken off.
  RECT r{0, 0, RectWidth(rect), RectHeight(rect)};
  if (layout == 0 || layout == 1)
    r.right -= gw;
  else
    r.bottom -= gh;
  DrawWideText(canvas, caption, r, DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
  return SIZE{RectWidth(r), RectHeight(r)};
}

void MarkerLines(TCanvas* canvas, TColor color, int x1, int x2, int y0) {
  canvas->Pen()->SetColor(color);
  for (int y = y0; y <= y0 + 2; ++y) Line(canvas, x1, y, x2, y);
}

// The common tail of the two glyph-and-caption painters: the caption, then
// the glyph (by draw), then the colour marker.
void PaintGlyphAndCaption(TCanvas* canvas, const RECT& rect, int margin, int spacing, int layout,
                          const WideString& caption, int gw, int gh, int markerWidth, bool down, bool drawColorMarker,
                          TColor markerColor, bool clearBrush, const std::function<void(int x, int y)>& draw) {
  const SIZE ts = MeasureCaption(canvas, caption, rect, layout, gw, gh);
  if (clearBrush) canvas->Brush()->SetStyle(bsClear);
  POINT g{}, t{};
  CalcGlyphTextLayout(layout, rect, gw, gh, ts.cx, ts.cy, spacing, margin, g, t);
  // The pressed look moves both parts by one pixel after the layout, so their distance stays the
  // same.
  if (down) {
    ++g.x, ++g.y, ++t.x, ++t.y;
  }
  RECT captionRect{t.x, t.y, t.x + ts.cx + 2, t.y + ts.cy};
  if (!caption.empty()) {
    RECT r = captionRect;
    DrawWideText(canvas, caption, r, DT_EXPANDTABS | DT_WORDBREAK | DT_VCENTER | DT_CENTER);
  }
  if (gw > 0 && gh > 0) {
    draw(g.x, g.y);
    // Drawn after the glyph because it covers the glyph's last two rows and the row below: a glyph
    // 16 high at y = 2 ends in row 17, and the marker takes rows 16 to 18.
    if (drawColorMarker) MarkerLines(canvas, markerColor, g.x, g.x + markerWidth, g.y + gh - 2);
  } else if (drawColorMarker) {
    if (!caption.empty()) {
      MarkerLines(canvas, markerColor, captionRect.left, captionRect.right, captionRect.bottom - 1);
    } else {
      // With neither glyph nor caption the marker becomes a colour swatch filling the button. It
      // is taken from rect, not from the shifted points, so it needs its own one-pixel shift down
      // when pressed.
      const RECT fill = down ? RECT{rect.left + 4, rect.top + 5, rect.right - 2, rect.bottom - 3}
                             : RECT{rect.left + 4, rect.top + 4, rect.right - 2, rect.bottom - 4};
      canvas->Brush()->SetStyle(bsSolid);
      canvas->Brush()->SetColor(markerColor);
      canvas->FillRect(fill);
    }
  }
}

}  // namespace

void DrawImageAndText(TCanvas* canvas, const RECT& rect, int margin, int spacing, int layout, const WideString& caption,
                      int imageIndex, TCustomImageList* images, bool down, bool enabled, bool drawColorMarker,
                      TColor markerColor) {
  // A null list or an index out of range counts as no image. The sizes are then zero, so the draw
  // callback, which uses images unchecked, is not called.
  const bool hasImage = images && imageIndex >= 0 && imageIndex < images->Count();
  const int gw = hasImage ? images->Width() : 0, gh = hasImage ? images->Height() : 0;
  PaintGlyphAndCaption(canvas, rect, margin, spacing, layout, caption, gw, gh, gw, down, drawColorMarker,
                       markerColor, true,
                       [&](int x, int y) { images->Draw(canvas, x, y, imageIndex, enabled); });
}

void DrawGlyphAndText(TCanvas* canvas, const RECT& rect, int margin, int spacing, int layout, const WideString& caption,
                      TBitmap* strip, int frameCount, int frameIndex, bool down, bool drawColorMarker,
                      TColor markerColor) {
  // Checking frameCount here also protects the division on the next line.
  const bool hasGlyph = strip && !strip->Empty() && frameCount > 0;
  const int gw = hasGlyph ? strip->Width() / frameCount : 0, gh = hasGlyph ? strip->Height() : 0;
  PaintGlyphAndCaption(canvas, rect, margin, spacing, layout, caption, gw, gh, hasGlyph ? strip->Width() : 0,
                       down, drawColorMarker, markerColor, !caption.empty(),
                       [&](int x, int y) { DrawGlyphFrame(canvas, x, y, strip, frameCount, frameIndex); });
}

void DrawGlyphFrame(TCanvas* canvas, int x, int y, TBitmap* strip, int frameCount, int frameIndex) {
  if (!strip || strip->Empty() || frameCount <= 0) return;
  const int w = strip->Width() / frameCount, h = strip->Height();
  if (w <= 0) return;
  auto frame = std::make_unique<TBitmap>();
  frame->SetPixelFormat(pf24bit);
  frame->SetSize(w, h);
  // Frames count from 1: with frames 16 wide, frame 2 is cut from x = 16 to 32. The index is not
  // checked against frameCount, so callers must keep it in range.
  const RECT source{(frameIndex - 1) * w, 0, frameIndex * w, h};
  frame->Canvas()->CopyRect(RECT{0, 0, w, h}, strip->Canvas(), source);
  // The frame has its own bitmap, so it can be made transparent without touching the strip.
  frame->SetTransparent(true);
  canvas->Draw(x, y, frame.get());
}

// ---- Parent background ------------------------------------------------------------

namespace {
// Null until set, and not owned: whoever installs a hook must keep it alive while it is set.
TskTabSheetBackgroundHook* gTabSheetHook = nullptr;

// The parent's own painting without its children (protected in the class).
struct TWinControlAccess : TWinControl {
  using TWinControl::PaintWindow;
};

// Sets a control-state flag for a block and clears it on every path.
class TPaintCopyMark {
 public:
  explicit TPaintCopyMark(TControl* c) : c_(c) { c_->SetControlState(c_->ControlState() | csPaintCopy); }
  ~TPaintCopyMark() { c_->SetControlState(c_->ControlState() & ~csPaintCopy); }
  // A copy would clear the flag a second time, possibly while the first mark still needs it.
  TPaintCopyMark(const TPaintCopyMark&) = delete;
  TPaintCopyMark& operator=(const TPaintCopyMark&) = delete;

 private:
  TControl* c_;
};

// Saves the device context's state and restores it on every path.
class TDCState {
 public:
  explicit TDCState(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}
  // Restoring to the saved level also drops any states saved later and left on the stack by the
  // painting in between.
  ~TDCState() { RestoreDC(dc_, saved_); }
  TDCState(const TDCState&) = delete;
  TDCState& operator=(const TDCState&) = delete;

 private:
  HDC dc_;
  int saved_;
};

// This only narrows the clip already in force, so a caller's own clipping still holds. It must
// follow the origin shift and sit inside a TDCState block, which brings the earlier clip back.
void ClipTo(HDC dc, int w, int h) {
  // The clip rectangle is in logical coordinates of the shifted origin.
  IntersectClipRect(dc, 0, 0, w, h);
}
}  // namespace

TskTabSheetBackgroundHook* TabSheetBackgroundHook() { return gTabSheetHook; }
void SetTabSheetBackgroundHook(TskTabSheetBackgroundHook* hook) { gTabSheetHook = hook; }

// Rebuilds what lies behind control in two stages: first the parent's own background, then the
// graphic siblings beneath it, each painted into this canvas through a shifted origin. A control
// without a parent leaves the canvas untouched.
void PaintParentBackground(TControl* control, TCanvas* canvas) {
  if (!control || !control->Parent()) return;
  TWinControl* parent = control->Parent();
  HDC dc = canvas->Handle();
  TPaintCopyMark parentMark(parent);
  {
    TDCState state(dc);
    // Puts the parent's point under the control's top left corner at the canvas origin: for a
    // control at (40, 10), the parent's pixel (40, 10) lands on (0, 0). The origin is replaced,
    // not added to, so the canvas must start at device (0, 0).
    SetViewportOrgEx(dc, -control->Left(), -control->Top(), nullptr);
    ClipTo(dc, parent->ClientWidth(), parent->ClientHeight());
    auto* form = dynamic_cast<TCustomForm*>(parent);
    if (form && form->FormStyle() == fsMDIForm) {
      // An MDI form's client area is covered by its MDICLIENT window, so that window is asked for
      // the background instead of the form.
      if (HWND client = FindWindowExA(form->Handle(), nullptr, "MDICLIENT", nullptr))
        SendMessageA(client, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    } else if (gTabSheetHook && gTabSheetHook->IsSkinTabControl(parent)) {
      gTabSheetHook->DrawTabSheetBackground(parent, dc);
    } else {
      parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      if (!form) {
        // Naming the method through the access struct makes it reachable, while the pointer's type
        // still belongs to TWinControl, so it can be called on parent without a cast.
        void (TWinControl::*paintWindow)(HDC) = &TWinControlAccess::PaintWindow;
        (parent->*paintWindow)(dc);
      }
    }
  }
  const RECT self = control->BoundsRect();
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    // Controls listed before this one lie beneath it; those after it are painted above and are not
    // part of its background.
    if (c == control) break;
    // Windowed siblings paint in windows of their own, so only visible graphic controls are drawn
    // here.
    if (!dynamic_cast<TGraphicControl*>(c) || !c->Visible()) continue;
    RECT bounds = c->BoundsRect(), common;
    if (!IntersectRect(&common, &bounds, &self)) continue;
    TPaintCopyMark mark(c);
    TDCState state(dc);
    // The sibling's origin relative to this control: one at x = 50 behind a control at x = 40
    // draws from x = 10.
    SetViewportOrgEx(dc, c->Left() - control->Left(), c->Top() - control->Top(), nullptr);
    ClipTo(dc, c->Width(), c->Height());
    // The device context travels in wParam, so the sibling paints into this canvas and not on the
    // screen.
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  }
}

}  // namespace kelnor
