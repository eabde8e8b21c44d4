// The skin engine's drawing utilities: rectangle helpers, wide text,
// the small fixed shapes of the default looks (dotted frames, arrows,
// check marks, caption-button glyphs), glyph-and-caption layouts, the
// parent background under a control; composition of skin elements at any
// size and window regions from masks; layer windows that fade in, glow
// and reflected text, desktop composition, version tests, monitor work
// areas and PNG pictures as skin bitmaps.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/ui/Controls.h"
#include "framework/ui/ExtCtrls.h"
#include "framework/ui/ImgList.h"
#include "imaging/SkinPng.h"
#include "skin/data/SkinData.h"
#include "skin/data/skEffBmp.h"

namespace kelnor {

// ---- Rectangles and numbers ----------------------------------------------------

inline int RectWidth(const RECT& r) { return r.right - r.left; }
inline int RectHeight(const RECT& r) { return r.bottom - r.top; }
inline bool IsEqualRects(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void ClearRect(RECT& r) { r = RECT{0, 0, 0, 0}; }
inline bool IsNullRect(const RECT& r) { return RectWidth(r) <= 0 || RectHeight(r) <= 0; }
inline bool IsNullPoint(const POINT& p) { return p.x == 0 || p.y == 0; }
// The right and bottom edges count as inside.
inline bool PointInRectInclusive(const RECT& r, const POINT& p) {
  return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}
// Both corners of a inside b by the platform's exclusive test: false for a
// rectangle against itself.
bool RectInRect(const RECT& a, const RECT& b);
inline int SkinIntMax(int a, int b) { return a > b ? a : b; }
inline int SkinIntMin(int a, int b) { return a < b ? a : b; }

// True on the NT family (set when the unit starts).
bool SkinIsNT();

// Registers the unit's start (platform functions looked up, the NT flag,
// the composition library loaded) and stop. Routines look the functions
// up on first use when the unit was not started.
void RegisterSkinUtilsUnit();

// ---- Text -------------------------------------------------------------------------

// The platform's text drawing of UTF-16 text (ANSI off NT); the height it returns.
int DrawWideText(TCanvas* canvas, const WideString& text, RECT& rect, UINT format);
int WideTextWidth(TCanvas* canvas, const WideString& text);
int WideTextHeight(TCanvas* canvas, const WideString& text);
// The text shortened from the end and followed by "..." until it fits width.
WideString FitWideTextWithEllipsis(TCanvas* canvas, const WideString& text, int width);
void DrawSingleLineText(TCanvas* canvas, const WideString& text, const RECT& rect);
void DrawTextLeftCentered(TCanvas* canvas, const WideString& text, const RECT& rect);
void DrawTextLeftCenteredOffset(TCanvas* canvas, const WideString& text, const RECT& rect, int offset);

// ---- Shapes -----------------------------------------------------------------------

// A one-pixel dotted frame in the font colour; the dots run on evenly
// round the corners.
void DrawDottedFrame(TCanvas* canvas, const RECT& rect);
void DrawDownArrow(TCanvas* canvas, const RECT& rect, TColor color);
// kind 1 left, 2 right, 3 up, 4 down; any other kind draws nothing.
void DrawArrow(TCanvas* canvas, const RECT& rect, TColor color, int kind);
void DrawCheckMark(TCanvas* canvas, int x, int y, TColor color);

// Default caption-button glyphs, about 11 x 10 pixels at (x, y).
void DrawCloseGlyph(TCanvas* canvas, int x, int y, TColor color);
void DrawSysMenuGlyph(TCanvas* canvas, int x, int y, TColor color);
void DrawMinimizeGlyph(TCanvas* canvas, int x, int y, TColor color);
void DrawMaximizeGlyph(TCanvas* canvas, int x, int y, TColor color);
void DrawRestoreGlyph(TCanvas* canvas, int x, int y, TColor color);
void DrawRollDownGlyph(TCanvas* canvas, int x, int y, TColor color);
void DrawRollUpGlyph(TCanvas* canvas, int x, int y, TColor color);
void DrawMinToTrayGlyph(TCanvas* canvas, int x, int y, TColor color);

// ---- Glyph and caption ------------------------------------------------------------

// layout 0 glyph left of the text, 1 right, 2 above, 3 below; margin -1
// centres the pair. Another layout leaves the outputs as they are.
void CalcGlyphTextLayout(int layout, const RECT& rect, int glyphWidth, int glyphHeight, int textWidth,
                         int textHeight, int spacing, int margin, POINT& glyphPos, POINT& textPos);
void DrawImageAndText(TCanvas* canvas, const RECT& rect, int margin, int spacing, int layout, const WideString& caption,
                      int imageIndex, TCustomImageList* images, bool down, bool enabled, bool drawColorMarker,
                      TColor markerColor);
void DrawGlyphAndText(TCanvas* canvas, const RECT& rect, int margin, int spacing, int layout, const WideString& caption,
                      TBitmap* strip, int frameCount, int frameIndex, bool down, bool drawColorMarker,
                      TColor markerColor);
// Frame frameIndex (from 1) of an N-frame strip, drawn transparent (the
// frame's bottom-left pixel is the transparent colour).
void DrawGlyphFrame(TCanvas* canvas, int x, int y, TBitmap* strip, int frameCount, int frameIndex);

// ---- Parent background ------------------------------------------------------------

// The background painter of skinned tab controls, which live in a later
// part of the engine: it fills this in. Until then no parent is a skinned
// tab control and nothing is drawn for one.
class TskTabSheetBackgroundHook {
 public:
  virtual ~TskTabSheetBackgroundHook() = default;
  // True when parent is a skinned tab control whose background the hook paints.
  virtual bool IsSkinTabControl(TWinControl* parent) = 0;
  virtual void DrawTabSheetBackground(TWinControl* parent, HDC dc) = 0;
};
// The hook in force (null: none); the caller keeps it alive while set.
TskTabSheetBackgroundHook* TabSheetBackgroundHook();
void SetTabSheetBackgroundHook(TskTabSheetBackgroundHook* hook);

// Paints what lies under control on its parent into canvas: the parent's
// background and the parent's windowless controls below control.
void PaintParentBackground(TControl* control, TCanvas* canvas);

// ---- Composition ------------------------------------------------------------------

// Composition of a skin element: corner points LT, RT, LB, RB, client
// rect and skin rect as read from the skin; the new corner points and
// client rect for the size it is drawn at.
void ComposeSkinImage(const POINT& LT, const POINT& RT, const POINT& LB, const POINT& RB, const RECT& clRect,
                      const POINT& newLT, const POINT& newRT, const POINT& newLB, const POINT& newRB,
                      const RECT& newClRect, TBitmap* dest, TBitmap* picture, const RECT& skinRect, int width,
                      int height, bool drawClient, bool leftStretch, bool topStretch, bool rightStretch,
                      bool bottomStretch, bool clientStretch, TskStretchType stretchType);
void ComposeSkinWindowImage(const POINT& LT, const POINT& RT, const POINT& LB, const POINT& RB,
                            const RECT& clRect, const POINT& newLT, const POINT& newRT, const POINT& newLB,
                            const POINT& newRB, const RECT& newClRect, TBitmap* dest, TBitmap* picture,
                            const RECT& skinRect, int width, int height, bool drawClient, bool leftStretch,
                            bool topStretch, bool rightStretch, bool bottomStretch, bool clientStretch,
                            TskStretchType stretchType);
// At the destination's current size, every side stretched.
void ComposeStretchedSkinImage(TBitmap* dest, TBitmap* picture, const RECT& skinRect, const RECT& clRect,
                               bool drawClient);
// Three-part elements: two fixed ends and a middle stretched or tiled.
void ComposeHorzSkinImage(int leftWidth, int rightWidth, TBitmap* dest, TBitmap* picture, const RECT& skinRect,
                          int width, int height, bool stretch);
void ComposeVertSkinImage(int topHeight, int bottomHeight, TBitmap* dest, TBitmap* picture, const RECT& skinRect,
                          int width, int height, bool stretch);
// The four border pieces of a skinned form frame.
void CreateSkinFrameParts(const POINT& LT, const POINT& RT, const POINT& LB, const POINT& RB, const RECT& clRect,
                          const POINT& newLT, const POINT& newRT, const POINT& newLB, const POINT& newRB,
                          const RECT& newClRect, TBitmap* leftPart, TBitmap* topPart, TBitmap* rightPart,
                          TBitmap* bottomPart, TBitmap* picture, const RECT& skinRect, int newWidth, int newHeight,
                          bool leftStretch, bool topStretch, bool rightStretch, bool bottomStretch);
// The four border pieces of a form mask for a new size (always tiled).
void CreateSkinMaskParts(const POINT& LT, const POINT& RT, const POINT& LB, const POINT& RB, const RECT& clRect,
                         const POINT& newLT, const POINT& newRT, const POINT& newLB, const POINT& newRB,
                         const RECT& newClRect, TBitmap* mask, TBitmap* topMask, TBitmap* leftMask,
                         TBitmap* rightMask, TBitmap* bottomMask, int newWidth, int newHeight);

// Tiles the piece source of from along [a, b) of to, horizontally at row
// top (or vertically at column left): copies at a, a + s, ..., the last
// one cut at b. A segment of length 0 or less draws nothing.
void TileSkinPiece(TCanvas* to, TCanvas* from, const RECT& source, bool horizontal, int a, int b, int fixed);

// ---- Regions ----------------------------------------------------------------------

// A 24-bit top-down copy of a platform bitmap with a table of row
// addresses, for reading mask pixels quickly.
class TFBitmap : public TObject {
  KELNOR_CLASS(TFBitmap, TObject)
 public:
  explicit TFBitmap(HBITMAP bitmap);
  ~TFBitmap() override;
  TFBitmap(const TFBitmap&) = delete;
  TFBitmap& operator=(const TFBitmap&) = delete;

  uint8_t* Bits = nullptr;
  std::vector<uint8_t*> Pixels;  // one address per row
  int Gap = 0;                   // row padding in bytes
  int RowInc = 0;                // row length in bytes
  int Size = 0;
  int Width = 0;
  int Height = 0;
  HBITMAP Handle = nullptr;
  HDC DC = nullptr;
  BITMAPINFO Info{};

 private:
  HGDIOBJ old_ = nullptr;
};

// Region data (RGNDATA: header, then one rectangle per run of black
// pixels, offset by (x, y)); empty for an empty mask. Any number of runs.
std::vector<uint8_t> MaskToRegionData(TBitmap* mask, int x, int y);
HRGN CreateRegionFromMask(TBitmap* mask);
// The window region of a skinned form at a new size, or null.
HRGN CreateSkinFormRegion(const POINT& LT, const POINT& RT, const POINT& LB, const POINT& RB, const RECT& clRect,
                          const POINT& newLT, const POINT& newRT, const POINT& newLB, const POINT& newRB,
                          const RECT& newClRect, TBitmap* mask, int newWidth, int newHeight);

// ---- Platform helpers ---------------------------------------------------------------

// (major, minor) from the version word of the platform.
void SkinWindowsVersion(int& major, int& minor);
bool IsWindows7();
bool IsWindowsVistaOrLater();
bool SkinIsWindowsXPOrLater();
// Guards every use of layered windows.
bool IsWindows2000OrLater();

bool IsMultiMonitor();
// The desktop work area (workArea) or the whole screen.
void GetScreenWorkArea(bool workArea, RECT& rect);
// The nearest monitor's work area or rectangle; the screen's with one monitor.
void GetMonitorWorkArea(HWND window, bool workArea, RECT& rect);
void CopyScreenToBitmap(int x, int y, TBitmap* bitmap);

void SetWindowAlpha(HWND window, int alpha);
// Updates a layered window from the bitmap's DC at the window's position,
// constant alpha times per-pixel alpha.
void UpdateLayerFromBitmap(TskBitmap* bitmap, int alpha, HWND window);

bool IsDwmCompositionEnabled();
void SetDwmTransitions(HWND window, bool enabled);
void EnableBlurBehind(HWND window, bool enable, HRGN region);

// A translucent top-level popup that lets the mouse through and never
// becomes active.
class TskLayerWindow : public TCustomControl {
  KELNOR_CLASS(TskLayerWindow, TCustomControl)
 public:
  explicit TskLayerWindow(TComponent* owner = nullptr);

 protected:
  void CreateParams(TCreateParams& params) override;

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_MOUSEACTIVATE, WMMouseActivate))
  void WMMouseActivate(TMessage& m);
};

// Shows a picture as a layer window that fades in over ten timer steps.
class TskLayerManager : public TComponent {
  KELNOR_CLASS(TskLayerManager, TComponent)
 public:
  explicit TskLayerManager(TComponent* owner = nullptr);
  ~TskLayerManager() override;

  void Show(int x, int y, TBitmap* picture, TBitmap* maskPicture, int alpha);
  void Hide();
  void StartFade();
  void StopFade();
  // One fade step (the timer's handler; tests call it directly).
  void FadeTimerTick(TObject* sender);

  TskLayerWindow* LayerWindow() const { return layerWindow_; }
  TskBitmap* LayerPicture() const { return layerPicture_; }
  TTimer* FadeTimer() const { return fadeTimer_; }
  int TargetAlpha() const { return targetAlpha_; }
  int CurrentAlpha() const { return currentAlpha_; }
  int AlphaStep() const { return alphaStep_; }
  bool Shown() const { return shown_; }
  bool TopMost() const { return topMost_; }

 private:
  TskLayerWindow* layerWindow_ = nullptr;
  TskBitmap* layerPicture_ = nullptr;
  TTimer* fadeTimer_ = nullptr;
  int targetAlpha_ = 0;
  int currentAlpha_ = 0;
  int alphaStep_ = 0;
  bool shown_ = false;
  bool topMost_ = true;
};

// Glow and reflection text; the glow routines return the height their
// final text drawing reports.
int DrawGlowTextLarge(TCanvas* canvas, const RECT& rect, const WideString& text, UINT flags, TColor glowColor);
int DrawGlowTextSmall(TCanvas* canvas, const RECT& rect, const WideString& text, UINT flags, TColor glowColor);
int DrawBlurGlowText(TCanvas* canvas, const RECT& rect, const WideString& text, UINT flags, int offset,
                     TColor glowColor, int radius);
void DrawReflectedText(TCanvas* canvas, const RECT& rect, const WideString& text, UINT flags, int gap,
                       TColor reflectionColor);

// The PNG picture as a skin bitmap with its alpha; a picture without an
// alpha channel comes out opaque (alpha 255).
void PngToBitmap(TskBitmap* bitmap, SkinPngPicture* png);

}  // namespace kelnor
