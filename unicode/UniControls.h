// Wide (UTF-16) captions, texts and hints for any control, Unicode windows
// for the framework's controls, wide hints and wide canvas text.
//
// A windowed control whose window is made by CreateUnicodeWindowHandle has
// a Unicode window: its one wide text (TControl's text model) is the
// window's wide text. A trap object sits between Windows and the control so
// that the framework's ANSI message handling keeps working on the Unicode
// window: text messages the framework raises itself are sent through the
// ANSI entry (Windows converts), and a typed character above 255 passes the
// framework's 8-bit key handlers as character 255 and reaches the window
// again as the character typed.
#pragma once

#include <functional>

#include "UniClasses.h"
#include "framework/ui/Controls.h"
#include "framework/ui/Forms.h"

namespace kelnor {

// Keeps a wide value beside an ANSI property: a stored wide value whose
// narrowed form no longer equals the ANSI value gives way to the widened
// ANSI value.
WideString WideCompanionGet(WideString& stored, const AnsiString& ansi);
// Stores value and sets the ANSI property to its narrowed form. A value
// that narrows to the current ANSI value without being it (two different
// characters above 255 both become "?") first sets the ANSI property empty,
// so that the change is seen and announced.
void WideCompanionSet(const WideString& value, WideString& stored, const AnsiString& ansi,
                      const std::function<void(const AnsiString&)>& setAnsi);

// The control's one wide text and its wide hint (see TControl's text
// model); without the wide functions of Windows, the ANSI ones widened.
WideString WideControlGetText(TControl* control);
// A Unicode window gets the text (and CM_TEXTCHANGED) only when it differs.
void WideControlSetText(TControl* control, const WideString& text);
WideString WideControlGetHint(TControl* control);
void WideControlSetHint(TControl* control, const WideString& hint);
// False when the control's action link supplies the caption (or the hint):
// the stored tests of published wide Caption and Hint properties.
bool WideControlIsCaptionStored(TControl* control);
bool WideControlIsHintStored(TControl* control);
// The text the control keeps, or def when it keeps none.
WideString WideControlStoredText(TControl* control, const WideString& def);
void WideControlStoreText(TControl* control, const WideString& text);

// Makes the control's window from params with a Unicode window class named
// after params.WinClassName + ".UnicodeClass" (registered once), whose
// default procedure is that of the system class sysClass ("EDIT",
// "COMBOBOX", ...) or DefWindowProcW. On a platform without the wide
// functions the window is an ANSI one made as the framework makes it.
// Raises the last OS error when the class or the window cannot be made,
// EUniInternalError when the window does not come out Unicode.
// Wide controls call it from their CreateWindowHandle.
void CreateUnicodeWindowHandle(TWinControl* control, const TCreateParams& params, const char* sysClass);
// True when the control's window is a Unicode one made above.
bool IsUnicodeControlWindow(TWinControl* control);

// Typed characters in key messages: the framework's key handlers see an
// 8-bit character; a character of 256 or more travels as 255 with the
// character in the high word of wParam.
void PackWideCharMessage(TMessage& m);
void UnpackWideCharMessage(TMessage& m);
wchar_t GetWideCharFromMessage(const TMessage& m);
void InitWideCharMessage(TMessage& m, wchar_t ch);

// NFR_UNICODE for a Unicode window (or the one being made), else NFR_ANSI.
LRESULT WideNotifyFormat(HWND wnd);

// The first non-empty wide hint of the control and its parents.
WideString WideFindHint(TControl* control);
// The part before the first "|" (all of it without one), and after it.
WideString WideGetShortHint(const WideString& hint);
WideString WideGetLongHint(const WideString& hint);
// The wide text a hint window shows for a hint request: the wide short hint
// of the hint control's chain when the ANSI hint text is its narrowed form,
// else the ANSI hint text widened.
WideString WideHintText(const THintInfo& info);
// The shortcut's text with the keyboard driver's key names, in the order
// Ctrl, Alt, Shift, key ("Ctrl+Shift+F2").
WideString WideShortCutToText(TShortCut shortCut);

// A hint window that shows wide hints. A hint request for a control with a
// Unicode window carries a marker (HintData points to the request itself),
// by which the window knows to show the wide text.
class TUniCustomHintWindow : public THintWindow {
  KELNOR_CLASS(TUniCustomHintWindow, THintWindow)
 public:
  explicit TUniCustomHintWindow(TComponent* owner = nullptr);
  void ActivateHint(RECT rect, const AnsiString& text) override;
  void ActivateHintData(RECT rect, const AnsiString& text, void* data) override;
  RECT CalcHintRect(int maxWidth, const AnsiString& text, void* data) override;

 protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  void Paint() override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged))
  void CMTextChanged(TMessage& m);

 private:
  bool activating_ = false;
  bool blockPaint_ = false;
};
// True when data is a hint request marked for a wide hint window.
bool IsWideHintMarker(void* data);
// Turns a hint request into a wide one (called on CM_HINTSHOW).
void AdjustWideHint(THintInfo& info);

// Wide text on a canvas.
void WideCanvasTextOut(TCanvas* canvas, int x, int y, const WideString& text);
SIZE WideCanvasTextExtent(TCanvas* canvas, const WideString& text);
int WideCanvasTextWidth(TCanvas* canvas, const WideString& text);
int WideCanvasTextHeight(TCanvas* canvas, const WideString& text);

// Unit start and stop (registered with the start-up order).
void StartUniControls();
void StopUniControls();

}  // namespace kelnor
