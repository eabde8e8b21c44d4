#include "zip/ZipMeter.h"

#include <algorithm>
#include <atomic>

namespace kelnor::zipscan {

KELNOR_IMPLEMENT(ETooTangled, EBadZipFile)

namespace {
thread_local TMeter* current = nullptr;
std::atomic<int64_t> unitsDone{0};
std::atomic<int64_t> peakKept{0};
// Between two looks at the clock: a step's worth of small charges, or
// this much work in larger ones.
constexpr int64_t kClockEvery = 16 << 10;
constexpr int64_t kPumpEvery = 4 << 20;
}  // namespace

TMeter::TMeter(int64_t fileSize, std::function<void(bool)> pump) : pump_(std::move(pump)) {
  const int64_t size = std::max<int64_t>(fileSize, 0);
  budget_ = BudgetForTests > 0 ? BudgetForTests : kWorkPerByte * size + kWorkConstant;
  memoryBudget_ = std::min(kMemoryPerByte * size + kMemoryConstant, kMemoryCap);
}

void TMeter::Stop(const AnsiString& why) {
  exhausted_ = true;
  throw ETooTangled(why.empty() ? AnsiString(kTooTangled) : why);
}

void TMeter::Charge(int64_t units) {
  units = std::max<int64_t>(units, 1);
  spent_ += units;
  unitsDone += units;
  sincePump_ += units;
  sinceClock_ += units;
  if (spent_ > budget_ && !settled_) Stop();
  if (!pump_ || pumping_) return;
  if (sincePump_ >= kPumpEvery) {
    sincePump_ = sinceClock_ = 0;
    // The pump may read another file (a preview, say): not on this meter.
    pumping_ = true;
    TMeter* saved = current;
    current = nullptr;
    struct TBack {
      TMeter* m;
      TMeter* saved;
      ~TBack() { m->pumping_ = false, current = saved; }
    } back{this, saved};
    pump_(true);
  } else if (sinceClock_ >= kClockEvery) {
    sinceClock_ = 0;
    pumping_ = true;
    TMeter* saved = current;
    current = nullptr;
    struct TBack {
      TMeter* m;
      TMeter* saved;
      ~TBack() { m->pumping_ = false, current = saved; }
    } back{this, saved};
    pump_(false);
  }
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

TMeter* CurrentMeter() { return current; }

void TooManyStructures() {
  static_assert(kMaxStructuresShown == 4194304, "the words below name the bound");
  const AnsiString why = AnsiString(kTooTangled) +
                         " Het bevat meer dan 4.194.304 zip-structuren (kopteksten van bestanden en regels van de "
                         "inhoudsopgave) in de delen die doorzocht moeten worden: meer dan Kelnor in een beschadigd "
                         "backup-bestand naloopt.";
  if (TMeter* m = CurrentMeter()) m->Stop(why);
  throw ETooTangled(why);
}

TMeterScope::TMeterScope(TMeter* m) : previous_(current) { current = m; }
TMeterScope::~TMeterScope() { current = previous_; }

int64_t MeterUnitsDone() { return unitsDone.load(); }
int64_t MeterPeakKept() { return peakKept.load(); }

}  // namespace kelnor::zipscan
