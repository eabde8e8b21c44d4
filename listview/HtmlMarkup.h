// List cell markup: a small HTML-like language of tags, attributes and
// entities that cells, header captions, detail lines and hints of the HTML
// list view may hold. DrawMarkup lays a text out into a rectangle and draws
// it, only measures it, or only finds the anchor under a point.
#pragma once

#include <windows.h>

#include "framework/graphics/Graphics.h"
#include "framework/ui/ImgList.h"

namespace kelnor {

class THTMLPictureCache;
class TPictureContainer;

// What the caller varies; the defaults are the list view's.
struct TMarkupOptions {
  TCustomImageList* Images = nullptr;  // "IDX:" sources
  int HitX = 0, HitY = 0;              // the point to hit-test
  int FocusAnchor = -1;                // anchor (from 0) with a focus rectangle
  int HoverAnchor = -1;                // the hovered anchor
  int ShadowOffset = 1;
  bool HitTestOnly = false;            // lay out and hit-test, draw nothing
  bool MeasureOnly = false;            // one pass: sizes and hit test only
  bool Scaled = false;                 // image-list pictures and icons stretched by ImageScale
  bool Selected = false;               // tag colours ignored
  bool BlinkOn = true;
  bool HoverOnly = false;              // anchors decorated only while hovered
  bool WordWrap = false;
  double ImageScale = 1.0;
  TColor AnchorColor = clBlue;
  TColor HoverColor = clNone, HoverTextColor = clNone;
  TColor ShadowColor = clGray;
  THTMLPictureCache* PictureCache = nullptr;
  TPictureContainer* PictureContainer = nullptr;
  int LineSpacing = 0;
  bool RightToLeft = false;
};

struct TMarkupResult {
  AnsiString Anchor;       // HREF of the anchor at the hit point
  AnsiString PlainText;    // the text without tags; line breaks as CR
  AnsiString AnchorTitle;  // TITLE of the hit anchor (HREF of the focused one)
  int Width = 0, Height = 0;
  int AnchorCount = 0;
  int HitAnchorIndex = -1;
  RECT HitAnchorRect{0, 0, 0, 0};
};

// True when the hit point lies on an anchor (text or picture).
bool DrawMarkup(TCanvas* canvas, const AnsiString& text, const RECT& rect, const TMarkupOptions& options,
                TMarkupResult& result);
// Header captions: no pictures from a container or cache, no word wrap.
void DrawMarkupSimple(TCanvas* canvas, const AnsiString& text, const RECT& rect);

// Whether the system has a Middle-East locale: RightToLeft takes effect only
// then (it mirrors the alignment and reads right to left). Replaceable.
extern bool (*MarkupMiddleEastLocale)();
// The pixels per inch of the device drawn on: pictures take their room in
// the line scaled by it / 96. Replaceable.
extern int (*MarkupPixelsPerInch)(HDC dc);

// A markup colour value: "#RRGGBB" or a colour name ("clred"); black otherwise.
TColor MarkupColor(const AnsiString& value);
// A SIZE value: 1 to 5 give 8 to 16 points, other numbers are points.
int MarkupFontSize(const AnsiString& value);

}  // namespace kelnor
