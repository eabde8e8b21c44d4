/*
 * Implements copying between persistent objects and the ownership tree of components. An owner
 * holds its components in a list, checks their names, and deletes them when it is destroyed.
 * Beside ownership, components can be linked for free notification; such a link is stored on both
 * sides, so whichever end dies first tells the other. Notification carries insertions and removals
 * down through the owned components.
 */
#include "Component.h"

#include <algorithm>

#include "SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TPersistent, TObject)
KELNOR_IMPLEMENT(TComponent, TPersistent)

// ---- TPersistent ------------------------------------------------------------------

void TPersistent::Assign(TPersistent* source) {
  // The destination asks the source to do the copy. If the source does not override AssignTo, the
  // call comes back to the destination's AssignError, which throws, so a class can support a copy
  // on either side.
  if (source)
    source->AssignTo(this);
  else
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) { dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* source) {
  AnsiString sourceName = source ? source->ClassName() : AnsiString("nil");
  throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

AnsiString TPersistent::GetNamePath() {
  AnsiString result = ClassName();
  if (TPersistent* owner = GetOwner()) {
    AnsiString ownerPath = owner->GetNamePath();
    if (!ownerPath.empty()) result = ownerPath + "." + result;
  }
  return result;
}

// ---- TComponent -----------------------------------------------------------------------

bool IsValidIdent(const AnsiString& ident) {
  // Only ASCII letters, digits and underscores pass, and a digit cannot come first: Btn_1 is
  // valid, 1Btn is not. SetName accepts an empty name without coming here.
  if (ident.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(ident[0])) return false;
  for (char c : ident)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Marked before anything is told or freed, so TearingDown is already true for the owned
  // components while handlers run.
  Destroying();
  // Tell everyone linked to us; each link is dropped both ways before the
  // call so that a handler may free or unlink other components safely.
  while (!freeNotifies_.empty()) {
    TComponent* c = freeNotifies_.back();
    freeNotifies_.pop_back();
    auto& theirs = c->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    if (theirs.empty()) c->ExcludeState(csFreeNotification);
    c->Notification(this, opRemove);
  }
  DestroyComponents();
  // Skipped when the owner is deleting this component through DestroyComponents, which has
  // detached it by then.
  if (owner_) owner_->RemoveComponent(this);
}

bool TComponent::TearingDown() const {
  for (const TComponent* c = this; c; c = c->owner_)
    if (c->state_ & csDestroying) return true;
  return false;
}

void TComponent::SetName(const AnsiString& name) {
  if (name_ == name) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError("'" + name + "' is not a valid component name");
  // The owner checks the name against its other components. Without an owner the base check
  // accepts any name, but an override is still called. The name is stored only after the check, so
  // a throw keeps the old one.
  if (owner_)
    owner_->ValidateRename(this, name_, name);
  else
    ValidateRename(nullptr, name_, name);
  name_ = name;
}

void TComponent::ValidateRename(TComponent* c, const AnsiString& curName, const AnsiString& newName) {
  if (!c || newName.empty() || SameText(curName, newName)) return;
  TComponent* found = FindComponent(newName);
  if (found && found != c)
    throw EComponentError("A component named " + newName + " already exists");
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  const auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
  // Several components may be unnamed, so an empty name matches none. Only directly owned
  // components are searched.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
  if (!c || c->owner_ == this) return;
  // Checked before leaving the old owner, so a name clash throws with the ownership unchanged.
  ValidateRename(c, AnsiString(), c->name_);
  if (c->owner_) c->owner_->RemoveComponent(c);
  Insert(c);
  Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  if (!c || c->owner_ != this) return;
  // Sent while the component is still in the list, so it is told of its own removal too.
  Notification(c, opRemove);
  Remove(c);
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    // The last entry is read afresh each time because handlers and destructors may change the
    // list. Detaching before the delete keeps the component's destructor from calling back into
    // RemoveComponent.
    TComponent* c = components_.back();
    // Only components that others watch need the owner-wide notification.
    if (c->state_ & csFreeNotification)
      RemoveComponent(c);
    else
      Remove(c);
    delete c;
  }
}

void TComponent::FreeNotification(TComponent* c) {
  if (!c || c == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), c) == freeNotifies_.end()) {
    freeNotifies_.push_back(c);
    // Makes the link mutual. The other side calls back here once, finds itself already listed, and
    // the recursion stops.
    c->FreeNotification(this);
  }
  IncludeState(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* c) {
  if (!c) return;
  auto unlink = [](TComponent* from, TComponent* what) {
    auto& list = from->freeNotifies_;
    list.erase(std::remove(list.begin(), list.end(), what), list.end());
    // The flag stays while other links remain, since DestroyComponents uses it to decide whether
    // to notify.
    if (list.empty()) from->ExcludeState(csFreeNotification);
  };
  unlink(this, c);
  unlink(c, this);
}

void TComponent::SetLoading(bool on) {
  if (on)
    IncludeState(csLoading | csReading);
  else
    ExcludeState(csLoading | csReading);
}

// Clears only csLoading; csReading stays set until SetLoading(false).
void TComponent::Loaded() { ExcludeState(csLoading); }

void TComponent::Notification(TComponent* c, TOperation op) {
  if (op == opRemove && c) RemoveFreeNotification(c);
  // Pass it on to what we own; a handler may free some of them.
  int i = ComponentCount() - 1;
  while (i >= 0) {
    components_[i]->Notification(c, op);
    --i;
    // If five are owned and the handler of the last frees three, the index drops to 3 and is then
    // pulled back to 1, the last one left.
    if (i >= ComponentCount()) i = ComponentCount() - 1;
  }
}

// Insert and Remove change only the list and the owner pointer, together, with no checks or
// notification; the public methods add those.
void TComponent::Insert(TComponent* c) {
  components_.push_back(c);
  c->owner_ = this;
}

void TComponent::Remove(TComponent* c) {
  components_.erase(std::remove(components_.begin(), components_.end(), c), components_.end());
  c->owner_ = nullptr;
}

}  // namespace kelnor
