// Small helpers shared by the benchmarks that take their fixtures and
// reference times from scripts/bench.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

namespace kelnor::bench {

inline double Seconds() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// The shell passes Linux paths; Wine shows the Linux root as drive Z:.
inline std::string WindowsPath(std::string p) {
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& ch : p)
    if (ch == '/') ch = '\\';
  while (p.size() > 3 && p.back() == '\\') p.pop_back();
  return p;
}

inline long long FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return -1;
  return (static_cast<long long>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

}  // namespace kelnor::bench
