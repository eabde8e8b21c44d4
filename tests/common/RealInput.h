// Mouse and key input as the user gives it: SendInput moves the pointer,
// presses the buttons and the keys, and the message loop delivers what
// follows to whatever window is under the pointer or has the focus. Each step pumps messages until a condition
// holds or a generous bound runs out, so a loaded machine only slows it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "framework/ui/Forms.h"

namespace kelnor::test {

// Pumps the application's messages until done() holds (true) or about ten
// seconds of tries have passed (false).
inline bool PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    kelnor::Application->ProcessMessages();
    if (done()) return true;
    Sleep(5);
  }
  return done();
}

// Lets the input in hand reach its windows.
inline void PumpInput() {
  for (int i = 0; i < 10; ++i) {
    kelnor::Application->ProcessMessages();
    Sleep(5);
  }
}

inline void SendMouse(DWORD flags, POINT screen = POINT{-1, -1}) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  if (screen.x >= 0) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    in.mi.dx = static_cast<LONG>((screen.x * 65535 + w / 2) / (w - 1));
    in.mi.dy = static_cast<LONG>((screen.y * 65535 + h / 2) / (h - 1));
    in.mi.dwFlags |= MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  }
  SendInput(1, &in, sizeof(in));
}

// Moves the pointer to a screen point and waits until it is there.
inline void MoveMouseTo(POINT screen) {
  SendMouse(0, screen);
  PumpUntil([&] {
    POINT p;
    GetCursorPos(&p);
    return p.x == screen.x && p.y == screen.y;
  });
  PumpInput();
}

// Moves the pointer to the screen's far corner, away from every test
// window, so that no hover from an earlier step reaches the next one.
inline void ParkPointer() { MoveMouseTo(POINT{GetSystemMetrics(SM_CXSCREEN) - 5, GetSystemMetrics(SM_CYSCREEN) - 5}); }

// Shows the form in front with the pointer parked, and lets what that
// brings settle.
inline void ShowInFront(kelnor::TCustomForm* form) {
  ParkPointer();
  form->Show();
  SetForegroundWindow(form->Handle());
  PumpInput();
}

inline void LeftDown() {
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  PumpInput();
}

inline void LeftUp() {
  SendMouse(MOUSEEVENTF_LEFTUP);
  PumpInput();
}

// A left click at a screen point: press and release are both given before
// the messages are pumped, since a press may start a loop of its own (a
// menu) that runs until the release.
inline void ClickAt(POINT screen) {
  MoveMouseTo(screen);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  SendMouse(MOUSEEVENTF_LEFTUP);
  PumpInput();
}

// One key going down or up, as the keyboard gives it.
inline void SendKey(WORD key, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = key;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof(in));
}

// A key pressed and released, with Alt held around it when asked; the
// messages are pumped once all of it is given (a key may start a loop).
inline void TapKey(WORD key, bool alt = false) {
  if (alt) SendKey(VK_MENU, false);
  SendKey(key, false);
  SendKey(key, true);
  if (alt) SendKey(VK_MENU, true);
  PumpInput();
}

// The keyboard's focus on a window, its top window brought to the front.
inline void FocusWindow(HWND w) {
  SetForegroundWindow(GetAncestor(w, GA_ROOT));
  SetFocus(w);
  PumpInput();
}

// A key pressed and released with Ctrl held around it (Ctrl+A, Ctrl+V).
inline void CtrlKey(WORD key) {
  SendKey(VK_CONTROL, false);
  SendKey(key, false);
  SendKey(key, true);
  SendKey(VK_CONTROL, true);
  PumpInput();
}

// Characters as the keyboard gives them, one Unicode key each, so that a
// window that is not wide turns a letter beyond its code page into "?".
// One UTF-16 unit as a Unicode key, pressed and let go; nothing pumped.
inline void SendUnicodeKey(wchar_t c) {
  INPUT in[2] = {};
  for (INPUT& i : in) {
    i.type = INPUT_KEYBOARD;
    i.ki.wScan = c;
    i.ki.dwFlags = KEYEVENTF_UNICODE;
  }
  in[1].ki.dwFlags |= KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}

inline void TypeWide(const std::wstring& text) {
  for (wchar_t c : text) SendUnicodeKey(c);
  PumpInput();
}

// A point of a control in screen coordinates.
inline POINT ScreenPointOf(kelnor::TControl* c, int x, int y) { return c->ClientToScreen(POINT{x, y}); }

}  // namespace kelnor::test
