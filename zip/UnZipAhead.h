// Inflates the deflated entries of an extraction run ahead of it, several
// at once, on worker threads. The run (on the calling thread) still takes
// the entries one by one in order, asks every question, makes, writes and
// checks every file and fires every event itself; a worker only reads an
// entry's data through a handle of its own and inflates them with the same
// zlib calls, in the same blocks, as the run would, and queues the result
// as a list of steps: "a block of input is about to be read" (where the
// run pumps messages) and "these bytes came out" (which the run writes as
// it would have written them). Replaying the steps therefore gives the
// files, the events and the message pumping of inflating on the calling
// thread, in the same order. A failure (data cut short, a damaged stream)
// is queued at the place it happened and raised there by the run.
//
// Memory: the entry the run is at may be up to kHeadLead bytes of output
// ahead of it; all other inflated but unwritten output is held up to
// kPendingBudget bytes in all; at most kMaxAhead entries are taken up ahead
// of the run. Each worker has its zlib state (about 45 KB) and a 32 KB
// input block; up to kSpares written blocks are kept for reuse (2 MB).
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/base/Strings.h"

namespace kelnor {

// A lock and a condition of the system's own slim kind: the platform layer
// runs these in the process (a wait or a wake-up of the thread library's
// kind is a round trip to its server, which every file operation of the
// run also waits for).
class TSlimLock {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }
  SRWLOCK* Native() { return &lock_; }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

class TSlimCondition {
 public:
  void wait(std::unique_lock<TSlimLock>& lock) {
    SleepConditionVariableSRW(&cond_, lock.mutex()->Native(), INFINITE, 0);
  }
  void notify_one() { WakeConditionVariable(&cond_); }
  void notify_all() { WakeAllConditionVariable(&cond_); }

 private:
  CONDITION_VARIABLE cond_ = CONDITION_VARIABLE_INIT;
};

class TInflateAhead {
 public:
  static constexpr int64_t kHeadLead = 8 << 20;
  static constexpr int64_t kPendingBudget = 32 << 20;
  static constexpr int kMaxAhead = 64;
  // The block sizes of the run: input read in blocks of this size at most,
  // output written in blocks of this size (the last one shorter).
  static constexpr size_t kBlock = 32768;

  // How a queued entry ended on the worker.
  enum TFailure { fNone, fCutShort, fDamaged, fMemory };

  struct TStep {
    bool pump = false;  // the run pumps messages here; no data
    std::vector<uint8_t> data;
  };

  struct TJob {
    int64_t localHeader = 0;  // offset of the entry's local header
    int64_t compressedSize = 0;
    // Filled by the worker, under the pool's lock.
    std::deque<TStep> steps;
    int64_t queued = 0;  // output bytes held in steps
    bool running = false, finished = false, dropped = false;
    bool waitingRoom = false;  // its worker waits for room to queue output
    TFailure failure = fNone;
    uint32_t crc = 0xFFFFFFFF;  // the running CRC register after all the data
    int index = 0;              // place in the pool's list
  };

  // archive: the file to read (opened again by each worker, for reading
  // only). Workers that cannot open it are not started; with none the run
  // inflates everything itself.
  TInflateAhead(const AnsiString& archive, std::vector<TJob> jobs, int threads);
  ~TInflateAhead();
  TInflateAhead(const TInflateAhead&) = delete;
  TInflateAhead& operator=(const TInflateAhead&) = delete;

  TJob& Job(int index) { return jobs_[static_cast<size_t>(index)]; }

  // The run is at the job (the jobs before it are done with) and wants its
  // steps; false when no worker has got far with it: the run inflates it
  // itself (the job is dropped).
  bool Claim(TJob& job);
  // The next step of a claimed job; false when all steps are through and
  // then `failure` tells how the entry ended.
  bool Next(TJob& job, TStep& step, TFailure& failure);
  // Gives back a step's block for reuse.
  void Recycle(TStep& step);
  // The run is done with the job, whatever became of it: a worker still on
  // it stops, and what it queued is freed.
  void Drop(TJob& job);

 private:
  void Worker(HANDLE archive);
  TFailure Inflate(TJob& job, HANDLE archive, std::vector<uint8_t>& in);
  // Queues a step for the job, waiting for room; false when the job was
  // dropped or the pool stops.
  bool Push(TJob& job, TStep&& step);
  bool HasRoom(const TJob& job) const {
    return job.index == head_ ? job.queued < kHeadLead : pending_ < kPendingBudget;
  }
  void WakeWorkers(bool headMoved, int64_t pendingBefore);
  std::vector<uint8_t> TakeBuffer();
  static constexpr size_t kSpares = 64;

  std::vector<TJob> jobs_;
  TSlimLock mutex_;
  TSlimCondition workCv_;  // workers: a new head, room, stop
  TSlimCondition doneCv_;  // the run: steps queued, a job ended
  int head_ = -1;
  int next_ = 0;  // the next job a worker takes up
  int64_t pending_ = 0;
  bool stop_ = false;
  const TJob* runWaitsFor_ = nullptr;
  int roomWaiters_ = 0, jobWaiters_ = 0;
  std::vector<std::vector<uint8_t>> spare_;
  std::vector<std::thread> threads_;
  std::vector<HANDLE> handles_;
};

}  // namespace kelnor
