// A picture of the whole test display as the X server holds it: the root
// window read by ImageMagick's import, which Wine starts like any Linux
// program. What the user would see, drag pictures and all; no window's own
// painting is asked for.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#include "tests/common/RealInput.h"

namespace kelnor::test {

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
