#include "toolbar/TBToolbar.h"

#include <algorithm>
#include <climits>

#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "toolbar/TBPopup.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TTBToolbarView, TTBView)
KELNOR_IMPLEMENT(TTBCustomToolbar, TTBCustomDockableWindow)
KELNOR_IMPLEMENT_SIMPLE(TTBToolbar, TTBCustomToolbar)
KELNOR_IMPLEMENT_SIMPLE(TTBPopupMenu, TPopupMenu)

// ---- Toolbar view ------------------------------------------------------------

TTBToolbarView::TTBToolbarView(TTBCustomToolbar* toolbar)
    : TTBView(nullptr, nullptr, toolbar->Items(), toolbar, true, false, true), toolbar_(toolbar) {}

void TTBToolbarView::CalculatePositions(POINT&) {
  layoutValid_ = true;
  toolbar_->LayOut();
}

// ---- Toolbar ---------------------------------------------------------------

TTBCustomToolbar::TTBCustomToolbar(TComponent* owner) : TTBCustomDockableWindow(owner) {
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
  Destroying();
  processShortCuts_ = false;
  menuBar_ = false;
  UpdateShortCutRegistration();
  items_->RemoveChangeNotification(TItemChangeCallback(this, &TTBCustomToolbar::ItemChanged));
  TTBCustomToolbar::ResizeEnd();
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
  if (v)
    view_->ViewStyle |= vstKeyboardCues;
  else
    view_->ViewStyle &= static_cast<unsigned char>(~vstKeyboardCues);
  if (!(ComponentState() & csLoading)) processShortCuts_ = v;
  UpdateShortCutRegistration();
  InvalidateRow();
}

void TTBCustomToolbar::ItemChanged(TTBCustomItem*, bool, TTBItemChangedAction, int, TTBCustomItem*) {
  if (IsDestroying() || !view_) return;
  // The row's size follows its items.
  if (IsAutoResized()) Arrange();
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
  int x = 2, y = 1, lineHeight = 0;
  // Not docked, a toolbar may wrap its row into lines (floating resize).
  const int wrap = Docked() ? 0 : floatRightX_;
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
    if (wrap > 0 && x > 2 && x + sz.cx + 2 > wrap) {
      x = 2;
      y += lineHeight + 2;
      lineHeight = 0;
    }
    lineHeight = std::max<int>(lineHeight, sz.cy);
    v->Bounds = RECT{x, y, x + sz.cx, y == 1 && wrap <= 0 ? std::max<int>(1 + sz.cy, area.bottom - 1) : y + sz.cy};
    if (auto* ci = dynamic_cast<TTBControlItem*>(item))
      if (ci->Control() && ci->Control()->Parent() == this) ci->Control()->SetBounds(x, y, sz.cx, sz.cy);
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
  // The font the row was measured with, not whatever the DC holds.
  HGDIOBJ oldFont = SelectObject(dc, canvas->Font()->Handle());
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  SelectObject(dc, oldFont);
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
  TWinControl* parent = Parent();
  TTBCustomDockableWindow::MouseDown(button, shift, x, y);
  if (Parent() != parent || button != mbLeft || (view_->StateFlags & vsfModal)) return;
  TTBItemViewer* v = view_->ViewerAtPoint(POINT{x, y});
  if (!v) return;
  TTBCustomItem* item = v->Item();
  if (!item->Enabled() || !(item->ItemStyle() & isfSelectable) || (item->ItemStyle() & isfClicksTransparent)) return;
  view_->SetSelection(v, true);
  inToolbarLoop_ = true;
  auto done = ScopeExit([&] { inToolbarLoop_ = false; });
  RunMenuLoop(view_, tbmlMouseDown);
  Invalidate();
}

void TTBCustomToolbar::MouseMove(TShiftState shift, int x, int y) {
  if (!(view_->StateFlags & vsfModal)) {
    view_->TrackPointer(ClientToScreen(POINT{x, y}), true);
    TTBItemViewer* v = view_->SelectedViewer();
    SetHint(v && !(v->Item()->ResolvedOptions() & tboLongHintInMenuOnly) ? v->Item()->Hint() : AnsiString());
    StartMouseTracking(Handle(), TME_LEAVE);
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TTBCustomToolbar::ClearHotItem() {
  if (GetCapture() != Handle() && !(view_->StateFlags & vsfModal)) view_->TrackPointer(POINT{INT_MIN, INT_MIN}, false);
}

void TTBCustomToolbar::CMMouseLeave(TMessage& m) {
  TTBCustomDockableWindow::CMMouseLeave(m);
  if (!inToolbarLoop_) ClearHotItem();
}

void TTBCustomToolbar::WMCancelMode(TMessage& m) {
  TControl::WMCancelMode(m);
  if (view_->StateFlags & vsfModal) view_->AbortMenus();
}

void TTBCustomToolbar::CMHintShow(TMessage& m) { view_->AnswerHintShow(*reinterpret_cast<THintInfo*>(m.LParam)); }

bool TTBCustomToolbar::OpenByAccelerator(char key, bool primaryOnly) {
  if (view_->StateFlags & vsfModal) return false;
  view_->UpdateAccelUnderlines(true);
  bool ran = false;
  if (key == 0) {
    view_->SelectViewer(view_->FirstSelectableViewer());
    RunMenuLoop(view_, 0);
    ran = true;
  } else {
    bool isOnly = false;
    TTBItemViewer* v = view_->FindAccelViewer(nullptr, key, isOnly, primaryOnly);
    if (v && v->Item()->Enabled()) {
      if (isOnly) {
        view_->SelectViewer(v);
        RunMenuLoop(view_, tbmlActivate);
        ran = true;
      } else if (menuBar_) {
        view_->SelectViewer(v);
        RunMenuLoop(view_, 0);
        ran = true;
      }
    }
  }
  if (ran) view_->UpdateAccelUnderlines(false);
  Invalidate();
  return ran;
}

void TTBCustomToolbar::WMSysCommand(TMessage& m) {
  if (menuBar_ && CanFocus() && (m.WParam & 0xFFF0) == SC_KEYMENU && m.LParam != ' ' && !GetCapture()) {
    const char key = static_cast<char>(m.LParam & 0xFF);
    if (OpenByAccelerator(key, false)) {
      m.Result = 1;
      return;
    }
    if (key == '-') return;  // left to the system menu of an MDI child
    MessageBeep(0);
    m.Result = 1;
    return;
  }
  DefaultHandler(m);
}

void TTBCustomToolbar::CMDialogChar(TMessage& m) {
  if (!menuBar_ && CanFocus() && m.WParam != 0 && OpenByAccelerator(static_cast<char>(m.WParam), true)) {
    m.Result = 1;
    return;
  }
  TWinControl::CMDialogKey(m);
}

void TTBCustomToolbar::CMDialogKey(TMessage& m) {
  if (m.WParam == VK_MENU && menuBar_ && CanFocus()) view_->UpdateAccelUnderlines(true);
  TWinControl::CMDialogKey(m);
}

TTBControlItem* TTBCustomToolbar::CreateControlItem(int index, TControl* control) {
  auto* item = new TTBControlItem(Owner());
  item->SetControl(control);
  items_->InsertChild(index, item);
  return item;
}

TTBControlItem* TTBCustomToolbar::FindControlItem(TControl* control) {
  for (int i = 0; i < items_->CountChildren(); ++i)
    if (auto* ci = dynamic_cast<TTBControlItem*>(items_->ChildAt(i)))
      if (ci->Control() == control) return ci;
  return nullptr;
}

void TTBCustomToolbar::CMControlListChange(TMessage& m) {
  if (m.LParam != 0 || IsDestroying()) return;
  // A control taken off the toolbar takes its item along, but stays itself.
  auto* control = reinterpret_cast<TControl*>(m.WParam);
  while (TTBControlItem* ci = FindControlItem(control)) {
    ci->SetKeepControl(true);
    delete ci;
  }
}

// ---- Shortcuts of toolbars (one list for the process) ----

namespace {

std::vector<TTBCustomToolbar*> shortCutToolbars;

class TTBShortCutHook : public TObject {
 public:
  bool Hook(TMessage& m);
  bool TryForm(TCustomForm* form, TMessage& m);
};
TTBShortCutHook shortCutHook;

bool TTBShortCutHook::TryForm(TCustomForm* form, TMessage& m) {
  if (!form || !form->HandleAllocated() || !IsWindowEnabled(form->Handle())) return false;
  for (TTBCustomToolbar* t : std::vector<TTBCustomToolbar*>(shortCutToolbars)) {
    if (!t->ProcessShortCuts() || GetParentForm(t) != form) continue;
    TMessage key{WM_KEYDOWN, m.WParam, m.LParam, 0};
    bool handled = false;
    if (t->OnShortCut) t->OnShortCut(key, handled);
    if (!handled) handled = t->Items()->HandleShortCutKey(key);
    if (handled) {
      m.Result = 1;
      return true;
    }
  }
  return false;
}

bool FindMenuBarFor(TWinControl* parent, TMessage* inner, TMessage& m) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    auto* c = dynamic_cast<TWinControl*>(parent->Controls(i));
    if (!c || !c->Visible() || !c->Enabled()) continue;
    auto* bar = dynamic_cast<TTBCustomToolbar*>(c);
    if (bar && bar->MenuBar() && bar->HandleAllocated() &&
        SendMessageA(bar->Handle(), WM_SYSCOMMAND, inner->WParam, inner->LParam) != 0) {
      m.Result = 1;
      return true;
    }
    if (c->Showing() && FindMenuBarFor(c, inner, m)) return true;
  }
  return false;
}

bool TTBShortCutHook::Hook(TMessage& m) {
  if (m.Msg == CM_APPKEYDOWN) {
    auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(GetActiveWindow()));
    if (TryForm(form, m)) return true;
    TCustomForm* mainForm = Application ? Application->MainForm() : nullptr;
    return mainForm != form && TryForm(mainForm, m);
  }
  if (m.Msg == CM_APPSYSCOMMAND && m.LParam) {
    TCustomForm* form = Screen ? Screen->ActiveForm() : nullptr;
    if (form && form->Enabled() && form->Visible())
      return FindMenuBarFor(form, reinterpret_cast<TMessage*>(m.LParam), m);
  }
  return false;
}

}  // namespace

void TTBCustomToolbar::SetProcessShortCuts(bool v) {
  if (processShortCuts_ == v) return;
  processShortCuts_ = v;
  UpdateShortCutRegistration();
}

void TTBCustomToolbar::UpdateShortCutRegistration() {
  const bool want = (processShortCuts_ || menuBar_) && !(ComponentState() & csDesigning) && !TearingDown();
  auto it = std::find(shortCutToolbars.begin(), shortCutToolbars.end(), this);
  const bool have = it != shortCutToolbars.end();
  if (want == have || !Application) return;
  if (want) {
    if (shortCutToolbars.empty()) Application->HookMainWindow(TWindowHook(&shortCutHook, &TTBShortCutHook::Hook));
    shortCutToolbars.push_back(this);
  } else {
    shortCutToolbars.erase(it);
    if (shortCutToolbars.empty()) Application->UnhookMainWindow(TWindowHook(&shortCutHook, &TTBShortCutHook::Hook));
  }
}

// ---- Popup menu ------------------------------------------------------------

TTBPopupMenu::TTBPopupMenu(TComponent* owner) : TTBPopupMenu(owner, new TTBRootItem(nullptr)) {}

TTBPopupMenu::TTBPopupMenu(TComponent* owner, TTBRootItem* rootItem) : TPopupMenu(owner) {
  items_ = rootItem;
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
