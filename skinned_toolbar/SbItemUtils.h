// Shared operations of the skinned items, toolbars, tabs, title bar and
// status bar: finding viewers and items in a view, where a dragged item
// would drop, the drag-handle size of a docked toolbar, focus helpers,
// window placement, the taskbar and where a popup goes on the monitor.
#pragma once

#include <windows.h>

#include "framework/ui/Controls.h"
#include "toolbar/TBDock.h"
#include "toolbar/TBItem.h"
#include "toolbar/TBView.h"

namespace kelnor {

class TCustomForm;
class TFiler;

// ---- Views and items ----
// A group item's extent is that of the viewers its children got in the view.
RECT GetGroupItemBounds(TTBItemViewer* viewer, TTBCustomItem* rootItem);
SIZE GetMaxImageSize(TTBView* view);
TTBItemViewer* FindViewerAtPoint(TTBCustomItem* rootItem, TTBView* view, POINT p, bool groupAware);
// mode 0: to the end; 1: the immediate neighbour only; 2: the first
// visible item.
TTBItemViewer* NextViewer(TTBView* view, TTBItemViewer* viewer, bool forward, int mode);
TTBItemViewer* ViewerOfItem(TTBView* view, TTBCustomItem* item);
TTBControlItem* FindItemOfControl(TTBCustomItem* parent, TControl* control, bool searchGroups);
void GetDropPosition(TTBCustomItem* rootItem, TTBView* view, POINT p, RECT& mark, int& index,
                     TTBItemViewer*& viewer);
void GetDropIndex(TTBCustomItem* rootItem, TTBView* view, POINT p, int& index, TTBItemViewer*& viewer,
                  int draggedIndex);

// ---- Toolbars and docks ----
int GetDragHandleSize(TTBCustomDockableWindow* toolbar);
bool IsVerticalDock(TTBCustomDockableWindow* toolbar);
bool DockHasBackground(TTBDock* dock);

// ---- Focus and controls ----
bool CanFocusControl(TControl* control);
bool GetFocusedChild(TWinControl* container, TWinControl*& control);
TWinControl* SelectFirstChild(TWinControl* container);
int IndexOfChildControl(TWinControl* parent, TControl* control);
TControl* FindParentOfClass(TControl* control, TClass cls);
void RefreshWindowFrame(TWinControl* control);

// ---- Windows ----
// 0 normal, 1 minimised, 2 maximised; bounds as left, top, width, height.
int GetFormPlacement(TCustomForm* form, RECT& bounds);
void SetFormPlacement(TCustomForm* form, int state, const RECT& bounds);
bool GetTaskbarInfo(UINT& state, UINT& edge, RECT& rect);
POINT CalcPopupPosition(int x, int y, int width, int height, bool beside, TControl* control);

// ---- Form streaming ----
void DefineWidePropertiesOf(TFiler* filer, TComponent* component);

}  // namespace kelnor
