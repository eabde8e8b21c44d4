/*
 * Lets one action drive several controls by passing its caption, enabled state, click handler and
 * other properties on to them through links. An action keeps its links in clients_ and a link
 * points back through action_; SetAction and both destructors keep the two sides in step. Setters
 * tell the links first and store the value afterwards, because TControlActionLink compares its
 * control with the action's old value to see whether it still follows. A contained action offers
 * its execution to its list, then to the Application, and runs its own handler only if neither
 * took it.
 */
#include "framework/ui/ActnList.h"

#include <algorithm>

#include "framework/base/Guards.h"
#include "framework/ui/Controls.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"

namespace kelnor {

// ---- TBasicActionLink ----------------------------------------------------------

KELNOR_IMPLEMENT(TBasicActionLink, TObject)

TBasicActionLink::~TBasicActionLink() {
  if (action_) action_->UnRegisterChanges(this);
}

void TBasicActionLink::SetAction(TBasicAction* a) {
  if (a == action_) return;
  if (action_) action_->UnRegisterChanges(this);
  action_ = a;
  if (action_) action_->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* target) {
  if (!action_) return false;
  action_->SetActionComponent(target);
  bool r = false;
  {
    // The component is reset even when the handler throws. action_ is tested again because the
    // handler may destroy the action, whose destructor sets it to null.
    auto cleanup = ScopeExit([&] { if (action_) action_->SetActionComponent(nullptr); });
    r = action_->Execute();
  }
  return r;
}

bool TBasicActionLink::Update() { return action_ && action_->Update(); }

void TBasicActionLink::Change() {
  if (OnChange) OnChange(action_);
}

// ---- TBasicAction --------------------------------------------------------------

KELNOR_IMPLEMENT(TBasicAction, TComponent)

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) {}

TBasicAction::~TBasicAction() {
  // Clients lose the action; their links stay but point nowhere.
  auto clients = clients_;
  // The links' pointers are cleared directly; going through SetAction would call back into
  // UnRegisterChanges on an action half destroyed.
  for (TBasicActionLink* l : clients) {
    l->action_ = nullptr;
  }
  clients_.clear();
}

bool TBasicAction::Execute() {
  if (!onExecute_) return false;
  onExecute_(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::SetOnExecute(const TNotifyEvent& v) {
  if (v == onExecute_) return;
  // The links hear of the new handler while onExecute_ still holds the old one, which
  // IsOnExecuteLinked needs. The copy keeps the loop valid when a link registers or unregisters
  // meanwhile.
  for (TBasicActionLink* l : std::vector<TBasicActionLink*>(clients_)) l->SetOnExecute(v);
  onExecute_ = v;
  Change();
}

void TBasicAction::RegisterChanges(TBasicActionLink* link) {
  if (std::find(clients_.begin(), clients_.end(), link) == clients_.end()) clients_.push_back(link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* link) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), link), clients_.end());
}

void TBasicAction::Change() {
  // Clients heard of the change through their link's setters already.
  if (OnChange) OnChange(this);
}

void TBasicAction::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == opRemove && c == actionComponent_) actionComponent_ = nullptr;
}

// ---- TContainedAction ------------------------------------------------------------

KELNOR_IMPLEMENT(TContainedAction, TBasicAction)

TContainedAction::~TContainedAction() {
  if (actionList_) actionList_->RemoveAction(this);
}

bool TContainedAction::Execute() {
  // True from the list or the Application means the event was handled, and the action's own
  // OnExecute is then not called.
  if (actionList_ && actionList_->ExecuteAction(this)) return true;
  if (Application && Application->ExecuteAction(this)) return true;
  return TBasicAction::Execute();
}

bool TContainedAction::Update() {
  if (actionList_ && actionList_->UpdateAction(this)) return true;
  if (Application && Application->UpdateAction(this)) return true;
  return TBasicAction::Update();
}

void TContainedAction::SetActionList(TCustomActionList* list) {
  if (list == actionList_) return;
  if (actionList_) actionList_->RemoveAction(this);
  if (list) list->AddAction(this);
}

int TContainedAction::Index() const { return actionList_ ? actionList_->IndexOf(const_cast<TContainedAction*>(this)) : -1; }

void TContainedAction::SetIndex(int i) {
  if (!actionList_) return;
  auto& v = actionList_->actions_;
  int cur = Index();
  if (cur < 0) return;
  // i is the final position, counted with the action already taken out. In A, B, C, D, moving A to
  // 2 gives B, C, D after the erase and B, C, A, D after the insert. A request of 9 becomes 3,
  // which after the erase is the end of the vector and still a valid place to insert.
  i = std::clamp(i, 0, static_cast<int>(v.size()) - 1);
  v.erase(v.begin() + cur);
  v.insert(v.begin() + i, this);
}

// ---- TCustomAction ------------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomAction, TContainedAction)
KELNOR_IMPLEMENT(TAction, TCustomAction)
KELNOR_IMPLEMENT(THintAction, TCustomAction)

TCustomAction::TCustomAction(TComponent* owner) : TContainedAction(owner) {}

bool TCustomAction::Execute() {
  // Update comes first so that an OnUpdate handler can set enabled_ before it is tested.
  Update();
  if (!enabled_) return false;
  // A checked action in a group stays checked when run again, as a radio button does; with group 0
  // it toggles. The check changes before the handler runs, so the handler sees the new state.
  if (autoCheck_ && !(checked_ && groupIndex_ > 0)) SetChecked(!checked_);
  return TContainedAction::Execute();
}

// Clients are told before the value changes: a link compares its client
// with the old value to see whether the client still follows the action.
#define KELNOR_ACTION_SETTER(Field, LinkSetter)                                             \
  if (v == Field) return;                                                                   \
  for (TBasicActionLink* l : std::vector<TBasicActionLink*>(clients_))                      \
    if (auto* al = dynamic_cast<TActionLink*>(l)) al->LinkSetter(v);                        \
  Field = v;                                                                                \
  Change();

// With the caption going from Open to Save, a linked control that shows Open takes Save, while one
// given its own text keeps it.
void TCustomAction::SetCaption(const AnsiString& v) { KELNOR_ACTION_SETTER(caption_, SetCaption) }
void TCustomAction::SetEnabled(bool v) { KELNOR_ACTION_SETTER(enabled_, SetEnabled) }
void TCustomAction::SetHint(const AnsiString& v) { KELNOR_ACTION_SETTER(hint_, SetHint) }

bool TCustomAction::DoHint(AnsiString& hintStr) {
  bool canShow = true;
  if (OnHint) OnHint(hintStr, canShow);
  return canShow;
}
void TCustomAction::SetImageIndex(int v) { KELNOR_ACTION_SETTER(imageIndex_, SetImageIndex) }
void TCustomAction::SetShortCut(TShortCut v) { KELNOR_ACTION_SETTER(shortCut_, SetShortCut) }
void TCustomAction::SetVisible(bool v) { KELNOR_ACTION_SETTER(visible_, SetVisible) }
void TCustomAction::SetHelpContext(int v) { KELNOR_ACTION_SETTER(helpContext_, SetHelpContext) }

void TCustomAction::SetChecked(bool v) {
  // checking_ stops re-entry: a linked control that changes its own check mark may call back here
  // before checked_ holds the new value.
  if (checking_ || v == checked_) return;
  checking_ = true;
  auto cleanup = ScopeExit([&] { checking_ = false; });
  for (TBasicActionLink* l : std::vector<TBasicActionLink*>(clients_))
    if (auto* al = dynamic_cast<TActionLink*>(l)) al->SetChecked(v);
  checked_ = v;
  // Checking one action of a group unchecks the others.
  if (v && groupIndex_ > 0 && ActionList()) {
    for (int i = 0; i < ActionList()->ActionCount(); ++i) {
      auto* a = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
      // The nested call passes false, so it does not start a group loop of its own. With A checked
      // and B of the same group being checked, B is already true when A turns false.
      if (a && a != this && a->groupIndex_ == groupIndex_) a->SetChecked(false);
    }
  }
  Change();
}

void TCustomAction::SetGroupIndex(int v) {
  if (v == groupIndex_) return;
  groupIndex_ = v;
  // An action that joins a group while checked wins: the members checked so far are unchecked.
  if (checked_ && v > 0 && ActionList()) {
    for (int i = 0; i < ActionList()->ActionCount(); ++i) {
      auto* a = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
      if (a && a != this && a->groupIndex_ == v) a->SetChecked(false);
    }
  }
}

void TCustomAction::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TCustomAction*>(source)) {
    SetAutoCheck(s->autoCheck_);
    SetCaption(s->caption_);
    // Runs while this action still has its old group; if the group changes, SetGroupIndex below
    // then unchecks the others of the new one when this action is checked.
    SetChecked(s->checked_);
    SetEnabled(s->enabled_);
    SetHelpContext(s->helpContext_);
    SetHint(s->hint_);
    SetImageIndex(s->imageIndex_);
    SetShortCut(s->shortCut_);
    SetVisible(s->visible_);
    SetGroupIndex(s->groupIndex_);
    SetCategory(s->Category());
    SetOnExecute(s->OnExecute());
    OnUpdate = s->OnUpdate;
    secondary_ = s->secondary_;
    return;
  }
  TContainedAction::Assign(source);
}

// ---- TCustomActionList ---------------------------------------------------------------

KELNOR_IMPLEMENT(TCustomActionList, TComponent)
KELNOR_IMPLEMENT(TActionList, TCustomActionList)

TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) {}

// The loop ends because deleting an action runs ~TContainedAction, which calls RemoveAction and so
// shortens actions_.
TCustomActionList::~TCustomActionList() {
  while (!actions_.empty()) delete actions_.back();
}

int TCustomActionList::IndexOf(TContainedAction* a) const {
  auto it = std::find(actions_.begin(), actions_.end(), a);
  return it == actions_.end() ? -1 : static_cast<int>(it - actions_.begin());
}

void TCustomActionList::AddAction(TContainedAction* a) {
  actions_.push_back(a);
  a->actionList_ = this;
  a->FreeNotification(this);
  if (OnChange) OnChange(this);
}

void TCustomActionList::RemoveAction(TContainedAction* a) {
  actions_.erase(std::remove(actions_.begin(), actions_.end(), a), actions_.end());
  a->actionList_ = nullptr;
  // No event once IsDestroying() is true, as a handler would look at a list being taken apart.
  if (OnChange && !IsDestroying()) OnChange(this);
}

bool TCustomActionList::IsShortCut(TShortCut sc) {
  if (sc == 0) return false;
  for (TContainedAction* a : std::vector<TContainedAction*>(actions_)) {
    auto* ca = dynamic_cast<TCustomAction*>(a);
    if (!ca) continue;
    auto& sec = ca->SecondaryShortCuts();
    // The first action with a matching shortcut decides: even if its HandleShortCut returns false,
    // later ones are not tried.
    if (ca->ShortCut() == sc || std::find(sec.begin(), sec.end(), sc) != sec.end()) return ca->HandleShortCut();
  }
  return false;
}

bool TCustomActionList::ExecuteAction(TBasicAction* action) {
  bool handled = false;
  if (OnExecute) OnExecute(action, handled);
  return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* action) {
  bool handled = false;
  if (OnUpdate) OnUpdate(action, handled);
  return handled;
}

void TCustomActionList::SetImages(TCustomImageList* il) {
  if (il == images_) return;
  images_ = il;
  if (il) il->FreeNotification(this);
}

void TCustomActionList::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op != opRemove) return;
  if (c == images_) images_ = nullptr;
  // The comparison skips an action that has moved to another list but still notifies this one.
  if (auto* a = dynamic_cast<TContainedAction*>(c); a && a->actionList_ == this) RemoveAction(a);
}

// ---- TActionLink / TControlActionLink ----------------------------------------------------

KELNOR_IMPLEMENT(TActionLink, TBasicActionLink)
KELNOR_IMPLEMENT(TControlActionLink, TActionLink)

bool TActionLink::IsCaptionLinked() { return dynamic_cast<TCustomAction*>(action_) != nullptr; }
// These base tests ask only whether the action is of a class that has the property; comparing
// values is left to TControlActionLink.
bool TActionLink::IsCheckedLinked() { return dynamic_cast<TCustomAction*>(action_) != nullptr; }
bool TActionLink::IsEnabledLinked() { return dynamic_cast<TCustomAction*>(action_) != nullptr; }
bool TActionLink::IsHelpContextLinked() { return dynamic_cast<TCustomAction*>(action_) != nullptr; }
bool TActionLink::IsHintLinked() { return dynamic_cast<TCustomAction*>(action_) != nullptr; }
bool TActionLink::IsImageIndexLinked() { return dynamic_cast<TCustomAction*>(action_) != nullptr; }
bool TActionLink::IsShortCutLinked() { return dynamic_cast<TCustomAction*>(action_) != nullptr; }
bool TActionLink::IsVisibleLinked() { return dynamic_cast<TCustomAction*>(action_) != nullptr; }
bool TActionLink::IsOnExecuteLinked() { return action_ != nullptr; }

TControlActionLink::TControlActionLink(TControl* client) : TActionLink(client), control_(client) {}

namespace {
// Returns null for an action that is no TCustomAction; the tests below call the base test first,
// and && keeps them from using that null.
TCustomAction* AsCustom(TBasicAction* a) { return dynamic_cast<TCustomAction*>(a); }
}  // namespace

bool TControlActionLink::IsCaptionLinked() {
  return TActionLink::IsCaptionLinked() && control_->Caption() == AsCustom(action_)->Caption();
}
bool TControlActionLink::IsEnabledLinked() {
  return TActionLink::IsEnabledLinked() && control_->Enabled() == AsCustom(action_)->Enabled();
}
bool TControlActionLink::IsHelpContextLinked() {
  return TActionLink::IsHelpContextLinked() && control_->HelpContext() == AsCustom(action_)->HelpContext();
}
bool TControlActionLink::IsHintLinked() {
  return TActionLink::IsHintLinked() && control_->Hint() == AsCustom(action_)->Hint();
}
bool TControlActionLink::IsVisibleLinked() {
  return TActionLink::IsVisibleLinked() && control_->Visible() == AsCustom(action_)->Visible();
}
bool TControlActionLink::IsOnExecuteLinked() {
  return TActionLink::IsOnExecuteLinked() && control_->OnClick == action_->OnExecute();
}
void TControlActionLink::SetCaption(const AnsiString& v) {
  if (IsCaptionLinked()) control_->SetCaption(v);
}
// No flag records that a control follows; equal values are the link. Take an enabled action and a
// control disabled by hand: setting the action to false finds them different and leaves the
// control alone. Both are then false and count as linked again, so setting the action to true
// enables the control.
void TControlActionLink::SetEnabled(bool v) {
  if (IsEnabledLinked()) control_->SetEnabled(v);
}
void TControlActionLink::SetHelpContext(int v) {
  if (IsHelpContextLinked()) control_->SetHelpContext(v);
}
void TControlActionLink::SetHint(const AnsiString& v) {
  if (IsHintLinked()) control_->SetHint(v);
}
void TControlActionLink::SetVisible(bool v) {
  if (IsVisibleLinked()) control_->SetVisible(v);
}
void TControlActionLink::SetOnExecute(const TNotifyEvent& v) {
  // A control with an OnClick of its own differs from the action's handler and keeps it.
  if (IsOnExecuteLinked()) control_->OnClick = v;
}

}  // namespace kelnor
