// Captions and images of the skinned items and controls: wide text drawn
// level or turned by 90 or 270 degrees with an optional glow, the layout of
// a caption, an image and a right image in a content rectangle, text
// measuring and caption clean-up, and images drawn enabled, disabled or as
// a darker silhouette. Free functions; no state between calls.
#pragma once

#include "framework/graphics/Graphics.h"
#include "skinned_toolbar/SbSkinPaint.h"

namespace kelnor {

class TControl;
class TCustomImageList;

enum TSbGlowDirection : uint8_t { gldNone, gldAll, gldTopLeft, gldBottomRight };
enum TSbGlyphLayout : uint8_t { ghlGlyphLeft, ghlGlyphTop };

// Text orientation: level, turned 90 degrees (bottom to top) or 270
// degrees (top to bottom).
constexpr int sbtoLevel = 0, sbtoUp = 1, sbtoDown = 2;
// Caption alignment.
constexpr int sbaLeft = 0, sbaRight = 1, sbaCenter = 2;

// The device context's font turned by angle (tenths of a degree); null
// when the font cannot be read. The caller selects and deletes it.
HFONT CreateAngledFont(HDC dc, int angle);
int DrawAngledText(HDC dc, const WideString& text, RECT& r, int orientation, UINT format);
int DrawTextWithEffect(TCanvas* canvas, const WideString& text, RECT& r, UINT format, TSbGlowDirection glow,
                       TColor glowColor, int orientation);
int LayoutCaptionAndImages(TCanvas* canvas, const RECT& content, const WideString& text, int alignment, UINT format,
                           SIZE imageSize, SIZE rightImageSize, TSbGlyphLayout layout, bool pushed, RECT& textRect,
                           RECT& imageRect, RECT& rightImageRect, bool rotated);

SIZE GetWideTextSize(HDC dc, const WideString& text, bool withoutAccelerators);
SIZE GetControlTextSize(TControl* control, TFont* font, const WideString& text);
int GetControlFontHeight(TControl* control, TFont* font);
WideString StripAccelerators(const WideString& text);
WideString StripShortcutText(const WideString& text);
WideString StripTrailingPunctuation(const WideString& text);

void DrawImage(TCanvas* canvas, const RECT& r, TCustomImageList* images, int index, bool enabled,
               bool shadowWhenDisabled);
void DrawImageShadow(TCanvas* canvas, const RECT& r, TCustomImageList* images, int index);
void PaintItemImage(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info, int index,
                    TCustomImageList* images);

}  // namespace kelnor
