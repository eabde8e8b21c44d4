/*
 * Builds native Windows menus from trees of TMenuItem and turns commands, opening submenus and
 * shortcut keys back into item clicks. Each item takes a command id from a shared map when
 * constructed, and that id ties its native entry, its owner-draw data and the dispatch calls
 * together. A change to what an item shows goes through Changed to the parent, which empties and
 * refills its native menu, but only if that menu already exists. The root item alone points to its
 * TMenu; the others reach it by climbing their parents. Actions feed items through
 * TMenuActionLink, and updating_ holds rebuilds back during bulk changes.
 */
#include "framework/ui/Menus.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <map>

#include "framework/base/FreedWatch.h"
#include "framework/base/SysUtils.h"

#include "framework/ui/Controls.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"

namespace kelnor {

namespace {
std::map<UINT, TMenuItem*>& CommandMap();
}  // namespace

TMenuItem* FindMenuItemByCommand(UINT command) {
  auto it = CommandMap().find(command);
  return it == CommandMap().end() ? nullptr : it->second;
}

namespace {
// A function-local static exists from its first use, so items constructed during static
// initialization can register too.
std::map<UINT, TMenuItem*>& CommandMap() {
  static std::map<UINT, TMenuItem*> m;
  return m;
}
UINT g_nextCommand = 1;

// Ids run from 1 to 0x7FFE and then start again at 1, passing over those still in use. 0 is never
// given out, because TrackPopupMenu returns it when nothing was chosen, and the upper limit keeps
// ids within the WORD that DispatchCommand takes. The loop is long enough to try each id before it
// throws.
UINT NewCommand(TMenuItem* item) {
  auto& m = CommandMap();
  for (int tries = 0; tries < 0x7FFF; ++tries) {
    UINT id = g_nextCommand++;
    if (g_nextCommand >= 0x7FFF) g_nextCommand = 1;
    if (!m.count(id)) {
      m[id] = item;
      return id;
    }
  }
  throw EMenuError("Out of menu command ids");
}

}  // namespace

KELNOR_IMPLEMENT(EMenuError, Exception)

// ---- TMenuActionLink -------------------------------------------------------------

KELNOR_IMPLEMENT(TMenuActionLink, TActionLink)

TMenuActionLink::TMenuActionLink(TMenuItem* client) : TActionLink(client), item_(client) {}

namespace {
// Gives null for an action that is not a TCustomAction. The checks below use the result only after
// the base class check has passed, so the order around && matters.
TCustomAction* CA(TBasicAction* a) { return dynamic_cast<TCustomAction*>(a); }
}  // namespace

// A property counts as linked while the item still has the action's value. If the action says
// "Save" and the item was renamed "Save all", the link is broken and SetCaption below leaves the
// item alone. The other properties follow the same rule.
bool TMenuActionLink::IsCaptionLinked() {
  return TActionLink::IsCaptionLinked() && item_->WideCaption() == CA(action_)->WideCaption();
}
bool TMenuActionLink::IsCheckedLinked() { return TActionLink::IsCheckedLinked() && item_->Checked() == CA(action_)->Checked(); }
bool TMenuActionLink::IsEnabledLinked() { return TActionLink::IsEnabledLinked() && item_->Enabled() == CA(action_)->Enabled(); }
bool TMenuActionLink::IsHelpContextLinked() {
  return TActionLink::IsHelpContextLinked() && item_->HelpContext() == CA(action_)->HelpContext();
}
bool TMenuActionLink::IsHintLinked() {
  return TActionLink::IsHintLinked() && item_->WideHint() == CA(action_)->WideHint();
}
bool TMenuActionLink::IsImageIndexLinked() {
  return TActionLink::IsImageIndexLinked() && item_->ImageIndex() == CA(action_)->ImageIndex();
}
bool TMenuActionLink::IsShortCutLinked() {
  return TActionLink::IsShortCutLinked() && item_->ShortCut() == CA(action_)->ShortCut();
}
bool TMenuActionLink::IsVisibleLinked() { return TActionLink::IsVisibleLinked() && item_->Visible() == CA(action_)->Visible(); }
// The item's handler must still be the action's own; a different OnClick is not overwritten by the
// action.
bool TMenuActionLink::IsOnExecuteLinked() { return TActionLink::IsOnExecuteLinked() && item_->OnClick == action_->OnExecute(); }
void TMenuActionLink::SetCaption(const AnsiString& v) {
  if (IsCaptionLinked()) item_->SetCaption(CA(action_)->WideCaptionOrDefault(AnsiToWide(v)));
}
void TMenuActionLink::SetChecked(bool v) { if (IsCheckedLinked()) item_->SetChecked(v); }
void TMenuActionLink::SetEnabled(bool v) { if (IsEnabledLinked()) item_->SetEnabled(v); }
void TMenuActionLink::SetHelpContext(int v) { if (IsHelpContextLinked()) item_->SetHelpContext(v); }
void TMenuActionLink::SetHint(const AnsiString& v) {
  if (IsHintLinked()) item_->SetHint(CA(action_)->WideHintOrDefault(AnsiToWide(v)));
}
void TMenuActionLink::SetImageIndex(int v) { if (IsImageIndexLinked()) item_->SetImageIndex(v); }
void TMenuActionLink::SetShortCut(TShortCut v) { if (IsShortCutLinked()) item_->SetShortCut(v); }
void TMenuActionLink::SetVisible(bool v) { if (IsVisibleLinked()) item_->SetVisible(v); }
void TMenuActionLink::SetOnExecute(const TNotifyEvent& v) { if (IsOnExecuteLinked()) item_->OnClick = v; }

// ---- TMenuItem -----------------------------------------------------------------------

KELNOR_IMPLEMENT(TMenuItem, TComponent)

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) { command_ = NewCommand(this); }

TMenuItem::~TMenuItem() {
  Destroying();
  // The parent drops this item from its list and native menu while the item's own handle is still
  // valid.
  if (parent_) parent_->Remove(this);
  // Never lowered again, so nothing below can rebuild the native menu that is about to go.
  ++updating_;
  while (!items_.empty()) {
    TMenuItem* c = items_.back();
    items_.pop_back();
    // Cleared before the delete, or the child's destructor would call Remove here for an item
    // already taken off the list.
    c->parent_ = nullptr;
    delete c;
  }
  if (handle_) DestroyMenu(handle_);
  handle_ = nullptr;
  // From here on a late message with this id finds no item, and NewCommand may hand the id out
  // again.
  CommandMap().erase(command_);
  delete actionLink_;
  delete bitmap_;
}

TBitmap* TMenuItem::Bitmap() {
  if (!bitmap_) bitmap_ = new TBitmap;
  return bitmap_;
}

void TMenuItem::SetBitmap(TBitmap* value) { Bitmap()->Assign(value); }

bool TMenuItem::HasBitmap() const { return bitmap_ && !bitmap_->Empty(); }

// Only clears the flags. RebuildHandle doesn't read them, so native menus stay as they are.
void TMenuItem::RestoreLines() {
  lineReduced_ = false;
  for (TMenuItem* item : items_) item->RestoreLines();
}

// For "-", A, "-", "-", B, "-" the first line is hidden because no item precedes it, the second
// waits, the third is hidden because one already waits, B confirms the second, and the last is
// hidden after the loop. What shows is A, "-", B. Only the direct sub-items are looked at.
bool TMenuItem::RethinkLines() {
  bool changed = false;
  auto reduce = [&](TMenuItem* line, bool value) {
    if (line->lineReduced_ == value) return;
    line->lineReduced_ = value;
    changed = true;
  };
  // A separator shows only between two shown items and after no other
  // shown separator; one waiting for the next item is held in `pending`.
  TMenuItem* pending = nullptr;
  bool itemBefore = false;
  for (TMenuItem* item : items_) {
    // An item hidden by its own Visible neither confirms a waiting line nor counts as an item
    // before one.
    if (!item->visible_) continue;
    if (!item->IsLine()) {
      if (pending) reduce(pending, false);
      pending = nullptr;
      itemBefore = true;
      continue;
    }
    if (!itemBefore || pending) {
      reduce(item, true);
    } else {
      pending = item;
    }
  }
  if (pending) reduce(pending, true);
  return changed;
}

TMenuItem* TMenuItem::Items(int i) const {
  if (i < 0 || i >= Count()) throw EMenuError("Menu index out of range");
  return items_[static_cast<size_t>(i)];
}

void TMenuItem::SetCaption(const AnsiString& v) {
  if (v == caption_) return;
  caption_ = v;
  Changed();
}

// The ANSI setter leaves wideCaption_ as it was, and the comparison here discards it once stale:
// after a wide "Open" and then an ANSI "Close", "Open" no longer matches caption_, so "Close" is
// widened instead.
WideString TMenuItem::WideCaption() const {
  if (!wideCaption_.empty() && WideToAnsi(wideCaption_) == caption_) return wideCaption_;
  return AnsiToWide(caption_);
}

void TMenuItem::SetCaption(const WideString& v) {
  if (v == WideCaption()) return;
  wideCaption_ = v;
  // Both forms must be written together, or WideCaption would reject the new wide text.
  caption_ = WideToAnsi(v);
  Changed();
}

WideString TMenuItem::WideHint() const {
  if (!wideHint_.empty() && WideToAnsi(wideHint_) == hint_) return wideHint_;
  return AnsiToWide(hint_);
}

// No rebuild is needed, since the native menu doesn't hold the hint.
void TMenuItem::SetHint(const WideString& v) {
  wideHint_ = v;
  hint_ = WideToAnsi(v);
}

void TMenuItem::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  // The siblings are cleared before Changed, so a single rebuild of the parent shows the whole
  // group's new state.
  if (v && radioItem_) TurnSiblingsOff();
  Changed();
}

void TMenuItem::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Changed();
}

void TMenuItem::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  Changed();
}

void TMenuItem::SetShortCut(TShortCut v) {
  if (v == shortCut_) return;
  shortCut_ = v;
  Changed();
}

void TMenuItem::SetImageIndex(int v) {
  if (v == imageIndex_) return;
  imageIndex_ = v;
  Changed();
}

void TMenuItem::SetGroupIndex(BYTE v) {
  if (v == groupIndex_) return;
  groupIndex_ = v;
  if (checked_ && radioItem_) TurnSiblingsOff();
}

void TMenuItem::SetRadioItem(bool v) {
  if (v == radioItem_) return;
  radioItem_ = v;
  if (checked_ && radioItem_) TurnSiblingsOff();
  Changed();
}

void TMenuItem::SetDefault(bool v) {
  if (v == default_) return;
  // At most one item among siblings is the default, so the others lose the flag first.
  if (v && parent_)
    for (TMenuItem* s : parent_->items_) s->default_ = false;
  default_ = v;
  Changed();
}

// Writes checked_ directly, because SetChecked would rebuild the parent's menu once for each
// sibling. Only checked radio items of the same group are affected; an item without a parent has
// no siblings to clear.
void TMenuItem::TurnSiblingsOff() {
  if (!parent_) return;
  for (TMenuItem* s : parent_->items_)
    if (s != this && s->radioItem_ && s->groupIndex_ == groupIndex_ && s->checked_) {
      s->checked_ = false;
    }
}

void TMenuItem::SetAction(TBasicAction* a) {
  // Null drops the link but leaves the values the action had given the item.
  if (!a) {
    delete actionLink_;
    actionLink_ = nullptr;
    return;
  }
  if (!actionLink_) actionLink_ = new TMenuActionLink(this);
  actionLink_->SetAction(a);
  actionLink_->OnChange = TNotifyEvent(this, &TMenuItem::DoActionChange);
  // While the item is loading, the action fills in only properties still at their defaults, so
  // loaded values win.
  ActionChange(a, IsLoading());
  // Asks to be told when the action is freed; Notification then drops the link.
  a->FreeNotification(this);
}

void TMenuItem::DoActionChange(TObject* sender) {
  if (sender == Action()) ActionChange(sender, false);
}

// With checkDefaults, a property is taken only if it still has its default: a caption "Save"
// stays, while an image index of -1 takes the action's. The setters would each rebuild the
// parent's menu, so updating_ holds that back until the one Changed at the end.
void TMenuItem::ActionChange(TObject* sender, bool checkDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(sender);
  if (!a) return;
  ++updating_;
  if (!checkDefaults || caption_.empty()) SetCaption(a->WideCaption());
  if (!checkDefaults || !checked_) SetChecked(a->Checked());
  if (!checkDefaults || enabled_) SetEnabled(a->Enabled());
  if (!checkDefaults || helpContext_ == 0) SetHelpContext(a->HelpContext());
  if (!checkDefaults || hint_.empty()) SetHint(a->WideHint());
  if (!checkDefaults || imageIndex_ == -1) SetImageIndex(a->ImageIndex());
  if (!checkDefaults || shortCut_ == 0) SetShortCut(a->ShortCut());
  if (!checkDefaults || visible_) SetVisible(a->Visible());
  if (!checkDefaults || !OnClick) OnClick = a->OnExecute();
  --updating_;
  Changed();
}

void TMenuItem::InitiateAction() {
  if (actionLink_) actionLink_->Update();
}

void TMenuItem::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == opRemove && actionLink_ && c == actionLink_->Action()) SetAction(nullptr);
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

// Index may equal Count, which appends. A null item is ignored, and one that already has a parent
// must be removed from it first. From here on the item is freed along with this one.
void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  if (item->parent_) throw EMenuError("Menu inserted twice");
  if (index < 0 || index > Count()) throw EMenuError("Menu index out of range");
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  // A checked radio item that joins a group takes the check from the one already there.
  if (item->checked_ && item->radioItem_) item->TurnSiblingsOff();
  RebuildHandle();
}

void TMenuItem::Delete(int index) {
  // A bad index throws here, before anything has changed.
  TMenuItem* item = Items(index);
  Remove(item);
  delete item;
}

// The caller becomes responsible for the item, as the destructor frees only what is still in the
// list.
void TMenuItem::Remove(TMenuItem* item) {
  int i = IndexOf(item);
  if (i < 0) throw EMenuError("Sub-menu is not in menu");
  items_.erase(items_.begin() + i);
  item->parent_ = nullptr;
  RebuildHandle();
}

// Works like the destructor's loop, but lowers updating_ again so that one rebuild follows for all
// the removed items.
void TMenuItem::Clear() {
  ++updating_;
  while (!items_.empty()) {
    TMenuItem* c = items_.back();
    items_.pop_back();
    c->parent_ = nullptr;
    delete c;
  }
  --updating_;
  RebuildHandle();
}

int TMenuItem::IndexOf(TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Looks at direct sub-items only. Both captions are compared without their mnemonic marks: "E&xit"
// matches "Exit", and "A&&B" becomes "A&B", since only an ampersand followed by another character
// is dropped.
TMenuItem* TMenuItem::Find(const AnsiString& caption) const {
  auto strip = [](const AnsiString& s) {
    AnsiString r;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '&' && i + 1 < s.size() && s[i + 1] != '&') continue;
      r += s[i];
    }
    return r;
  };
  AnsiString want = strip(caption);
  for (TMenuItem* i : items_)
    if (AnsiSameText(strip(i->caption_), want)) return i;
  return nullptr;
}

// Null for a tree whose topmost item is not the root of a menu, such as a fresh NewItem.
TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* i = this;
  while (i->parent_) i = i->parent_;
  return i->menu_;
}

HMENU TMenuItem::Handle() {
  if (!handle_) {
    bool bar = menu_ && dynamic_cast<TMainMenu*>(menu_);
    handle_ = bar ? CreateMenu() : CreatePopupMenu();
    if (!handle_) RaiseLastOSError();
    // handle_ has to be set by now, because RebuildHandle returns early without it.
    RebuildHandle();
  }
  return handle_;
}

// The native entry of an item sits in its parent's menu, so it is the parent that rebuilds.
void TMenuItem::Changed() {
  if (updating_ > 0) return;
  if (parent_) parent_->RebuildHandle();
}

// Entries are taken out with RemoveMenu, which, unlike DeleteMenu, does not destroy their
// submenus. The handles kept by the sub-items therefore stay valid and are attached again below.
void TMenuItem::RebuildHandle() {
  if (updating_ > 0 || IsDestroying()) return;
  if (!handle_) {
    // Nothing native to refresh here; the menu is built on first use.
    return;
  }
  while (GetMenuItemCount(handle_) > 0) RemoveMenu(handle_, 0, MF_BYPOSITION);
  // The items of a menu bar stay plain text; the drop-down items of a
  // menu with images are owner-drawn.
  bool onBar = menu_ && dynamic_cast<TMainMenu*>(menu_);
  TMenu* parentMenu = GetParentMenu();
  bool ownerDraw = !onBar && parentMenu && parentMenu->Images();
  UINT pos = 0;
  for (TMenuItem* item : ShownItems()) {
    if (!item->visible_) continue;
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof(mi);
    WideString text = item->WideCaption();
    if (item->IsLine()) {
      mi.fMask = MIIM_FTYPE | MIIM_ID;
      mi.fType = MFT_SEPARATOR;
      mi.wID = item->command_;
    } else {
      // The tab moves the shortcut into the menu's right-hand column; items on the bar show none.
      if (item->shortCut_ && !onBar) text += L"\t" + AnsiToWide(ShortCutToText(item->shortCut_));
      mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING;
      mi.fType = MFT_STRING | (item->radioItem_ ? MFT_RADIOCHECK : 0);
      if (ownerDraw) {
        // Drawn by the item itself (image, caption, shortcut, marks); the
        // text stays with the menu for its keyboard mnemonics.
        mi.fType = MFT_OWNERDRAW | (item->radioItem_ ? MFT_RADIOCHECK : 0);
        mi.fMask |= MIIM_DATA;
        // MenuMeasureItem and MenuDrawItem look the item up by this id.
        mi.dwItemData = item->command_;
      }
      mi.fState = (item->checked_ ? MFS_CHECKED : 0) | (item->enabled_ ? 0 : MFS_GRAYED) |
                  (item->default_ ? MFS_DEFAULT : 0);
      mi.wID = item->command_;
      // Points into text, which must therefore live until InsertMenuItemW has copied it.
      mi.dwTypeData = text.data();
      mi.cch = static_cast<UINT>(text.size());
      if (!item->items_.empty()) {
        mi.fMask |= MIIM_SUBMENU;
        // Creates the submenu if it doesn't exist yet, which fills it in turn, so one call builds
        // the whole tree below.
        mi.hSubMenu = item->Handle();
      }
    }
    InsertMenuItemW(handle_, pos++, TRUE, &mi);
  }
  // A change deep in the tree is reported as well; a TMainMenu uses it to refresh its window's
  // bar.
  TMenu* menu = GetParentMenu();
  if (menu) menu->MenuChanged(this);
}

void TMenuItem::Click() {
  if (!enabled_) return;
  auto* linked = dynamic_cast<TCustomAction*>(Action());
  // An action that checks itself is left to do so, or the state would be flipped twice.
  if (autoCheck_ && !(linked && linked->AutoCheck())) SetChecked(!checked_);
  TBasicAction* a = actionLink_ ? actionLink_->Action() : nullptr;
  // The handler is called through a copy: a handler that frees its item
  // (a menu rebuilt from its own command) frees the item's handler too,
  // while it still runs.
  const TNotifyEvent onClick = OnClick;
  // A handler of the item's own, one that differs from the action's OnExecute, runs in place of
  // the action. Otherwise the action is executed through the link.
  if (onClick && (!a || onClick != a->OnExecute())) {
    onClick(this);
  } else if (a) {
    actionLink_->Execute(this);
  } else if (onClick) {
    onClick(this);
  }
}

// The item has no owner: the caller must free it unless it is added to a parent, which then does.
TMenuItem* NewItem(const AnsiString& caption, TShortCut shortCut, bool checked, bool enabled,
                   const TNotifyEvent& onClick, int helpContext, const AnsiString& name) {
  auto* i = new TMenuItem(nullptr);
  i->SetCaption(caption);
  i->SetShortCut(shortCut);
  i->SetChecked(checked);
  i->SetEnabled(enabled);
  i->OnClick = onClick;
  i->SetHelpContext(helpContext);
  if (!name.empty()) i->SetName(name);
  return i;
}

TMenuItem* NewLine() {
  auto* i = new TMenuItem(nullptr);
  i->SetCaption("-");
  return i;
}

// ---- TMenu -------------------------------------------------------------------------

KELNOR_IMPLEMENT(TMenu, TComponent)

TMenu::TMenu(TComponent* owner) : TComponent(owner) {
  // The root never shows as an entry itself; its native menu is the menu, and GetParentMenu ends
  // its climb here.
  items_ = new TMenuItem(nullptr);
  items_->menu_ = this;
}

TMenu::~TMenu() {
  delete items_;
}

void TMenu::SetAutoLineReduction(TMenuAutoFlag v) {
  if (autoLineReduction_ == v) return;
  autoLineReduction_ = v;
  if (v == maManual) items_->RestoreLines();
}

void TMenu::SetImages(TCustomImageList* il) {
  if (il == images_) return;
  images_ = il;
  if (il) il->FreeNotification(this);
  // Having images or not decides whether entries are owner-drawn, so each native menu that already
  // exists has to be refilled.
  RebuildAll(items_);
}

void TMenu::RebuildAll(TMenuItem* item) {
  if (item->HandleAllocated()) item->RebuildHandle();
  for (int i = 0; i < item->Count(); ++i) RebuildAll(item->Items(i));
}

void TMenu::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == opRemove && c == images_) images_ = nullptr;
}

namespace {
// Searches depth first, testing an item before its sub-items, and returns the first match. The
// starting item is not tested.
TMenuItem* FindIn(TMenuItem* item, UINT value, TFindItemKind kind) {
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* c = item->Items(i);
    switch (kind) {
      case fkCommand:
        if (c->Command() == value) return c;
        break;
      case fkHandle:
        // HandleAllocated comes first because Handle would create a native menu just for the
        // comparison.
        if (c->HandleAllocated() && reinterpret_cast<UINT_PTR>(c->Handle()) == value) return c;
        break;
      case fkShortCut:
        if (c->ShortCut() == value) return c;
        break;
    }
    if (TMenuItem* r = FindIn(c, value, kind)) return r;
  }
  return nullptr;
}
}  // namespace

TMenuItem* TMenu::FindItem(UINT value, TFindItemKind kind) {
  if (kind == fkHandle && items_->HandleAllocated() && reinterpret_cast<UINT_PTR>(items_->Handle()) == value)
    return items_;
  if (auto* bar = dynamic_cast<TMainMenu*>(this); bar && bar->Merged()) {
    // The merged items shown in the bar, then this menu's own.
    for (TMenuItem* item : items_->ShownItems()) {
      // This menu's own items are left to the last search, so a merged item wins when both have
      // the same shortcut. That search also reaches own items which the merge has replaced in the
      // bar.
      if (item->Parent() == items_) continue;
      if (kind == fkHandle && item->HandleAllocated() && reinterpret_cast<UINT_PTR>(item->Handle()) == value)
        return item;
      if ((kind == fkCommand && item->Command() == value) || (kind == fkShortCut && item->ShortCut() == value))
        return item;
      if (TMenuItem* found = FindIn(item, value, kind)) return found;
    }
  }
  return FindIn(items_, value, kind);
}

bool TMenu::IsShortCut(TMessage& m) {
  TShortCut sc = kelnor::ShortCut(static_cast<WORD>(m.WParam), KeyDataToShiftState(m.LParam));
  if (sc == 0) return false;
  TMenuItem* item = FindItem(sc, fkShortCut);
  if (!item) return false;
  // Parents get their OnClick first (they may build the submenu); then
  // the item, when it and its parents are enabled.
  std::vector<TMenuItem*> chain;
  // Builds the path from the top down: for File > Recent > item it holds them in that order. An
  // item of a merged menu climbs to its own root, where the null parent ends the loop.
  for (TMenuItem* p = item; p && p != items_; p = p->Parent()) chain.insert(chain.begin(), p);
  // The parents' handlers may free the item or the menu: the key is then taken.
  TFreedWatch watch{this};
  for (TMenuItem* p : chain) watch.Watch(p);
  for (TMenuItem* p : chain) {
    if (watch.Freed()) return true;
    p->InitiateAction();
    if (watch.Freed()) return true;
    // Tested after the action update and the outer handlers, since those may have changed the
    // state. Returning false leaves the key to the caller.
    if (!p->Enabled() || !p->Visible()) return false;
    // Parents get just their OnClick, not Click, so no action is executed or check flipped on the
    // way.
    if (p != item && p->OnClick) p->OnClick(p);
  }
  if (watch.Freed()) return true;
  item->Click();
  return true;
}

bool TMenu::DispatchCommand(WORD id) {
  TMenuItem* item = FindItem(id, fkCommand);
  if (!item) return false;
  // A disabled item ignores the click, yet the command still counts as handled.
  item->Click();
  return true;
}

bool TMenu::DispatchPopup(HMENU submenu) {
  TMenuItem* item = FindItem(static_cast<UINT>(reinterpret_cast<UINT_PTR>(submenu)), fkHandle);
  if (!item) return false;
  // Actions are brought up to date before the handler runs, so it sees their current state.
  for (int i = 0; i < item->Count(); ++i) item->Items(i)->InitiateAction();
  // The handler may free the item or the menu.
  const TFreedWatch watch{this, item};
  if (item != items_ && item->OnClick) item->OnClick(item);
  // Refills the submenu with whatever the handler added or changed, unless the item or the menu
  // was freed.
  if (!watch.Freed()) item->RebuildHandle();
  return true;
}

// ---- TMainMenu / TPopupMenu ----------------------------------------------------------

KELNOR_IMPLEMENT(TMainMenu, TMenu)

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner) {}

void TMainMenu::SetWindowHandle(HWND w) {
  window_ = w;
  // Handle builds the native menu if this is its first use.
  if (w) ::SetMenu(w, Handle());
}

void TMainMenu::MenuChanged(TMenuItem* source) {
  if (!window_ || !IsWindow(window_)) return;
  // The window may add to its bar (an MDI frame: the maximized child's
  // buttons, the child list of its window menu).
  SendMessageA(window_, CM_MENUCHANGED, 0, reinterpret_cast<LPARAM>(source));
  DrawMenuBar(window_);
}

void TMainMenu::Merge(TMainMenu* menu) {
  // Merging a menu into itself means no merge, which keeps ShownItems from combining a list with
  // itself.
  if (menu == this) menu = nullptr;
  if (menu == merged_) return;
  if (merged_) merged_->RemoveFreeNotification(this);
  merged_ = menu;
  // The merged menu is not owned; the notification clears merged_ when that menu is freed first.
  if (menu) menu->FreeNotification(this);
  items_->RebuildHandle();
}

void TMainMenu::Unmerge(TMainMenu* menu) {
  if (menu && menu == merged_) Merge(nullptr);
}

void TMainMenu::Notification(TComponent* c, TOperation op) {
  TMenu::Notification(c, op);
  if (op == opRemove && c == merged_) {
    merged_ = nullptr;
    // Skipped while this menu is itself being destroyed, as its items may already be gone.
    if (!IsDestroying()) items_->RebuildHandle();
  }
}

// Groups File 0, Edit 1, Help 9 merged with View 1 and Window 2 give File, View, Window, Help:
// Edit is dropped because its group appears in theirs, and the others go in before the first
// higher group. Our items are expected in group order already. A hidden merged item still replaces
// its group.
std::vector<TMenuItem*> TMenuItem::ShownItems() const {
  auto* bar = menu_ ? dynamic_cast<TMainMenu*>(menu_) : nullptr;
  if (!bar || !bar->Merged()) return items_;
  // The merged menu's groups replace ours; the bar is ordered by group,
  // ours before theirs within a group we keep.
  const auto& theirs = bar->Merged()->Items()->items_;
  std::vector<TMenuItem*> shown;
  for (TMenuItem* item : items_) {
    bool replaced = std::any_of(theirs.begin(), theirs.end(),
                                [&](TMenuItem* t) { return t->GroupIndex() == item->GroupIndex(); });
    if (!replaced) shown.push_back(item);
  }
  for (TMenuItem* t : theirs) {
    auto at = std::find_if(shown.begin(), shown.end(), [&](TMenuItem* s) { return s->GroupIndex() > t->GroupIndex(); });
    shown.insert(at, t);
  }
  return shown;
}

KELNOR_IMPLEMENT(TPopupMenu, TMenu)

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

void TPopupMenu::DoPopup(TObject* sender) {
  if (OnPopup) OnPopup(sender);
}

void TPopupMenu::Notification(TComponent* c, TOperation op) {
  TMenu::Notification(c, op);
  if (op == opRemove && c == popupComponent_) popupComponent_ = nullptr;
}

void TPopupMenu::Popup(int x, int y) {
  // The handler may build the menu, so it runs before the action updates and the rebuild that
  // picks up its changes.
  DoPopup(this);
  for (int i = 0; i < items_->Count(); ++i) items_->Items(i)->InitiateAction();
  HMENU menu = Handle();
  items_->RebuildHandle();
  // With TPM_RETURNCMD the chosen id is the call's return value, so the click is dispatched here;
  // 0 means nothing was chosen.
  UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON;
  flags |= alignment_ == paRight ? TPM_RIGHTALIGN : alignment_ == paCenter ? TPM_CENTERALIGN : TPM_LEFTALIGN;
  HWND owner = Application ? Application->PopupOwnerWindow() : nullptr;
  UINT cmd = static_cast<UINT>(TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr));
  if (cmd) DispatchCommand(static_cast<WORD>(cmd));
}

}  // namespace kelnor
