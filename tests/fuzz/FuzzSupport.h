// What the mutation tests share: the number of inputs (a short fixed share
// in the suite, a long pass by hand through KELNOR_FUZZ_COUNT), a mutator
// for small text and binary inputs, and a watch on each input's time and
// memory that also names the input a crash or a hang was on.
//
// A long pass by hand, one parser at a time:
//   KELNOR_FUZZ_COUNT=20000 wine64 test_fuzz.exe --gtest_filter=FuzzCsv.*
// Each input is written to "fuzz_current_<name>.bin" before it runs, so
// that the input of a crash is at hand; an input that fails the run is
// kept as "fuzz_failure_<name>_<n>.bin".
#pragma once

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kelnor::fuzz {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

inline void WriteBytes(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A long pass asked for by hand: its count, else 0.
inline int LongRunCount() {
  const char* v = std::getenv("KELNOR_FUZZ_COUNT");
  return v ? std::max(0, std::atoi(v)) : 0;
}

// A kept input to run again (KELNOR_FUZZ_REPLAY names its file), else null.
inline const Bytes* Replay() {
  static const Bytes* replay = [] {
    const char* path = std::getenv("KELNOR_FUZZ_REPLAY");
    if (!path) return static_cast<Bytes*>(nullptr);
    std::ifstream f(path, std::ios::binary);
    return new Bytes(std::istreambuf_iterator<char>(f), {});
  }();
  return replay;
}

// The inputs of one parser: the suite's short share, or the long count;
// a replay runs its input once for each way the test uses it.
inline int InputCount(int suiteShare) {
  if (Replay()) return 4;
  const int n = LongRunCount();
  return n > 0 ? n : suiteShare;
}

// The input of round n: a replayed input, a seed, or a mutation.
template <class Make>
Bytes InputOf(Make make) {
  return Replay() ? *Replay() : make();
}

// Numbers at the borders of what parsers count, size and index with.
inline const std::vector<std::string>& BorderNumbers() {
  static const std::vector<std::string> v = {"-1",         "0",          "1",          "2147483647", "2147483648",
                                             "-2147483648", "1000000000", "4294967295", "65535",      "65536",
                                             "32767",      "32768",      "255",        "256",        "-2",
                                             "99999999999999999999",     "9223372036854775807", "1e308", "0x7FFFFFFF"};
  return v;
}

// Seeded mutations of a small valid input: bit flips, bytes set, inserted
// and deleted, stretches copied within it and spliced in from another
// seed, numbers set to border values (in text, the digits of a number; in
// binary, 1, 2 or 4 bytes), a stretch repeated many times (huge counts,
// long values, deep nesting) and tokens of the format put in anywhere.
class TMutator {
 public:
  TMutator(std::vector<Bytes> seeds, std::vector<std::string> tokens, bool text, uint32_t seed)
      : seeds_(std::move(seeds)), tokens_(std::move(tokens)), text_(text), g_(seed) {}

  std::mt19937& Random() { return g_; }
  const std::vector<Bytes>& Seeds() const { return seeds_; }

  Bytes Next() {
    Bytes b = seeds_[g_() % seeds_.size()];
    const int ops = 1 + int(g_() % 5);
    for (int k = 0; k < ops; ++k) Apply(b);
    return b;
  }

 private:
  size_t At(const Bytes& b) { return b.empty() ? 0 : g_() % (b.size() + 1); }

  void Apply(Bytes& b) {
    const size_t at = At(b);
    switch (g_() % 11) {
      case 0:
        if (at < b.size()) b[at] ^= uint8_t(1u << (g_() % 8));
        break;
      case 1:
        if (at < b.size()) b[at] = uint8_t(g_());
        break;
      case 2: {  // a few bytes inserted: noise, or control and quote characters
        static const char special[] = {'\0', '\r', '\n', '"', '\'', ',', '=', '[', ']', '(', ')', '%', '\\', ';', ':'};
        const size_t n = 1 + g_() % 4;
        Bytes ins(n);
        for (auto& x : ins) x = g_() % 2 ? uint8_t(g_()) : uint8_t(special[g_() % sizeof special]);
        b.insert(b.begin() + long(at), ins.begin(), ins.end());
        break;
      }
      case 3:  // a stretch deleted
        if (at < b.size()) b.erase(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + 1 + g_() % 32)));
        break;
      case 4:  // cut short
        b.resize(at);
        break;
      case 5: {  // a stretch of this input copied elsewhere
        if (b.empty()) break;
        const size_t from = g_() % b.size(), len = std::min<size_t>(1 + g_() % 64, b.size() - from);
        Bytes chunk(b.begin() + long(from), b.begin() + long(from + len));
        b.insert(b.begin() + long(At(b)), chunk.begin(), chunk.end());
        break;
      }
      case 6: {  // a stretch of another seed spliced in
        const Bytes& other = seeds_[g_() % seeds_.size()];
        if (other.empty()) break;
        const size_t from = g_() % other.size(), len = std::min<size_t>(1 + g_() % 128, other.size() - from);
        b.insert(b.begin() + long(at), other.begin() + long(from), other.begin() + long(from + len));
        break;
      }
      case 7:
      case 8:
        BorderNumber(b, at);
        break;
      case 9: {  // a stretch repeated: a huge count of lines, a long value, deep nesting
        if (b.empty()) break;
        const size_t from = g_() % b.size(), len = std::min<size_t>(1 + g_() % 24, b.size() - from);
        static const int times[] = {2, 50, 500, 3000, 20000};
        const int n = times[g_() % 5];
        Bytes chunk(b.begin() + long(from), b.begin() + long(from + len)), rep;
        rep.reserve(chunk.size() * size_t(n));
        for (int i = 0; i < n && rep.size() < (1u << 20); ++i) rep.insert(rep.end(), chunk.begin(), chunk.end());
        b.insert(b.begin() + long(from), rep.begin(), rep.end());
        break;
      }
      case 10:
        if (!tokens_.empty()) {
          const std::string& t = tokens_[g_() % tokens_.size()];
          b.insert(b.begin() + long(at), t.begin(), t.end());
        }
        break;
    }
  }

  void BorderNumber(Bytes& b, size_t at) {
    if (text_) {
      // The digits of the next number at or after at (or at at itself).
      size_t start = at;
      while (start < b.size() && !(b[start] >= '0' && b[start] <= '9')) ++start;
      if (start >= b.size()) start = at;
      size_t end = start;
      while (end < b.size() && ((b[end] >= '0' && b[end] <= '9') || (end == start && b[end] == '-'))) ++end;
      const std::string& v = BorderNumbers()[g_() % BorderNumbers().size()];
      b.erase(b.begin() + long(start), b.begin() + long(end));
      b.insert(b.begin() + long(start), v.begin(), v.end());
    } else {
      static const uint32_t values[] = {0, 1, 0xFF, 0x7F, 0x80, 0xFFFF, 0x8000, 0x7FFF, 0xFFFFFFFF, 0x7FFFFFFF,
                                        0x80000000, 1000000000, 59488, 100000};
      const uint32_t v = values[g_() % (sizeof values / sizeof values[0])];
      const size_t width = size_t(1) << (g_() % 3);
      const bool big = g_() % 4 == 0;  // now and then big-endian
      for (size_t i = 0; i < width && at + i < b.size(); ++i)
        b[at + i] = uint8_t(v >> (8 * (big ? width - 1 - i : i)));
    }
  }

  std::vector<Bytes> seeds_;
  std::vector<std::string> tokens_;
  bool text_;
  std::mt19937 g_;
};

// The working set of the process now, and the most it has had.
inline std::pair<size_t, size_t> WorkingSet() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) return {0, 0};
  return {c.WorkingSetSize, c.PeakWorkingSetSize};
}

// Watches one input at a time. Begin writes the input where a crash leaves
// it; a thread ends the process when an input runs away (the input's file
// names it); End reports an input that grew the process by more than its
// memory bound, and in a long pass by hand one that took over a second.
// The suite holds no input to a time: under the heap checks and on a busy
// machine one input of a few hundred kilobytes takes half a minute or more,
// so only an input that runs for many minutes ends the run there.
class TInputWatch {
 public:
  explicit TInputWatch(const std::string& name)
      : name_(name),
        current_("fuzz_current_" + name + ".bin"),
        limitMs_(LongRunCount() > 0 ? 1000 : 0),
        runawayMs_(LongRunCount() > 0 ? 60000 : 600000),
        reportedPeak_(WorkingSet().second) {
    thread_ = std::thread([this] {
      while (!stop_) {
        Sleep(200);
        const DWORD started = started_;
        if (started && int32_t(GetTickCount() - started) > int32_t(runawayMs_)) {
          std::fprintf(stderr, "runaway input (over %u s); it is in %s\n", unsigned(runawayMs_ / 1000),
                       current_.c_str());
          std::fflush(stderr);
          TerminateProcess(GetCurrentProcess(), 3);
        }
      }
    });
  }
  ~TInputWatch() {
    stop_ = true;
    thread_.join();
    DeleteFileA(current_.c_str());
  }

  void Begin(const Bytes& input) {
    size_ = input.size();
    WriteBytes(current_, input);
    setBefore_ = WorkingSet().first;
    started_ = GetTickCount() | 1;
  }

  // Empty when the input kept within its bounds, else what it broke. The
  // first call ends the watch on the input (a test may end it after the
  // entry point, before checks of its own); later calls return empty.
  std::string End() {
    if (!started_) return {};
    const DWORD took = DWORD(std::max<int32_t>(0, int32_t(GetTickCount() - started_)));
    started_ = 0;
    const size_t peak = WorkingSet().second;
    std::string problem;
    // A second for a small input; a large one (a stretch repeated many
    // times) is allowed four milliseconds a kilobyte on top.
    const DWORD limit = limitMs_ + DWORD(size_ / 256);
    if (limitMs_ && took > limit) problem = "took " + std::to_string(took) + " ms";
    if (peak > setBefore_ + kMemoryBound && peak > reportedPeak_) {
      reportedPeak_ = peak;
      problem += (problem.empty() ? "" : "; ") + std::string("grew to ") + std::to_string(peak >> 20) + " MB";
    }
    if (took > slowestMs_) slowestMs_ = took;
    return problem;
  }

  // Keeps the input for a rerun and says where it is.
  std::string Keep(const Bytes& input) {
    if (Replay()) return std::getenv("KELNOR_FUZZ_REPLAY");
    const std::string path = "fuzz_failure_" + name_ + "_" + std::to_string(++kept_) + ".bin";
    WriteBytes(path, input);
    return path;
  }

  DWORD SlowestMs() const { return slowestMs_; }

 private:
  static constexpr size_t kMemoryBound = size_t(200) << 20;
  std::string name_, current_;
  DWORD limitMs_, runawayMs_;
  size_t size_ = 0;
  size_t setBefore_ = 0, reportedPeak_;
  std::atomic<DWORD> started_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
  int kept_ = 0;
  DWORD slowestMs_ = 0;
};

// Counts what a run's inputs ended in, for the long pass's report.
// The failures of one run, each reported with the file its input is kept
// in; a run stops after a few.
class TFailures {
 public:
  explicit TFailures(TInputWatch& watch) : watch_(watch) {}
  void operator()(const Bytes& input, const std::string& what) {
    ADD_FAILURE() << what << " (input kept as " << watch_.Keep(input) << ")";
    ++count_;
  }
  bool Enough() const { return count_ >= 5; }

 private:
  TInputWatch& watch_;
  int count_ = 0;
};

struct TTally {
  int inputs = 0, accepted = 0, refused = 0;
  void Print(const std::string& name, DWORD slowestMs) const {
    if (LongRunCount() > 0)
      std::printf("%s: %d inputs, %d accepted, %d refused with their error, slowest %u ms\n", name.c_str(), inputs,
                  accepted, refused, unsigned(slowestMs));
  }
  // A run (not a replay of one input) must have met both kinds: inputs the
  // parser took and inputs it refused with its own error.
  void ExpectBothKinds() const {
    if (Replay()) return;
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
  }
};

}  // namespace kelnor::fuzz
