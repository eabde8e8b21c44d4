// A picture of the whole test display as the X server holds it: the root
// window read by ImageMagick's import, which Wine starts like any Linux
// program. What the user would see, drag pictures and all; no window's own
// painting is asked for. Where the messages may be pumped, the picture is
// taken once the screen has settled.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#include "tests/common/RealInput.h"
#include "tests/common/TestDib.h"

namespace kelnor::test {

// Pumps messages until the screen has shown the same picture for a
// quarter of a second, or twenty seconds have passed: a loaded machine can
// put a window's paint on the display a good while after the program drew
// it. A picture that only flips back to the one before the last change (a
// blinking caret) counts as settled.
inline void WaitForScreenToSettle() {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  if (w <= 0 || h <= 0) return;
  TestDib shot(w, h);
  if (!shot.Bits()) return;
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  auto grab = [&] {
    HDC screen = GetDC(nullptr);
    BitBlt(shot.Dc(), 0, 0, w, h, screen, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, screen);
    GdiFlush();
    const auto* p = reinterpret_cast<const unsigned char*>(shot.Bits());
    return std::string(p, p + bytes);
  };
  std::string last = grab(), before;
  DWORD since = ::GetTickCount();
  for (const DWORD start = since; ::GetTickCount() - start < 20000;) {
    for (int i = 0; i < 10; ++i) {
      kelnor::Application->ProcessMessages();
      Sleep(5);
    }
    std::string now = grab();
    if (now != last) {
      if (before.empty() || now != before) since = ::GetTickCount();
      before.swap(last);
      last.swap(now);
    } else if (::GetTickCount() - since >= 250) {
      break;
    }
  }
}

// Saves the root window as a PNG in the working folder (the build folder
// of the test program) and gives back whether the picture arrived. The
// messages are pumped meanwhile, so the application goes on drawing;
// without pump (from inside a modal loop of the program, whose messages
// are the loop's to take) it only waits.
inline bool SaveRootWindowPng(const char* name, bool pump = true) {
  wchar_t dir[MAX_PATH];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, dir);
  if (n == 0 || n >= MAX_PATH || (dir[0] != L'Z' && dir[0] != L'z') || dir[1] != L':') return false;
  // Wine's Z: drive is the Linux root.
  std::wstring unixDir(dir + 2);
  for (wchar_t& c : unixDir)
    if (c == L'\\') c = L'/';
  const std::wstring target = unixDir + L"/" + std::wstring(name, name + strlen(name));
  const std::wstring winTarget = std::wstring(dir) + L"\\" + std::wstring(name, name + strlen(name));
  DeleteFileW(winTarget.c_str());
  if (pump) WaitForScreenToSettle();
  // Written under another name first, so the file is whole once it is there.
  std::wstring cmd = L"Z:\\bin\\sh -c \"import -window root '" + target + L".part.png' && mv '" + target +
                     L".part.png' '" + target + L"'\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  // A Linux program gives no process handle: its file says it is done.
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  auto arrived = [&] { return GetFileAttributesW(winTarget.c_str()) != INVALID_FILE_ATTRIBUTES; };
  if (!pump) {
    for (int i = 0; i < 6000 && !arrived(); ++i) Sleep(5);  // the same half minute and more
    return arrived();
  }
  for (int i = 0; i < 3; ++i)  // up to half a minute on a loaded machine
    if (PumpUntil(arrived)) return true;
  return false;
}

}  // namespace kelnor::test
