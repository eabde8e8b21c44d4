/*
 * Turns messages sent to a memo into calls of overridable operations and holds helpers for dialog
 * codes, hint colours and the highlight border. WndProc picks the operation; the defaults defined
 * here send the message on through PassOn, which enters the inherited window procedure directly
 * and so does not come back to this one. An override of these that leaves out the inherited call
 * suppresses the memo's own handling. Messages without a case of their own go to
 * DispatchSharedMessage first, then to the memo. The border is drawn last, once the mouse and
 * focus state is up to date.
 */
#include "support/SxExStdCtrls.h"

#include "framework/base/Guards.h"
#include "framework/ui/Forms.h"

namespace kelnor {

namespace {

struct CodePair {
  TSxDialogCode code;
  LRESULT flag;
};
// The pairs both conversions map; other bits are dropped.
constexpr CodePair kCodePairs[] = {
    {dcWantAllKeys, DLGC_WANTALLKEYS}, {dcWantArrows, DLGC_WANTARROWS}, {dcWantChars, DLGC_WANTCHARS},
    {dcButton, DLGC_BUTTON},           {dcHasSetSel, DLGC_HASSETSEL},   {dcWantTab, DLGC_WANTTAB},
};

// Messages after which the border has to be drawn again; WM_NCPAINT is among them because painting
// the frame covers it.
bool IsFocusOrHoverMessage(UINT msg) {
  return msg == WM_SETFOCUS || msg == WM_KILLFOCUS || msg == WM_NCPAINT || msg == CM_MOUSEENTER ||
         msg == CM_MOUSELEAVE;
}

}  // namespace

// DLGC_WANTARROWS with DLGC_HASSETSEL, which is 9, becomes dcWantArrows with dcHasSetSel, which is
// 18. dcNative has no pair in the table, so this conversion does not produce it and the reverse
// one ignores it.
TSxDialogCodes DialogCodesFromFlags(LRESULT flags) {
  TSxDialogCodes codes = 0;
  for (const CodePair& p : kCodePairs)
    if (flags & p.flag) codes |= p.code;
  return codes;
}

LRESULT DialogFlagsFromCodes(TSxDialogCodes codes) {
  LRESULT flags = 0;
  for (const CodePair& p : kCodePairs)
    if (codes & p.code) flags |= p.flag;
  return flags;
}

LPARAM ShiftStateToKeyFlags(TShiftState shift) {
  LPARAM r = 0;
  if (shift & ssShift) r |= 0x08000000;
  // Windows itself reports Alt in this bit of the key data. Ctrl together with Alt gives
  // 0x30000000.
  if (shift & ssAlt) r |= 0x20000000;
  if (shift & ssCtrl) r |= 0x10000000;
  return r;
}

bool DispatchDesignMessage(TControl* control, TMessage& msg) {
  switch (msg.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
    case WM_NCHITTEST:
      return false;
    default:
      break;
  }
  if (msg.Msg >= 0x100 && msg.Msg <= 0x108) return false;
  if (msg.Msg >= 0x200 && msg.Msg <= 0x20A) return false;
  if (!control || !(control->ComponentState() & csDesigning)) return false;
  // This program has no form designer.
  return false;
}

void ResolveHintColor(THintInfo& info, TControl* control, TColor color) {
  if (color == clNone) {
    if (Application) info.HintColor = Application->HintColor();
  } else if (color == clDefault) {
    if (control && control->Parent()) {
      // The parent fills in a copy and just its colour is taken over, so its other changes to the
      // hint stay out. A parent of this layer that is itself set to clDefault asks its own parent
      // in turn; without a parent the colour stays as it came.
      THintInfo copy = info;
      control->Parent()->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&copy));
      info.HintColor = copy.HintColor;
    }
  } else {
    info.HintColor = color;
  }
}

void DrawHighlightFrame(HDC dc, RECT rect, TColor controlColor, bool hot) {
  HBRUSH outer = CreateSolidBrush(ColorToRGB(hot ? HighlightHotColor : HighlightColdColor));
  FrameRect(dc, &rect, outer);
  DeleteObject(outer);
  InflateRect(&rect, -1, -1);
  // When cold, the inner ring takes the control's own colour, so the border looks one pixel wide
  // while still covering two.
  HBRUSH inner = CreateSolidBrush(ColorToRGB(hot ? HighlightHotColor : controlColor));
  FrameRect(dc, &rect, inner);
  DeleteObject(inner);
}

TSxClipboardCommands ClipboardCommandOf(UINT msg) {
  switch (msg) {
    case WM_CUT: return caCut;
    case WM_COPY: return caCopy;
    case WM_PASTE: return caPaste;
    case WM_CLEAR: return caClear;
    case WM_UNDO:
    case EM_UNDO: return caUndo;
    default: return 0;
  }
}

KELNOR_IMPLEMENT(TStructPtrMessage, TObject)
KELNOR_IMPLEMENT(TSxExCustomMemo, TCustomMemo)

TSxExCustomMemo::TSxExCustomMemo(TComponent* owner) : TSxExControl<TCustomMemo>(owner) {
  hintColor_ = clDefault;
  clipboardCommands_ = AllClipboardCommands;
}

void TSxExCustomMemo::SetDotNetHighlighting(bool v) {
  if (v == dotNetHighlighting_) return;
  dotNetHighlighting_ = v;
  // Without a window there is no frame to refresh, and the stored flag is read when messages
  // arrive later.
  if (HandleAllocated()) SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TSxExCustomMemo::SetClipboardCommands(TSxClipboardCommands v) { clipboardCommands_ = v; }

void TSxExCustomMemo::HandleFocusGain(HWND other) { PassOn(WM_SETFOCUS, reinterpret_cast<WPARAM>(other)); }
void TSxExCustomMemo::HandleFocusLoss(HWND other) { PassOn(WM_KILLFOCUS, reinterpret_cast<WPARAM>(other)); }

bool TSxExCustomMemo::HandleEraseBackground(TCanvas* canvas, LPARAM) {
  return PassOn(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas->Handle())) != 0;
}

void TSxExCustomMemo::HandleCursorChange() { PassOn(CM_CURSORCHANGED); }
void TSxExCustomMemo::HandleShowingChange() { PassOn(CM_SHOWINGCHANGED); }
void TSxExCustomMemo::HandleShowHintChange() { PassOn(CM_SHOWHINTCHANGED); }

// The two messages swap roles: inserting uses CM_CONTROLLISTCHANGE before and CM_CONTROLCHANGE
// after, removing the reverse. The choice here and in HandleControlListChanged must mirror the
// cases in WndProc, or the memo would get a different message from the one that came in.
void TSxExCustomMemo::HandleControlListChanging(TControl* control, bool inserting) {
  PassOn(inserting ? CM_CONTROLLISTCHANGE : CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), inserting);
}

void TSxExCustomMemo::HandleControlListChanged(TControl* control, bool inserting) {
  PassOn(inserting ? CM_CONTROLCHANGE : CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(control), inserting);
}

void TSxExCustomMemo::WndProc(TMessage& m) {
  if (DispatchDesignMessage(this, m)) return;
  switch (m.Msg) {
    case WM_MOVE:
    case WM_SIZE:
      TCustomMemo::WndProc(m);
      HandleBoundsChange();
      break;
    case WM_SETFOCUS:
      HandleFocusGain(reinterpret_cast<HWND>(m.WParam));
      break;
    case WM_KILLFOCUS:
      HandleFocusLoss(reinterpret_cast<HWND>(m.WParam));
      break;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      if (!dc) {
        TCustomMemo::WndProc(m);
        break;
      }
      int saved = SaveDC(dc);
      TCanvas* canvas = new TCanvas();
      {
        // The device context came with the message and is not the canvas's own: the canvas lets go
        // of it before it is deleted, and RestoreDC then undoes whatever was selected into it,
        // also when the operation throws.
        auto cleanup = ScopeExit([&] {
          canvas->SetHandle(nullptr);
          delete canvas;
          RestoreDC(dc, saved);
        });
        canvas->SetHandle(dc);
        m.Result = HandleEraseBackground(canvas, m.LParam) ? 1 : 0;
      }
      break;
    }
    case WM_GETDLGCODE: {
      TCustomMemo::WndProc(m);
      // An override sees the memo's own answer plus dcNative. As long as dcNative stays set, that
      // answer goes out unchanged, including bits the table drops. To add Tab to an answer of
      // 0x89, an override clears dcNative and sets dcWantTab, which gives 0x8B.
      TSxDialogCodes codes = DialogCodesFromFlags(m.Result) | dcNative;
      AdjustDialogCodes(codes);
      if (!(codes & dcNative)) m.Result = DialogFlagsFromCodes(codes);
      break;
    }
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
      // A command missing from the set ends here with result 1 and does not reach the memo.
      if (clipboardCommands_ & ClipboardCommandOf(m.Msg))
        TCustomMemo::WndProc(m);
      else
        m.Result = 1;
      break;
    case WM_PRINT:
    case WM_PRINTCLIENT: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      int saved = SaveDC(dc);
      {
        auto cleanup = ScopeExit([&] { RestoreDC(dc, saved); });
        TCustomMemo::WndProc(m);
      }
      break;
    }
    case CM_CONTROLLISTCHANGE:
      if (m.LParam)
        HandleControlListChanging(reinterpret_cast<TControl*>(m.WParam), true);
      else
        HandleControlListChanged(reinterpret_cast<TControl*>(m.WParam), false);
      break;
    case CM_CONTROLCHANGE:
      if (m.LParam)
        HandleControlListChanged(reinterpret_cast<TControl*>(m.WParam), true);
      else
        HandleControlListChanging(reinterpret_cast<TControl*>(m.WParam), false);
      break;
    case CM_CURSORCHANGED: HandleCursorChange(); break;
    case CM_SHOWINGCHANGED: HandleShowingChange(); break;
    case CM_SHOWHINTCHANGED: HandleShowHintChange(); break;
    default:
      if (!DispatchSharedMessage(m)) TCustomMemo::WndProc(m);
      break;
  }
  if (dotNetHighlighting_ && IsFocusOrHoverMessage(m.Msg)) UpdateHighlightBorder(m.Msg);
}

void TSxExCustomMemo::UpdateHighlightBorder(UINT msg) {
  if (IsDesigning() || !IsFocusOrHoverMessage(msg) || !HandleAllocated()) return;
  RECT r;
  GetWindowRect(handle_, &r);
  // A window DC has its origin at the window's own corner, so the screen rectangle is moved to
  // 0,0.
  OffsetRect(&r, -r.left, -r.top);
  HDC dc = GetWindowDC(handle_);
  if (!dc) return;
  bool hot = Focused() || mouseOver_;
  DrawHighlightFrame(dc, r, color_, hot);
  ReleaseDC(handle_, dc);
  if (msg == CM_MOUSELEAVE) {
    // For a 100 by 20 window the region is (0,0)-(99,19) without (2,2)-(97,17). InvalidateRgn does
    // not take over the region passed to it, so both are deleted here.
    HRGN ring = CreateRectRgn(0, 0, r.right - 1, r.bottom - 1);
    HRGN inner = CreateRectRgn(2, 2, r.right - 3, r.bottom - 3);
    CombineRgn(ring, ring, inner, RGN_DIFF);
    InvalidateRgn(handle_, ring, FALSE);
    DeleteObject(inner);
    DeleteObject(ring);
  }
}

}  // namespace kelnor
