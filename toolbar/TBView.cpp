#include "toolbar/TBView.h"

#include <algorithm>

#include "framework/base/Guards.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/Forms.h"
#include "toolbar/TBAccessibility.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TTBBaseAccObject, TObject)
KELNOR_IMPLEMENT(TTBItemViewer, TObject)
KELNOR_IMPLEMENT(TTBSeparatorItemViewer, TTBItemViewer)
KELNOR_IMPLEMENT(TTBView, TComponent)

POINT TBLastPointerPos{INT_MIN, INT_MIN};

namespace {
constexpr int kScrollArrow = 19;  // height of a popup's scroll arrow strip
constexpr int kMaxNesting = 10;
}  // namespace

// ---- Viewer ------------------------------------------------------------------------

TTBItemViewer::TTBItemViewer(TTBView* view, TTBCustomItem* item, int nestLevel)
    : NestLevel(nestLevel), view_(view), item_(item) {
  AddTBObjectRef();
}

TTBItemViewer::~TTBItemViewer() {
  CancelDeferredClicks(this);
  if (TTBBaseAccObject* acc = accObject_) {
    accObject_ = nullptr;
    acc->ClearReference();
  }
  ReleaseTBObjectRef();
}

bool TTBItemViewer::RecordClick() {
  TTBView* root = view_->TopmostView();
  root->Outcome.Kind = okClickItem;
  root->Outcome.ChosenItem = item_;
  root->Outcome.WithSound = view_->InPopup;
  return true;
}

void TTBItemViewer::NotifySelectionGained() {
  if (item_->OnSelect) item_->OnSelect(item_, this, true);
}

void TTBItemViewer::NotifySelectionLost() {
  if (item_->OnSelect) item_->OnSelect(item_, this, false);
}

int TTBItemViewer::GetAccRole() {
  if (dynamic_cast<TTBControlItem*>(item_)) return 10;
  if (item_->ItemStyle() & isfSeparator) return 21;
  if (view_->InPopup || (view_->ViewStyle & vstMenuBar)) return 12;
  if (item_->ItemStyle() & isfSubmenu) return 57;
  return 43;
}

WideString TTBItemViewer::GetCaptionText() {
  const WideString c = item_->WideCaption();
  return c.substr(0, c.find(L'\t'));
}

bool TTBItemViewer::IsPtInButtonPart(int x, int) {
  const TTBItemStyleFlags f = item_->ItemStyle();
  if (f & isfSplitButton) {
    const int width = Bounds.right - Bounds.left;
    return x < width - (IsToolbarStyle() ? 11 : GetSystemMetrics(SM_CXMENUCHECK));
  }
  return !(f & isfSubmenu);
}

void TTBItemViewer::Invalidate() { view_->InvalidateViewer(this); }

void TTBItemViewer::HandleMouseDown(TShiftState shift, int x, int y, bool& mouseDownOnMenu) {
  const bool toolbarRoot = !view_->UpperView() && !view_->InPopup;
  if (!item_->Enabled()) {
    if (toolbarRoot) view_->FinishCancel();
    return;
  }
  if (!IsPtInButtonPart(x, y)) {
    const bool wasOpen = view_->SubmenuViewer() == this;
    view_->OpenSubmenuOfSelection(false);
    if (wasOpen && toolbarRoot) mouseDownOnMenu = true;
    if ((shift & ssDouble) && !(item_->ItemStyle() & isfSplitButton) && view_->SubmenuView()) {
      TTBView* sub = view_->SubmenuView();
      for (int i = 0; i < sub->ViewerCount(); ++i) {
        TTBItemViewer* v = sub->ViewerAt(i);
        TTBCustomItem* it = v->ShownItem();
        if ((v->Placed || v->ScrolledOut) && (it->ResolvedOptions() & tboDefault) &&
            (it->ItemStyle() & isfSelectable) && it->Enabled() && it->Visible()) {
          v->Execute(true);
          break;
        }
      }
    }
    return;
  }
  if (IsToolbarStyle()) {
    view_->LeaveDropDown();
    view_->GrabCapture();
    view_->InvalidateViewer(this);
  }
}

void TTBItemViewer::HandleMouseUp(int x, int y, bool mouseWasDownOnMenu) {
  const bool hadCapture = view_->HasCapture;
  view_->ReleaseViewCapture();
  const bool toolbarRoot = !view_->UpperView() && !view_->InPopup;
  if (view_->MouseOnSelection && view_->SelectedViewer() == this && item_->Enabled() &&
      !(item_->ItemStyle() & isfClicksTransparent)) {
    if (!IsPtInButtonPart(x, y)) {
      if (mouseWasDownOnMenu && toolbarRoot) view_->FinishCancel();
      return;
    }
    if (hadCapture || !IsToolbarStyle()) {
      Execute(true);
      return;
    }
  }
  if (toolbarRoot) view_->FinishCancel();
}

bool TTBItemViewer::SharesWidestWidth() {
  const TTBItemOptions o = item_->ResolvedOptions();
  return (view_->IsToolbar || (o & tboToolbarSize)) && (o & tboImageAboveCaption) && (o & tboSameWidth);
}

int TTBItemViewer::IndexInView() const { return view_->IndexOfViewer(const_cast<TTBItemViewer*>(this)); }

bool TTBItemViewer::IsToolbarStyle() const {
  return view_->IsToolbar || (item_->ResolvedOptions() & tboToolbarStyle);
}

bool TTBItemViewer::IsToolbarSize() const { return view_->IsToolbar || (item_->ResolvedOptions() & tboToolbarSize); }

void TTBItemViewer::Execute(bool givePriority) {
  if (RecordClick() && givePriority) view_->PromoteViewer(this);
}

POINT TTBItemViewer::ScreenToViewer(POINT p) const {
  if (view_->HostWindow() && view_->HostWindow()->HandleAllocated()) ScreenToClient(view_->HostWindow()->Handle(), &p);
  return POINT{p.x - Bounds.left, p.y - Bounds.top};
}

AnsiString TTBItemViewer::BuildHint() { return WideToAnsi(BuildWideHint()); }

WideString TTBItemViewer::BuildWideHint() {
  const WideString full = item_->WideHint();
  WideString hint = full.substr(0, full.find(L'|'));
  const TTBItemStyleFlags f = item_->ItemStyle();
  if (hint.empty() && !(item_->ResolvedOptions() & tboNoAutoHint) &&
      (!(f & isfSubmenu) || (f & isfSplitButton) || !ShowsCaption())) {
    const WideString caption = item_->WideCaption();
    hint = RemoveAmpersands(DropTrailingColonOrEllipsis(caption.substr(0, caption.find(L'\t'))));
  }
  // The action may change the hint, or reject it; it sees the 8-bit form,
  // and a hint it lets through unchanged keeps every letter.
  if (auto* action = dynamic_cast<TCustomAction*>(item_->Action()); action && action->OnHint) {
    const AnsiString before = WideToAnsi(hint);
    AnsiString narrow = before;
    if (!action->DoHint(narrow))
      hint.clear();
    else if (narrow != before)
      hint = AnsiToWide(narrow);
  }
  if (!hint.empty() && Application && Application->HintShortCuts() && item_->ShortCut() != 0)
    hint += L" (" + AnsiToWide(ShortCutToText(item_->ShortCut())) + L")";
  return hint;
}

void TTBItemViewer::RunQueuedAccAction(bool arg) {
  if (accObject_) accObject_->RunQueuedAction(arg);
}

// ---- View: creation and the tree -------------------------------------------------------

TTBView::TTBView(TComponent* owner, TTBView* upperView, TTBCustomItem* sourceItem, TWinControl* hostWindow,
                 bool isToolbar, bool designMode, bool usePriority)
    : TComponent(owner),
      DesignMode(designMode),
      InPopup(!isToolbar),
      IsToolbar(isToolbar),
      usePriority_(usePriority),
      sourceItem_(sourceItem),
      upperView_(upperView),
      hostWindow_(hostWindow) {
  if (sourceItem_) {
    sourceItem_->AddChangeNotification(TItemChangeCallback(this, &TTBView::SourceItemChanged));
    sourceItem_->FreeNotification(this);
  }
  RelinkShownParent();
}

TTBView::~TTBView() {
  Destroying();
  CloseSubmenus();
  if (TTBBaseAccObject* acc = accObject_) {
    accObject_ = nullptr;
    acc->ClearReference();
    acc->Release();
  }
  if (upperView_ && upperView_->IsToolbar) {
    upperView_->StateFlags |= vsfNoAnimation;
    if (upperView_->submenuViewer_) upperView_->InvalidateViewer(upperView_->submenuViewer_);
  }
  if (shownParent_) shownParent_->RemoveChangeNotification(TItemChangeCallback(this, &TTBView::ShownParentChanged));
  if (sourceItem_) sourceItem_->RemoveChangeNotification(TItemChangeCallback(this, &TTBView::SourceItemChanged));
  delete priorityOrder_;
  priorityOrder_ = nullptr;
  selected_ = nullptr;
  for (TTBItemViewer* v : viewers_) delete v;
  viewers_.clear();
  if (upperView_ && !upperView_->IsDestroying()) upperView_->AnnounceFocus();
}

void TTBView::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op != opRemove) return;
  if (c == sourceItem_) {
    // The item is past its own destructor: its callbacks went with it.
    if (shownParent_ == sourceItem_) shownParent_ = nullptr;
    sourceItem_ = nullptr;
    RelinkShownParent();
    RebuildViewers();
    if (upperView_) upperView_->CloseSubmenus();
  }
  if (c == submenuWindow_) {
    submenuWindow_ = nullptr;
    submenuView_ = nullptr;
    submenuViewer_ = nullptr;
  }
  if (c == ChevronSourceView) ChevronSourceView = nullptr;
}

void TTBView::SetOpenSubmenu(TTBItemViewer* viewer, TTBView* view, TObject* window) {
  submenuViewer_ = viewer;
  submenuView_ = view;
  submenuWindow_ = window;
  if (auto* c = dynamic_cast<TComponent*>(window)) c->FreeNotification(this);
}

void TTBView::RelinkShownParent() {
  TTBCustomItem* now = ResolveLinkedItem(sourceItem_);
  if (now == shownParent_) return;
  CloseSubmenus();
  if (shownParent_) {
    shownParent_->RemoveChangeNotification(TItemChangeCallback(this, &TTBView::ShownParentChanged));
    if (shownParent_ != sourceItem_) shownParent_->RemoveFreeNotification(this);
  }
  shownParent_ = now;
  if (shownParent_) {
    shownParent_->AddChangeNotification(TItemChangeCallback(this, &TTBView::ShownParentChanged));
    // A linked item may go first; its free notification unlinks the source.
  }
  RebuildViewers();
  if (!DesignMode)
    for (TTBItemViewer* v : std::vector<TTBItemViewer*>(viewers_)) v->ShownItem()->UpdateFromAction();
}

int TTBView::AddViewersForItem(int index, TTBCustomItem* item, bool atFront, bool addToPriority, int level) {
  if (level > kMaxNesting) return 0;
  TTBItemViewer* v = item->ViewerClass(this)(this, item, level);
  viewers_.insert(viewers_.begin() + index, v);
  if (addToPriority && priorityOrder_) {
    if (atFront)
      ListInsertFrontUnique(priorityOrder_, v);
    else
      ListAddUnique(priorityOrder_, v);
  }
  if (DesignMode || !(item->ItemStyle() & isfEmbeddedGroup)) return 1;
  int count = 1;
  TTBCustomItem* group = ResolveLinkedItem(item);
  for (int i = 0; i < group->CountChildren(); ++i)
    count += AddViewersForItem(index + count, group->ChildAt(i), atFront, addToPriority, level + 1);
  return count;
}

void TTBView::FreeViewers() {
  for (TTBItemViewer* v : viewers_) delete v;
  viewers_.clear();
}

void TTBView::RebuildViewers() {
  CloseSubmenus();
  selected_ = nullptr;
  InvalidatePositions();
  delete priorityOrder_;
  priorityOrder_ = usePriority_ ? new std::vector<TTBItemViewer*> : nullptr;
  FreeViewers();
  LeadingInternal = 0;
  TrailingInternal = 0;
  if (TTBCustomItem* sys = FindMDISystemMenuItem()) LeadingInternal = AddViewersForItem(0, sys, false, false, 0);
  if (shownParent_)
    for (int i = 0; i < shownParent_->CountChildren(); ++i)
      AddViewersForItem(ViewerCount(), shownParent_->ChildAt(i), false, true, 0);
  if (TTBCustomItem* mdi = FindMDIButtonsItem())
    for (int i = 0; i < mdi->CountChildren(); ++i)
      TrailingInternal += AddViewersForItem(ViewerCount(), mdi->ChildAt(i), false, false, 0);
  if (TTBCustomItem* chevron = FindChevronItem())
    TrailingInternal += AddViewersForItem(ViewerCount(), chevron, false, false, 0);
}

void TTBView::SetUsePriority(bool v) {
  if (usePriority_ == v) return;
  usePriority_ = v;
  RebuildViewers();
}

void TTBView::ForgetViewer(TTBItemViewer* v) {
  if (selected_ == v) selected_ = nullptr;
  if (submenuViewer_ == v) CloseSubmenus();
  if (priorityOrder_) priorityOrder_->erase(std::remove(priorityOrder_->begin(), priorityOrder_->end(), v),
                                            priorityOrder_->end());
}

void TTBView::DropViewer(TTBItemViewer* v) {
  ForgetViewer(v);
  viewers_.erase(std::find(viewers_.begin(), viewers_.end(), v));
  delete v;
}

void TTBView::ReplaceViewer(TTBItemViewer* old, TTBItemViewer* replacement) {
  auto it = std::find(viewers_.begin(), viewers_.end(), old);
  if (it == viewers_.end()) {
    delete replacement;
    return;
  }
  replacement->NestLevel = old->NestLevel;
  *it = replacement;
  if (priorityOrder_) std::replace(priorityOrder_->begin(), priorityOrder_->end(), old, replacement);
  if (selected_ == old) selected_ = nullptr;
  if (submenuViewer_ == old) CloseSubmenus();
  delete old;
}

void TTBView::HandleItemInserted(TTBCustomItem* sender, int, TTBCustomItem* item) {
  InvalidatePositions();
  const bool atFront = !item->IsLoading() && NewViewersFirst;
  const int end = ViewerCount() - TrailingInternal;
  auto insertionPoint = [&](int from, int to, int level) {
    TTBCustomItem* parent = item->ParentNode();
    const int pos = parent ? parent->IndexOfChild(item) : -1;
    if (parent && pos >= 0 && pos + 1 < parent->CountChildren()) {
      TTBCustomItem* next = parent->ChildAt(pos + 1);
      for (int i = from; i < to; ++i)
        if (viewers_[i]->ShownItem() == next && viewers_[i]->NestLevel == level) return i;
    }
    return to;
  };
  if (sender == shownParent_) {
    AddViewersForItem(insertionPoint(LeadingInternal, end, 0), item, atFront, true, 0);
    return;
  }
  // A nested embedded group: insert once after every viewer of the group.
  int searchFrom = 0;
  for (;;) {
    int groupAt = -1;
    for (int i = searchFrom; i < ViewerCount() - TrailingInternal; ++i)
      if (viewers_[i]->ShownItem() == sender) {
        groupAt = i;
        break;
      }
    if (groupAt < 0) return;
    const int level = viewers_[groupAt]->NestLevel + 1;
    const int from = groupAt + 1;
    int to = from;
    const int limit = ViewerCount() - TrailingInternal;
    while (to < limit && viewers_[to]->NestLevel >= level) ++to;
    bool already = false;
    for (int i = from; i < to; ++i)
      if (viewers_[i]->ShownItem() == item && viewers_[i]->NestLevel == level) already = true;
    if (!already) AddViewersForItem(insertionPoint(from, to, level), item, atFront, true, level);
    searchFrom = groupAt + 1;
  }
}

void TTBView::HandleItemDeleting(TTBCustomItem* item) {
  InvalidatePositions();
  for (int i = 0; i < ViewerCount();) {
    if (viewers_[i]->ShownItem() != item) {
      ++i;
      continue;
    }
    const int level = viewers_[i]->NestLevel;
    int last = i + 1;
    while (last < ViewerCount() && viewers_[last]->NestLevel > level) ++last;
    std::vector<TTBItemViewer*> gone(viewers_.begin() + i, viewers_.begin() + last);
    for (TTBItemViewer* v : gone) DropViewer(v);
  }
}

void TTBView::ShownParentChanged(TTBCustomItem* sender, bool relayed, TTBItemChangedAction action, int index,
                                 TTBCustomItem* item) {
  switch (action) {
    case tbicInserted: HandleItemInserted(sender, index, item); break;
    case tbicDeleting: HandleItemDeleting(item); break;
    case tbicSubitemsChanged:
      if (relayed) RebuildViewers();
      break;
    case tbicSubitemsBeginUpdate: BeginUpdate(); break;
    case tbicSubitemsEndUpdate: EndUpdate(); break;
    case tbicInvalidate:
      for (TTBItemViewer* v : viewers_)
        if (v->ShownItem() == item) InvalidateViewer(v);
      break;
    case tbicInvalidateAndResize: InvalidatePositions(); break;
    case tbicRecreateItemViewers:
      InvalidatePositions();
      for (TTBItemViewer* v : std::vector<TTBItemViewer*>(viewers_))
        if (v->ShownItem() == item) ReplaceViewer(v, item->ViewerClass(this)(this, item, v->NestLevel));
      break;
    case tbicSubMenuImagesChanged: RefreshLayout(); break;
    case tbicNameChanged: return;
  }
  if (action != tbicSubitemsEndUpdate) ValidateUnlessBusy();
}

void TTBView::SourceItemChanged(TTBCustomItem*, bool, TTBItemChangedAction action, int, TTBCustomItem*) {
  if (action == tbicSubitemsChanged)
    RelinkShownParent();
  else if (action == tbicSubMenuImagesChanged && sourceItem_ != shownParent_)
    RefreshLayout();
}

void TTBView::RefreshLayout() {
  InvalidatePositions();
  ValidateUnlessBusy();
  if (submenuView_) submenuView_->RefreshLayout();
}

void TTBView::ValidateUnlessBusy() {
  if (updateDepth_ > 0 || IsDestroying()) return;
  if (sourceItem_ && (sourceItem_->IsLoading() || (sourceItem_->Owner() && sourceItem_->Owner()->IsLoading())))
    return;
  ValidatePositions();
}

void TTBView::EndUpdate() {
  if (updateDepth_ > 0 && --updateDepth_ == 0) ValidateUnlessBusy();
}

// ---- Viewers and positions ---------------------------------------------------------------

TTBItemViewer* TTBView::ViewerAt(int index) const {
  if (index < 0 || index >= ViewerCount()) throw ETBItemError("Toolbar item index out of range");
  return viewers_[static_cast<size_t>(index)];
}

int TTBView::IndexOfViewer(TTBItemViewer* v) const {
  if (!v) return -1;
  auto it = std::find(viewers_.begin(), viewers_.end(), v);
  return it == viewers_.end() ? -1 : static_cast<int>(it - viewers_.begin());
}

TTBItemViewer* TTBView::Find(TTBCustomItem* item) const {
  for (TTBItemViewer* v : viewers_)
    if (v->ShownItem() == item) return v;
  return nullptr;
}

TTBItemViewer* TTBView::FindViewerOfItem(TTBCustomItem* item) const {
  if (TTBItemViewer* v = Find(item)) return v;
  throw ETBItemError("An item viewer associated the specified item could not be found");
}

TTBItemViewer* TTBView::ViewerAtPoint(POINT p) {
  ValidatePositions();
  for (TTBItemViewer* v : viewers_)
    if (v->Placed && PtInRect(&v->Bounds, p)) return v;
  return nullptr;
}

void TTBView::ValidatePositions() {
  if (!layoutValid_) RecalcPositions();
}

void TTBView::RecalcPositions() {
  POINT size{0, 0};
  CalculatePositions(size);
}

void TTBView::CalculatePositions(POINT& size) {
  int lines = 0;
  POINT natural = NaturalSize;
  LayoutViewers(true, Direction, WrapLimit, ChevronLimit, ChevronRoom, natural, size, lines);
  NaturalSize = natural;
  layoutValid_ = true;
  HWND wnd = hostWindow_ && hostWindow_->HandleAllocated() ? hostWindow_->Handle() : nullptr;
  if (wnd) ValidateRect(wnd, nullptr);
  ResizeWindowToContent(size.x, size.y);
  if (wnd) RepaintNow(wnd);
}

void TTBView::QueryMargins(TTBViewDirection direction, RECT& margins) {
  margins = direction == vdFloating ? RECT{4, 2, 4, 1} : RECT{0, 0, 0, 0};
}

TFont* TTBView::ResolveFont() {
  if (TFont* f = ToolbarMenuFont()) return f;
  return hostWindow_ ? hostWindow_->Font() : nullptr;
}

void TTBView::InvalidatePositions() {
  if (!layoutValid_) return;
  layoutValid_ = false;
  if (hostWindow_ && hostWindow_->HandleAllocated()) InvalidateRect(hostWindow_->Handle(), nullptr, TRUE);
}

void TTBView::InvalidateViewer(TTBItemViewer* v) {
  if (!layoutValid_ || !v || !hostWindow_ || !hostWindow_->HandleAllocated()) return;
  if (!v->Placed || IsRectEmpty(&v->Bounds) || dynamic_cast<TTBControlItem*>(v->ShownItem())) return;
  v->ViewerFlags |= vfRepaintPending;
  InvalidateRect(hostWindow_->Handle(), &v->Bounds, FALSE);
}

void TTBView::CollectOverflowedControls(std::vector<TWinControl*>& list) {
  for (TTBItemViewer* v : viewers_)
    if (v->Overflowed)
      if (auto* ci = dynamic_cast<TTBControlItem*>(v->ShownItem()))
        if (auto* wc = dynamic_cast<TWinControl*>(ci->Control())) list.push_back(wc);
}

// ---- Selection ------------------------------------------------------------------------------

void TTBView::SetSelection(TTBItemViewer* v, bool byMouse) {
  TTBItemViewer* old = selected_;
  if (v != old) {
    if (v && upperView_ && upperView_->submenuViewer_ != upperView_->selected_) {
      upperView_->SelectViewer(upperView_->submenuViewer_);
      upperView_->DisarmTimer(1);
      upperView_->DisarmTimer(0);
    }
    if (StateFlags & vsfModal) {
      if (IsToolbar || !byMouse) {
        DisarmTimer(1);
        if (!v || v != submenuViewer_) CloseSubmenus();
      } else if (submenuViewer_ && !(RunningTimers & (1u << 1))) {
        ArmTimer(1, MenuOpenDelay());
      }
    }
    ReleaseViewCapture();
    if (old) old->NotifySelectionLost();
    selected_ = v;
    SelectedByMouse = byMouse;
  }
  bool onSel = false;
  if (v && hostWindow_) {
    POINT p = GetMessagePoint();
    if (FindDragTarget(p, true) == hostWindow_ && hostWindow_->HandleAllocated()) {
      POINT c = p;
      ScreenToClient(hostWindow_->Handle(), &c);
      if (ViewerAtPoint(c) == v) {
        POINT rel = v->ScreenToViewer(p);
        onSel = !HasCapture || v->IsPtInButtonPart(rel.x, rel.y);
      }
    }
  }
  if (v == old) {
    if (onSel != MouseOnSelection) {
      MouseOnSelection = onSel;
      if (HasCapture && v && (v->ShownItem()->ItemStyle() & isfRedrawOnMouseOver)) InvalidateViewer(v);
    }
    return;
  }
  MouseOnSelection = onSel;
  if (old && (old->ShownItem()->ItemStyle() & isfRedrawOnSelChange)) InvalidateViewer(old);
  if (v) {
    if (v->ShownItem()->ItemStyle() & isfRedrawOnSelChange) InvalidateViewer(v);
    v->NotifySelectionGained();
  }
  AnnounceFocus();
  if (StateFlags & vsfModal) {
    if (!IsToolbar) {
      DisarmTimer(0);
      if (v && byMouse && (v->ShownItem()->ItemStyle() & isfSubmenu)) ArmTimer(0, MenuOpenDelay());
    } else if (v) {
      if (byMouse && upperView_) StateFlags |= vsfDropDownMode;
      if ((StateFlags & vsfDropDownMode) && (byMouse || !(v->ShownItem()->ItemStyle() & isfNoAutoOpen)))
        OpenSubmenuOfSelection(!byMouse);
    }
  }
}

TTBItemViewer* TTBView::NextSelectableViewer(TTBItemViewer* v, bool forward) {
  ValidatePositions();
  const int n = ViewerCount();
  if (n == 0) return nullptr;
  int start = IndexOfViewer(v);
  int i = start;
  for (int step = 0; step < n; ++step) {
    if (i < 0)
      i = forward ? 0 : n - 1;
    else
      i = forward ? (i + 1) % n : (i - 1 + n) % n;
    TTBItemViewer* c = viewers_[static_cast<size_t>(i)];
    TTBCustomItem* it = c->ShownItem();
    if ((c->Placed || c->ScrolledOut) && it->Visible() && (it->ItemStyle() & isfSelectable)) return c;
    if (i == start) break;
  }
  return nullptr;
}

TTBItemViewer* TTBView::FirstSelectableViewer() {
  TTBItemViewer* first = NextSelectableViewer(nullptr, true);
  TTBItemViewer* v = first;
  while (v && (v->ShownItem()->ItemStyle() & isfSkipOnSelectFirst)) {
    TTBItemViewer* next = NextSelectableViewer(v, true);
    if (!next || next == first) break;
    v = next;
  }
  return v;
}

bool TTBView::OpenSubmenuOfSelection(bool selectFirst) {
  DisarmTimer(1);
  DisarmTimer(0);
  if (selected_ != submenuViewer_) {
    // Also without a selection: a submenu left open for a viewer that is no longer selected goes.
    CloseSubmenus();
    TTBCustomItem* it = selected_ ? selected_->ShownItem() : nullptr;
    if (it && it->Enabled() && (it->ItemStyle() & isfSubmenu))
      it->ShowPopup(this, selected_, !IsToolbar, selectFirst, false, POINT{0, 0}, 0);
  }
  return submenuViewer_ != nullptr;
}

void TTBView::CloseSubmenus() {
  if (submenuView_) submenuView_->CloseSubmenus();
  DisarmTimer(1);
  TObject* wnd = submenuWindow_;
  submenuViewer_ = nullptr;
  submenuView_ = nullptr;
  submenuWindow_ = nullptr;
  delete wnd;
}

void TTBView::LeaveDropDown() {
  if (IsToolbar) StateFlags &= static_cast<unsigned char>(~vsfDropDownMode);
  CloseSubmenus();
}

void TTBView::TrackPointer(POINT p, bool allowNewSelection) {
  if (HasCapture) {
    StateFlags |= vsfMouseInWindow;
    return;
  }
  TTBItemViewer* candidate = (StateFlags & vsfModal) ? selected_ : nullptr;
  HWND wnd = hostWindow_ && hostWindow_->HandleAllocated() ? hostWindow_->Handle() : nullptr;
  bool over = false;
  if (wnd && p.x != INT_MIN) over = WindowFromPoint(p) == wnd;
  if (over) {
    StateFlags |= vsfMouseInWindow;
    if (InPopup) candidate = nullptr;
    if (allowNewSelection || selected_) {
      POINT c = p;
      ScreenToClient(wnd, &c);
      if (TTBItemViewer* v = ViewerAtPoint(c)) {
        // A menu bar's clicks-transparent item (a title bar's caption) is
        // nothing to choose: the menu open beside it stays open while the
        // pointer passes over it.
        const bool passOver = (StateFlags & vsfModal) && !InPopup && candidate &&
                              (v->Item()->ItemStyle() & isfClicksTransparent);
        if (!passOver) candidate = v;
      }
    }
  } else {
    const bool wasInside = (StateFlags & vsfMouseInWindow) != 0;
    StateFlags &= static_cast<unsigned char>(~vsfMouseInWindow);
    if (InPopup && wasInside && candidate && candidate != submenuViewer_) candidate = nullptr;
  }
  SetSelection(candidate, true);
  if (InPopup && (StateFlags & vsfModal) && over && !HasCapture) {
    POINT c = p;
    ScreenToClient(wnd, &c);
    if (UpArrowShown && c.y < kScrollArrow) {
      DisarmTimer(3);
      if (!(RunningTimers & (1u << 2))) ArmTimer(2, 100);
    } else if (DownArrowShown && c.y >= HeightLimit - kScrollArrow) {
      DisarmTimer(2);
      if (!(RunningTimers & (1u << 3))) ArmTimer(3, 100);
    } else {
      DisarmTimer(2);
      DisarmTimer(3);
    }
  }
}

void TTBView::ActivateSelection(bool givePriority) {
  if (selected_ && selected_->ShownItem()->Enabled()) {
    TTBCustomItem* it = selected_->ShownItem();
    if ((it->ItemStyle() & isfSubmenu) && !(it->ItemStyle() & isfSplitButton)) {
      OpenSubmenuOfSelection(true);
      return;
    }
    if (it->ItemStyle() & isfSelectable) {
      selected_->Execute(givePriority);
      return;
    }
  }
  FinishCancel();
}

void TTBView::StepSelection(bool forward) {
  SelectViewer(NextSelectableViewer(selected_, forward));
  BringSelectionIntoView();
}

void TTBView::ScrollByRow(bool down) {
  TTBItemViewer* best = nullptr;
  for (TTBItemViewer* v : viewers_) {
    if (!v->ScrolledOut || (v->ShownItem()->ItemStyle() & isfSeparator)) continue;
    if (down) {
      if (v->Bounds.bottom > HeightLimit - kScrollArrow && (!best || v->Bounds.bottom < best->Bounds.bottom)) best = v;
    } else {
      if (v->Bounds.top < kScrollArrow && (!best || v->Bounds.top > best->Bounds.top)) best = v;
    }
  }
  if (!best) return;
  if (down)
    ScrollPos += best->Bounds.bottom - (HeightLimit - kScrollArrow);
  else
    ScrollPos -= kScrollArrow - best->Bounds.top;
  RecalcPositions();
}

void TTBView::BringSelectionIntoView() {
  if (!selected_ || !selected_->ScrolledOut) return;
  if (selected_->Bounds.top < kScrollArrow)
    ScrollPos -= kScrollArrow - selected_->Bounds.top;
  else if (selected_->Bounds.bottom > HeightLimit - kScrollArrow)
    ScrollPos += selected_->Bounds.bottom - (HeightLimit - kScrollArrow);
  else
    return;
  RecalcPositions();
}

void TTBView::PromoteViewer(TTBItemViewer* v) {
  if (!v) return;
  if (ChevronSourceView) {
    const int i = IndexOfViewer(v) + ChevronSourceView->LeadingInternal;
    if (i >= 0 && i < ChevronSourceView->ViewerCount()) ChevronSourceView->PromoteViewer(ChevronSourceView->ViewerAt(i));
  } else if (priorityOrder_) {
    auto it = std::find(priorityOrder_->begin(), priorityOrder_->end(), v);
    if (it != priorityOrder_->end()) {
      priorityOrder_->erase(it);
      priorityOrder_->insert(priorityOrder_->begin(), v);
      if (!layoutValid_ || v->Overflowed) RecalcPositions();
    }
  }
  if (upperView_ && upperView_->submenuViewer_) upperView_->PromoteViewer(upperView_->submenuViewer_);
}

TTBItemViewer* TTBView::TopPriorityViewer() {
  const std::vector<TTBItemViewer*>& order = priorityOrder_ ? *priorityOrder_ : viewers_;
  for (TTBItemViewer* v : order)
    if (v->Placed && !(v->ShownItem()->ItemStyle() & isfSeparator)) return v;
  return nullptr;
}

void TTBView::UpdateAccelUnderlines(bool show) {
  bool state = true;
  if (!show && (ViewStyle & vstKeyboardCues)) state = AreMenuUnderlinesShown();
  if (state == ((StateFlags & vsfAccelsShown) != 0)) return;
  if (state)
    StateFlags |= vsfAccelsShown;
  else
    StateFlags &= static_cast<unsigned char>(~vsfAccelsShown);
  if (hostWindow_ && hostWindow_->HandleAllocated() && hostWindow_->Visible())
    for (TTBItemViewer* v : viewers_)
      if (v->ShowsCaption() && FindAccelChar(v->GetCaptionText()) != 0) InvalidateViewer(v);
}

void TTBView::AbortMenus() {
  FinishCancel();
  TTBView* v = this;
  while (v->submenuView_) v = v->submenuView_;
  for (; v; v = v->upperView_) {
    for (int k = 0; k <= 3; ++k) v->DisarmTimer(k);
    if (v->InPopup && v->hostWindow_ && v->hostWindow_->HandleAllocated())
      ShowWindow(v->hostWindow_->Handle(), SW_HIDE);
  }
}

TTBItemViewer* TTBView::FindAccelViewer(TTBItemViewer* start, wchar_t key, bool& isOnly, bool primaryOnly) {
  isOnly = false;
  const int n = ViewerCount();
  if (n == 0 || key == 0) return nullptr;
  auto candidate = [&](TTBItemViewer* v) {
    TTBCustomItem* it = v->ShownItem();
    return (v->Placed || v->ScrolledOut) && (it->ItemStyle() & isfSelectable) && it->Visible() && v->ShowsCaption() &&
           !v->GetCaptionText().empty();
  };
  auto matches = [&](TTBItemViewer* v, int pass) {
    const WideString text = v->GetCaptionText();
    const wchar_t accel = FindAccelChar(text);
    if (pass == 0) return accel != 0 && SameCharIgnoringCase(accel, key);
    const WideString plain = RemoveAmpersands(text);
    return accel == 0 && key != L' ' && !plain.empty() && SameCharIgnoringCase(plain[0], key);
  };
  auto search = [&](int from, int pass, bool enabled) -> int {
    for (int step = 1; step <= n; ++step) {
      const int i = (from + step + n) % n;
      TTBItemViewer* v = viewers_[static_cast<size_t>(i)];
      if (candidate(v) && v->ShownItem()->Enabled() == enabled && matches(v, pass)) return i;
    }
    return -1;
  };
  const int from = start ? IndexOfViewer(start) : -1;
  for (int pass = 0; pass < (primaryOnly ? 1 : 2); ++pass)
    for (bool enabled : {true, false}) {
      const int found = search(from < 0 ? n - 1 : from, pass, enabled);
      if (found < 0) continue;
      TTBItemViewer* v = viewers_[static_cast<size_t>(found)];
      isOnly = !enabled || search(found, pass, enabled) == found;
      return v;
    }
  return nullptr;
}

// ---- Keyboard --------------------------------------------------------------------------------

void TTBView::HandleKey(WORD& key, TShiftState shift) {
  TTBView* t = NearestToolbarView();
  switch (key) {
    case VK_TAB: StepSelection(!(shift & ssShift)); break;
    case VK_RETURN: ActivateSelection(true); break;
    case VK_ESCAPE:
      if (upperView_)
        upperView_->LeaveDropDown();
      else
        FinishCancel();
      break;
    case VK_MENU:
    case VK_F10: FinishCancel(); break;
    case VK_HOME:
    case VK_END:
      SelectViewer(NextSelectableViewer(nullptr, key == VK_HOME));
      BringSelectionIntoView();
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (t == this && Direction == vdVertical) {
        OpenSubmenuOfSelection(true);
      } else if (key == VK_LEFT) {
        if (!t || t->Direction == vdVertical) {
          if (upperView_) upperView_->LeaveDropDown();
        } else if (t == this || t == upperView_) {
          t->StepSelection(false);
        } else if (upperView_) {
          upperView_->CloseSubmenus();
        }
      } else {
        if (t == this)
          t->StepSelection(true);
        else if (!OpenSubmenuOfSelection(true) && t && t->Direction != vdVertical)
          t->StepSelection(true);
      }
      break;
    case VK_UP:
    case VK_DOWN:
      if (t == this && Direction != vdVertical)
        OpenSubmenuOfSelection(true);
      else
        StepSelection(key == VK_DOWN);
      break;
    case VK_F1: {
      for (TTBView* v = this; v; v = v->upperView_)
        if (v->selected_ && v->selected_->ShownItem()->HelpContext() != 0) {
          FinishWithHelp(v->selected_->ShownItem()->HelpContext());
          break;
        }
      break;
    }
    default: return;
  }
  key = 0;
}

// ---- Outcome ----------------------------------------------------------------------------------

void TTBView::FinishCancel() { TopmostView()->Outcome.Kind = okCancel; }

void TTBView::FinishWithClick(TTBItemViewer* v) {
  TTBMenuOutcome& o = TopmostView()->Outcome;
  o.Kind = okClickItem;
  o.ChosenItem = v ? v->ShownItem() : nullptr;
}

void TTBView::FinishWithHelp(int topic) {
  TTBMenuOutcome& o = TopmostView()->Outcome;
  o.Kind = okHelp;
  o.HelpTopic = topic;
}

void TTBView::FinishWithSystemMenu(HWND wnd, WCHAR key) {
  TTBMenuOutcome& o = TopmostView()->Outcome;
  o.Kind = okSystemMenu;
  o.MenuWnd = wnd;
  o.MenuKey = key;
}

bool TTBView::OutcomePending() { return TopmostView()->Outcome.Kind != okNone; }

TTBView* TTBView::TopmostView() {
  TTBView* v = this;
  while (v->upperView_) v = v->upperView_;
  return v;
}

TTBView* TTBView::NearestToolbarView() {
  for (TTBView* v = this; v; v = v->upperView_)
    if (v->IsToolbar) return v;
  return nullptr;
}

void TTBView::ReleaseViewCapture() {
  if (!HasCapture) return;
  HasCapture = false;
  TBLastPointerPos.x = INT_MIN;
  if (selected_) selected_->Invalidate();
}

// ---- Timers ------------------------------------------------------------------------------------

void TTBView::ArmTimer(int kind, int interval) {
  DisarmTimer(kind);
  HWND wnd = TimerWindow();
  if (!wnd) return;
  SetTimer(wnd, 9000 + static_cast<UINT_PTR>(kind), static_cast<UINT>(interval), nullptr);
  RunningTimers |= 1u << kind;
}

void TTBView::DisarmTimer(int kind) {
  if (!(RunningTimers & (1u << kind))) return;
  RunningTimers &= ~(1u << kind);
  if (HWND wnd = TimerWindow()) KillTimer(wnd, 9000 + static_cast<UINT_PTR>(kind));
}

void TTBView::DisarmAllTimers() {
  for (int k = 0; k <= 3; ++k) DisarmTimer(k);
}

// ---- Hints and accessibility --------------------------------------------------------------------

void TTBView::AnswerHintShow(THintInfo& hintInfo) {
  TTBItemViewer* v = ViewerAtPoint(hintInfo.CursorPos);
  if (!v) {
    hintInfo.HintStr.clear();
    return;
  }
  hintInfo.CursorRect = v->Bounds;
  hintInfo.HintWideStr = v->BuildWideHint();
  hintInfo.HintStr = WideToAnsi(hintInfo.HintWideStr);
  hintInfo.HintData = v;
}


}  // namespace kelnor
