// A Windows NT version for the OS-version seam: tests that run the code as
// it behaves on an older or newer system than the one under the tests.
#pragma once

#include <windows.h>

namespace kelnor::test {

inline OSVERSIONINFOEXA FakeWindowsVersion(DWORD major, DWORD minor = 0) {
  OSVERSIONINFOEXA v{};
  v.dwOSVersionInfoSize = sizeof v;
  v.dwMajorVersion = major;
  v.dwMinorVersion = minor;
  v.dwPlatformId = VER_PLATFORM_WIN32_NT;
  return v;
}

}  // namespace kelnor::test
