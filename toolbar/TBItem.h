// The item tree behind menus, toolbars, tab rows, the status bar and the
// title bar. An item holds the state of one command and owns its children;
// views and toolbars show one level of the tree and follow its changes
// through change callbacks.
#pragma once

#include <vector>

#include "framework/base/Component.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/ImgList.h"
#include "framework/ui/ShortCut.h"

namespace kelnor {

class TTBCustomItem;
class TTBItemViewer;
class TTBView;
class TTBPopupWindow;
class TControl;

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

enum TTBItemDisplayMode { nbdmDefault, nbdmTextOnly, nbdmTextOnlyInMenus, nbdmImageAndText };

// Options of an item; a set of these bits.
enum : unsigned {
  tboDefault = 0x1, tboDropdownArrow = 0x2, tboImageAboveCaption = 0x4, tboLongHintInMenuOnly = 0x8,
  tboNoAutoHint = 0x10, tboNoRotation = 0x20, tboSameWidth = 0x40, tboShowHint = 0x80,
  tboToolbarStyle = 0x100, tboToolbarSize = 0x200,
};
using TTBItemOptions = unsigned;

using TItemChangeCallback = TEvent<void(TTBCustomItem* Sender, bool Relayed, TTBItemChangedAction Action,
                                        int Index, TTBCustomItem* Item)>;
using TTBPopupEvent = TEvent<void(TTBCustomItem* Sender, bool FromLink)>;
using TTBSelectEvent = TEvent<void(TTBCustomItem* Sender, TTBItemViewer* Viewer, bool Selecting)>;

struct TItemChangedNotificationData {
  TItemChangeCallback Callback;
  int Registrations = 0;
};

// An image list's change link that remembers the size it last saw.
class TTBImageChangeLink : public TChangeLink {
  KELNOR_CLASS(TTBImageChangeLink, TChangeLink)
 public:
  int SeenWidth = 0;
  int SeenHeight = 0;
};

// The class of viewer an item gets in a view: makes one.
using TTBItemViewerClass = TTBItemViewer* (*)(TTBView* view, TTBCustomItem* item, int nestLevel);

class TTBCustomItemActionLink;
using TTBCustomItemActionLinkClass = TTBCustomItemActionLink* (*)(TTBCustomItem* client);
// The class of popup window an item opens: makes one (see TTBPopupWindow).
using TTBPopupWindowClass = TObject* (*)(TComponent* owner);

// A component that owns an item tree without being an item (toolbars,
// popup menus): items streamed onto it land under its root item.
class IItemTreeOwner {
 public:
  virtual ~IItemTreeOwner() = default;
  virtual TTBCustomItem* RootItem() = 0;
};

class TTBCustomItem : public TComponent {
  KELNOR_CLASS(TTBCustomItem, TComponent)
 public:
  explicit TTBCustomItem(TComponent* owner = nullptr);
  // Frees its children, last first, and takes itself out of its parent.
  ~TTBCustomItem() override;

  // ---- State ----
  // The caption and hint are wide texts with their narrowed forms beside
  // them, as a control's text: a wide text stands while the ANSI text is
  // still its narrowed form, so writing the narrowed form back keeps it and
  // a change through the ANSI text wins.
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& v) { ChangeCaption(v); }
  void ChangeCaption(const AnsiString& v);
  WideString WideCaption() const;
  void SetCaption(const WideString& v);
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& v) { hint_ = v; }
  WideString WideHint() const;
  void SetHint(const WideString& v);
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
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int v) { helpContext_ = v; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* v);
  TCustomImageList* SubMenuImages() const { return subMenuImages_; }
  void SetSubMenuImages(TCustomImageList* v);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut v) { shortCut_ = v; }
  TTBItemDisplayMode DisplayMode() const { return displayMode_; }
  void SetDisplayMode(TTBItemDisplayMode v);
  TTBItemStyleFlags ItemStyle() const { return itemStyle_; }

  TTBItemOptions Options() const { return options_; }
  void SetOptions(TTBItemOptions v);
  TTBItemOptions MaskOptions() const { return maskOptions_; }
  void SetMaskOptions(TTBItemOptions v);
  bool InheritOptions() const { return inheritOptions_; }
  void SetInheritOptions(bool v);
  // The options in force after inheritance from the parent.
  TTBItemOptions ResolvedOptions() const { return resolvedOptions_; }

  // When set, that item's children show in place of this item's own.
  TTBCustomItem* LinkSubitems() const { return linkSubitems_; }
  void SetLinkSubitems(TTBCustomItem* v);
  // The items whose LinkSubitems point here.
  int LinkingItemCount() const { return linkingItems_ ? static_cast<int>(linkingItems_->size()) : 0; }

  TBasicAction* Action() const;
  void SetAction(TBasicAction* v);
  TTBCustomItemActionLink* ActionLink() const { return link_; }

  TNotifyEvent OnClick;
  TTBPopupEvent OnPopup;
  TTBSelectEvent OnSelect;

  // ---- Children ----
  int CountChildren() const { return static_cast<int>(children_.size()); }
  // Raises ETBItemError "Toolbar item index out of range" outside 0..Count-1.
  TTBCustomItem* ChildAt(int index) const;
  void AppendChild(TTBCustomItem* item) { InsertChild(CountChildren(), item); }
  // Refuses an item that has a parent, and an item this one lies under
  // (a tree may not contain itself).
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
  void NotifySubMenuImages() { NotifySelf(tbicSubMenuImagesChanged, -1, nullptr); }
  int ChangeCallbackCount() const { return static_cast<int>(callbacks_.size()); }

  // ---- Behaviour (virtual in this order) ----
  virtual void NotifyChanged(bool resize);
  // Opens the popup of the children and returns its window.
  virtual TTBPopupWindow* ShowPopup(TTBView* parentView, TTBItemViewer* parentViewer, bool positionAsSubmenu,
                                    bool selectFirstItem, bool designMode, POINT popupPoint, int alignment);
  // Fires OnPopup; a plain submenu item runs its click each time it opens.
  virtual void FirePopup(TTBCustomItem* sender, bool fromLink);
  virtual void NotifyRepaint() { NotifyChanged(false); }
  virtual TTBView* GetChevronParentView() { return nullptr; }
  virtual TTBItemViewerClass ViewerClass(TTBView* view);
  virtual bool NeedsViewerRecreate(TTBItemViewer* viewer) { return false; }
  virtual void PerformClick();
  virtual void UpdateFromAction();
  virtual void ApplyActionProperties(TBasicAction* action, bool checkDefaults);
  virtual TTBCustomItemActionLinkClass ActionLinkClass();
  // The caption as views show it (the wide caption, unless an item shows
  // something else).
  virtual WideString DisplayCaption() const;
  virtual TTBPopupWindowClass PopupWindowClass();

  // ---- Other operations ----
  // Shows the children at a screen point and runs a menu loop until it
  // ends; returns the clicked item, whose click runs after the menu has
  // gone unless returnClickedItemOnly.
  TTBCustomItem* PopupModal(bool selectFirstItem, bool trackRightButton, POINT popupPoint, int alignment,
                            bool returnClickedItemOnly);
  TTBCustomItem* PopupAtPoint(int x, int y, bool trackRightButton = false, int alignment = 0,
                              bool returnClickedItemOnly = false);
  // The caption after its first tab, else the shortcut's name, else "".
  AnsiString ShortCutDisplayText() const;
  // The same from the wide caption: a caller's text after the tab keeps
  // every letter.
  WideString WideShortCutDisplayText() const;
  // Runs the item the key of a WM_KEYDOWN message (WParam key, LParam key
  // data) is the shortcut of; true when one ran.
  bool HandleShortCutKey(TMessage& message);
  // The item under this one with the shortcut, depth first; topmostParent
  // is the child of this item through which it was reached (null for a
  // direct child).
  TTBCustomItem* SearchShortCut(TShortCut shortCut, TTBCustomItem*& topmostParent);

  // ---- Stored only when the action does not supply them ----
  bool IsAutoCheckStored() const;
  bool IsCheckedStored() const;
  bool IsEnabledStored() const;
  bool IsHintStored() const;
  bool IsHelpContextStored() const;
  bool IsImageIndexStored() const;
  bool IsShortCutStored() const;
  bool IsVisibleStored() const;
  bool IsOnClickStored() const;

  // ---- Component streams ----
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;
  void SetChildOrder(TComponent* child, int order) override;
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* value) override;
  void SetName(const AnsiString& name) override;
  void Loaded() override;

 protected:
  void Notification(TComponent* c, TOperation op) override;
  void UncheckGroupSiblings();
  void Notify(TTBItemChangedAction action, int index, TTBCustomItem* item, bool relayed);
  void RecalcResolvedOptions();

  TTBItemStyleFlags itemStyle_ = isfSelectable | isfRedrawOnSelChange | isfRedrawOnMouseOver;

 private:
  friend class TTBCustomItemActionLink;
  void Deliver(TTBCustomItem* sender, int depth, TTBItemChangedAction action, int index, TTBCustomItem* item);
  void RelayTo(TTBCustomItem* via, TTBCustomItem* sender, int depth, TTBItemChangedAction action, int index,
               TTBCustomItem* item);
  void SwapImageList(TCustomImageList*& field, TTBImageChangeLink*& watch, TCustomImageList* value,
                     bool subMenu);
  void ImageListChanged(TObject* sender);
  void ActionChanged(TObject* sender);
  TTBCustomItem* SearchShortCutFrom(TShortCut shortCut, TTBCustomItem*& topmostParent, int linkDepth);

  TTBCustomItemActionLink* link_ = nullptr;
  bool autoCheck_ = false;
  AnsiString caption_;
  WideString wideCaption_;
  bool checked_ = false;
  TTBItemDisplayMode displayMode_ = nbdmDefault;
  bool enabled_ = true;
  TTBItemOptions resolvedOptions_ = 0;
  int groupIndex_ = 0;
  int helpContext_ = 0;
  AnsiString hint_;
  WideString wideHint_;
  int imageIndex_ = -1;
  TCustomImageList* images_ = nullptr;
  TTBImageChangeLink* imagesWatch_ = nullptr;
  std::vector<TTBCustomItem*> children_;
  std::vector<TTBCustomItem*>* linkingItems_ = nullptr;
  TTBItemOptions maskOptions_ = 0;
  TTBItemOptions options_ = 0;
  bool inheritOptions_ = true;
  std::vector<TItemChangedNotificationData> callbacks_;
  TTBCustomItem* parent_ = nullptr;
  TComponent* treeOwner_ = nullptr;
  bool radioItem_ = false;
  TShortCut shortCut_ = 0;
  TCustomImageList* subMenuImages_ = nullptr;
  TTBImageChangeLink* subMenuImagesWatch_ = nullptr;
  TTBCustomItem* linkSubitems_ = nullptr;
  bool visible_ = true;
};

// The link between an item and its action: the item follows each property
// of the action for as long as it still holds the action's value.
class TTBCustomItemActionLink : public TActionLink {
  KELNOR_CLASS(TTBCustomItemActionLink, TActionLink)
 public:
  explicit TTBCustomItemActionLink(TTBCustomItem* client);
  TTBCustomItem* BoundItem() const { return item_; }
  bool IsOnExecuteLinked() override;
  void SetOnExecute(const TNotifyEvent& v) override;
  bool IsCaptionLinked() override;
  bool IsCheckedLinked() override;
  bool IsEnabledLinked() override;
  bool IsHelpContextLinked() override;
  bool IsHintLinked() override;
  bool IsImageIndexLinked() override;
  bool IsShortCutLinked() override;
  bool IsVisibleLinked() override;
  virtual void SetAutoCheck(bool v);
  void SetCaption(const AnsiString& v) override;
  void SetChecked(bool v) override;
  void SetEnabled(bool v) override;
  void SetHelpContext(int v) override;
  void SetHint(const AnsiString& v) override;
  void SetImageIndex(int v) override;
  void SetShortCut(TShortCut v) override;
  void SetVisible(bool v) override;
  virtual bool IsAutoCheckTied();

 protected:
  TCustomAction* CustomAction() const;
  TTBCustomItem* item_;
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
  TTBItemViewerClass ViewerClass(TTBView* view) override;

 private:
  bool blank_ = false;
};

// Places a control at the item's position in the row.
class TTBControlItem : public TTBCustomItem {
  KELNOR_CLASS(TTBControlItem, TTBCustomItem)
 public:
  explicit TTBControlItem(TComponent* owner = nullptr);
  // Frees the control too, unless KeepControl or it is inherited.
  ~TTBControlItem() override;
  TControl* Control() const { return control_; }
  void SetControl(TControl* c);
  bool KeepControl() const { return keepControl_; }
  void SetKeepControl(bool v) { keepControl_ = v; }

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  TControl* control_ = nullptr;
  bool keepControl_ = false;
};

// The item's LinkSubitems when set, else the item.
TTBCustomItem* ResolveLinkedItem(TTBCustomItem* item);
// The component itself when it is an item, else the root of an item-tree
// owner, else null.
TTBCustomItem* ItemOfComponent(TComponent* component);

// ---- Clicks delivered after a menu has closed (one queue per thread) ----
constexpr UINT WM_TB_DEFERREDCLICK = 0x500;
// Queues a click of an item, or an accessibility action of a viewer (arg).
void PostDeferredClick(TObject* obj, WPARAM arg);
// Makes the queued clicks of obj do nothing when they arrive.
void CancelDeferredClicks(TObject* obj);
// Items and viewers count themselves; the queue goes with the last one.
void AddTBObjectRef();
void ReleaseTBObjectRef();
int TBObjectRefCount();
// Runs the clicks already queued (the menu loop's own turn does this).
void ProcessDeferredClicks();

// The menu font views use; made from the system's menu font on first use.
TFont* ToolbarMenuFont();
// Reads Windows' menu font again into the one menu font object.
void RebuildToolbarMenuFont();
// Frees the menu font, the deferred-click queue and this thread's hooks.
void DoneToolbarUnits();
// Registers the start (menu font) and stop of the toolbar units.
void RegisterToolbarUnits();

}  // namespace kelnor
