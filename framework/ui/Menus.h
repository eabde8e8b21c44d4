// Menus over native menus: TMenuItem trees in a TMainMenu (the window's
// menu bar) or a TPopupMenu (TrackPopupMenu), with shortcuts and actions.
#pragma once

#include <vector>

#include "framework/base/Component.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/ShortCut.h"

namespace kelnor {

class TMenu;
class TMenuItem;
class TCustomImageList;
class TCanvas;
class TBitmap;

// Draws a menu item in place of the menu's own drawing: the canvas, the
// rectangle to draw in and whether the item is the selected one.
using TMenuDrawItemEvent = TEvent<void(TObject* Sender, TCanvas* ACanvas, const RECT& ARect, bool Selected)>;

// Whether a menu hides its redundant separators itself.
enum TMenuAutoFlag { maAutomatic, maManual };

KELNOR_EXCEPTION(EMenuError, Exception)

// An action link whose client is a menu item.
class TMenuActionLink : public TActionLink {
  KELNOR_CLASS(TMenuActionLink, TActionLink)
 public:
  explicit TMenuActionLink(TMenuItem* client);
  bool IsCaptionLinked() override;
  bool IsCheckedLinked() override;
  bool IsEnabledLinked() override;
  bool IsHelpContextLinked() override;
  bool IsHintLinked() override;
  bool IsImageIndexLinked() override;
  bool IsShortCutLinked() override;
  bool IsVisibleLinked() override;
  bool IsOnExecuteLinked() override;
  void SetCaption(const AnsiString& v) override;
  void SetChecked(bool v) override;
  void SetEnabled(bool v) override;
  void SetHelpContext(int v) override;
  void SetHint(const AnsiString& v) override;
  void SetImageIndex(int v) override;
  void SetShortCut(TShortCut v) override;
  void SetVisible(bool v) override;
  void SetOnExecute(const TNotifyEvent& v) override;

 protected:
  TMenuItem* item_;
};

class TMenuItem : public TComponent {
  KELNOR_CLASS(TMenuItem, TComponent)
 public:
  explicit TMenuItem(TComponent* owner = nullptr);
  // Frees the sub-items.
  ~TMenuItem() override;

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& v);
  // The caption as wide text: a wide caption stands while the ANSI caption
  // is still its narrowed form, so a change through the ANSI caption wins.
  // The native menu and the owner-drawn item show the wide caption.
  WideString WideCaption() const;
  void SetCaption(const WideString& v);
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut v);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  // The hint, with a wide form kept beside it by the caption's rule; the
  // form's menu selection hands it to the application's hint.
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& v) { hint_ = v; }
  WideString WideHint() const;
  void SetHint(const WideString& v);
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int v) { helpContext_ = v; }
  BYTE GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(BYTE v);
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool v);
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool v) { autoCheck_ = v; }
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool IsLine() const { return caption_ == "-"; }

  TBasicAction* Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }
  void SetAction(TBasicAction* a);
  TMenuActionLink* ActionLink() const { return actionLink_; }
  virtual void InitiateAction();

  // ---- Sub-items ----
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int i) const;
  TMenuItem* operator[](int i) const { return Items(i); }
  TMenuItem* Parent() const { return parent_; }
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Frees the item at index.
  void Delete(int index);
  // Takes the item out without freeing it.
  void Remove(TMenuItem* item);
  void Clear();
  int IndexOf(TMenuItem* item) const;
  int MenuIndex() const { return parent_ ? parent_->IndexOf(const_cast<TMenuItem*>(this)) : -1; }
  TMenuItem* Find(const AnsiString& caption) const;
  TMenu* GetParentMenu() const;

  // The native submenu of this item (made on first use), and its command id.
  HMENU Handle();
  UINT Command() const { return command_; }
  bool HandleAllocated() const { return handle_ != nullptr; }

  virtual void Click();
  TNotifyEvent OnClick;
  // Menus that draw their items themselves let this draw the item instead.
  TMenuDrawItemEvent OnDrawItem;

  // A picture shown beside the caption (made on first use, owned); an
  // empty one means none. HasBitmap() asks without making it.
  TBitmap* Bitmap();
  void SetBitmap(TBitmap* value);
  bool HasBitmap() const;

  // Hides the separators among the sub-items that separate nothing: those
  // before the first and after the last shown item and all but the first
  // of a run. A separator hidden this way shows again once it separates
  // something. True when a separator was hidden or shown.
  bool RethinkLines();
  // Hidden by RethinkLines (its own Visible stays as it was set).
  bool LineReduced() const { return lineReduced_; }
  // Shows again every line RethinkLines hid, here and in the sub-menus.
  void RestoreLines();

  // The owner-drawn look of a drop-down item in a menu with images: the
  // image (or the check or radio mark) in a gutter, the caption, the
  // shortcut text on the right, a disabled item greyed.
  virtual void MeasureItem(TCanvas* canvas, int& width, int& height);
  virtual void DrawItem(TCanvas* canvas, const RECT& rect, bool selected, bool hidePrefix = false);
  // Rebuilds the native menu of the sub-items.
  void RebuildHandle();
  // The items the native menu shows: the sub-items, or for a menu bar
  // with a merged menu, the merged list.
  std::vector<TMenuItem*> ShownItems() const;

 protected:
  friend class TMenu;
  friend class TMenuActionLink;
  virtual void ActionChange(TObject* sender, bool checkDefaults);
  void DoActionChange(TObject* sender);
  void Notification(TComponent* c, TOperation op) override;
  // Rebuilds the native menu that shows this item.
  void Changed();
  void TurnSiblingsOff();

 private:
  AnsiString caption_;
  WideString wideCaption_;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  TShortCut shortCut_ = 0;
  int imageIndex_ = -1;
  AnsiString hint_;
  WideString wideHint_;
  int helpContext_ = 0;
  BYTE groupIndex_ = 0;
  bool radioItem_ = false;
  bool autoCheck_ = false;
  bool default_ = false;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on the root item of a menu
  HMENU handle_ = nullptr;
  UINT command_ = 0;
  TMenuActionLink* actionLink_ = nullptr;
  int updating_ = 0;
  TBitmap* bitmap_ = nullptr;
  bool lineReduced_ = false;
};

enum TFindItemKind { fkCommand, fkHandle, fkShortCut };

class TMenu : public TComponent {
  KELNOR_CLASS(TMenu, TComponent)
 public:
  explicit TMenu(TComponent* owner = nullptr);
  ~TMenu() override;
  TMenuItem* Items() const { return items_; }
  // The native menu.
  virtual HMENU Handle() { return items_->Handle(); }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* il);
  // maAutomatic: menus that show the items themselves call RethinkLines
  // first. Switching to maManual shows again the lines it had hidden.
  TMenuAutoFlag AutoLineReduction() const { return autoLineReduction_; }
  void SetAutoLineReduction(TMenuAutoFlag v);
  // Finds an item by command id, submenu handle or shortcut (in a menu
  // bar, also among the merged items).
  TMenuItem* FindItem(UINT value, TFindItemKind kind);
  // Clicks the enabled item with the shortcut of a key message.
  virtual bool IsShortCut(TMessage& m);
  bool DispatchCommand(WORD id);
  bool DispatchPopup(HMENU submenu);
  // Called when the native menu was rebuilt.
  virtual void MenuChanged(TMenuItem* source) {}

 protected:
  void Notification(TComponent* c, TOperation op) override;
  static void RebuildAll(TMenuItem* item);
  TMenuItem* items_;
  TCustomImageList* images_ = nullptr;
  TMenuAutoFlag autoLineReduction_ = maAutomatic;
};

class TMainMenu : public TMenu {
  KELNOR_CLASS(TMainMenu, TMenu)
 public:
  explicit TMainMenu(TComponent* owner = nullptr);
  // Shows menu's items in this menu bar: each replaces this menu's items
  // of the same GroupIndex, and the bar is ordered by GroupIndex. Null
  // (or Unmerge) shows this menu's own items again.
  void Merge(TMainMenu* menu);
  void Unmerge(TMainMenu* menu);
  TMainMenu* Merged() const { return merged_; }
  // The window whose menu bar this is (set by the form).
  HWND WindowHandle() const { return window_; }
  void SetWindowHandle(HWND w);
  void MenuChanged(TMenuItem* source) override;

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  HWND window_ = nullptr;
  TMainMenu* merged_ = nullptr;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
  KELNOR_CLASS(TPopupMenu, TMenu)
 public:
  explicit TPopupMenu(TComponent* owner = nullptr);
  // Shows the menu at a screen point and runs the chosen item.
  virtual void Popup(int x, int y);
  TComponent* PopupComponent() const { return popupComponent_; }
  void SetPopupComponent(TComponent* c) { popupComponent_ = c; }
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool v) { autoPopup_ = v; }
  TPopupAlignment Alignment() const { return alignment_; }
  void SetAlignment(TPopupAlignment a) { alignment_ = a; }
  TNotifyEvent OnPopup;

 protected:
  virtual void DoPopup(TObject* sender);
  void Notification(TComponent* c, TOperation op) override;

 private:
  TComponent* popupComponent_ = nullptr;
  bool autoPopup_ = true;
  TPopupAlignment alignment_ = paLeft;
};

// The live menu item with a command id, or null.
TMenuItem* FindMenuItemByCommand(UINT command);
// WM_MEASUREITEM and WM_DRAWITEM of owner-drawn menu items, for the
// windows that own menus: true (and the result set) when the message was
// for a menu item.
bool MenuMeasureItem(TMessage& m);
bool MenuDrawItem(TMessage& m);

// Makes a new menu item (for building menus in code).
TMenuItem* NewItem(const AnsiString& caption, TShortCut shortCut, bool checked, bool enabled,
                   const TNotifyEvent& onClick, int helpContext, const AnsiString& name);
TMenuItem* NewLine();

}  // namespace kelnor
