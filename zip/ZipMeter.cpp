#include "zip/ZipMeter.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace kelnor::zipscan {

KELNOR_IMPLEMENT(ETooTangled, EBadZipFile)

namespace detail {
std::atomic<int> meterScopes{0};
}

namespace {
std::atomic<int64_t> unitsDone{0};
std::atomic<int64_t> peakKept{0};
constexpr int64_t kPumpEvery = 4 << 20;

// The thread's meter sits in a slot of the system's thread-local storage:
// the compiler's own thread_local goes through a lookup behind a lock here,
// at every read of the archive.
DWORD MeterSlot() {
  static const DWORD slot = TlsAlloc();
  return slot;
}
void SetCurrent(TMeter* m) { TlsSetValue(MeterSlot(), m); }
}  // namespace

TMeter::TMeter(int64_t fileSize, std::function<void(bool)> pump) : pump_(std::move(pump)) {
  const int64_t size = std::max<int64_t>(fileSize, 0);
  budget_ = BudgetForTests > 0 ? BudgetForTests : kWorkPerByte * size + kWorkConstant;
  memoryBudget_ = std::min(kMemoryPerByte * size + kMemoryConstant, kMemoryCap);
}

TMeter::~TMeter() { unitsDone += sinceClock_; }

void TMeter::Stop(const AnsiString& why) {
  exhausted_ = true;
  // The first stop's words: what came after it was bounded by what it
  // found.
  const AnsiString words = why.empty() ? AnsiString(kTooTangled) : why;
  if (stopWords_.empty()) stopWords_ = words;
  throw ETooTangled(words);
}

void TMeter::Due() {
  unitsDone += sinceClock_;
  sincePump_ += sinceClock_;
  sinceClock_ = 0;
  if (!pump_ || pumping_) return;
  // The pump may read another file (a preview, say): not on this meter.
  const bool now = sincePump_ >= kPumpEvery;
  if (now) sincePump_ = 0;
  pumping_ = true;
  TMeter* saved = CurrentMeter();
  SetCurrent(nullptr);
  struct TBack {
    TMeter* m;
    TMeter* saved;
    ~TBack() { m->pumping_ = false, SetCurrent(saved); }
  } back{this, saved};
  pump_(now);
}

void TMeter::Remember(int64_t bytes) {
  kept_ += bytes;
  if (kept_ > peakKept_) {
    peakKept_ = kept_;
    for (int64_t seen = peakKept.load(); seen < peakKept_ && !peakKept.compare_exchange_weak(seen, peakKept_);) {
    }
  }
  if (kept_ > memoryBudget_ && !settled_) Stop();
}

TMeter* CurrentMeter() {
  // The slot's read sets the thread's last error: the caller's is kept.
  const DWORD error = GetLastError();
  auto* m = static_cast<TMeter*>(TlsGetValue(MeterSlot()));
  SetLastError(error);
  return m;
}

void TooManyStructures() {
  static_assert(kMaxStructuresShown == 4194304, "the words below name the bound");
  const AnsiString why = AnsiString(kTooTangled) +
                         " Het bevat meer dan 4.194.304 zip-structuren (kopteksten van bestanden en regels van de "
                         "inhoudsopgave) in de delen die doorzocht moeten worden: meer dan Kelnor in een beschadigd "
                         "backup-bestand naloopt.";
  if (TMeter* m = CurrentMeter()) m->Stop(why);
  throw ETooTangled(why);
}

TMeterScope::TMeterScope(TMeter* m) : previous_(CurrentMeter()) {
  ++detail::meterScopes;
  SetCurrent(m);
}
TMeterScope::~TMeterScope() {
  SetCurrent(previous_);
  --detail::meterScopes;
}

int64_t MeterUnitsDone() { return unitsDone.load(); }
int64_t MeterPeakKept() { return peakKept.load(); }

}  // namespace kelnor::zipscan
