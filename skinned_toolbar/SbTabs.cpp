#include "skinned_toolbar/SbTabs.h"

#include <algorithm>
#include <cstdlib>

#include "framework/base/Filer.h"
#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/ExtCtrls2.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbSkinPaint.h"
#include "skinned_toolbar/SbTextDraw.h"
#include "skinned_toolbar/SbToolbarPaint.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbItemUtils.h"
#include "skinned_toolbar/SbPanels.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

static_assert(TabSetBackgroundChangedMessage == SbBackgroundChangedMessage);

KELNOR_IMPLEMENT(TSbTabItem, TSbCustomItem)
KELNOR_IMPLEMENT(TSbTabItemViewer, TSbItemViewer)
KELNOR_IMPLEMENT(TSbTabToolbar, TSbToolbar)
KELNOR_IMPLEMENT(TSbTabItemDragObject, TSbCustomDragObject)
KELNOR_IMPLEMENT(TSbTabToolbarView, TSbToolbarView)
KELNOR_IMPLEMENT(TSbTabSheet, TCustomControl)
KELNOR_IMPLEMENT(TSbCustomTabSet, TSbCompoundItemsControl)
KELNOR_IMPLEMENT(TSbCustomTabControl, TSbCustomTabSet)
KELNOR_IMPLEMENT(TSbTabControl, TSbCustomTabControl)
KELNOR_IMPLEMENT(TSbTabSet, TSbCustomTabSet)

// ---- Tab item --------------------------------------------------------------

namespace {

TSbSkinKind SkinKind() { return GetSkinManager()->GetSkinKind(); }

bool IsTabViewer(TTBItemViewer* v) { return v && dynamic_cast<TSbTabItem*>(v->Item()); }

template <class V>
TTBItemViewer* MakeViewer(TTBView* view, TTBCustomItem* item, int nestLevel) {
  return new V(view, item, nestLevel);
}

}  // namespace

TSbTabItem::TSbTabItem(TComponent* owner) : TSbCustomItem(owner) {
  SetDisplayMode(nbdmImageAndText);
  // All tabs form one radio group: checking one unchecks the others.
  SetGroupIndex(7777);
  SetWrapping(twEndEllipsis);
  SetMargins(4);
  SetAlignment(taCenter);
}

TSbTabItem::~TSbTabItem() {
  // The base destructor would take the item out of its row too, but by then
  // it is only a plain item: the tab control would not see a tab go, keep
  // its sheet and later reach the freed item through it.
  Destroying();
  if (ParentNode()) ParentNode()->RemoveChild(this);
}

void TSbTabItem::SetControl(TControl* c) {
  if (control_ == c) return;
  if (control_) control_->RemoveFreeNotification(this);
  control_ = c;
  if (control_) control_->FreeNotification(this);
}

void TSbTabItem::Notification(TComponent* c, TOperation op) {
  TSbCustomItem::Notification(c, op);
  if (op == opRemove && c == control_) control_ = nullptr;
}

TTBItemViewerClass TSbTabItem::ViewerClass(TTBView*) { return &MakeViewer<TSbTabItemViewer>; }

void TSbTabItem::DeclareProperties(TPropTable& t) {
  TSbCustomItem::DeclareProperties(t);
  t.Wide("Caption", &TTBCustomItem::WideCaption,
         static_cast<void (TTBCustomItem::*)(const WideString&)>(&TTBCustomItem::SetCaption));
  t.Bool("Checked", &TTBCustomItem::Checked, &TTBCustomItem::SetChecked, false);
  t.Bool("Enabled", &TTBCustomItem::Enabled, &TTBCustomItem::SetEnabled, true);
  t.Int("ImageIndex", &TTBCustomItem::ImageIndex, &TTBCustomItem::SetImageIndex, -1);
  t.Bool("Visible", &TTBCustomItem::Visible, &TTBCustomItem::SetVisible, true);
}

TComponent* TSbTabItem::GetParentComponent() const {
  TSbTabToolbar* row = TabToolbar();
  if (row && row->TabSet()) return row->TabSet();
  return TSbCustomItem::GetParentComponent();
}

TSbTabToolbar* TSbTabItem::TabToolbar() const {
  TTBCustomItem* parent = ParentNode();
  if (!parent) return nullptr;
  return dynamic_cast<TSbTabToolbar*>(parent->TreeOwner());
}

void TSbTabItem::PerformClick() {
  if (!Checked() && Enabled() && Visible()) {
    if (TSbTabToolbar* row = TabToolbar()) {
      TSbCustomTabSet* set = row->TabSet();
      const int index = ParentNode()->IndexOfChild(this);
      // Checking the tab reaches the tab set, which makes it active. A
      // refused change still is a click: OnClick fires below. The tab
      // set's handlers may free the tab, its row or its form.
      const TFreedWatch self{this};
      const bool allowed = !set || set->CanActiveTabChange(set->ActiveTabIndex(), index);
      if (self.Freed()) return;
      if (allowed) SetChecked(true);
      if (self.Freed()) return;
    }
  }
  TTBCustomItem::PerformClick();
}

bool TSbTabItem::HandleDialogChar(int charCode) {
  if (Enabled() && Visible()) {
    if (IsAccelChar(static_cast<wchar_t>(charCode), WideCaption())) {
      PerformClick();
      return true;
    }
  }
  return false;
}

void TSbTabItem::CloseTab() {
  TSbTabToolbar* row = TabToolbar();
  if (!row || !Visible()) return;
  bool allow = true, closeAndFree = false;
  // The handlers may free the tab, the row with its tab set, or the form:
  // what they leave is read only through the watch.
  TFreedWatch watch{this, row};
  if (OnTabClosing) OnTabClosing(this, allow, closeAndFree);
  if (!allow || watch.Freed()) return;
  TSbTabItem* next = nullptr;
  if (Checked()) {
    if (TTBItemViewer* own = row->View()->Find(this)) {
      TSbTabItemViewer* v = row->NextTabViewer(own, true, false);
      if (!v) v = row->NextTabViewer(own, false, false);
      if (v) next = static_cast<TSbTabItem*>(v->Item());
    }
  }
  watch.Watch(next);
  row->SbView()->BeginUpdate();
  {
    auto end = ScopeExit([&] {
      if (!watch.Freed(row)) row->SbView()->EndUpdate();
    });
    // Hiding the tab may change the active tab, whose handlers run too.
    SetVisible(false);
    if (watch.Freed()) return;
    if (OnTabClose) OnTabClose(this);
    if (closeAndFree && !watch.Freed(this)) delete this;
  }
  // The tab picked before the handlers ran, if they left it and its row.
  if (next && !watch.Freed(next) && !watch.Freed(row)) next->PerformClick();
}

// ---- Tab item viewer -------------------------------------------------------

TSbTabToolbar* TSbTabItemViewer::TabRow() const { return dynamic_cast<TSbTabToolbar*>(view_->HostWindow()); }

void TSbTabItemViewer::MoveFromPane(RECT& r) const {
  if (item_->Checked()) return;
  TSbTabToolbar* row = TabRow();
  OffsetRect(&r, 0, row && row->TabPosition() == ttpBottom ? -2 : 2);
}

void TSbTabItemViewer::MeasureSize(TCanvas* canvas, int& width, int& height) {
  TSbItemViewer::MeasureSize(canvas, width, height);
  LimitSize(width);
}

void TSbTabItemViewer::LimitSize(int& width) {
  TSbTabToolbar* row = TabRow();
  auto* tab = static_cast<TSbTabItem*>(item_);
  if (row && !tab->Anchored() && row->TabMaxSize() > 0) width = std::min(width, row->TabMaxSize());
}

bool TSbTabItemViewer::CloseButtonShown() {
  TSbTabToolbar* row = TabRow();
  if (!row) return false;
  return row->TabCloseButton() == tcbAll || (row->TabCloseButton() == tcbActive && item_->Checked());
}

SIZE TSbTabItemViewer::GetRightImageSize() {
  if (!CloseButtonShown()) return SIZE{0, 0};
  TSbTabToolbar* row = TabRow();
  TCustomImageList* list = FindImageList();
  const int index = row->TabCloseButtonImageIndex();
  if (list && index >= 0) {
    if (index < list->Count()) return SIZE{list->Width(), list->Height()};
    return SIZE{0, 0};
  }
  return SIZE{15, 15};
}

RECT TSbTabItemViewer::CloseButtonRect() {
  RECT r = Bounds;
  InflateRect(&r, -4, -4);
  const SIZE s = GetRightImageSize();
  RECT b{r.right - s.cx, (r.top + r.bottom - s.cy) / 2, r.right, (r.top + r.bottom - s.cy) / 2 + s.cy};
  MoveFromPane(b);
  return b;
}

void TSbTabItemViewer::UpdateCloseButtonState(POINT p) {
  int state = 0;
  if (!item_->Enabled()) {
    state = 1;
  } else if (CloseButtonShown()) {
    RECT b = CloseButtonRect();
    if (PtInRect(&b, p)) state = 2;
  }
  if (state == CloseButtonState) return;
  CloseButtonState = state;
  if (TSbTabToolbar* row = TabRow())
    if (row->HandleAllocated()) {
      RECT b = CloseButtonRect();
      InvalidateRect(row->Handle(), &b, FALSE);
    }
}

void TSbTabItemViewer::NotifySelectionLost() {
  TSbItemViewer::NotifySelectionLost();
  if (CloseButtonState == 2) CloseButtonState = 0;
}

void TSbTabItemViewer::HandleToolbarMouseMove(TShiftState, POINT p) { UpdateCloseButtonState(p); }

TColor TSbTabItemViewer::GetTextColor(TSbSkinStatesType state) {
  auto* it = static_cast<TSbTabItem*>(item_);
  if (it->FontSettings()->Color() != clNone) return it->FontSettings()->Color();
  if (TSbTabToolbar* row = TabRow()) {
    const TColor c = row->GetItemsTextColor(state);
    if (c != clNone) return c;
  }
  return CurrentSkin()->GetTextColor(skncTab, state);
}

void TSbTabItemViewer::FireDrawCaption(TCanvas* canvas, const RECT& clientAreaRect, TSbSkinStatesType state,
                                       WideString& caption, RECT& captionRect, UINT& captionFormat, bool isTextRotated,
                                       TSbPaintStage stage, bool& paintDefault) {
  if (stage == pstPrePaint) MoveFromPane(captionRect);
  TSbItemViewer::FireDrawCaption(canvas, clientAreaRect, state, caption, captionRect, captionFormat, isTextRotated,
                                 stage, paintDefault);
}

void TSbTabItemViewer::FireDrawImage(TCanvas* canvas, TSbSkinStatesType state, TSbPaintStage stage,
                                     TCustomImageList*& imageList, int& imageIndex, RECT& r, bool& paintDefault) {
  if (stage == pstPrePaint) MoveFromPane(r);
  TSbItemViewer::FireDrawImage(canvas, state, stage, imageList, imageIndex, r, paintDefault);
}

void TSbTabItemViewer::FireDrawItem(TCanvas* canvas, const RECT& r0, const TSbMenuItemInfo& info,
                                    TSbPaintStage stage, bool& paintDefault) {
  TSbItemViewer::FireDrawItem(canvas, r0, info, stage, paintDefault);
  if (stage != pstPrePaint || !paintDefault) return;
  paintDefault = false;  // the tab replaces the plain item background
  TSbTabToolbar* row = TabRow();
  const TSbTabPosition pos = row ? row->TabPosition() : ttpTop;
  const bool hot = info.State == sknsHotTrack || info.State == sknsCheckedAndHotTrack;
  const bool checked = item_->Checked();
  const bool enabled = item_->Enabled();
  RECT r = r0;
  if (pos == ttpTop)
    ++r.bottom;
  else
    --r.top;
  TSbTabItemViewer* prev = row ? row->NextTabViewer(this, false, true) : nullptr;
  TSbTabItemViewer* next = row ? row->NextTabViewer(this, true, true) : nullptr;
  const bool first = row && row->NextTabViewer(nullptr, true, true) == this;
  if (SkinKind() == skkThemes) {
    if (checked) {
      if (prev || first) r.left -= 2;
      if (next) r.right += 2;
    } else if (pos == ttpTop) {
      r.top += 2;
    } else {
      r.bottom -= 2;
    }
    DrawTab(canvas, r, first, false, pos, hot, checked, enabled);
    if (!checked && row) {
      // The active tab beside this one is wider than its place and runs 2
      // pixels on over this tab, where it could not paint itself: its edge
      // is drawn again over this tab.
      if (prev && prev->Item()->Checked()) RedrawActiveEdge(canvas, r0, prev, r0.left - 8, r0.left + 2);
      if (next && next->Item()->Checked()) RedrawActiveEdge(canvas, r0, next, r0.right - 2, r0.right + 8);
    }
    return;
  }
  bool shape = checked || (hot && SkinKind() == skkSkin);
  if (!shape && SkinKind() == skkSkin) {
    TSbSkinOptionCategory* o = CurrentSkin()->NormalOptions(skncTab);
    shape = o && !o->IsEmpty();
  }
  if (shape) {
    // The shape runs on into the pane, so the tab and pane look as one.
    if (pos == ttpTop)
      r.bottom += 5;
    else
      r.top -= 5;
    DrawTab(canvas, r, first, false, pos, hot, checked, enabled);
  } else if (next && !next->Item()->Checked()) {
    DrawTab(canvas, r0, first, true, pos, hot, checked, enabled);
  }
}

void TSbTabItemViewer::RedrawActiveEdge(TCanvas* canvas, const RECT& own, TSbTabItemViewer* active, int left,
                                        int right) {
  TSbTabToolbar* row = TabRow();
  const TSbTabPosition pos = row->TabPosition();
  // The active tab as it draws itself, in the coordinates of this tab's
  // painting.
  RECT r = active->Bounds;
  OffsetRect(&r, own.left - Bounds.left, own.top - Bounds.top);
  if (pos == ttpTop)
    ++r.bottom;
  else
    --r.top;
  const bool first = row->NextTabViewer(nullptr, true, true) == active;
  if (row->NextTabViewer(active, false, true) || first) r.left -= 2;
  if (row->NextTabViewer(active, true, true)) r.right += 2;
  HDC dc = canvas->Handle();
  const int saved = SaveDC(dc);
  auto restore = ScopeExit([&] { RestoreDC(dc, saved); });
  IntersectClipRect(dc, left, r.top, right, r.bottom);
  DrawTab(canvas, r, first, false, pos, false, true, active->Item()->Enabled());
}

void TSbTabItemViewer::DrawTab(TCanvas* canvas, const RECT& r, bool leftEdge, bool separator,
                               TSbTabPosition position, bool hot, bool checked, bool enabled) {
  if (separator) {
    PaintSeparator(canvas, RECT{r.right - 2, r.top, r.right, r.bottom}, false, true);
    return;
  }
  TSbTabToolbar* row = TabRow();
  const TColor face = row ? row->TabColor() : clBtnFace;
  const TSbSkinKind kind = SkinKind();
  if (kind == skkNone && !checked) return;  // the classic look frames only the active tab
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  TBitmap bmp;
  bmp.SetSize(w, h);
  TCanvas* c = bmp.Canvas();
  c->Brush()->SetColor(clFuchsia);
  RECT all{0, 0, w, h};
  c->FillRect(all);
  if (kind == skkNone) {
    c->Brush()->SetColor(face);
    c->FillRect(all);
    RECT f = all;
    Frame3D(c, f, clWindow, clWindowFrame, 1);
    Frame3D(c, f, face, clBtnShadow, 1);
  } else if (kind == skkSkin) {
    CurrentSkin()->PaintComponentBackground(c, all, skncTab, TSbSkinOptions::GetState(enabled, false, hot, checked),
                                            true, true);
  } else {
    PaintThemedComponent(c, all, skncTab, enabled, false, hot, checked, leftEdge);
  }
  HDC dc = canvas->Handle();
  HDC src = c->Handle();
  if (position == ttpBottom && kind != skkNone) {
    // The tab shapes are drawn for tabs above a pane; below it they are
    // mirrored top to bottom.
    TBitmap flipped;
    flipped.SetSize(w, h);
    StretchBlt(flipped.Canvas()->Handle(), 0, h - 1, w, -h, src, 0, 0, w, h, SRCCOPY);
    BitBlt(src, 0, 0, w, h, flipped.Canvas()->Handle(), 0, 0, SRCCOPY);
  }
  GdiTransparentBlt(dc, r.left, r.top, w, h, src, 0, 0, w, h, RGB(255, 0, 255));
}

void TSbTabItemViewer::DrawItemRightImage(TCanvas* canvas, const RECT& r0, const TSbMenuItemInfo& info) {
  if (!CloseButtonShown()) return;
  RECT r = CloseButtonRect();
  (void)r0;
  const bool hot = CloseButtonState == 2;
  // A button that is not under the pointer is drawn quiet, as disabled.
  const TSbSkinStatesType state = hot ? sknsHotTrack : sknsDisabled;
  auto* tab = static_cast<TSbTabItem*>(item_);
  TSbTabToolbar* row = TabRow();
  TCustomImageList* list = FindImageList();
  int index = row ? row->TabCloseButtonImageIndex() : -1;
  const bool useList = list && index >= 0 && index < list->Count();
  if (!useList) list = CaptionButtonGlyphs();
  bool paintDefault = true;
  // The handler may free the tab or its row, and this viewer with either.
  TFreedWatch watch{tab};
  if (row) watch.Watch(row);
  if (tab->OnDrawTabCloseButton) tab->OnDrawTabCloseButton(tab, canvas, state, pstPrePaint, list, index, r, paintDefault);
  if (watch.Freed() || !paintDefault) return;
  if (hot) {
    TSbMenuItemInfo hi = info;
    hi.State = sknsHotTrack;
    hi.HotTrack = true;
    PaintItemBackground(canvas, r, hi);
  }
  if (!useList) {
    DrawWindowGlyph(canvas, r, 0, GetTextColor(state));
    return;
  }
  if (tab->OnDrawTabCloseButton) tab->OnDrawTabCloseButton(tab, canvas, state, pstPostPaint, list, index, r, paintDefault);
  if (watch.Freed()) return;
  if (paintDefault) {
    TSbMenuItemInfo ii = info;
    ii.State = state;
    PaintItemImage(canvas, r, ii, index, list);
  }
}

// ---- Tab row ---------------------------------------------------------------

// Switching redrawing off hides the window from the system (it clears
// WS_VISIBLE), so only a tab set that shows is paused, and it is switched
// back on unless the program hid the tab set itself meanwhile (a hidden
// parent does not count: the tab set must show again with it).
void TSbTabToolbarView::BeginUpdate() {
  if (!IsUpdating() && !paused_)
    if (auto* row = dynamic_cast<TSbTabToolbar*>(HostWindow()))
      if (TSbCustomTabSet* set = row->TabSet())
        if (set->HandleAllocated() && IsWindowVisible(set->Handle()) && !set->IsDestroying()) {
          paused_ = set->Handle();
          SendMessage(paused_, WM_SETREDRAW, FALSE, 0);
        }
  TSbToolbarView::BeginUpdate();
}

void TSbTabToolbarView::EndUpdate() {
  TSbToolbarView::EndUpdate();
  if (IsUpdating() || !paused_) return;
  const HWND wnd = paused_;
  paused_ = nullptr;
  auto* row = dynamic_cast<TSbTabToolbar*>(HostWindow());
  TSbCustomTabSet* set = row ? row->TabSet() : nullptr;
  if (!IsWindow(wnd) || !set || set->IsDestroying() || !set->HandleAllocated() || set->Handle() != wnd ||
      !set->Visible())
    return;
  SendMessage(wnd, WM_SETREDRAW, TRUE, 0);
  RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TSbTabToolbarView::QueryMargins(TTBViewDirection direction, RECT& margins) {
  TSbToolbarView::QueryMargins(direction, margins);
  if (direction == vdHorizontal) margins.left += 2;
}

TSbTabToolbar::TSbTabToolbar(TComponent* owner) : TSbToolbar(owner), hiddenItems_(new TSbItemCacheCollection) {
  tabSet_ = dynamic_cast<TSbCustomTabSet*>(owner);
  const TColor back = view_->BackColor;
  delete view_;
  view_ = new TSbTabToolbarView(this);
  view_->BackColor = back;
  view_->ChevronRoom = 12;
  view_->RebuildViewers();
}

TSbTabToolbar::~TSbTabToolbar() {
  delete hiddenItems_;
  hiddenItems_ = nullptr;
}

SIZE TSbTabToolbar::MeasureItem(HDC dc, TTBCustomItem* item) {
  SIZE s = TSbToolbar::MeasureItem(dc, item);
  TTBItemViewer* v = view_->Find(item);
  if (IsTabViewer(v)) {
    int w = s.cx;
    static_cast<TSbTabItemViewer*>(v)->LimitSize(w);
    s.cx = w;
  }
  return s;
}

TColor TSbTabToolbar::GetItemsTextColor(TSbSkinStatesType state) {
  return CurrentSkin()->GetTextColor(skncTabToolbar, state);
}

TSbTabItem* TSbTabToolbar::ActiveTab() const {
  if (!tabSet_) return nullptr;
  const int i = tabSet_->ActiveTabIndex();
  if (i < 0 || i >= Items()->CountChildren()) return nullptr;
  auto* tab = dynamic_cast<TSbTabItem*>(Items()->ChildAt(i));
  if (!tab || tab->IsDestroying() || !tab->Checked()) return nullptr;
  return tab;
}

void TSbTabToolbar::DrawBackground(TCanvas* canvas, const RECT& r, bool paintBorders, bool paintOnNCArea) {
  // The tab set's pane behind the row has draw handlers, which may free
  // the tab set and this row with it.
  const TFreedWatch self{this};
  TSbToolbar::DrawBackground(canvas, r, paintBorders, paintOnNCArea);
  if (self.Freed()) return;
  if (paintOnNCArea || SkinKind() != skkThemes) return;
  TSbTabItem* tab = ActiveTab();
  if (!tab || !tab->Visible()) return;
  view_->ValidatePositions();
  auto* v = dynamic_cast<TSbTabItemViewer*>(view_->Find(tab));
  if (!v || !v->Placed || NextTabViewer(nullptr, true, true) != v) return;
  // The selected tab as its viewer draws it, 2 pixels wider on the left;
  // here only those 2 pixels, which lie before its place.
  RECT shape = v->Bounds;
  if (tabPosition_ == ttpTop)
    ++shape.bottom;
  else
    --shape.top;
  shape.left -= 2;
  if (NextTabViewer(v, true, true)) shape.right += 2;
  HDC dc = canvas->Handle();
  const int saved = SaveDC(dc);
  auto restore = ScopeExit([&] { RestoreDC(dc, saved); });
  IntersectClipRect(dc, shape.left, shape.top, v->Bounds.left, shape.bottom);
  v->DrawTab(canvas, shape, true, false, tabPosition_, false, true, tab->Enabled());
}

void TSbTabToolbar::InvalidateTabs() {
  if (SbView()->IsUpdating() || !HandleAllocated()) return;
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN);
}

void TSbTabToolbar::SetTabAutofit(bool v) {
  if (tabAutofit_ == v) return;
  tabAutofit_ = v;
  // Switching off keeps the widths the tabs have.
  if (v) {
    AutofitTabs();
    InvalidateTabs();
  }
}

void TSbTabToolbar::SetTabAutofitMaxSize(int v) {
  if (tabAutofitMaxSize_ == v) return;
  tabAutofitMaxSize_ = v;
  if (tabAutofit_) AutofitTabs();
}

void TSbTabToolbar::SetTabCloseButtonImageIndex(int v) {
  if (tabCloseButtonImageIndex_ == v) return;
  tabCloseButtonImageIndex_ = v;
  view_->InvalidatePositions();
  Invalidate();
}

void TSbTabToolbar::SetTabCloseButton(TSbTabCloseButton v) {
  if (tabCloseButton_ == v) return;
  tabCloseButton_ = v;
  view_->InvalidatePositions();
  RightAlignItems();
  InvalidateTabs();
}

void TSbTabToolbar::SetTabMaxSize(int v) {
  if (tabMaxSize_ == v) return;
  tabMaxSize_ = v;
  view_->InvalidatePositions();
  RightAlignItems();
  InvalidateTabs();
}

void TSbTabToolbar::SetTabBackgroundBorders(bool v) {
  if (tabBackgroundBorders_ == v) return;
  tabBackgroundBorders_ = v;
  InvalidateTabs();
}

void TSbTabToolbar::SetTabColor(TColor v) {
  if (tabColor_ == v) return;
  tabColor_ = v;
  if (SkinKind() != skkSkin) {
    Invalidate();
    InvalidateTabs();
  }
}

int TSbTabToolbar::CountTabs(bool visibleOnly) const {
  int n = 0;
  for (int i = 0; i < Items()->CountChildren(); ++i) {
    TTBCustomItem* it = Items()->ChildAt(i);
    if (dynamic_cast<TSbTabItem*>(it) && (!visibleOnly || it->Visible())) ++n;
  }
  return n;
}

TSbTabItemViewer* TSbTabToolbar::NextTabViewer(TTBItemViewer* from, bool forward, bool stopAtOther) const {
  const int count = view_->ViewerCount();
  int i = from ? view_->IndexOfViewer(from) : (forward ? -1 : count);
  if (from && i < 0) return nullptr;
  for (i += forward ? 1 : -1; i >= 0 && i < count; i += forward ? 1 : -1) {
    TTBItemViewer* v = view_->ViewerAt(i);
    if (!v->Item()->Visible()) continue;
    if (IsTabViewer(v)) return static_cast<TSbTabItemViewer*>(v);
    if (stopAtOther) return nullptr;
  }
  return nullptr;
}

void TSbTabToolbar::RightAlignItems() {
  if (tabAutofit_)
    AutofitTabs();
  else
    ArrangeTabs();
}

bool TSbTabToolbar::IsCachedHidden(TTBCustomItem* item) const {
  return item && !item->Visible() && hiddenItems_->IndexOf(item) >= 0;
}

void TSbTabToolbar::ForgetHidden(TTBCustomItem* item) {
  for (int i = hiddenItems_->Count() - 1; i >= 0; --i)
    if (hiddenItems_->Items(i)->Item == item) hiddenItems_->Delete(i);
}

void TSbTabToolbar::HideIntoCache(TTBCustomItem* item) {
  const int w = ItemExtent(item);
  ForgetHidden(item);
  hiddenItems_->Items(hiddenItems_->Add(item))->Width = w;
  item->SetVisible(false);
}

void TSbTabToolbar::ShowFromCache(TTBCustomItem* item) {
  ForgetHidden(item);
  item->SetVisible(true);
}

int TSbTabToolbar::ItemExtent(TTBCustomItem* item) {
  TTBItemViewer* v = view_->Find(item);
  if (!v) return 0;
  if (item->Visible() && v->Placed) return v->Bounds.right - v->Bounds.left;
  const int cached = hiddenItems_->IndexOf(item);
  if (cached >= 0 && hiddenItems_->Items(cached)->Width > 0) return hiddenItems_->Items(cached)->Width;
  // Not shown yet (a tab read back as hidden): measured as it would be.
  HDC dc = GetDC(nullptr);
  TCanvas c;
  c.SetHandle(dc);
  auto release = ScopeExit([&] {
    c.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
  });
  c.Font()->Assign(Font());
  int w = 0, h = 0;
  MeasureAnyViewer(v, &c, true, w, h);
  if (IsTabViewer(v)) static_cast<TSbTabItemViewer*>(v)->LimitSize(w);
  return w;
}

int TSbTabToolbar::SpacerIndex() const {
  for (int i = 0; i < Items()->CountChildren(); ++i) {
    TTBCustomItem* it = Items()->ChildAt(i);
    if (it->Visible() && dynamic_cast<TSbRightAlignSpacerItem*>(it)) return i;
  }
  return Items()->CountChildren();
}

int TSbTabToolbar::FirstVisibleTab(int before) const {
  for (int i = 0; i < before; ++i)
    if (Items()->ChildAt(i)->Visible() && dynamic_cast<TSbTabItem*>(Items()->ChildAt(i))) return i;
  return -1;
}

int TSbTabToolbar::LastVisibleTab(int before) const {
  for (int i = before - 1; i >= 0; --i)
    if (Items()->ChildAt(i)->Visible() && dynamic_cast<TSbTabItem*>(Items()->ChildAt(i))) return i;
  return -1;
}

int TSbTabToolbar::TabRoom() {
  view_->ValidatePositions();
  int lead = -1, after = 0;
  bool pastSpacer = false;
  for (int i = 0; i < view_->ViewerCount(); ++i) {
    TTBItemViewer* v = view_->ViewerAt(i);
    if (!v->Item()->Visible() || !v->Placed) continue;
    if (lead < 0) lead = v->Bounds.left;
    if (dynamic_cast<TSbRightAlignSpacerItem*>(v->Item()))
      pastSpacer = true;
    else if (pastSpacer)
      after += v->Bounds.right - v->Bounds.left;
  }
  return ClientWidth() - 2 - std::max(lead, 0) - after;
}

int TSbTabToolbar::TabsLength() {
  view_->ValidatePositions();
  const int spacer = SpacerIndex();
  int used = 0;
  for (int i = 0; i < spacer; ++i)
    if (Items()->ChildAt(i)->Visible()) used += ItemExtent(Items()->ChildAt(i));
  return used;
}

// Tabs that do not fit are hidden into the cache, from the end away from
// the active tab, so the tabs shown stay one run around it; cached tabs
// come back, in their order, once there is room.
void TSbTabToolbar::ArrangeTabs() {
  if (arranging_ || !tabSet_ || IsDestroying() || tabSet_->IsLoading() || ClientWidth() <= 0 ||
      Items()->CountChildren() == 0 || SbView()->IsUpdating())
    return;
  arranging_ = true;
  auto done = ScopeExit([&] { arranging_ = false; });
  const int room = TabRoom();
  int used = TabsLength();
  const int spacer = SpacerIndex();
  int shown = 0;
  for (int i = 0; i < spacer; ++i)
    if (Items()->ChildAt(i)->Visible() && dynamic_cast<TSbTabItem*>(Items()->ChildAt(i))) ++shown;
  SbView()->BeginUpdate();
  {
    auto end = ScopeExit([&] { SbView()->EndUpdate(); });
    const int first = std::max(FirstVisibleTab(spacer), 0);
    bool full = false;
    auto reshow = [&](int i) {
      TTBCustomItem* it = Items()->ChildAt(i);
      if (full || !IsCachedHidden(it)) return;
      const int w = ItemExtent(it);
      if (shown > 0 && used + w > room) {
        full = true;
        return;
      }
      ShowFromCache(it);
      used += w;
      ++shown;
    };
    for (int i = first - 1; i >= 0; --i) reshow(i);
    for (int i = first + 1; i < spacer; ++i) reshow(i);
    TSbTabItem* active = ActiveTab();
    const int activeIndex = active ? Items()->IndexOfChild(active) : -1;
    while (used > room && shown > 1) {
      // The last tab after the active one, else the first before it.
      int pick = LastVisibleTab(spacer);
      if (pick <= activeIndex) {
        pick = FirstVisibleTab(spacer);
        if (pick == activeIndex) break;
      }
      if (pick < 0) break;
      used -= ItemExtent(Items()->ChildAt(pick));
      HideIntoCache(Items()->ChildAt(pick));
      --shown;
    }
  }
  view_->InvalidatePositions();
  view_->ValidatePositions();
  // A right-align spacer takes what the tabs leave.
  if (spacer < Items()->CountChildren())
    if (auto* s = dynamic_cast<TSbCustomItem*>(Items()->ChildAt(spacer))) {
      const int w = std::max(0, room - TabsLength());
      if (s->CustomWidth() != w) s->SetCustomWidth(w);
    }
}

void TSbTabToolbar::ScrollTabs(bool right) {
  if (Items()->CountChildren() < 2 || tabAutofit_ || !tabSet_ || arranging_) return;
  arranging_ = true;
  auto done = ScopeExit([&] { arranging_ = false; });
  const int room = TabRoom();
  int used = TabsLength();
  const int spacer = SpacerIndex();
  SbView()->BeginUpdate();
  auto end = ScopeExit([&] { SbView()->EndUpdate(); });
  auto show = [&](int i) {
    TTBCustomItem* it = Items()->ChildAt(i);
    const int w = ItemExtent(it);
    // Room first: tabs go from the far end.
    while (used + w >= room) {
      const int edge = right ? FirstVisibleTab(spacer) : LastVisibleTab(spacer);
      if (edge < 0) break;
      used -= ItemExtent(Items()->ChildAt(edge));
      HideIntoCache(Items()->ChildAt(edge));
    }
    ShowFromCache(it);
    used += w;
    // Further cached tabs in the same direction while they fit.
    for (int j = right ? i + 1 : i - 1; j >= 0 && j < spacer; j += right ? 1 : -1) {
      TTBCustomItem* next = Items()->ChildAt(j);
      if (!IsCachedHidden(next)) continue;
      const int nw = ItemExtent(next);
      if (used + nw >= room) break;
      ShowFromCache(next);
      used += nw;
    }
  };
  if (right) {
    for (int i = LastVisibleTab(spacer) + 1; i < spacer; ++i)
      if (IsCachedHidden(Items()->ChildAt(i))) {
        show(i);
        break;
      }
  } else {
    const int first = FirstVisibleTab(spacer);
    for (int i = (first < 0 ? spacer : first) - 1; i >= 0; --i)
      if (IsCachedHidden(Items()->ChildAt(i))) {
        show(i);
        break;
      }
  }
}

void TSbTabToolbar::MakeTabVisible(TSbTabItem* tab) {
  if (!tab || Items()->CountChildren() < 2 || !IsCachedHidden(tab)) return;
  for (int n = 0; n < view_->ViewerCount() && !tab->Visible(); ++n) {
    const int index = Items()->IndexOfChild(tab);
    const int first = FirstVisibleTab(SpacerIndex());
    ScrollTabs(!(first >= 0 && index < first));
  }
}

void TSbTabToolbar::AutofitTabs() {
  if (!tabAutofit_ || autofitting_ || SbView()->IsUpdating() || Items()->CountChildren() == 0) return;
  autofitting_ = true;
  auto done = ScopeExit([&] { autofitting_ = false; });
  // Every tab shares the row: none stays hidden for room.
  while (hiddenItems_->Count() > 0) {
    TTBCustomItem* it = hiddenItems_->Items(0)->Item;
    hiddenItems_->Delete(0);
    if (it && !it->IsDestroying()) it->SetVisible(true);
  }
  view_->ValidatePositions();
  int n = 0, others = 0, spacers = 0;
  // The row begins a little in from the dock's left edge (the first tab's
  // lead): the spacer gives that up too, or the items after it end past the
  // right edge.
  int lead = -1;
  for (int i = 0; i < view_->ViewerCount(); ++i) {
    TTBItemViewer* v = view_->ViewerAt(i);
    if (!v->Item()->Visible()) continue;
    if (lead < 0 && v->Placed) lead = std::max(0, static_cast<int>(v->Bounds.left));
    if (IsTabViewer(v))
      ++n;
    else if (dynamic_cast<TSbRightAlignSpacerItem*>(v->Item()))
      spacers += 20;
    else
      others += v->Bounds.right - v->Bounds.left;
  }
  const int dockWidth = Width();
  const int w = n > 0 ? std::min((dockWidth - others - spacers - 4) / n, tabAutofitMaxSize_) : 0;
  SbView()->BeginUpdate();
  {
    auto end = ScopeExit([&] { SbView()->EndUpdate(); });
    for (int i = 0; i < Items()->CountChildren(); ++i) {
      TTBCustomItem* it = Items()->ChildAt(i);
      if (!it->Visible()) continue;
      if (auto* tab = dynamic_cast<TSbTabItem*>(it))
        tab->SetCustomWidth(std::max(0, w));
      else if (auto* spacer = dynamic_cast<TSbRightAlignSpacerItem*>(it))
        spacer->SetCustomWidth(std::max(0, dockWidth - std::max(lead, 0) - others - n * w - GetRightAlignMargin()));
    }
  }
  view_->InvalidatePositions();
  view_->ValidatePositions();
}

bool TSbTabToolbar::ReorderActiveTab(int target) {
  if (!tabSet_) return false;
  const int from = tabSet_->ActiveTabIndex();
  TSbTabItem* tab = ActiveTab();
  if (!tab || target == from || target < 0 || target >= Items()->CountChildren()) return false;
  // Tabs stay left of a right-align spacer.
  for (int i = 0; i <= target; ++i)
    if (dynamic_cast<TSbRightAlignSpacerItem*>(Items()->ChildAt(i))) return false;
  if (!tabSet_->CanActiveTabReorder(from, target)) return false;
  BeginNotificationLock();
  SbView()->BeginUpdate();
  {
    auto end = ScopeExit([&] {
      SbView()->EndUpdate();
      EndNotificationLock();
    });
    Items()->MoveChild(from, target);
    tabSet_->activeTabIndex_ = target;
    tabSet_->DoActiveTabReorder(target);
  }
  InvalidateTabs();
  // The pane's edge opens under the tab's new place.
  tabSet_->InvalidateBackground(true);
  return true;
}

void TSbTabToolbar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  tabDragPending_ = false;
  TTBItemViewer* v = view_->ViewerAtPoint(POINT{x, y});
  if (button != mbLeft || (ComponentState() & csDesigning) || !IsTabViewer(v) || !v->Item()->Enabled() ||
      !v->Item()->Visible()) {
    TSbToolbar::MouseDown(button, shift, x, y);
    return;
  }
  auto* tv = static_cast<TSbTabItemViewer*>(v);
  tv->UpdateCloseButtonState(POINT{x, y});
  if (tv->CloseButtonShown() && tv->CloseButtonState == 2) return;  // the release closes the tab
  if (!v->Item()->Checked()) {
    // The tab's and the tab set's handlers may free this row.
    const TFreedWatch self{this};
    v->Item()->PerformClick();
    if (self.Freed()) return;
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
  } else if (tabDragReorder_ && !IsCustomizing()) {
    // The drag starts once the pointer has moved two pixels.
    tabDragPending_ = true;
    BeginDrag(false, 2);
    tabDragPending_ = false;
  }
}

void TSbTabToolbar::DoStartDrag(TDragObject*& dragObject) {
  if (tabDragPending_ && ActiveTab()) {
    dragObject = new TSbTabItemDragObject(this, ActiveTab());
    TTBCustomToolbar::DoStartDrag(dragObject);
    return;
  }
  TSbToolbar::DoStartDrag(dragObject);
}

void TSbTabToolbar::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  TSbToolbar::DragOver(source, x, y, state, accept);
  auto* drag = dynamic_cast<TSbTabItemDragObject*>(source);
  accept = drag && drag->SourceToolbar() == this;
  if (!accept || state == dsDragLeave) return;
  // The tab moves while it is dragged, to the place the pointer marks:
  // before the tab under it, or after it past its middle.
  TSbTabItem* active = ActiveTab();
  TTBItemViewer* v = view_->ViewerAtPoint(POINT{x, y});
  if (!active || !v || v->Item() == active || drag->DraggedItem() != active) return;
  const int from = Items()->IndexOfChild(active);
  int target = Items()->IndexOfChild(v->Item());
  if (x >= (v->Bounds.left + v->Bounds.right) / 2) ++target;
  // Taken out first, the tab lands one place earlier when it moves on.
  if (target > from) --target;
  if (target == from || target < 0 || target >= Items()->CountChildren()) return;
  ReorderActiveTab(target);
}

void TSbTabToolbar::MouseMove(TShiftState shift, int x, int y) {
  // The caller's handlers may free this control: nothing of it is read then.
  const TFreedWatch self{this};
  TSbToolbar::MouseMove(shift, x, y);
  if (self.Freed()) return;
  for (int i = 0; i < view_->ViewerCount(); ++i)
    if (IsTabViewer(view_->ViewerAt(i)))
      static_cast<TSbTabItemViewer*>(view_->ViewerAt(i))->HandleToolbarMouseMove(shift, POINT{x, y});
}

void TSbTabToolbar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TTBItemViewer* v = view_->ViewerAtPoint(POINT{x, y});
  if (IsTabViewer(v) && !(ComponentState() & csDesigning)) {
    auto* tab = static_cast<TSbTabItem*>(v->Item());
    auto* tv = static_cast<TSbTabItemViewer*>(v);
    if (button == mbMiddle && tabCloseMiddleClick_) {
      tab->CloseTab();
      return;
    }
    if (button == mbLeft && tv->CloseButtonShown() && tv->CloseButtonState == 2 && tab->Enabled() &&
        tab->Visible()) {
      tab->CloseTab();
      return;
    }
  }
  TSbToolbar::MouseUp(button, shift, x, y);
}

// ---- Tab sheet -------------------------------------------------------------

TSbTabSheet::TSbTabSheet(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ |= csAcceptsControls;
  SetAlign(alClient);
  SetColor(clBtnFace);
  SetParentColor(false);
  SetVisible(false);
}

TSbTabSheet::~TSbTabSheet() {
  SetFocusedControl(nullptr);
  if (tabControl_ && !tabControl_->IsDestroying()) tabControl_->SheetDestroyed(this);
}

TComponent* TSbTabSheet::GetParentComponent() const {
  if (tabControl_) return tabControl_;
  // Only a tab control writes the sheets on it; a sheet anywhere else names
  // no parent, so that the form writes it with its other components.
  return dynamic_cast<TSbCustomTabControl*>(Parent());
}

void TSbTabSheet::SetParentComponent(TComponent* value) {
  if (auto* w = dynamic_cast<TWinControl*>(value)) SetParent(w);
}

void TSbTabSheet::DefineProperties(TFiler* filer) {
  TCustomControl::DefineProperties(filer);
  filer->DefineProperty(
      "TabItem",
      [this](TReader* r) {
        tabItemName_ = r->ReadString();
        // The tab is read before its sheet: link it while the tab control
        // still loads, so it shows the right sheet once loaded.
        LinkTabItem();
      },
      [this](TWriter* w) { w->WriteWideString(AnsiToWide(item_ ? item_->Name() : tabItemName_)); }, true);
}

bool TSbTabSheet::LinkTabItem() {
  if (item_ || tabItemName_.empty() || !Owner()) return false;
  auto* tc = dynamic_cast<TSbCustomTabControl*>(Parent());
  auto* tab = dynamic_cast<TSbTabItem*>(Owner()->FindComponent(tabItemName_));
  if (!tc || !tab || tc->GetPage(tab)) return false;
  // A tab keeps one sheet: a second sheet naming it (on another tab
  // control) stays without a tab, so that freeing the tab or either sheet
  // frees nothing twice.
  if (auto* other = dynamic_cast<TSbTabSheet*>(tab->Control()); other && other != this && other->item_ == tab)
    return false;
  tc->LinkSheet(this, tab);
  return true;
}

void TSbTabSheet::Loaded() {
  TCustomControl::Loaded();
  if (LinkTabItem()) tabControl_->UpdateSheets();
}

void TSbTabSheet::SetFocusedControl(TWinControl* c) {
  if (focusedControl_ == c) return;
  if (focusedControl_) focusedControl_->RemoveFreeNotification(this);
  focusedControl_ = c;
  if (focusedControl_) focusedControl_->FreeNotification(this);
}

void TSbTabSheet::Notification(TComponent* c, TOperation op) {
  TCustomControl::Notification(c, op);
  if (op == opRemove && c == focusedControl_) focusedControl_ = nullptr;
  // The tab freed while the sheet stays: the tab's own row frees only the
  // sheets of its own tab control, and a sheet read for a tab of another
  // row would keep the freed tab (and free it again with itself). It stays
  // on its tab control without a tab.
  if (op == opRemove && item_ && c == item_) {
    TSbCustomTabControl* tc = tabControl_;
    item_ = nullptr;
    tabControl_ = nullptr;
    if (tc) {
      auto it = std::find(tc->pages_.begin(), tc->pages_.end(), this);
      if (it != tc->pages_.end()) tc->pages_.erase(it);
      if (!tc->IsDestroying() && !tc->TearingDown()) tc->UpdateSheets();
    }
  }
}

void TSbTabSheet::VisibleChanging() {
  TCustomControl::VisibleChanging();
  // About to hide: remember where the focus was on the sheet.
  if ((ComponentState() & csDesigning) || !Visible() || TearingDown()) return;
  TWinControl* focused = nullptr;
  if (GetFocusedChild(this, focused) && focused) SetFocusedControl(focused);
}

void TSbTabSheet::CMVisibleChanged(TMessage& m) {
  TCustomControl::CMVisibleChanged(m);
  if (m.WParam == 0 || (ComponentState() & csDesigning) || TearingDown() || !Showing()) return;
  // Only a focus on the tab control (or left on the sheet hidden before)
  // moves in; a focus elsewhere, or in another program, stays put.
  HWND now = GetFocus();
  const bool ours = now && tabControl_ && tabControl_->HandleAllocated() &&
                    (now == tabControl_->Handle() || IsChild(tabControl_->Handle(), now));
  if (!ours) return;
  TWinControl* focused = focusedControl_;
  SetFocusedControl(nullptr);
  if (focused && CanFocusControl(focused))
    focused->SetFocus();
  else if (!focused || !focused->Focused())
    SelectFirstChild(this);
}

void TSbTabSheet::WMWindowPosChanged(TMessage& m) {
  TCustomControl::WMWindowPosChanged(m);
  // The pane is drawn to the sheet's size: all of it and what lies on it
  // repaint.
  InvalidateControlBackground(this, true, true);
}

WideString TSbTabSheet::GetText() { return item_ ? item_->WideCaption() : WideString(); }

void TSbTabSheet::SetTextValue(const WideString& v) {
  if (!item_) return;
  item_->SetCaption(v);
  TCustomControl::SetTextValue(v);
}

int TSbTabSheet::ImageIndex() const { return item_ ? item_->ImageIndex() : -1; }

void TSbTabSheet::SetImageIndex(int v) {
  if (item_) item_->SetImageIndex(v);
}

bool TSbTabSheet::TabVisible() const {
  if (!item_) return false;
  // A tab the row hid for room is still meant to be shown.
  TSbTabToolbar* row = item_->TabToolbar();
  return item_->Visible() || (row && row->IsCachedHidden(item_));
}

void TSbTabSheet::SetTabVisible(bool v) {
  if (!item_) return;
  // Hidden or shown on purpose: no longer the row's to bring back.
  if (TSbTabToolbar* row = item_->TabToolbar()) row->ForgetHidden(item_);
  item_->SetVisible(v);
}

void TSbTabSheet::SetBounds(int left, int top, int width, int height) {
  // Filling its tab control's pane, the sheet leaves out the pane's edge
  // next to the row: that strip, where the active tab runs on into the
  // pane, is the tab control's to paint, so nothing the sheet holds covers
  // it.
  if (tabControl_ && tabControl_->aligningSheets_ && Parent() == tabControl_ && Align() == alClient) {
    const int edge = std::min(height, TSbCustomTabSet::PaneEdge);
    if (tabControl_->TabPosition() == ttpTop) top += edge;
    height -= edge;
  }
  TCustomControl::SetBounds(left, top, width, height);
}

void TSbTabSheet::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  if (ComponentState() & csDesigning) return;
  params.Style |= WS_CLIPCHILDREN;
  params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TSbTabSheet::Paint() {
  if (tabControl_) {
    // The sheet lies on the tab set's pane: it shows its part of it.
    RECT p = tabControl_->PaneRect();
    OffsetRect(&p, -Left(), -Top());
    tabControl_->DrawPane(Canvas(), p);
    return;
  }
  Canvas()->Brush()->SetColor(Color());
  RECT r = ClientRect();
  Canvas()->FillRect(r);
}

void TSbTabSheet::AdjustClientRect(RECT& rect) {
  TCustomControl::AdjustClientRect(rect);
  if (!tabControl_) return;
  // The pane's edge toward the row lies outside the sheet (the tab control
  // keeps it free), so the children start right at the sheet's edge there.
  const int a = GetSkinManager()->GetSkinKind() == skkThemes ? 4 : 2;
  rect.left += 2;
  rect.right -= a;
  if (tabControl_->TabPosition() == ttpTop)
    rect.bottom -= a;
  else
    rect.top += a;
}

namespace {

// The pane as PaintTabBackground shows it, at the top of a w x h picture.
void DrawTabBackground(TCanvas* c, int w, int h, TColor color) {
  RECT all{0, 0, w, h};
  switch (GetSkinManager()->GetSkinKind()) {
    case skkNone: {
      c->Brush()->SetColor(color);
      c->FillRect(all);
      RECT f = all;
      Frame3D(c, f, clWindow, clWindowFrame, 1);
      Frame3D(c, f, color, clBtnShadow, 1);
      break;
    }
    case skkSkin:
      c->Brush()->SetColor(clWhite);
      c->FillRect(all);
      CurrentSkin()->PaintComponentBackground(c, all, skncTabBackground, sknsNormal, true, true);
      break;
    default: {
      c->Brush()->SetColor(color);
      c->FillRect(all);
      TSbThemedElement pane;
      pane.ClassName = L"tab";
      pane.Part = 9;  // the tab pane
      PaintThemedElement(c, all, pane);
      break;
    }
  }
}

// A pane below its row is the one above, upside down.
void BlitTabBackground(TCanvas* canvas, const RECT& r, TCanvas* from, bool bottom) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC dc = canvas->Handle();
  if (bottom)
    StretchBlt(dc, r.left, r.bottom - 1, w, -h, from->Handle(), 0, 0, w, h, SRCCOPY);
  else
    BitBlt(dc, r.left, r.top, w, h, from->Handle(), 0, 0, SRCCOPY);
}

}  // namespace

void PaintTabBackground(TCanvas* canvas, const RECT& r, TColor color, bool bottom) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  TBitmap bmp;
  bmp.SetSize(w, h);
  DrawTabBackground(bmp.Canvas(), w, h, color);
  BlitTabBackground(canvas, r, bmp.Canvas(), bottom);
}

TSbTabPaneCache::TSbTabPaneCache() = default;

TSbTabPaneCache::~TSbTabPaneCache() { delete bitmap_; }

void TSbTabPaneCache::Clear() {
  delete bitmap_;
  bitmap_ = nullptr;
}

void TSbTabPaneCache::Paint(TCanvas* canvas, const RECT& r, TColor color, bool bottom) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  // The system colours the classic frame and a system-colour pane are
  // drawn in belong to the key: a change of them draws the pane again.
  TKey key;
  key.Width = w;
  key.Height = h;
  key.Colors[0] = ColorToRGB(color);
  key.Colors[1] = GetSysColor(COLOR_WINDOW);
  key.Colors[2] = GetSysColor(COLOR_WINDOWFRAME);
  key.Colors[3] = GetSysColor(COLOR_BTNSHADOW);
  key.Kind = GetSkinManager()->GetSkinKind();
  key.Generation = GetSkinManager()->SkinGeneration();
  if (!bitmap_ || !(key == key_)) {
    if (!bitmap_) bitmap_ = new TBitmap;
    bitmap_->SetSize(w, h);
    DrawTabBackground(bitmap_->Canvas(), w, h, color);
    key_ = key;
  }
  BlitTabBackground(canvas, r, bitmap_->Canvas(), bottom);
}

// ---- Tab set ---------------------------------------------------------------

TSbCustomTabSet::TSbCustomTabSet(TComponent* owner) : TSbCompoundItemsControl(owner) {
  SetBounds(Left(), Top(), 289, 26);
  SetColor(clBtnFace);
  SetParentColor(false);
  controlStyle_ |= csAcceptsControls | csOpaque;
}

TSbCustomTabSet::~TSbCustomTabSet() {
  Destroying();
  if (HasToolbar()) Items()->RemoveChangeNotification(TItemChangeCallback(this, &TSbCustomTabSet::ItemNotification));
}

void TSbCustomTabSet::DeclareProperties(TPropTable& t) {
  TSbCompoundItemsControl::DeclareProperties(t);
  t.Int("ActiveTabIndex", &TSbCustomTabSet::ActiveTabIndex, &TSbCustomTabSet::SetActiveTabIndex, -1);
  t.Component("Images", &TSbCompoundItemsControl::Images, &TSbCustomTabSet::SetImages);
  t.Bool("TabAutofit", &TSbCustomTabSet::TabAutofit, &TSbCustomTabSet::SetTabAutofit, false);
  t.Int("TabAutofitMaxSize", &TSbCustomTabSet::TabAutofitMaxSize, &TSbCustomTabSet::SetTabAutofitMaxSize, 200);
  t.Int("TabBackgroundColor", &TSbCustomTabSet::TabBackgroundColor, &TSbCustomTabSet::SetTabBackgroundColor,
        clNone);
  t.Bool("TabBackgroundBorders", &TSbCustomTabSet::TabBackgroundBorders, &TSbCustomTabSet::SetTabBackgroundBorders,
         false);
  t.Enum("TabCloseButton", &TSbCustomTabSet::TabCloseButton, &TSbCustomTabSet::SetTabCloseButton, tcbNone,
         {"tcbNone", "tcbActive", "tcbAll"});
  t.Int("TabCloseButtonImageIndex", &TSbCustomTabSet::TabCloseButtonImageIndex,
        &TSbCustomTabSet::SetTabCloseButtonImageIndex, -1);
  t.Bool("TabCloseMiddleClick", &TSbCustomTabSet::TabCloseMiddleClick, &TSbCustomTabSet::SetTabCloseMiddleClick,
         false);
  t.Bool("TabDragReorder", &TSbCustomTabSet::TabDragReorder, &TSbCustomTabSet::SetTabDragReorder, false);
  t.Int("TabMaxSize", &TSbCustomTabSet::TabMaxSize, &TSbCustomTabSet::SetTabMaxSize, -1);
  t.Enum("TabPosition", &TSbCustomTabSet::TabPosition, &TSbCustomTabSet::SetTabPosition, ttpTop,
         {"ttpTop", "ttpBottom"});
  t.Bool("TabVisible", &TSbCustomTabSet::TabVisible, &TSbCustomTabSet::SetTabVisible, true);
}

void TSbCustomTabSet::DefineProperties(TFiler* filer) {
  TSbCompoundItemsControl::DefineProperties(filer);
  TSbItemCacheCollection* hidden = TabToolbar()->HiddenItems();
  filer->DefineProperty(
      "HiddenItems", [hidden](TReader* r) { r->ReadCollection(hidden); },
      [hidden](TWriter* w) { w->WriteCollection(hidden); }, hidden->Count() > 0);
}

void TSbCustomTabSet::GetChildren(const TGetChildProc& proc, TComponent* root) { Items()->GetChildren(proc, root); }

TSbToolbar* TSbCustomTabSet::CreateToolbar() {
  auto* t = new TSbTabToolbar(nullptr);
  t->SetTabSet(this);
  t->SetTabColor(Color());
  // Made on first use; from here on the row's changes come to the tab set.
  t->Items()->AddChangeNotification(TItemChangeCallback(this, &TSbCustomTabSet::ItemNotification));
  return t;
}

bool TSbCustomTabSet::TabVisible() const { return Toolbar()->Visible(); }
void TSbCustomTabSet::SetTabVisible(bool v) { Toolbar()->SetVisible(v); }

void TSbCustomTabSet::SetTabPosition(TSbTabPosition v) {
  if (tabPosition_ == v) return;
  tabPosition_ = v;
  TabToolbar()->SetTabPosition(v);
  Toolbar()->SetAlign(v == ttpTop ? alTop : alBottom);
  Invalidate();
}

bool TSbCustomTabSet::CanActiveTabChange(int tabIndex, int newTabIndex) {
  bool allow = true;
  if (!IsLoading() && !TearingDown() && newTabIndex >= 0 && newTabIndex < Items()->CountChildren() &&
      !Items()->ChildAt(newTabIndex)->Checked() && OnActiveTabChanging)
    OnActiveTabChanging(this, tabIndex, newTabIndex, allow);
  return allow;
}

void TSbCustomTabSet::DoActiveTabChange(int tabIndex) {
  if (!IsLoading() && !TearingDown() && OnActiveTabChange) OnActiveTabChange(this, tabIndex);
}

bool TSbCustomTabSet::CanActiveTabReorder(int tabIndex, int newTabIndex) {
  bool allow = true;
  if (!TearingDown() && OnActiveTabReordering) OnActiveTabReordering(this, tabIndex, newTabIndex, allow);
  return allow;
}

void TSbCustomTabSet::DoActiveTabReorder(int newTabIndex) {
  if (!TearingDown() && OnActiveTabReorder) OnActiveTabReorder(this, newTabIndex);
}

void TSbCustomTabSet::SetActiveTabIndex(int v) {
  if (IsLoading()) {
    // Applied once the whole form is read.
    pendingActiveTabIndex_ = v;
    return;
  }
  TTBCustomItem* root = Items();
  if (v < 0 || v >= root->CountChildren() || root->ChildAt(v)->IsDestroying()) v = -1;
  if (v >= 0 && !dynamic_cast<TSbTabItem*>(root->ChildAt(v))) return;  // not a tab: nothing changes
  if (v == activeTabIndex_ && (v < 0 || root->ChildAt(v)->Checked())) return;
  // The caller's handlers (of the change asked and the change made) may
  // free this tab set, its parent or its form.
  const TFreedWatch self{this};
  const bool allowed = CanActiveTabChange(activeTabIndex_, v);
  if (self.Freed()) return;
  if (!allowed) {
    // Refused: a tab checked by a click goes back.
    bool old = guard_;
    guard_ = true;
    if (v >= 0 && v != activeTabIndex_) root->ChildAt(v)->SetChecked(false);
    guard_ = old;
    return;
  }
  bool old = guard_;
  guard_ = true;
  activeTabIndex_ = v;
  for (int i = 0; i < root->CountChildren(); ++i)
    if (dynamic_cast<TSbTabItem*>(root->ChildAt(i))) root->ChildAt(i)->SetChecked(i == v);
  guard_ = old;
  if (v >= 0) TabToolbar()->MakeTabVisible(static_cast<TSbTabItem*>(root->ChildAt(v)));
  DoActiveTabChange(v);
  if (self.Freed()) return;
  if (HasToolbar() && !TabToolbar()->SbView()->IsUpdating()) {
    Toolbar()->View()->InvalidatePositions();
    TabToolbar()->InvalidateTabs();
  }
  Invalidate();
}

void TSbCustomTabSet::Loaded() {
  const int pending = pendingActiveTabIndex_;
  pendingActiveTabIndex_ = -1;
  // Still loading: the streamed index fires no change event.
  bool old = guard_;
  guard_ = true;
  activeTabIndex_ = -1;
  if (pending >= 0 && pending < Items()->CountChildren() && dynamic_cast<TSbTabItem*>(Items()->ChildAt(pending))) {
    activeTabIndex_ = pending;
    for (int i = 0; i < Items()->CountChildren(); ++i)
      if (dynamic_cast<TSbTabItem*>(Items()->ChildAt(i))) Items()->ChildAt(i)->SetChecked(i == pending);
  } else {
    for (int i = 0; i < Items()->CountChildren(); ++i)
      if (Items()->ChildAt(i)->Checked() && dynamic_cast<TSbTabItem*>(Items()->ChildAt(i))) activeTabIndex_ = i;
  }
  guard_ = old;
  DoActiveTabChange(activeTabIndex_);
  TSbCompoundItemsControl::Loaded();
  // The hidden tabs were read by name: link those found; one shown by now
  // needs no place in the cache, one not found waits for its item.
  TSbItemCacheCollection* hidden = TabToolbar()->HiddenItems();
  for (int i = hidden->Count() - 1; i >= 0; --i) {
    TSbItemCache* e = hidden->Items(i);
    if (e->Item) continue;
    const AnsiString name = e->Name();
    if (name.empty()) {
      hidden->Delete(i);
      continue;
    }
    auto* item = Owner() ? dynamic_cast<TTBCustomItem*>(Owner()->FindComponent(name)) : nullptr;
    if (!item) continue;
    e->Item = item;
    if (item->Visible()) hidden->Delete(i);
  }
  if (TabAutofit()) TabToolbar()->AutofitTabs();
}

void TSbCustomTabSet::ItemNotification(TTBCustomItem*, bool relayed, TTBItemChangedAction action, int index,
                                       TTBCustomItem* item) {
  if (relayed || IsDestroying()) return;
  // The row moves a dragged tab with notifications off.
  if (TabToolbar()->NotificationLocked()) return;
  TTBCustomItem* root = Items();
  // A change of the active tab reaches the caller's handlers, which may
  // free this tab set, its parent or its form.
  const TFreedWatch self{this};
  switch (action) {
    case tbicInserted: {
      if (index <= activeTabIndex_) {
        bool old = guard_;
        guard_ = true;
        ++activeTabIndex_;
        guard_ = old;
      }
      if (auto* tab = dynamic_cast<TSbTabItem*>(item)) {
        TabInserted(tab);
        // The first tab of the row becomes active.
        if (!IsLoading() && root->CountChildren() == 1) {
          SetActiveTabIndex(0);
        } else if (!IsLoading() && index > 0 && TabToolbar()->IsCachedHidden(root->ChildAt(index - 1)) &&
                   TabToolbar()->View()->Find(tab)) {
          // A tab added among tabs hidden for room joins them.
          TabToolbar()->SbView()->BeginUpdate();
          auto end = ScopeExit([&] { TabToolbar()->SbView()->EndUpdate(); });
          TabToolbar()->HideIntoCache(tab);
        }
      }
      break;
    }
    case tbicDeleting: {
      TabToolbar()->ForgetHidden(item);
      bool old = guard_;
      guard_ = true;
      if (index < activeTabIndex_) {
        --activeTabIndex_;
      } else if (index == activeTabIndex_) {
        activeTabIndex_ = -1;
        int next = index > 0 ? index - 1 : (root->CountChildren() > 1 ? 1 : -1);
        if (next >= 0 && next < index && dynamic_cast<TSbTabItem*>(root->ChildAt(next))) {
          // The tab before keeps its index: it takes over at once.
          guard_ = old;
          SetActiveTabIndex(next);
          if (self.Freed()) return;
          guard_ = true;
        } else if (next >= 0 && dynamic_cast<TSbTabItem*>(root->ChildAt(next))) {
          // The tab after moves down one place once the leaving one is
          // gone: it is checked now and announced when the delete is done,
          // with the index it has then.
          root->ChildAt(next)->SetChecked(true);
          activeTabIndex_ = next - 1;
          if (HandleAllocated())
            PostMessageA(Handle(), ReactivateTabMessage, 0, 0);
          else
            DoActiveTabChange(activeTabIndex_);
        } else {
          DoActiveTabChange(-1);
        }
        if (self.Freed()) return;
      }
      guard_ = old;
      // The sheet goes at once: the tab may be freed before an update of
      // the row ends. A tab the row moves comes with notifications off.
      if (auto* tab = dynamic_cast<TSbTabItem*>(item)) TabDeleted(tab);
      break;
    }
    case tbicInvalidate:
    case tbicInvalidateAndResize: {
      if (guard_ || !item) break;
      int i = root->IndexOfChild(item);
      if (i >= 0 && i != activeTabIndex_ && item->Checked() && item->Enabled() && dynamic_cast<TSbTabItem*>(item))
        SetActiveTabIndex(i);
      break;
    }
    default:
      break;
  }
  if (self.Freed()) return;
  // Tabs came, went or changed size: the pane's opening under the active
  // tab may have moved.
  if (action == tbicInserted || action == tbicDeleting || action == tbicInvalidateAndResize)
    InvalidateBackground(true);
  else
    Invalidate();
}

TSbTabToolbar* TSbCustomTabSet::TabToolbar() const { return static_cast<TSbTabToolbar*>(Toolbar()); }

void TSbCustomTabSet::SetImages(TCustomImageList* v) {
  TSbCompoundItemsControl::SetImages(v);
  Items()->SetSubMenuImages(v);
}
bool TSbCustomTabSet::TabAutofit() const { return TabToolbar()->TabAutofit(); }
void TSbCustomTabSet::SetTabAutofit(bool v) { TabToolbar()->SetTabAutofit(v); }
int TSbCustomTabSet::TabAutofitMaxSize() const { return TabToolbar()->TabAutofitMaxSize(); }
void TSbCustomTabSet::SetTabAutofitMaxSize(int v) { TabToolbar()->SetTabAutofitMaxSize(v); }
TSbTabCloseButton TSbCustomTabSet::TabCloseButton() const { return TabToolbar()->TabCloseButton(); }
void TSbCustomTabSet::SetTabCloseButton(TSbTabCloseButton v) { TabToolbar()->SetTabCloseButton(v); }
int TSbCustomTabSet::TabCloseButtonImageIndex() const { return TabToolbar()->TabCloseButtonImageIndex(); }
void TSbCustomTabSet::SetTabCloseButtonImageIndex(int v) { TabToolbar()->SetTabCloseButtonImageIndex(v); }
bool TSbCustomTabSet::TabCloseMiddleClick() const { return TabToolbar()->TabCloseMiddleClick(); }
void TSbCustomTabSet::SetTabCloseMiddleClick(bool v) { TabToolbar()->SetTabCloseMiddleClick(v); }
bool TSbCustomTabSet::TabDragReorder() const { return TabToolbar()->TabDragReorder(); }
void TSbCustomTabSet::SetTabDragReorder(bool v) { TabToolbar()->SetTabDragReorder(v); }
int TSbCustomTabSet::TabMaxSize() const { return TabToolbar()->TabMaxSize(); }
void TSbCustomTabSet::SetTabMaxSize(int v) { TabToolbar()->SetTabMaxSize(v); }
bool TSbCustomTabSet::TabBackgroundBorders() const { return TabToolbar()->TabBackgroundBorders(); }
void TSbCustomTabSet::SetTabBackgroundBorders(bool v) { TabToolbar()->SetTabBackgroundBorders(v); }
TColor TSbCustomTabSet::TabBackgroundColor() const { return TabToolbar()->Color(); }
void TSbCustomTabSet::SetTabBackgroundColor(TColor v) { TabToolbar()->SetColor(v); }

RECT TSbCustomTabSet::PaneRect() {
  RECT r = ClientRect();
  if (HasToolbar() && Toolbar()->Visible()) {
    if (tabPosition_ == ttpTop)
      r.top = std::min<LONG>(r.bottom, Toolbar()->Top() + Toolbar()->Height());
    else
      r.bottom = std::max<LONG>(r.top, Toolbar()->Top());
  }
  return r;
}

void TSbCustomTabSet::DrawPane(TCanvas* canvas, const RECT& r) {
  if (IsDestroying() || IsRectEmpty(&r)) return;
  bool def = true;
  // The handler may free the tab set, its parent or its form.
  const TFreedWatch self{this};
  if (OnDrawBackground) OnDrawBackground(this, canvas, r, pstPrePaint, def);
  if (self.Freed()) return;
  if (def) paneCache_.Paint(canvas, r, Color(), tabPosition_ == ttpBottom);
  if (OnDrawBackground) OnDrawBackground(this, canvas, r, pstPostPaint, def);
  if (self.Freed()) return;
  DrawActiveTab(canvas, r);
}

void TSbCustomTabSet::DrawActiveTab(TCanvas* canvas, const RECT& paneAt) {
  activeTabRect_ = RECT{};
  if (!HasToolbar() || !Toolbar()->Visible()) return;
  TSbTabToolbar* row = TabToolbar();
  TSbTabItem* tab = row->ActiveTab();
  if (!tab || !tab->Visible()) return;
  row->View()->ValidatePositions();
  auto* viewer = dynamic_cast<TSbTabItemViewer*>(row->View()->Find(tab));
  if (!viewer || !viewer->Placed) return;
  // The tab in the tab set's client coordinates.
  RECT t = viewer->Bounds;
  POINT origin{row->Left(), row->Top()};
  if (row->HandleAllocated() && HandleAllocated()) {
    origin = POINT{0, 0};
    MapWindowPoints(row->Handle(), Handle(), &origin, 1);
  }
  OffsetRect(&t, origin.x, origin.y);
  activeTabRect_ = t;
  const RECT pane = PaneRect();
  const bool bottom = tabPosition_ == ttpBottom;
  const bool themes = SkinKind() == skkThemes;
  TSbTabItemViewer* prev = row->NextTabViewer(viewer, false, true);
  TSbTabItemViewer* next = row->NextTabViewer(viewer, true, true);
  const bool first = row->NextTabViewer(nullptr, true, true) == viewer;
  // The tab's shape runs on 2 pixels over the pane's edge and 4 beyond,
  // so its own far edge stays out of sight.
  RECT shape = t;
  if (bottom)
    shape.top = pane.bottom - 6;
  else
    shape.bottom = pane.top + 6;
  if (themes) {
    if (prev || first) shape.left -= 2;
    if (next) shape.right += 2;
  }
  // The band where tab and pane meet, over the tab's width less its edges
  // (a themed selected tab is wider than its place).
  RECT band{t.left + 1, bottom ? pane.bottom - PaneEdge : pane.top, t.right - 1,
            bottom ? pane.bottom : pane.top + PaneEdge};
  if (themes) {
    band.left = (prev || first) ? t.left - 1 : t.left + 1;
    band.right = next ? t.right + 1 : t.right - 1;
  }
  const int dx = paneAt.left - pane.left, dy = paneAt.top - pane.top;
  OffsetRect(&shape, dx, dy);
  OffsetRect(&band, dx, dy);
  if (band.right <= band.left) return;
  HDC dc = canvas->Handle();
  const int saved = SaveDC(dc);
  auto restore = ScopeExit([&] { RestoreDC(dc, saved); });
  IntersectClipRect(dc, band.left, band.top, band.right, band.bottom);
  viewer->DrawTab(canvas, shape, first, false, tabPosition_, false, true, true);
}

void TSbCustomTabSet::ReactivateTab(TMessage& m) {
  m.Result = 0;
  if (!HasToolbar() || TearingDown()) return;
  TSbTabItem* active = TabToolbar()->ActiveTab();
  if (!active) return;
  const int index = Items()->IndexOfChild(active);
  if (index < 0) return;
  // Assigned again from nothing: the sheet shows and the events fire with
  // the index the tab has now.
  activeTabIndex_ = -1;
  SetActiveTabIndex(index);
  InvalidateBackground(true);
}

void TSbCustomTabSet::CMColorChanged(TMessage& m) {
  TSbCompoundItemsControl::CMColorChanged(m);
  // The row is made on first use and then takes the colour itself.
  if (HasToolbar()) TabToolbar()->SetTabColor(Color());
  InvalidateBackground(true);
}

void TSbCustomTabSet::BackgroundChanged(TMessage& m) {
  InvalidateBackground(true);
  m.Result = 1;
}

void TSbCustomTabSet::Paint() {
  RECT r = ClientRect();
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(r);
  DrawPane(Canvas(), PaneRect());
}

// ---- Tab control -----------------------------------------------------------

TSbCustomTabControl::TSbCustomTabControl(TComponent* owner) : TSbCustomTabSet(owner) {
  SetBounds(Left(), Top(), 289, 193);
  emptySheet_ = new TSbTabSheet(this);
  emptySheet_->SetControlStyle(emptySheet_->ControlStyle() & ~csAcceptsControls);
  emptySheet_->tabControl_ = this;
  emptySheet_->SetParent(this);
  emptySheet_->SetVisible(true);
  emptySheet_->BringToFront();
}

TSbCustomTabControl::~TSbCustomTabControl() {
  Destroying();
  if (emptySheet_) emptySheet_->tabControl_ = nullptr;
  // Sheets are owned by the form; they stay, unlinked.
  for (TSbTabSheet* s : pages_) {
    s->tabControl_ = nullptr;
    s->item_ = nullptr;
  }
  pages_.clear();
}

void TSbCustomTabControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
  TSbCustomTabSet::GetChildren(proc, root);
  for (TSbTabSheet* s : pages_) proc(s);
  // A sheet on the control without a tab (its tab was not found when it was
  // read, or it was placed in code) is written all the same: it names no
  // tab and reads back as it was.
  for (int i = 0; i < ControlCount(); ++i) {
    auto* s = dynamic_cast<TSbTabSheet*>(Controls(i));
    if (s && s != emptySheet_ && s->Owner() == root && std::find(pages_.begin(), pages_.end(), s) == pages_.end())
      proc(s);
  }
}

TSbTabSheet* TSbCustomTabControl::GetPage(TSbTabItem* item) const {
  for (TSbTabSheet* s : pages_)
    if (s->item_ == item) return s;
  return nullptr;
}

TSbTabItem* TSbCustomTabControl::Add(const WideString& caption) {
  auto* tab = new TSbTabItem(Owner());
  tab->SetCaption(caption);
  Items()->AppendChild(tab);
  return tab;
}

void TSbCustomTabControl::ShowSheet(TSbTabSheet* sheet) {
  if (!sheet || sheet->tabControl_ != this || !sheet->item_) return;
  int i = Items()->IndexOfChild(sheet->item_);
  if (i >= 0) SetActiveTabIndex(i);
}

void TSbCustomTabControl::TabInserted(TSbTabItem* tab) {
  if (IsLoading()) return;
  if (GetPage(tab)) throw Exception("TabSheet Already Exists");
  TComponent* owner = Owner();
  AnsiString name;
  for (int n = 1;; ++n) {
    name = "SbTabSheet" + IntToStr(n);
    if (!owner || !owner->FindComponent(name)) break;
  }
  auto* sheet = new TSbTabSheet(owner);
  sheet->SetName(name);
  LinkSheet(sheet, tab);
  sheet->SetParent(this);
  sheet->SendToBack();
  UpdateSheets();
}

void TSbCustomTabControl::LinkSheet(TSbTabSheet* sheet, TSbTabItem* tab) {
  sheet->tabControl_ = this;
  sheet->item_ = tab;
  tab->SetControl(sheet);
  pages_.push_back(sheet);
}

void TSbCustomTabControl::TabDeleted(TSbTabItem* tab) {
  if (IsDestroying()) return;
  TSbTabSheet* sheet = GetPage(tab);
  if (!sheet) return;
  pages_.erase(std::find(pages_.begin(), pages_.end(), sheet));
  sheet->tabControl_ = nullptr;
  sheet->item_ = nullptr;
  tab->SetControl(nullptr);
  delete sheet;
}

void TSbCustomTabControl::SheetDestroyed(TSbTabSheet* sheet) {
  auto it = std::find(pages_.begin(), pages_.end(), sheet);
  if (it == pages_.end()) return;
  pages_.erase(it);
  TSbTabItem* item = sheet->item_;
  sheet->item_ = nullptr;
  sheet->tabControl_ = nullptr;
  if (item) {
    item->SetControl(nullptr);
    delete item;
  }
}

void TSbCustomTabControl::DoActiveTabChange(int tabIndex) {
  // The sheets' focus moves reach the caller's handlers too.
  const TFreedWatch self{this};
  UpdateSheets();
  if (self.Freed()) return;
  TSbCustomTabSet::DoActiveTabChange(tabIndex);
}

void TSbCustomTabControl::UpdateSheets() {
  TSbTabItem* active = nullptr;
  if (activeTabIndex_ >= 0 && activeTabIndex_ < Items()->CountChildren())
    active = dynamic_cast<TSbTabItem*>(Items()->ChildAt(activeTabIndex_));
  // Hidden first, so a sheet that loses the focus remembers it before the
  // sheet shown takes it.
  TSbTabSheet* shown = nullptr;
  for (TSbTabSheet* s : pages_) {
    if (active && s->item_ == active)
      shown = s;
    else
      s->SetVisible(false);
  }
  if (shown) {
    emptySheet_->SetVisible(false);
    shown->BringToFront();
    shown->SetVisible(true);
  } else {
    emptySheet_->BringToFront();
    emptySheet_->SetVisible(true);
  }
}

void TSbCustomTabControl::AlignControls(TControl* control, RECT& rect) {
  aligningSheets_ = true;
  auto done = ScopeExit([&] { aligningSheets_ = false; });
  TSbCustomTabSet::AlignControls(control, rect);
}

void TSbCustomTabControl::SkinChanged(TMessage& m) {
  TSbCustomTabSet::SkinChanged(m);
  if (!HandleAllocated()) return;
  for (TSbTabSheet* s : pages_) s->Realign();
  if (emptySheet_) emptySheet_->Realign();
}

void TSbCustomTabControl::BackgroundChanged(TMessage& m) {
  TSbCustomTabSet::BackgroundChanged(m);
  for (TSbTabSheet* s : pages_) InvalidateControlBackground(s, true, true);
  m.Result = 1;
}

}  // namespace kelnor
