// Forms, the application object (message loop, idle-time action update,
// hints, exception handling) and the screen.
#pragma once

#include <map>
#include <vector>

#include <memory>

#include "framework/ui/Controls.h"
#include "framework/ui/Menus.h"

namespace kelnor {

class TCustomForm;
class TCustomActionList;
class TScreenCover;
class THintWindow;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = unsigned;
enum TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
  poMainFormCenter, poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TTileMode { tbHorizontal, tbVertical };

// Modal results.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = IDOK;
constexpr TModalResult mrCancel = IDCANCEL;
constexpr TModalResult mrAbort = IDABORT;
constexpr TModalResult mrRetry = IDRETRY;
constexpr TModalResult mrIgnore = IDIGNORE;
constexpr TModalResult mrYes = IDYES;
constexpr TModalResult mrNo = IDNO;
constexpr TModalResult mrAll = mrNo + 2;
constexpr TModalResult mrNoToAll = mrAll + 1;
constexpr TModalResult mrYesToAll = mrNoToAll + 1;

using TCloseEvent = TEvent<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TEvent<void(TObject* Sender, bool& CanClose)>;
using TShortCutEvent = TEvent<void(TMessage& Msg, bool& Handled)>;
using TMessageEvent = TEvent<void(MSG& Msg, bool& Handled)>;
using TIdleEvent = TEvent<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = TEvent<void(TObject* Sender, Exception* E)>;
using TShowHintEvent = TEvent<void(AnsiString& HintStr, bool& CanShow, THintInfo& HintInfo)>;
using TWindowHook = TEvent<bool(TMessage& Message)>;
using TWideHintSetter = TEvent<void(const WideString& Hint)>;
// A help request (HELP_CONTEXT, HELP_CONTEXTPOPUP, ...); the result says it was handled.
using THelpEvent = TEvent<bool(WORD Command, intptr_t Data, bool& CallHelp)>;

// Form states.
enum : unsigned { fsCreating = 1, fsVisible = 2, fsShowing = 4, fsModal = 8, fsCreatedMDIChild = 16, fsActivated = 32 };

class TCustomForm : public TWinControl {
  KELNOR_CLASS(TCustomForm, TWinControl)
 public:
  explicit TCustomForm(TComponent* owner = nullptr);
  ~TCustomForm() override;

  void Show();
  // Shows the form modally: other windows are disabled until ModalResult
  // is set or the form closes; returns the result.
  virtual int ShowModal();
  void Close();
  bool CloseQuery();
  // Frees the form once its messages are done (posts the release).
  void Release();
  void BringToFront();
  // A form that appears whole has its controls shown before itself, and
  // its place of the screen kept as it was (under a cover) while its first
  // round of paints is made; it then appears in one step. It appears once
  // its showing is done (its activation included), or after a bound, or
  // when a dialog comes up; a form with long work in its activation calls
  // AppearPainted once it is laid out, before that work.
  void SetAppearWhole(bool value) { appearWhole_ = value; }
  bool AppearWhole() const { return appearWhole_; }
  void AppearPainted();
  // Whether its place is still covered.
  bool Covered() const;

  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult r) { modalResult_ = r; }
  unsigned FormState() const { return formState_; }
  bool Active() const { return active_; }

  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* c);
  void FocusControl(TWinControl* c);
  void DefocusControl(TWinControl* c, bool removing);
  bool SetFocusedControl(TWinControl* c);
  // CM_CANCELMODE to the active control (and the active MDI child's), with
  // the control that takes over (null: the form lost the activation).
  void SendCancelMode(TControl* sender);

  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool v) { keyPreview_ = v; }
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle v);
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons v);
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle v);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition v) { position_ = v; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState v);
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* m);
  TIcon* Icon() const { return icon_; }
  TCanvas* Canvas() const { return canvas_; }
  void SetClientSize(int width, int height) override;

  // Key messages of the form's controls: menus and action lists first.
  virtual bool IsShortCut(TMessage& m);
  // Updates the actions of the form's controls, menu and action lists.
  virtual void UpdateActions();
  void DoCreate();
  void DoDestroy();
  using TWinControl::DoKeyDown;
  using TWinControl::DoKeyPress;
  using TWinControl::DoKeyUp;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TShortCutEvent OnShortCut;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void AlignControls(TControl* control, RECT& rect) override;
  // The MDI client window's procedure: override to see or change its
  // messages, and hand the rest to DefaultClientProc.
  virtual void ClientWndProc(TMessage& m);
  void DefaultClientProc(TMessage& m);
  // Shows the merged menu of the active child (its items replace the
  // frame's items of the same GroupIndex) or the frame's own.
  void MergeChildMenu(TCustomForm* child);
  void CreateClientWindow();
  void MDIChildParams(TCreateParams& params);
  void DestroyClientWindow();
  void DestroyWindowHandle() override;
  void PaintWindow(HDC dc) override;
  virtual void Paint();
  virtual void Activate();
  virtual void Deactivate();
  virtual void DoClose(TCloseAction& action);
  virtual void DoShow();
  virtual void DoHide();
  void Notification(TComponent* c, TOperation op) override;
  void ApplyPosition();
  void CloseModal();

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_CLOSE, WMClose)
    KELNOR_MESSAGE(WM_ACTIVATE, WMActivate)
    KELNOR_MESSAGE(WM_COMMAND, WMCommand)
    KELNOR_MESSAGE(WM_INITMENUPOPUP, WMInitMenuPopup)
    KELNOR_MESSAGE(WM_MENUSELECT, WMMenuSelect)
    KELNOR_MESSAGE(WM_GETMINMAXINFO, WMGetMinMaxInfo)
    KELNOR_MESSAGE(WM_SYSCOMMAND, WMSysCommand)
    KELNOR_MESSAGE(CM_SHOWINGCHANGED, CMShowingChanged)
    KELNOR_MESSAGE(CM_ACTIVATE, CMActivate)
    KELNOR_MESSAGE(CM_DEACTIVATE, CMDeactivate)
    KELNOR_MESSAGE(CM_DIALOGKEY, CMDialogKey)
    KELNOR_MESSAGE(CM_RELEASE, CMRelease)
    KELNOR_MESSAGE(CM_ACTIONEXECUTE, CMActionExecute)
    KELNOR_MESSAGE(CM_ACTIONUPDATE, CMActionUpdate)
    KELNOR_MESSAGE(WM_MDIACTIVATE, WMMDIActivate)
    KELNOR_MESSAGE(WM_DRAWITEM, WMDrawItem)
    KELNOR_MESSAGE(WM_MEASUREITEM, WMMeasureItem)
    KELNOR_MESSAGE(CM_MENUCHANGED, CMMenuChanged))
  void WMClose(TMessage& m);
  void WMActivate(TMessage& m);
  void WMCommand(TMessage& m);
  void WMInitMenuPopup(TMessage& m);
  void WMMenuSelect(TMessage& m);
  void WMGetMinMaxInfo(TMessage& m);
  void WMSysCommand(TMessage& m);
  void CMShowingChanged(TMessage& m);
  void CMActivate(TMessage& m);
  void CMDeactivate(TMessage& m);
  void CMDialogKey(TMessage& m);
  void CMRelease(TMessage& m);
  void CMActionExecute(TMessage& m);
  void CMActionUpdate(TMessage& m);
  void WMMDIActivate(TMessage& m);
  void WMDrawItem(TMessage& m);
  void WMMeasureItem(TMessage& m);
  void CMMenuChanged(TMessage& m);
  void DefaultHandler(TMessage& m) override;

 public:
  // ---- MDI (FormStyle fsMDIForm: a frame over a MDICLIENT window whose
  // children are the fsMDIChild forms) ----
  HWND ClientHandle() const { return clientHandle_; }
  int MDIChildCount();
  // In the client's z-order, the active child first.
  TCustomForm* MDIChildren(int index);
  TCustomForm* ActiveMDIChild();
  // The menu item whose submenu lists the children.
  TMenuItem* WindowMenu() const { return windowMenu_; }
  void SetWindowMenu(TMenuItem* item);
  TTileMode TileMode() const { return tileMode_; }
  void SetTileMode(TTileMode v) { tileMode_ = v; }
  void Cascade();
  void Tile();
  void ArrangeIcons();
  void Next();
  void Previous();
  // The frame of an MDI child, or null.
  TCustomForm* MDIFrame() const;

 protected:
  friend class TApplication;
  friend class TScreen;
  TWinControl* activeControl_ = nullptr;
  TWinControl* focusedControl_ = nullptr;
  TModalResult modalResult_ = mrNone;
  unsigned formState_ = 0;
  bool active_ = false;
  bool keyPreview_ = false;
  TFormBorderStyle borderStyle_ = bsSizeable;
  TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  TFormStyle formStyle_ = fsNormal;
  TPosition position_ = poDesigned;
  TWindowState windowState_ = wsNormal;
  TMainMenu* menu_ = nullptr;
  TIcon* icon_ = nullptr;
  TControlCanvas* canvas_ = nullptr;
  bool positioned_ = false;
  HWND clientHandle_ = nullptr;
  WNDPROC defClientProc_ = nullptr;
  TMenuItem* windowMenu_ = nullptr;
  TTileMode tileMode_ = tbHorizontal;
  bool appearWhole_ = false;
  std::unique_ptr<TScreenCover> cover_;

 private:
  friend LRESULT CALLBACK MDIClientProc(HWND, UINT, WPARAM, LPARAM);
  void CoverPlace(bool maximized);
};

// Holds back the posted release of a form for the block: a release that
// arrives meanwhile (code in the block ran the waiting messages) is posted
// again when the last hold of the form ends, so the form is never freed
// under the code that holds it.
class TFormReleaseHold {
 public:
  explicit TFormReleaseHold(TCustomForm* form);
  ~TFormReleaseHold();
  TFormReleaseHold(const TFormReleaseHold&) = delete;
  TFormReleaseHold& operator=(const TFormReleaseHold&) = delete;

 private:
  TCustomForm* form_;
};

class TForm : public TCustomForm {
  KELNOR_CLASS(TForm, TCustomForm)
 public:
  explicit TForm(TComponent* owner = nullptr) : TCustomForm(owner) {}
};

// A monitor of the desktop.
struct TMonitor {
  HMONITOR Handle = nullptr;
  int MonitorNum = 0;
  RECT BoundsRect{};
  RECT WorkareaRect{};
  bool Primary = false;
  int Left() const { return BoundsRect.left; }
  int Top() const { return BoundsRect.top; }
  int Width() const { return BoundsRect.right - BoundsRect.left; }
  int Height() const { return BoundsRect.bottom - BoundsRect.top; }
};

class TScreen : public TComponent {
  KELNOR_CLASS(TScreen, TComponent)
 public:
  explicit TScreen(TComponent* owner = nullptr);
  ~TScreen() override;

  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int i) const { return forms_.at(i); }
  TCustomForm* ActiveForm() const { return activeForm_; }
  TWinControl* ActiveControl() const { return activeControl_; }

  // The cursor shown over every window of the program (crDefault: each
  // control's own).
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);
  HCURSOR Cursors(int index);
  // Registers a cursor under a number; the screen owns and frees it.
  void SetCursors(int index, HCURSOR cursor);

  TFont* HintFont() const { return hintFont_; }
  TFont* MenuFont() const { return menuFont_; }
  TFont* IconFont() const { return iconFont_; }
  void ResetFonts();

  int MonitorCount();
  TMonitor Monitors(int i);
  TMonitor MonitorFromWindow(HWND wnd);
  RECT WorkAreaRect() const;
  int Width() const { return GetSystemMetrics(SM_CXSCREEN); }
  int Height() const { return GetSystemMetrics(SM_CYSCREEN); }
  int DesktopWidth() const { return GetSystemMetrics(SM_CXVIRTUALSCREEN); }
  int DesktopHeight() const { return GetSystemMetrics(SM_CYVIRTUALSCREEN); }
  int PixelsPerInch() const { return pixelsPerInch_; }

  TNotifyEvent OnActiveFormChange;
  TNotifyEvent OnActiveControlChange;

  // Bookkeeping called by forms and controls.
  void AddForm(TCustomForm* f);
  void RemoveForm(TCustomForm* f);
  void SetActiveForm(TCustomForm* f);
  void SetActiveControlInternal(TWinControl* c);
  void ControlRemoved(TWinControl* c);

 private:
  std::vector<TCustomForm*> forms_;
  TCustomForm* activeForm_ = nullptr;
  TWinControl* activeControl_ = nullptr;
  TCursor cursor_ = crDefault;
  std::map<int, HCURSOR> cursors_;
  std::map<int, HCURSOR> ownCursors_;
  TFont* hintFont_;
  TFont* menuFont_;
  TFont* iconFont_;
  int pixelsPerInch_ = 96;
};

// A small window showing a hint text near the mouse.
class THintWindow : public TCustomControl {
  KELNOR_CLASS(THintWindow, TCustomControl)
 public:
  explicit THintWindow(TComponent* owner = nullptr);
  // Shows text in rect (screen coordinates) without taking the focus.
  virtual void ActivateHint(RECT rect, const AnsiString& text);
  virtual void ActivateHintData(RECT rect, const AnsiString& text, void* data) { ActivateHint(rect, text); }
  // The rectangle (at 0,0) that text needs, wrapped at maxWidth.
  virtual RECT CalcHintRect(int maxWidth, const AnsiString& text, void* data);
  virtual bool IsHintMsg(MSG& msg);
  // Hides the hint and gives up its window.
  void ReleaseHandle();

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_NCHITTEST, WMNCHitTest))
  void WMNCHitTest(TMessage& m);
};

class TApplication : public TComponent {
  KELNOR_CLASS(TApplication, TComponent)
 public:
  explicit TApplication(TComponent* owner = nullptr);
  ~TApplication() override;

  // Makes the application window and initialises the common controls.
  void Initialize();
  // The hidden application window (made on first use).
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  // A hidden window that holds child windows without a parent.
  HWND ParkingWindow();
  HWND PopupOwnerWindow();

  // Makes a form owned by the application; the first becomes MainForm.
  template <class T>
  void CreateForm(T*& reference) {
    T* f = new T(this);
    reference = f;
    FormCreated(f);
  }
  void CreateForm(TClass formClass, TCustomForm** reference);
  TCustomForm* MainForm() const { return mainForm_; }
  void SetMainForm(TCustomForm* f) { mainForm_ = f; }
  bool ShowMainForm() const { return showMainForm_; }
  void SetShowMainForm(bool v) { showMainForm_ = v; }

  // Shows the main form and runs the message loop until Terminate.
  void Run();
  void ProcessMessages();
  // Handles one message, or idles (and waits) when there is none.
  void HandleMessage();
  void Terminate();
  // Minimizes the application: its main form, which holds the taskbar
  // button and owns the other forms.
  void Minimize();
  bool Terminated() const { return terminated_; }
  void SetTerminated(bool v) { terminated_ = v; }
  // Runs the idle work once (action update, mouse tracking) without waiting.
  void DoIdle();

  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& t);
  const AnsiString& ExeName() const;
  TIcon* Icon() const { return icon_; }
  // Help requests go to OnHelp; without a handler (or a help file) nothing
  // is shown and the result is false.
  int HelpContext(int ctx);
  bool HelpCommand(UINT command, intptr_t data);
  THelpEvent OnHelp;

  // Shows an exception (EAbort silently) and carries on; call inside catch.
  void HandleException(TObject* sender);
  void ShowException(const Exception& e);
  int MessageBox(const AnsiString& text, const AnsiString& caption, UINT flags = MB_OK);

  bool ExecuteAction(TBasicAction* action);
  bool UpdateAction(TBasicAction* action);
  bool IsShortCut(TMessage& m);

  void HookMainWindow(const TWindowHook& hook);
  void UnhookMainWindow(const TWindowHook& hook);

  // ---- Hints ----
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& h);
  // Sets the hint from wide text (a selected menu item's long hint): through
  // WideHintSetter, which the Unicode layer installs to keep the wide text
  // beside the ANSI hint; without one the hint is narrowed.
  void SetHint(const WideString& h);
  TWideHintSetter WideHintSetter;
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool v);
  int HintPause() const { return hintPause_; }
  void SetHintPause(int v) { hintPause_ = v; }
  int HintShortPause() const { return hintShortPause_; }
  void SetHintShortPause(int v) { hintShortPause_ = v; }
  int HintHidePause() const { return hintHidePause_; }
  void SetHintHidePause(int v) { hintHidePause_ = v; }
  TColor HintColor() const { return hintColor_; }
  void SetHintColor(TColor c) { hintColor_ = c; }
  // A modeless dialog window made outside the framework: the message loop
  // gives it its dialog keys (Tab, arrows, Enter) first.
  HWND DialogHandle() const { return dialogHandle_; }
  void SetDialogHandle(HWND h) { dialogHandle_ = h; }
  // Hints of controls whose action has a shortcut end in " (shortcut)".
  bool HintShortCuts() const { return hintShortCuts_; }
  void SetHintShortCuts(bool v) { hintShortCuts_ = v; }
  TClass HintWindowClass() const { return hintWindowClass_; }
  void SetHintWindowClass(TClass c) { hintWindowClass_ = c; }
  void CancelHint();
  // The text a hint window shows for the hint text it is handed: the wide
  // hint (THintInfo::HintWideStr) of the hint being shown while text is
  // its narrowed form (a shortcut added behind it widened and kept), else
  // text widened.
  WideString WideHintOf(const AnsiString& text) const;
  void ActivateHint(POINT cursorPos);
  THintWindow* HintWindow() const { return hintWindow_; }
  // Called for mouse moves of controls: starts or moves the hint.
  void HintMouseMessage(TControl* control, TMessage& m);

  void ControlDestroyed(TControl* c);

  TMessageEvent OnMessage;
  TIdleEvent OnIdle;
  TExceptionEvent OnException;
  TNotifyEvent OnHint;
  TShowHintEvent OnShowHint;
  TShortCutEvent OnShortCut;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TActionEvent OnActionExecute;
  TActionEvent OnActionUpdate;

  // Internals shared with the forms.
  void FormCreated(TCustomForm* f);
  int ModalLevel() const { return modalLevel_; }

 private:
  friend class TCustomForm;
  static LRESULT CALLBACK AppWndProc(HWND, UINT, WPARAM, LPARAM);
  void WndProc(TMessage& m);
  bool ProcessMessage(MSG& msg);
  void Idle(const MSG& msg);
  // A key message read wide or in the code page, as readWide says.
  bool IsKeyMsg(MSG& msg, bool readWide);
  bool IsHintMsg(MSG& msg);
  void DoMouseIdle();
  void DoActionIdle();
  void StartHintTimer(int pause);
  void HideHint();

  HWND handle_ = nullptr;
  HWND parking_ = nullptr;
  TCustomForm* mainForm_ = nullptr;
  bool showMainForm_ = true;
  bool terminated_ = false;
  bool running_ = false;
  AnsiString title_;
  TIcon* icon_ = nullptr;
  std::vector<TWindowHook> hooks_;
  int modalLevel_ = 0;
  // hints
  AnsiString hint_;
  bool showHint_ = true;
  bool hintShortCuts_ = false;
  HWND dialogHandle_ = nullptr;
  int hintPause_ = 500;
  int hintShortPause_ = 50;
  int hintHidePause_ = 2500;
  TColor hintColor_ = clInfoBk;
  TClass hintWindowClass_;
  THintWindow* hintWindow_ = nullptr;
  // The wide hint of the hint being shown, and its narrowed form.
  WideString shownWideHint_;
  AnsiString shownWideHintNarrowed_;
  TControl* hintControl_ = nullptr;
  TControl* mouseControl_ = nullptr;
  bool hintActive_ = false;
  UINT_PTR hintTimer_ = 0;
  UINT_PTR hideTimer_ = 0;
  RECT hintCursorRect_{};
};

extern TApplication* Application;
extern TScreen* Screen;

// Makes Application and Screen (once); registered start-up calls it.
void InitForms();
void DoneForms();
// Registers the forms unit with the start-up registry.
void RegisterFormsUnit();

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum : unsigned {
  mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64,
  mbAll = 128, mbNoToAll = 256, mbYesToAll = 512, mbHelp = 1024
};
using TMsgDlgButtons = unsigned;
// A message box with the icon of type and the nearest button set; through
// Seams().MessageBox. Returns the modal result of the button pressed.
int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);
void ShowMessage(const AnsiString& msg);

}  // namespace kelnor
