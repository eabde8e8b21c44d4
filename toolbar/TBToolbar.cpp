#include "toolbar/TBToolbar.h"

#include <algorithm>
#include <climits>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "toolbar/TBPopup.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TTBToolbarView, TTBView)
KELNOR_IMPLEMENT(TTBChevronItem, TTBCustomItem)
KELNOR_IMPLEMENT(TTBChevronItemViewer, TTBItemViewer)
KELNOR_IMPLEMENT(TTBCustomToolbar, TTBCustomDockableWindow)
KELNOR_IMPLEMENT(TTBToolbar, TTBCustomToolbar)
KELNOR_IMPLEMENT(TTBPopupMenu, TPopupMenu)

// ---- Toolbar view ------------------------------------------------------------

namespace {

TTBCustomToolbar* ToolbarOwner(TComponent* owner) {
  auto* toolbar = dynamic_cast<TTBCustomToolbar*>(owner);
  if (!toolbar) throw EInvalidCast("Invalid class typecast");
  return toolbar;
}

}  // namespace

TTBToolbarView::TTBToolbarView(TComponent* owner)
    : TTBView(owner, nullptr, ToolbarOwner(owner)->Items(), ToolbarOwner(owner), true, false,
              !(owner->ComponentState() & csDesigning)),
      toolbar_(ToolbarOwner(owner)) {
  // The base made the viewers before this view could name its chevron.
  RebuildViewers();
}

void TTBToolbarView::ResizeWindowToContent(int width, int height) {
  const POINT before = toolbar_->naturalBase_;
  toolbar_->naturalBase_ = NaturalSize;
  toolbar_->laidOutSize_ = POINT{width, height};
  // Sizing for a dock hands the size to the caller; otherwise the window
  // follows its content (a docked one through its dock's arrangement).
  if (toolbar_->sizingForDock_ > 0 || !toolbar_->IsAutoResized()) return;
  if (toolbar_->Docked() && before.x == NaturalSize.x && before.y == NaturalSize.y) return;
  toolbar_->ChangeSize(width, height);
}

void TTBToolbarView::CalculatePositions(POINT& size) {
  toolbar_->ForgetShrunkLength();
  // Every toolbar of a row is at least as thick as the row, so the items of
  // a thinner one are centred across it; a full-size one spans its dock.
  size = POINT{0, 0};
  TTBDock* dock = toolbar_->Docked() ? toolbar_->CurrentDock() : nullptr;
  if (dock) {
    const int thickness = dock->GetRowThickness(toolbar_->ArrangedRow(), toolbar_);
    if (dock->IsVertical())
      size.x = thickness;
    else
      size.y = thickness;
  }
  if (toolbar_->FullSize()) {
    if (Direction == vdHorizontal) size.x = std::max<int>(size.x, WrapLimit);
    if (Direction == vdVertical) size.y = std::max<int>(size.y, WrapLimit);
  }
  ++toolbar_->layoutDepth_;
  auto done = ScopeExit([&] { --toolbar_->layoutDepth_; });
  TTBView::CalculatePositions(size);
}

void TTBToolbarView::InvalidatePositions() {
  // A change of content forgets the shrink: the dock's next arrangement
  // works it out again for the new content.
  toolbar_->ForgetShrunkLength();
  TTBView::InvalidatePositions();
}

// The items are measured and drawn in the toolbar's own font.
TFont* TTBToolbarView::ResolveFont() { return toolbar_->SystemFont() ? TTBView::ResolveFont() : toolbar_->Font(); }

TTBCustomItem* TTBToolbarView::FindChevronItem() { return toolbar_->ChevronItem(); }
TTBCustomItem* TTBToolbarView::FindMDIButtonsItem() { return nullptr; }
TTBCustomItem* TTBToolbarView::FindMDISystemMenuItem() { return nullptr; }

void TTBToolbarView::MeasureViewer(TTBItemViewer* v, TCanvas* canvas, int& width, int& height) {
  // The layout's canvas wraps a screen DC that still holds its default font:
  // the captions are measured in the font the view resolved, the one they are
  // painted in.
  HDC dc = canvas->Handle();
  HGDIOBJ old = SelectObject(dc, canvas->Font()->Handle());
  const SIZE sz = toolbar_->MeasureItem(dc, v->Item());
  SelectObject(dc, old);
  width = sz.cx;
  height = sz.cy;
}

// ---- Chevron -----------------------------------------------------------------

TTBChevronItem::TTBChevronItem(TComponent* owner) : TTBCustomItem(owner), toolbar_(ToolbarOwner(owner)) {
  itemStyle_ |= isfSubmenu | isfNoAutoOpen;
  SetHint("More Buttons|");
  SetCaption(DoubleAmpersands(GetShortHint(Hint())));
}

TTBView* TTBChevronItem::GetChevronParentView() { return toolbar_->View(); }

TTBItemViewerClass TTBChevronItem::ViewerClass(TTBView*) {
  return [](TTBView* view, TTBCustomItem* item, int nestLevel) -> TTBItemViewer* {
    return new TTBChevronItemViewer(view, item, nestLevel);
  };
}

void TTBChevronItemViewer::Paint(TCanvas* canvas, const RECT& r, bool isSelected, bool isPushed, bool) {
  HDC dc = canvas->Handle();
  const bool enabled = Item()->Enabled();
  if (enabled) {
    RECT e = r;
    if (isPushed)
      DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
    else if (isSelected && !View()->DesignMode)
      DrawEdge(dc, &e, BDR_RAISEDINNER, BF_RECT);
  }
  const bool vertical = View()->Direction == vdVertical;
  // Two arrows pointing down beside a vertical row, right elsewhere; the
  // glyph's place along the row is fixed.
  static const BYTE kDown[8] = {0x88, 0xD8, 0x70, 0x20, 0x88, 0xD8, 0x70, 0x20};
  static const BYTE kRight[8] = {0xCC, 0x66, 0x33, 0x66, 0xCC, 0x00, 0x00, 0x00};
  const BYTE* glyph = vertical ? kDown : kRight;
  POINT at = vertical ? POINT{r.right - 9, r.top + 2} : POINT{r.left + 2, 4};
  if (isPushed) {
    ++at.x;
    ++at.y;
  }
  auto draw = [&](int dx, int dy, int sysColor) {
    const COLORREF c = GetSysColor(sysColor);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (glyph[y] & (0x80 >> x)) SetPixelV(dc, at.x + x + dx, at.y + y + dy, c);
  };
  if (enabled) {
    draw(0, 0, COLOR_BTNTEXT);
  } else {
    draw(0, 1, COLOR_BTNHIGHLIGHT);
    draw(0, 0, COLOR_BTNSHADOW);
  }
}

// ---- Toolbar ---------------------------------------------------------------

TTBCustomToolbar::TTBCustomToolbar(TComponent* owner) : TTBCustomDockableWindow(owner) {
  controlStyle_ |= csAcceptsControls;
  items_ = new TTBRootItem(nullptr);
  items_->SetTreeOwner(this);
  items_->AddChangeNotification(TItemChangeCallback(this, &TTBCustomToolbar::ItemChanged));
  // The chevron's popup lists the toolbar's own items.
  chevronItem_ = new TTBChevronItem(this);
  chevronItem_->SetLinkSubitems(items_);
  view_ = new TTBToolbarView(this);
  view_->BackColor = clBtnFace;
  view_->ChevronRoom = 12;
  SetAlign(alTop);
  // The size of an empty row until the items are laid out.
  SetBounds(Left(), Top(), 23, 22);
  SetColor(clBtnFace);
  SetParentColor(false);
}

TTBCustomToolbar::~TTBCustomToolbar() {
  Destroying();
  processShortCuts_ = false;
  menuBar_ = false;
  UpdateShortCutRegistration();
  UpdateMDIMenuKeyHook();
  items_->RemoveChangeNotification(TItemChangeCallback(this, &TTBCustomToolbar::ItemChanged));
  TTBCustomToolbar::ResizeEnd();
  delete view_;
  view_ = nullptr;
  delete chevronItem_;
  chevronItem_ = nullptr;
  delete items_;
  items_ = nullptr;
}

TTBChevronItemClass TTBCustomToolbar::ChevronItemClass() {
  return [](TComponent* owner) -> TTBChevronItem* { return new TTBChevronItem(owner); };
}

void TTBCustomToolbar::RecreateChevronItem() {
  TTBChevronItem* made = ChevronItemClass()(this);
  made->SetHint(chevronItem_->WideHint());
  made->SetCaption(chevronItem_->WideCaption());
  made->SetLinkSubitems(items_);
  TTBChevronItem* old = chevronItem_;
  chevronItem_ = made;
  // The view asks for its chevron when it builds its viewers.
  if (view_) view_->RebuildViewers();
  delete old;
}

void TTBCustomToolbar::GetChildren(const TGetChildProc& proc, TComponent* root) {
  items_->GetChildren(proc, root);
  // Controls are written by their owner; the toolbar writes those it owns
  // when it is written on its own. The view and the chevron stay unwritten.
  if (root != this) return;
  for (int i = 0; i < ControlCount(); ++i)
    if (Controls(i)->Owner() == this) proc(Controls(i));
}

void TTBCustomToolbar::SetChildOrder(TComponent* child, int order) { items_->SetChildOrder(child, order); }

void TTBCustomToolbar::GetTabOrderList(std::vector<TWinControl*>& list) {
  const size_t own = list.size();
  TTBCustomDockableWindow::GetTabOrderList(list);
  if (!view_) return;
  std::vector<TWinControl*> hidden;
  view_->CollectOverflowedControls(hidden);
  if (hidden.empty()) return;
  auto behindChevron = [&](TWinControl* w) {
    for (TWinControl* p = w; p && p != this; p = p->Parent())
      if (std::find(hidden.begin(), hidden.end(), p) != hidden.end()) return true;
    return false;
  };
  list.erase(std::remove_if(list.begin() + static_cast<std::ptrdiff_t>(own), list.end(), behindChevron), list.end());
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
  // The form hands a menu bar its Alt+letter keys.
  if (v)
    controlStyle_ |= csMenuEvents;
  else
    controlStyle_ &= ~csMenuEvents;
  if (!(ComponentState() & csLoading)) {
    // A menu bar spans its dock, wraps rather than hiding its menus, and
    // is not closed by the user.
    SetFullSize(v);
    shrinkMode_ = v ? tbsmWrap : tbsmChevron;
    SetCloseButton(!v);
    processShortCuts_ = v;
  }
  UpdateMDIMenuKeyHook();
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
  view_->InvalidatePositions();
  Arrange();
  Invalidate();
}

SIZE TTBCustomToolbar::MeasureItem(HDC dc, TTBCustomItem* item) {
  if (auto* ci = dynamic_cast<TTBControlItem*>(item)) {
    if (ci->Control()) return SIZE{ci->Control()->Width(), ci->Control()->Height()};
  }
  // The item's viewer measures it: its caption turned in a side dock, its
  // image, its drop-down arrow; in the font the DC holds, which is the one
  // the view lays the row out in.
  TTBItemViewer* v = view_->Find(item);
  if (!v) return SIZE{0, 0};
  TCanvas c;
  c.Font()->SetHandle(static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT)));
  c.SetHandle(dc);
  auto release = ScopeExit([&] { c.SetHandle(nullptr); });
  int width = 0, height = 0;
  v->MeasureSize(&c, width, height);
  return SIZE{width, height};
}

void TTBCustomToolbar::Resize() {
  TTBCustomDockableWindow::Resize();
  // A new size is a new limit for the chevron or the wrapping.
  Relayout();
}

void TTBCustomToolbar::AlignControls(TControl*, RECT&) { Relayout(); }

void TTBCustomToolbar::Relayout() {
  if (!view_ || IsDestroying() || layoutDepth_ > 0 || sizingForDock_ > 0) return;
  if (Docked() || Floating()) {
    // The dock or the floating frame gave this size: lay the items out in
    // it without asking for another.
    // A new size alone keeps the shrink the dock gave.
    UpdateViewProperties();
    const int shrunk = ShrunkLength();
    ++sizingForDock_;
    auto done = ScopeExit([&] {
      --sizingForDock_;
      if (ShrunkLength() == 0) RestoreShrunkLength(shrunk);
    });
    view_->RecalcPositions();
    return;
  }
  Arrange();
}

// ---- Shrinking and the toolbar's place ----

void TTBCustomToolbar::SetChevronHint(const AnsiString& v) {
  chevronItem_->SetHint(v);
  chevronItem_->SetCaption(DoubleAmpersands(GetShortHint(v)));
}

void TTBCustomToolbar::SetChevronMoveItems(bool v) {
  if (chevronMoveItems_ == v) return;
  chevronMoveItems_ = v;
  view_->SetUsePriority(v && !(ComponentState() & csDesigning));
}

void TTBCustomToolbar::SetChevronPriorityForNewItems(TTBChevronPriorityForNewItems v) {
  chevronPriorityForNewItems_ = v;
  view_->NewViewersFirst = v == tbcpHighest;
}

namespace {

// The edges a control keeps to its parent: an aligned control keeps those
// of its alignment.
TAnchors EffectiveAnchors(const TControl* c) {
  switch (c->Align()) {
    case alTop: return akLeft | akTop | akRight;
    case alBottom: return akLeft | akBottom | akRight;
    case alLeft: return akLeft | akTop | akBottom;
    case alRight: return akRight | akTop | akBottom;
    case alClient: return akLeft | akTop | akRight | akBottom;
    default: return c->Anchors();
  }
}

}  // namespace

TTBViewDirection TTBCustomToolbar::PlaceDirection() const {
  // A floating toolbar lays its items out inside the floating margins.
  if (Floating()) return vdFloating;
  TTBDock* dock = CurrentDock();
  return Docked() && dock && dock->IsVertical() ? vdVertical : vdHorizontal;
}

int TTBCustomToolbar::WrapLimitFor(TTBDock* dock) {
  // Floating or on a form, the toolbar wraps at its own limit.
  if (!dock) return floatRightX_;
  if (shrinkMode_ != tbsmWrap) return 0;
  // The dock's inner length: its bound lines take a pixel each.
  if (dock->IsVertical()) return dock->Height() - dock->BoundLineHeight() - NonClientHeight();
  return dock->Width() - dock->BoundLineWidth() - NonClientWidth();
}

int TTBCustomToolbar::ChevronLimitFor(TTBDock* dock, TTBViewDirection direction) {
  if (shrinkMode_ != tbsmChevron || !dock || dock != CurrentDock() || ShrunkLength() <= 0) return 0;
  return std::max(0, ShrunkLength() - (direction == vdVertical ? NonClientHeight() : NonClientWidth()));
}

void TTBCustomToolbar::UpdateViewProperties() {
  const TTBViewDirection d = PlaceDirection();
  view_->Direction = d;
  view_->ChevronRoom = 12;
  if (Docked()) {
    view_->ChevronLimit = ChevronLimitFor(CurrentDock(), d);
    view_->WrapLimit = WrapLimitFor(CurrentDock());
    return;
  }
  view_->ChevronLimit = 0;
  view_->WrapLimit = floatRightX_;
  if (Floating()) return;
  // A toolbar sized by its form, or stretched between its anchors, keeps
  // its width and fits its items into it.
  const bool stretched = (EffectiveAnchors(this) & (akLeft | akRight)) == (akLeft | akRight);
  if (!AutoResize() || stretched) {
    const int limit = Width() - NonClientWidth();
    if (shrinkMode_ == tbsmChevron)
      view_->ChevronLimit = limit;
    else if (shrinkMode_ == tbsmWrap)
      view_->WrapLimit = limit;
  }
}

void TTBCustomToolbar::PaintItem(TCanvas* canvas, TTBCustomItem* item, const RECT&) {
  // The item's viewer paints it, in the state the view gives it.
  if (TTBItemViewer* v = view_->Find(item)) view_->PaintViewer(v, canvas, false);
}

void TTBCustomToolbar::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(Color());
  RECT r = ClientRect();
  c->FillRect(r);
  if ((ComponentState() & csDesigning) && !Docked()) {
    // The designer's outline of a toolbar that no dock frames.
    HDC dc = c->Handle();
    HPEN pen = CreatePen(PS_DOT, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  // The view paints its viewers, the selected one last.
  view_->PaintAllViewers(c);
}

void TTBCustomToolbar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TWinControl* parent = Parent();
  const TFreedWatch self{this};
  TTBCustomDockableWindow::MouseDown(button, shift, x, y);
  if (self.Freed() || Parent() != parent || button != mbLeft || (view_->StateFlags & vsfModal)) return;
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

void TTBCustomToolbar::WMMouseLeave(TMessage& m) {
  if (!inToolbarLoop_) ClearHotItem();
  DefaultHandler(m);
}

void TTBCustomToolbar::WMNCMouseMove(TMessage& m) {
  ClearHotItem();
  SetHint(AnsiString());
  TTBCustomDockableWindow::WMNCMouseMove(m);
}

void TTBCustomToolbar::DoContextPopup(POINT mousePos, bool& handled) {
  // The hint named the item that was hot; with none hot it names nothing.
  ClearHotItem();
  SetHint(AnsiString());
  TTBCustomDockableWindow::DoContextPopup(mousePos, handled);
}

void TTBCustomToolbar::WMCancelMode(TMessage& m) {
  TControl::WMCancelMode(m);
  if (view_->StateFlags & vsfModal) view_->AbortMenus();
}

void TTBCustomToolbar::CMFontChanged(TMessage& m) {
  TTBCustomDockableWindow::CMFontChanged(m);
  if (view_ && !systemFont_) InvalidateRow();
}

void TTBCustomToolbar::CMWinIniChange(TMessage& m) {
  TTBCustomDockableWindow::CMWinIniChange(m);
  if (m.WParam != SPI_SETNONCLIENTMETRICS) return;
  RebuildToolbarMenuFont();
  if (view_) InvalidateRow();
}

void TTBCustomToolbar::SetSystemFont(bool v) {
  if (v == systemFont_) return;
  systemFont_ = v;
  if (view_) InvalidateRow();
}

void TTBCustomToolbar::CMColorChanged(TMessage& m) {
  if (view_) view_->BackColor = Color();
  TTBCustomDockableWindow::CMColorChanged(m);
}

void TTBCustomToolbar::CMShowHintChanged(TMessage&) {
  if (!view_) return;
  if (ShowHint())
    view_->ViewStyle |= vstAlwaysShowHints;
  else
    view_->ViewStyle &= static_cast<unsigned char>(~vstAlwaysShowHints);
}

void TTBCustomToolbar::InitiateAction() {
  TTBCustomDockableWindow::InitiateAction();
  if (!updateActions_ || !view_) return;
  // The items shown, chevron included, follow their actions' OnUpdate.
  for (int i = 0; i < view_->ViewerCount(); ++i) view_->ViewerAt(i)->Item()->UpdateFromAction();
}

void TTBCustomToolbar::WMGetObject(TMessage& m) {
  m.Result = view_->AnswerGetObject(m);
  if (!m.Result) DefaultHandler(m);
}

void TTBCustomToolbar::CMHintShow(TMessage& m) { view_->AnswerHintShow(*reinterpret_cast<THintInfo*>(m.LParam)); }

bool TTBCustomToolbar::OpenByAccelerator(wchar_t key, bool primaryOnly) {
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
    // The character is UTF-16: one byte of the keyboard's code page stands
    // for it, and the message is left alone when none does. The whole
    // character is compared, never its low byte (Cyrillic "ф" is 0x0444).
    const wchar_t typed = static_cast<wchar_t>(m.LParam & 0xFFFF);
    const UINT cp = KeyboardCodePage();
    char byte = 0;
    BOOL lossy = FALSE;
    if (typed != 0 &&
        (WideCharToMultiByte(cp ? cp : CP_ACP, WC_NO_BEST_FIT_CHARS, &typed, 1, &byte, 1, nullptr, &lossy) != 1 ||
         lossy)) {
      DefaultHandler(m);
      return;
    }
    const wchar_t key = typed;
    if (OpenByAccelerator(key, false)) {
      m.Result = 1;
      return;
    }
    if (key == L'-') return;  // left to the system menu of an MDI child
    MessageBeep(0);
    m.Result = 1;
    return;
  }
  DefaultHandler(m);
}

void TTBCustomToolbar::CMDialogChar(TMessage& m) {
  if (!menuBar_ && CanFocus() && m.WParam != 0 && OpenByAccelerator(static_cast<wchar_t>(m.WParam), true)) {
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
  if ((ComponentState() & csDesigning) && Owner()) {
    // A control dropped on the toolbar in the designer gets an item with
    // the first free name of the form.
    for (int n = 1;; ++n) {
      const AnsiString name = "TBControlItem" + std::to_string(n);
      if (!Owner()->FindComponent(name)) {
        item->SetName(name);
        break;
      }
    }
  }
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

void TTBCustomToolbar::Loaded() {
  // Controls read with the toolbar that no item hosts yet get theirs.
  std::vector<TControl*> controls;
  for (int i = 0; i < ControlCount(); ++i) controls.push_back(Controls(i));
  for (TControl* c : controls)
    if (!FindControlItem(c)) CreateControlItem(items_->CountChildren(), c);
  TTBCustomDockableWindow::Loaded();
}

void TTBCustomToolbar::CMControlChange(TMessage& m) {
  // A control put on the toolbar becomes one of its items.
  auto* control = reinterpret_cast<TControl*>(m.WParam);
  if (!m.LParam || !control || IsDestroying() || (ComponentState() & (csLoading | csUpdating))) return;
  if (!FindControlItem(control)) CreateControlItem(items_->CountChildren(), control);
}

// ---- The menu key of MDI children ----

namespace {

// Alt+letter in a maximized MDI child, or on the empty MDI client, goes to
// the main form, whose menu bar answers it; Alt+minus in a child opens the
// child's system menu through the main form.
void MDIMenuKeyHook(THookProcCode, HWND, WPARAM wParam, LPARAM lParam) {
  auto* msg = reinterpret_cast<MSG*>(lParam);
  if (wParam != PM_REMOVE || !msg || msg->message != WM_SYSCHAR || !msg->hwnd) return;
  TCustomForm* mainForm = Application ? Application->MainForm() : nullptr;
  if (!mainForm || !mainForm->HandleAllocated() || GetCapture()) return;
  HWND client = mainForm->ClientHandle();
  if (!client) return;
  if (msg->hwnd == client || (msg->wParam == '-' && IsChild(client, msg->hwnd))) msg->hwnd = mainForm->Handle();
}

}  // namespace

void TTBCustomToolbar::UpdateMDIMenuKeyHook() {
  if (menuBar_ && !(ComponentState() & csDesigning) && !TearingDown())
    AddHookProc(this, &MDIMenuKeyHook, 1u << hcGetMessage);
  else
    RemoveHookProc(this, &MDIMenuKeyHook);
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
  // A toolbar's handler may free toolbars, the form, or all of it: once
  // anything went the key is done with.
  const std::vector<TTBCustomToolbar*> bars(shortCutToolbars);
  TFreedWatch watch{form};
  for (TTBCustomToolbar* t : bars) watch.Watch(t);
  for (TTBCustomToolbar* t : bars) {
    // A floating toolbar belongs to the form its frame floats over.
    if (!t->ProcessShortCuts() || FindOwningForm(t) != form) continue;
    TMessage key{WM_KEYDOWN, m.WParam, m.LParam, 0};
    bool handled = false;
    if (t->OnShortCut) {
      t->OnShortCut(key, handled);
      if (watch.Freed()) {
        if (handled) m.Result = 1;
        return handled;
      }
    }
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
    // A menu bar answers itself; a dock hands the key on to the menu bars
    // that float from it.
    const bool takesMenuKeys = (dynamic_cast<TTBCustomToolbar*>(c) || dynamic_cast<TTBDock*>(c)) &&
                               (c->ControlStyle() & csMenuEvents);
    if (takesMenuKeys && c->HandleAllocated() &&
        SendMessageA(c->Handle(), WM_SYSCOMMAND, inner->WParam, inner->LParam) != 0) {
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
    // In an MDI frame the active child's toolbars come first.
    if (form && form->FormStyle() == fsMDIForm) {
      TCustomForm* child = form->ActiveMDIChild();
      if (child && Screen && child == Screen->ActiveForm() && TryForm(child, m)) return true;
    }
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
