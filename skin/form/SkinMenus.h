// Skinned popup menus: the items of a popup window, the windows of one open
// menu (each a level of submenus), the chain that opens and closes them for
// a skinned form, and the popup menu component that shows its items through
// that chain.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "framework/base/FreedWatch.h"
#include "framework/ui/Controls.h"
#include "framework/ui/Menus.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/data/SkinData.h"

namespace kelnor {

class TskSkinPopupWindow;
class TskSkinMenu;
class TskEffectBmp;
class TskSkinnedForm;
struct TskMenuReleaseState;

// Messages a menu chain sends to the control that opened the menu.
enum : UINT {
  WM_CLOSESKINMENU = 1228,  // the whole menu has closed
  WM_AFTERDISPATCH = 1229,  // a chosen item's command has run
};

// True for the messages on which a skinned form closes its open menus.
bool IsMenuCloseMessage(UINT msg);

// One item of a popup window: its menu item, place, hot/open state, morph
// factor and animation frame, and its look (skinned or default).
class TskSkinMenuItem : public TObject {
  KELNOR_CLASS(TskSkinMenuItem, TObject)
 public:
  TskSkinMenuItem(TskSkinPopupWindow* window, TMenuItem* menuItem);

  virtual bool IsMorphing();
  void MorphStep();
  void StartItemEffect();
  void ActivateItem(bool keyboard);
  void DeactivateItem();
  void Execute();
  void DrawItem(TCanvas* canvas);

  // Separator ("-") and header (disabled, "-Text-").
  bool IsSeparator() const;
  bool IsHeader() const;
  // Enabled and no separator: what keys and the mouse may make active.
  bool Selectable() const;
  bool HasSubmenu() const;
  int ItemHeight() const;
  // Whether the item has an animation and may morph in its skin.
  bool CanAnimate() const;
  bool CanMorph() const;
  // Draws the item on its window at once.
  void Redraw();

  TskSkinPopupWindow* Window;
  TskDataSkinMenuItem* ItemRecord = nullptr;
  TBitmap* ItemPicture = nullptr;
  double MorphFactor = 0;
  TMenuItem* MenuItem;
  RECT ObjectRect{};
  bool Highlighted = false;
  bool SubmenuOpen = false;
  bool InView = true;
  bool SelectedByKey = false;
  int AnimFrame = 0;

 private:
  void DrawDefault(TCanvas* canvas);
  void DrawItemImage(TBitmap* b, bool active, int frame);
  void DrawHeader(TCanvas* canvas, int width, int height);
  // The menu item's own Bitmap, else its image of the window's Images.
  bool ImageSize(int& width, int& height) const;
  void DrawImage(TCanvas* canvas, int x, int y);
};

// One level of an open skinned menu: a borderless top-most window listing
// the visible children of a menu item, never taking the focus.
class TskSkinPopupWindow : public TCustomControl {
  KELNOR_CLASS(TskSkinPopupWindow, TCustomControl)
 public:
  explicit TskSkinPopupWindow(TskSkinMenu* skinMenu);
  ~TskSkinPopupWindow() override;

  void PopupAtRect(const RECT& r, TMenuItem* menuItem, int startIndex, bool isSubMenu, bool openUpward);
  void PopupAtRect2(const RECT& r, TMenuItem* firstItem, TMenuItem* secondItem, int startIndex, bool isSubMenu,
                    bool openUpward);
  void CloseSubmenus();
  void KeyDown(WORD key);
  // What the mouse timer does with a cursor position in window coordinates,
  // and a left-button release there.
  void MouseMoveAt(int x, int y);
  void MouseUpAt(TMouseButton button, int x, int y);
  void ScrollUp(bool wrap);
  void ScrollDown(bool wrap);
  void SelectNextItem();
  void SelectPrev();
  // Draws the window's whole picture at its size into dc.
  void DrawWindow(HDC dc);

  int ItemCount() const { return static_cast<int>(Items.size()); }
  TskSkinMenuItem* Item(int i) const { return Items[static_cast<size_t>(i)]; }
  TskSkinMenuItem* ActiveItem() const { return ActiveIndex >= 0 ? Item(ActiveIndex) : nullptr; }
  bool LastItemInView() const;
  HRGN Region() const { return region_; }

  TskSkinMenu* SkinMenu;
  // The skin's records and pictures, taken when the items are built.
  TskDataSkinPopupWindow* PopupRecord = nullptr;
  TskSkinData* SkinData = nullptr;
  // The items whose children the window lists (null once freed).
  TMenuItem* ShownParents[2]{};
  TBitmap* WindowPicture = nullptr;
  TBitmap* MaskPicture = nullptr;
  TskDataSkinMenuItem* ItemRecord = nullptr;
  std::vector<TskSkinMenuItem*> Items;  // owned
  int ActiveIndex = -1, OldActiveIndex = -1;
  int ScrollIndex = 0, VisibleCount = 0;
  bool Scrolling = false;
  bool ScrollByMaxItems = false;
  int ScrollMode = 0;  // 0 none, 1 up, 2 down
  RECT ItemsRect{};
  POINT NewLTPoint{}, NewRTPoint{}, NewLBPoint{}, NewRBPoint{};
  POINT PopupPos{};
  POINT LastMousePos{-1, -1};
  TCustomImageList* Images = nullptr;
  int ImageColumnWidth = 0;
  TskClockTimer* MouseTimer;
  TskClockTimer* EffectTimer;
  TskClockTimer* ScrollTimer;
  // Translucency without layered windows: the window is shown a moment
  // later over a capture of what the screen showed beneath it.
  TskClockTimer* ShowTimer;
  TBitmap* ScreenCapture = nullptr;
  TskEffectBmp* ScreenEffect = nullptr;
  bool AlphaBlend = false;
  BYTE AlphaBlendValue = 200;
  bool AlphaBlendAnimation = false;
  TBitmap* ItemsBackground = nullptr;

 protected:
  void CreateParams(TCreateParams& params) override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_MOUSEACTIVATE, WMMouseActivate)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd))
  void WMMouseActivate(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void PaintWindow(HDC dc) override;
  void WndProc(TMessage& m) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  friend class TskSkinMenuItem;
  // The chain's release state, kept by the window itself.
  std::shared_ptr<TskMenuReleaseState> releaseState_;
  // False when nothing is to be shown: a handler run on the way (an
  // item's action update) freed the items listed or closed the menu.
  bool BuildItems(TMenuItem* first, TMenuItem* second, int startIndex);
  void TakeSkin();
  // Still a window of the open menu (not closed meanwhile).
  bool StillOpen() const;
  void AddChildren(TMenuItem* item, int& skip);
  void LayoutItems();
  void CalcPosition(const RECT& r, bool isSubMenu, bool openUpward);
  void MakeRegion();
  void Show(const RECT& r, bool isSubMenu, bool openUpward);
  // True when the window fades in: the first of the chain, translucent and
  // animated, with layered windows.
  bool FadesIn();
  // Runs the waiting messages when the window fades in; false when they
  // closed the menu, opened another in its place, or freed an item whose
  // children it was to list (the menu is closed then).
  bool RunWaitingMessagesIfFading(TMenuItem* first, TMenuItem* second);
  void MakeBackground(TBitmap* b);
  void DrawScrollMarkers(TCanvas* canvas);
  void DrawItemsStrip(TCanvas* canvas, const RECT& r);
  RECT UpMarkerRect() const;
  RECT DownMarkerRect() const;
  int LastTopIndex() const;
  int ItemHeightOf(TMenuItem* item) const;
  void RedrawNow();
  void MouseTimerTick(TObject*);
  void EffectTimerTick(TObject*);
  void ScrollTimerTick(TObject*);
  void ShowTimerTick(TObject*);
  // Shows the window at PopupPos and makes its first selectable item active.
  void ShowAndActivate(bool fade);
  // Blends the part of b at (x, y) of the window with the captured screen.
  void BlendWithScreen(TBitmap* b, int x, int y);
  void StartScroll(int mode);
  void StopScroll();
  int ItemAt(int x, int y) const;

  HRGN region_ = nullptr;
  // Cleared when the window is freed: a waiting message run while it fades
  // in may close its menu.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The chain of open popup windows of one skinned form.
class TskSkinMenu : public TComponent, public TskSkinDataUser {
  KELNOR_CLASS(TskSkinMenu, TComponent)
 public:
  TskSkinMenu(TComponent* skinForm, TCustomForm* ownerForm);
  ~TskSkinMenu() override;

  void Popup(TControl* opener, TskSkinData* skinData, int startIndex, const RECT& r, TMenuItem* item,
             bool openUpward);
  void Popup2(TControl* opener, TskSkinData* skinData, int startIndex, const RECT& r, TMenuItem* firstItem,
              TMenuItem* secondItem, bool openUpward);
  void CheckItem(TskSkinPopupWindow* window, TskSkinMenuItem* item, bool execute, bool keyboard);
  // Follows a menu item an open window shows: the menu closes when it is
  // freed.
  void WatchItem(TMenuItem* item);
  // Follows what an open window draws with (its image list): the menu
  // closes when it is freed.
  void WatchDrawnWith(TComponent* component);
  void SkinDataChanging(TskSkinData* data) override;
  bool Shows(const TComponent* item) const;
  // Closes the open menu before the skin it draws with changes.
  void SkinChanging(TskSkinData* data);
  void CloseFrom(int index);
  void Hide();
  int IndexOfWindow(TskSkinPopupWindow* window) const;
  int WindowCount() const { return static_cast<int>(Windows.size()); }
  TskSkinPopupWindow* Window(int i) const { return Windows[static_cast<size_t>(i)]; }
  TskSkinPopupWindow* LastWindow() const { return Windows.empty() ? nullptr : Windows.back(); }

  // A window handler runs inside one of these: windows closed meanwhile
  // are hidden at once and freed when the outermost handler has returned.
  class THandlerScope {
   public:
    explicit THandlerScope(TskSkinMenu* menu);
    explicit THandlerScope(std::shared_ptr<TskMenuReleaseState> state);
    ~THandlerScope();
    THandlerScope(const THandlerScope&) = delete;
    THandlerScope& operator=(const THandlerScope&) = delete;

   private:
    std::shared_ptr<TskMenuReleaseState> state_;
  };
  // Windows closed but not yet freed.
  int PendingReleaseCount() const;

  bool UseSkinFont = true;
  bool FirstWindow = false;
  int DefMenuItemHeight = 20;
  TFont* DefMenuItemFont;
  TControl* OpenerControl = nullptr;
  TControl* ClosedControl = nullptr;
  TCustomForm* OwnerForm;
  TskClockTimer* SubmenuTimer;
  TskSkinMenuItem* PendingItem = nullptr;
  RECT ScreenArea{};
  bool Opened = false;
  TskSkinData* SkinData = nullptr;
  TNotifyEvent OnMenuClose;
  std::vector<TskSkinPopupWindow*> Windows;  // owned
  bool AlphaBlend = false;
  BYTE AlphaBlendValue = 200;
  bool AlphaBlendAnimation = false;
  int MaxMenuItemsInWindow = 0;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TskSkinPopupWindow;
  void SubmenuTimerTick(TObject*);
  void ItemFreed(const TComponent* item);
  void WatchControls(TControl* opener, TControl* closed);
  // False when a close handler run on the way freed the chain or what is
  // to be shown (the close is reported then).
  bool BeginPopup(TControl* opener, TskSkinData* skinData, const TFreedWatch& watch);
  void OpenFirst(TControl* opener, TskSkinData* skinData, const RECT& r, bool openUpward,
                 const std::function<void(TskSkinPopupWindow*)>& show);
  void ReleaseWindow(TskSkinPopupWindow* w);
  // The handlers running and the windows they wait on, shared with the
  // scopes: a chain freed by a handler (its form freed in a click) leaves
  // its windows to the outermost scope, which frees them once their
  // handlers have returned.
  std::shared_ptr<TskMenuReleaseState> release_;
};

// Sends a menu message to a control: windowed controls by SendMessage,
// others by Perform.
void SendMenuMessage(TControl* control, UINT msg);

// Runs the waiting messages before a menu fades in. No form is freed
// meanwhile: a release waiting among them frees its form once the code
// that opened the menu has returned, so nothing up the stack is left on a
// freed form. A message may still close the menu (or open another in its
// place): the caller checks that its window is still the open one.
void RunWaitingMessagesBeforeFade();

// A popup menu shown through the menu chain of the skinned form it belongs
// to; without a skinned form it shows nothing.
class TskSkinPopupMenu : public TPopupMenu {
  KELNOR_CLASS(TskSkinPopupMenu, TPopupMenu)
 public:
  explicit TskSkinPopupMenu(TComponent* owner = nullptr);

  void Popup(int x, int y) override;
  void PopupFromButton(TControl* button, const RECT& r, bool openUpward);
  void PopupFromEdit(TControl* edit, int x, int y);
  void PopupFromRect(const RECT& r, bool openUpward);

  TskSkinData* SkinData() const { return skinData_; }
  void SetSkinData(TskSkinData* value);
  TComponent* HostForm() const { return hostForm_; }
  void SetHostForm(TComponent* value);
  POINT PopupPoint() const { return popupPoint_; }
  // The skinned form whose chain shows this menu, or null.
  TskSkinnedForm* FindSkinForm();
  TNotifyEvent OnMenuClose;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Steps shared by the popup operations; false when nothing was shown.
  bool Show(TControl* opener, const RECT& r, bool openUpward, bool needSkinData);
  TskSkinData* skinData_ = nullptr;
  TComponent* hostForm_ = nullptr;
  POINT popupPoint_{-1, -1};
};

// Lets the skinned edits show their context menu as a skinned popup menu of
// their form's menu chain and read its captions from the form's skin.
void InstallEditMenuHook();
void RemoveEditMenuHook();
// The unit's start (the edit menu hook installed) and stop.
void RegisterSkinMenusUnit();

}  // namespace kelnor
