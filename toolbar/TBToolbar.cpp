#include "toolbar/TBToolbar.h"

#include <algorithm>

#include "framework/base/SysUtils.h"
#include "framework/ui/ImgList.h"
#include "toolbar/TBPopup.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TTBToolbarView, TTBView)
KELNOR_IMPLEMENT_SIMPLE(TTBDock, TCustomControl)
KELNOR_IMPLEMENT_SIMPLE(TTBCustomToolbar, TCustomControl)
KELNOR_IMPLEMENT_SIMPLE(TTBToolbar, TTBCustomToolbar)
KELNOR_IMPLEMENT_SIMPLE(TTBPopupMenu, TPopupMenu)

// ---- Toolbar view ------------------------------------------------------------

TTBToolbarView::TTBToolbarView(TTBCustomToolbar* toolbar)
    : TTBView(nullptr, nullptr, toolbar->Items(), toolbar, true, false, true), toolbar_(toolbar) {}

void TTBToolbarView::CalculatePositions(POINT&) {
  layoutValid_ = true;
  toolbar_->LayOut();
}

// ---- Dock ------------------------------------------------------------------

TTBDock::TTBDock(TComponent* owner) : TCustomControl(owner) {
  SetAlign(alTop);
  SetHeight(9);
  SetColor(clBtnFace);
  SetParentColor(false);
  controlStyle_ |= csAcceptsControls;
}

void TTBDock::SetPosition(TTBDockPosition v) {
  if (position_ == v) return;
  position_ = v;
  static const TAlign aligns[] = {alTop, alBottom, alLeft, alRight};
  SetAlign(aligns[v]);
}

void TTBDock::Paint() {
  Canvas()->Brush()->SetColor(Color());
  RECT r = ClientRect();
  Canvas()->FillRect(r);
}

// ---- Toolbar ---------------------------------------------------------------

TTBCustomToolbar::TTBCustomToolbar(TComponent* owner) : TCustomControl(owner) {
  items_ = new TTBRootItem(nullptr);
  items_->SetTreeOwner(this);
  items_->AddChangeNotification(TItemChangeCallback(this, &TTBCustomToolbar::ItemChanged));
  view_ = new TTBToolbarView(this);
  SetAlign(alTop);
  SetHeight(22);
  SetColor(clBtnFace);
  SetParentColor(false);
}

TTBCustomToolbar::~TTBCustomToolbar() {
  items_->RemoveChangeNotification(TItemChangeCallback(this, &TTBCustomToolbar::ItemChanged));
  delete view_;
  view_ = nullptr;
  delete items_;
  items_ = nullptr;
}

void TTBCustomToolbar::SetImages(TCustomImageList* v) {
  if (images_ == v) return;
  images_ = v;
  InvalidateRow();
}

void TTBCustomToolbar::SetMenuBar(bool v) {
  if (menuBar_ == v) return;
  menuBar_ = v;
  if (v)
    view_->ViewStyle |= vstMenuBar;
  else
    view_->ViewStyle &= static_cast<unsigned char>(~vstMenuBar);
  InvalidateRow();
}

void TTBCustomToolbar::ItemChanged(TTBCustomItem*, bool, TTBItemChangedAction, int, TTBCustomItem*) {
  if (IsDestroying() || !view_) return;
  Invalidate();
}

void TTBCustomToolbar::InvalidateRow() {
  if (IsDestroying()) return;
  LayOut();
  Invalidate();
}

SIZE TTBCustomToolbar::MeasureItem(HDC dc, TTBCustomItem* item) {
  if (item->ItemStyle() & isfSeparator) return SIZE{6, 6};
  if (auto* ci = dynamic_cast<TTBControlItem*>(item)) {
    if (ci->Control()) return SIZE{ci->Control()->Width(), ci->Control()->Height()};
  }
  WideString text = item->DisplayCaption();
  SIZE sz{0, 0};
  if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
  int w = sz.cx + 12;
  TCustomImageList* il = item->Images() ? item->Images() : images_;
  if (il && item->ImageIndex() >= 0) w += il->Width() + 4;
  return SIZE{w, std::max<int>(sz.cy + 6, 20)};
}

void TTBCustomToolbar::LayOut() {
  if (!view_ || IsDestroying()) return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  RECT area = ClientRect();
  int x = 2;
  for (int i = 0; i < view_->ViewerCount(); ++i) {
    TTBItemViewer* v = view_->ViewerAt(i);
    TTBCustomItem* item = v->Item();
    // Hidden items, and groups (whose children have viewers of their own),
    // take no place in the row.
    bool shown = item->Visible() && !(item->ItemStyle() & isfEmbeddedGroup);
    for (TTBCustomItem* p = item->ParentNode(); shown && p && p != items_; p = p->ParentNode())
      shown = p->Visible();
    v->Placed = shown;
    if (!shown) {
      v->Bounds = RECT{};
      continue;
    }
    SIZE sz = MeasureItem(dc, item);
    v->Bounds = RECT{x, 1, x + sz.cx, std::max<int>(1 + sz.cy, area.bottom - 1)};
    if (auto* ci = dynamic_cast<TTBControlItem*>(item))
      if (ci->Control() && ci->Control()->Parent() == this) ci->Control()->SetBounds(x, 1, sz.cx, sz.cy);
    x += sz.cx;
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

void TTBCustomToolbar::Resize() {
  TCustomControl::Resize();
  LayOut();
}

void TTBCustomToolbar::PaintItem(TCanvas* canvas, TTBCustomItem* item, const RECT& r) {
  HDC dc = canvas->Handle();
  if (item->ItemStyle() & isfSeparator) {
    if (!static_cast<TTBSeparatorItem*>(item)->Blank()) {
      RECT e{(r.left + r.right) / 2 - 1, r.top + 2, (r.left + r.right) / 2 + 1, r.bottom - 2};
      DrawEdge(dc, &e, EDGE_ETCHED, BF_LEFT);
    }
    return;
  }
  if (item->Checked()) {
    RECT e = r;
    DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
  }
  int x = r.left + 6;
  TCustomImageList* il = item->Images() ? item->Images() : images_;
  if (il && item->ImageIndex() >= 0) {
    il->Draw(canvas, x, r.top + (r.bottom - r.top - il->Height()) / 2, item->ImageIndex(), item->Enabled());
    x += il->Width() + 4;
  }
  WideString text = item->DisplayCaption();
  RECT tr{x, r.top, r.right - 4, r.bottom};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(item->Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void TTBCustomToolbar::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(Color());
  RECT r = ClientRect();
  c->FillRect(r);
  c->SetFont(Font());
  view_->ValidatePositions();
  for (int i = 0; i < view_->ViewerCount(); ++i) {
    TTBItemViewer* v = view_->ViewerAt(i);
    if (!v->Placed || dynamic_cast<TTBControlItem*>(v->Item())) continue;
    PaintItem(c, v->Item(), v->Bounds);
    if (v == view_->SelectedViewer() && v->Item()->Enabled() && !(v->Item()->ItemStyle() & isfSeparator)) {
      // The hot or pressed button of a running menu loop.
      const bool pressed = (view_->HasCapture && view_->MouseOnSelection) || view_->SubmenuViewer() == v;
      RECT e = v->Bounds;
      DrawEdge(c->Handle(), &e, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
  }
}

void TTBCustomToolbar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || (view_->StateFlags & vsfModal)) return;
  TTBItemViewer* v = view_->ViewerAtPoint(POINT{x, y});
  if (!v) return;
  TTBCustomItem* item = v->Item();
  if (!item->Enabled() || !(item->ItemStyle() & isfSelectable) || (item->ItemStyle() & isfClicksTransparent)) return;
  view_->SetSelection(v, true);
  RunMenuLoop(view_, tbmlMouseDown);
  Invalidate();
}

// ---- Popup menu ------------------------------------------------------------

TTBPopupMenu::TTBPopupMenu(TComponent* owner) : TPopupMenu(owner) {
  items_ = new TTBRootItem(nullptr);
  items_->SetTreeOwner(this);
  // A plain item with children clicks itself each time it opens, so the
  // menu's own popup notification fires on every opening.
  items_->OnClick = TNotifyEvent(this, &TTBPopupMenu::RootClicked);
}

TTBPopupMenu::~TTBPopupMenu() { delete items_; }

void TTBPopupMenu::Popup(int x, int y) { PopupReturningItem(x, y, false); }

TTBCustomItem* TTBPopupMenu::PopupReturningItem(int x, int y, bool returnClickedItemOnly) {
  popupPoint_ = POINT{x, y};
  return items_->PopupAtPoint(x, y, trackRightButton_, static_cast<int>(Alignment()), returnClickedItemOnly);
}

void TTBPopupMenu::RootClicked(TObject* sender) { DoPopup(sender == items_ ? this : sender); }

}  // namespace kelnor
