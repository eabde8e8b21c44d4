// One meter for the whole reading of an archive's directory and of what
// the damage left: every step that reads the file, searches, decodes,
// walks records or candidates, or keeps what it found, counts its work
// here. The work has a budget of a fixed multiple of the file's size plus
// a constant, and what the reading keeps likewise (never more than
// kMemoryCap). Where either is spent the reading stops with ETooTangled:
// the caller keeps what it verified and names the rest. The window's pump
// runs from the same count, so that no step that counts can freeze it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "zip/ZipSupport.h"

namespace kelnor::zipscan {

// The reading spent its budget: the file is too tangled to search further.
KELNOR_EXCEPTION(ETooTangled, EBadZipFile)

// The words of the stop.
inline constexpr const char* kTooTangled = "Het backup-bestand is te verward om verder te doorzoeken.";
// The most structures (local headers, records, end records) the map of a
// damaged backup holds, as the stop names it.
inline constexpr int64_t kMaxStructuresShown = int64_t(1) << 22;
// Stops the reading: the map of the file would hold more structures.
[[noreturn]] void TooManyStructures();

class TMeter {
 public:
  // Units of work: a byte read, searched or fed to a decoder is one, a
  // byte a decoder makes a quarter (unless its stream verifies, below), a
  // step (a structure, record, candidate or block looked at, a read made)
  // kStep.
  static constexpr int64_t kStep = 32;
  static constexpr int64_t kWorkPerByte = 64;
  static constexpr int64_t kWorkConstant = int64_t(256) << 20;
  // Bytes kept: the map of the structures, the blocks decoded, the ends
  // and entries found.
  static constexpr int64_t kMemoryPerByte = 8;
  static constexpr int64_t kMemoryConstant = int64_t(64) << 20;
  static constexpr int64_t kMemoryCap = int64_t(640) << 20;

  // pump(true) lets the window answer now, pump(false) when it is due.
  TMeter(int64_t fileSize, std::function<void(bool)> pump);
  // The pump of the reader that now holds what the reading found.
  void SetPump(std::function<void(bool)> pump) { pump_ = std::move(pump); }
  // Tests only: where above 0, every reading's budget of work instead.
  static inline int64_t BudgetForTests = 0;

  // Inline, and a look at the clock only every kClockEvery units: the
  // reads of a directory of a hundred thousand records charge it a few
  // times each.
  void Charge(int64_t units) {
    units = units > 1 ? units : 1;
    spent_ += units;
    sinceClock_ += units;
    if (spent_ > budget_ && !settled_) Stop();
    if (sinceClock_ >= kClockEvery) Due();
  }
  void Step(int64_t steps = 1) { Charge(kStep * steps); }
  // Bytes a decoder made, on credit until its stream is judged: output
  // that verifies (a stream that ends where its descriptor says, with the
  // right CRC) is priced by the bytes read alone, so that the budget
  // scales with the file and never with how well its data pack; output
  // that does not is charged then, a quarter unit a byte. The clock and
  // the pump go by it all the same: making it takes the time it takes.
  void MadeOnCredit(int64_t bytes) {
    credit_ += bytes / 4;
    sinceClock_ += bytes / 4;
    if (sinceClock_ >= kClockEvery) Due();
  }
  void Verified() { credit_ = 0; }
  void Unverified() {
    const int64_t c = credit_;
    credit_ = 0;
    spent_ += c;
    if (spent_ > budget_ && !settled_) Stop();
  }
  void Remember(int64_t bytes);
  ~TMeter();
  TMeter(const TMeter&) = delete;
  TMeter& operator=(const TMeter&) = delete;
  void Forget(int64_t bytes) { kept_ -= bytes; }

  int64_t Spent() const { return spent_; }
  int64_t Budget() const { return budget_; }
  int64_t Kept() const { return kept_; }
  int64_t PeakKept() const { return peakKept_; }
  int64_t MemoryBudget() const { return memoryBudget_; }
  // The budget was spent (the reading was stopped).
  bool Exhausted() const { return exhausted_; }
  // The words of the stop, where the reading was stopped: what bound it
  // met, for the caller to show as it stands.
  const AnsiString& StopWords() const { return stopWords_; }
  // Where the reading stopped, where a step knows: the first byte it did
  // not search; -1 where no step said.
  int64_t StoppedAt = -1;
  // Once the reading handled the stop, the steps that follow it (bounded
  // by what was found) count on without being stopped again.
  void Settle() { settled_ = true; }

  // Stops the reading: the work or memory spent, or, with a text, what
  // else bounds it.
  [[noreturn]] void Stop(const AnsiString& why = AnsiString());

 private:
  // Between two looks at the clock (and at the pump): a step's worth of
  // small charges, or this much work in larger ones.
  static constexpr int64_t kClockEvery = 16 << 10;
  // The units since the clock's last look told, and the pump turned where
  // due.
  void Due();
  int64_t budget_, memoryBudget_;
  int64_t spent_ = 0, kept_ = 0, peakKept_ = 0, credit_ = 0;
  int64_t sincePump_ = 0, sinceClock_ = 0;
  bool exhausted_ = false, settled_ = false, pumping_ = false;
  AnsiString stopWords_;
  std::function<void(bool)> pump_;
};

// The meter of the reading this thread runs, or null: the reads of the
// archive's buffered stream and the scan reader's looks count on it.
TMeter* CurrentMeter();
// Whether any thread runs a reading on a meter now: where none does (a
// restore's extraction, say), a read asks no further.
namespace detail {
extern std::atomic<int> meterScopes;
}
inline bool AnyMeterScope() { return detail::meterScopes.load(std::memory_order_relaxed) != 0; }
inline void ChargeCurrent(int64_t units) {
  if (!AnyMeterScope()) return;
  if (TMeter* m = CurrentMeter()) m->Charge(units);
}

// Makes `m` the thread's meter while it lives.
class TMeterScope {
 public:
  explicit TMeterScope(TMeter* m);
  ~TMeterScope();
  TMeterScope(const TMeterScope&) = delete;
  TMeterScope& operator=(const TMeterScope&) = delete;

 private:
  TMeter* previous_;
};

// Every unit charged on any meter since the program started (less those
// a live meter has not told yet, under kClockEvery each), and the largest
// count of bytes a reading kept (for tests and the benchmarks).
int64_t MeterUnitsDone();
int64_t MeterPeakKept();

}  // namespace kelnor::zipscan
