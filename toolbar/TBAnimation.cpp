// The slide and fade of popup windows as they open: one animation per
// thread, stepped by the menu loop.
#include <exception>

#include "framework/base/Seams.h"
#include "framework/base/Exception.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

namespace {

using UpdateLayeredWindowProc = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*,
                                             DWORD);
using SetLayeredWindowAttributesProc = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

// The two layered-window calls are looked up in user32.dll at run time, so a missing export leaves
// a null pointer instead of keeping the program from loading. StartAnimation slides when update is
// null, and SetAlpha does nothing when attributes is null.
struct TLayeredFunctions {
  UpdateLayeredWindowProc update = nullptr;
  SetLayeredWindowAttributesProc attributes = nullptr;
  TLayeredFunctions() {
    HMODULE user = GetModuleHandleA("user32.dll");
    update = reinterpret_cast<UpdateLayeredWindowProc>(reinterpret_cast<void*>(GetProcAddress(user, "UpdateLayeredWindow")));
    attributes =
        reinterpret_cast<SetLayeredWindowAttributesProc>(reinterpret_cast<void*>(GetProcAddress(user, "SetLayeredWindowAttributes")));
  }
};

TLayeredFunctions& Layered() {
  static TLayeredFunctions f;
  return f;
}

struct TPopupAnimState {
  bool running = false;
  HWND wnd = nullptr;
  bool fade = false;
  int duration = 0;
  // StepAnimation stores a level only if it is above the last one and at most 254, so the window
  // is never drawn a step back.
  int startLevel = 0, lastLevel = 0;
  DWORD startTime = 0, lastStepTime = 0;
  HDC wndDC = nullptr, memDC = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  RECT screenClient{};
  int width = 0, height = 0;
  POINT lastCursor{};
  unsigned slideFrom = 0;
};

// One state per thread: a start, step or end acts on the animation its own thread began. The DCs
// and the bitmap belong to this state until ReleaseResources frees them.
thread_local TPopupAnimState anim;

void SetAlpha(HWND wnd, int level) {
  if (Layered().attributes) Layered().attributes(wnd, 0, static_cast<BYTE>(level), LWA_ALPHA);
}

void ReleaseResources() {
  if (anim.memDC) {
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    // ReleaseDC below still needs anim.wnd, which is why EndAnimation clears that field after this
    // call and not before.
    if (anim.oldBitmap) SelectObject(anim.memDC, anim.oldBitmap);
    DeleteDC(anim.memDC);
  }
  if (anim.bitmap) DeleteObject(anim.bitmap);
  if (anim.wndDC) ReleaseDC(anim.wnd, anim.wndDC);
  anim.memDC = nullptr;
  anim.bitmap = nullptr;
  anim.oldBitmap = nullptr;
  anim.wndDC = nullptr;
}

}  // namespace

// Prints the window, frame included, into a memory bitmap, then shows it nearly transparent or
// with an empty region for StepAnimation to reveal. An animation still running is finished first.
void StartAnimation(HWND wnd, bool fade, unsigned slideFrom) {
  EndAnimation();
  try {
    anim = TPopupAnimState{};
    // Set before anything is acquired: EndAnimation returns at once when running is false, and
    // after an exception it would then free nothing.
    anim.running = true;
    anim.wnd = wnd;
    anim.slideFrom = slideFrom;
    GetCursorPos(&anim.lastCursor);
    GetClientRect(wnd, &anim.screenClient);
    MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&anim.screenClient), 2);
    RECT wr;
    GetWindowRect(wnd, &wr);
    anim.width = wr.right - wr.left;
    anim.height = wr.bottom - wr.top;
    anim.wndDC = GetDCEx(wnd, nullptr, DCX_WINDOW | DCX_CACHE);
    if (!anim.wndDC) RaiseLastOSError();
    anim.bitmap = CreateCompatibleBitmap(anim.wndDC, anim.width, anim.height);
    if (!anim.bitmap) RaiseLastOSError();
    anim.memDC = CreateCompatibleDC(anim.wndDC);
    if (!anim.memDC) RaiseLastOSError();
    anim.oldBitmap = SelectObject(anim.memDC, anim.bitmap);
    SendMessageA(wnd, WM_PRINT, reinterpret_cast<WPARAM>(anim.memDC),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    anim.fade = fade && Layered().update;
    if (anim.fade) {
      SetWindowLongA(wnd, GWL_EXSTYLE, GetWindowLongA(wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
      SetAlpha(wnd, 40);
      anim.duration = 175;
      anim.startLevel = 40;
    } else {
      // The empty region keeps the window unseen when SetWindowPos shows it below. The system owns
      // a region once SetWindowRgn has succeeded, so it is not deleted here.
      SetWindowRgn(wnd, CreateRectRgn(0, 0, 0, 0), FALSE);
      anim.duration = 150;
      anim.startLevel = 0;
    }
    anim.lastLevel = anim.startLevel;
    anim.startTime = anim.lastStepTime = Seams().TickCount();
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                     SWP_NOOWNERZORDER | SWP_ASYNCWINDOWPOS);
  } catch (...) {
    EndAnimation();
    throw;
  }
}

bool AnimationRunning() { return anim.running; }

int AnimationLastLevel() { return anim.running ? anim.lastLevel : -1; }

void StepAnimation() {
  if (!anim.running) return;
  const DWORD now = Seams().TickCount();
  // The unsigned difference stays right when the tick count wraps round to zero.
  if (now - anim.lastStepTime < 10) return;
  anim.lastStepTime = now;
  const long elapsed = static_cast<long>(now - anim.startTime);
  // A fade starts at 40, so it passes 254 before its 175 ms are over: at 147 ms the level is 214 +
  // 40 = 254, at 148 ms it is 255 and the animation ends. A slide gets to 253 at 149 ms and ends
  // at 150.
  const long level = elapsed * 255 / anim.duration + anim.startLevel;
  if (elapsed < 0 || elapsed > anim.duration || level < 0 || level > 254) {
    EndAnimation();
    return;
  }
  POINT cur;
  GetCursorPos(&cur);
  if ((cur.x != anim.lastCursor.x || cur.y != anim.lastCursor.y) && PtInRect(&anim.screenClient, cur)) {
    EndAnimation();  // the user reached for the menu: show it whole at once
    return;
  }
  anim.lastCursor = cur;
  if (level <= anim.lastLevel) return;
  anim.lastLevel = static_cast<int>(level);
  if (anim.fade) {
    SetAlpha(anim.wnd, anim.lastLevel);
    return;
  }
  const int w = anim.width, h = anim.height, l = anim.lastLevel;
  int dx = 0, dy = 0;
  // With h = 200 and level 102, MulDiv gives 80 and dy is -120, so the lowest 80 rows of the
  // picture show at the window's top edge. The region moves by the same offset as the picture.
  if (anim.slideFrom & sfFromTop) dy = MulDiv(h, l, 255) - h;
  if (anim.slideFrom & sfFromBottom) dy = h - MulDiv(h, l, 255);
  if (anim.slideFrom & sfFromLeft) dx = MulDiv(w, l, 255) - w;
  if (anim.slideFrom & sfFromRight) dx = w - MulDiv(w, l, 255);
  SetWindowRgn(anim.wnd, CreateRectRgn(dx, dy, dx + w, dy + h), FALSE);
  BitBlt(anim.wndDC, dx, dy, w, h, anim.memDC, 0, 0, SRCCOPY);
}

void EndAnimation() {
  if (!anim.running) return;
  // Cleared first, so that a message sent while the style or region changes finds nothing to end
  // if it leads back here.
  anim.running = false;
  HWND wnd = anim.wnd;
  if (anim.fade)
    SetWindowLongA(wnd, GWL_EXSTYLE, GetWindowLongA(wnd, GWL_EXSTYLE) & ~WS_EX_LAYERED);
  else
    SetWindowRgn(wnd, nullptr, FALSE);
  if (anim.wndDC && anim.memDC) BitBlt(anim.wndDC, 0, 0, anim.width, anim.height, anim.memDC, 0, 0, SRCCOPY);
  ReleaseResources();
  anim.wnd = nullptr;
  // Sent last, when the state is already released, so a handler may start another animation.
  SendNotifyMessageA(wnd, WM_TB_ENDANIMATION, 0, 0);
}

void StopPopupAnimation(HWND wnd) {
  if (anim.running && (wnd == nullptr || wnd == anim.wnd)) EndAnimation();
}

}  // namespace kelnor
