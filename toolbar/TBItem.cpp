/*
 * Keeps a tree of toolbar and menu items, in which an item deletes its children when it is
 * destroyed. A property setter stores its value and reports it through the parent, whose Deliver
 * calls the registered callbacks and passes the change on through embedded groups and links.
 * Actions feed values in through an action link, while mouse, shortcut and posted clicks meet in
 * PerformClick. Handlers run in the middle of these paths and may change the tree or free the
 * item, so several methods work on copies and watch for their own destruction. The per-thread
 * click queue lives until the thread's last counted object is gone.
 */
#include "toolbar/TBItem.h"
#include "toolbar/TBPopup.h"

#include <algorithm>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/base/MessageQueue.h"
#include "framework/base/Startup.h"
#include "toolbar/TBAccessibility.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/Controls.h"
#include "framework/ui/Forms.h"
#include "toolbar/TBUtils.h"
#include "toolbar/TBView.h"

namespace kelnor {

KELNOR_IMPLEMENT(ETBItemError, Exception)
KELNOR_IMPLEMENT(TTBImageChangeLink, TChangeLink)
KELNOR_IMPLEMENT(TTBCustomItemActionLink, TActionLink)
KELNOR_IMPLEMENT(TTBCustomItem, TComponent)
KELNOR_IMPLEMENT(TTBRootItem, TTBCustomItem)
KELNOR_IMPLEMENT(TTBGroupItem, TTBCustomItem)
KELNOR_IMPLEMENT(TTBSeparatorItem, TTBCustomItem)
KELNOR_IMPLEMENT(TTBControlItem, TTBCustomItem)

namespace {

// A change in one of these options alters how an item is drawn or measured, so
// RecalcResolvedOptions asks for a new layout only for them.
constexpr TTBItemOptions kLookOptions = tboDefault | tboDropdownArrow | tboImageAboveCaption | tboNoRotation |
                                        tboSameWidth | tboToolbarStyle | tboToolbarSize;

// tboToolbarSize counts only together with tboToolbarStyle; without the style it is dropped.
TTBItemOptions DropToolbarSizeAlone(TTBItemOptions o) {
  return (o & tboToolbarStyle) ? o : (o & ~tboToolbarSize);
}

[[noreturn]] void IndexOutOfRange() { throw ETBItemError("Toolbar item index out of range"); }

}  // namespace

TTBCustomItem::TTBCustomItem(TComponent* owner) : TComponent(owner) { AddTBObjectRef(); }

TTBCustomItem::~TTBCustomItem() {
  Destroying();
  // A click already posted would otherwise reach a pointer to the freed item. This marks its slot
  // as cancelled.
  CancelDeferredClicks(this);
  while (!children_.empty()) delete children_.back();  // each takes itself out
  // The parent sends tbicDeleting while this item is still in its list, then drops it. After this
  // no parent points here.
  if (parent_) parent_->RemoveChild(this);
  delete link_;
  link_ = nullptr;
  delete imagesWatch_;
  imagesWatch_ = nullptr;
  delete subMenuImagesWatch_;
  subMenuImagesWatch_ = nullptr;
  // Items that show this item's children stop doing so.
  if (linkingItems_)
    for (TTBCustomItem* l : std::vector<TTBCustomItem*>(*linkingItems_))
      if (l->linkSubitems_ == this) l->SetLinkSubitems(nullptr);
  // Takes this item out of the linkingItems_ list of the item it shows, so that no pointer to it
  // stays there.
  if (linkSubitems_) SetLinkSubitems(nullptr);
  delete linkingItems_;
  linkingItems_ = nullptr;
  // Matches the constructor's AddTBObjectRef. The last release on a thread also frees its click
  // queue.
  ReleaseTBObjectRef();
}

// ---- Properties -----------------------------------------------------------------

void TTBCustomItem::ChangeCaption(const AnsiString& v) {
  if (caption_ == v) return;
  caption_ = v;
  NotifyChanged(true);
}

// The wide text is used only while it still narrows to caption_. When ChangeCaption has replaced
// caption_ alone, the old wide text no longer matches and the narrow one is widened instead.
WideString TTBCustomItem::WideCaption() const {
  return !wideCaption_.empty() && WideToAnsi(wideCaption_) == caption_ ? wideCaption_ : AnsiToWide(caption_);
}

void TTBCustomItem::SetCaption(const WideString& v) {
  if (WideCaption() == v) return;
  // Stored before the notification, because a callback that reads WideCaption must already find
  // the new text.
  wideCaption_ = v;
  const AnsiString ansi = WideToAnsi(v);
  // The views show the wide caption: a new one with the same narrowed form
  // repaints all the same.
  if (ansi != caption_)
    ChangeCaption(ansi);
  else
    NotifyChanged(true);
}

WideString TTBCustomItem::WideHint() const {
  return !wideHint_.empty() && WideToAnsi(wideHint_) == hint_ ? wideHint_ : AnsiToWide(hint_);
}

// A hint takes no room in the layout, so nothing is notified.
void TTBCustomItem::SetHint(const WideString& v) {
  wideHint_ = v;
  hint_ = WideToAnsi(v);
}

WideString TTBCustomItem::DisplayCaption() const { return WideCaption(); }

// Checking an item unchecks its group. The siblings are set to false, and only setting true leads
// into the group walk, so this does not recurse back.
void TTBCustomItem::SetChecked(bool v) {
  if (checked_ == v) return;
  checked_ = v;
  // The change reaches the owners' handlers (a tab set's change), which
  // may free this item.
  const TFreedWatch self{this};
  NotifyChanged(false);
  if (v && !self.Freed()) UncheckGroupSiblings();
}

void TTBCustomItem::SetEnabled(bool v) {
  if (enabled_ == v) return;
  enabled_ = v;
  NotifyRepaint();
}

void TTBCustomItem::SetVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  NotifyChanged(true);
}

void TTBCustomItem::SetRadioItem(bool v) {
  if (radioItem_ == v) return;
  radioItem_ = v;
  NotifyChanged(false);
}

// A checked item that joins a group becomes its checked one: moved into group 2, it unchecks the
// item that was checked there.
void TTBCustomItem::SetGroupIndex(int v) {
  if (groupIndex_ == v) return;
  groupIndex_ = v;
  if (checked_) UncheckGroupSiblings();
}

void TTBCustomItem::SetDisplayMode(TTBItemDisplayMode v) {
  if (displayMode_ == v) return;
  displayMode_ = v;
  NotifyChanged(true);
}

void TTBCustomItem::SetImageIndex(int v) {
  if (imageIndex_ == v) return;
  // -1 means no image. Going from -1 to 3 or back changes the item's size, while going from 3 to 5
  // only needs a repaint.
  const bool resize = (imageIndex_ == -1) != (v == -1);
  imageIndex_ = v;
  NotifyChanged(resize);
}

// Shared by both image list properties. The watch object is created with the first list, moved
// from list to list, and deleted when the field becomes null. The same list may sit in both
// fields, which is why the free notification is dropped with care.
void TTBCustomItem::SwapImageList(TCustomImageList*& field, TTBImageChangeLink*& watch, TCustomImageList* value,
                                  bool subMenu) {
  if (field == value) return;
  // With no old list the sizes are -1, which no real list has, so the first list counts as a size
  // change.
  const int oldW = field ? field->Width() : -1, oldH = field ? field->Height() : -1;
  bool sizeChanged = false;
  if (field) {
    if (watch) field->UnRegisterChanges(watch);
    // Keep the free notification while the other list field still uses it.
    if (field != (subMenu ? images_ : subMenuImages_)) field->RemoveFreeNotification(this);
  }
  field = value;
  if (!value) {
    delete watch;
    watch = nullptr;
    sizeChanged = true;
  } else {
    sizeChanged = value->Width() != oldW || value->Height() != oldH;
    if (!watch) {
      watch = new TTBImageChangeLink;
      watch->OnChange = TNotifyEvent(this, &TTBCustomItem::ImageListChanged);
    }
    // These sizes are what ImageListChanged later compares with to tell a resize from a mere
    // repaint.
    watch->SeenWidth = value->Width();
    watch->SeenHeight = value->Height();
    value->RegisterChanges(watch);
    value->FreeNotification(this);
  }
  if (subMenu)
    NotifySubMenuImages();
  else
    NotifyChanged(sizeChanged);
}

void TTBCustomItem::SetImages(TCustomImageList* v) { SwapImageList(images_, imagesWatch_, v, false); }

void TTBCustomItem::SetSubMenuImages(TCustomImageList* v) {
  SwapImageList(subMenuImages_, subMenuImagesWatch_, v, true);
}

// One list may serve both fields, so the two tests are independent and both blocks can run for one
// change.
void TTBCustomItem::ImageListChanged(TObject* sender) {
  if (subMenuImagesWatch_ && sender == subMenuImages_) {
    subMenuImagesWatch_->SeenWidth = subMenuImages_->Width();
    subMenuImagesWatch_->SeenHeight = subMenuImages_->Height();
    NotifySubMenuImages();
  }
  if (imagesWatch_ && sender == images_) {
    // Must be worked out before the seen sizes are overwritten below, or the comparison would find
    // no difference.
    const bool resized = imagesWatch_->SeenWidth != images_->Width() || imagesWatch_->SeenHeight != images_->Height();
    imagesWatch_->SeenWidth = images_->Width();
    imagesWatch_->SeenHeight = images_->Height();
    NotifyChanged(resized);
  }
}

void TTBCustomItem::SetOptions(TTBItemOptions v) {
  // Normalised before the comparison, so that setting tboToolbarSize alone on an item without
  // options is no change.
  v = DropToolbarSizeAlone(v);
  if (options_ == v) return;
  options_ = v;
  RecalcResolvedOptions();
}

void TTBCustomItem::SetMaskOptions(TTBItemOptions v) {
  if (maskOptions_ == v) return;
  maskOptions_ = v;
  RecalcResolvedOptions();
}

void TTBCustomItem::SetInheritOptions(bool v) {
  if (inheritOptions_ == v) return;
  inheritOptions_ = v;
  RecalcResolvedOptions();
}

// Resolved options are the parent's resolved ones, less the masked ones, plus the item's own.
// Example: the parent has tboDefault, tboNoRotation and tboImageAboveCaption, the mask is
// tboNoRotation and the item's own option is tboSameWidth; the result is tboImageAboveCaption with
// tboSameWidth. tboDefault is not inherited.
void TTBCustomItem::RecalcResolvedOptions() {
  const TTBItemOptions inherited =
      (inheritOptions_ && parent_) ? (parent_->resolvedOptions_ & ~static_cast<TTBItemOptions>(tboDefault)) : 0;
  const TTBItemOptions v = DropToolbarSizeAlone((inherited & ~maskOptions_) | options_);
  // The children depend on this value alone, so an unchanged one ends the walk down the tree.
  if (v == resolvedOptions_) return;
  const TTBItemOptions changed = v ^ resolvedOptions_;
  // Stored before notifying and before the recursion, since the children read it from their
  // parent.
  resolvedOptions_ = v;
  if (changed & kLookOptions) NotifyChanged(true);
  for (TTBCustomItem* c : children_)
    if (c->inheritOptions_) c->RecalcResolvedOptions();
}

// The link is kept at both ends: linkSubitems_ here and linkingItems_ at the target. Deliver and
// the destructor walk the target's list, so the two must change together. A link to itself is
// taken as no link.
void TTBCustomItem::SetLinkSubitems(TTBCustomItem* v) {
  if (v == this) v = nullptr;
  if (linkSubitems_ == v) return;
  if (linkSubitems_) {
    ListRemoveAndFree(linkSubitems_->linkingItems_, this);
    linkSubitems_->RemoveFreeNotification(this);
  }
  linkSubitems_ = v;
  if (v) {
    v->FreeNotification(this);
    ListAddUnique(v->linkingItems_, this);
  }
  // The children shown for this item are now others, though its own list has not changed; hence no
  // index and no item.
  NotifySelf(tbicSubitemsChanged, -1, nullptr);
}

TBasicAction* TTBCustomItem::Action() const { return link_ ? link_->Action() : nullptr; }

void TTBCustomItem::SetAction(TBasicAction* v) {
  // Taking the action away drops the link only. The values the action gave the item stay as they
  // are.
  if (!v) {
    delete link_;
    link_ = nullptr;
    return;
  }
  if (!link_) link_ = ActionLinkClass()(this);
  link_->SetAction(v);
  link_->OnChange = TNotifyEvent(this, &TTBCustomItem::ActionChanged);
  // While either side is loading, values the item already has win over the action's; otherwise the
  // action's replace them.
  ApplyActionProperties(v, IsLoading() || v->IsLoading());
  v->FreeNotification(this);
}

void TTBCustomItem::ActionChanged(TObject* sender) {
  // A message from something other than the current action is ignored. The cast is sound because
  // the sender has just been found equal to Action().
  if (sender && sender == Action()) ApplyActionProperties(static_cast<TBasicAction*>(sender), false);
}

// With checkDefaults, a property is taken over only while it still has its default. An item loaded
// with the caption Open and image index -1 keeps the caption and takes the action's image. Enabled
// and visible default to true, so their tests read the other way round.
void TTBCustomItem::ApplyActionProperties(TBasicAction* action, bool checkDefaults) {
  // Only a TCustomAction carries these properties; with another kind of action the item stays as
  // it is.
  auto* a = dynamic_cast<TCustomAction*>(action);
  if (!a) return;
  if (!checkDefaults || !autoCheck_) autoCheck_ = a->AutoCheck();
  if (!checkDefaults || caption_.empty()) SetCaption(a->WideCaption());
  if (!checkDefaults || !checked_) SetChecked(a->Checked());
  if (!checkDefaults || enabled_) SetEnabled(a->Enabled());
  if (!checkDefaults || helpContext_ == 0) helpContext_ = a->HelpContext();
  if (!checkDefaults || hint_.empty()) SetHint(a->WideHint());
  if (!checkDefaults || imageIndex_ == -1) SetImageIndex(a->ImageIndex());
  if (!checkDefaults || shortCut_ == 0) shortCut_ = a->ShortCut();
  if (!checkDefaults || visible_) SetVisible(a->Visible());
  if (!checkDefaults || !OnClick) OnClick = a->OnExecute();
}

// Returns a factory and not a link, so SetAction can create the link without knowing its exact
// class.
TTBCustomItemActionLinkClass TTBCustomItem::ActionLinkClass() {
  return [](TTBCustomItem* client) -> TTBCustomItemActionLink* { return new TTBCustomItemActionLink(client); };
}

void TTBCustomItem::UpdateFromAction() {
  if (link_) link_->Update();
}

void TTBCustomItem::UncheckGroupSiblings() {
  // Group 0 means no group at all, and without a parent there are no siblings.
  if (groupIndex_ == 0 || !parent_) return;
  for (TTBCustomItem* sib : std::vector<TTBCustomItem*>(parent_->children_))
    if (sib != this && sib->groupIndex_ == groupIndex_) sib->SetChecked(false);
}

// ---- Children ---------------------------------------------------------------------

TTBCustomItem* TTBCustomItem::ChildAt(int index) const {
  if (index < 0 || index >= CountChildren()) IndexOutOfRange();
  return children_[static_cast<size_t>(index)];
}

void TTBCustomItem::InsertChild(int index, TTBCustomItem* item) {
  if (!item) return;
  if (item->parent_) throw ETBItemError("Toolbar item already inserted");
  // An item under itself would make a loop that every walk of the tree
  // (and the destructor) would follow forever.
  for (TTBCustomItem* p = this; p; p = p->parent_)
    if (p == item) throw ETBItemError("Toolbar item cannot be inserted into its own subtree");
  // An index equal to the count is allowed and appends, unlike in ChildAt, where the last valid
  // index is one less.
  if (index < 0 || index > CountChildren()) IndexOutOfRange();
  children_.insert(children_.begin() + index, item);
  // Must be set before the callbacks run and before the options are resolved, as both look at the
  // parent.
  item->parent_ = this;
  BeginChildrenUpdate();
  // Sends the end of the update even when a callback throws, so that begin and end stay paired.
  auto end = ScopeExit([&] { EndChildrenUpdate(); });
  NotifySelf(tbicInserted, index, item);
  item->RecalcResolvedOptions();
}

// Takes the child out without freeing it; the child then belongs to whoever called. The callbacks
// hear of it first, while the index still leads to the child.
void TTBCustomItem::DeleteChild(int index) {
  TTBCustomItem* child = ChildAt(index);
  NotifySelf(tbicDeleting, index, child);
  child->parent_ = nullptr;
  // A callback may have changed the list; look the child up again.
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
}

int TTBCustomItem::IndexOfChild(TTBCustomItem* item) const {
  auto it = std::find(children_.begin(), children_.end(), item);
  return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

void TTBCustomItem::RemoveChild(TTBCustomItem* item) {
  int i = IndexOfChild(item);
  if (i >= 0) DeleteChild(i);
}

void TTBCustomItem::ClearChildren() {
  while (!children_.empty()) delete children_.back();  // the destructor takes it out
}

// newIndex is the position in the finished list. In A B C D, moving 0 to 2 first leaves B C D and
// then gives B C A D.
void TTBCustomItem::MoveChild(int oldIndex, int newIndex) {
  if (oldIndex == newIndex) return;
  // Both indexes are checked before anything changes, so a bad one throws with the tree untouched.
  if (newIndex < 0 || newIndex >= CountChildren()) IndexOutOfRange();
  TTBCustomItem* item = ChildAt(oldIndex);
  BeginChildrenUpdate();
  auto end = ScopeExit([&] { EndChildrenUpdate(); });
  // This also clears the item's parent, without which InsertChild would refuse it. The update pair
  // of InsertChild nests inside the one opened here.
  DeleteChild(oldIndex);
  InsertChild(newIndex, item);
}

// ---- Change notification -----------------------------------------------------------

void TTBCustomItem::AddChangeNotification(const TItemChangeCallback& proc) {
  // A callback registered twice is kept once with a count of 2: it is called once per change and
  // needs two removals to go.
  for (auto& d : callbacks_)
    if (d.Callback == proc) {
      ++d.Registrations;
      return;
    }
  callbacks_.push_back(TItemChangedNotificationData{proc, 1});
}

void TTBCustomItem::RemoveChangeNotification(const TItemChangeCallback& proc) {
  for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it)
    if (it->Callback == proc) {
      // The erase invalidates the iterator, so the loop must be left right after it.
      if (--it->Registrations <= 0) callbacks_.erase(it);
      return;
    }
}

void TTBCustomItem::Notify(TTBItemChangedAction action, int index, TTBCustomItem* item, bool relayed) {
  Deliver(this, relayed ? 1 : 0, action, index, item);
}

// Passes a change of an embedded group on to the group's parent, as the group's children show
// there. On the first hop the sender becomes the item it goes through, so for a change in a linked
// item the parent hears the linking item's name; later hops keep it. The depth limit ends a relay
// that runs in a circle through links.
void TTBCustomItem::RelayTo(TTBCustomItem* via, TTBCustomItem* sender, int depth, TTBItemChangedAction action,
                            int index, TTBCustomItem* item) {
  if (depth <= 10 && (via->itemStyle_ & isfEmbeddedGroup) && via->parent_)
    via->parent_->Deliver(sender == this ? via : sender, depth + 1, action, index, item);
}

// The order is fixed: first the way up through this item, then through the items linked to it, and
// last the callbacks registered here.
void TTBCustomItem::Deliver(TTBCustomItem* sender, int depth, TTBItemChangedAction action, int index,
                            TTBCustomItem* item) {
  // A callback may reach a handler that frees this item: the delivery ends.
  const TFreedWatch self{this};
  RelayTo(this, sender, depth, action, index, item);
  if (self.Freed()) return;
  if (linkingItems_)
    for (TTBCustomItem* l : std::vector<TTBCustomItem*>(*linkingItems_)) {
      if (l != parent_) RelayTo(l, sender, depth, action, index, item);
      if (self.Freed()) return;
    }
  // Walk by index: a callback may unregister itself or others meanwhile;
  // the index moves on only while the entry there is the one just called.
  size_t i = 0;
  // Example: with callbacks A and B, A removes itself while it runs. B then stands at index 0,
  // differs from the one just called, and so is called next without being skipped.
  while (i < callbacks_.size()) {
    const TItemChangeCallback cb = callbacks_[i].Callback;
    cb(sender, sender != this, action, index, item);
    if (self.Freed() || i >= callbacks_.size()) break;
    if (callbacks_[i].Callback == cb) ++i;
  }
}

// These two must come in pairs. Callers put the end into a ScopeExit, since code between them may
// throw.
void TTBCustomItem::BeginChildrenUpdate() { NotifySelf(tbicSubitemsBeginUpdate, -1, nullptr); }
void TTBCustomItem::EndChildrenUpdate() { NotifySelf(tbicSubitemsEndUpdate, -1, nullptr); }

// The parent sends the change, because those who show an item register with the item that holds
// it. A root item has no parent, so its own changes are reported to no one from here.
void TTBCustomItem::NotifyChanged(bool resize) {
  if (parent_ && !IsDestroying())
    parent_->NotifySelf(resize ? tbicInvalidateAndResize : tbicInvalidate, -1, this);
}

// ---- Behaviour ---------------------------------------------------------------------

TTBPopupWindow* TTBCustomItem::ShowPopup(TTBView* parentView, TTBItemViewer* parentViewer, bool positionAsSubmenu,
                                         bool selectFirstItem, bool designMode, POINT popupPoint, int alignment) {
  return ShowItemPopup(this, parentView, parentViewer, positionAsSubmenu, selectFirstItem, designMode, popupPoint,
                       alignment);
}

// Gives back a factory for the viewer that draws the item; a class with its own look, such as
// TTBSeparatorItem, returns another.
TTBItemViewerClass TTBCustomItem::ViewerClass(TTBView*) {
  return [](TTBView* view, TTBCustomItem* item, int level) { return new TTBItemViewer(view, item, level); };
}

void TTBCustomItem::PerformClick() {
  if (!enabled_) return;
  // When AutoCheck is tied to the action, the check is left to the action and is not toggled here.
  if (autoCheck_ && (!link_ || !link_->IsAutoCheckTied())) {
    // A change of the check reaches its owners' handlers, which may free
    // this item.
    const TFreedWatch self{this};
    SetChecked(!checked_);
    if (self.Freed()) return;
  }
  TBasicAction* action = Action();
  // Through a copy: a handler that frees its item frees the item's
  // handler too, while it still runs.
  const TNotifyEvent onClick = OnClick;
  // A handler other than the action's own replaces the action. With the action's OnExecute being
  // A, an OnClick of B runs B alone, while an OnClick of A goes through the link and executes the
  // action. At design time the action is not executed, and the plain handler runs if there is one.
  if (onClick && action && onClick != action->OnExecute()) {
    onClick(this);
  } else if (!(ComponentState() & csDesigning) && link_ && action) {
    link_->Execute(this);
  } else if (onClick) {
    onClick(this);
  }
}

void TTBCustomItem::FirePopup(TTBCustomItem* sender, bool fromLink) {
  if (OnPopup) {
    // The popup handler may rebuild the menu and free this item: nothing
    // of it is read then.
    const TFreedWatch self{this};
    const auto onPopup = OnPopup;
    onPopup(sender, fromLink);
    if (self.Freed()) return;
  }
  // Opening an item that is not a split button counts as clicking it too. A split button keeps the
  // two apart.
  if (!(itemStyle_ & isfSplitButton)) PerformClick();
}

// Text after a tab in the caption wins over shortCut_: a caption of Open, a tab and Ctrl+O gives
// Ctrl+O whatever the shortcut is.
AnsiString TTBCustomItem::ShortCutDisplayText() const {
  size_t tab = caption_.find('\t');
  if (tab != AnsiString::npos) return caption_.substr(tab + 1);
  if (shortCut_ != 0) return ShortCutToText(shortCut_);
  return AnsiString();
}

WideString TTBCustomItem::WideShortCutDisplayText() const {
  const WideString caption = WideCaption();
  const size_t tab = caption.find(L'\t');
  if (tab != WideString::npos) return caption.substr(tab + 1);
  if (shortCut_ != 0) return AnsiToWide(ShortCutToText(shortCut_));
  return WideString();
}

// Searches depth first. topmostParent becomes null when the match is a direct child, otherwise the
// direct child it lies under. For File, Recent, One searched from the root, One is returned with
// File as topmostParent.
TTBCustomItem* TTBCustomItem::SearchShortCutFrom(TShortCut shortCut, TTBCustomItem*& topmostParent, int linkDepth) {
  TTBCustomItem* container = this;
  if (linkSubitems_) {
    // The depth is passed by value, so it counts the links along one path and not those of the
    // whole search.
    if (++linkDepth > 25) return nullptr;  // a cycle of links ends here
    container = linkSubitems_;
  }
  for (TTBCustomItem* child : container->children_) {
    if (child->shortCut_ == shortCut) {
      topmostParent = nullptr;
      return child;
    }
    // Received but not used: a caller wants the branch at its own level, not one further down.
    TTBCustomItem* below = nullptr;
    if (TTBCustomItem* found = child->SearchShortCutFrom(shortCut, below, linkDepth)) {
      topmostParent = child;
      return found;
    }
  }
  return nullptr;
}

TTBCustomItem* TTBCustomItem::SearchShortCut(TShortCut shortCut, TTBCustomItem*& topmostParent) {
  // A failed search does not touch the argument, so it is cleared here first.
  topmostParent = nullptr;
  return SearchShortCutFrom(shortCut, topmostParent, 0);
}

// Walks from this item down to the match and fires the popup events on the way, as if the user had
// opened the menus one by one. Handlers that enable, add or remove items on popup thus have their
// say before the click. Returns true only when the click was carried out, or at least tried.
bool TTBCustomItem::HandleShortCutKey(TMessage& message) {
  const TShortCut key = kelnor::ShortCut(static_cast<WORD>(message.WParam), KeyDataToShiftState(message.LParam));
  if (key == 0) return false;
  const bool designing = (ComponentState() & csDesigning) != 0;
  // A handler that throws is reported, and the walk goes on to the next step.
  auto guarded = [](auto&& fn) {
    try {
      fn();
    } catch (...) {
      if (Application) Application->HandleException(nullptr);
    }
  };
  for (;;) {  // starts again when the popup events changed the tree
    TTBCustomItem* topmost = nullptr;
    if (!SearchShortCut(key, topmost)) return false;
    TTBCustomItem* current = this;
    TTBCustomItem* result = nullptr;
    bool restart = false;
    for (;;) {
      // A disabled item on the path blocks what lies below it, just as its menu could not be
      // opened.
      if (!current->enabled_) return false;
      // With a link, the children and one popup event come from the linked item, while current
      // stays the item on the path.
      TTBCustomItem* container = ResolveLinkedItem(current);
      if (!designing)
        for (TTBCustomItem* c : std::vector<TTBCustomItem*>(container->children_)) c->UpdateFromAction();
      // An embedded group has no menu of its own, so there is no popup to announce.
      if (!(current->itemStyle_ & isfEmbeddedGroup)) {
        if (container != current) guarded([&] { container->FirePopup(current, true); });
        guarded([&] { current->FirePopup(current, false); });
      }
      // Searched again after the popups, since they may have moved, removed or replaced the match.
      result = current->SearchShortCut(key, topmost);
      if (!result) {
        restart = true;
        break;
      }
      // No topmost parent means the match is a direct child here, and the walk has arrived.
      if (!topmost) break;
      current = topmost;
    }
    // The match went away during a popup. The search begins anew from the top and gives up once it
    // finds nothing at the start.
    if (restart) continue;
    if (!result->enabled_) return false;
    guarded([&] { result->PerformClick(); });
    return true;
  }
}

// ---- Stored properties ------------------------------------------------------------------

bool TTBCustomItem::IsAutoCheckStored() const { return !link_ || !link_->IsAutoCheckTied(); }
// These functions tell whether a property needs writing to the stream. A value that still mirrors
// the action's is left out, because Loaded fills it in from the action again.
bool TTBCustomItem::IsCheckedStored() const { return !link_ || !link_->IsCheckedLinked(); }
bool TTBCustomItem::IsEnabledStored() const { return !link_ || !link_->IsEnabledLinked(); }
bool TTBCustomItem::IsHintStored() const { return !link_ || !link_->IsHintLinked(); }
bool TTBCustomItem::IsHelpContextStored() const { return !link_ || !link_->IsHelpContextLinked(); }
bool TTBCustomItem::IsImageIndexStored() const { return !link_ || !link_->IsImageIndexLinked(); }
bool TTBCustomItem::IsShortCutStored() const { return !link_ || !link_->IsShortCutLinked(); }
bool TTBCustomItem::IsVisibleStored() const { return !link_ || !link_->IsVisibleLinked(); }
bool TTBCustomItem::IsOnClickStored() const { return !link_ || !link_->IsOnExecuteLinked(); }

// ---- Component streams ---------------------------------------------------------------

void TTBCustomItem::GetChildren(const TGetChildProc& proc, TComponent*) {
  for (TTBCustomItem* c : children_) proc(c);
}

void TTBCustomItem::SetChildOrder(TComponent* child, int order) {
  auto* item = dynamic_cast<TTBCustomItem*>(child);
  if (!item) return;
  const int i = IndexOfChild(item);
  // An order outside the list is ignored here, where MoveChild would throw.
  if (i >= 0 && order >= 0 && order < CountChildren()) MoveChild(i, order);
}

TComponent* TTBCustomItem::GetParentComponent() const {
  if (!parent_) return nullptr;
  // A root item stands behind the component that owns the tree, so that component is named as the
  // parent. ItemOfComponent goes the opposite way.
  if (parent_->treeOwner_) return parent_->treeOwner_;
  return parent_;
}

void TTBCustomItem::SetParentComponent(TComponent* value) {
  // The old parent is left first, as an item can have only one. With a null value it ends there,
  // outside any tree.
  if (parent_) parent_->RemoveChild(this);
  if (!value) return;
  TTBCustomItem* target = ItemOfComponent(value);
  if (!target)
    throw ETBItemError(Format("Toolbar item cannot be inserted into container of type %s",
                              {AnsiString(value->ClassName())}));
  target->AppendChild(this);
}

void TTBCustomItem::SetName(const AnsiString& name) {
  const AnsiString old = Name();
  TComponent::SetName(name);
  // Compared with the name as it is after the base call, so setting the same name again sends
  // nothing.
  if (Name() != old && parent_) parent_->NotifySelf(tbicNameChanged, -1, this);
}

void TTBCustomItem::Loaded() {
  TComponent::Loaded();
  // The action's values are applied once more now that loading is done, filling only properties
  // that the stream left at their defaults.
  if (TBasicAction* a = Action()) ApplyActionProperties(a, true);
}

// Drops each reference to a component that is going away. The setters are used so that watches,
// links and lists are tidied too. One component may fill several roles, so the tests do not
// exclude each other.
void TTBCustomItem::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op != opRemove) return;
  if (linkingItems_) {
    if (auto* item = dynamic_cast<TTBCustomItem*>(c)) ListRemoveAndFree(linkingItems_, item);
  }
  if (link_ && c == link_->Action()) SetAction(nullptr);
  if (c == images_) SetImages(nullptr);
  if (c == subMenuImages_) SetSubMenuImages(nullptr);
  if (c == linkSubitems_) SetLinkSubitems(nullptr);
}

// ---- Action link -------------------------------------------------------------------

TTBCustomItemActionLink::TTBCustomItemActionLink(TTBCustomItem* client) : TActionLink(client), item_(client) {}

// Null when the action is of a more basic kind, without captions, images or the like.
TCustomAction* TTBCustomItemActionLink::CustomAction() const { return dynamic_cast<TCustomAction*>(action_); }

bool TTBCustomItemActionLink::IsOnExecuteLinked() {
  return TActionLink::IsOnExecuteLinked() && item_->OnClick == action_->OnExecute();
}
// Linked means that the item's value still equals the action's. An item given its own value is no
// longer linked for that property and keeps it when the action changes.
bool TTBCustomItemActionLink::IsCaptionLinked() {
  return TActionLink::IsCaptionLinked() && item_->WideCaption() == CustomAction()->WideCaption();
}
bool TTBCustomItemActionLink::IsCheckedLinked() {
  return TActionLink::IsCheckedLinked() && item_->Checked() == CustomAction()->Checked();
}
bool TTBCustomItemActionLink::IsEnabledLinked() {
  return TActionLink::IsEnabledLinked() && item_->Enabled() == CustomAction()->Enabled();
}
bool TTBCustomItemActionLink::IsHelpContextLinked() {
  return TActionLink::IsHelpContextLinked() && item_->HelpContext() == CustomAction()->HelpContext();
}
bool TTBCustomItemActionLink::IsHintLinked() {
  return TActionLink::IsHintLinked() && item_->WideHint() == CustomAction()->WideHint();
}
bool TTBCustomItemActionLink::IsImageIndexLinked() {
  return TActionLink::IsImageIndexLinked() && item_->ImageIndex() == CustomAction()->ImageIndex();
}
bool TTBCustomItemActionLink::IsShortCutLinked() {
  return TActionLink::IsShortCutLinked() && item_->ShortCut() == CustomAction()->ShortCut();
}
bool TTBCustomItemActionLink::IsVisibleLinked() {
  return TActionLink::IsVisibleLinked() && item_->Visible() == CustomAction()->Visible();
}
// Unlike its neighbours this asks no base class: without a TCustomAction the answer is simply
// false.
bool TTBCustomItemActionLink::IsAutoCheckTied() {
  TCustomAction* a = CustomAction();
  return a && item_->AutoCheck() == a->AutoCheck();
}

// These setters pass on a new action value only to an item that still mirrors the old one.
// Example: the action's caption is Save; an item showing Save follows the change, one showing Save
// all does not. The action must therefore still hold its old value when they are called.
void TTBCustomItemActionLink::SetOnExecute(const TNotifyEvent& v) {
  if (IsOnExecuteLinked()) item_->OnClick = v;
}
void TTBCustomItemActionLink::SetAutoCheck(bool v) {
  // Written straight to the field, as AutoCheck is not visible and needs no repaint.
  if (IsAutoCheckTied()) item_->autoCheck_ = v;
}
void TTBCustomItemActionLink::SetCaption(const AnsiString& v) {
  if (IsCaptionLinked()) item_->SetCaption(CustomAction()->WideCaptionOrDefault(AnsiToWide(v)));
}
void TTBCustomItemActionLink::SetChecked(bool v) {
  if (IsCheckedLinked()) item_->SetChecked(v);
}
void TTBCustomItemActionLink::SetEnabled(bool v) {
  if (IsEnabledLinked()) item_->SetEnabled(v);
}
void TTBCustomItemActionLink::SetHelpContext(int v) {
  if (IsHelpContextLinked()) item_->helpContext_ = v;
}
void TTBCustomItemActionLink::SetHint(const AnsiString& v) {
  if (IsHintLinked()) item_->SetHint(CustomAction()->WideHintOrDefault(AnsiToWide(v)));
}
void TTBCustomItemActionLink::SetImageIndex(int v) {
  if (IsImageIndexLinked()) item_->SetImageIndex(v);
}
void TTBCustomItemActionLink::SetShortCut(TShortCut v) {
  if (IsShortCutLinked()) item_->shortCut_ = v;
}
void TTBCustomItemActionLink::SetVisible(bool v) {
  if (IsVisibleLinked()) item_->SetVisible(v);
}

// ---- Small item classes ---------------------------------------------------------------

TTBGroupItem::TTBGroupItem(TComponent* owner) : TTBCustomItem(owner) {
  // The embedded style is what makes RelayTo pass the group's changes to its parent and
  // HandleShortCutKey skip its popup event.
  itemStyle_ |= isfEmbeddedGroup | isfSubitemsEditable;
}

TTBSeparatorItem::TTBSeparatorItem(TComponent* owner) : TTBCustomItem(owner) {
  // A separator cannot be selected, so redrawing it on selection or mouse movement would serve
  // nothing.
  itemStyle_ &= ~(isfSelectable | isfRedrawOnSelChange | isfRedrawOnMouseOver);
  itemStyle_ |= isfSeparator | isfClicksTransparent;
}

void TTBSeparatorItem::SetBlank(bool v) {
  if (blank_ == v) return;
  blank_ = v;
  // The look changes but not the size, so a repaint is enough.
  NotifyChanged(false);
}

TTBItemViewerClass TTBSeparatorItem::ViewerClass(TTBView*) {
  return [](TTBView* view, TTBCustomItem* item, int level) -> TTBItemViewer* {
    return new TTBSeparatorItemViewer(view, item, level);
  };
}

TTBControlItem::TTBControlItem(TComponent* owner) : TTBCustomItem(owner) {
  itemStyle_ &= ~isfSelectable;
  itemStyle_ |= isfClicksTransparent;
}

// The item deletes its control unless keepControl_ is set or the control comes from an ancestor
// form.
TTBControlItem::~TTBControlItem() {
  Destroying();
  TControl* c = control_;
  if (c) {
    // The ties are cut before the delete, so that the control's removal does not call back into an
    // item that is half destroyed.
    c->RemoveFreeNotification(this);
    control_ = nullptr;
    if (!keepControl_ && !(c->ComponentState() & csAncestor)) delete c;
  }
}

// The previous control is only let go, not deleted; it then belongs to the caller.
void TTBControlItem::SetControl(TControl* c) {
  if (control_ == c) return;
  if (control_) control_->RemoveFreeNotification(this);
  control_ = c;
  if (control_) control_->FreeNotification(this);
  NotifyChanged(true);
}

void TTBControlItem::Notification(TComponent* c, TOperation op) {
  TTBCustomItem::Notification(c, op);
  if (op == opRemove && c == control_) {
    // Someone else is freeing the control, so the pointer is cleared and the destructor will not
    // delete it again.
    control_ = nullptr;
    NotifyChanged(true);
  }
}

// ---- Utilities -----------------------------------------------------------------------

TTBCustomItem* ResolveLinkedItem(TTBCustomItem* item) {
  // Follows one link only: if the linked item has a link itself, that one is not resolved.
  if (item && item->LinkSubitems()) return item->LinkSubitems();
  return item;
}

// Accepts an item or a component that owns a tree, in which case its root is meant. Null tells the
// caller that the component holds no items.
TTBCustomItem* ItemOfComponent(TComponent* component) {
  if (auto* item = dynamic_cast<TTBCustomItem*>(component)) return item;
  if (auto* owner = dynamic_cast<IItemTreeOwner*>(component)) return owner->RootItem();
  return nullptr;
}

// ---- Deferred clicks --------------------------------------------------------------------

namespace {

// The posted message carries a slot's index, so a slot in use must keep its place. A finished one
// is set to null for reuse, and only empty ones at the end are cut off.
struct TClickQueue {
  HWND wnd = nullptr;
  std::vector<TObject*> slots;
};

// Per thread, because a window's messages are handled by the thread that created it.
thread_local TClickQueue* clickQueue = nullptr;
thread_local int liveObjects = 0;

// A slot whose object went away holds this: neither null nor a live object.
TObject* CancelledMarker() { return reinterpret_cast<TObject*>(&clickQueue); }

// Takes the object out of its slot before running it, so that a click which posts another or frees
// the queue finds the slots in order. Of null, X, null only the last is trimmed, as X still waits
// at index 1.
void RunSlot(WPARAM arg, LPARAM index) {
  if (!clickQueue) return;
  TObject* obj = nullptr;
  if (index >= 0 && static_cast<size_t>(index) < clickQueue->slots.size()) {
    obj = clickQueue->slots[static_cast<size_t>(index)];
    clickQueue->slots[static_cast<size_t>(index)] = nullptr;
  }
  while (!clickQueue->slots.empty() && !clickQueue->slots.back()) clickQueue->slots.pop_back();
  // A cancelled slot has been freed by now: its message has arrived, so the index can be given out
  // again.
  if (!obj || obj == CancelledMarker()) return;
  if (auto* item = dynamic_cast<TTBCustomItem*>(obj))
    item->PerformClick();
  else if (auto* viewer = dynamic_cast<TTBItemViewer*>(obj))
    viewer->RunQueuedAccAction(arg != 0);
}

LRESULT CALLBACK ClickWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // An exception must not pass through the system's frames that called this procedure, so it is
  // reported here.
  if (msg == WM_TB_DEFERREDCLICK) {
    try {
      RunSlot(wParam, lParam);
    } catch (...) {
      if (Application) Application->HandleException(nullptr);
    }
    return 0;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

void FreeClickQueue() {
  if (!clickQueue) return;
  if (clickQueue->wnd) DestroyWindow(clickQueue->wnd);
  delete clickQueue;
  clickQueue = nullptr;
}

}  // namespace

// Queues a click to run once the current message is done. The lowest empty slot is taken: with A,
// null, C the object goes to index 1, and 1 travels in the message.
void PostDeferredClick(TObject* obj, WPARAM arg) {
  if (!clickQueue) {
    static const wchar_t* kClass = L"KelnorTBDeferredClick";
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ClickWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);  // fails harmlessly when registered before
    clickQueue = new TClickQueue;
    // A message-only window: it is not shown and exists just to receive the posted clicks.
    clickQueue->wnd = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }
  auto& slots = clickQueue->slots;
  auto free = std::find(slots.begin(), slots.end(), nullptr);
  size_t index = static_cast<size_t>(free - slots.begin());
  if (free == slots.end())
    slots.push_back(obj);
  else
    *free = obj;
  PostMessageW(clickQueue->wnd, WM_TB_DEFERREDCLICK, arg, static_cast<LPARAM>(index));
}

// The slots get the marker and not null. A null slot could be given to a new object while the old
// message is still on its way, and that message would then click the wrong object.
void CancelDeferredClicks(TObject* obj) {
  if (!clickQueue) return;
  for (TObject*& s : clickQueue->slots)
    if (s == obj) s = CancelledMarker();
}

void ProcessDeferredClicks() {
  if (!clickQueue) return;
  MSG msg;
  bool wide = false;
  // The queue's window is a wide one: its messages are read and dispatched
  // in that form. A quit message is handed back to the loop that called.
  while (clickQueue && TakeMessageIn(msg, clickQueue->wnd, WM_TB_DEFERREDCLICK, WM_TB_DEFERREDCLICK, PM_REMOVE, wide)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    // The click may release the last object and with it the queue, which is why the loop tests
    // clickQueue again before each read.
    DispatchTakenMessage(msg, wide);
  }
}

void AddTBObjectRef() { ++liveObjects; }

// Once no counted object is left on the thread, nothing can be waiting for a click, so the queue
// and its window go too.
void ReleaseTBObjectRef() {
  if (--liveObjects <= 0) {
    liveObjects = 0;
    FreeClickQueue();
  }
}

int TBObjectRefCount() { return liveObjects; }

// ---- Menu font ----------------------------------------------------------------------------

namespace {
TFont* menuFont = nullptr;
}

TFont* ToolbarMenuFont() {
  if (!menuFont) {
    // The font must exist before the rebuild is called, because RebuildToolbarMenuFont calls back
    // here when there is none.
    menuFont = new TFont;
    RebuildToolbarMenuFont();
  }
  return menuFont;
}

// Refills the existing TFont without replacing it, so pointers handed out by ToolbarMenuFont stay
// valid. If the system metrics cannot be read, the font stays as it was.
void RebuildToolbarMenuFont() {
  if (!menuFont) {
    ToolbarMenuFont();
    return;
  }
  NONCLIENTMETRICSA m;
  if (GetNonClientMetrics(m)) {
    HFONT h = CreateFontIndirectA(&m.lfMenuFont);
    menuFont->SetHandle(h);  // copies the description
    // The handle was needed only as a source for SetHandle, so it is released here.
    DeleteObject(h);
  }
}

void RegisterToolbarUnits() {
  RegisterAccessibilityUnit();
  RegisterUnit("toolbar", urSkins + 10, [] { ToolbarMenuFont(); }, &DoneToolbarUnits);
}

// Safe to run when little was ever created: a missing queue, font or hook is simply passed over.
// The queue and the hooks are those of the calling thread. Clearing menuFont lets a later
// ToolbarMenuFont build a new one.
void DoneToolbarUnits() {
  FreeClickQueue();
  delete menuFont;
  menuFont = nullptr;
  StopPopupAnimation(nullptr);
  ShutDownHooks();
}

}  // namespace kelnor
