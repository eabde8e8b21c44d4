/*
 * Supplies the helper functions that skinned toolbars use to navigate views, work out drop
 * positions, query docks and focus, and place windows. Much of the view code deals with groups,
 * whose contents appear in the view as separate viewers following the group's own.
 * FindViewerAtPoint maps a nested viewer back to its group and GetGroupItemBounds gives the area
 * the group covers, and the two drop functions combine them. The functions hold no state of their
 * own, and most answer a null argument with an empty or negative result.
 */
#include "skinned_toolbar/SbItemUtils.h"

#include "framework/base/Seams.h"

#include <shellapi.h>

#include <algorithm>

#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "toolbar/TBToolbar.h"
#include "toolbar/TBUtils.h"
#include "unicode/UniClasses.h"

namespace kelnor {

namespace {

bool IsGroupItem(TTBCustomItem* item) { return dynamic_cast<TTBGroupItem*>(item) != nullptr; }

bool IsChevronItem(TTBCustomItem* item) {
  // The chevron is an item the view finds for itself, not one of the root's.
  return dynamic_cast<TTBChevronItem*>(item) != nullptr;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

// ---- Views and items --------------------------------------------------------

RECT GetGroupItemBounds(TTBItemViewer* viewer, TTBCustomItem* rootItem) {
  // A group's area is the union of the visible viewers after it, up to the next direct child of
  // rootItem. Nested group viewers are skipped but their contents are counted. A group with
  // nothing visible gives an empty rectangle.
  if (!IsGroupItem(viewer->Item())) return viewer->Bounds;
  RECT result{};
  TTBView* view = viewer->View();
  for (int i = view->IndexOfViewer(viewer) + 1; i < view->ViewerCount(); ++i) {
    TTBItemViewer* v = view->ViewerAt(i);
    if (v->Item()->ParentNode() == rootItem) break;
    if (!v->Item()->Visible() || IsGroupItem(v->Item())) continue;
    if (IsRectEmpty(&result))
      result = v->Bounds;
    else
      UnionRect(&result, &result, &v->Bounds);
  }
  return result;
}

// Width and height are maximised separately, so lists of 16x24 and 32x16 give 32x24, a size that
// neither of them has.
SIZE GetMaxImageSize(TTBView* view) {
  SIZE result{0, 0};
  for (int i = 0; i < view->ViewerCount(); ++i) {
    TTBItemViewer* v = view->ViewerAt(i);
    if (!v->ShowsImage()) continue;
    if (TCustomImageList* list = v->FindImageList()) {
      result.cx = std::max(result.cx, static_cast<LONG>(list->Width()));
      result.cy = std::max(result.cy, static_cast<LONG>(list->Height()));
    }
  }
  return result;
}

TTBItemViewer* FindViewerAtPoint(TTBCustomItem* rootItem, TTBView* view, POINT p, bool groupAware) {
  TTBItemViewer* v = view->ViewerAtPoint(p);
  // A direct child of the root, or the chevron, is returned as it is. Anything else lies inside a
  // group, so the nearest group viewer before it stands in for it, and the result is null if there
  // is none.
  if (!v || !groupAware || IsChevronItem(v->Item()) || v->Item()->ParentNode() == rootItem) return v;
  for (int i = view->IndexOfViewer(v) - 1; i >= 0; --i)
    if (IsGroupItem(view->ViewerAt(i)->Item())) return view->ViewerAt(i);
  return nullptr;
}

// Steps to a visible neighbour with the same overflow state as the starting viewer. Mode 1 looks
// only at the adjacent viewer, mode 2 gives up at the first visible one that doesn't match, and
// other modes search to the end. With no starting viewer it returns the first or last selectable
// one.
TTBItemViewer* NextViewer(TTBView* view, TTBItemViewer* viewer, bool forward, int mode) {
  if (!viewer) return forward ? view->FirstSelectableViewer() : view->NextSelectableViewer(nullptr, false);
  const int step = forward ? 1 : -1;
  for (int i = view->IndexOfViewer(viewer) + step; i >= 0 && i < view->ViewerCount(); i += step) {
    TTBItemViewer* v = view->ViewerAt(i);
    if (v->Item()->Visible() && v->Overflowed == viewer->Overflowed) return v;
    if (mode == 1) break;
    if (mode == 2 && v->Item()->Visible()) break;
  }
  return nullptr;
}

TTBItemViewer* ViewerOfItem(TTBView* view, TTBCustomItem* item) { return view ? view->Find(item) : nullptr; }

// Groups are searched recursively before the parent's own control items, so a match inside a group
// wins over a direct one.
TTBControlItem* FindItemOfControl(TTBCustomItem* parent, TControl* control, bool searchGroups) {
  if (!parent) return nullptr;
  if (searchGroups)
    for (int i = 0; i < parent->CountChildren(); ++i)
      if (IsGroupItem(parent->ChildAt(i)))
        if (TTBControlItem* found = FindItemOfControl(parent->ChildAt(i), control, true)) return found;
  for (int i = 0; i < parent->CountChildren(); ++i)
    if (auto* ci = dynamic_cast<TTBControlItem*>(parent->ChildAt(i)))
      if (ci->Control() == control) return ci;
  return nullptr;
}

// Finds the insertion index and a four-pixel marker for a drop at p. Past the midpoint of the
// target the index goes up by one and the marker moves to the far edge. For a target at index 2
// spanning 100 to 140, x = 125 gives index 3 with the marker at 140, while x = 110 gives 2 and
// 100.
void GetDropPosition(TTBCustomItem* rootItem, TTBView* view, POINT p, RECT& mark, int& index,
                     TTBItemViewer*& viewer) {
  mark = RECT{};
  index = -1;
  viewer = FindViewerAtPoint(rootItem, view, p, true);
  if (!viewer) return;
  index = rootItem->IndexOfChild(viewer->Item());
  const RECT b = GetGroupItemBounds(viewer, rootItem);
  RECT client{};
  if (view->HostWindow() && view->HostWindow()->HandleAllocated()) client = view->HostWindow()->ClientRect();
  if (view->Direction == vdVertical) {
    const bool after = p.y > (b.top + b.bottom) / 2;
    if (after) ++index;
    const int y = after ? b.bottom : b.top;
    mark = RECT{0, y, Width(client), y + 4};
  } else {
    const bool after = p.x > (b.left + b.right) / 2;
    if (after) ++index;
    const int x = after ? b.right : b.left;
    mark = RECT{x, 0, x + 4, Height(client)};
  }
}

void GetDropIndex(TTBCustomItem* rootItem, TTBView* view, POINT p, int& index, TTBItemViewer*& viewer,
                  int draggedIndex) {
  index = -1;
  viewer = FindViewerAtPoint(rootItem, view, p, true);
  if (!viewer) return;
  index = rootItem->IndexOfChild(viewer->Item());
  const RECT b = GetGroupItemBounds(viewer, rootItem);
  const bool beyond = view->Direction == vdVertical ? p.y > (b.top + b.bottom) / 2 : p.x > (b.left + b.right) / 2;
  // Keeps the index steady around the dragged item itself. When dragging index 2, d is 3, so the
  // far half of item 2 stays at 2 and the near half of item 3 drops from 3 to 2. The far half of
  // item 1 also gives 2.
  const int d = draggedIndex + 1;
  if (beyond) {
    if (index + 1 != d) ++index;
  } else if (index == d) {
    --index;
  }
}

// ---- Toolbars and docks -----------------------------------------------------

int GetDragHandleSize(TTBCustomDockableWindow* toolbar) {
  if (!toolbar || !toolbar->Docked() || !toolbar->CurrentDock() || !toolbar->CurrentDock()->AllowDrag()) return 0;
  // The close button takes precedence, so its size of 14 applies whatever the drag handle style.
  if (toolbar->CloseButtonWhenDocked()) return 14;
  switch (toolbar->DragHandleStyle()) {
    case dhDouble: return 9;
    case dhSingle: return 6;
    default: return 0;
  }
}

bool IsVerticalDock(TTBCustomDockableWindow* toolbar) {
  return toolbar && toolbar->Docked() && toolbar->CurrentDock() &&
         (toolbar->CurrentDock()->Position() == dpLeft || toolbar->CurrentDock()->Position() == dpRight);
}

bool DockHasBackground(TTBDock* dock) {
  return dock && dock->Background() && dock->UsesBackground() && dock->Background()->IsActive();
}

// ---- Focus and controls ------------------------------------------------------

bool CanFocusControl(TControl* control) {
  auto* w = dynamic_cast<TWinControl*>(control);
  // A control that already has focus counts as not focusable, so true means that calling SetFocus
  // would actually move the focus.
  if (!w || w->Focused()) return false;
  TCustomForm* form = GetParentForm(w);
  return form && form->Enabled() && form->Visible() && w->CanFocus();
}

// True means the focus is on the container or somewhere inside it. The control is set only in the
// second case, so callers must expect true together with a null control.
bool GetFocusedChild(TWinControl* container, TWinControl*& control) {
  control = nullptr;
  if (!container) return false;
  if (container->Focused()) return true;
  TCustomForm* form = GetParentForm(container);
  if (!form || !form->Enabled() || !form->Visible()) return false;
  TWinControl* active = form->ActiveControl();
  if (!active || !active->Focused() || !container->HandleAllocated() || !active->HandleAllocated() ||
      !IsChild(container->Handle(), active->Handle()))
    return false;
  control = active;
  return true;
}

TWinControl* SelectFirstChild(TWinControl* container) {
  TCustomForm* form = container ? GetParentForm(container) : nullptr;
  if (!form || !form->Enabled() || !form->Visible()) return nullptr;
  if (TWinControl* first = container->FindNextControl(nullptr, true, true, false)) {
    if (first->CanFocus()) first->SetFocus();
  }
  // Returns the form's active control whether or not focus moved, so the result may lie outside
  // the container.
  return form->ActiveControl();
}

int IndexOfChildControl(TWinControl* parent, TControl* control) {
  if (!parent) return -1;
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (parent->Controls(i) == control) return i;
  return -1;
}

TControl* FindParentOfClass(TControl* control, TClass cls) {
  for (TControl* c = control ? control->Parent() : nullptr; c; c = c->Parent())
    if (c->InheritsFrom(cls)) return c;
  return nullptr;
}

// SWP_FRAMECHANGED makes Windows recalculate the non-client area, while the other flags leave
// size, position, stacking order and activation as they were.
void RefreshWindowFrame(TWinControl* control) {
  if (control && control->HandleAllocated())
    SetWindowPos(control->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// ---- Windows -----------------------------------------------------------------

int GetFormPlacement(TCustomForm* form, RECT& bounds) {
  bounds = RECT{};
  if (!form || !form->HandleAllocated()) return 0;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  if (!GetWindowPlacement(form->Handle(), &wp)) return 0;
  const RECT& n = wp.rcNormalPosition;
  bounds = RECT{n.left, n.top, n.right - n.left, n.bottom - n.top};
  if (wp.showCmd == SW_SHOWMINIMIZED || wp.showCmd == SW_MINIMIZE) return 1;
  if (wp.showCmd == SW_SHOWMAXIMIZED) return 2;
  return 0;
}

// Reverses GetFormPlacement, turning the width and height in bounds back into edges. It expects
// the same state codes, and values other than 1 and 2 show the window normally.
void SetFormPlacement(TCustomForm* form, int state, const RECT& bounds) {
  if (!form) return;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  wp.showCmd = state == 1 ? SW_SHOWMINIMIZED : state == 2 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  wp.rcNormalPosition = RECT{bounds.left, bounds.top, bounds.left + bounds.right, bounds.top + bounds.bottom};
  SetWindowPlacement(form->Handle(), &wp);
}

bool GetTaskbarInfo(UINT& state, UINT& edge, RECT& rect) {
  state = 0;
  edge = 0;
  rect = RECT{};
  // The query goes through a replaceable hook. Without one the result is false and the outputs
  // keep the zeros set above.
  return Seams().TaskbarInfo && Seams().TaskbarInfo(state, edge, rect);
}

// Places a popup beside or below a control, or at x, y if there is no control with a parent, and
// flips it when it would cross the work area's right or bottom edge. With a control spanning 100
// to 200, a width of 80 and a work area ending at 250, a popup beside it would reach 280, so it
// moves to the left side at 20.
POINT CalcPopupPosition(int x, int y, int width, int height, bool beside, TControl* control) {
  RECT c{};
  const bool withControl = control && control->Parent();
  POINT p{x, y};
  if (withControl) {
    const POINT tl = control->Parent()->ClientToScreen(POINT{control->Left(), control->Top()});
    c = RECT{tl.x, tl.y, tl.x + control->Width(), tl.y + control->Height()};
    p = beside ? POINT{c.right, c.top} : POINT{c.left, c.bottom};
  }
  // The monitor is chosen from the preferred position before any flipping, so both edge tests use
  // the same work area.
  const RECT work = GetRectOfMonitorNearPoint(p, true);
  if (p.x + width > work.right) {
    if (withControl)
      p.x = beside ? c.left - width : std::min<int>(work.right, c.right) - width;
    else
      p.x = x - width;
  }
  if (p.y + height > work.bottom) {
    if (withControl)
      p.y = beside ? std::min<int>(work.bottom, c.bottom) - height : c.top - height;
    else
      p.y = y - height;
  }
  return p;
}

void DefineWidePropertiesOf(TFiler* filer, TComponent* component) { DefineWideProperties(filer, component); }

}  // namespace kelnor
