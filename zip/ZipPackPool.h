// Packs the files of a zip run ahead of the writer, several at once, on
// worker threads. The writer (the run, on the calling thread) still takes
// the files one by one in list order and writes every byte itself; a worker
// only opens a file, reads it, works out its CRC and deflates it with the
// same zlib calls, in the same blocks, as the one-thread path, and queues
// the result as a list of steps: "a block of the source was read" (the
// writer fires the progress events for it) and "these bytes go out" (the
// writer writes them). Replaying the steps therefore gives the archive,
// the events and the message pumping of the one-thread path, byte for byte
// and in the same order.
//
// Memory: finished but unwritten output is held up to a sixty-fourth of the
// machine's memory in all (at least kPendingBudget bytes, at most
// kPendingMost): the large files begun first may queue all their output
// while the writer is busy with the files before them. The file the writer
// is busy with may run kHeadLead bytes ahead of it on top of that, so it
// never waits for files behind it. Each worker
// has its zlib state (about 270 KB at memory level 8) and two 64 KB blocks;
// a file packed in blocks holds up to two blocks per thread read ahead.
// At most kMaxAhead files are taken up ahead of the writer.
//
// The jobs come in list order, as the list is made (AddJob), so that the
// packing begins while the folders are still being searched; Close says the
// list is complete.
//
// Order: the workers take the files up in list order, except the few large
// ones (each at least an eighth of a worker's share of the run): those are
// begun first, wherever they stand in the list. A large file begun late
// would still be packing long after the rest is done (on one worker if it
// is stored, or on the few left if its blocks are the only work); begun
// first, it packs beside the small ones. At
// least one worker stays on the list order, so the writer is never left
// waiting behind the large files.
//
// Blocks: a file of kSplitFrom bytes or more that is deflated is packed in
// blocks (see DeflateSplitBlock). Its worker reads it and its CRC up to two
// blocks per thread ahead and queues the blocks; idle workers take them up
// before any new file, and the file's own worker packs blocks while it
// waits for the next of its own. The output goes to the writer block by
// block, in order, with the reads of each block before it, as the
// one-thread path reads and writes them.
//
// Fetching: opening, reading and closing a small file each cost the
// platform layer a request to its server, and two of the three are taken
// one at a time across the process; a worker that packs small files spends
// most of its time waiting for them. So a few fetcher threads read the
// small files (those packed in one piece) into memory ahead of the workers,
// up to kFetchBudget bytes and kFetchAhead files beyond the writer, while
// the workers deflate the large files' blocks; a worker then packs a
// fetched file from memory, replaying the same reads. A file a fetcher
// cannot open, or that has grown to be packed in blocks, is left to the
// worker as before.
//
// Everything the user can see stays on the writer's side: a worker never
// fires an event and never decides anything. A file it cannot open is
// handed back, and the writer opens it itself (asking the handler whether
// to retry, as always).
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <zlib.h>

#include "framework/base/Object.h"
#include "zip/ZipLocks.h"

namespace kelnor {

struct TPackState;

// A large file is deflated in fixed blocks, each on a fresh stream primed
// with the 32 KB before it and ended on a byte boundary (the last block
// ends the stream), so that its blocks can be packed on several threads at
// once. Every path packs such a file in these blocks, read in these sizes,
// so the archive is the same whatever the number of threads.
constexpr int64_t kSplitFrom = 1 << 20;  // the least size of a file so packed
constexpr size_t kSplitBlock = 256 << 10;
constexpr size_t kSplitRead = 64 << 10;  // the reads a block is made of
constexpr size_t kSplitDictionary = 32 << 10;
// Deflates one block on z (set up for raw deflate at the run's level) into
// out: dict (dictLength bytes, may be 0) primes the stream; last ends it.
void DeflateSplitBlock(z_stream& z, const uint8_t* dict, size_t dictLength, const uint8_t* data, size_t n, bool last,
                       std::vector<uint8_t>& out);

class TStream;

class TZipPackPool {
 public:
  static constexpr int64_t kPendingBudget = 64 << 20;
  static constexpr int64_t kPendingMost = 256 << 20;
  static constexpr int64_t kHeadLead = 8 << 20;
  static constexpr int kMaxAhead = 512;
  // The least size of a file begun ahead of its turn.
  static constexpr int64_t kEarlyFrom = 1 << 20;
  static constexpr int64_t kFetchBudget = 64 << 20;
  static constexpr int kFetchAhead = 4096;
  static constexpr int kFetchers = 4;

  // One step of a packed file, replayed in order: first the reads (blocks
  // of the source, in the sizes read), then the output, when there is any.
  struct TStep {
    std::vector<int64_t> reads;
    std::vector<uint8_t> data;
  };

  enum TOpen { opPending, opOpened, opFailed, opInline };
  // A small file's fetch: not begun, under way, done (its bytes are in
  // memory), or left to the worker.
  enum TFetch { ftNone, ftBusy, ftDone, ftLeft };

  struct TJob {
    AnsiString path;
    int64_t size = 0;    // its size when the list was made (sets its turn)
    bool store = false;  // copy the bytes (method 0) instead of deflating
    // Filled by the worker, under the pool's lock.
    TOpen open = opPending;
    uint32_t dosDateTime = 0;  // the open file's last-write time, as read
    int64_t openSize = 0;      // its size at opening
    int64_t dataSize = 0;      // its size when the data pass began
    std::deque<TStep> steps;
    int64_t queued = 0;  // output bytes held in steps
    bool finished = false;
    uint32_t crc = 0xFFFFFFFF;  // the running CRC register after the data
    int64_t readBytes = 0;      // the source position after the data
    std::exception_ptr error;
    bool dropped = false;  // the writer does not want the result
    bool running = false;
    bool waitingRoom = false;  // its worker waits for room to queue output
    int index = 0;             // place in the run's list
    bool early = false;        // large: begun ahead of its turn
    // What a fetcher read (under the pool's lock once ftDone).
    TFetch fetch = ftNone;
    std::vector<uint8_t> fetched;     // the bytes read, in order
    std::vector<int64_t> fetchReads;  // the sizes of the reads that gave them
    std::exception_ptr fetchError;    // the read that failed after those
    uint32_t fetchDate = 0;
    int64_t fetchSize = 0, fetchPosition = 0;
  };

  // Reads the next bytes of a file being packed (the run's own reads).
  using TReader = std::function<int64_t(TStream& in, uint8_t* buffer, int64_t count)>;

  // level: the deflate level (0 to 9) of the run; expectedBytes: the size
  // of the whole list where it is known (0 while it is being made).
  TZipPackPool(int level, int threads, int64_t expectedBytes, TReader reader);
  ~TZipPackPool();
  TZipPackPool(const TZipPackPool&) = delete;
  TZipPackPool& operator=(const TZipPackPool&) = delete;

  // The next job of the list; the pool keeps the pointer, not the job.
  void AddJob(TJob* job);
  // No more jobs come.
  void Close();
  // The writer is at job `index` now (jobs before it are done with).
  void SetHead(int index);
  // Waits until the worker has opened the file or failed to; a job no
  // worker has begun yet is taken back (opInline): the writer does it
  // itself, or packs it here from what a fetcher read (the steps then
  // come as from a worker). `idle` runs while waiting, every tenth of a
  // second.
  template <class Idle>
  TOpen WaitOpen(TJob& job, Idle&& idle);
  // The next step of the job; false when all steps are through. Rethrows
  // the worker's failure on the writer's thread.
  template <class Idle>
  bool Next(TJob& job, TStep& step, Idle&& idle);
  // Gives back a step's buffers for reuse.
  void Recycle(TStep& step);
  // The writer is done with the job, whatever became of it: a worker still
  // on it stops, and what it queued is freed.
  void Drop(TJob& job);

  // The number of files packed at once when nothing else is asked for:
  // one per processor the process may run on.
  static int AutomaticThreads();

 private:
  // Waking a thread costs a system call and a switch to it: the
  // writer is woken when a wait of its can end with a batch of work (a
  // file opened or finished, kWakeBytes of output or kWakeSteps steps), and
  // waiting workers only when the room they wait for is kWakeBytes wide.
  static constexpr int64_t kWakeBytes = 1 << 20;
  static constexpr size_t kWakeSteps = 16;
  enum TWant { wantNothing, wantOpen, wantSteps };

  using TLock = TZipLock;
  using TCondition = TZipCondition;

  // A block of a large file, packed by whichever worker takes it.
  struct TSplitBlock {
    const TJob* job = nullptr;
    std::vector<uint8_t> in;  // the dictionary, then the block's data
    size_t dictLength = 0;
    bool last = false;
    std::vector<int64_t> reads;
    std::vector<uint8_t> out;
    bool done = false;
    std::exception_ptr error;
  };

  void Worker();
  void Fetcher();
  // The next small file to fetch, marked ftBusy; null when none may be
  // fetched now. Called under the lock.
  TJob* TakeFetch();
  void Fetch(TJob& job);
  // Frees what a fetch of the job holds. Called under the lock.
  void ForgetFetch(TJob& job);
  // Deflates a block taken from blocks_ and marks it done.
  void PackBlock(TSplitBlock& block, TPackState& st);
  // Packs a large file in blocks, on this and the idle workers.
  // false when the job was dropped or the pool stops.
  bool PackSplit(TJob& job, TPackState& st, TStream& in, uint32_t& crc);
  // The job a worker takes up next, marked running; null when none may be
  // begun now. Called under the lock.
  TJob* Take();
  void Pack(TJob& job, TPackState& st);
  // Packs a fetched job on the writer's thread, with its own zlib state.
  void PackOnWriter(TJob& job);
  // Waits until the job may queue more output; false when the job was
  // dropped or the pool stops.
  bool WaitRoom(std::unique_lock<TLock>& lock, TJob& job);
  bool HasRoom(const TJob& job) const {
    return job.index == head_ ? job.queued < kHeadLead : pending_ < budget_;
  }
  void Push(TJob& job, TStep&& step);
  // Wakes the writer when it waits for this job and the wait can end.
  void WakeWriter(const TJob& job);
  // Wakes the workers waiting for room or for files, when there is some.
  // pendingBefore: the pool's pending bytes before they went down.
  void WakeWorkers(bool headMoved, int64_t pendingBefore);
  template <class Idle>
  void WriterWait(std::unique_lock<TLock>& lock, TJob& job, TWant want, Idle& idle);
  std::vector<uint8_t> TakeBuffer(size_t size);

  std::vector<TJob*> jobs_;
  int level_;
  TReader reader_;
  TLock mutex_;
  TCondition workCv_;  // workers: new head, room, stop
  TCondition doneCv_;  // writer: a job opened, steps queued
  int head_ = 0;
  int next_ = 0;  // the next job a worker takes up in list order
  std::vector<TJob*> early_;  // the large jobs, in list order
  size_t nextEarly_ = 0;
  int earlyRunning_ = 0, earlyLimit_ = 0;
  int threadCount_ = 1;
  int64_t listedBytes_ = 0, expectedBytes_ = 0;
  bool closed_ = false;
  int64_t pending_ = 0;
  int64_t budget_ = kPendingBudget;
  bool stop_ = false;
  const TJob* writerJob_ = nullptr;  // the job the writer waits for
  TWant writerWants_ = wantNothing;
  int roomWaiters_ = 0, jobWaiters_ = 0;
  std::deque<std::shared_ptr<TSplitBlock>> blocks_;  // blocks no worker has taken yet
  TCondition blockCv_;                   // a block is done
  TCondition fetchCv_;  // fetchers: new jobs, room, stop
  TCondition fetchedCv_;  // workers: a fetch they wait for is done
  int nextFetch_ = 0;
  int64_t fetchedBytes_ = 0;
  int fetchWaiters_ = 0, fetchedWaiters_ = 0;
  std::vector<std::vector<uint8_t>> spare_;
  std::vector<std::thread> threads_;
  std::unique_ptr<TPackState> writerState_;
};

template <class Idle>
void TZipPackPool::WriterWait(std::unique_lock<TLock>& lock, TJob& job, TWant want, Idle& idle) {
  writerJob_ = &job;
  writerWants_ = want;
  const bool woken = doneCv_.Wait(lock, 100);
  writerJob_ = nullptr;
  writerWants_ = wantNothing;
  if (!woken) {
    lock.unlock();
    idle();
    lock.lock();
  }
}

template <class Idle>
TZipPackPool::TOpen TZipPackPool::WaitOpen(TJob& job, Idle&& idle) {
  std::unique_lock<TLock> lock(mutex_);
  for (;;) {
    if (job.open != opPending) return job.open;
    if (job.error) std::rethrow_exception(job.error);
    if (!job.running && (job.fetch == ftDone || job.fetch == ftBusy)) {
      job.running = true;
      lock.unlock();
      PackOnWriter(job);
      lock.lock();
      continue;
    }
    if (!job.running) {
      job.open = opInline;
      job.dropped = true;
      return opInline;
    }
    WriterWait(lock, job, wantOpen, idle);
  }
}

template <class Idle>
bool TZipPackPool::Next(TJob& job, TStep& step, Idle&& idle) {
  std::unique_lock<TLock> lock(mutex_);
  for (;;) {
    if (!job.steps.empty()) {
      step = std::move(job.steps.front());
      job.steps.pop_front();
      const int64_t n = static_cast<int64_t>(step.data.size());
      const int64_t before = pending_;
      job.queued -= n;
      pending_ -= n;
      WakeWorkers(false, before);
      return true;
    }
    if (job.error) std::rethrow_exception(job.error);
    if (job.finished) return false;
    WriterWait(lock, job, wantSteps, idle);
  }
}

}  // namespace kelnor
