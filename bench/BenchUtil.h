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

// A step timed beside its reference. Both sides run in every round and
// take turns going first, so that neither pays alone for a busy machine or
// a cold cache; each side's best round counts. Rounds go on (from
// minRounds up to maxRounds) until neither side's best has dropped by more
// than 2% for four rounds: a ratio of two bests that are both still high
// can look steady. The spread is the lowest and highest ratio of a single
// round: a wide one says the machine was busy while it ran.
struct PairedTimes {
  double subject = 1e9, reference = 1e9;  // best round of each side, seconds
  double lowest = 1e9, highest = 0;       // ratio of a single round
  int rounds = 0;
  double Ratio() const { return subject / reference; }
};

// Subject and Reference are called once per round and return the seconds
// of what they timed (each does its own untimed preparation).
template <class Subject, class Reference>
PairedTimes PairedRounds(Subject&& subject, Reference&& reference, int minRounds = 9, int maxRounds = 30) {
  PairedTimes p;
  int steady = 0;  // rounds since a best last dropped by more than 2%
  for (int round = 0; round < maxRounds; ++round) {
    double s, r;
    if (round % 2 == 0) {
      s = subject();
      r = reference();
    } else {
      r = reference();
      s = subject();
    }
    const bool dropped = s < p.subject * 0.98 || r < p.reference * 0.98;
    p.subject = std::min(p.subject, s);
    p.reference = std::min(p.reference, r);
    p.lowest = std::min(p.lowest, s / r);
    p.highest = std::max(p.highest, s / r);
    p.rounds = round + 1;
    steady = dropped ? 0 : steady + 1;
    if (p.rounds >= minRounds && steady >= 4) break;
  }
  return p;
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
