// The most memory this process has had in use so far, for checks that a
// step never made room for more than it should.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <cstddef>

namespace kelnor::test {

// The peak working set in bytes; 0 where the system cannot tell.
inline size_t PeakWorkingSet() {
  using Fn = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
  static auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "K32GetProcessMemoryInfo")));
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  if (!fn || !fn(GetCurrentProcess(), &c, sizeof c)) return 0;
  return c.PeakWorkingSetSize;
}

}  // namespace kelnor::test
