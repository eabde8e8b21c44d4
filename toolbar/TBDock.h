// Docks and dockable windows. A dock sits at one edge of its parent and
// holds dockable windows in rows: it decides each window's row, its place
// in the row and how far it is shrunk, then takes the thickness of its
// rows. A dockable window is docked, floats in a small frame of its own or
// sits on its form, and keeps its window handle while it moves between
// them. Docked, it has a thin frame with a drag handle and an optional close
// button.
#pragma once

#include <vector>

#include "framework/ui/Controls.h"
#include "framework/ui/Forms.h"

namespace kelnor {

class TTBCustomDockableWindow;
class TTBFloatingWindowParent;

enum TTBDockPosition { dpTop, dpBottom, dpLeft, dpRight };
enum TTBDockBoundLinesValues { blTop = 1, blBottom = 2, blLeft = 4, blRight = 8 };
using TTBDockBoundLines = unsigned;
using TTBDockableTo = unsigned;  // bits 1 << TTBDockPosition
constexpr TTBDockableTo kDockableToAll = 0xF;
enum TTBDockKind { dkNotDocked, dkFloating, dkHorizontal, dkVertical };
enum TTBDockMode { dmCanFloat, dmCannotFloat, dmCannotFloatOrChangeDocks };
enum TTBDragHandleStyle { dhDouble, dhNone, dhSingle };
enum TTBFloatingMode { fmOnTopOfParentForm, fmOnTopOfAllForms };
enum TTBShrinkMode { tbsmNone, tbsmWrap, tbsmChevron };
enum TTBFloatSizeHandle {
  fshLeft, fshRight, fshTop, fshTopLeft, fshTopRight, fshBottom, fshBottomLeft, fshBottomRight,
};
enum : unsigned { soCornerHandles = 1, soClipCursor = 2 };
enum TTBFloatingFrameParts : unsigned { fpBorder = 1, fpCaption = 2, fpCloseButton = 4 };
constexpr unsigned kAllFrameParts = fpBorder | fpCaption | fpCloseButton;

// Non-client hit codes of docked windows and floating frames.
constexpr LRESULT HT_TB_DRAGHANDLE = 2000;
constexpr LRESULT HT_TB_CLOSE = 2001;
constexpr LRESULT HT_TB_CAPTION = 2002;

using TTBInsertRemoveEvent = TEvent<void(TObject* Sender, bool Inserting, TTBCustomDockableWindow* Bar)>;
using TTBRequestDockEvent = TEvent<void(TObject* Sender, TTBCustomDockableWindow* Bar, bool& Accept)>;
using TTBDockChangingEvent = TEvent<void(TObject* Sender, bool Floating, class TTBDock* DockingTo)>;

// Saved window positions pass through procedures the caller supplies,
// with an extra pointer handed back to them.
using TTBPositionReadIntProc = int (*)(const AnsiString& toolbarName, const AnsiString& value, int defaultValue,
                                       void* extraData);
using TTBPositionWriteIntProc = void (*)(const AnsiString& toolbarName, const AnsiString& value, int data,
                                         void* extraData);
struct TTBReadPositionData {
  TTBPositionReadIntProc ReadIntProc = nullptr;
  void* ReadStringProc = nullptr;  // not used by the windows here
  void* ExtraData = nullptr;
};
struct TTBWritePositionData {
  TTBPositionWriteIntProc WriteIntProc = nullptr;
  void* WriteStringProc = nullptr;
  void* ExtraData = nullptr;
};

// A shared background painter of docks; none is part of the program, a
// dock without one paints its colour.
class TTBBasicBackground : public TComponent {
  KELNOR_CLASS(TTBBasicBackground, TComponent)
 public:
  using TComponent::TComponent;
  // Paints with the pattern origin at the top left of drawRect.
  virtual void PaintTo(HDC dc, const RECT& drawRect) = 0;
  virtual HPALETTE GetPalette() = 0;
  virtual void AddChangeListener(const TNotifyEvent& proc) = 0;
  virtual void SysColorChanged() = 0;
  virtual void RemoveChangeListener(const TNotifyEvent& proc) = 0;
  virtual bool IsActive() = 0;
};

class TTBDock : public TCustomControl {
  KELNOR_CLASS(TTBDock, TCustomControl)
 public:
  explicit TTBDock(TComponent* owner = nullptr);
  ~TTBDock() override;

  TTBDockPosition Position() const { return position_; }
  // Raises EInvalidOperation once the dock holds controls.
  void SetPosition(TTBDockPosition v);
  bool AllowDrag() const { return allowDrag_; }
  void SetAllowDrag(bool v);
  TTBBasicBackground* Background() const { return background_; }
  void SetBackground(TTBBasicBackground* v);
  bool BackgroundOnToolbars() const { return backgroundOnToolbars_; }
  void SetBackgroundOnToolbars(bool v);
  TTBDockBoundLines BoundLines() const { return boundLines_; }
  void SetBoundLines(TTBDockBoundLines v);
  bool FixAlign() const { return fixAlign_; }
  void SetFixAlign(bool v);
  bool LimitToOneRow() const { return limitToOneRow_; }
  void SetLimitToOneRow(bool v);
  TTBInsertRemoveEvent OnInsertRemoveBar;
  TTBRequestDockEvent OnRequestDock;

  void SetParent(TWinControl* parent) override;

  void DisableArrange() { ++arrangeDisableCount_; }
  void EnableArrange();
  void ArrangeRows();
  int DockedWindowCount() const { return static_cast<int>(visibleList_.size()); }
  TTBCustomDockableWindow* DockedWindowAt(int index) const { return visibleList_.at(index); }
  void ChangeDockList(bool inserting, TTBCustomDockableWindow* window);
  void WindowVisibilityChanged(TTBCustomDockableWindow* window, bool forceRemove);
  void CommitPositions();
  int GetHighestRow(bool arranged) const;
  int GetRowSize(int row, bool& fullSizeRow) const;
  int GetRowThickness(int row, TTBCustomDockableWindow* exclude) const;
  int RowAtOffset(int offset) const;
  void ChangeDockSize(int newWidth, int newHeight);
  LRESULT RelayToFloatingWindows(TMessage& m);
  bool IsVertical() const { return position_ == dpLeft || position_ == dpRight; }

  virtual void DrawBackground(HDC dc, const RECT& drawRect);
  virtual bool UsesBackground();

  // State read by the windows and the drag.
  int BoundLineWidth() const { return boundLineWidth_; }
  int BoundLineHeight() const { return boundLineHeight_; }
  bool CommitPositionsPending = false;
  const std::vector<TTBCustomDockableWindow*>& MemberList() const { return memberList_; }
  bool ArrangeNeeded() const { return arrangeNeeded_; }

 protected:
  void Loaded() override;
  void AlignControls(TControl* control, RECT& rect) override;
  void Notification(TComponent* c, TOperation op) override;
  void Paint() override;
  void CreateParams(TCreateParams& params) override;
  virtual void PaintFrame(bool drawToDC, HDC dc, HRGN clip);
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_NCCALCSIZE, WMNCCalcSize)
    KELNOR_MESSAGE(WM_NCPAINT, WMNCPaint)
    KELNOR_MESSAGE(WM_PRINT, WMPrint)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_MOVE, WMMove)
    KELNOR_MESSAGE(WM_SYSCOMMAND, WMSysCommand)
    KELNOR_MESSAGE(CM_DIALOGKEY, CMDialogKey)
    KELNOR_MESSAGE(CM_DIALOGCHAR, CMDialogKey)
    KELNOR_MESSAGE(CM_SYSCOLORCHANGE, CMSysColorChange))
  void WMNCCalcSize(TMessage& m);
  void WMNCPaint(TMessage& m);
  void WMPrint(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void WMMove(TMessage& m);
  void WMSysCommand(TMessage& m);
  void CMDialogKey(TMessage& m);
  void CMSysColorChange(TMessage& m);

 private:
  friend class TTBCustomDockableWindow;
  friend class TDockArrangement;
  void BackgroundChanged(TObject* sender);
  void RecalcFrameOfWindows();
  TTBDockPosition position_ = dpTop;
  bool allowDrag_ = true;
  TTBBasicBackground* background_ = nullptr;
  bool backgroundOnToolbars_ = true;
  TTBDockBoundLines boundLines_ = 0;
  bool fixAlign_ = false;
  bool limitToOneRow_ = false;
  int arrangeDisableCount_ = 0;
  bool arrangeNeeded_ = false;
  int boundLineWidth_ = 0;
  int boundLineHeight_ = 0;
  std::vector<TTBCustomDockableWindow*> memberList_;
  std::vector<TTBCustomDockableWindow*> visibleList_;
};

// The floating frame of a dockable window: a tool-window form with a
// border, a caption bar and a close button around the window it carries.
class TTBFloatingWindowParent : public TCustomForm {
  KELNOR_CLASS(TTBFloatingWindowParent, TCustomForm)
 public:
  explicit TTBFloatingWindowParent(TComponent* owner = nullptr);
  ~TTBFloatingWindowParent() override;
  TTBCustomDockableWindow* HostedWindow() const { return hostedWindow_; }
  TCustomForm* OwnerForm() const { return ownerForm_; }
  bool ShowWanted() const { return showWanted_; }
  bool CloseDown() const { return closeDown_; }
  void SetCloseDown(bool v);
  RECT CaptionBarRect(bool adjustForBorder, bool minusCloseButton);
  RECT CaptionCloseRect(bool adjustForBorder);
  void RedrawFrameParts(unsigned parts);
  virtual void PaintFrameParts(bool drawToDC, HDC dc, unsigned parts, HRGN clip);

 protected:
  void CreateParams(TCreateParams& params) override;
  void AlignControls(TControl* control, RECT& rect) override {}
  void Notification(TComponent* c, TOperation op) override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_GETMINMAXINFO, WMGetMinMaxInfo)
    KELNOR_MESSAGE(WM_NCCALCSIZE, WMNCCalcSize)
    KELNOR_MESSAGE(WM_NCHITTEST, WMNCHitTest)
    KELNOR_MESSAGE(WM_NCPAINT, WMNCPaint)
    KELNOR_MESSAGE(WM_NCACTIVATE, WMNCActivate)
    KELNOR_MESSAGE(WM_PRINT, WMPrint)
    KELNOR_MESSAGE(WM_NCLBUTTONDOWN, WMNCLButtonDown)
    KELNOR_MESSAGE(WM_NCLBUTTONDBLCLK, WMNCLButtonDblClk)
    KELNOR_MESSAGE(WM_NCRBUTTONUP, WMNCRButtonUp)
    KELNOR_MESSAGE(WM_MOVE, WMMove)
    KELNOR_MESSAGE(WM_CLOSE, WMClose)
    KELNOR_MESSAGE(WM_ACTIVATE, WMActivate)
    KELNOR_MESSAGE(WM_MOUSEACTIVATE, WMMouseActivate)
    KELNOR_MESSAGE(CM_SHOWINGCHANGED, CMShowingChanged)
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged)
    KELNOR_MESSAGE(CM_DIALOGKEY, CMDialogKey))
  void WMGetMinMaxInfo(TMessage& m);
  void WMNCCalcSize(TMessage& m);
  void WMNCHitTest(TMessage& m);
  void WMNCPaint(TMessage& m);
  void WMNCActivate(TMessage& m);
  void WMPrint(TMessage& m);
  void WMNCLButtonDown(TMessage& m);
  void WMNCLButtonDblClk(TMessage& m);
  void WMNCRButtonUp(TMessage& m);
  void WMMove(TMessage& m);
  void WMClose(TMessage& m);
  void WMActivate(TMessage& m);
  void WMMouseActivate(TMessage& m);
  void CMShowingChanged(TMessage& m);
  void CMTextChanged(TMessage& m);
  void CMDialogKey(TMessage& m);

 private:
  friend class TTBCustomDockableWindow;
  bool closeDown_ = false;
  TTBCustomDockableWindow* hostedWindow_ = nullptr;
  TCustomForm* ownerForm_ = nullptr;
  bool showWanted_ = false;
};

// One row's size and full-size flag, as the drag sees a dock's rows.
struct TTBRowExtent {
  int Size = 0;
  bool FullSize = false;
};

class TTBCustomDockableWindow : public TCustomControl {
  KELNOR_CLASS(TTBCustomDockableWindow, TCustomControl)
 public:
  explicit TTBCustomDockableWindow(TComponent* owner = nullptr);
  ~TTBCustomDockableWindow() override;

  // ---- Properties ----
  bool ActivateParent() const { return activateParent_; }
  void SetActivateParent(bool v) { activateParent_ = v; }
  bool AutoResize() const { return autoResize_; }
  void SetAutoResize(bool v);
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle v);
  bool CloseButton() const { return closeButton_; }
  void SetCloseButton(bool v);
  bool CloseButtonWhenDocked() const { return closeButtonWhenDocked_; }
  void SetCloseButtonWhenDocked(bool v);
  TTBDock* CurrentDock() const { return currentDock_; }
  // A dock becomes the parent; null puts the window on its parent form.
  void SetCurrentDock(TTBDock* v);
  TTBDock* DefaultDock() const { return defaultDock_; }
  void SetDefaultDock(TTBDock* v);
  TTBDockableTo DockableTo() const { return dockableTo_; }
  void SetDockableTo(TTBDockableTo v) { dockableTo_ = v; }
  TTBDockMode DockMode() const { return dockMode_; }
  void SetDockMode(TTBDockMode v) { dockMode_ = v; }
  int DockPos() const { return dockPos_; }
  void SetDockPos(int v);
  int DockRow() const { return dockRow_; }
  void SetDockRow(int v);
  TTBDragHandleStyle DragHandleStyle() const { return dragHandleStyle_; }
  void SetDragHandleStyle(TTBDragHandleStyle v);
  TTBFloatingMode FloatingMode() const { return floatingMode_; }
  void SetFloatingMode(TTBFloatingMode v);
  bool FullSize() const { return fullSize_; }
  void SetFullSize(bool v);
  bool HideWhenInactive() const { return hideWhenInactive_; }
  void SetHideWhenInactive(bool v);
  TTBDock* LastDock() const { return lastDock_; }
  void SetLastDock(TTBDock* v);
  bool Resizable() const { return resizable_; }
  void SetResizable(bool v);
  bool ShowCaption() const { return showCaption_; }
  void SetShowCaption(bool v);
  bool SmoothDrag() const { return smoothDrag_; }
  void SetSmoothDrag(bool v) { smoothDrag_ = v; }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  bool UseLastDock() const { return useLastDock_; }
  void SetUseLastDock(bool v);
  unsigned SizingOptions() const { return sizingOptions_; }
  void SetSizingOptions(unsigned v) { sizingOptions_ = v; }
  // Further forms whose docks take this window during a drag.
  void AddExtraDockForm(TCustomForm* form);
  void RemoveExtraDockForm(TCustomForm* form);

  TNotifyEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnDockChanged;
  TTBDockChangingEvent OnDockChanging;
  TTBDockChangingEvent OnDockChangingHidden;
  TNotifyEvent OnMove;
  TNotifyEvent OnRecreated;
  TNotifyEvent OnRecreating;
  TNotifyEvent OnVisibleChanged;

  // ---- State ----
  bool Docked() const { return isDocked_; }
  bool Floating() const { return isFloating_; }
  int ArrangedRow() const { return arrangedRow_; }
  int ArrangedPos() const { return arrangedPos_; }
  int ShrunkLength() const { return shrunkLength_; }
  int RowThickness() const { return rowThickness_; }
  bool Dragging() const { return dragging_; }
  bool RowLocked() const { return rowLocked_; }
  bool ShrunkInRow() const { return shrunkInRow_; }
  bool CloseHot() const { return closeHot_; }
  bool ClosePressed() const { return closePressed_; }
  bool CaptionInactive() const { return captionInactive_; }
  POINT FloatingOrigin() const { return floatingOrigin_; }
  TTBFloatingWindowParent* FloatFrame() const { return floatFrame_; }

  // ---- Operations ----
  void Arrange();
  bool IsAutoResized() const { return autoResize_ || isDocked_ || isFloating_; }
  void ChangeSize(int clientWidth, int clientHeight);
  void BeginUpdate() { ++updateNesting_; }
  void EndUpdate();
  int NonClientWidth() { return GetDockedNCSize().x; }
  int NonClientHeight() { return GetDockedNCSize().y; }
  void RequestClose();
  void DoMove();
  // Drag-handle size of the docked frame, by style and close button.
  int DragHandleSize() const;
  static TTBDockKind GetDockKind(TTBDock* dock, bool floating);
  void SetBounds(int left, int top, int width, int height) override;
  void SetParent(TWinControl* parent) override;
  // A floating window is streamed as if it had no parent.
  bool HasParent() const override { return !isFloating_ && TCustomControl::HasParent(); }
  // The stream the window was read from was written by the running program
  // (not by the designer).
  bool SavedAtRunTime() const { return savedAtRunTime_; }
  void DefineProperties(TFiler* filer) override;
  // Left and Top always; Width and Height only where the window sizes
  // itself neither for a dock nor for a floating frame.
  void DeclareProperties(TPropTable& table) override;

  // ---- Dragging and floating ----
  bool CanDrag() const;
  void RunDragLoop(int x, int y);
  void ToggleDocked();
  void MakeFloating(bool value);
  void SetFloatingOrigin(POINT p);
  void KeepFrameOnScreen(bool onlyIfFullyOffscreen);
  bool ShouldBeVisible();
  void SyncWindowVisibility();
  void RefreshCaptionActivity();
  void SyncTopmost();
  void RunSizeLoop(TTBFloatSizeHandle handle);
  void GetFloatingFrameMargins(POINT& topLeft, POINT& bottomRight);
  void AddFrameMarginsToSize(POINT& size);
  void AddDockedFrameToSize(POINT& size, bool leftRight) const;
  void DrawMoveOutline(HDC dc, const RECT& newRect, bool oldOverDock, bool newOverDock, const RECT& oldRect);

  // ---- Virtual operations ----
  virtual POINT GetDockedNCSize();
  virtual void TestDragPoint(POINT p, bool& hit);
  virtual POINT CalcSizeForDock(bool canMoveControls, TTBDockKind currentKind, bool newFloating, TTBDock* newDock) = 0;
  virtual void DrawNCArea(bool drawToDC, HDC dc, HRGN clip);
  virtual POINT GetBaseSize() = 0;
  virtual RECT GetCloseButtonRect(bool leftRight);
  virtual void QueryMinimumExtent(int& minimumSize) {}
  virtual void GetFloatingSizeLimits(int& minClientWidth, int& minClientHeight, int& maxClientWidth,
                                     int& maxClientHeight) {}
  virtual TTBShrinkMode GetShrinkMode() { return tbsmNone; }
  virtual void SizeChangeNotice(int newWidth, int newHeight) {}
  virtual POINT GetFloatingBorderSize();
  virtual bool IsTransparentChild(TControl* control) { return false; }
  virtual void DoDockChangingHidden(bool newFloating, TTBDock* dockingTo);
  // The floating frame made for this window (the skinned toolbar makes its own).
  virtual TTBFloatingWindowParent* CreateFloatingWindowParent();
  virtual void AfterLoad() {}
  virtual void ResizeBegin(TTBFloatSizeHandle handle) {}
  virtual void ResizeEnd() {}
  virtual void ResizeTrack(RECT& r, const RECT& origRect) {}
  virtual void ResizeTrackAccept() {}
  // Position data of the window's own (the base keeps none).
  virtual void LoadSavedPosition(const TTBReadPositionData& data) {}
  virtual void StoreSavedPosition(const TTBWritePositionData& data) {}

  static void RecalcFrame(TWinControl* control);
  static void InvalidateWithFrame(TWinControl* control);
  // The press loop of a non-client button; true when the left button was
  // released over it.
  using TButtonStateProc = void (*)(TObject* window, bool pressed);
  static bool TrackButtonPress(HWND wnd, const RECT& buttonRect, TButtonStateProc stateProc, TObject* window);

 protected:
  void Loaded() override;
  void Notification(TComponent* c, TOperation op) override;
  void CreateParams(TCreateParams& params) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  // A new layout of the content forgets the length the dock shrank the
  // window to; the dock's next arrangement gives it again.
  void ForgetShrunkLength() { shrunkLength_ = 0; }
  void RestoreShrunkLength(int length) { shrunkLength_ = length; }
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_NCCALCSIZE, WMNCCalcSize)
    KELNOR_MESSAGE(WM_NCHITTEST, WMNCHitTest)
    KELNOR_MESSAGE(WM_NCPAINT, WMNCPaint)
    KELNOR_MESSAGE(WM_PRINT, WMPrint)
    KELNOR_MESSAGE(WM_SETCURSOR, WMSetCursor)
    KELNOR_MESSAGE(WM_NCLBUTTONDOWN, WMNCLButtonDown)
    KELNOR_MESSAGE(WM_NCLBUTTONDBLCLK, WMNCLButtonDblClk)
    KELNOR_MESSAGE(WM_NCRBUTTONUP, WMNCRButtonUp)
    KELNOR_MESSAGE(WM_NCMOUSEMOVE, WMNCMouseMove)
    KELNOR_MESSAGE(WM_NCMOUSELEAVE, WMNCMouseLeave)
    KELNOR_MESSAGE(WM_MOUSEMOVE, WMMouseMove)
    KELNOR_MESSAGE(WM_MOVE, WMMove)
    KELNOR_MESSAGE(WM_CONTEXTMENU, WMContextMenu)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(CM_SHOWINGCHANGED, CMShowingChanged)
    KELNOR_MESSAGE(CM_VISIBLECHANGED, CMVisibleChanged)
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged)
    KELNOR_MESSAGE(CM_COLORCHANGED, CMColorChanged))
  void WMNCCalcSize(TMessage& m);
  void WMNCHitTest(TMessage& m);
  void WMNCPaint(TMessage& m);
  void WMPrint(TMessage& m);
  void WMSetCursor(TMessage& m);
  void WMNCLButtonDown(TMessage& m);
  void WMNCLButtonDblClk(TMessage& m);
  void WMNCRButtonUp(TMessage& m);
  void WMNCMouseMove(TMessage& m);
  void WMNCMouseLeave(TMessage& m);
  void WMMouseMove(TMessage& m);
  void WMMove(TMessage& m);
  void RepaintOverBackground();
  void WMContextMenu(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void CMShowingChanged(TMessage& m);
  void CMVisibleChanged(TMessage& m);
  void CMTextChanged(TMessage& m);
  void CMColorChanged(TMessage& m);

 private:
  friend class TTBDock;
  friend class TDockArrangement;
  friend class TTBFloatingWindowParent;
  friend class TTBDragSession;
  friend class TTBSizeSession;
  void SetCloseHot(bool v);
  void RefreshFloatingRegistration();
  void ReadjustDockSet(TTBDock* newDock, bool newFloating);
  static void ClosePressedProc(TObject* window, bool pressed);
  // The dock's background under this window, in the dock's own pattern.
  bool UsesDockBackground();
  void DrawDockBackground(HDC dc, POINT windowToClient);

  // Arrangement results.
  int arrangedPos_ = 0;
  int arrangedRow_ = -1;
  bool isDocked_ = false;
  int shrunkLength_ = 0;
  bool isFloating_ = false;
  int rowThickness_ = 0;
  bool wantsOwnRow_ = false;
  int arrangeGuard_ = 0;
  int updateNesting_ = 0;
  int moveEventLock_ = 0;
  int hiddenCount_ = 0;
  bool arrangePending_ = false;
  bool captionInactive_ = false;
  POINT floatingOrigin_{0, 0};
  bool savedAtRunTime_ = false;
  std::vector<TCustomForm*>* extraDockForms_ = nullptr;
  bool dragging_ = false;
  bool rowLocked_ = false;
  bool shrunkInRow_ = false;
  bool deferCommit_ = false;
  bool closePressed_ = false;
  bool closeHot_ = false;
  TTBFloatingWindowParent* floatFrame_ = nullptr;
  unsigned sizingOptions_ = soCornerHandles | soClipCursor;

  // Properties.
  bool activateParent_ = true;
  bool autoResize_ = true;
  TFormBorderStyle borderStyle_ = bsSingle;
  bool closeButton_ = true;
  bool closeButtonWhenDocked_ = false;
  TTBDock* currentDock_ = nullptr;
  TTBDock* defaultDock_ = nullptr;
  TTBDockableTo dockableTo_ = kDockableToAll;
  TTBDockMode dockMode_ = dmCanFloat;
  int dockPos_ = -1;
  int dockRow_ = 0;
  TTBDragHandleStyle dragHandleStyle_ = dhSingle;
  TTBFloatingMode floatingMode_ = fmOnTopOfParentForm;
  bool fullSize_ = false;
  bool hideWhenInactive_ = true;
  TTBDock* lastDock_ = nullptr;
  bool resizable_ = true;
  bool showCaption_ = true;
  bool smoothDrag_ = true;
  bool stretch_ = false;
  bool useLastDock_ = true;
};

// One drag of a dockable window: the candidate places, where the window
// would go for a cursor position, and the move itself. RunDragLoop feeds
// it the messages of its capture loop.
class TTBDragSession {
 public:
  // The grab point x, y is in the window's client coordinates.
  TTBDragSession(TTBCustomDockableWindow* window, int x, int y, bool outline);
  ~TTBDragSession();
  TTBDragSession(const TTBDragSession&) = delete;
  TTBDragSession& operator=(const TTBDragSession&) = delete;
  // The first step at the cursor position where the drag starts.
  void Start(POINT cursor);
  // One message of the loop, read wide or narrow; false when the drag ends.
  bool HandleMessage(const MSG& msg, bool wide = false);
  // Ends the drag (committing when accepted and the loop ended normally).
  void Finish(bool normalEnd);
  void TrackMove(POINT p);
  // True once a dock's handler freed the dragged window: the drag is over
  // and nothing of the window is read again.
  bool WindowFreed() const { return windowFreed_; }

  RECT MoveRect() const { return moveRect_; }
  TTBDock* HoverDock() const { return hoverDock_; }
  bool Accepted() const { return accept_; }
  // The cursor the last step asked for (a system cursor id), 0 for the saved one.
  LPCSTR CursorId() const { return cursorId_; }
  POINT GrabPoint() const { return grabPoint_; }
  POINT GrabExtent() const { return grabExtent_; }
  const std::vector<TTBDock*>& Docks() const { return docks_; }

 private:
  struct TDockedSize {
    TTBDock* Dock = nullptr;
    RECT BoundsRect{};
    POINT Size{0, 0};
    std::vector<TTBRowExtent> RowExtents;
  };
  void BuildDockList();
  void CollectDocks(TWinControl* control);
  bool DockAccepts(TTBDock* dock) const;
  const TDockedSize* SizeFor(TTBDock* dock) const;
  RECT CalcMoveRect(TTBDock* dock, POINT p) const;
  void ApplyMovePosition();
  void SetDragCursor(LPCSTR id);

  TTBCustomDockableWindow* w_;
  TTBDock* startDock_ = nullptr;
  int startRow_ = 0, startPos_ = 0;
  bool startLeftRight_ = false;
  bool watchShrunk_ = false;
  POINT grabPoint_{0, 0}, grabExtent_{1, 1};
  bool preventDocking_ = false, preventFloating_ = false;
  std::vector<TTBDock*> docks_;
  std::vector<TDockedSize> sizes_;
  bool outline_ = false;
  HDC outlineDC_ = nullptr;
  HCURSOR savedCursor_ = nullptr;
  LPCSTR cursorId_ = nullptr;
  RECT moveRect_{};
  TTBDock* hoverDock_ = nullptr;
  POINT startCursor_{0, 0}, lastCursor_{0, 0};
  bool dockingEnabled_ = false;
  bool accept_ = false;
  bool finished_ = false;
  bool windowFreed_ = false;
};

// One floating resize of a dockable window by an edge or corner of its frame.
class TTBSizeSession {
 public:
  TTBSizeSession(TTBCustomDockableWindow* window, TTBFloatSizeHandle handle, bool outline);
  ~TTBSizeSession();
  TTBSizeSession(const TTBSizeSession&) = delete;
  TTBSizeSession& operator=(const TTBSizeSession&) = delete;
  void Start(POINT cursor);
  bool HandleMessage(const MSG& msg, bool wide = false);
  void Finish();
  void TrackSize(POINT p);
  RECT NewRect() const { return newRect_; }

 private:
  void ApplySize();
  TTBCustomDockableWindow* w_;
  TTBFloatSizeHandle handle_;
  bool outline_;
  HDC outlineDC_ = nullptr;
  bool accept_ = false;
  bool finished_ = false;
  int minW_ = 0, minH_ = 0, maxW_ = 0, maxH_ = 0;
  bool horizontal_ = false, fromLeft_ = false, vertical_ = false, fromTop_ = false;
  RECT origRect_{}, newRect_{};
  POINT startCursor_{0, 0}, lastCursor_{0, 0};
};

// ---- Geometry of docking and floating (pure, shared with the tests) ----

// Whether point p over a dock whose client rectangle (screen) is dockRect
// lies in its docking zone for a window grabbed at grabPoint of an outer
// size grabExtent + 1; moveRect is where the window would go.
bool IsInDockZone(const RECT& dockRect, bool leftRightDock, POINT p, POINT grabPoint, POINT grabExtent,
                  const RECT& moveRect);
// The row a window whose middle lies at p (across the rows) goes to;
// insertRow is set when it makes a new row before the one returned.
int FindDockRow(const std::vector<TTBRowExtent>& rows, int p, bool windowFullSize, bool& insertRow);
// The rectangle of size whose grab point stays under p.
RECT CalcMoveRectFor(POINT size, POINT p, POINT grabPoint, POINT grabExtent);
// A floating frame rectangle kept on the work area during a drag: at
// least part of it, and the lowest 4 pixels of its top band.
RECT KeepDraggedFrameOnWork(RECT r, const RECT& work, POINT border, int topMarginY);
// A frame rectangle moved into the work area (top-left corner wins).
RECT KeepRectOnWork(RECT r, const RECT& work, bool onlyIfFullyOffscreen);

// The outermost form of a control; for a floating frame, the form its
// window belongs to.
TCustomForm* FindOwningForm(TControl* control);
TCustomForm* OwningFormOrRaise(TControl* window);
TCustomForm* MainFormForMDIChild(TCustomForm* form);
HWND FindActivatableWindow(HWND exclude);
bool IsSameOrAncestorWindow(HWND ancestor, HWND wnd);

}  // namespace kelnor
