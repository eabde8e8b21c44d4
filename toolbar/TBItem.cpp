#include "toolbar/TBItem.h"

#include <algorithm>

#include "framework/base/SysUtils.h"
#include "framework/ui/Controls.h"
#include "framework/ui/ImgList.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(ETBItemError, Exception)
KELNOR_IMPLEMENT_SIMPLE(TTBCustomItem, TComponent)
KELNOR_IMPLEMENT_SIMPLE(TTBRootItem, TTBCustomItem)
KELNOR_IMPLEMENT_SIMPLE(TTBGroupItem, TTBCustomItem)
KELNOR_IMPLEMENT_SIMPLE(TTBSeparatorItem, TTBCustomItem)
KELNOR_IMPLEMENT_SIMPLE(TTBControlItem, TTBCustomItem)

TTBCustomItem::TTBCustomItem(TComponent* owner) : TComponent(owner) {}

TTBCustomItem::~TTBCustomItem() {
  Destroying();
  if (parent_) parent_->RemoveChild(this);
  ClearChildren();
}

void TTBCustomItem::ChangeCaption(const AnsiString& v) {
  if (caption_ == v) return;
  caption_ = v;
  NotifyChanged(true);
}

WideString TTBCustomItem::DisplayCaption() const { return AnsiToWide(caption_); }

void TTBCustomItem::SetChecked(bool v) {
  if (checked_ == v) return;
  checked_ = v;
  NotifyChanged(false);
  if (v) UncheckGroupSiblings();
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

void TTBCustomItem::SetGroupIndex(int v) {
  if (groupIndex_ == v) return;
  groupIndex_ = v;
  if (checked_) UncheckGroupSiblings();
}

void TTBCustomItem::SetImageIndex(int v) {
  if (imageIndex_ == v) return;
  bool resize = (imageIndex_ == -1) != (v == -1);
  imageIndex_ = v;
  NotifyChanged(resize);
}

void TTBCustomItem::SetImages(TCustomImageList* v) {
  if (images_ == v) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = v;
  if (images_) images_->FreeNotification(this);
  NotifyChanged(true);
}

void TTBCustomItem::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == opRemove && c == images_) {
    images_ = nullptr;
    NotifyChanged(true);
  }
}

void TTBCustomItem::UncheckGroupSiblings() {
  if (groupIndex_ == 0 || !parent_) return;
  for (TTBCustomItem* sib : parent_->children_)
    if (sib != this && sib->groupIndex_ == groupIndex_) sib->SetChecked(false);
}

TTBCustomItem* TTBCustomItem::ChildAt(int index) const {
  if (index < 0 || index >= CountChildren()) throw ETBItemError("Toolbar item index out of range");
  return children_[static_cast<size_t>(index)];
}

void TTBCustomItem::InsertChild(int index, TTBCustomItem* item) {
  if (!item) return;
  if (item->parent_) throw ETBItemError("Toolbar item already inserted");
  if (index < 0 || index > CountChildren()) throw ETBItemError("Toolbar item index out of range");
  children_.insert(children_.begin() + index, item);
  item->parent_ = this;
  BeginChildrenUpdate();
  Notify(tbicInserted, index, item, false);
  EndChildrenUpdate();
}

void TTBCustomItem::DeleteChild(int index) {
  TTBCustomItem* child = ChildAt(index);
  Notify(tbicDeleting, index, child, false);
  child->parent_ = nullptr;
  // The callback may have changed the list; look the child up again.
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

void TTBCustomItem::MoveChild(int oldIndex, int newIndex) {
  if (oldIndex == newIndex) return;
  if (newIndex < 0 || newIndex >= CountChildren()) throw ETBItemError("Toolbar item index out of range");
  TTBCustomItem* item = ChildAt(oldIndex);
  BeginChildrenUpdate();
  DeleteChild(oldIndex);
  InsertChild(newIndex, item);
  EndChildrenUpdate();
}

void TTBCustomItem::AddChangeNotification(const TItemChangeCallback& proc) {
  if (std::find(callbacks_.begin(), callbacks_.end(), proc) == callbacks_.end()) callbacks_.push_back(proc);
}

void TTBCustomItem::RemoveChangeNotification(const TItemChangeCallback& proc) {
  auto it = std::find(callbacks_.begin(), callbacks_.end(), proc);
  if (it != callbacks_.end()) callbacks_.erase(it);
}

void TTBCustomItem::Notify(TTBItemChangedAction action, int index, TTBCustomItem* item, bool relayed) {
  // Copy: a callback may unregister.
  std::vector<TItemChangeCallback> cbs = callbacks_;
  for (auto& cb : cbs) cb(this, relayed, action, index, item);
  // An embedded group's changes are relayed to the parent that shows its children.
  if ((itemStyle_ & isfEmbeddedGroup) && parent_) parent_->Notify(action, index, item, true);
}

void TTBCustomItem::BeginChildrenUpdate() { Notify(tbicSubitemsBeginUpdate, -1, nullptr, false); }
void TTBCustomItem::EndChildrenUpdate() { Notify(tbicSubitemsEndUpdate, -1, nullptr, false); }

void TTBCustomItem::NotifyChanged(bool resize) {
  if (parent_ && !IsDestroying())
    parent_->Notify(resize ? tbicInvalidateAndResize : tbicInvalidate, -1, this, false);
}

void TTBCustomItem::PerformClick() {
  if (!enabled_) return;
  if (autoCheck_) SetChecked(!checked_);
  if (OnClick) OnClick(this);
}

void TTBCustomItem::FirePopup(TTBCustomItem* sender, bool fromLink) {
  if (OnPopup) OnPopup(sender, fromLink);
  if (!(itemStyle_ & isfSplitButton)) PerformClick();
}

TTBGroupItem::TTBGroupItem(TComponent* owner) : TTBCustomItem(owner) {
  itemStyle_ |= isfEmbeddedGroup | isfSubitemsEditable;
}

TTBSeparatorItem::TTBSeparatorItem(TComponent* owner) : TTBCustomItem(owner) {
  itemStyle_ &= ~(isfSelectable | isfRedrawOnSelChange | isfRedrawOnMouseOver);
  itemStyle_ |= isfSeparator | isfClicksTransparent;
}

void TTBSeparatorItem::SetBlank(bool v) {
  if (blank_ == v) return;
  blank_ = v;
  NotifyChanged(false);
}

TTBControlItem::TTBControlItem(TComponent* owner) : TTBCustomItem(owner) {
  itemStyle_ &= ~isfSelectable;
  itemStyle_ |= isfClicksTransparent;
}

void TTBControlItem::SetControl(TControl* c) {
  if (control_ == c) return;
  if (control_) control_->RemoveFreeNotification(this);
  control_ = c;
  if (control_) control_->FreeNotification(this);
  NotifyChanged(true);
}

void TTBControlItem::Notification(TComponent* c, TOperation op) {
  TTBCustomItem::Notification(c, op);
  if (op == opRemove && c == control_) control_ = nullptr;
}

void CollectShownItems(TTBCustomItem* parent, std::vector<TTBCustomItem*>& out) {
  for (int i = 0; i < parent->CountChildren(); ++i) {
    TTBCustomItem* it = parent->ChildAt(i);
    if (!it->Visible()) continue;
    if (it->ItemStyle() & isfEmbeddedGroup)
      CollectShownItems(it, out);
    else
      out.push_back(it);
  }
}

}  // namespace kelnor
