#include "framework/base/MessageQueue.h"

#include "framework/base/Guards.h"

namespace kelnor {

namespace {
thread_local bool g_readingWide = false;
}  // namespace

BOOL PeekMessageWide(MSG& msg, HWND wnd, UINT first, UINT last, UINT flags) {
  const bool outer = g_readingWide;
  g_readingWide = true;
  auto done = ScopeExit([&] { g_readingWide = outer; });
  return PeekMessageW(&msg, wnd, first, last, flags);
}

bool ReadingMessageWide() { return g_readingWide; }

bool TakeMessage(MSG& msg, UINT flags, bool& wide) { return TakeMessageIn(msg, nullptr, 0, 0, flags, wide); }

bool TakeMessageIn(MSG& msg, HWND wnd, UINT first, UINT last, UINT flags, bool& wide) {
  // The message first in line names the window; it is then taken by itself,
  // so that a message queued meanwhile is not read in another window's form.
  MSG next{};
  if (!PeekMessageW(&next, wnd, first, last, (flags & ~PM_REMOVE) | PM_NOREMOVE)) return false;
  wide = !next.hwnd || IsWindowUnicode(next.hwnd);
  auto take = [&](HWND w, UINT from, UINT to) {
    return wide ? PeekMessageWide(msg, w, from, to, flags) : PeekMessageA(&msg, w, from, to, flags);
  };
  return take(next.hwnd, next.message, next.message) || take(wnd, first, last);
}

LRESULT DispatchTakenMessage(const MSG& msg, bool wide) {
  return wide ? DispatchMessageW(&msg) : DispatchMessageA(&msg);
}

bool WaitTakeMessage(MSG& msg, bool& wide) {
  while (!TakeMessage(msg, PM_REMOVE, wide)) WaitMessage();
  return msg.message != WM_QUIT;
}

}  // namespace kelnor
