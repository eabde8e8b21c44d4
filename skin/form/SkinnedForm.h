// The skinned-form component of a form and the lookups that find it: it
// draws the form's frame from the skin (or the default frame), lays out and
// routes the mouse to the frame's objects, keeps the window states, and
// holds what the skinned menus and controls need of a form: its skins, its
// menu settings and its one chain of open popup menus.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/base/Collection.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/data/SkinData.h"
#include "skin/data/skEffBmp.h"
#include "skin/form/SkinFormHost.h"
#include "skin/form/SkinMenus.h"
#include "skin/form/skTrayIcon.h"

namespace kelnor {

class TskSkinnedForm;

class TWndProcLink;
class TskActiveSkinObject;
class TskSkinMainMenuItem;
class TskSkinHint;
class TskFormLayerBorder;
class TskSkinMainMenuBar;
class TskSkinMDITabsBar;
class TskClientInActivePanel;

// How an inactive skinned form shows its client area.
enum TskClientInActiveEffect { spieSemiTransparent, spieBlur };

// Where a skinned form goes the first time it is shown: where it is, or
// centred on its monitor (the whole monitor, or its work area).
enum TskPositionInMonitor { sppDefault, sppScreenCenter, sppDesktopCenter };

// A small image button in the skinned caption, next to the system-menu button.
class TskQuickButtonItem : public TCollectionItem {
  KELNOR_CLASS(TskQuickButtonItem, TCollectionItem)
 public:
  explicit TskQuickButtonItem(TCollection* collection = nullptr) : TCollectionItem(collection) {}
  void Assign(TPersistent* source) override;

  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  WideString Hint;  // shown over the button; no redraw
  TNotifyEvent OnClick;

  // Run-time state of the caption layout.
  RECT ItemRect{};
  bool Hot = false;
  bool Pressed = false;

 private:
  int imageIndex_ = -1;
  bool enabled_ = true;
  bool visible_ = true;
};

class TskQuickButtonItems : public TCollection {
  KELNOR_CLASS(TskQuickButtonItems, TCollection)
 public:
  explicit TskQuickButtonItems(TskSkinnedForm* form);
  TskQuickButtonItem* Items(int i) const { return static_cast<TskQuickButtonItem*>(TCollection::Items(i)); }
  TskQuickButtonItem* Add() { return static_cast<TskQuickButtonItem*>(TCollection::Add()); }
  TPersistent* GetOwner() override;

 protected:
  void Update(TCollectionItem* item) override;

 private:
  TskSkinnedForm* form_;
};

class TskSkinnedForm : public TComponent, public TskFormHost {
  KELNOR_CLASS(TskSkinnedForm, TComponent)
 public:
  explicit TskSkinnedForm(TComponent* owner = nullptr);
  ~TskSkinnedForm() override;

  TskSkinData* SkinData() const { return skinData_; }
  void SetSkinData(TskSkinData* value);
  TskSkinData* MenusSkinData() const { return menusSkinData_; }
  void SetMenusSkinData(TskSkinData* value);
  // The form this component decorates (its owner), or null.
  TCustomForm* OwnerForm() const;
  TskSkinMenu* SkinMenu() const { return skinMenu_; }
  TskWindowState WindowState() const { return windowState_; }
  void SetWindowState(TskWindowState value) { windowState_ = value; }

  // Menu settings copied into the chain before each menu opens.
  bool UseSkinFontInMenu = true;
  // A height of 0 or less is ignored: the previous one stays.
  int DefMenuItemHeight() const { return defMenuItemHeight_; }
  void SetDefMenuItemHeight(int value) {
    if (value > 0) defMenuItemHeight_ = value;
  }
  TFont* DefMenuItemFont() const { return defMenuItemFont_; }
  bool MenusAlphaBlend = false;
  BYTE MenusAlphaBlendValue = 200;
  bool MenusAlphaBlendAnimation = false;
  // A negative limit is ignored; 0 means no limit.
  int MaxMenuItemsInWindow() const { return maxMenuItemsInWindow_; }
  void SetMaxMenuItemsInWindow(int value) {
    if (value >= 0) maxMenuItemsInWindow_ = value;
  }

  // The whole form translucent, and its fade-in on show.
  bool AlphaBlend() const { return alphaBlend_; }
  void SetAlphaBlend(bool value);
  BYTE AlphaBlendValue() const { return alphaBlendValue_; }
  void SetAlphaBlendValue(BYTE value);
  bool AlphaBlendAnimation = false;
  // Timer 1 of the owner window: the fade-in after a show.
  static constexpr UINT_PTR FadeInTimerId = 1;

  TskQuickButtonItems* QuickButtons() const { return quickButtons_; }
  TCustomImageList* QuickImageList() const { return quickImageList_; }
  void SetQuickImageList(TCustomImageList* value);
  bool QuickButtonsShowHint = false;
  // Repaints the frame (the owner form's non-client area).
  void RedrawFrame();
  int FrameRedrawCount() const { return frameRedraws_; }

  // Closes every open menu of the form.
  void CloseAllMenus();
  // Called before a popup menu opens through the chain.
  void MenuOpening();

  // ---- The skinned frame ----

  // Caption buttons and system-menu entries the frame offers.
  enum : unsigned { biSkSystemMenu = 1, biSkMinimize = 2, biSkMaximize = 4, biSkRollUp = 8, biSkMinimizeToTray = 16 };
  unsigned BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(unsigned value);
  bool SupportNCArea() const override { return supportNCArea_; }
  void SetSupportNCArea(bool value);
  bool Sizeable = true;
  bool Magnetic = false;
  BYTE MagneticSize = 10;
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
  int ClientWidth = 0, ClientHeight = 0;
  bool MaximizeOnFullScreen = false;
  bool HideCaptionButtons = false;
  bool UseDefaultObjectHint = true;
  bool ShowObjectHint = false;
  bool UseDefaultSysMenu = true;
  TPopupMenu* SystemMenu() const { return systemMenu_; }
  void SetSystemMenu(TPopupMenu* value);
  // The menu shown by the frame's main menu items; setting it rebuilds them.
  TMainMenu* MainMenu() const { return mainMenu_; }
  void SetMainMenu(TMainMenu* value);
  void CreateMainMenuItems();
  void RebuildMainMenuItems(bool repaint);
  TskSkinHint* SkinHint() const { return skinHint_; }
  void SetSkinHint(TskSkinHint* value);
  bool DisableSystemMenu() const override { return disableSystemMenu_; }
  void SetDisableSystemMenu(bool value) { disableSystemMenu_ = value; }
  bool ShowIcon() const override { return showIcon_; }
  void SetShowIcon(bool value);
  bool AlwaysMinimizeToTray() const override { return alwaysMinimizeToTray_; }
  void SetAlwaysMinimizeToTray(bool value) { alwaysMinimizeToTray_ = value; }
  // The notification-area icon the tray commands use, and its menu.
  TskTrayIcon* TrayIcon() const { return trayIcon_; }
  void SetTrayIcon(TskTrayIcon* value);
  bool AlwaysShowInTray = false;
  TskSkinPopupMenu* TrayMenu() const { return trayMenu_; }
  void RestoreFormFromTray();
  // Skinned child controls on named areas of the skin, without a non-client frame.
  void RegisterAreaControls();
  void AddAreaControl(const AnsiString& areaName, TControl* control);
  void PlaceAreaControls();
  int AreaControlCount() const { return static_cast<int>(areaControls_.size()); }

  // ---- The frame drawn in the client area (without a non-client frame) ----
  // A left press that hits no object drags the form.
  bool DraggAble = false;
  // The form's cursor follows the skin cursor of the object under the mouse.
  bool UseSkinCursors = false;
  // With a non-client frame: the form's cursor is shown over the frame,
  // except over the sizing borders.
  bool UseFormCursorInNCArea = false;
  bool DragInProgress() const { return dragInProgress_; }
  POINT DragPoint() const { return dragPoint_; }
  bool TrackingStarted() const { return trackingStarted_; }
  RECT SizeGripRect() const { return sizeGripRect_; }
  RECT IconRect() const { return iconRect_; }
  // The controls hidden while the form is rolled up.
  int HiddenControlCount() const { return static_cast<int>(hiddenControls_.size()); }
  void PaintWholeForm(HDC dc);
  void DrawSizeGrip(TCanvas* canvas);
  int ClientHitTest(POINT p);
  void UpdateSkinCursor();
  void UpdateCaptionText();
  void SetRollUpRegion();
  void FitClientToPicture();
  void CaptionDblClick();
  void StartDrag(int x, int y) override;
  void StopDrag() override;
  // Its size grip is hidden while the form is maximized.
  TskSkinStatusBar* StatusBar() const { return statusBar_; }
  void SetStatusBar(TskSkinStatusBar* value);
  // Between the border-suspend and border-resume messages from outside.
  bool LayerBorderSuspended() const { return layerBorderSuspended_; }
  // Messages other programs send a skinned window, with their fixed replies.
  enum : UINT {
    WM_SKINFRAMEQUERY = 45490,
    WM_SKINLAYERSUSPEND = 45491,
    WM_SKINLAYERRESUME = 45492,
    WM_SKINPAINTFRAME = 45513,
    WM_SKINPAINTFRAMEEX = 48203
  };
  // The caption fonts of the frame drawn without skin; setting copies the
  // font, and a change repaints that frame.
  TFont* DefCaptionFont() const override { return defCaptionFont_; }
  void SetDefCaptionFont(TFont* value) { defCaptionFont_->Assign(value); }
  TFont* DefInActiveCaptionFont() const { return defInActiveCaptionFont_; }
  void SetDefInActiveCaptionFont(TFont* value) { defInActiveCaptionFont_->Assign(value); }

  // A picture drawn centred over the client background (copied when set).
  TBitmap* LogoBitMap() const { return logoBitMap_; }
  void SetLogoBitMap(TBitmap* value);
  bool LogoBitMapTransparent = false;
  bool HasLogo() const;
  void DrawLogo(TCanvas* canvas);

  // Centring on the monitor the first time the form is shown.
  TskPositionInMonitor PositionInMonitor = sppDefault;
  bool FirstShowPending() const { return firstShowPending_; }
  void PositionFirstShow();
  POINT PositionForSize(int left, int top, int width, int height);

  // The inactive form's client area covered by a frozen picture of it.
  bool ClientInActiveEffect = false;
  TskClientInActiveEffect ClientInActiveEffectType = spieSemiTransparent;
  void CreateInActivePanel();
  void RemoveInActivePanel();
  bool CreatingInActivePanel() const { return creatingInActivePanel_; }
  TskClientInActivePanel* InActivePanel() const { return inActivePanel_; }

  // The two layers that show the glow pictures of the frame's objects.
  TskLayerManager* ObjectGlowLayer(int index) override;
  void HideGlowLayers();
  // The first visible stay-on-top form, or none.
  static HWND FirstStayOnTopWindow();
  // The desktop-composition transitions of the owner were switched off for a fade-in.
  bool DwmTransitionsOff() const { return dwmTransitionsOff_; }
  // Vista or later with a layered border and no blending asked: the form
  // is layered only while it appears.
  bool UseLayeredFadeIn();

  TskCaptionPaintEvent OnCaptionPaint;
  TEvent<void(const RECT& NewClientRect)> OnChangeClientRect;
  TNotifyEvent OnChangeSkinData, OnActivate, OnDeActivate, OnMinimize, OnMaximize, OnRestore, OnChangeRollUpState,
      OnMinimizeToTray, OnRestoreFromTray, OnSkinMenuOpen, OnSkinMenuClose, OnMainMenuEnter, OnMainMenuExit;
  TEvent<void(const AnsiString& IDName, bool& ObjectVisible)> OnActivateCustomObject;
  TMouseDownEvent OnMouseDownEvent;
  TskMouseUpEvent OnMouseUpEvent;
  TskMouseMoveEvent OnMouseMoveEvent;
  TMouseEnterEvent OnMouseEnterEvent;
  TMouseLeaveEvent OnMouseLeaveEvent;
  TPaintEvent OnPaintEvent;
  TSwitchChangeStateEvent OnSwitchChangeStateEvent;
  TTrackBarChangeValueEvent OnTrackBarChangeValueEvent;
  TFrameRegulatorChangeValueEvent OnFrameRegulatorChangeValueEvent;

  // State.
  bool SkinnableFrame() const { return skinnableFrame_; }
  bool Skinned() const override { return skinned_; }
  TskWindowState SkinWindowState() const override { return windowState_; }
  bool RollUpState() const override { return rollUpState_; }
  bool FormActive() const { return formActive_; }
  RECT RestoreBounds() const { return restoreBounds_; }
  int ActiveObject() const { return activeObject_; }
  int CapturedObject() const { return capturedObject_; }
  bool InSizeMove() const { return inSizeMove_; }
  bool SizedInLoop() const { return sizedInLoop_; }
  int NewWidth = 0, NewHeight = 0;

  // Applies the current skin (or none) to the frame.
  void ChangeSkinData();
  void SetSkinnableFrame(bool value);

  // Geometry, painting and hit testing of the frame.
  void CalcFrameGeometry();
  void UpdateFrameLayout(bool withObjects);
  RECT MapSkinRect(const RECT& r) const;
  POINT ScreenToFrame(POINT p) const;
  int SkinHitTest(POINT p);
  int DefaultHitTest(POINT p);
  bool CaptionHit(POINT p);
  bool PointOnMask(POINT p);
  bool OutsideFrame(POINT p);
  void PaintSkinFrame(HDC dc);
  void PaintDefaultFrame(HDC dc);
  void PaintDefaultClient(HDC dc);
  void PaintDefaultMDIClient(HDC dc);
  void PaintClientFromFrame(HDC dc);
  void PaintClientBackground(HDC dc);
  // The MDI background picture over an MDI client area of that size.
  void PaintMDIBackground(HDC dc, const RECT& client);
  // The size the frame is laid out for (the owner's until it has one).
  int FrameWidth() const;
  int FrameHeight() const;
  void UpdateWindowRegion(bool fromParts);
  bool IsStretchableFrame() const;
  int DefaultCaptionHeight() const override;
  int DefaultButtonSize() const { return DefaultCaptionHeight() == 15 ? 13 : 17; }
  RECT FrameClientRect() const override { return frameClientRect_; }
  RECT CaptionRect() const { return captionRect_; }
  RECT MainMenuRect() const override { return mainMenuRect_; }
  RECT DefaultTextArea() const { return defaultTextArea_; }
  HRGN WindowRegion() const { return windowRegion_; }

  // Objects of the frame and the mouse.
  int ObjectCount() const override { return static_cast<int>(objects_.size()); }
  TskActiveSkinObject* Object(int i) const override { return objects_[static_cast<size_t>(i)]; }
  void ClearObjects();
  void CreateSkinObjects();
  void CreateDefaultButtons();
  void UpdateObjectsFromBorderIcons();
  void SetObjectHints();
  void LayoutObjects();
  void LayoutDefaultButtons();
  bool ObjectVisibleNow(TskActiveSkinObject* o) const;
  void ResetObjects();
  void UpdateCaptionActivity(bool restartAnimation);
  void TestActive(int x, int y, bool allow) override;
  void ObjectMouseDown(TMouseButton button, int x, int y);
  void ObjectMouseUp(TMouseButton button, int x, int y);
  void ObjectMouseMove(int x, int y);
  void ObjectDblClick();
  TskActiveSkinObject* FindCaptionButton(TskStdCommand command) const;
  TskClockTimer* MorphTimer() const { return morphTimer_; }
  TskClockTimer* HoverTimer() const { return hoverTimer_; }
  TskClockTimer* AnimationTimer() const { return animationTimer_; }
  void MorphTimerTick(TObject*);
  void HoverTimerTick(TObject*);
  void AnimationTimerTick(TObject*);

  // Window states, roll-up and size limits.
  void SetSkinWindowState(TskWindowState state) override;
  void RollUp(bool value) override;
  void MinimizeFormToTray() override;
  int GetMinWidth();
  int GetMinHeight();
  int GetMaxWidth();
  int GetMaxHeight();
  POINT FindMinimizedPosition();
  void MagneticAdjust(int& left, int& top, int width, int height);
  void NudgeWidth();
  void RestoreCommand(TObject* = nullptr);
  void MaximizeCommand(TObject* = nullptr);
  void MinimizeCommand(TObject* = nullptr);
  void RollUpCommand(TObject* = nullptr);
  void CloseCommand(TObject* = nullptr);
  void TrayCommand(TObject* = nullptr);

  // System menu and keyboard menu mode.
  TMenuItem* GetSystemMenuItems() override;
  TPopupMenu* DefaultSystemMenu() const { return defaultSystemMenu_; }
  void PopupSystemMenuAt(int x, int y) override;
  void PopupSystemMenuAtRect(const RECT& r);
  void SysMenuFromButton();
  bool MainMenuMode() const override { return mainMenuMode_; }
  void EnterMainMenuMode();
  void ExitMainMenuMode();
  void SetSkinMenuOpen(bool value) override { skinMenuOpen_ = value; }
  bool SkinMenuOpen() const { return skinMenuOpen_; }
  void EnterMainMenuModeFromItem() override;
  // The mode's flag alone, for the main menu bar, which installs the hook
  // and fires the event itself.
  void SetMainMenuModeFlag(bool value) { mainMenuMode_ = value; }
  // The frame's part of closing every menu and of a menu opening.
  void CloseMenuObjects();
  void NoteMenuOpening();
  // Keys while a menu of the form is open or keyboard menu mode lasts: the
  // application's messages pass through the component then.
  void HookAppMessages();
  void UnhookAppMessages();
  bool AppMessageHooked() const { return appMessageHooked_; }
  void MenuKeyDown(WORD key);
  // The main menu item whose caption has ch as accelerator (a character,
  // never a key code) is entered, and opened or run.
  bool MainMenuAccel(wchar_t ch);
  void SelectNextMainMenuItem();
  void SelectPrevMainMenuItem();
  bool OpenActiveMainMenuItem();
  void MenuClosedKeepMode();
  // The owner form's shortcut handler while the component is attached.
  void FormShortCut(TMessage& msg, bool& handled);
  TShortCutEvent OnShortCut;

  // Skinned child controls around a skin change.
  void ClearSkinRecords(TskSkinData* data, TControl* control);
  void ReskinChildren(TskSkinData* data, TControl* control);

  // ---- Main menu bar, MDI tabs bar and MDI children ----
  TskSkinMainMenuBar* MainMenuBar() const { return mainMenuBar_; }
  TskSkinMDITabsBar* MDITabsBar() const { return mdiTabsBar_; }
  // Set by the bars when they are given this component.
  void SetMainMenuBarLink(TskSkinMainMenuBar* bar) { mainMenuBar_ = bar; }
  void SetMDITabsBarLink(TskSkinMDITabsBar* bar) { mdiTabsBar_ = bar; }
  // Asked before an MDI child's tab is added; Accept starts True.
  TEvent<void(bool& Accept)> OnAcceptToMDITabsBar;
  bool MDIChildMaximized() const { return mdiChildMaximized_; }
  bool IsMDIChildMaximized() const override { return mdiChildMaximized_; }
  WideString MaximizedChildCaption() override;
  // The MDI main form's area left to its children by its aligned controls,
  // in the main form's client coordinates.
  static RECT MDIClientArea();
  void PlaceMinimizedChildren();
  void AddWindowMenuItem();
  void RenameWindowMenuItem();
  void CheckWindowMenuItems();
  void RemoveWindowMenuItem();
  void WindowMenuItemClick(TObject* sender);
  void AddToTabsBar();
  void RedrawTab();
  void RemoveFromTabsBar();
  void RefreshTabsBar();
  void RebuildMainBarForMDI();
  // Replaces the MDI client window's procedure of an MDI main form (once).
  void HookMDIClient();
  // Before Vista an MDI window whose frame the skin replaces loses the
  // system caption style, which the system went on drawing parts of.
  void DropMDICaptionBeforeVista();
  bool MDIClientHooked() const { return mdiClientHooked_; }

  // ---- Host operations for the frame objects ----
  bool IsFormActive() override;
  bool UseInactiveImageRendering() override;
  RECT FrameToScreen(const RECT& r) override;
  void StartMorphTimer() override;
  void StartAnimationTimer() override;
  bool AnimationTimerRunning() const override;
  void RedrawObject(TskActiveSkinObject* o) override;
  void RepaintFrame() override { RedrawFrame(); }
  void CloseOwner() override;
  SIZE GetSmallIconSize() override;
  void DrawFormIcon(TCanvas* canvas, int x, int y) override;
  TskQuickButtonItems* QuickButtonItems() const override { return quickButtons_; }
  TCustomImageList* QuickImages() const override { return quickImageList_; }
  bool ShowQuickHints() const override { return QuickButtonsShowHint; }
  TskSkinHint* ObjectSkinHint() const override { return skinHint_; }
  bool DoCaptionPaint(TCanvas* canvas, const RECT& r, bool active) override;
  void DoMouseDownEvent(const AnsiString& id, int x, int y, const RECT& r, TMouseButton b) override;
  void DoMouseUpEvent(const AnsiString& id, int x, int y, const RECT& r, TMouseButton b) override;
  void DoMouseMoveEvent(const AnsiString& id, int x, int y, const RECT& r) override;
  void DoMouseEnterEvent(const AnsiString& id) override;
  void DoMouseLeaveEvent(const AnsiString& id) override;
  void DoPaintEvent(const AnsiString& id, TCanvas* canvas, const RECT& r) override;
  void DoSwitchChangeStateEvent(const AnsiString& id, TSwitchState s) override;
  void DoTrackBarChangeValueEvent(const AnsiString& id, int v) override;
  void DoFrameRegulatorChangeValueEvent(const AnsiString& id, int v) override;

  // The owner's window procedure while the component is attached.
  void NewWndProc(TMessage& m);
  // Passes a message on to the procedure ours was laid over.
  void CallOwnerProc(TMessage& m);
  // The character of an SC_KEYMENU command, as UTF-16 (0 for none).
  wchar_t KeyMenuCharacter(LPARAM lParam) const;

  // ---- The layered border ----
  TskFormLayerBorder* LayerBorder() const { return layerBorder_; }
  bool LayeredBordersActive() override;
  bool LayerFullBorderShown() override;
  // A full-border layer frame shows the form rolled up (also when the
  // component minimized a form that is not the main form).
  bool LayerShowsRolledFrame();
  bool IconHasAlpha() override { return iconHasAlpha_; }
  // Records whether the form's icon carries an alpha channel.
  void CheckIconAlpha();
  bool RolledWhileMaximized() const { return rolledWhileMaximized_; }
  // Around a change of the layered border or of the skin: the window's
  // outer rectangle (with a full border, the form and its border) stays.
  void SaveLayerBounds();
  void RestoreLayerBounds();
  // The form is being sized or moved through a border window.
  bool LayerSizing = false;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TskSkinData* skinData_ = nullptr;
  TMainMenu* mainMenu_ = nullptr;
  TBitmap* logoBitMap_ = nullptr;
  bool firstShowPending_ = true;
  bool creatingInActivePanel_ = false;
  bool dwmTransitionsOff_ = false;
  TskClientInActivePanel* inActivePanel_ = nullptr;
  TskLayerManager* objectGlowLayers_[2] = {};
  void SwitchDwmTransitionsOff();
  TskSkinData* menusSkinData_ = nullptr;
  TskSkinHint* skinHint_ = nullptr;
  TPopupMenu* systemMenu_ = nullptr;
  TskSkinStatusBar* statusBar_ = nullptr;
  TCustomImageList* quickImageList_ = nullptr;
  // Linked components may live on other forms: each one is watched for its
  // freeing while any of the links above still names it.
  template <class T>
  void Link(T*& field, T* value);
  bool Links(TComponent* c) const;
  void CaptionFontChanged(TObject*);
  TskSkinMenu* skinMenu_;
  TFont* defMenuItemFont_;
  TskWindowState windowState_ = wsNormalState;
  TskQuickButtonItems* quickButtons_;
  int frameRedraws_ = 0;

  // The skinned frame.
  void AttachToOwner();
  void DetachFromOwner();
  void HandleBeforeMessage(TMessage& m, bool& handled);
  void HandleAfterMessage(TMessage& m);
  void WMNCCalcSize(TMessage& m);
  void WMNCHitTest(TMessage& m);
  void WMNCPaint(TMessage& m);
  void WMNCActivate(TMessage& m);
  void WMSize(TMessage& m);
  void WMSizing(TMessage& m);
  bool WantsFadeIn() const;
  void RepaintForLogo();
  void StartFadeIn();
  void FadeInTick();
  void MinimizeForm();
  void MaximizeForm();
  void RestoreForm();
  void DrawObjectsOn(TCanvas* canvas, bool topPart, int topHeight);
  TskSkinData* NonEmptySkin() const;
  std::vector<TskSkinMainMenuItem*> EligibleMainMenuItems() const;
  void AppMessage(MSG& msg, bool& handled);
  TMessageEvent savedAppMessage_;
  bool appMessageHooked_ = false;
  bool lastShortCutHandled_ = false;
  int defMenuItemHeight_ = 20;
  int maxMenuItemsInWindow_ = 0;
  // Escape is closing the menu of keyboard menu mode, which stays.
  bool keepMenuModeOnClose_ = false;
  TCustomForm* owner_ = nullptr;
  // Our place in the owner's chain of window procedures.
  TWndProcLink* ownerLink_ = nullptr;
  unsigned borderIcons_ = biSkSystemMenu | biSkMinimize | biSkMaximize | biSkRollUp;
  bool supportNCArea_ = true;
  bool disableSystemMenu_ = false;
  bool showIcon_ = false;
  bool alwaysMinimizeToTray_ = false;
  bool skinnableFrame_ = true;
  bool skinned_ = false;
  bool rollUpState_ = false;
  bool rolledWhileMaximized_ = false;
  bool rollStateBeforeMaximize_ = false;
  int heightBeforeRollUp_ = 0;
  RECT restoreBounds_{};
  TskTrayIcon* trayIcon_ = nullptr;
  struct TskAreaControl {
    TControl* Control;
    RECT Rect;
  };
  std::vector<TskAreaControl> areaControls_;
  void ForgetAreaControl(TComponent* component);
  // The frame drawn in the client area.
  bool dragInProgress_ = false;
  POINT dragPoint_{};
  bool trackingStarted_ = false;
  RECT sizeGripRect_{};
  RECT iconRect_{};
  std::vector<TControl*> hiddenControls_;
  int widthBeforeRollUp_ = 0;
  void ChangeSkinDataWithoutFrame();
  void RollUpClient(bool value);
  void RollUpWithoutFrame();
  void UnrollWithoutFrame();
  void ShowHiddenControls();
  void LayoutRollUpObjects();
  bool RollUpStretches() const;
  int BorderHitTest(POINT p);
  void WMNCHitTestClient(TMessage& m);
  void HandleClientMouse(TMessage& m);
  void ClientObjectMouseDown(TMouseButton button, int x, int y);
  void ClientObjectMouseUp(TMouseButton button, int x, int y);
  void ClientHoverTick();
  void DragTo(POINT cursor);
  void EndDrag();
  void RemoveWindowRegion();
  TskSkinPopupMenu* trayMenu_ = nullptr;
  bool layerBorderSuspended_ = false;
  bool fadeInPending_ = false;
  void TrayDblClick(TObject*) { RestoreFormFromTray(); }
  void ReleaseTrayIcon();
  void BuildTrayMenu();
  bool HandleOutsideMessage(TMessage& m);
  void PaintFrameInto(HDC dc);
  bool formActive_ = false;
  bool inSizeMove_ = false;
  bool fullDragSizing_ = false;
  bool alphaBlend_ = false;
  BYTE alphaBlendValue_ = 200;
  bool sizedInLoop_ = false;
  bool skinChanging_ = false;
  bool skinMenuOpen_ = false;
  bool mainMenuMode_ = false;
  bool snapped_[4] = {};
  POINT snapCursor_{-1, -1};
  int activeObject_ = -1, oldActiveObject_ = -1, capturedObject_ = -1;
  std::vector<TskActiveSkinObject*> objects_;  // owned
  RECT frameClientRect_{}, captionRect_{}, buttonsRect_{}, maskRect_{}, mainMenuRect_{}, defaultTextArea_{};
  POINT frameCorners_[4] = {}, hitTestCorners_[4] = {};
  bool buttonsInLeft_ = false;
  int buttonsOffset_ = 0;
  HRGN windowRegion_ = nullptr;
  TBitmap* maskParts_[4] = {};  // top, bottom, left, right
  TFont* defCaptionFont_ = nullptr;
  TFont* defInActiveCaptionFont_ = nullptr;
  TskClockTimer* morphTimer_ = nullptr;
  TskClockTimer* hoverTimer_ = nullptr;
  TskClockTimer* animationTimer_ = nullptr;
  TPopupMenu* defaultSystemMenu_ = nullptr;
  HICON formIcon_ = nullptr;

  // The layered border's part of the window procedure and of a skin change.
  void LayerBeforeMessage(TMessage& m, bool& handled);
  void LayerAfterMessage(TMessage& m);
  void LayerBeforeSkinChange();
  void LayerAfterSkinChange();
  bool FullLayerFrame();
  TskFormLayerBorder* layerBorder_ = nullptr;
  bool iconHasAlpha_ = false;
  bool layerHiddenByMinimize_ = false;
  enum { lsbNone, lsbPlain, lsbWithBorder } layerSavedKind_ = lsbNone;
  RECT layerSavedBounds_{};
  // The skinned form's own handling around the original window procedure
  // (the layered border's, then the frame's).
  void PassMessage(TMessage& m);
  void AddLayeredWhileBorderShown();
  // False from the moment the component is destroyed. A handler that lets
  // pending messages run (the fade-in does) may see its form and this
  // component freed inside it: the procedure holds a copy and touches
  // nothing of the component once it reads False.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Main menu bar, tabs bar and MDI children.
  bool HandleMDIMessage(TMessage& m);
  void UnhookMDIClient();
  // A child's component going away: a maximized child is given up.
  void LeaveMDIMainForm();
  TskSkinMainMenuBar* mainMenuBar_ = nullptr;
  TskSkinMDITabsBar* mdiTabsBar_ = nullptr;
  bool mdiChildMaximized_ = false;
  bool mdiClientHooked_ = false;
  HWND mdiClient_ = nullptr;
};

// Covers a form's client area while the form is inactive with a frozen
// picture of it, blurred or veiled by the form's own background.
class TskClientInActivePanel : public TskSkinPaintPanel {
  KELNOR_CLASS(TskClientInActivePanel, TskSkinPaintPanel)
 public:
  explicit TskClientInActivePanel(TComponent* owner = nullptr);
  ~TskClientInActivePanel() override;
  // Freezes what control's client area shows, applies the effect and
  // covers the area; nothing for a missing, hidden or empty control.
  void ShowPanel(TWinControl* control, TskClientInActiveEffect effectType);
  void HidePanel();
  // The frozen picture while shown, else null.
  TskBitmap* Snapshot() const { return snapshot_; }

 protected:
  void Paint() override;

 private:
  TskBitmap* snapshot_ = nullptr;
};

// The first component owned by form that is a skinned form; null for none.
// A skin background picture over a client area: stretched as the skin's
// stretch type says over the frame's size when stretch is set, else tiled
// from (0, 0).
void DrawSkinBackground(TCanvas* c, TBitmap* p, const RECT& client, bool stretch, TskStretchType type,
                        int frameWidth, int frameHeight);
TskSkinnedForm* FindSkinFormComponent(TComponent* form);
// The skinned form of the first MDI child of the main form whose skinned
// state is maximized; null for none.
TskSkinnedForm* FindMaximizedMDIChildSkinForm();
// The skinned form of the main form's active MDI child; null for none.
TskSkinnedForm* FindActiveMDIChildSkinForm();

}  // namespace kelnor
