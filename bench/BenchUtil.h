// Small helpers shared by the benchmarks that take their fixtures and
// reference times from scripts/bench.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

// The optional ROUNDS argument at argv[index]: at least 1, 2 when absent.
inline int RoundsArg(int argc, char** argv, int index) {
  return argc > index ? std::max(1, std::atoi(argv[index])) : 2;
}

// Prints what the zip engine reports (messages, which it answers with OK,
// and skipped files) and counts each as a problem; for both zip kits.
template <class Kit>
void ReportKitProblems(Kit& kit, int& problems) {
  kit.OnHandleMessage = [&problems](auto*, int, const auto& m1, const auto& m2, uint32_t, int& ret) {
    std::printf("engine message: %s %s\n", m1.c_str(), m2.c_str());
    ++problems;
    ret = IDOK;
  };
  kit.OnSkippingFile = [&problems](auto*, auto, const auto& name, int, bool&) {
    std::printf("skipped: %s\n", name.c_str());
    ++problems;
  };
}

}  // namespace kelnor::bench
