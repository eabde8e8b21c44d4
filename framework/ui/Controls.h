// Controls: the windowless TControl, the windowed TWinControl and the two
// painted kinds (TGraphicControl without a window, TCustomControl with
// one). One static window procedure finds the object of a window through
// a window property and hands every message to the object's WindowProc.
#pragma once

#include <vector>

#include "framework/base/Component.h"
#include "framework/base/SysUtils.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/Messages.h"

namespace kelnor {

class TWinControl;
class TCustomForm;
class TPopupMenu;
class TBasicAction;
class TActionLink;
class TControlActionLink;
class TControl;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
// The direction of a scroll bar, shared by every kind of bar.
enum TScrollBarKind { sbHorizontal, sbVertical };

// Anchors: a set of sides kept at their distance from the parent's sides.
enum : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

// Shift state of keys and mouse buttons.
enum : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = unsigned;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Reading order of a control: right to left (text and alignment mirrored),
// right to left without mirroring the alignment, or only the reading.
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
// Whether Windows supports right-to-left reading (through the seam).
bool SysLocaleMiddleEast();

// Cursor numbers: the standard ones are negative, 0 is the default;
// programs register their own positive numbers in Screen->Cursors.
using TCursor = short;
enum : TCursor {
  crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSize = -22,
  crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10,
  crHourGlass = -11, crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15,
  crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20,
  crHandPoint = -21, crSizeAll = -22,
};

// ControlStyle flags.
enum : unsigned {
  csAcceptsControls = 0x1, csCaptureMouse = 0x2, csDesignInteractive = 0x4, csClickEvents = 0x8,
  csFramed = 0x10, csSetCaption = 0x20, csOpaque = 0x40, csDoubleClicks = 0x80,
  csFixedWidth = 0x100, csFixedHeight = 0x200, csNoDesignVisible = 0x400, csReplicatable = 0x800,
  csNoStdEvents = 0x1000, csDisplayDragImage = 0x2000, csReflector = 0x4000, csActionClient = 0x8000,
  csMenuEvents = 0x10000, csParentBackground = 0x20000,
};
// ControlState flags.
enum : unsigned {
  csLButtonDown = 0x1, csClicked = 0x2, csPalette = 0x4, csReadingState = 0x8,
  csAlignmentNeeded = 0x10, csFocusing = 0x20, csCreating = 0x40, csPaintCopy = 0x80,
  csCustomPaint = 0x100, csDestroyingHandle = 0x200, csDocking = 0x400,
};

class TCustomImageList;

// Dragging: how a press starts it, what it does, and where the pointer is
// relative to a target.
enum TDragMode { dmManual, dmAutomatic };
enum TDragKind { dkDrag, dkDock };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// What is being dragged. The framework asks it for the cursor and the
// picture that follow the pointer and tells it when the drag is over.
class TDragObject : public TObject {
  KELNOR_CLASS(TDragObject, TObject)
 public:
  // crDrag over a target that accepts, crNoDrop elsewhere.
  virtual TCursor GetDragCursor(bool accepted, int x, int y);
  // The pictures shown at the pointer while dragging, or null for none.
  virtual TCustomImageList* GetDragImages() { return nullptr; }
  // The drag ended: dropped on target (accepted) or cancelled (target null).
  virtual void Finished(TObject* target, int x, int y, bool accepted) {}
  // Whether the framework frees the object when the drag is over.
  virtual bool AutoFree() const { return false; }
  // The control under the pointer and the pointer in its client coordinates.
  TControl* DragTarget() const { return dragTarget_; }
  POINT DragPos() const { return dragPos_; }
  bool Dropped() const { return dropped_; }
  bool Cancelling() const { return cancelling_; }

 private:
  friend class TDragManager;
  TControl* dragTarget_ = nullptr;
  POINT dragPos_{};
  bool dropped_ = false;
  bool cancelling_ = false;
};

// A drag object the framework frees when the drag is over.
class TDragObjectEx : public TDragObject {
  KELNOR_CLASS(TDragObjectEx, TDragObject)
 public:
  bool AutoFree() const override { return true; }
};

// A control being dragged: targets see the control itself as the source,
// and the control hears the end of the drag (OnEndDrag).
class TBaseDragControlObject : public TDragObject {
  KELNOR_CLASS(TBaseDragControlObject, TDragObject)
 public:
  explicit TBaseDragControlObject(TControl* control) : control_(control) {}
  TControl* Control() const { return control_; }
  void Finished(TObject* target, int x, int y, bool accepted) override;

 private:
  TControl* control_;
};

class TDragControlObject : public TBaseDragControlObject {
  KELNOR_CLASS(TDragControlObject, TBaseDragControlObject)
 public:
  using TBaseDragControlObject::TBaseDragControlObject;
  // The control's DragCursor where accepted.
  TCursor GetDragCursor(bool accepted, int x, int y) override;
  TCustomImageList* GetDragImages() override;
};

class TDragControlObjectEx : public TDragControlObject {
  KELNOR_CLASS(TDragControlObjectEx, TDragControlObject)
 public:
  using TDragControlObject::TDragControlObject;
  bool AutoFree() const override { return true; }
};

using TStartDragEvent = TEvent<void(TObject* Sender, TDragObject*& DragObject)>;
using TDragOverEvent =
    TEvent<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = TEvent<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TEndDragEvent = TEvent<void(TObject* Sender, TObject* Target, int X, int Y)>;

// The drag in progress, if any; null otherwise.
TDragObject* DragObjectInProgress();
// Whether a drag has passed its threshold and is showing targets.
bool DragActive();
// Ends the drag in progress: dropped where the pointer is, or cancelled.
void CancelDrag();

using TWndMethod = TEvent<void(TMessage&)>;
using TMouseEvent = TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = TEvent<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = TEvent<void(TObject* Sender, char& Key)>;
using TMouseWheelEvent = TEvent<void(TObject* Sender, TShiftState Shift, int WheelDelta, POINT MousePos, bool& Handled)>;
using TContextPopupEvent = TEvent<void(TObject* Sender, POINT MousePos, bool& Handled)>;

// Hint information handed with CM_HINTSHOW (LParam points to it).
struct THintInfo {
  TControl* HintControl = nullptr;
  TClass HintWindowClass = nullptr;  // class of the hint window; null: the application's
  POINT HintPos{};                  // screen position of the hint
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  RECT CursorRect{};                // client coordinates of HintControl
  POINT CursorPos{};
  int ReshowTimeout = 0;
  int HideTimeout = 0;
  AnsiString HintStr;
  void* HintData = nullptr;
  // The hint as wide text, for a control that has it beside HintStr (its
  // narrowed form): a hint window shows it (see TApplication::WideHintOf).
  WideString HintWideStr;
};

// Size limits of a control; 0 means no limit.
class TSizeConstraints : public TPersistent {
  KELNOR_CLASS(TSizeConstraints, TPersistent)
 public:
  explicit TSizeConstraints(TControl* control) : control_(control) {}
  int MinWidth() const { return minW_; }
  int MaxWidth() const { return maxW_; }
  int MinHeight() const { return minH_; }
  int MaxHeight() const { return maxH_; }
  void SetMinWidth(int v);
  void SetMaxWidth(int v);
  void SetMinHeight(int v);
  void SetMaxHeight(int v);
  void Assign(TPersistent* source) override;
  // Clamps a proposed size.
  void Apply(int& width, int& height) const;
  TNotifyEvent OnChange;

 private:
  void Changed();
  TControl* control_;
  int minW_ = 0, maxW_ = 0, minH_ = 0, maxH_ = 0;
};

// The canvas of a control: takes a device context of the control's window
// (or of its parent's, for a windowless control) when first drawn on.
class TControlCanvas : public TCanvas {
  KELNOR_CLASS(TControlCanvas, TCanvas)
 public:
  TControlCanvas() = default;
  ~TControlCanvas() override;
  TControl* Control() const { return control_; }
  void SetControl(TControl* c);
  // Gives back a device context this canvas took.
  void FreeHandle();
  // Frees the device contexts of every control canvas (the application
  // does this when idle).
  static void FreeDeviceContexts();

 protected:
  void CreateHandle() override;

 private:
  TControl* control_ = nullptr;
  HDC dc_ = nullptr;
  HWND dcWnd_ = nullptr;
};

// Makes a control canvas draw on a device context for a block (the DC of a
// paint or owner-draw message), with the control's font and, when given,
// its brush colour, and gives the DC back afterwards, on every path.
class TCanvasOnDC {
 public:
  TCanvasOnDC(TControlCanvas* canvas, HDC dc, TFont* font);
  TCanvasOnDC(TControlCanvas* canvas, HDC dc, TFont* font, TColor brushColor);
  ~TCanvasOnDC();
  TCanvasOnDC(const TCanvasOnDC&) = delete;
  TCanvasOnDC& operator=(const TCanvasOnDC&) = delete;
  // The canvas went with its control (a handler freed it): nothing is given back.
  void Forget() { canvas_ = nullptr; }

 private:
  void Take(HDC dc, TFont* font, const TColor* brushColor);
  TControlCanvas* canvas_;
};

class TControl : public TComponent {
  KELNOR_CLASS(TControl, TComponent)
 public:
  explicit TControl(TComponent* owner = nullptr);
  ~TControl() override;

  // ---- Geometry ----
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }
  void SetBoundsRect(const RECT& r) { SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); }
  virtual RECT ClientRect();
  int ClientWidth() { RECT r = ClientRect(); return r.right - r.left; }
  int ClientHeight() { RECT r = ClientRect(); return r.bottom - r.top; }
  void SetClientWidth(int v) { SetClientSize(v, ClientHeight()); }
  void SetClientHeight(int v) { SetClientSize(ClientWidth(), v); }
  virtual void SetClientSize(int width, int height);
  // Screen position of the client area's top left corner.
  virtual POINT ClientOrigin();
  POINT ClientToScreen(POINT p);
  POINT ScreenToClient(POINT p);

  TAlign Align() const { return align_; }
  void SetAlign(TAlign v);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors v);
  TSizeConstraints* Constraints() const { return constraints_; }
  bool AutoSize() const { return autoSize_; }
  virtual void SetAutoSize(bool v);

  // ---- Visibility and state ----
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible and every parent up to a shown top-level window visible.
  virtual bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool v);

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  virtual bool HasParent() const { return parent_ != nullptr; }

  TFont* Font() const { return font_; }
  void SetFont(TFont* f) { font_->Assign(f); }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool v);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool v);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);

  // ---- Reading order ----
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode v);
  // Takes the parent's BiDiMode (and follows its changes) while set.
  bool ParentBiDiMode() const { return parentBiDiMode_; }
  void SetParentBiDiMode(bool v);
  // What the mode means on this system: text read right to left, the
  // alignment mirrored, the scroll bar on the left.
  bool UseRightToLeftReading() const;
  bool UseRightToLeftAlignment() const;
  bool UseRightToLeftScrollBar() const;
  bool IsRightToLeft() const;
  // DrawText flags with left and right swapped for a mirrored alignment
  // (centre stays) and DT_RTLREADING added for right-to-left reading.
  UINT DrawTextBiDiModeFlags(UINT flags) const;
  UINT DrawTextBiDiModeFlagsReadingOnly() const;

  // The hint; its wide form is kept beside it and stands as long as the
  // ANSI hint still equals its narrowed form.
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& h) { hint_ = h; }
  WideString WideHint() const;
  void SetHint(const WideString& h);
  // ShowHint as it applies (own value, or the parent's with ParentShowHint).
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool v);
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool v);
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* m);
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int v) { helpContext_ = v; }

  unsigned ControlStyle() const { return controlStyle_; }
  void SetControlStyle(unsigned s) { controlStyle_ = s; }
  unsigned ControlState() const { return controlState_; }
  void SetControlState(unsigned s) { controlState_ = s; }

  // Caption and Text are the same text (the window text for windows). The
  // text is wide; a control keeps it through GetText and SetTextValue, which
  // wide and skinned controls override. The ANSI accessors read and write its
  // narrowed form (system ANSI code page), so one call serves every control.
  WideString WideCaption() { return GetText(); }
  AnsiString Caption() { return WideToAnsi(GetText()); }
  void SetCaption(const WideString& s) { SetText(s); }
  void SetCaption(const AnsiString& s) { SetText(s); }
  WideString WideText() { return GetText(); }
  AnsiString Text() { return WideToAnsi(GetText()); }
  // Writing a different text fires CM_TEXTCHANGED.
  void SetText(const WideString& s);
  // Writing the narrowed form of the current text keeps the wide text.
  void SetText(const AnsiString& s);

  // ---- Messages ----
  // Sends a message through WindowProc and returns its result.
  LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  // The message entry of the control: WndProc unless replaced. A replacer
  // saves the old value and calls it for what it does not handle.
  const TWndMethod& WindowProc() const { return windowProc_; }
  void SetWindowProc(const TWndMethod& m) { windowProc_ = m; }
  virtual void WndProc(TMessage& msg);
  void DefaultHandler(TMessage& msg) override;

  // ---- Painting ----
  virtual void Invalidate();
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  // ---- Actions ----
  TBasicAction* Action() const;
  void SetAction(TBasicAction* action);
  TControlActionLink* ActionLink() const { return actionLink_; }
  // Brings the control up to date with its action (idle time).
  virtual void InitiateAction();

  // ---- Dragging ----
  TDragMode DragMode() const { return dragMode_; }
  void SetDragMode(TDragMode v) { dragMode_ = v; }
  TDragKind DragKind() const { return dragKind_; }
  void SetDragKind(TDragKind v) { dragKind_ = v; }
  TCursor DragCursor() const { return dragCursor_; }
  void SetDragCursor(TCursor v) { dragCursor_ = v; }
  // Starts dragging this control: at once, or once the pointer has moved
  // threshold pixels with the button held (-1: the framework's threshold).
  void BeginDrag(bool immediate, int threshold = -1);
  // Ends this control's drag: dropped on the target under the pointer, or cancelled.
  void EndDrag(bool drop);
  bool Dragging() const;
  // The pictures a drag of this control shows at the pointer (none by default).
  virtual TCustomImageList* GetDragImages() { return nullptr; }
  // Called by the framework during a drag: source is the dragged control
  // (or the drag object), x and y are client coordinates of this control.
  virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
  virtual void DragDrop(TObject* source, int x, int y);
  virtual void DoStartDrag(TDragObject*& dragObject);
  virtual void DoEndDrag(TObject* target, int x, int y);
  TStartDragEvent OnStartDrag;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;

  bool MouseCapture() const;
  void SetMouseCapture(bool v);
  // Tells the active control of every form this control lies on that
  // sender takes over (a press elsewhere closes an open list or popup).
  void SendCancelMode(TControl* sender);
  virtual void Click();
  virtual void DblClick();
  bool IsControlActive() const;

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnResize;
  TContextPopupEvent OnContextPopup;

 protected:
  // The one text of the control: read, and stored without notification.
  virtual WideString GetText();
  virtual void SetTextValue(const WideString& s);
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void Resize();
  virtual bool CanAutoSize(int& newWidth, int& newHeight) { return false; }
  virtual void AdjustSize();
  virtual void RequestAlign();
  virtual void VisibleChanging() {}
  virtual void ActionChange(TObject* sender, bool checkDefaults);
  virtual TControlActionLink* CreateActionLink();
  virtual void DoContextPopup(POINT mousePos, bool& handled);
  void Notification(TComponent* c, TOperation op) override;
  void Loaded() override;
  // An automatic drag lets the press do its own work first and starts once
  // the pointer moves (true for lists), or starts at the press (false).
  virtual bool DragsAfterPress() const { return false; }
  // A control whose parts carry hints of their own (the items of a toolbar)
  // answers CM_HINTSHOW with them even when its own Hint is empty, so the
  // application starts a hint for it all the same.
  virtual bool SuppliesHints() const { return false; }
  // Called on the real size change, before Resize.
  virtual void BoundsChanged() {}
  void DoActionChange(TObject* sender);
  void UpdateAnchorRules();
  void FontChanged(TObject* sender);
  void ConstraintsChanged(TObject* sender);
  // Windowless controls: the rectangle in the parent's client area.
  virtual void InvalidateControl(bool isVisible, bool isOpaque);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_LBUTTONDOWN, WMLButtonDown)
    KELNOR_MESSAGE(WM_LBUTTONDBLCLK, WMLButtonDblClk)
    KELNOR_MESSAGE(WM_LBUTTONUP, WMLButtonUp)
    KELNOR_MESSAGE(WM_RBUTTONDOWN, WMRButtonDown)
    KELNOR_MESSAGE(WM_RBUTTONUP, WMRButtonUp)
    KELNOR_MESSAGE(WM_MBUTTONDOWN, WMMButtonDown)
    KELNOR_MESSAGE(WM_MBUTTONUP, WMMButtonUp)
    KELNOR_MESSAGE(WM_MOUSEMOVE, WMMouseMove)
    KELNOR_MESSAGE(WM_CONTEXTMENU, WMContextMenu)
    KELNOR_MESSAGE(WM_CANCELMODE, WMCancelMode)
    KELNOR_MESSAGE(CM_ENABLEDCHANGED, CMEnabledChanged)
    KELNOR_MESSAGE(CM_VISIBLECHANGED, CMVisibleChanged)
    KELNOR_MESSAGE(CM_FONTCHANGED, CMFontChanged)
    KELNOR_MESSAGE(CM_COLORCHANGED, CMColorChanged)
    KELNOR_MESSAGE(CM_PARENTFONTCHANGED, CMParentFontChanged)
    KELNOR_MESSAGE(CM_PARENTCOLORCHANGED, CMParentColorChanged)
    KELNOR_MESSAGE(CM_PARENTSHOWHINTCHANGED, CMParentShowHintChanged)
    KELNOR_MESSAGE(CM_PARENTBIDIMODECHANGED, CMParentBiDiModeChanged)
    KELNOR_MESSAGE(CM_BIDIMODECHANGED, CMBiDiModeChanged)
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(CM_HITTEST, CMHitTest))
  void WMLButtonDown(TMessage& m);
  void WMLButtonDblClk(TMessage& m);
  void WMLButtonUp(TMessage& m);
  void WMRButtonDown(TMessage& m);
  void WMRButtonUp(TMessage& m);
  void WMMButtonDown(TMessage& m);
  void WMMButtonUp(TMessage& m);
  void WMMouseMove(TMessage& m);
  void WMContextMenu(TMessage& m);
  void CMEnabledChanged(TMessage& m);
  void CMVisibleChanged(TMessage& m);
  void CMFontChanged(TMessage& m);
  void CMColorChanged(TMessage& m);
  void CMParentFontChanged(TMessage& m);
  void CMParentColorChanged(TMessage& m);
  void CMParentShowHintChanged(TMessage& m);
  void CMParentBiDiModeChanged(TMessage& m);
  void CMBiDiModeChanged(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void CMHitTest(TMessage& m);
  void CMTextChanged(TMessage& m) {}
  void WMCancelMode(TMessage& m);

 protected:
  friend class TWinControl;
  friend class TControlActionLink;
  friend class TApplication;

  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  WideString text_;
  bool visible_ = true;
  bool enabled_ = true;
  bool autoSize_ = false;
  TAlign align_ = alNone;
  TAnchors anchors_ = akLeft | akTop;
  TSizeConstraints* constraints_ = nullptr;
  TFont* font_ = nullptr;
  TColor color_ = clWindow;
  bool parentFont_ = true;
  bool parentColor_ = true;
  TCursor cursor_ = crDefault;
  AnsiString hint_;
  WideString wideHint_;
  bool showHint_ = false;
  bool parentShowHint_ = true;
  TPopupMenu* popupMenu_ = nullptr;
  int helpContext_ = 0;
  unsigned controlStyle_ = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  unsigned controlState_ = 0;
  TWndMethod windowProc_;
  TControlActionLink* actionLink_ = nullptr;
  TBiDiMode biDiMode_ = bdLeftToRight;
  bool parentBiDiMode_ = true;
  TDragMode dragMode_ = dmManual;
  TDragKind dragKind_ = dkDrag;
  TCursor dragCursor_ = crDrag;
  // Anchor rules: bounds and the parent's client size when last placed by hand.
  RECT anchorOrigin_{};
  SIZE anchorParentSize_{};
  bool anchorValid_ = false;
  bool inAnchorMove_ = false;
};

// Creation parameters of a window (see TWinControl::CreateParams).
struct TCreateParams {
  AnsiString Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  WNDCLASSA WindowClass{};
  // The class the window is created with. Registered from WindowClass when
  // unknown; a system class ("EDIT") is used as it is and subclassed.
  AnsiString WinClassName;
};

// Raises the error of a window of the class that CreateWindowEx did not
// make: the system's code, or, where the window's first messages refused it
// and the system gives none, an error that says so (call SetLastError(0)
// before CreateWindowEx, as the look-ups before it leave a code behind).
[[noreturn]] void RaiseWindowNotCreated(const AnsiString& className);

// Ties a window made by a procedure of another module (its first message)
// to its control, as the framework's own windows are tied: the window's
// messages then find the control.
void AttachWindowObject(HWND wnd, TWinControl* c);

class TWinControl : public TControl {
  KELNOR_CLASS(TWinControl, TControl)
 public:
  explicit TWinControl(TComponent* owner = nullptr);
  ~TWinControl() override;

  // The window, made when first asked for.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded();
  // Parent window for a control without a Parent (for example a form
  // placed in a foreign window).
  HWND ParentWindow() const { return parentWindow_; }
  void SetParentWindow(HWND w);
  // Destroys and re-creates the window, keeping text, bounds and children.
  void RecreateWnd();

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int i) const { return controls_.at(i); }
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);
  bool ContainsControl(TControl* c) const;
  // The child under a client point (windowless ones, and windows too when asked).
  TControl* ControlAtPos(POINT p, bool allowDisabled, bool allowWinControls = false);
  void Broadcast(TMessage& msg);
  void NotifyControls(UINT msg);

  void SetBounds(int left, int top, int width, int height) override;
  RECT ClientRect() override;
  POINT ClientOrigin() override;
  bool Showing() const override;
  void SetParent(TWinControl* parent) override;

  void Realign();
  void DisableAlign() { ++alignLevel_; }
  void EnableAlign();
  bool AlignDisabled() const { return alignLevel_ > 0; }

  // ---- Focus ----
  bool Focused() const;
  virtual bool CanFocus();
  virtual void SetFocus();
  int TabOrder() const;
  void SetTabOrder(int v);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool v);
  // The windowed controls in tab order, depth first; a container that hides
  // some of its children from the keyboard leaves them out.
  virtual void GetTabOrderList(std::vector<TWinControl*>& list);
  TWinControl* FindNextControl(TWinControl* cur, bool goForward, bool checkTabStop, bool checkParent);
  void SelectNext(TWinControl* cur, bool goForward, bool checkTabStop);

  void Invalidate() override;
  void Update() override;
  void Repaint() override;
  // Paints the window and its children into a device context.
  void PaintTo(HDC dc, int x, int y);
  TBrush* Brush() const { return brush_; }
  bool DoubleBuffered() const { return doubleBuffered_; }
  void SetDoubleBuffered(bool v) { doubleBuffered_ = v; }

  void WndProc(TMessage& msg) override;
  // Calls the window procedure the window had before the object took it.
  void DefaultHandler(TMessage& msg) override;

  // The object of a window made by this library, or null.
  static TWinControl* FindControl(HWND wnd);

  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TMouseWheelEvent OnMouseWheel;

 protected:
  virtual void CreateParams(TCreateParams& params);
  // Bases the window on a system class ("EDIT", "BUTTON", WC_LISTVIEW ...).
  void CreateSubClass(TCreateParams& params, const char* className);
  virtual void CreateHandle();
  virtual void DestroyHandle();
  virtual void CreateWnd();
  virtual void DestroyWnd();
  virtual void CreateWindowHandle(const TCreateParams& params);
  // The window of a control with unicodeWindow_ set, and what follows the
  // creation of either kind.
  void CreateUnicodeWnd(const TCreateParams& params);
  void WindowCreated(const TCreateParams& params);
  virtual void DestroyWindowHandle();
  virtual void AlignControls(TControl* control, RECT& rect);
  virtual void AdjustClientRect(RECT& rect) {}
  bool CanAutoSize(int& newWidth, int& newHeight) override;
  virtual void PaintWindow(HDC dc);
  void PaintHandler(HDC dc);
  void PaintControls(HDC dc, TControl* first);
  // With a window, its text; an ANSI window shows the narrowed text, and the
  // wide text stands while the window still shows that.
  void SetTextValue(const WideString& s) override;
  WideString GetText() override;
  virtual void KeyDown(WORD& key, TShiftState shift);
  virtual void KeyUp(WORD& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual bool DoKeyDown(TMessage& m);
  virtual bool DoKeyUp(TMessage& m);
  virtual bool DoKeyPress(TMessage& m);
  virtual bool DoMouseWheel(TShiftState shift, int delta, POINT pos);
  virtual void DoEnter();
  virtual void DoExit();
  virtual bool IsMenuKey(TMessage& m);
  void InvalidateControl(bool isVisible, bool isOpaque) override;
  void UpdateShowing();
  void UpdateFont();
  HBRUSH ColorBrush();
  void ApplyZOrder();

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_PAINT, WMPaint)
    KELNOR_MESSAGE(WM_PRINTCLIENT, WMPrintClient)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_WINDOWPOSCHANGED, WMWindowPosChanged)
    KELNOR_MESSAGE(WM_SETFOCUS, WMSetFocus)
    KELNOR_MESSAGE(WM_KILLFOCUS, WMKillFocus)
    KELNOR_MESSAGE(WM_KEYDOWN, WMKeyDown)
    KELNOR_MESSAGE(WM_SYSKEYDOWN, WMSysKeyDown)
    KELNOR_MESSAGE(WM_SYSCOMMAND, WMSysCommand)
    KELNOR_MESSAGE(WM_KEYUP, WMKeyUp)
    KELNOR_MESSAGE(WM_SYSKEYUP, WMKeyUp)
    KELNOR_MESSAGE(WM_CHAR, WMChar)
    KELNOR_MESSAGE(WM_SETCURSOR, WMSetCursor)
    KELNOR_MESSAGE(WM_MOUSEWHEEL, WMMouseWheel)
    KELNOR_MESSAGE(WM_COMMAND, WMCommand)
    KELNOR_MESSAGE(WM_NOTIFY, WMNotify)
    KELNOR_MESSAGE(WM_DRAWITEM, WMReflect)
    KELNOR_MESSAGE(WM_DELETEITEM, WMReflect)
    KELNOR_MESSAGE(WM_COMPAREITEM, WMReflect)
    KELNOR_MESSAGE(WM_HSCROLL, WMReflect)
    KELNOR_MESSAGE(WM_VSCROLL, WMReflect)
    KELNOR_MESSAGE(WM_CTLCOLORMSGBOX, WMReflect)
    KELNOR_MESSAGE(WM_CTLCOLOREDIT, WMReflect)
    KELNOR_MESSAGE(WM_CTLCOLORLISTBOX, WMReflect)
    KELNOR_MESSAGE(WM_CTLCOLORBTN, WMReflect)
    KELNOR_MESSAGE(WM_CTLCOLORDLG, WMReflect)
    KELNOR_MESSAGE(WM_CTLCOLORSCROLLBAR, WMReflect)
    KELNOR_MESSAGE(WM_CTLCOLORSTATIC, WMReflect)
    KELNOR_MESSAGE(WM_CHARTOITEM, WMReflect)
    KELNOR_MESSAGE(WM_VKEYTOITEM, WMReflect)
    KELNOR_MESSAGE(WM_MEASUREITEM, WMMeasureItem)
    KELNOR_MESSAGE(CN_KEYDOWN, CNKeyDown)
    KELNOR_MESSAGE(CN_SYSKEYDOWN, CNKeyDown)
    KELNOR_MESSAGE(CN_CHAR, CNChar)
    KELNOR_MESSAGE(CN_SYSCHAR, CNChar)
    KELNOR_MESSAGE(CN_CTLCOLORMSGBOX, CNCtlColor)
    KELNOR_MESSAGE(CN_CTLCOLOREDIT, CNCtlColor)
    KELNOR_MESSAGE(CN_CTLCOLORLISTBOX, CNCtlColor)
    KELNOR_MESSAGE(CN_CTLCOLORBTN, CNCtlColor)
    KELNOR_MESSAGE(CN_CTLCOLORDLG, CNCtlColor)
    KELNOR_MESSAGE(CN_CTLCOLORSCROLLBAR, CNCtlColor)
    KELNOR_MESSAGE(CN_CTLCOLORSTATIC, CNCtlColor)
    KELNOR_MESSAGE(CM_ENABLEDCHANGED, CMEnabledChanged)
    KELNOR_MESSAGE(CM_VISIBLECHANGED, CMVisibleChanged)
    KELNOR_MESSAGE(CM_FONTCHANGED, CMFontChanged)
    KELNOR_MESSAGE(CM_COLORCHANGED, CMColorChanged)
    KELNOR_MESSAGE(CM_SHOWINGCHANGED, CMShowingChanged)
    KELNOR_MESSAGE(CM_RECREATEWND, CMRecreateWnd)
    KELNOR_MESSAGE(CM_INVALIDATE, CMInvalidate)
    KELNOR_MESSAGE(CM_CHILDKEY, CMChildKey)
    KELNOR_MESSAGE(CM_DIALOGKEY, CMDialogKey)
    KELNOR_MESSAGE(CM_DIALOGCHAR, CMDialogKey)
    KELNOR_MESSAGE(CM_SYSCOLORCHANGE, CMSysColorChange)
    KELNOR_MESSAGE(CM_WININICHANGE, CMWinIniChange)
    KELNOR_MESSAGE(CM_FONTCHANGE, CMFontChange)
    KELNOR_MESSAGE(CM_BIDIMODECHANGED, CMBiDiModeChanged))
  void WMPaint(TMessage& m);
  void WMPrintClient(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void WMSize(TMessage& m);
  void WMMove(TMessage& m);
  void WMWindowPosChanged(TMessage& m);
  void WMSetFocus(TMessage& m);
  void WMKillFocus(TMessage& m);
  void WMKeyDown(TMessage& m);
  void WMKeyUp(TMessage& m);
  void WMChar(TMessage& m);
  void WMSysKeyDown(TMessage& m);
  // Alt+letter (SC_KEYMENU) goes first to the menu bars that are controls
  // (csMenuEvents): the application's hooks for a form other than the main
  // form, then the controls inside this one; Windows has the rest.
  void WMSysCommand(TMessage& m);
  void WMSetCursor(TMessage& m);
  void WMMouseWheel(TMessage& m);
  void WMCommand(TMessage& m);
  void WMNotify(TMessage& m);
  void WMReflect(TMessage& m);  // WM_DRAWITEM, WM_CTLCOLOR*, WM_xSCROLL ...
  void WMMeasureItem(TMessage& m);
  void WMNCDestroy(TMessage& m);
  void CNKeyDown(TMessage& m);
  void CNChar(TMessage& m);
  void CNCtlColor(TMessage& m);
  void CMEnabledChanged(TMessage& m);
  void CMVisibleChanged(TMessage& m);
  void CMFontChanged(TMessage& m);
  void CMColorChanged(TMessage& m);
  void CMShowingChanged(TMessage& m);
  void CMRecreateWnd(TMessage& m);
  void CMInvalidate(TMessage& m);
  void CMChildKey(TMessage& m) {}
  void CMDialogKey(TMessage& m);
  void CMSysColorChange(TMessage& m);
  // A change of Windows' settings or fonts reaches every control below.
  void CMWinIniChange(TMessage& m);
  void CMFontChange(TMessage& m);
  void CMBiDiModeChanged(TMessage& m);

 protected:
  friend class TControl;
  friend class TApplication;
  friend class TCustomForm;
  friend LRESULT CALLBACK ControlWndProc(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT CALLBACK InitWndProc(HWND, UINT, WPARAM, LPARAM);

  HWND handle_ = nullptr;
  HWND parentWindow_ = nullptr;
  WNDPROC defWndProc_ = nullptr;
  bool subclassed_ = false;   // the window runs a system class's procedure under ours
  // Set by a control whose window must hold wide text (a class of its own,
  // no system class): its window is made as a Unicode window.
  bool unicodeWindow_ = false;
  bool windowIsUnicode_ = false;  // the current window was made so
  std::vector<TControl*> controls_;     // every child, windowless and windowed, in z order
  std::vector<TWinControl*> tabList_;   // windowed children in tab order
  TBrush* brush_ = nullptr;
  HBRUSH ctlBrush_ = nullptr;
  COLORREF ctlBrushColor_ = 0;
  int alignLevel_ = 0;
  bool tabStop_ = false;
  bool doubleBuffered_ = false;
  bool showing_ = false;
  bool recreating_ = false;
  bool creatingHandle_ = false;
};

class TGraphicControl : public TControl {
  KELNOR_CLASS(TGraphicControl, TControl)
 public:
  explicit TGraphicControl(TComponent* owner = nullptr);
  ~TGraphicControl() override;
  TCanvas* Canvas() const { return canvas_; }

 protected:
  virtual void Paint() {}
 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_PAINT, WMPaint))
  void WMPaint(TMessage& m);

 private:
  TControlCanvas* canvas_;
};

class TCustomControl : public TWinControl {
  KELNOR_CLASS(TCustomControl, TWinControl)
 public:
  explicit TCustomControl(TComponent* owner = nullptr);
  ~TCustomControl() override;
  TCanvas* Canvas() const { return canvas_; }

 protected:
  virtual void Paint() {}
  void PaintWindow(HDC dc) override;

 private:
  TControlCanvas* canvas_;
};

// The form a control lies on (the outermost TCustomForm), or null.
TCustomForm* GetParentForm(TControl* control);
// The current key state as a shift set.
TShiftState KeysToShiftState(WPARAM keys);
TShiftState KeyDataToShiftState(LPARAM keyData);
TShiftState GetKeyShiftState();
// The control under a screen point, searching windowless children too.
TControl* FindDragTarget(POINT pos, bool allowDisabled);

// The text before "|" (shown in the hint window) and after it (OnHint).
AnsiString GetShortHint(const AnsiString& hint);
AnsiString GetLongHint(const AnsiString& hint);
WideString GetLongHint(const WideString& hint);

}  // namespace kelnor
