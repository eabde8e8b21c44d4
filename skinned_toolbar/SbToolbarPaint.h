// The backgrounds of the skinned items, popup windows, docks, toolbars,
// status bar and title bar in each skin kind: the classic look, the
// visual-style services, or the current skin's components.
#pragma once

#include "framework/graphics/Graphics.h"
#include "skinned_toolbar/SbSkinPaint.h"

namespace kelnor {

class TSbToolbar;

void PaintItemBackground(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info);
void PaintItemPart(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info);
void PaintMenuItemHighlight(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info);
void PaintSeparator(TCanvas* canvas, const RECT& r, bool inMenu, bool verticalLine);
void PaintGutter(TCanvas* canvas, const RECT& r);
// opener: the rectangle of the toolbar item that opened the popup, in the
// popup's coordinates (empty for none).
void PaintPopupBackground(TCanvas* canvas, const RECT& r, const RECT& opener, int imageSize, bool withGutter);
void PaintStatusBarBackground(TCanvas* canvas, const RECT& bar, const RECT& grip);
void PaintTitleBarBackground(TCanvas* canvas, const RECT& r, bool active, bool borders);
void PaintFloatingFrame(TCanvas* canvas, const RECT& r, bool active, bool fill, POINT frameSize);
void PaintDockBackground(TCanvas* canvas, const RECT& r, bool vertical);
void PaintToolbarBackground(TCanvas* canvas, const RECT& r, bool docked, TSbSkinComponentsType component,
                            bool borders, bool body, bool vertical, bool floating);
void PaintToolbarFrame(TSbToolbar* toolbar, TCanvas* canvas, const RECT& r, TSbSkinComponentsType component,
                       bool borders, bool clientOnly);
void PaintToolbarDragHandle(TSbToolbar* toolbar, TCanvas* canvas, const RECT& r);

}  // namespace kelnor
