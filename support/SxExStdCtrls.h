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

class TSxExCustomMemo : public TCustomMemo {
  KELNOR_CLASS(TSxExCustomMemo, TCustomMemo)
 public:
  explicit TSxExCustomMemo(TComponent* owner = nullptr);

  TColor HintColor() const { return hintColor_; }
  void SetHintColor(TColor c) { hintColor_ = c; }
  bool MouseOver() const { return mouseOver_; }
  TClass HintWindowClass() const { return hintWindowClass_; }
  void SetHintWindowClass(TClass c) { hintWindowClass_ = c; }
  bool DotNetHighlighting() const { return dotNetHighlighting_; }
  void SetDotNetHighlighting(bool v);
  TSxClipboardCommands ClipboardCommands() const { return clipboardCommands_; }
  virtual void SetClipboardCommands(TSxClipboardCommands v);
  // OnMouseEnter and OnMouseLeave are the control's own events.
  TNotifyEvent OnParentColorChange;

  // Interfaces the class declares (the marker of this layer).
  virtual bool SupportsInterface(const GUID& iid) const;

  void WndProc(TMessage& m) override;

 protected:
  // Operations a descendant overrides instead of handling messages; each
  // default passes its message to the inherited window procedure.
  virtual void HandleTextChange();
  virtual bool AcceptsDialogChar(WORD key, TShiftState shift, const AnsiString& keyText);
  virtual bool HitTestAt(int x, int y);
  virtual void HandleBoundsChange() {}
  virtual void AdjustDialogCodes(TSxDialogCodes& codes) {}
  virtual void HandleFocusGain(HWND other);
  virtual void HandleFocusLoss(HWND other);
  virtual bool HandleEraseBackground(TCanvas* canvas, LPARAM lParam);
  virtual void HandleVisibleChange();
  virtual void HandleEnabledChange();
  virtual void HandleColorChange();
  virtual void HandleFontChange();
  virtual void HandleParentFontChange();
  virtual void HandleParentColorChange();
  virtual void HandleParentShowHintChange();
  virtual void HandleFocusChange(TControl* control);
  virtual void HandleMouseEnter(TControl* control);
  virtual void HandleMouseLeave(TControl* control);
  virtual bool HandleHintShow(THintInfo* info);
  virtual void HandleCursorChange();
  virtual void HandleShowingChange();
  virtual void HandleShowHintChange();
  virtual void HandleControlListChanging(TControl* control, bool inserting);
  virtual void HandleControlListChanged(TControl* control, bool inserting);

  // Passes a message to the inherited window procedure; returns its result.
  LRESULT PassOn(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  void UpdateHighlightBorder(UINT msg);
  bool IsDesigning() const { return (ComponentState() & csDesigning) != 0; }

  TColor hintColor_ = clDefault;
  bool mouseOver_ = false;
  TClass hintWindowClass_ = nullptr;
  bool dotNetHighlighting_ = false;
  TSxClipboardCommands clipboardCommands_ = AllClipboardCommands;
};

// The clipboard command a message needs, or 0 when it is no clipboard message.
TSxClipboardCommands ClipboardCommandOf(UINT msg);

}  // namespace kelnor
