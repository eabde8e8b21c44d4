/*
 * Paints docks, toolbars, floating frames, popup windows and the chevron through the current skin,
 * and lays out and customises the items in them. Docks, toolbars and floating frames register with
 * the skin manager and repaint when it reports a changed skin. A dock that shrinks resizes its
 * toolbars, which refit the right-align spacer first and the anchored items after it; item changes
 * and the end of a view update enter the same steps. Flags held by scope guards keep these steps
 * from entering themselves. Draw and notification handlers may free their sender, so the callers
 * watch for that and stop.
 */
#include "skinned_toolbar/SbToolbar.h"

#include <algorithm>
#include <cstdlib>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/ui/Forms.h"
#include "skinned_toolbar/SbCompound.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbItemUtils.h"
#include "skinned_toolbar/SbToolbarPaint.h"
#include "toolbar/TBUtils.h"
#include "unicode/UniClasses.h"
#include "unicode/UniControls.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbDock, TTBDock)
KELNOR_IMPLEMENT(TSbToolbarView, TTBToolbarView)
KELNOR_IMPLEMENT(TSbToolbar, TTBCustomToolbar)
KELNOR_IMPLEMENT(TSbCustomDragObject, TDragObjectEx)
KELNOR_IMPLEMENT(TSbItemDragObject, TSbCustomDragObject)
KELNOR_IMPLEMENT(TSbFloatingWindowParent, TTBFloatingWindowParent)
KELNOR_IMPLEMENT(TSbPopupWindowView, TTBPopupView)
KELNOR_IMPLEMENT(TSbPopupWindow, TTBPopupWindow)
KELNOR_IMPLEMENT(TSbChevronItem, TTBChevronItem)
KELNOR_IMPLEMENT(TSbChevronItemViewer, TTBItemViewer)
KELNOR_IMPLEMENT(TSbChevronPopupWindow, TSbPopupWindow)
KELNOR_IMPLEMENT(TSbRootItem, TTBRootItem)
KELNOR_IMPLEMENT(TSbPopupMenu, TTBPopupMenu)

namespace {

TSbSkinKind Kind() { return GetSkinManager()->GetSkinKind(); }

int LengthOf(const RECT& r, bool vertical) { return vertical ? r.bottom - r.top : r.right - r.left; }

}  // namespace

// ---- Dock ------------------------------------------------------------------------

TSbDock::TSbDock(TComponent* owner) : TTBDock(owner) {
  // DrawBackground reads clNone as "let the skin paint"; another colour is filled in as it is.
  SetColor(clNone);
  GetSkinManager()->RegisterControl(this);
}

TSbDock::~TSbDock() { GetSkinManager()->UnregisterControl(this); }

void TSbDock::FireDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault) {
  if (OnDrawBackground) OnDrawBackground(this, canvas, r, stage, paintDefault);
}

// The draw event is raised before and after the default painting. A handler that clears
// paintDefault in the first stage suppresses the default but is still called for the second.
void TSbDock::DrawBackground(HDC dc, const RECT& drawRect) {
  if (IsDestroying()) return;
  TCanvas c;
  c.SetHandle(dc);
  // The DC belongs to the caller, so the canvas lets go of it on every way out, the early return
  // included.
  auto release = ScopeExit([&] { c.SetHandle(nullptr); });
  bool paintDefault = true;
  // The handler may free the dock: nothing of it is read then.
  const TFreedWatch self{this};
  FireDrawBackground(&c, drawRect, pstPrePaint, paintDefault);
  if (self.Freed()) return;
  if (paintDefault) {
    // A background of the dock's own wins over the colour, and the skin paints only when there is
    // neither.
    if (DockHasBackground(this))
      TTBDock::DrawBackground(dc, drawRect);
    else if (Color() == clNone)
      PaintDockBackground(&c, drawRect, IsVertical());
    else
      FillRectColor(&c, drawRect, Color());
  }
  FireDrawBackground(&c, drawRect, pstPostPaint, paintDefault);
}

void TSbDock::WMEraseBkgnd(TMessage& m) {
  RECT r = ClientRect();
  DrawBackground(reinterpret_cast<HDC>(m.WParam), r);
  // A nonzero result tells Windows that the background is done, so it does not erase again over
  // the skin.
  m.Result = 1;
}

// OnCanResize is asked only when the size really changes. A refusal keeps the current width and
// height, but the new left and top still go through.
void TSbDock::SetBounds(int left, int top, int width, int height) {
  if (OnCanResize && (width != Width() || height != Height())) {
    bool resize = true;
    const TFreedWatch self{this};
    OnCanResize(this, width, height, resize);
    if (self.Freed()) return;
    if (!resize) {
      width = Width();
      height = Height();
    }
  }
  TTBDock::SetBounds(left, top, width, height);
}

// The size is noted for Resize to compare with. While sizing_ is set, the docked toolbars skip the
// repaint in their own WMSize, because the dock's Resize repaints them all.
void TSbDock::WMSize(TMessage& m) {
  oldWidth_ = Width();
  oldHeight_ = Height();
  sizing_ = true;
  auto done = ScopeExit([&] { sizing_ = false; });
  TTBDock::WMSize(m);
}

// Only the length along the dock counts: the width of a horizontal dock, the height of a vertical
// one. A horizontal dock going from 800 to 600 resizes its toolbars; one going from 600 to 800
// only repaints them here.
void TSbDock::Resize() {
  const int before = IsVertical() ? oldHeight_ : oldWidth_;
  TTBDock::Resize();
  const int now = IsVertical() ? Height() : Width();
  // A shorter dock gives its toolbars less room: each lays its items out
  // again, right-aligned and anchored to the new end.
  if (now < before)
    for (int i = 0; i < DockedWindowCount(); ++i)
      if (auto* tb = dynamic_cast<TSbToolbar*>(DockedWindowAt(i))) tb->Resize();
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, TRUE);
  for (int i = 0; i < DockedWindowCount(); ++i) {
    TTBCustomDockableWindow* w = DockedWindowAt(i);
    if (!w->HandleAllocated()) continue;
    // Skinned toolbars paint their items first and the ground around them afterwards; other
    // windows are redrawn whole, frame and children included.
    if (auto* tb = dynamic_cast<TSbToolbar*>(w))
      tb->RepaintAroundItems(true);
    else
      RedrawWindow(w->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
}

void TSbDock::SkinChanged(TMessage&) {
  if (HandleAllocated())
    RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// ---- Toolbar view ----------------------------------------------------------------

TSbToolbarView::TSbToolbarView(TTBCustomToolbar* toolbar) : TTBToolbarView(toolbar) {}

void TSbToolbarView::SetItemSizeLimit(int v) {
  if (itemSizeLimit_ == v) return;
  itemSizeLimit_ = v;
  RecalcPositions();
}

void TSbToolbarView::BeginUpdate() {
  // Counted here so that CanLayOutStretched can refuse to move items in the middle of an update.
  ++updating_;
  TTBToolbarView::BeginUpdate();
}

// The count falls before the layout steps run, as they refuse to work during an update. Nested
// updates lay out once, at the outermost end, and a surplus call leaves the count at zero.
void TSbToolbarView::EndUpdate() {
  if (updating_ > 0) --updating_;
  TTBToolbarView::EndUpdate();
  if (updating_ == 0)
    if (auto* bar = dynamic_cast<TSbToolbar*>(HostWindow())) {
      bar->RightAlignItems();
      bar->AnchorItems(true);
    }
}

// ---- Toolbar ---------------------------------------------------------------------

TSbToolbar::TSbToolbar(TComponent* owner) : TTBCustomToolbar(owner), controlCache_(new TSbItemCacheCollection) {
  // The row's view is the skinned one (it keeps the common line size).
  delete view_;
  view_ = new TSbToolbarView(this);
  // So is the chevron, drawn in the skin with a skinned popup.
  RecreateChevronItem();
  SetColor(clNone);
  // From here on item changes arrive in ItemNotification. The destructor removes the callback by
  // building an equal one, so the two must name the same object and method.
  items_->AddChangeNotification(TItemChangeCallback(this, &TSbToolbar::ItemNotification));
  GetSkinManager()->RegisterControl(this);
}

// The notification goes before the cache is deleted, because ItemNotification and the layout steps
// read controlCache_.
TSbToolbar::~TSbToolbar() {
  GetSkinManager()->UnregisterControl(this);
  items_->RemoveChangeNotification(TItemChangeCallback(this, &TSbToolbar::ItemNotification));
  delete controlCache_;
  controlCache_ = nullptr;
}

TTBChevronItemClass TSbToolbar::ChevronItemClass() {
  return [](TComponent* owner) -> TTBChevronItem* { return new TSbChevronItem(owner); };
}

void TSbToolbar::DefineProperties(TFiler* filer) {
  TTBCustomToolbar::DefineProperties(filer);
  DefineWideProperties(filer, this);
}

void TSbToolbar::CreateWindowHandle(const TCreateParams& params) { CreateUnicodeWindowHandle(this, params, nullptr); }

// The two options are set or cleared together and the other options of the root stay as they are.
// The row is then measured again, since both change the size of items.
void TSbToolbar::SetDisplayMode(TSbToolbarDisplayMode v) {
  displayMode_ = v;
  const TTBItemOptions both = tboImageAboveCaption | tboSameWidth;
  Items()->SetOptions(v == tbdmImageAboveCaption ? Items()->Options() | both : Items()->Options() & ~both);
  InvalidateRow();
}

// Customising follows the menu bar setting: turning the menu bar on forbids it, turning it off
// allows it, whatever customizable_ held before.
void TSbToolbar::SetMenuBar(bool v) {
  TTBCustomToolbar::SetMenuBar(v);
  customizable_ = !v;
}

TColor TSbToolbar::GetItemsTextColor(TSbSkinStatesType state) {
  return CurrentSkin()->GetTextColor((view_->ViewStyle & vstMenuBar) ? skncMenuBarItem : skncToolbarItem, state);
}

void TSbToolbar::FireDrawBackground(TCanvas* canvas, const RECT& r, TSbPaintStage stage, bool& paintDefault) {
  if (OnDrawBackground) OnDrawBackground(this, canvas, r, stage, paintDefault);
}

void TSbToolbar::DrawBackground(TCanvas* canvas, const RECT& r, bool paintBorders, bool paintOnNCArea) {
  // Borders need both the caller's wish and a border style other than bsNone.
  PaintToolbarFrame(this, canvas, r, skncToolbar, paintBorders && BorderStyle() != bsNone, paintOnNCArea);
}

// The part of the dock's length that the toolbar's own frame uses up along the row;
// RightAlignItems takes it off the room for items.
int TSbToolbar::GetRightAlignMargin() { return IsVerticalDock(this) ? NonClientHeight() : NonClientWidth(); }

POINT TSbToolbar::GetFloatingBorderSize() {
  POINT p = TTBCustomToolbar::GetFloatingBorderSize();
  // Only the skin kind brings its own border size; the other kinds keep the inherited one.
  if (Kind() == skkSkin) p.x = p.y = CurrentSkin()->EffectiveFloatingBorderSize();
  return p;
}

void TSbToolbar::LoadSavedPosition(const TTBReadPositionData& data) {
  TTBCustomToolbar::LoadSavedPosition(data);
  // Without a reader the display mode stays as it is; with one, 0 is the default handed to it for
  // a missing entry.
  if (data.ReadIntProc)
    SetDisplayMode(static_cast<TSbToolbarDisplayMode>(data.ReadIntProc(Name(), "DisplayMode", 0, data.ExtraData)));
}

void TSbToolbar::StoreSavedPosition(const TTBWritePositionData& data) {
  TTBCustomToolbar::StoreSavedPosition(data);
  if (data.WriteIntProc) data.WriteIntProc(Name(), "DisplayMode", displayMode_, data.ExtraData);
}

// The row's thickest item, measured without matching.
void TSbToolbar::RecalcLineSize(HDC dc) {
  TSbToolbarView* v = SbView();
  // The old thickness is dropped first, so a row that shrinks does not keep the size of an item
  // that has gone.
  v->LineSize = 0;
  // A view with two viewers or fewer gets no common thickness and stays at 0.
  if (v->ViewerCount() <= 2) return;
  TCanvas c;
  c.SetHandle(dc);
  auto release = ScopeExit([&] { c.SetHandle(nullptr); });
  const bool vertical = v->Direction == vdVertical;
  for (int i = 0; i < v->ViewerCount(); ++i) {
    TTBItemViewer* iv = v->ViewerAt(i);
    // The chevron is as thick as the row it ends, not part of it.
    if (!iv->Item()->Visible() || (iv->Item()->ItemStyle() & isfEmbeddedGroup) ||
        dynamic_cast<TTBControlItem*>(iv->Item()) || iv->Item() == ChevronItem())
      continue;
    // The font is set again for each item, so a measurement that changes it cannot affect the next
    // one.
    c.Font()->Assign(Font());
    int w = 0, h = 0;
    MeasureAnyViewer(iv, &c, false, w, h);
    // Thickness is measured across the row: heights of 22, 24 and 20 in a horizontal row give a
    // line size of 24.
    v->LineSize = std::max(v->LineSize, vertical ? w : h);
  }
}

// Items without a viewer and control items are measured by the base class. The others are matched
// to the row's line size, which is renewed only when the first shown item is asked for; a later
// item measured alone uses the size from the last pass.
SIZE TSbToolbar::MeasureItem(HDC dc, TTBCustomItem* item) {
  TTBItemViewer* v = view_->Find(item);
  if (!v || dynamic_cast<TTBControlItem*>(item)) return TTBCustomToolbar::MeasureItem(dc, item);
  // The row is measured in order: its first shown item starts a new pass.
  for (int i = 0; i < view_->ViewerCount(); ++i) {
    TTBItemViewer* first = view_->ViewerAt(i);
    if (!first->Item()->Visible() || (first->Item()->ItemStyle() & isfEmbeddedGroup)) continue;
    if (first == v) RecalcLineSize(dc);
    break;
  }
  TCanvas c;
  c.SetHandle(dc);
  auto release = ScopeExit([&] { c.SetHandle(nullptr); });
  c.Font()->Assign(Font());
  int w = 0, h = 0;
  MeasureAnyViewer(v, &c, true, w, h);
  return SIZE{w, h};
}

void TSbToolbar::Paint() {
  TCanvas* c = Canvas();
  RECT r = ClientRect();
  if (HandleAllocated()) {
    // The whole window in client coordinates, so the background lines up
    // with the frame.
    RECT wr;
    // With a frame two pixels wide the window starts at (-2, -2) in client coordinates, so a
    // gradient or texture begins in the frame and runs on without a step.
    GetWindowRect(Handle(), &wr);
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&wr), 2);
    r = wr;
  }
  // A draw handler may free the toolbar: its items are then not painted.
  const TFreedWatch self{this};
  DrawBackground(c, r, true, false);
  if (self.Freed()) return;
  c->SetFont(Font());
  // Bounds and Placed are read below and hold only once the positions are valid.
  view_->ValidatePositions();
  for (int i = 0; i < view_->ViewerCount(); ++i) {
    TTBItemViewer* v = view_->ViewerAt(i);
    // Unplaced viewers have no valid bounds, and the control of a control item paints itself.
    if (!v->Placed || dynamic_cast<TTBControlItem*>(v->Item())) continue;
    PaintItem(c, v->Item(), v->Bounds);
    // Checked after each item, because an item's own draw handler can free the toolbar just as the
    // background's can.
    if (self.Freed()) return;
  }
  // The drop mark comes last so that no item covers it.
  if (IsCustomizing() && !IsRectEmpty(&dropMark_)) {
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetColor(clBlack);
    c->Brush()->SetStyle(bsSolid);
    DrawDropMark(c, dropMark_);
  }
}

void TSbToolbar::WMEraseBkgnd(TMessage& m) {
  // Set before the early return, so Windows does not erase with its own brush while the toolbar is
  // being destroyed either.
  m.Result = 1;
  if (IsDestroying()) return;
  TCanvas c;
  c.SetHandle(reinterpret_cast<HDC>(m.WParam));
  auto release = ScopeExit([&] { c.SetHandle(nullptr); });
  RECT r = ClientRect();
  if (HandleAllocated()) {
    // The same window-sized rectangle as in Paint; with another one the erased ground would not
    // line up with the painted one.
    GetWindowRect(Handle(), &r);
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&r), 2);
  }
  DrawBackground(&c, r, true, false);
}

// Repaints in two passes. The items are invalidated without erasing and painted at once; after
// that the client area without the items is erased and redrawn. Items thus go from old to new look
// with no blank ground in between. Control items stay in the second region, whose redraw takes
// child windows along.
void TSbToolbar::RepaintAroundItems(bool withFrame) {
  if (!HandleAllocated() || IsDestroying()) return;
  HWND h = Handle();
  view_->ValidatePositions();
  RECT client;
  GetClientRect(h, &client);
  HRGN around = CreateRectRgnIndirect(&client);
  for (int i = 0; i < view_->ViewerCount(); ++i) {
    TTBItemViewer* v = view_->ViewerAt(i);
    if (!v->Placed || IsRectEmpty(&v->Bounds) || dynamic_cast<TTBControlItem*>(v->Item())) continue;
    InvalidateRect(h, &v->Bounds, FALSE);
    HRGN item = CreateRectRgnIndirect(&v->Bounds);
    CombineRgn(around, around, item, RGN_DIFF);
    // CombineRgn has already taken the shape into the other region, so the item's region can go at
    // once.
    DeleteObject(item);
  }
  UpdateWindow(h);
  if (withFrame) DrawNCArea(false, nullptr, nullptr);
  RedrawWindow(h, nullptr, around, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  DeleteObject(around);
}

void TSbToolbar::WMSize(TMessage& m) {
  TTBCustomToolbar::WMSize(m);
  auto* dock = dynamic_cast<TSbDock*>(CurrentDock());
  // During a dock's own resize this is left to the dock, which would otherwise make every toolbar
  // paint twice.
  if (Docked() && dock && !dock->IsSizing()) RepaintAroundItems(false);
}

// A control placed on this toolbar needs an item to hold its place. In a compound control that
// item is inserted under the compound control's root; elsewhere the base class does the work.
void TSbToolbar::CMControlChange(TMessage& m) {
  // The row of a compound control hosts the compound control's items.
  TWinControl* p = Parent();
  // The toolbar sits either directly on the compound control or on a dock inside it, so a dock is
  // stepped over.
  auto* host = dynamic_cast<TSbCompoundItemsControl*>(p && dynamic_cast<TTBDock*>(p) ? p->Parent() : p);
  if (!host) {
    TTBCustomToolbar::CMControlChange(m);
    return;
  }
  auto* control = reinterpret_cast<TControl*>(m.WParam);
  // A zero LParam reports a control being removed. Nothing is inserted during loading or updating,
  // when the items come from the stream.
  if (!m.LParam || !control || IsDestroying() || (ComponentState() & (csLoading | csUpdating))) return;
  TTBCustomItem* root = host->RootItem();
  // A control that already has an item anywhere below the root gets no second one.
  if (!root || FindItemOfControl(root, control, true)) return;
  auto* item = new TTBControlItem(host->Owner());
  if ((ComponentState() & csDesigning) && host->Owner()) {
    // Takes the first free number: with TBControlItem1 and TBControlItem2 present, the new item
    // becomes TBControlItem3.
    for (int n = 1;; ++n) {
      const AnsiString name = "TBControlItem" + std::to_string(n);
      if (!host->Owner()->FindComponent(name)) {
        item->SetName(name);
        break;
      }
    }
  }
  item->SetControl(control);
  // The place is counted in this toolbar's items but used in the host's root. With 5 items here
  // and 3 in the root, the index would lie past the end, so the item goes to the front.
  int index = Items()->CountChildren();
  if (index > root->CountChildren()) index = 0;
  root->InsertChild(index, item);
}

// Paints the frame of a docked toolbar, either into the given DC or into a window DC that it gets
// and releases itself. A floating toolbar is framed by its parent window instead.
void TSbToolbar::DrawNCArea(bool drawToDC, HDC dc, HRGN clip) {
  if (!Docked() || !HandleAllocated() || IsDestroying()) return;
  // A draw handler may free the toolbar: the frame's DC goes back to the
  // window it came from, and nothing else of the toolbar is read.
  const HWND wnd = Handle();
  HDC d = drawToDC ? dc : GetWindowDC(wnd);
  auto release = ScopeExit([&] {
    if (!drawToDC) ReleaseDC(wnd, d);
  });
  RECT wr;
  GetWindowRect(Handle(), &wr);
  // On the window's own DC the client area is cut out, so painting the frame leaves the items
  // alone. A DC handed in is painted whole.
  if (!drawToDC) {
    ClipToNCUpdateRegion(Handle(), d, clip);
    RECT client = ClientRect();
    MapWindowPoints(Handle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -wr.left, -wr.top);
    ExcludeClipRect(d, client.left, client.top, client.right, client.bottom);
  }
  // A window DC starts at the window's corner: a window at (300, 40) to (700, 66) is painted as
  // (0, 0) to (400, 26).
  OffsetRect(&wr, -wr.left, -wr.top);
  TCanvas c;
  c.SetHandle(d);
  auto releaseCanvas = ScopeExit([&] { c.SetHandle(nullptr); });
  const TFreedWatch self{this};
  DrawBackground(&c, wr, true, true);
  if (self.Freed()) return;
  PaintToolbarDragHandle(this, &c, wr);
}

// ---- Stretched rows ----------------------------------------------------------------

bool TSbToolbar::CanLayOutStretched() {
  // Both layout steps share this test. The toolbar must be docked and stretched, have at least one
  // item and no shrink mode, and its view must not be inside an update.
  TTBDock* dock = CurrentDock();
  return !IsDestroying() && Docked() && dock && Items()->CountChildren() > 0 && Stretch() &&
         ShrinkMode() == tbsmNone && !SbView()->IsUpdating();
}

// Pushes the items behind the spacer to the end of the dock by giving the spacer all the length
// that the others leave free. Without a spacer, or with one that is not a skinned item, nothing
// changes.
void TSbToolbar::RightAlignItems() {
  if (rightAligning_ || !CanLayOutStretched()) return;
  TTBDock* dock = CurrentDock();
  if (dock->Width() <= 0 && dock->Height() <= 0) return;
  // An item change caused by the new width can come back through ItemNotification; the flag ends
  // that round at the top.
  rightAligning_ = true;
  auto done = ScopeExit([&] { rightAligning_ = false; });
  view_->ValidatePositions();
  const bool vertical = IsVerticalDock(this);
  int total = 0, fromSpacer = 0;
  TTBItemViewer* spacer = GetRightAlignInfo(view_, nullptr, vertical, total, fromSpacer);
  auto* item = spacer ? dynamic_cast<TSbCustomItem*>(spacer->Item()) : nullptr;
  if (!item) return;
  const int dockLength = vertical ? dock->Height() : dock->Width();
  const int others = total - LengthOf(spacer->Bounds, vertical);
  // With a dock of 600, a margin of 10 and a total of 420 of which the spacer holds 40, the others
  // need 380 and the spacer becomes 210. When the items need more than the dock has, it shrinks to
  // 0, never below.
  item->SetCustomWidth(std::max(0, dockLength - GetRightAlignMargin() - others));
  InvalidateRow();
}

// Stretches anchored items and the controls aligned or anchored to the right by what the dock has
// gained since each was first recorded. controlCache_ holds those first sizes, so repeated
// resizing starts from the same base and adds up no rounding or drift.
void TSbToolbar::AnchorItems(bool dockResized) {
  if (anchoring_ || !CanLayOutStretched()) return;
  TTBDock* dock = CurrentDock();
  if (dock->Width() == 0 || dock->Height() == 0) return;
  anchoring_ = true;
  auto done = ScopeExit([&] { anchoring_ = false; });
  view_->ValidatePositions();
  const bool vertical = IsVerticalDock(this);
  // The end of the last placed item along the row, or 0 when none is placed.
  auto farEdgeNow = [&] {
    for (int i = view_->ViewerCount() - 1; i >= 0; --i)
      if (view_->ViewerAt(i)->Placed) return static_cast<int>(vertical ? view_->ViewerAt(i)->Bounds.bottom
                                                                       : view_->ViewerAt(i)->Bounds.right);
    return 0;
  };
  int delta = 0;
  // How far the row's end has moved since the last pass, for example because a neighbour was
  // inserted or removed: an end of 500 then and 480 now gives 20 to hand out. The first pass has
  // no earlier end and gives 0.
  if (dockResized && farEdge_ > 0) delta = farEdge_ - farEdgeNow();
  const int dockLength = vertical ? dock->Height() : dock->Width();
  bool changed = false;
  for (int i = 0; i < view_->ViewerCount(); ++i) {
    TTBItemViewer* v = view_->ViewerAt(i);
    auto* sb = dynamic_cast<TSbItemViewer*>(v);
    auto* it = dynamic_cast<TSbCustomItem*>(v->Item());
    if (sb && it && it->Anchored()) {
      int idx = controlCache_->IndexOf(it);
      if (idx < 0) {
        idx = controlCache_->Add(it);
        // The length at the first anchoring is the zero point, so an item starts with no offset
        // beyond delta.
        controlCache_->Items(idx)->ParentWidth = dockLength;
      }
      TSbItemCache* e = controlCache_->Items(idx);
      // Negative once the dock is narrower than at the first anchoring: the
      // item gives back what the dock loses (its measuring keeps the length
      // at no less than the item's minimum width).
      const int offset = dockLength + delta - e->ParentWidth;
      if (sb->AnchorOffset != offset) changed = true;
      sb->AnchorOffset = offset;
      // Folds delta into the zero point so that it lasts. Recorded at 600, with the dock now 700
      // and delta 20, the offset is 120 and the zero point becomes 580; the next pass with delta 0
      // again gives 700 - 580 = 120.
      e->ParentWidth -= delta;
      continue;
    }
    auto* ci = dynamic_cast<TTBControlItem*>(v->Item());
    TControl* control = ci ? ci->Control() : nullptr;
    const bool stretches = control && (control->Align() == alClient || (control->Anchors() & akRight));
    int idx = ci ? controlCache_->IndexOf(ci) : -1;
    if (!stretches) {
      // A control that no longer stretches is forgotten, so if it stretches again later it is
      // recorded with the size it has then.
      if (idx >= 0) controlCache_->Delete(idx);
      continue;
    }
    if (idx < 0) {
      idx = controlCache_->Add(ci);
      TSbItemCache* e = controlCache_->Items(idx);
      e->Width = control->Width();
      e->Height = control->Height();
      e->ParentWidth = dock->Width();
      e->ParentHeight = dock->Height();
      e->Dock = dock;
    }
    TSbItemCache* e = controlCache_->Items(idx);
    // The recorded sizes mean something only on the dock where they were taken.
    if (e->Dock == dock) {
      e->Width += delta;
      // A control recorded 120 wide on a dock of 600 becomes 200 wide when that dock grows to 680,
      // with delta 0.
      control->SetWidth(e->Width + dock->Width() - e->ParentWidth);
      changed = true;
    }
  }
  if (changed) InvalidateRow();
  farEdge_ = farEdgeNow();
}

void TSbToolbar::Resize() {
  TTBCustomToolbar::Resize();
  {
    // ItemNotification ignores the item changes made by the two steps below while this is set.
    resizing_ = true;
    auto done = ScopeExit([&] { resizing_ = false; });
    // The spacer goes first because its width moves the end of the row, from which AnchorItems
    // works out its delta.
    RightAlignItems();
    AnchorItems(true);
  }
}

void TSbToolbar::ItemNotification(TTBCustomItem* sender, bool relayed, TTBItemChangedAction action, int index,
                                  TTBCustomItem* item) {
  // Changes during destruction, loading, the toolbar's own resize or a notification lock reach
  // neither the handler nor the layout.
  if (IsDestroying() || (ComponentState() & csReading) || resizing_ || NotificationLocked()) return;
  if (OnItemNotification) {
    // The handler may free this toolbar, its parent or its form.
    const TFreedWatch self{this};
    OnItemNotification(this, sender, relayed, action, index, item);
    if (self.Freed()) return;
  }
  switch (action) {
    case tbicInserted:
      RightAlignItems();
      AnchorItems(true);
      break;
    case tbicDeleting: {
      // The entry is found by the item, so it has to go while the item still exists; otherwise the
      // cache would point at a freed item.
      const int idx = controlCache_->IndexOf(item);
      if (idx >= 0) controlCache_->Delete(idx);
      RightAlignItems();
      AnchorItems(true);
      break;
    }
    case tbicInvalidateAndResize:
      RightAlignItems();
      break;
    default:
      break;
  }
}

// ---- Mouse, keys, hints -----------------------------------------------------------

void TSbToolbar::MouseMove(TShiftState shift, int x, int y) {
  // The caller's handlers may free this control: nothing of it is read then.
  const TFreedWatch self{this};
  // The base class moves the selection first, so the hint below belongs to the item now under the
  // pointer.
  TTBCustomToolbar::MouseMove(shift, x, y);
  if (self.Freed()) return;
  if (ComponentState() & csDesigning) return;
  if (TTBItemViewer* v = view_->SelectedViewer()) {
    // An item whose long hint is meant for menus only leaves the toolbar's hint as it was.
    if (!(v->Item()->ResolvedOptions() & tboLongHintInMenuOnly)) {
      SetHint(v->Item()->WideHint());
    }
    if (auto* sb = dynamic_cast<TSbItemViewer*>(v)) sb->HandleToolbarMouseMove(shift, POINT{x, y});
  }
}

void TSbToolbar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (ComponentState() & csDesigning) return;
  // While customising, a press starts a drag or is swallowed; it never clicks an item.
  if (CanDragCustomize(button, shift, x, y)) return;
  TWinControl* parent = Parent();
  // The parent and the screen position are noted before the inherited press, whose handlers may
  // dock, float or move the toolbar or delete the item. DoItemClick then runs only if all is still
  // in place and the view still finds the item.
  const POINT before = HandleAllocated() ? ClientToScreen(POINT{0, 0}) : POINT{0, 0};
  TTBItemViewer* v = view_->ViewerAtPoint(POINT{x, y});
  TTBCustomItem* item = v ? v->Item() : nullptr;
  if (CanItemClick(item, button, shift, x, y)) TTBCustomToolbar::MouseDown(button, shift, x, y);
  if (item && Parent() == parent && HandleAllocated()) {
    const POINT after = ClientToScreen(POINT{0, 0});
    if (after.x == before.x && after.y == before.y && view_->Find(item)) DoItemClick(item, button, shift, x, y);
  }
}

// ---- Customising: items moved by drag ---------------------------------------------------

TCursor TSbCustomDragObject::GetDragCursor(bool accepted, int, int) { return accepted ? acceptCursor_ : refuseCursor_; }

// After a refused drop the source toolbar clears its drag state first and is then told of the end
// with no target. A drag without a source toolbar reports to nobody.
void TSbCustomDragObject::Finished(TObject* target, int x, int y, bool accepted) {
  TDragObjectEx::Finished(target, x, y, accepted);
  if (!accepted) {
    if (sourceToolbar_) sourceToolbar_->DragCancelled();
    target = nullptr;
  }
  if (sourceToolbar_) sourceToolbar_->DoEndDrag(target, x, y);
}

void TSbToolbar::EndCustomize() {
  // Customising is counted, and a surplus end stays at zero. Only the last end clears the dragged
  // viewer and the drop mark.
  customizing_ = std::max(0, customizing_ - 1);
  if (customizing_ == 0) {
    dragViewer_ = nullptr;
    SetDropMark(RECT{});
  }
}

// True means that the press is used up. That holds for the whole of customising, even if the
// toolbar may not be customised or no item was hit.
bool TSbToolbar::CanDragCustomize(TMouseButton button, TShiftState, int x, int y) {
  dragViewer_ = nullptr;
  if ((ComponentState() & csDesigning) || !IsCustomizing()) return false;
  if (!customizable_) return true;
  TTBItemViewer* v = FindViewerAtPoint(Items(), view_, POINT{x, y}, true);
  // The chevron belongs to the row itself and cannot be dragged away.
  if (v && dynamic_cast<TTBChevronItem*>(v->Item())) v = nullptr;
  // Set before BeginDrag, because DoStartDrag reads it to build the drag object.
  dragViewer_ = v;
  if (v && button == mbLeft) BeginDrag(true);
  return true;
}

void TSbToolbar::DoStartDrag(TDragObject*& dragObject) {
  if (dragViewer_) dragObject = new TSbItemDragObject(this, dragViewer_->Item());
  TTBCustomToolbar::DoStartDrag(dragObject);
}

void TSbToolbar::DragCancelled() {
  dragViewer_ = nullptr;
  SetDropMark(RECT{});
}

void TSbToolbar::SetDropMark(const RECT& r) {
  // DragOver calls this for every move, so an unchanged mark must cost no repaint. A changed one
  // invalidates both the old place and the new.
  if (EqualRect(&r, &dropMark_)) return;
  if (HandleAllocated() && !IsRectEmpty(&dropMark_)) InvalidateRect(Handle(), &dropMark_, TRUE);
  dropMark_ = r;
  if (HandleAllocated() && !IsRectEmpty(&dropMark_)) InvalidateRect(Handle(), &dropMark_, TRUE);
}

void TSbToolbar::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  TTBCustomToolbar::DragOver(source, x, y, state, accept);
  auto* drag = dynamic_cast<TSbCustomDragObject*>(source);
  // Any skinned drag object is accepted from here on, also one carrying no item; DragDrop passes
  // those to the base class.
  if (!drag || !customizable_) return;
  accept = true;
  if (state == dsDragLeave) {
    SetDropMark(RECT{});
    return;
  }
  RECT mark;
  int index;
  TTBItemViewer* viewer;
  GetDropPosition(Items(), view_, POINT{x, y}, mark, index, viewer);
  SetDropMark(mark);
  // Paints at once, so the mark keeps up with the pointer during the drag.
  if (HandleAllocated()) UpdateWindow(Handle());
}

void TSbToolbar::DragDrop(TObject* source, int x, int y) {
  auto* drag = dynamic_cast<TSbItemDragObject*>(source);
  if (!drag || !drag->DraggedItem()) {
    TTBCustomToolbar::DragDrop(source, x, y);
    return;
  }
  TTBCustomItem* item = drag->DraggedItem();
  RECT mark;
  int index;
  TTBItemViewer* viewer;
  GetDropPosition(Items(), view_, POINT{x, y}, mark, index, viewer);
  TTBCustomItem* oldParent = item->ParentNode();
  const int oldIndex = oldParent ? oldParent->IndexOfChild(item) : -1;
  if (viewer && index < 0) return;
  // Taking the item out moves the later ones down by one: an item at 1 dropped before index 4 is
  // inserted at 3. An item at 2 dropped before 3 ends at 2, its own place.
  if (viewer && oldParent == Items() && oldIndex < index) --index;
  if (viewer && oldParent == Items() && index == oldIndex) {
    SetDropMark(RECT{});  // dropped on its own place
    return;
  }
  try {
    // The item leaves its old parent before it joins the new one. If the insertion then throws, it
    // has no parent and the handler below puts it back at its old index, held within the children
    // there now.
    if (oldParent) oldParent->RemoveChild(item);
    if (viewer)
      Items()->InsertChild(std::min(index, Items()->CountChildren()), item);
    else
      Items()->AppendChild(item);
    // A control item from another toolbar brings its control along.
    if (auto* ci = dynamic_cast<TTBControlItem*>(item); ci && ci->Control() && drag->SourceToolbar() != this)
      ci->Control()->SetParent(this);
    // An item that was hidden shows again once it is dropped.
    item->SetVisible(true);
  } catch (const Exception&) {
    // The item goes back where it came from; the drop is simply not done.
    if (oldParent && !item->ParentNode())
      oldParent->InsertChild(std::min(std::max(oldIndex, 0), oldParent->CountChildren()), item);
  }
  SetDropMark(RECT{});
}

void TSbToolbar::CMMouseLeave(TMessage& m) {
  TTBCustomToolbar::CMMouseLeave(m);
  if (IsCustomizing() && customizable_ && HandleAllocated() && !IsRectEmpty(&dropMark_))
    InvalidateRect(Handle(), &dropMark_, TRUE);
}

void TSbToolbar::DoItemClick(TTBCustomItem* item, TMouseButton button, TShiftState, int, int) {
  // Label items react at the press: they are never selected.
  if (button == mbLeft && item->Enabled() && (item->ItemStyle() & isfClicksTransparent) && item->OnClick)
    item->OnClick(item);
}

// Offers the character to the toolbar's direct items in order, and the first that takes it ends
// the search. A disabled or hidden toolbar, or one where no item wants it, leaves it to the base
// class.
void TSbToolbar::CMDialogChar(TMessage& m) {
  if (Enabled() && Visible()) {
    for (int i = 0; i < Items()->CountChildren(); ++i)
      if (auto* it = dynamic_cast<TSbCustomItem*>(Items()->ChildAt(i)))
        if (it->HandleDialogChar(static_cast<int>(m.WParam))) {
          m.Result = 1;
          return;
        }
  }
  TTBCustomToolbar::CMDialogChar(m);
}

void TSbToolbar::CMHintShow(TMessage& m) {
  auto* hi = reinterpret_cast<THintInfo*>(m.LParam);
  if (!hi) return;
  // Emptied first, so that no hint shows when no item is selected.
  hi->HintStr.clear();
  if (TTBItemViewer* v = view_->SelectedViewer()) {
    // Limiting the hint to the item's bounds makes the framework ask again when the pointer moves
    // on to a neighbour.
    hi->CursorRect = v->Bounds;
    hi->HintStr = v->BuildHint();
    // The viewer gets the message last, with the text already filled in, and can still change it.
    v->Dispatch(m);
  }
}

void TSbToolbar::CMTextChanged(TMessage& m) {
  TTBCustomToolbar::CMTextChanged(m);
  // A floating toolbar's caption is drawn in its frame.
  if (Floating() && FloatFrame()) FloatFrame()->RedrawFrameParts(fpCaption);
}

void TSbToolbar::SkinChanged(TMessage&) {
  // A floating toolbar is left to its frame, whose UpdateSkinFrame arranges it and redraws it with
  // the other children.
  if (!HandleAllocated() || Floating()) return;
  InvalidateRow();
  RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// ---- Floating frame -----------------------------------------------------------------

TTBFloatingWindowParent* TSbToolbar::CreateFloatingWindowParent() { return new TSbFloatingWindowParent(nullptr); }

TSbFloatingWindowParent::TSbFloatingWindowParent(TComponent* owner) : TTBFloatingWindowParent(owner) {
  GetSkinManager()->RegisterControl(this);
}

TSbFloatingWindowParent::~TSbFloatingWindowParent() { GetSkinManager()->UnregisterControl(this); }

// The style can be changed only once the window exists, and a window that is created again needs
// the change again.
void TSbFloatingWindowParent::CreateWnd() {
  TTBFloatingWindowParent::CreateWnd();
  UpdateSkinFrame();
}

void TSbFloatingWindowParent::UpdateSkinFrame() {
  if (!HandleAllocated()) return;
  const LONG_PTR style = GetWindowLongPtrA(Handle(), GWL_STYLE);
  // The sizing border would be drawn by Windows around the skin's own frame. RefreshWindowFrame
  // follows because Windows does not act on a changed frame style by itself.
  if (style & WS_THICKFRAME) SetWindowLongPtrA(Handle(), GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_THICKFRAME));
  RefreshWindowFrame(this);
  // The border size can differ between skins, so the toolbar inside is arranged anew.
  if (HostedWindow()) HostedWindow()->Arrange();
  RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

void TSbFloatingWindowParent::RepaintFrame() {
  if (HandleAllocated() && IsWindowVisible(Handle()) && Kind() != skkNone) PaintFrameParts(false, nullptr, kAllFrameParts, nullptr);
}

// Paints the wanted parts of the floating frame. Without a hosted window or a caption only the
// border is painted. The scope guards run in reverse order: the canvas lets go of the DC, its
// state is restored, and then an own DC is released.
void TSbFloatingWindowParent::PaintFrameParts(bool drawToDC, HDC dc, unsigned parts, HRGN clip) {
  if (!HandleAllocated()) return;
  TTBCustomDockableWindow* hosted = HostedWindow();
  HDC d = drawToDC ? dc : GetWindowDC(Handle());
  auto release = ScopeExit([&] {
    if (!drawToDC) ReleaseDC(Handle(), d);
  });
  // Clipping and canvas settings are undone afterwards, which matters most for a DC that the
  // caller goes on using.
  const int saved = SaveDC(d);
  auto restore = ScopeExit([&] { RestoreDC(d, saved); });
  if (!drawToDC) ClipToNCUpdateRegion(Handle(), d, clip);
  RECT wr;
  GetWindowRect(Handle(), &wr);
  OffsetRect(&wr, -wr.left, -wr.top);
  IntersectClipRect(d, wr.left, wr.top, wr.right, wr.bottom);
  TCanvas c;
  c.SetHandle(d);
  auto releaseCanvas = ScopeExit([&] { c.SetHandle(nullptr); });
  c.Brush()->SetColor(Color() == clNone ? clBtnFace : Color());
  const POINT border = hosted ? hosted->GetFloatingBorderSize() : POINT{3, 3};
  const bool active = !(hosted && hosted->CaptionInactive());
  const TSbSkinKind kind = Kind();
  if (parts & fpBorder) PaintFloatingFrame(&c, wr, active, false, border);
  if (!hosted || !hosted->ShowCaption()) return;
  // The caption strip as the frame's hit test sees it.
  RECT strip = CaptionBarRect(true, false);
  if (parts & fpBorder) {
    RECT back = strip;
    if (kind == skkThemes) {
      // The themed title bar runs under the borders too.
      InflateRect(&back, border.x, 0);
      back.top -= border.y;
    }
    PaintTitleBarBackground(&c, back, active, false);
  }
  const bool close = hosted->CloseButton();
  if (parts & fpCaption) {
    RECT tr = strip;
    tr.left += 2;
    // Keeps the caption text, which ends in an ellipsis when too long, clear of the close button.
    if (close) tr.right -= GetSystemMetrics(SM_CYSMCAPTION) + 2;
    c.Brush()->SetStyle(bsClear);
    c.Font()->Assign(SmallCaptionFont());
    c.Font()->SetColor(CurrentSkin()->GetTextColor(skncWindowTitleBar, active ? sknsNormal : sknsDisabled));
    DrawTextWithEffect(&c, hosted->WideCaption(), tr, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_HIDEPREFIX,
                       gldNone, clNone, sbtoLevel);
  }
  if ((parts & fpCloseButton) && close) {
    // A square two pixels in from the top and right of the strip: a strip 20 high gives a side of
    // 15, with 3 pixels left below. A very low strip gives 0 rather than a negative side.
    const int s = std::max<int>(0, strip.bottom - strip.top - 5);
    RECT b{strip.right - 2 - s, strip.top + 2, strip.right - 2, strip.top + 2 + s};
    const bool pushed = CloseDown();
    switch (kind) {
      case skkNone:
        DrawFrameControl(d, &b, DFC_CAPTION, DFCS_CAPTIONCLOSE | (pushed ? DFCS_PUSHED : 0));
        break;
      case skkSkin: {
        const TSbSkinStatesType state = TSbSkinOptions::GetState(true, pushed, closeHot_, false);
        TColor color = CurrentSkin()->GetTextColor(skncWindowTitleBar, state);
        // A skin with no colour for the title bar in this state lends the one of its toolbar
        // items.
        if (color == clNone) color = CurrentSkin()->GetTextColor(skncToolbarItem, state);
        CurrentSkin()->PaintComponentBackground(&c, b, skncToolbarItem, state, true, true);
        DrawWindowGlyph(&c, b, 0, color);
        break;
      }
      case skkThemes: {
        TSbThemedElement e;
        e.ClassName = L"window";
        e.Part = 19;
        e.State = pushed ? 3 : closeHot_ ? 2 : 1;
        PaintThemedElement(&c, b, e);
        break;
      }
    }
  }
}

void TSbFloatingWindowParent::WMNCMouseMove(TMessage& m) {
  DefaultHandler(m);
  // Windows drops the request after each leave message, so it is renewed on every move; without it
  // the button would stay hot after the pointer left the frame.
  TRACKMOUSEEVENT t{};
  t.cbSize = sizeof(t);
  t.dwFlags = TME_LEAVE | TME_NONCLIENT;
  t.hwndTrack = Handle();
  TrackMouseEvent(&t);
  const bool hot = m.WParam == 2001;
  if (hot != closeHot_) {
    closeHot_ = hot;
    RepaintFrame();
  }
}

void TSbFloatingWindowParent::WMNCMouseLeave(TMessage& m) {
  // While the window holds the capture, as during a press on the button, the hot state stays.
  if (closeHot_ && GetCapture() != Handle()) {
    closeHot_ = false;
    RepaintFrame();
  }
  DefaultHandler(m);
}

void TSbFloatingWindowParent::CMMouseLeave(TMessage&) {
  if (!closeHot_) return;
  closeHot_ = false;
  RepaintFrame();
}

void TSbFloatingWindowParent::WMEraseBkgnd(TMessage& m) { m.Result = 1; }

void TSbFloatingWindowParent::WMActivateApp(TMessage& m) {
  DefaultHandler(m);
  // The caption shows whether the application is active. A window that hides with the application
  // needs no repaint.
  if (HandleAllocated() && !(HostedWindow() && HostedWindow()->HideWhenInactive()))
    RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void TSbFloatingWindowParent::SkinChanged(TMessage&) { UpdateSkinFrame(); }

// Snaps a moved window to the edges of the monitor's work area. A change of size alone does not
// snap. Left and top win over right and bottom: a window 200 wide whose right edge comes close to
// a work area ending at 1920 lands at 1720, unless its left edge is close too.
void TSbFloatingWindowParent::SetBounds(int left, int top, int width, int height) {
  if (!(ComponentState() & csDesigning) && (left != Left() || top != Top())) {
    const RECT frame{left, top, left + width, top + height};
    const RECT work = GetRectOfMonitorNearRect(frame, true);
    auto within = [](int a, int b) { return std::abs(a - b) < kSnapDistance; };
    if (within(frame.left, work.left))
      left = work.left;
    else if (within(frame.right, work.right))
      left = work.right - width;
    if (within(frame.top, work.top))
      top = work.top;
    else if (within(frame.bottom, work.bottom))
      top = work.bottom - height;
  }
  TTBFloatingWindowParent::SetBounds(left, top, width, height);
}

// ---- Popup windows ----------------------------------------------------------------

void TSbPopupWindowView::ResizeWindowToContent(int width, int height) {
  auto* sub = dynamic_cast<TSbSubmenuItem*>(SourceItem());
  // An empty popup that should stay hidden gets a negative content size here; CMShowingChanged
  // treats the same case apart.
  if (sub && sub->HideEmptyPopup() && ViewerCount() == 0) {
    width = -6;
    height = -6;
  }
  TTBPopupView::ResizeWindowToContent(width, height);
}

TSbPopupWindow::TSbPopupWindow(TComponent* owner) : TTBPopupWindow(owner) {}

TSbPopupWindow::~TSbPopupWindow() {
  // The closing event is raised only if the opening one was, so handlers see them in pairs. It
  // must happen here, as the view it reads belongs to the base class and is still there.
  if (opened_) FirePopupEvents(false);
}

TTBView* TSbPopupWindow::CreateView(TTBView* upperView, TTBCustomItem* sourceItem, bool designMode) {
  return new TSbPopupWindowView(this, upperView, sourceItem, designMode);
}

void TSbPopupWindow::CreatePopup(TTBView* upperView, TTBCustomItem* sourceItem, bool designMode) {
  // The base class creates the view, so the toolbar style and the largest image can be settled
  // only after it.
  TTBPopupWindow::CreatePopup(upperView, sourceItem, designMode);
  auto* it = dynamic_cast<TSbCustomItem*>(sourceItem);
  if (it && it->ToolbarStylePopup() && dynamic_cast<TSbPopupWindowView*>(view_)) view_->IsToolbar = true;
  maxImageSize_ = GetMaxImageSize(view_);
}

void TSbPopupWindow::FirePopupEvents(bool opening) {
  TTBCustomItem* parent = view_ ? view_->SourceItem() : nullptr;
  if (auto* it = dynamic_cast<TSbCustomItem*>(parent)) {
    it->FirePopupEvents(this, opening);
    if (HandleAllocated())
      RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  } else if (auto* root = dynamic_cast<TSbRootItem*>(parent)) {
    root->FirePopupEvents(this, opening);
  }
}

void TSbPopupWindow::CMHintShow(TMessage& m) {
  auto* hi = reinterpret_cast<THintInfo*>(m.LParam);
  if (!hi || !view_) return;
  hi->HintStr.clear();
  if (TTBItemViewer* v = view_->SelectedViewer()) {
    hi->CursorRect = v->Bounds;
    hi->HintStr = v->BuildHint();
    v->Dispatch(m);
  }
}

// Works out what the skin needs to know of the popup: whether it is a menu or a toolbar-like
// window, and where the item that opened it lies, so that the two can be drawn as joined. The
// opener stays empty unless the skin has such a look and the item is drawn in toolbar style or is
// a chevron.
void TSbPopupWindow::PaintFrame(TCanvas* canvas, const RECT& r) {
  if (!view_) {
    PaintPopupBackground(canvas, r, RECT{}, 0, false);
    return;
  }
  canvas->Font()->Assign(ToolbarMenuFont());
  TTBCustomItem* parent = view_->SourceItem();
  auto* sp = dynamic_cast<TSbCustomItem*>(parent);
  auto* root = dynamic_cast<TSbRootItem*>(parent);
  const bool isMenu = !view_->IsToolbar && !(sp && sp->ToolBoxPopup()) && !(root && root->ToolBox());
  RECT opener{};
  TTBView* upper = view_->UpperView();
  if (upper && CurrentSkin()->HasOpenToolbarItemLook() && upper->SubmenuViewer()) {
    TTBItemViewer* ov = upper->SubmenuViewer();
    auto* sbv = dynamic_cast<TSbItemViewer*>(ov);
    const bool fromOpener = (sbv && sbv->UsesToolbarStyle()) || dynamic_cast<TSbChevronItemViewer*>(ov);
    if (fromOpener && upper->HostWindow() && upper->HostWindow()->HandleAllocated() && HandleAllocated()) {
      opener = ov->Bounds;
      MapWindowPoints(upper->HostWindow()->Handle(), Handle(), reinterpret_cast<POINT*>(&opener), 2);
      // Turns client into window coordinates with the same 3 pixels that PaintFrameOn uses. Adding
      // r.left then matches the target: an opener at 10 becomes 13 on a window DC and is back at
      // 10 when r starts at -3.
      OffsetRect(&opener, 3, 3);
      OffsetRect(&opener, r.left, 0);
    }
  }
  PaintPopupBackground(canvas, r, opener, maxImageSize_.cx, isMenu);
}

void TSbPopupWindow::PaintFrameOn(HDC dc) {
  RECT r;
  GetWindowRect(Handle(), &r);
  OffsetRect(&r, -r.left, -r.top);
  // On a client DC the window's corner lies 3 pixels up and left of the origin, so a window of 200
  // by 100 is painted as (-3, -3) to (197, 97). The flag holds for one painting; callers with a
  // client DC set it each time.
  if (frameOffset_) {
    OffsetRect(&r, -3, -3);
    frameOffset_ = false;
  }
  TCanvas c;
  c.SetHandle(dc);
  auto release = ScopeExit([&] { c.SetHandle(nullptr); });
  PaintFrame(&c, r);
}

void SbPaintPopupFrame(HWND, HDC dc, TObject* sender) {
  if (auto* w = dynamic_cast<TSbPopupWindow*>(sender)) w->PaintFrameOn(dc);
}

void TSbPopupWindow::WMNCPaint(TMessage& m) {
  frameOffset_ = false;
  HDC dc = GetWindowDC(Handle());
  // Windows passes 1 for the whole frame; only larger values are region handles.
  HRGN region = m.WParam > 1 ? reinterpret_cast<HRGN>(m.WParam) : nullptr;
  ClipToNCUpdateRegion(Handle(), dc, region);
  PaintFrameOn(dc);
  ReleaseDC(Handle(), dc);
  m.Result = 0;
}

void TSbPopupWindow::WMPrint(TMessage& m) {
  frameOffset_ = false;
  m.Result = HandleWMPrint(Handle(), m, &SbPaintPopupFrame, this);
}

void TSbPopupWindow::WMEraseBkgnd(TMessage& m) {
  const TSbSkinKind kind = Kind();
  // Paint makes the same test. In these looks the frame's picture runs on under the items, so the
  // whole frame is painted into the client area as well.
  if (kind == skkSkin || (kind == skkThemes && IsNT6OrLater())) {
    m.Result = 1;
    frameOffset_ = true;
    StopPopupAnimation(Handle());
    PaintFrameOn(reinterpret_cast<HDC>(m.WParam));
    return;
  }
  TTBPopupWindow::WMEraseBkgnd(m);
}

void TSbPopupWindow::Paint() {
  TCanvas* c = Canvas();
  const TSbSkinKind kind = Kind();
  if (kind == skkSkin || (kind == skkThemes && IsNT6OrLater())) {
    frameOffset_ = true;
    PaintFrameOn(c->Handle());
  } else {
    RECT r = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(r);
  }
  // The viewers go over the background and the scroll arrows over the viewers.
  if (view_) view_->PaintAllViewers(c);
  PaintScrollArrows();
}

void TSbPopupWindow::CMShowingChanged(TMessage& m) {
  auto* sub = view_ ? dynamic_cast<TSbSubmenuItem*>(view_->SourceItem()) : nullptr;
  if (Showing() && sub && sub->HideEmptyPopup() && view_->ViewerCount() == 0 && HandleAllocated()) {
    // Makes the empty popup visible to Windows without moving, sizing or activating it, in place
    // of the usual showing.
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  } else {
    TTBPopupWindow::CMShowingChanged(m);
  }
  // The opening event comes once in a window's life, however often its showing changes, and lets
  // the destructor raise the closing one.
  if (Showing() && !opened_) {
    opened_ = true;
    FirePopupEvents(true);
  }
}

// ---- Chevron ------------------------------------------------------------------------

namespace {
TObject* MakeSbChevronPopupWindow(TComponent* owner) { return new TSbChevronPopupWindow(owner); }
}  // namespace

TTBItemViewerClass TSbChevronItem::ViewerClass(TTBView*) {
  return [](TTBView* view, TTBCustomItem* item, int nestLevel) -> TTBItemViewer* {
    return new TSbChevronItemViewer(view, item, nestLevel);
  };
}

TTBPopupWindowClass TSbChevronItem::PopupWindowClass() { return &MakeSbChevronPopupWindow; }

TColor TSbChevronItemViewer::GetTextColor(TSbSkinStatesType state) {
  return ItemViewerTextColor(this, IsToolbarStyle(), state);
}

void TSbChevronItemViewer::Paint(TCanvas* canvas, const RECT& r, bool, bool isPushed, bool) {
  TSbMenuItemInfo info;
  FillMenuItemInfo(canvas, this, info);
  PaintItemBackground(canvas, r, info);
  // Two arrows pointing right in a band near the top of a horizontal row,
  // two pointing down near the right edge of a vertical one; eight pixels
  // a row, two bytes a row for the pattern routine.
  static const unsigned char kRight[] = {0xCC, 0, 0x66, 0, 0x33, 0, 0x66, 0, 0xCC, 0};
  static const unsigned char kDown[] = {0x88, 0, 0xD8, 0, 0x70, 0, 0x20, 0, 0x88, 0, 0xD8, 0, 0x70, 0, 0x20, 0};
  const bool vertical = view_->Direction == vdVertical;
  // Five pixels across the row's direction, to fit the pattern: a horizontal item with its top at
  // 0 gets rows 4 to 8, a vertical one with its right edge at 24 gets columns 15 to 19.
  RECT band = vertical ? RECT{r.right - 9, r.top, r.right - 4, r.bottom} : RECT{r.left, r.top + 4, r.right, r.top + 9};
  if (isPushed) OffsetRect(&band, 1, 1);
  const unsigned char* pattern = vertical ? kDown : kRight;
  const int width = vertical ? 5 : 8, rows = vertical ? 8 : 5;
  HDC dc = canvas->Handle();
  if (!item_->Enabled()) {
    RECT shadow = band;
    OffsetRect(&shadow, 1, 1);
    // The light copy one pixel down and right goes first and the dark one over it, which gives the
    // engraved look of a disabled glyph.
    DrawPatternGlyph(dc, shadow, width, clBtnHighlight, pattern, rows);
    DrawPatternGlyph(dc, band, width, clBtnShadow, pattern, rows);
    return;
  }
  TColor color = Kind() == skkSkin ? GetTextColor(info.State) : clBtnText;
  // A skin may leave the colour open, and clNone cannot be painted with.
  if (color == clNone) color = clBtnText;
  DrawPatternGlyph(dc, band, width, color, pattern, rows);
}

void TSbChevronPopupWindow::CMColorChanged(TMessage& m) {
  TTBView* source = view_ ? view_->ChevronSourceView : nullptr;
  auto* bar = source ? dynamic_cast<TSbToolbar*>(source->HostWindow()) : nullptr;
  if (Color() == clBtnFace && view_ && view_->IsToolbar && bar && bar->ChevronVertical()) {
    // Cleared before SetColor, which sends this message again: that inner call fails the test
    // above and goes to the base class, so this one only returns.
    view_->IsToolbar = false;
    SetColor(clMenu);
    return;
  }
  TSbPopupWindow::CMColorChanged(m);
}

// ---- Root item and popup menu ------------------------------------------------------

namespace {
TObject* MakeSbPopupWindowForRoot(TComponent* owner) { return new TSbPopupWindow(owner); }
}  // namespace

void TSbRootItem::SetToolBox(bool v) {
  toolBox_ = v;
  // The option follows the flag, so the items take the toolbar style; the other options are kept.
  SetOptions(v ? Options() | tboToolbarStyle : Options() & ~tboToolbarStyle);
}

TTBPopupWindowClass TSbRootItem::PopupWindowClass() { return &MakeSbPopupWindowForRoot; }

void TSbRootItem::FirePopupEvents(TObject* popupWindow, bool opening) {
  auto* wnd = dynamic_cast<TTBPopupWindow*>(popupWindow);
  if (!wnd) return;
  if (opening) {
    // The opening handler is given the popup's view and can still work on it; the closing handler
    // gets only the root item.
    if (OnInitPopup) OnInitPopup(this, wnd->View());
  } else if (OnClosePopup) {
    OnClosePopup(this);
  }
}

TSbPopupMenu::TSbPopupMenu(TComponent* owner) : TTBPopupMenu(owner, new TSbRootItem(nullptr)) {}

TTBCustomItem* TSbPopupMenu::PopupEx(int x, int y, bool returnClickedItem, TControl* control) {
  // The caller's choice holds for this one popup; the guard puts the old value back even if the
  // popup throws.
  const bool old = returnClickedItem_;
  returnClickedItem_ = returnClickedItem;
  auto restore = ScopeExit([&] { returnClickedItem_ = old; });
  InternalPopup(x, y, false, control);
  return clickedItem_;
}

bool TSbPopupMenu::InternalPopup(int x, int y, bool, TControl* control) {
  clickedItem_ = nullptr;
  POINT p{x, y};
  if (control && control->Parent()) {
    const POINT tl = control->Parent()->ClientToScreen(POINT{control->Left(), control->Top()});
    // An anchored menu ignores x and y and opens at the control's lower left corner: a control at
    // (100, 50) on the screen and 22 high gives (100, 72).
    p = POINT{tl.x, tl.y + control->Height()};
  }
  // Set before opening, because PaintFrame asks the root whether it is a tool box.
  SbItems()->SetToolBox(toolBoxPopup_);
  clickedItem_ = Items()->PopupAtPoint(p.x, p.y, TrackRightButton(), static_cast<int>(Alignment()), returnClickedItem_);
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    // The control itself gets the message through its queue, after the input already waiting
    // there. Broadcast tells its child controls at once, for the case that one of them is the real
    // opener.
    if (w->HandleAllocated()) PostMessageA(w->Handle(), PopupMenuClosedMessage, reinterpret_cast<WPARAM>(this), 0);
    TMessage msg{PopupMenuClosedMessage, reinterpret_cast<WPARAM>(this), 0, 0};
    w->Broadcast(msg);
  }
  return true;
}

}  // namespace kelnor
