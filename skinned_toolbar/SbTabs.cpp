#include "skinned_toolbar/SbTabs.h"

#include <algorithm>

#include "framework/base/SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TSbTabItem, TSbCustomItem)
KELNOR_IMPLEMENT_SIMPLE(TSbTabToolbar, TSbToolbar)
KELNOR_IMPLEMENT_SIMPLE(TSbTabSheet, TCustomControl)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomTabSet, TSbCompoundItemsControl)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomTabControl, TSbCustomTabSet)
KELNOR_IMPLEMENT_SIMPLE(TSbTabControl, TSbCustomTabControl)
KELNOR_IMPLEMENT_SIMPLE(TSbTabSet, TSbCustomTabSet)

// ---- Tab item --------------------------------------------------------------

TSbTabItem::TSbTabItem(TComponent* owner) : TSbCustomItem(owner) {}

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

void TSbTabItem::PerformClick() {
  if (!Enabled()) return;
  // A click checks the tab, which makes it the active tab.
  SetChecked(true);
  if (OnClick) OnClick(this);
}

// ---- Tab row ---------------------------------------------------------------

TSbTabToolbar::TSbTabToolbar(TComponent* owner) : TSbToolbar(owner) {}

void TSbTabToolbar::PaintItem(TCanvas* canvas, TTBCustomItem* item, const RECT& r) {
  if (!dynamic_cast<TSbTabItem*>(item)) {
    TSbToolbar::PaintItem(canvas, item, r);
    return;
  }
  HDC dc = canvas->Handle();
  RECT tab = r;
  if (!item->Checked()) tab.top += 2;
  canvas->Brush()->SetColor(item->Checked() ? clWindow : clBtnFace);
  canvas->FillRect(tab);
  DrawEdge(dc, &tab, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
  SbTextDC(canvas);
  WideString text = item->DisplayCaption();
  RECT tr{tab.left + 6, tab.top, tab.right - 4, tab.bottom};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(item->Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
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
  if (tabControl_ && !tabControl_->IsDestroying()) tabControl_->SheetDestroyed(this);
}

WideString TSbTabSheet::GetText() { return item_ ? item_->Caption() : WideString(); }

void TSbTabSheet::SetTextValue(const WideString& v) {
  if (!item_) return;
  item_->SetCaption(v);
  TCustomControl::SetTextValue(v);
}

int TSbTabSheet::ImageIndex() const { return item_ ? item_->ImageIndex() : -1; }

void TSbTabSheet::SetImageIndex(int v) {
  if (item_) item_->SetImageIndex(v);
}

bool TSbTabSheet::TabVisible() const { return item_ ? item_->Visible() : false; }

void TSbTabSheet::SetTabVisible(bool v) {
  if (item_) item_->SetVisible(v);
}

void TSbTabSheet::Paint() {
  Canvas()->Brush()->SetColor(Color());
  RECT r = ClientRect();
  Canvas()->FillRect(r);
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

TSbToolbar* TSbCustomTabSet::CreateToolbar() {
  auto* t = new TSbTabToolbar(nullptr);
  // Made on first use; from here on the row's changes come to the tab set.
  t->Items()->AddChangeNotification(TItemChangeCallback(this, &TSbCustomTabSet::ItemNotification));
  return t;
}

bool TSbCustomTabSet::TabVisible() const { return Toolbar()->Visible(); }
void TSbCustomTabSet::SetTabVisible(bool v) { Toolbar()->SetVisible(v); }

void TSbCustomTabSet::SetTabPosition(TSbTabPosition v) {
  if (tabPosition_ == v) return;
  tabPosition_ = v;
  Toolbar()->SetAlign(v == ttpTop ? alTop : alBottom);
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

void TSbCustomTabSet::SetActiveTabIndex(int v) {
  TTBCustomItem* root = Items();
  if (v < -1 || v >= root->CountChildren()) return;  // out of range: ignored
  if (v >= 0 && !dynamic_cast<TSbTabItem*>(root->ChildAt(v))) return;
  if (v == activeTabIndex_ && (v < 0 || root->ChildAt(v)->Checked())) return;
  if (!CanActiveTabChange(activeTabIndex_, v)) {
    // Refused: a tab checked by a click goes back.
    bool old = guard_;
    guard_ = true;
    if (v >= 0) root->ChildAt(v)->SetChecked(false);
    guard_ = old;
    return;
  }
  bool old = guard_;
  guard_ = true;
  activeTabIndex_ = v;
  for (int i = 0; i < root->CountChildren(); ++i)
    if (dynamic_cast<TSbTabItem*>(root->ChildAt(i))) root->ChildAt(i)->SetChecked(i == v);
  guard_ = old;
  DoActiveTabChange(v);
  Invalidate();
}

void TSbCustomTabSet::ItemNotification(TTBCustomItem*, bool relayed, TTBItemChangedAction action, int index,
                                       TTBCustomItem* item) {
  if (relayed || IsDestroying()) return;
  TTBCustomItem* root = Items();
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
        if (!IsLoading() && root->CountChildren() == 1) SetActiveTabIndex(0);
      }
      break;
    }
    case tbicDeleting: {
      bool old = guard_;
      guard_ = true;
      if (index < activeTabIndex_) {
        --activeTabIndex_;
      } else if (index == activeTabIndex_) {
        activeTabIndex_ = -1;
        int next = index > 0 ? index - 1 : (root->CountChildren() > 1 ? 1 : -1);
        if (next >= 0 && dynamic_cast<TSbTabItem*>(root->ChildAt(next))) {
          guard_ = old;
          SetActiveTabIndex(next);
          // The index is taken before the leaving item is removed.
          if (next > index) activeTabIndex_ = next - 1;
          guard_ = true;
        } else {
          DoActiveTabChange(-1);
        }
      }
      guard_ = old;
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
  Invalidate();
}

void TSbCustomTabSet::Paint() {
  RECT r = ClientRect();
  bool def = true;
  if (OnDrawBackground) OnDrawBackground(this, Canvas(), r, pstPrePaint, def);
  if (def) {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(r);
  }
  if (OnDrawBackground) OnDrawBackground(this, Canvas(), r, pstPostPaint, def);
}

// ---- Tab control -----------------------------------------------------------

TSbCustomTabControl::TSbCustomTabControl(TComponent* owner) : TSbCustomTabSet(owner) {
  SetBounds(Left(), Top(), 289, 193);
}

TSbCustomTabControl::~TSbCustomTabControl() {
  Destroying();
  // Sheets are owned by the form; they stay, unlinked.
  for (TSbTabSheet* s : pages_) {
    s->tabControl_ = nullptr;
    s->item_ = nullptr;
  }
  pages_.clear();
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
  sheet->tabControl_ = this;
  sheet->item_ = tab;
  sheet->SetParent(this);
  sheet->SendToBack();
  tab->SetControl(sheet);
  pages_.push_back(sheet);
  UpdateSheets();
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
  UpdateSheets();
  TSbCustomTabSet::DoActiveTabChange(tabIndex);
}

void TSbCustomTabControl::UpdateSheets() {
  TSbTabItem* active = nullptr;
  if (activeTabIndex_ >= 0 && activeTabIndex_ < Items()->CountChildren())
    active = dynamic_cast<TSbTabItem*>(Items()->ChildAt(activeTabIndex_));
  for (TSbTabSheet* s : pages_) {
    bool show = s->item_ == active && active;
    if (show) s->BringToFront();
    s->SetVisible(show);
  }
}

}  // namespace kelnor
