// The extension layer under the library's memo: framework notifications and
// a few window messages become overridable operations, plus mouse-enter and
// mouse-leave tracking, a per-control hint colour, a filter for clipboard
// commands and an optional two-pixel highlight border.
#pragma once

#include <windows.h>

#include "framework/ui/Controls.h"
#include "framework/ui/StdCtrls.h"

namespace kelnor {

// Marks a control of this layer; other code asks SupportsInterface for it.
// {8E6579C3-D683-4562-AFAB-D23C8526E386}
constexpr GUID IID_SxExControl = {0x8E6579C3, 0xD683, 0x4562, {0xAF, 0xAB, 0xD2, 0x3C, 0x85, 0x26, 0xE3, 0x86}};
// The interface message 47056 asks about; no control of this layer declares it.
// {76942BC0-2A6E-4DC4-BFC9-8E110DB7F601}
constexpr GUID IID_SxExQueried = {0x76942BC0, 0x2A6E, 0x4DC4, {0xBF, 0xC9, 0x8E, 0x11, 0x0D, 0xB7, 0xF6, 0x01}};
constexpr UINT CM_SXEXQUERYINTERFACE = 47056;  // 0xB7D0

enum TSxClipboardCommand : unsigned { caCopy = 1, caCut = 2, caPaste = 4, caClear = 8, caUndo = 16 };
using TSxClipboardCommands = unsigned;
constexpr TSxClipboardCommands AllClipboardCommands = caCopy | caCut | caPaste | caClear | caUndo;

// Dialog codes as a set (native stands for "the result the control gave").
enum TSxDialogCode : unsigned {
  dcWantAllKeys = 1, dcWantArrows = 2, dcWantChars = 4, dcButton = 8, dcHasSetSel = 16,
  dcWantTab = 32, dcNative = 64,
};
using TSxDialogCodes = unsigned;
TSxDialogCodes DialogCodesFromFlags(LRESULT flags);
LRESULT DialogFlagsFromCodes(TSxDialogCodes codes);

// Key data of a WM_CHAR-like message for a shift state.
LPARAM ShiftStateToKeyFlags(TShiftState shift);
// True when a form designer takes the message; never at run time.
bool DispatchDesignMessage(TControl* control, TMessage& msg);
// Sets the hint colour of a hint about to show from the control's colour:
// clNone takes the application's, clDefault the parent's answer.
void ResolveHintColor(THintInfo& info, TControl* control, TColor color);
// The two one-pixel rings of the highlight border (the brush is freed on every path).
void DrawHighlightFrame(HDC dc, RECT rect, TColor controlColor, bool hot);
constexpr TColor HighlightHotColor = 0x733800;
constexpr TColor HighlightColdColor = 0x808080;

// A message record made on the heap (to carry hint information on).
class TStructPtrMessage : public TObject {
  KELNOR_CLASS(TStructPtrMessage, TObject)
 public:
  TStructPtrMessage(UINT msg, void* lParam, WPARAM wParam) : Msg{msg, wParam, reinterpret_cast<LPARAM>(lParam), 0} {}
  TMessage Msg;
};

// The part of the layer both of its controls share, over the framework
// control Base: the hint colour, mouse tracking, the marker interface and
// the notifications every control gets, each turned into an overridable
// operation whose default passes the message to Base's window procedure.
template <class Base>
class TSxExControl : public Base {
 public:
  using Base::Base;

  TColor HintColor() const { return hintColor_; }
  void SetHintColor(TColor c) { hintColor_ = c; }
  bool MouseOver() const { return mouseOver_; }
  TClass HintWindowClass() const { return hintWindowClass_; }
  void SetHintWindowClass(TClass c) { hintWindowClass_ = c; }
  // OnMouseEnter and OnMouseLeave are the control's own events.
  TNotifyEvent OnParentColorChange;

  // Interfaces the class declares (the marker of this layer).
  virtual bool SupportsInterface(const GUID& iid) const { return IsEqualGUID(iid, IID_SxExControl); }

 protected:
  // Operations a descendant overrides instead of handling messages.
  virtual void HandleTextChange() { PassOn(CM_TEXTCHANGED); }
  virtual bool AcceptsDialogChar(WORD key, TShiftState shift, const AnsiString&) {
    return PassOn(CM_DIALOGCHAR, key, ShiftStateToKeyFlags(shift)) != 0;
  }
  virtual bool HitTestAt(int x, int y) {
    return PassOn(CM_HITTEST, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y))) != 0;
  }
  virtual void HandleVisibleChange() { PassOn(CM_VISIBLECHANGED); }
  virtual void HandleEnabledChange() { PassOn(CM_ENABLEDCHANGED); }
  virtual void HandleColorChange() { PassOn(CM_COLORCHANGED); }
  virtual void HandleFontChange() { PassOn(CM_FONTCHANGED); }
  virtual void HandleParentFontChange() { PassOn(CM_PARENTFONTCHANGED); }
  virtual void HandleParentColorChange() {
    PassOn(CM_PARENTCOLORCHANGED);
    if (OnParentColorChange) OnParentColorChange(this);
  }
  virtual void HandleParentShowHintChange() { PassOn(CM_PARENTSHOWHINTCHANGED); }
  virtual void HandleFocusChange(TControl* control) { PassOn(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control)); }
  // The framework's own handling fires OnMouseEnter and OnMouseLeave.
  virtual void HandleMouseEnter(TControl* control) {
    mouseOver_ = true;
    PassOn(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(control));
  }
  virtual void HandleMouseLeave(TControl* control) {
    mouseOver_ = false;
    PassOn(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(control));
  }
  virtual bool HandleHintShow(THintInfo* info) {
    if (info) {
      ResolveHintColor(*info, this, hintColor_);
      if (hintWindowClass_) info->HintWindowClass = hintWindowClass_;
    }
    TStructPtrMessage carrier(CM_HINTSHOW, info, 0);
    Base::WndProc(carrier.Msg);
    return carrier.Msg.Result != 0;
  }

  // Passes a message to the inherited window procedure; returns its result.
  LRESULT PassOn(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    TMessage m{msg, wParam, lParam, 0};
    Base::WndProc(m);
    return m.Result;
  }

  // Hands a notification both controls know to its operation; false for
  // any other message, which the control then handles itself.
  bool DispatchSharedMessage(TMessage& m) {
    switch (m.Msg) {
      case CM_DIALOGCHAR: {
        WORD key = static_cast<WORD>(m.WParam);
        m.Result =
            AcceptsDialogChar(key, KeyDataToShiftState(m.LParam), AnsiString(1, static_cast<char>(key))) ? 1 : 0;
        return true;
      }
      case CM_HITTEST:
        m.Result = HitTestAt(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))) ? 1 : 0;
        return true;
      case CM_HINTSHOW:
        m.Result = HandleHintShow(reinterpret_cast<THintInfo*>(m.LParam)) ? 1 : 0;
        return true;
      case CM_TEXTCHANGED: HandleTextChange(); return true;
      case CM_VISIBLECHANGED: HandleVisibleChange(); return true;
      case CM_ENABLEDCHANGED: HandleEnabledChange(); return true;
      case CM_COLORCHANGED: HandleColorChange(); return true;
      case CM_FONTCHANGED: HandleFontChange(); return true;
      case CM_PARENTFONTCHANGED: HandleParentFontChange(); return true;
      case CM_PARENTCOLORCHANGED: HandleParentColorChange(); return true;
      case CM_PARENTSHOWHINTCHANGED: HandleParentShowHintChange(); return true;
      case CM_FOCUSCHANGED: HandleFocusChange(reinterpret_cast<TControl*>(m.LParam)); return true;
      case CM_MOUSEENTER: HandleMouseEnter(reinterpret_cast<TControl*>(m.LParam)); return true;
      case CM_MOUSELEAVE: HandleMouseLeave(reinterpret_cast<TControl*>(m.LParam)); return true;
      case CM_SXEXQUERYINTERFACE:
        m.Result = SupportsInterface(IID_SxExQueried) ? 1 : 0;
        return true;
      default:
        return false;
    }
  }

  TColor hintColor_ = clDefault;
  bool mouseOver_ = false;
  TClass hintWindowClass_ = nullptr;
};

class TSxExCustomMemo : public TSxExControl<TCustomMemo> {
  KELNOR_CLASS(TSxExCustomMemo, TCustomMemo)
 public:
  explicit TSxExCustomMemo(TComponent* owner = nullptr);

  bool DotNetHighlighting() const { return dotNetHighlighting_; }
  void SetDotNetHighlighting(bool v);
  TSxClipboardCommands ClipboardCommands() const { return clipboardCommands_; }
  virtual void SetClipboardCommands(TSxClipboardCommands v);

  void WndProc(TMessage& m) override;

 protected:
  // The memo's own operations beyond the shared ones; each default passes
  // its message to the inherited window procedure.
  virtual void HandleBoundsChange() {}
  virtual void AdjustDialogCodes(TSxDialogCodes& codes) {}
  virtual void HandleFocusGain(HWND other);
  virtual void HandleFocusLoss(HWND other);
  virtual bool HandleEraseBackground(TCanvas* canvas, LPARAM lParam);
  virtual void HandleCursorChange();
  virtual void HandleShowingChange();
  virtual void HandleShowHintChange();
  virtual void HandleControlListChanging(TControl* control, bool inserting);
  virtual void HandleControlListChanged(TControl* control, bool inserting);

  void UpdateHighlightBorder(UINT msg);
  bool IsDesigning() const { return (ComponentState() & csDesigning) != 0; }

  bool dotNetHighlighting_ = false;
  TSxClipboardCommands clipboardCommands_ = AllClipboardCommands;
};

// The clipboard command a message needs, or 0 when it is no clipboard message.
TSxClipboardCommands ClipboardCommandOf(UINT msg);

}  // namespace kelnor
