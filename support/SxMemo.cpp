/*
 * Extends the memo with its own caret, a border that changes under the mouse, transparency, a line
 * limit and a read-only state tied to the clipboard commands. A message passes WndProc first,
 * which holds back editing commands, raises the scroll events and sets the text background mode;
 * the inherited procedure then calls the operations overridden here. The caret is made on focus
 * gain and destroyed on focus loss. With hideCaret_ set, DefaultHandler lets keys scroll the text
 * instead of editing it. The line limit is enforced by KeyPress before input and by Change
 * afterwards.
 */
#include "support/SxMemo.h"

#include "framework/base/Guards.h"
#include "support/SysInfo.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSxCustomMemo, TSxExCustomMemo)
KELNOR_IMPLEMENT(TSxMemo, TSxCustomMemo)

TSxCustomMemo::TSxCustomMemo(TComponent* owner) : TSxExCustomMemo(owner) {
  caret_ = new TSxCaret(this);
  caret_->OnChange = TNotifyEvent(this, &TSxCustomMemo::CaretChanged);
  savedLines_ = new TStringList();
}

TSxCustomMemo::~TSxCustomMemo() {
  // The window goes first: its last messages may still ask for the caret.
  DestroyHandle();
  delete savedLines_;
  delete caret_;
}

void TSxCustomMemo::CaretChanged(TObject*) { caret_->CreateCaret(); }

// The styles are derived from the fields whenever a window is made. The inherited call fills in p
// first, so the adjustments have to follow it. SetCtl3D makes the same border exchange on a living
// window, and the two must agree.
void TSxCustomMemo::CreateParams(TCreateParams& p) {
  TSxExCustomMemo::CreateParams(p);
  if (transparent_)
    p.ExStyle |= WS_EX_TRANSPARENT;
  else
    p.ExStyle &= ~static_cast<DWORD>(WS_EX_TRANSPARENT);
  if (!ctl3D_ && borderStyle_ == bsSingle) {
    p.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    p.Style |= WS_BORDER;
  }
}

void TSxCustomMemo::SetCtl3D(bool v) {
  if (v == ctl3D_) return;
  ctl3D_ = v;
  if (!HandleAllocated() || borderStyle_ != bsSingle) return;
  // Changed in place: hot tracking switches it on every mouse enter and
  // leave, and a new window would lose the caret and the scroll position.
  LONG_PTR style = GetWindowLongPtrA(handle_, GWL_STYLE);
  LONG_PTR exStyle = GetWindowLongPtrA(handle_, GWL_EXSTYLE);
  if (v) {
    style &= ~static_cast<LONG_PTR>(WS_BORDER);
    exStyle |= WS_EX_CLIENTEDGE;
  } else {
    style |= WS_BORDER;
    exStyle &= ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE);
  }
  SetWindowLongPtrA(handle_, GWL_STYLE, style);
  SetWindowLongPtrA(handle_, GWL_EXSTYLE, exStyle);
  // Windows caches the frame, so changed border styles take effect only after a call with
  // SWP_FRAMECHANGED.
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TSxCustomMemo::SetHotTrack(bool v) {
  if (v == hotTrack_) return;
  hotTrack_ = v;
  // Tracking starts with the flat border, which HandleMouseEnter raises. Switching it off leaves
  // the 3D border on, whatever ctl3D_ was before.
  SetCtl3D(!v);
}

void TSxCustomMemo::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  if (HandleAllocated()) {
    RecreateWnd();
    Invalidate();
  }
}

void TSxCustomMemo::SetHideCaret(bool v) {
  if (v == hideCaret_) return;
  hideCaret_ = v;
  if (IsLoading() || IsDesigning()) return;
  // Windows counts hide calls, so one is made or undone here only while the caret exists.
  // Otherwise the stored flag is enough, as HandleFocusGain hides the next caret.
  if (HandleAllocated() && Focused() && caret_->Created()) {
    if (v)
      ::HideCaret(handle_);
    else
      ::ShowCaret(handle_);
  }
}

void TSxCustomMemo::SetMaxLines(int v) {
  if (v == maxLines_) return;
  int old = maxLines_;
  // The full text is saved just when a limit first comes into force. With ten lines, a limit of 4
  // saves all ten and Change cuts to four; going on to 2 leaves the saved ten alone, and 0 brings
  // them back. maxLines_ is already 0 by then, so Change trims nothing.
  if (old == 0) savedLines_->Assign(Lines());
  maxLines_ = v;
  if (v == 0) Lines()->SetText(savedLines_->Text());
  Change();
}

void TSxCustomMemo::SetLines(TStrings* s) {
  Lines()->SetText(s->Text());
  // Saved from s and not from Lines(), which may have been trimmed by now.
  if (maxLines_ > 0) savedLines_->Assign(s);
  Change();
}

void TSxCustomMemo::SetClipboardCommands(TSxClipboardCommands v) {
  if (v == clipboardCommands_) return;
  clipboardCommands_ = v;
  // The memo can be edited as soon as the set holds more than copying: caCopy alone makes it
  // read-only, caCopy with caPaste does not.
  SetReadOnly(v == 0 || v == caCopy);
}

void TSxCustomMemo::Change() {
  // Deleting lines changes the text again; that inner change is part of this one.
  if (trimming_) return;
  trimming_ = true;
  {
    auto cleanup = ScopeExit([&] { trimming_ = false; });
    while (maxLines_ > 0) {
      int n = Lines()->Count();
      if (n <= maxLines_) break;
      Lines()->Delete(n - 1);
    }
  }
  // Called after the trimming, so the inherited handling sees text within the limit. trimming_ is
  // down again, so a change made from there is trimmed too.
  TSxExCustomMemo::Change();
}

void TSxCustomMemo::KeyPress(char& key) {
  if (maxLines_ > 0 && Lines()->Count() >= maxLines_) {
    if (IsLineBreakChar(key)) key = 0;
    LRESULT caretLine = SendMessageA(Handle(), EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0);
    if (caretLine >= maxLines_ && key != '\b') key = 0;
  }
  TSxExCustomMemo::KeyPress(key);
}

void TSxCustomMemo::HandleFocusGain(HWND other) {
  TSxExCustomMemo::HandleFocusGain(other);
  // The edit control sets up its own caret when it gains focus, so this one has to come after the
  // inherited call, and hiding after both.
  caret_->CreateCaret();
  if (hideCaret_) ::HideCaret(handle_);
}

void TSxCustomMemo::HandleFocusLoss(HWND other) {
  // Show first, so that the caret's hide count stays balanced.
  if (hideCaret_) ::ShowCaret(handle_);
  caret_->DestroyCaret(true);
  TSxExCustomMemo::HandleFocusLoss(other);
}

bool TSxCustomMemo::HandleEraseBackground(TCanvas* canvas, LPARAM lParam) {
  // Reporting the background as not erased leaves what lies beneath the memo in place.
  if (transparent_) return false;
  return TSxExCustomMemo::HandleEraseBackground(canvas, lParam);
}

void TSxCustomMemo::HandleMouseEnter(TControl* control) {
  // mouseOver_ is tested before the inherited call sets it, so a repeated enter message does not
  // switch the border again. HandleMouseLeave depends on the same order.
  if (hotTrack_ && !IsDesigning() && !mouseOver_) SetCtl3D(true);
  TSxExCustomMemo::HandleMouseEnter(control);
}

void TSxCustomMemo::HandleMouseLeave(TControl* control) {
  if (hotTrack_ && mouseOver_) SetCtl3D(false);
  TSxExCustomMemo::HandleMouseLeave(control);
}

void TSxCustomMemo::WndProc(TMessage& m) {
  TSxClipboardCommands command = ClipboardCommandOf(m.Msg);
  // Commands that change the text wait for an editable memo; copy never does.
  if (command && command != caCopy && (clipboardCommands_ & command) && ReadOnly()) {
    m.Result = 0;
    return;
  }
  switch (m.Msg) {
    case WM_HSCROLL:
      TSxExCustomMemo::WndProc(m);
      // Raised after the inherited handling, so a handler finds the text already scrolled.
      if (OnHorizontalScroll) OnHorizontalScroll(this);
      return;
    case WM_VSCROLL:
      TSxExCustomMemo::WndProc(m);
      if (OnVerticalScroll) OnVerticalScroll(this);
      return;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC:
      // The device context the edit control paints its text with.
      TSxExCustomMemo::WndProc(m);
      SetBkMode(reinterpret_cast<HDC>(m.WParam), transparent_ ? TRANSPARENT : OPAQUE);
      return;
    default:
      TSxExCustomMemo::WndProc(m);
      return;
  }
}

bool TSxCustomMemo::ScrollOnlyMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_KEYDOWN: {
      UINT msg = WM_VSCROLL;
      int code = -1;
      switch (m.WParam) {
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_END: code = SB_BOTTOM; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_UP: code = SB_LINEUP; break;
        case VK_DOWN: code = SB_LINEDOWN; break;
        case VK_LEFT: msg = WM_HSCROLL; code = SB_LINELEFT; break;
        case VK_RIGHT: msg = WM_HSCROLL; code = SB_LINERIGHT; break;
        default: break;
      }
      // Keys without a scroll code keep -1 and are swallowed without any effect.
      if (code >= 0 && HandleAllocated()) {
        SendMessageA(handle_, msg, static_cast<WPARAM>(code), 0);
        SendMessageA(handle_, msg, SB_ENDSCROLL, 0);
      }
      m.Result = 0;
      return true;
    }
    case WM_KEYUP:
    case WM_CHAR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      m.Result = 0;
      return true;
    case WM_LBUTTONDOWN:
      // The edit control's own click handling, which would take the focus, is skipped, so it is
      // done here.
      if (!Focused()) SetFocus();
      m.Result = 0;
      return true;
    default:
      return false;
  }
}

void TSxCustomMemo::DefaultHandler(TMessage& m) {
  if (hideCaret_ && !IsDesigning() && ScrollOnlyMessage(m)) return;
  TSxExCustomMemo::DefaultHandler(m);
}

}  // namespace kelnor
