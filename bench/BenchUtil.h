// Small helpers shared by the benchmarks that take their fixtures and
// reference times from scripts/bench.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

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

// The laps of one timed step, for PairedSlicedRounds: Lap() ends a slice.
class SliceClock {
 public:
  SliceClock() : last_(Seconds()) {}
  void Lap() {
    const double now = Seconds();
    laps_.push_back(now - last_);
    last_ = now;
  }
  std::vector<double> Laps() && { return std::move(laps_); }

 private:
  double last_;
  std::vector<double> laps_;
};

// Paired rounds for a step made of slices that do the same work in every
// round (the first tenth of the rows appended, the next tenth, ...):
// Subject and Reference return the seconds of each slice. On a busy machine
// a whole round of a few tens of milliseconds is seldom left alone by the
// scheduler, a slice of a few milliseconds often is: each slice's best
// round counts, and a side's time is the sum of its slices' bests. The
// spread is still that of whole rounds' ratios. With minSeconds the rounds
// also go on (up to maxRounds) until each side has spent that long in all.
template <class Subject, class Reference>
PairedTimes PairedSlicedRounds(Subject&& subject, Reference&& reference, int minRounds = 9, int maxRounds = 40,
                               double minSeconds = 0) {
  PairedTimes p;
  std::vector<double> bestSubject, bestReference;
  auto keepBest = [](std::vector<double>& best, const std::vector<double>& laps) {
    if (best.empty()) best.assign(laps.size(), 1e9);
    double sum = 0;
    for (size_t i = 0; i < laps.size() && i < best.size(); ++i) sum += best[i] = std::min(best[i], laps[i]);
    return sum;
  };
  auto total = [](const std::vector<double>& laps) {
    double sum = 0;
    for (double t : laps) sum += t;
    return sum;
  };
  int steady = 0;  // rounds since a sum of bests last dropped by more than 2%
  double spent = 0, spentReference = 0;
  for (int round = 0; round < maxRounds; ++round) {
    std::vector<double> s, r;
    if (round % 2 == 0) {
      s = subject();
      r = reference();
    } else {
      r = reference();
      s = subject();
    }
    const double bestS = keepBest(bestSubject, s), bestR = keepBest(bestReference, r);
    const bool dropped = bestS < p.subject * 0.98 || bestR < p.reference * 0.98;
    p.subject = bestS;
    p.reference = bestR;
    spent += total(s);
    spentReference += total(r);
    p.lowest = std::min(p.lowest, total(s) / total(r));
    p.highest = std::max(p.highest, total(s) / total(r));
    p.rounds = round + 1;
    steady = dropped ? 0 : steady + 1;
    if (p.rounds >= minRounds && steady >= 4 && spent >= minSeconds && spentReference >= minSeconds) break;
  }
  return p;
}

// The same for steps timed whole: Subject and Reference are called once
// per round and return the seconds of what they timed (each does its own
// untimed preparation). A step of a millisecond needs many rounds before
// its best stands: minSeconds (above) serves it.
template <class Subject, class Reference>
PairedTimes PairedRounds(Subject&& subject, Reference&& reference, int minRounds = 9, int maxRounds = 30,
                         double minSeconds = 0) {
  return PairedSlicedRounds([&] { return std::vector<double>{subject()}; },
                            [&] { return std::vector<double>{reference()}; }, minRounds, maxRounds, minSeconds);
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
