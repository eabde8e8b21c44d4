// The item tree behind menus, toolbars, tab rows, the status bar and the
// title bar. An item holds the state of one command and owns its children;
// views and toolbars show one level of the tree and follow its changes
// through change callbacks.
#pragma once

#include <vector>

#include "framework/base/Component.h"
#include "framework/ui/ShortCut.h"

namespace kelnor {

class TTBCustomItem;
class TCustomImageList;

KELNOR_EXCEPTION(ETBItemError, Exception)

enum TTBItemChangedAction {
  tbicInserted, tbicDeleting, tbicSubitemsChanged, tbicSubitemsBeginUpdate, tbicSubitemsEndUpdate,
  tbicInvalidate, tbicInvalidateAndResize, tbicRecreateItemViewers, tbicNameChanged, tbicSubMenuImagesChanged,
};

// Behaviour flags an item class sets (bit order matters: classes mask them).
enum : unsigned {
  isfSubmenu = 0x1, isfSelectable = 0x2, isfSeparator = 0x4, isfEmbeddedGroup = 0x8,
  isfClicksTransparent = 0x10, isfSplitButton = 0x20, isfNoAutoOpen = 0x40, isfSubitemsEditable = 0x80,
  isfNoLineBreak = 0x100, isfRightAlign = 0x200, isfSkipOnSelectFirst = 0x400,
  isfRedrawOnSelChange = 0x800, isfRedrawOnMouseOver = 0x1000,
};
using TTBItemStyleFlags = unsigned;

using TItemChangeCallback = TEvent<void(TTBCustomItem* Sender, bool Relayed, TTBItemChangedAction Action,
                                        int Index, TTBCustomItem* Item)>;
using TTBPopupEvent = TEvent<void(TTBCustomItem* Sender, bool FromLink)>;

class TTBCustomItem : public TComponent {
  KELNOR_CLASS(TTBCustomItem, TComponent)
 public:
  explicit TTBCustomItem(TComponent* owner = nullptr);
  // Takes itself out of its parent and frees its children.
  ~TTBCustomItem() override;

  // ---- State ----
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& v) { ChangeCaption(v); }
  void ChangeCaption(const AnsiString& v);
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& v) { hint_ = v; }
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool v) { autoCheck_ = v; }
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool v);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int v);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* v);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut v) { shortCut_ = v; }
  TTBItemStyleFlags ItemStyle() const { return itemStyle_; }

  TNotifyEvent OnClick;
  TTBPopupEvent OnPopup;

  // ---- Children ----
  int CountChildren() const { return static_cast<int>(children_.size()); }
  // Raises ETBItemError "Toolbar item index out of range" outside 0..Count-1.
  TTBCustomItem* ChildAt(int index) const;
  void AppendChild(TTBCustomItem* item) { InsertChild(CountChildren(), item); }
  void InsertChild(int index, TTBCustomItem* item);
  // Takes the child out without freeing it.
  void DeleteChild(int index);
  int IndexOfChild(TTBCustomItem* item) const;
  void RemoveChild(TTBCustomItem* item);
  void ClearChildren();
  void MoveChild(int oldIndex, int newIndex);
  TTBCustomItem* ParentNode() const { return parent_; }
  // For a root item: the component that owns the tree.
  TComponent* TreeOwner() const { return treeOwner_; }
  void SetTreeOwner(TComponent* c) { treeOwner_ = c; }

  // ---- Change notification ----
  void AddChangeNotification(const TItemChangeCallback& proc);
  void RemoveChangeNotification(const TItemChangeCallback& proc);
  void NotifySelf(TTBItemChangedAction action, int index, TTBCustomItem* item) { Notify(action, index, item, false); }
  void BeginChildrenUpdate();
  void EndChildrenUpdate();

  // ---- Behaviour ----
  virtual void NotifyChanged(bool resize);
  virtual void PerformClick();
  // Fires OnPopup; a plain submenu item runs its click each time it opens.
  virtual void FirePopup(TTBCustomItem* sender, bool fromLink);
  // The caption as views show it (items with wide captions answer those).
  virtual WideString DisplayCaption() const;

 protected:
  virtual void NotifyRepaint() { NotifyChanged(false); }
  void Notification(TComponent* c, TOperation op) override;
  void UncheckGroupSiblings();
  void Notify(TTBItemChangedAction action, int index, TTBCustomItem* item, bool relayed);

  TTBItemStyleFlags itemStyle_ = isfSelectable | isfRedrawOnSelChange | isfRedrawOnMouseOver;

 private:
  AnsiString caption_;
  AnsiString hint_;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  bool autoCheck_ = false;
  bool radioItem_ = false;
  int groupIndex_ = 0;
  int imageIndex_ = -1;
  TCustomImageList* images_ = nullptr;
  TShortCut shortCut_ = 0;
  std::vector<TTBCustomItem*> children_;
  TTBCustomItem* parent_ = nullptr;
  TComponent* treeOwner_ = nullptr;
  std::vector<TItemChangeCallback> callbacks_;
};

// The invisible root of a toolbar, popup menu or compound control.
class TTBRootItem : public TTBCustomItem {
  KELNOR_CLASS(TTBRootItem, TTBCustomItem)
 public:
  using TTBCustomItem::TTBCustomItem;
};

// Not shown itself: its children are shown inline in the parent's row.
class TTBGroupItem : public TTBCustomItem {
  KELNOR_CLASS(TTBGroupItem, TTBCustomItem)
 public:
  explicit TTBGroupItem(TComponent* owner = nullptr);
};

class TTBSeparatorItem : public TTBCustomItem {
  KELNOR_CLASS(TTBSeparatorItem, TTBCustomItem)
 public:
  explicit TTBSeparatorItem(TComponent* owner = nullptr);
  // No line is drawn.
  bool Blank() const { return blank_; }
  void SetBlank(bool v);

 private:
  bool blank_ = false;
};

class TControl;

// Places a control at the item's position in the row.
class TTBControlItem : public TTBCustomItem {
  KELNOR_CLASS(TTBControlItem, TTBCustomItem)
 public:
  explicit TTBControlItem(TComponent* owner = nullptr);
  TControl* Control() const { return control_; }
  void SetControl(TControl* c);

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  TControl* control_ = nullptr;
};

// The children that show in place of the item: a group's children flattened
// into its parent's level, hidden items left out.
void CollectShownItems(TTBCustomItem* parent, std::vector<TTBCustomItem*>& out);

}  // namespace kelnor
