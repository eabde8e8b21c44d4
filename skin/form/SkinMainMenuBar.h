// The skinned main menu bar: a form's main menu as a bar of skinned items
// whose popups open through the form's menu chain, with a track mark for
// the items that do not fit, a keyboard menu mode, and, on an MDI main form
// whose skinned child is maximized, the child's caption buttons at its ends
// and the child's menu merged into its items.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/ui/Menus.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/data/SkinData.h"

namespace kelnor {

class TskSkinnedForm;
class TskSkinMainMenuBar;
struct TskBarRetiredState;

// Messages between a skinned MDI child and its MDI main form.
enum : UINT {
  WM_MDICHILDMOVE = 1230,       // a maximized skinned child takes the whole client area
  WM_MDICHILDMAXIMIZED = 1231,  // a skinned child has been maximized
  WM_MDICHILDRESTORED = 1232,   // a skinned child has left the maximized state
};

using TMainMenuItemClick = TEvent<void(const AnsiString& IDName)>;
using TskItemEnterEvent = TEvent<void(TMenuItem* MenuItem)>;
using TskItemLeaveEvent = TEvent<void(TMenuItem* MenuItem)>;

// One piece of the bar: an item or an MDI button. Plain objects owned by
// the bar's list.
class TskMenuBarObject : public TObject {
  KELNOR_CLASS(TskMenuBarObject, TObject)
 public:
  TskMenuBarObject(TskSkinMainMenuBar* bar, TskDataSkinObject* record);

  virtual void StartMorph();
  virtual void Draw(TCanvas*) {}
  virtual void DblClick() {}
  virtual void MouseDown(int, int, TMouseButton) {}
  virtual void MouseUp(int, int, TMouseButton) {}
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual bool IsMorphing();
  bool CanMorph() const;
  void MorphStep();
  void SetMorphFactor(double value);

  TskSkinMainMenuBar* MenuBar;
  AnsiString IDName;
  RECT NormalRect{}, ActiveRect{}, PressedRect{};
  RECT ObjectRect{};
  TBitmap* ItemPicture = nullptr;  // the skin's, not owned
  bool MorphEnabled = false;
  TskMorphKind MorphEffect = mkDefault;
  double MorphFactor = 0;
  bool MouseOver = false, Highlighted = false, Pressed = false;
  bool ObjectEnabled = true, ObjectVisible = true;
  // Out of the bar's list (the bar rebuilt, or freed, by a handler): the
  // object waits to be freed until no call into the bar is running, and
  // does nothing more.
  bool Retired = false;

 protected:
  // The look between normal and active for MorphFactor, drawn at ObjectRect.
  void DrawMorphed(TCanvas* canvas, TBitmap* normal, TBitmap* active);
};

// A caption button of the maximized MDI child, shown at an end of the bar.
class TskSkinMainMenuBarButton : public TskMenuBarObject {
  KELNOR_CLASS(TskSkinMainMenuBarButton, TskMenuBarObject)
 public:
  // record null: the default look with the command given.
  TskSkinMainMenuBarButton(TskSkinMainMenuBar* bar, TskDataSkinMainMenuBarButton* record, int command);

  void Draw(TCanvas* canvas) override;
  void DblClick() override;
  void MouseDown(int x, int y, TMouseButton button) override;
  void MouseUp(int x, int y, TMouseButton button) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void DoCommand();

  bool HasRecord;
  // 0 close, 1 restore, 2 minimize, 3 system menu.
  int Command;

 private:
  void DrawDefault(TCanvas* canvas);
  void Redraw();
};

// One top-level menu item on the bar.
class TskSkinMainMenuBarItem : public TskMenuBarObject {
  KELNOR_CLASS(TskSkinMainMenuBarItem, TskMenuBarObject)
 public:
  TskSkinMainMenuBarItem(TskSkinMainMenuBar* bar, TskDataSkinMainMenuBarItem* record, TMenuItem* menuItem);

  void StartMorph() override;
  void Draw(TCanvas* canvas) override;
  void MouseDown(int x, int y, TMouseButton button) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void SetPressed(bool value);
  bool AnimationAvailable() const;
  RECT ItemRectDefault();
  RECT ItemRectSkin();
  // Frame n (1-based) of the animation in ItemPicture.
  RECT AnimationFrameRect(int n) const;

  bool HasRecord;
  TMenuItem* MenuItem;
  bool Fits = true;
  bool SavedEnabled = true;
  AnsiString ItemFontName;
  int ItemFontHeight = 0;
  TFontStyles ItemFontStyle{};
  TColor ItemFontColor = clBtnText, ItemActiveFontColor = clBtnText, PressedFontColor = clBtnText,
         DisabledFontColor = clBtnShadow;
  RECT TextArea{}, ItemPressedRect{};
  int ItemLeftOffset = 0, ItemRightOffset = 0;
  bool StretchMiddle = false;
  RECT AnimationRect{};
  int AnimationFrameCount = 0, AnimationInterval = 0;
  bool ReverseAnimation = false;
  int AnimFrame = 0;

 private:
  // Checks ObjectRect against the bar's limit; false when it does not fit.
  bool CheckFit();
  void DrawDefault(TCanvas* canvas);
  void DrawSkin(TCanvas* canvas);
  // The item's picture of source at ObjectRect's size, caption included.
  void MakeItemImage(TBitmap* b, const RECT& source, bool highlighted);
  void DrawCaption(TCanvas* canvas, const RECT& r, bool highlighted);
  void SetItemFont(TCanvas* canvas);
  void ShowItemMenu();
  void Redraw();
  bool CloseOtherItem();
};

class TskSkinMainMenuBar : public TskSkinControl {
  KELNOR_CLASS(TskSkinMainMenuBar, TskSkinControl)
 public:
  explicit TskSkinMainMenuBar(TComponent* owner = nullptr);
  ~TskSkinMainMenuBar() override;

  TMainMenu* MainMenu() const { return mainMenu_; }
  void SetMainMenu(TMainMenu* value);
  TskSkinnedForm* SkinnedForm() const { return skinnedForm_; }
  void SetSkinnedForm(TskSkinnedForm* value);
  bool UseSkinFont = true;
  bool ScrollMenu = true;
  TFont* DefItemFont() const { return defItemFont_; }
  void SetDefItemFont(TFont* value);
  int DefaultWidth() const { return defaultWidth_; }
  void SetDefaultWidth(int value);
  int DefaultHeight() const { return defaultHeight_; }
  void SetDefaultHeight(int value);
  bool PopupToUp = false;

  TMainMenuItemClick OnMainMenuItemClick;
  TskItemEnterEvent OnItemMouseEnter;
  TskItemLeaveEvent OnItemMouseLeave;

  // ---- State ----
  int ObjectCount() const { return static_cast<int>(barItems_.size()); }
  TskMenuBarObject* Object(int i) const { return barItems_[static_cast<size_t>(i)]; }
  int IndexOfObject(TskMenuBarObject* o) const;
  int MDIButtonCount() const { return mdiButtonCount_; }
  // The bar items only (the MDI buttons left out), in order.
  std::vector<TskSkinMainMenuBarItem*> Items() const;
  bool MDIButtonsShown() const { return mdiButtonsShown_; }
  bool MergedMenu() const { return mergedMenu_; }
  bool MenuMode() const { return menuMode_; }
  bool Overflow() const { return overflow_; }
  bool TrackMarkHot() const { return trackMarkHot_; }
  bool Skinned() const { return skinned_; }
  RECT ItemsArea() const { return itemsArea_; }
  RECT TrackMarkRect() const;
  int ActiveItem = -1, OldActiveItem = -1, CapturedItem = -1;
  bool StretchMiddle() const { return stretchMiddle_; }
  bool ItemTransparent() const { return itemTransparent_; }
  TskClockTimer* HoverTimer() const { return hoverTimer_; }
  TskClockTimer* MorphTimer() const { return morphTimer_; }
  TskClockTimer* AnimationTimer() const { return animationTimer_; }

  // A call into the bar's objects runs inside one: the objects the bar
  // drops meanwhile (a caller's handler that rebuilds the menu, or frees
  // the bar) are freed when the outermost scope ends, not under the code
  // that called out.
  class TObjectsScope {
   public:
    explicit TObjectsScope(const TskSkinMainMenuBar* bar);
    ~TObjectsScope();
    TObjectsScope(const TObjectsScope&) = delete;
    TObjectsScope& operator=(const TObjectsScope&) = delete;

   private:
    std::shared_ptr<TskBarRetiredState> state_;
  };
  // Objects dropped but not yet freed.
  int RetiredCount() const;

  // ---- Operations ----
  void RebuildItems();
  void Refresh();
  void RedrawItem(TskMenuBarObject* o);
  // The first main menu of the application main form's active MDI child.
  TMainMenu* MergedMDIMenu() const;
  void ShowMDIButtons();
  void UpdateMDIButtons();
  // ch: a character, never a key code.
  bool ItemAccel(wchar_t ch);
  void SelectNextItem();
  void SelectPrevItem();
  bool OpenActiveItem();
  void EnterMenuMode();
  void MenuClosedKeepMode();
  void ExitMenuMode();
  void ResetSysMenuButton();
  void LayoutBar();
  // The whole bar composed and drawn on canvas at (0, 0).
  void PaintBar(TCanvas* canvas);
  // Hover, as the timer and the mouse test the point (bar coordinates).
  void TestItems(int x, int y);
  // Opens the items that did not fit below the track mark.
  void ShowHiddenItems();
  // The bar in screen coordinates of a bar rectangle.
  RECT BarToScreen(const RECT& r) const;
  // The character set items draw in, from the skin's strings when it has them.
  TFontCharset ItemCharset() const;
  void MorphTimerTick(TObject*);
  void AnimationTimerTick(TObject*);
  void HoverTimerTick(TObject*);

  void SetSkinData(TskSkinData* value) override;
  void GetSkinData() override;
  void ChangeSkinData() override;
  void ClearSkinIndex() override;
  void SkinDataChanged(TskSkinData* data) override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetOverflow() { overflow_ = true; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_SIZE, WMSize)
    KELNOR_MESSAGE(WM_MOVE, WMMove)
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(WM_SKINBACKGROUNDCHANGED, WMBackgroundChanged)
    KELNOR_MESSAGE(1228, WMCloseSkinMenu))
  void WMSize(TMessage& m);
  void WMMove(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void WMBackgroundChanged(TMessage& m);
  void WMCloseSkinMenu(TMessage& m);

 private:
  friend class TskSkinMainMenuBarItem;
  friend class TskSkinMainMenuBarButton;
  void ClearObjects();
  void RetireObject(TskMenuBarObject* o);
  void CreateMDIButtons();
  void EnableMDIButtons(TCustomForm* child);
  bool TransparentBar() const;
  TskDataSkinMainMenuBar* BarRecord() const;

  // The items without a merged menu that is going away.
  void RebuildItemsWithout(TMainMenu* leaving);
  void SetMergedSource(TMainMenu* menu);
  TMainMenu* mainMenu_ = nullptr;
  // The child menu whose items the bar shows merged, watched so that the
  // bar never keeps items of a freed menu.
  TMainMenu* mergedSource_ = nullptr;
  TskSkinnedForm* skinnedForm_ = nullptr;
  TFont* defItemFont_;
  int defaultWidth_ = 0, defaultHeight_ = 22;
  std::vector<TskMenuBarObject*> barItems_;  // owned
  std::shared_ptr<TskBarRetiredState> retired_;
  int mdiButtonCount_ = 0;
  bool mdiButtonsShown_ = false;
  bool mergedMenu_ = false;
  bool menuMode_ = false;
  bool overflow_ = false;
  bool trackMarkHot_ = false;
  bool skinned_ = false;
  RECT itemsArea_{};
  // From the skin record.
  RECT barRect_{}, itemsRect_{};
  AnsiString itemObjectName_, closeButtonName_, maxButtonName_, minButtonName_, sysMenuButtonName_;
  TColor trackMarkColor_ = clBtnShadow, trackMarkActiveColor_ = clBtnText;
  bool stretchMiddle_ = false, itemTransparent_ = false;
  TBitmap* barPicture_ = nullptr;  // the skin's, not owned
  TskClockTimer* hoverTimer_;
  TskClockTimer* morphTimer_;
  TskClockTimer* animationTimer_;
};

}  // namespace kelnor
