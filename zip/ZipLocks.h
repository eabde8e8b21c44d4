// The lock and condition variables the zip engine's helper threads share
// with the run: the platform's slim ones. Waiting and waking on them stays
// within the process, where the runtime's portable ones take a round trip
// to the platform layer's server for every wait and wake-up, and a
// contended lock one more.
#pragma once

#include <mutex>

#include <windows.h>

namespace kelnor {

struct TZipLock {
  SRWLOCK srw = SRWLOCK_INIT;
  void lock() { AcquireSRWLockExclusive(&srw); }
  void unlock() { ReleaseSRWLockExclusive(&srw); }
};

struct TZipCondition {
  CONDITION_VARIABLE cv = CONDITION_VARIABLE_INIT;
  // false when the time ran out first
  bool Wait(std::unique_lock<TZipLock>& lock, DWORD milliseconds = INFINITE) {
    return SleepConditionVariableSRW(&cv, &lock.mutex()->srw, milliseconds, 0) != 0;
  }
  void Wake() { WakeConditionVariable(&cv); }
  void WakeAll() { WakeAllConditionVariable(&cv); }
};

}  // namespace kelnor
