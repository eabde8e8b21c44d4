/*
 * Freezes a rectangle of the screen under a topmost layered window that holds a copy of its
 * pixels, and takes that window away after a time limit or when another window of the thread is
 * activated. Cover copies, shows and only then stores its state; a WM_TIMER in CoverProc or an
 * HCBT_ACTIVATE in ActivationHook leads to Due, which runs the callback once and then Remove. Both
 * static procedures find the object through the file-wide pointer current, so one cover can be up
 * at a time.
 */
#include "framework/ui/ScreenCover.h"

#include "framework/base/Guards.h"
#include "framework/ui/Forms.h"

namespace kelnor {

namespace {

constexpr wchar_t kCoverClass[] = L"KelnorScreenCover";
constexpr UINT_PTR kBoundTimer = 1;
// The cover up now (one at a time, on the window thread).
TScreenCover* current = nullptr;

bool RegisterCoverClass(WNDPROC proc) {
  WNDCLASSW wc{};
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // A second cover finds the class in place; registering it again would fail.
  if (GetClassInfoW(instance, kCoverClass, &wc)) return true;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kCoverClass;
  return RegisterClassW(&wc) != 0;
}

}  // namespace

bool TScreenCover::Cover(const RECT& place, HWND keep, UINT bound, std::function<void()> due) {
  if (wnd_ || current) return false;
  const int w = place.right - place.left, h = place.bottom - place.top;
  if (w <= 0 || h <= 0 || !RegisterCoverClass(&CoverProc)) return false;

  // The picture: what the screen shows there now, made opaque.
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  auto releaseScreen = ScopeExit([&] { ReleaseDC(nullptr, screen); });
  HDC mem = CreateCompatibleDC(screen);
  if (!mem) return false;
  auto deleteMem = ScopeExit([&] { DeleteDC(mem); });
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!picture || !bits) return false;
  auto deletePicture = ScopeExit([&] { DeleteObject(picture); });
  const HGDIOBJ old = SelectObject(mem, picture);
  // Runs before deletePicture, as guards end in reverse order: a bitmap still selected into a DC
  // is not deleted.
  auto deselect = ScopeExit([&] { SelectObject(mem, old); });
  if (!BitBlt(mem, 0, 0, w, h, screen, place.left, place.top, SRCCOPY | CAPTUREBLT)) return false;
  // GDI may batch its drawing, so the pixels are touched only after the flush.
  GdiFlush();
  auto* pixel = static_cast<DWORD*>(bits);
  // The alpha byte has to be 0xFF, or ULW_ALPHA would blend the copy as transparent. Rows of
  // 32-bit pixels have no padding, so w * h values cover the whole picture.
  for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) pixel[i] |= 0xFF000000u;

  // The window gets its picture before it is shown: shown first, it would
  // show nothing (or black) for a moment.
  HWND wnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                             kCoverClass, L"", WS_POPUP, place.left, place.top, w, h, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  if (!wnd) return false;
  auto destroy = ScopeExit([&] {
    if (wnd) DestroyWindow(wnd);
  });
  POINT at{place.left, place.top}, origin{0, 0};
  SIZE size{w, h};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (!UpdateLayeredWindow(wnd, screen, &at, &size, mem, &origin, 0, &blend, ULW_ALPHA)) return false;
  if (!SetTimer(wnd, kBoundTimer, bound, nullptr)) return false;
  // A dialog or message box of this thread would be hidden under the cover.
  HHOOK hook = SetWindowsHookExW(WH_CBT, &ActivationHook, nullptr, GetCurrentThreadId());
  if (!hook) return false;
  SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  if (!IsWindowVisible(wnd)) {
    UnhookWindowsHookEx(hook);
    return false;
  }
  wnd_ = wnd;
  // Disarms the destroy guard: from here the window belongs to wnd_ and goes in Remove.
  wnd = nullptr;
  keep_ = keep;
  hook_ = hook;
  due_ = std::move(due);
  current = this;
  return true;
}

void TScreenCover::Remove() {
  if (current == this) current = nullptr;
  if (hook_) UnhookWindowsHookEx(hook_);
  hook_ = nullptr;
  due_ = nullptr;
  // wnd_ is cleared first, so messages sent by DestroyWindow find no cover.
  if (HWND wnd = wnd_) {
    wnd_ = nullptr;
    DestroyWindow(wnd);
  }
}

void TScreenCover::Due() {
  if (!wnd_) return;
  // Called once: whatever it does, the cover goes.
  auto due = std::move(due_);
  due_ = nullptr;
  // Remove runs even when the callback throws, and finds nothing to do when the callback has
  // called it already.
  auto gone = ScopeExit([&] { Remove(); });
  if (due) due();
}

LRESULT CALLBACK TScreenCover::CoverProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    switch (msg) {
      case WM_TIMER:
        if (wp == kBoundTimer) {
          // A window timer repeats until it is killed.
          KillTimer(wnd, kBoundTimer);
          if (current && current->wnd_ == wnd) current->Due();
          return 0;
        }
        break;
      case WM_NCHITTEST: return HTTRANSPARENT;
      case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
      case WM_ERASEBKGND: return 1;
      case WM_PAINT:
        // Its picture is set once; painting it over would spoil it.
        ValidateRect(wnd, nullptr);
        return 0;
      case WM_NCPAINT: return 0;
    }
  } catch (...) {
    if (Application) Application->HandleException(nullptr);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

LRESULT CALLBACK TScreenCover::ActivationHook(int code, WPARAM wp, LPARAM lp) {
  try {
    if (code == HCBT_ACTIVATE && current) {
      // wp is the window about to be activated. The hook only watches: the answer returned is that
      // of the next hook.
      const HWND wnd = reinterpret_cast<HWND>(wp);
      if (wnd != current->keep_ && wnd != current->wnd_) current->Due();
    }
  } catch (...) {
    if (Application) Application->HandleException(nullptr);
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace kelnor
