#include "zip/ZipPackPool.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "framework/base/Files.h"
#include "zip/UnZipKit.h"
#include "zip/ZipKit.h"
#include "zip/ZipFormat.h"
#include "zip/ZipSupport.h"

namespace kelnor {

namespace {
// The block sizes of the one-thread path: the same reads give the same
// progress steps and feed zlib the same way.
constexpr int kDeflateBuffer = 65535;
constexpr int kStoreBlock = 32768;
}  // namespace

namespace {
int packThreads = 0;
}  // namespace

void DeflateSplitBlock(z_stream& z, const uint8_t* dict, size_t dictLength, const uint8_t* data, size_t n, bool last,
                       std::vector<uint8_t>& out) {
  if (deflateReset(&z) != Z_OK) throw EZCompressionError("error");
  if (dictLength > 0 && deflateSetDictionary(&z, dict, static_cast<uInt>(dictLength)) != Z_OK)
    throw EZCompressionError("error");
  // Room for the whole block and the flush marker, so that one call does
  // it; every path calls this alike, so the output is the same.
  out.resize(deflateBound(&z, static_cast<uLong>(n)) + 16);
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = static_cast<uInt>(n);
  size_t used = 0;
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    z.next_out = out.data() + used;
    z.avail_out = static_cast<uInt>(out.size() - used);
    const int r = deflate(&z, flush);
    if (r < 0 && r != Z_BUF_ERROR) throw EZCompressionError("error");
    used = out.size() - z.avail_out;
    if (last ? r == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0) break;
    out.resize(out.size() * 2);
  }
  out.resize(used);
}

void SetZipPackThreads(int n) { packThreads = std::max(n, 0); }
int ZipPackThreads() { return packThreads > 0 ? packThreads : TZipPackPool::AutomaticThreads(); }

// A worker's own working memory, kept for all the files it packs.
struct TPackState {
  z_stream z{};
  bool zReady = false;
  std::vector<uint8_t> in;
  ~TPackState() {
    if (zReady) deflateEnd(&z);
  }
  // The worker's compressor at the run's level, set up on first use.
  z_stream& Z(int level) {
    if (!zReady) {
      if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw EZCompressionError("error");
      zReady = true;
    }
    return z;
  }
};

TZipPackPool::TZipPackPool(int level, int threads, int64_t expectedBytes, TReader reader)
    : level_(level), reader_(std::move(reader)), expectedBytes_(std::max<int64_t>(expectedBytes, 0)) {
  threads = std::max(1, threads);
  threadCount_ = threads;
  earlyLimit_ = std::max(1, threads - 1);
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory))
    budget_ = std::clamp(static_cast<int64_t>(memory.ullTotalPhys / 64), kPendingBudget, kPendingMost);
  threads_.reserve(static_cast<size_t>(threads));
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Worker(); });
    for (int i = 0; i < kFetchers; ++i) threads_.emplace_back([this] { Fetcher(); });
  } catch (...) {
    // Fewer workers than asked for still do the work; none at all leaves
    // every file to the writer.
  }
}

TZipPackPool::~TZipPackPool() {
  {
    std::lock_guard<TLock> lock(mutex_);
    stop_ = true;
  }
  workCv_.WakeAll();
  fetchCv_.WakeAll();
  fetchedCv_.WakeAll();
  for (std::thread& t : threads_) t.join();
}

int TZipPackPool::AutomaticThreads() { return std::clamp(ZipProcessorCount(), 1, 32); }

void TZipPackPool::AddJob(TJob* job) {
  std::lock_guard<TLock> lock(mutex_);
  job->index = static_cast<int>(jobs_.size());
  jobs_.push_back(job);
  listedBytes_ += std::max<int64_t>(job->size, 0);
  // Packing ahead of its turn pays off only for a file that takes long
  // beside the rest of the run (as far as the list is known yet).
  const int64_t large = std::max<int64_t>(kEarlyFrom, std::max(listedBytes_, expectedBytes_) / (8 * threadCount_));
  if (job->size >= large) {
    job->early = true;
    early_.push_back(job);
  }
  // Waiting workers are woken for a handful of jobs at a time (or a large
  // one): each wake-up costs a system call and a switch to the woken thread.
  if (jobWaiters_ > 0 && (job->early || static_cast<int>(jobs_.size()) - next_ >= 8)) workCv_.WakeAll();
  if (fetchWaiters_ > 0 && static_cast<int>(jobs_.size()) - nextFetch_ >= 8) fetchCv_.WakeAll();
}

void TZipPackPool::Close() {
  std::lock_guard<TLock> lock(mutex_);
  closed_ = true;
  if (jobWaiters_ > 0) workCv_.WakeAll();
  if (fetchWaiters_ > 0) fetchCv_.WakeAll();
}

void TZipPackPool::SetHead(int index) {
  std::lock_guard<TLock> lock(mutex_);
  head_ = index;
  WakeWorkers(true, pending_);
  if (fetchWaiters_ > 0 && nextFetch_ < static_cast<int>(jobs_.size()) && nextFetch_ + 64 <= head_ + kFetchAhead &&
      fetchedBytes_ < kFetchBudget)
    fetchCv_.WakeAll();
}

void TZipPackPool::WakeWorkers(bool headMoved, int64_t pendingBefore) {
  // Called under the lock. Only a change that lets a waiting worker go on
  // wakes them: a head whose worker waits, the head's queue drained below
  // its lead, the pending bytes going down below the budget, room for
  // more files ahead.
  bool wake = false;
  if (roomWaiters_ > 0) {
    const TJob* head = head_ < static_cast<int>(jobs_.size()) ? jobs_[static_cast<size_t>(head_)] : nullptr;
    if (head && head->waitingRoom && (headMoved || head->queued <= kHeadLead - kWakeBytes)) wake = true;
    const int64_t low = budget_ - kWakeBytes;
    if (pendingBefore > low && pending_ <= low) wake = true;
  }
  if (jobWaiters_ > 0 && next_ < static_cast<int>(jobs_.size()) && next_ + 16 <= head_ + kMaxAhead) wake = true;
  if (wake) workCv_.WakeAll();
}

void TZipPackPool::WakeWriter(const TJob& job) {
  // Called under the lock.
  if (writerJob_ != &job) return;
  bool wake = job.error || job.finished || job.dropped;
  if (writerWants_ == wantOpen) wake = wake || job.open != opPending;
  if (writerWants_ == wantSteps) wake = wake || job.queued >= kWakeBytes || job.steps.size() >= kWakeSteps;
  if (wake) doneCv_.WakeAll();
}

void TZipPackPool::Recycle(TStep& step) {
  if (step.data.capacity() < static_cast<size_t>(kDeflateBuffer)) return;
  std::lock_guard<TLock> lock(mutex_);
  if (spare_.size() < threads_.size() * 2 + 2) spare_.push_back(std::move(step.data));
}

std::vector<uint8_t> TZipPackPool::TakeBuffer(size_t size) {
  std::vector<uint8_t> b;
  {
    std::lock_guard<TLock> lock(mutex_);
    if (!spare_.empty()) {
      b = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (b.capacity() < static_cast<size_t>(kDeflateBuffer)) b.reserve(kDeflateBuffer);
  b.resize(size);
  return b;
}

void TZipPackPool::Drop(TJob& job) {
  std::lock_guard<TLock> lock(mutex_);
  job.dropped = true;
  const int64_t before = pending_;
  pending_ -= job.queued;
  job.queued = 0;
  job.steps.clear();
  // A worker packing it frees its fetched bytes itself when it stops.
  if (!job.running) ForgetFetch(job);
  // Its own worker stops when it sees the drop.
  if (job.waitingRoom) workCv_.WakeAll();
  WakeWorkers(false, before);
}

bool TZipPackPool::WaitRoom(std::unique_lock<TLock>& lock, TJob& job) {
  while (!stop_ && !job.dropped && !HasRoom(job)) {
    ++roomWaiters_;
    job.waitingRoom = true;
    workCv_.Wait(lock);
    job.waitingRoom = false;
    --roomWaiters_;
  }
  return !stop_ && !job.dropped;
}

void TZipPackPool::Push(TJob& job, TStep&& step) {
  // Called under the lock.
  if (job.dropped) return;
  const int64_t n = static_cast<int64_t>(step.data.size());
  job.steps.push_back(std::move(step));
  job.queued += n;
  pending_ += n;
  WakeWriter(job);
}

TZipPackPool::TJob* TZipPackPool::Take() {
  const int count = static_cast<int>(jobs_.size());
  // Jobs begun early, or taken back by the writer, are passed over.
  auto gone = [](const TJob* job) { return job->running || job->dropped; };
  while (next_ < count && gone(jobs_[static_cast<size_t>(next_)])) ++next_;
  while (nextEarly_ < early_.size() && (gone(early_[nextEarly_]) || early_[nextEarly_]->index < next_)) ++nextEarly_;
  TJob* job = nullptr;
  if (nextEarly_ < early_.size() && earlyRunning_ < earlyLimit_) {
    job = early_[nextEarly_++];
    ++earlyRunning_;
  } else if (next_ < count && next_ < head_ + kMaxAhead) {
    job = jobs_[static_cast<size_t>(next_++)];
    // Taken in its turn: it does not count against the early ones.
    job->early = false;
  }
  if (job) job->running = true;
  return job;
}

void TZipPackPool::Worker() {
  TPackState st;
  std::unique_lock<TLock> lock(mutex_);
  for (;;) {
    if (stop_) return;
    // Blocks of a large file come first: that file is what the run waits
    // for longest.
    if (!blocks_.empty()) {
      std::shared_ptr<TSplitBlock> block = std::move(blocks_.front());
      blocks_.pop_front();
      lock.unlock();
      PackBlock(*block, st);
      lock.lock();
      continue;
    }
    TJob* job = Take();
    if (!job) {
      // Even with no file left to take up, blocks of the large files being
      // packed may still come.
      ++jobWaiters_;
      workCv_.Wait(lock);
      --jobWaiters_;
      continue;
    }
    const bool early = job->early;
    lock.unlock();
    Pack(*job, st);
    lock.lock();
    if (early) --earlyRunning_;
  }
}

void TZipPackPool::Pack(TJob& job, TPackState& st) {
  // The reads since the last output go out with the next output (or at the
  // end), so the writer replays them in their order.
  TStep cur;
  auto flush = [&](std::vector<uint8_t>&& data) {
    cur.data = std::move(data);
    if (cur.reads.empty() && cur.data.empty()) return true;
    std::unique_lock<TLock> lock(mutex_);
    if (!cur.data.empty() && !WaitRoom(lock, job)) return false;
    if (stop_ || job.dropped) return false;
    Push(job, std::move(cur));
    cur = TStep{};
    return true;
  };
  auto fail = [&](std::exception_ptr e) {
    std::lock_guard<TLock> lock(mutex_);
    // What was read before the failure still counts, as on one thread.
    if (!cur.reads.empty() && !job.dropped) Push(job, std::move(cur));
    job.error = e;
    WakeWriter(job);
  };
  // A fetcher on this file is about to be done with it: its bytes are
  // taken rather than read once more.
  bool fetched = false;
  {
    std::unique_lock<TLock> lock(mutex_);
    while (job.fetch == ftBusy && !stop_ && !job.dropped) {
      ++fetchedWaiters_;
      fetchedCv_.Wait(lock);
      --fetchedWaiters_;
    }
    if (stop_ || job.dropped) {
      ForgetFetch(job);
      return;
    }
    fetched = job.fetch == ftDone;
  }
  struct TForgetFetch {
    TZipPackPool& pool;
    TJob& job;
    ~TForgetFetch() {
      std::lock_guard<TLock> lock(pool.mutex_);
      pool.ForgetFetch(job);
    }
  } forgetFetch{*this, job};
  size_t fetchedReads = 0, fetchedAt = 0;
  try {
    std::unique_ptr<TLFNFileStream> in;
    if (!fetched) {
      try {
        in = std::make_unique<TLFNFileStream>(job.path, fmOpenRead | fmShareDenyNone);
      } catch (...) {
        std::lock_guard<TLock> lock(mutex_);
        job.open = opFailed;
        WakeWriter(job);
        return;
      }
    }
    {
      const uint32_t dt = fetched ? job.fetchDate : static_cast<uint32_t>(FileGetDate(in->FileStream()->Handle()));
      const int64_t openSize = fetched ? job.fetchSize : in->Size();
      const int64_t dataSize = fetched ? job.fetchSize : in->Size();
      std::lock_guard<TLock> lock(mutex_);
      job.dosDateTime = dt;
      job.openSize = openSize;
      job.dataSize = dataSize;
      job.open = opOpened;
      WakeWriter(job);
    }
    uint32_t crc = 0xFFFFFFFF;
    // The file's next bytes: read now, or as the fetcher read them (the
    // same reads, then its failure, then the end).
    auto source = [&](uint8_t* p, int64_t n) -> int64_t {
      if (!fetched) return reader_(*in, p, n);
      if (fetchedReads < job.fetchReads.size()) {
        const int64_t got = std::min(job.fetchReads[fetchedReads++], n);
        std::memcpy(p, job.fetched.data() + fetchedAt, static_cast<size_t>(got));
        fetchedAt += static_cast<size_t>(got);
        return got;
      }
      if (job.fetchError) std::rethrow_exception(job.fetchError);
      return 0;
    };
    auto read = [&](uint8_t* p, int64_t n) {
      int64_t got = source(p, n);
      if (got < 0) got = 0;
      crc = UpdateCrc32(crc, p, static_cast<size_t>(got));
      if (got > 0) cur.reads.push_back(got);
      return got;
    };
    if (job.store) {
      for (;;) {
        std::vector<uint8_t> block = TakeBuffer(kStoreBlock);
        const int64_t got = read(block.data(), kStoreBlock);
        if (got <= 0) break;
        block.resize(static_cast<size_t>(got));
        if (!flush(std::move(block))) return;
      }
    } else if (job.dataSize >= kSplitFrom) {
      if (!PackSplit(job, st, *in, crc)) return;
    } else {
      z_stream& z = st.Z(level_);
      if (deflateReset(&z) != Z_OK) throw EZCompressionError("error");
      if (st.in.size() < static_cast<size_t>(kDeflateBuffer)) st.in.resize(kDeflateBuffer);
      z.next_in = nullptr;
      z.avail_in = 0;
      std::vector<uint8_t> out = TakeBuffer(kDeflateBuffer);
      z.next_out = out.data();
      z.avail_out = kDeflateBuffer;
      int flushMode = Z_NO_FLUSH;
      for (;;) {
        if (z.avail_in == 0 && flushMode != Z_FINISH) {
          const int64_t got = read(st.in.data(), kDeflateBuffer);
          if (got <= 0) flushMode = Z_FINISH;
          z.next_in = st.in.data();
          z.avail_in = static_cast<uInt>(std::max<int64_t>(got, 0));
        }
        const int r = deflate(&z, flushMode);
        if (r < 0 && r != Z_BUF_ERROR) throw EZCompressionError("error");
        if (z.avail_out == 0 || flushMode == Z_FINISH) {
          const size_t n = kDeflateBuffer - z.avail_out;
          if (n > 0) {
            out.resize(n);
            if (!flush(std::move(out))) return;
            out = TakeBuffer(kDeflateBuffer);
          }
          z.next_out = out.data();
          z.avail_out = kDeflateBuffer;
        }
        if (r == Z_STREAM_END) break;
      }
    }
    if (!flush({})) return;
    const int64_t position = fetched ? job.fetchPosition : in->Position();
    in.reset();
    std::lock_guard<TLock> lock(mutex_);
    job.crc = crc;
    job.readBytes = position;
    job.finished = true;
    WakeWriter(job);
  } catch (...) {
    fail(std::current_exception());
  }
}

void TZipPackPool::PackOnWriter(TJob& job) {
  if (!writerState_) writerState_ = std::make_unique<TPackState>();
  Pack(job, *writerState_);
}

void TZipPackPool::Fetcher() {
  std::unique_lock<TLock> lock(mutex_);
  for (;;) {
    if (stop_) return;
    TJob* job = TakeFetch();
    if (!job) {
      if (closed_ && nextFetch_ >= static_cast<int>(jobs_.size())) return;
      // Woken for new jobs; the writer moving on and fetched bytes being
      // packed are looked at again now and then.
      ++fetchWaiters_;
      fetchCv_.Wait(lock, 20);
      --fetchWaiters_;
      continue;
    }
    lock.unlock();
    Fetch(*job);
    lock.lock();
  }
}

TZipPackPool::TJob* TZipPackPool::TakeFetch() {
  const int count = static_cast<int>(jobs_.size());
  nextFetch_ = std::max(nextFetch_, head_);
  while (nextFetch_ < count && nextFetch_ < head_ + kFetchAhead && fetchedBytes_ < kFetchBudget) {
    TJob* job = jobs_[static_cast<size_t>(nextFetch_++)];
    // Only the small files wait for the platform more than they pack.
    if (job->running || job->dropped || job->early || job->fetch != ftNone || job->size >= kSplitFrom) continue;
    job->fetch = ftBusy;
    return job;
  }
  return nullptr;
}

void TZipPackPool::Fetch(TJob& job) {
  // Read as the worker would read it: the same stream, the same reads.
  std::vector<uint8_t> data;
  std::vector<int64_t> reads;
  std::exception_ptr error;
  uint32_t date = 0;
  int64_t size = 0, position = 0;
  bool done = false;
  try {
    TLFNFileStream in(job.path, fmOpenRead | fmShareDenyNone);
    date = static_cast<uint32_t>(FileGetDate(in.FileStream()->Handle()));
    size = in.Size();
    if (size < kSplitFrom) {
      const size_t chunk = job.store ? kStoreBlock : kDeflateBuffer;
      size_t n = 0;
      data.reserve(static_cast<size_t>(size) + chunk);
      done = true;
      for (;;) {
        // Grown into a file packed in blocks while it was read.
        if (n >= static_cast<size_t>(kSplitFrom)) {
          done = false;
          break;
        }
        data.resize(n + chunk);
        int64_t got = 0;
        try {
          got = reader_(in, data.data() + n, static_cast<int64_t>(chunk));
        } catch (...) {
          error = std::current_exception();
          break;
        }
        if (got <= 0) break;
        reads.push_back(got);
        n += static_cast<size_t>(got);
      }
      data.resize(n);
      if (done && !error) position = in.Position();
    }
  } catch (...) {
    // Not opened: the worker opens it, and fails as the run expects.
    done = false;
  }
  std::lock_guard<TLock> lock(mutex_);
  if (done && !job.dropped && !stop_) {
    fetchedBytes_ += static_cast<int64_t>(data.size());
    job.fetched = std::move(data);
    job.fetchReads = std::move(reads);
    job.fetchError = error;
    job.fetchDate = date;
    job.fetchSize = size;
    job.fetchPosition = position;
    job.fetch = ftDone;
  } else {
    job.fetch = ftLeft;
  }
  if (fetchedWaiters_ > 0) fetchedCv_.WakeAll();
}

void TZipPackPool::ForgetFetch(TJob& job) {
  if (job.fetch != ftDone) return;
  const int64_t before = fetchedBytes_;
  fetchedBytes_ -= static_cast<int64_t>(job.fetched.size());
  std::vector<uint8_t>().swap(job.fetched);
  std::vector<int64_t>().swap(job.fetchReads);
  job.fetchError = nullptr;
  job.fetch = ftLeft;
  if (fetchWaiters_ > 0 && before >= kFetchBudget && fetchedBytes_ < kFetchBudget) fetchCv_.WakeAll();
}

void TZipPackPool::PackBlock(TSplitBlock& block, TPackState& st) {
  try {
    DeflateSplitBlock(st.Z(level_), block.in.data(), block.dictLength, block.in.data() + block.dictLength,
                      block.in.size() - block.dictLength, block.last, block.out);
  } catch (...) {
    block.error = std::current_exception();
  }
  std::vector<uint8_t>().swap(block.in);
  std::lock_guard<TLock> lock(mutex_);
  block.done = true;
  blockCv_.WakeAll();
}

bool TZipPackPool::PackSplit(TJob& job, TPackState& st, TStream& in, uint32_t& crc) {
  // This worker reads the file and its CRC a few blocks ahead, each block
  // with the end of the one before it as its dictionary, and hands the
  // blocks to the idle workers; it packs blocks itself while it waits, and
  // queues their output in order.
  const size_t ahead = static_cast<size_t>(std::max(2, 2 * threadCount_));
  std::deque<std::shared_ptr<TSplitBlock>> mine;
  std::vector<uint8_t> tail;
  bool readAll = false;
  struct TForget {
    TZipPackPool& pool;
    const TJob& job;
    ~TForget() {
      // Blocks not taken up yet are not wanted any more.
      std::lock_guard<TLock> lock(pool.mutex_);
      std::erase_if(pool.blocks_, [this](const std::shared_ptr<TSplitBlock>& b) { return b->job == &job; });
    }
  } forget{*this, job};
  // A failure ends the reading, but the blocks read before it still go to
  // the writer in order, and then the reads of the block it broke off, as
  // the one-thread path has read (and moved the progress on), written and
  // then failed.
  std::exception_ptr readError;
  auto failAfter = [&](std::vector<int64_t>&& reads, std::exception_ptr error) {
    {
      std::lock_guard<TLock> lock(mutex_);
      if (stop_ || job.dropped) return false;
      TStep step;
      step.reads = std::move(reads);
      if (!step.reads.empty()) Push(job, std::move(step));
    }
    std::rethrow_exception(error);
  };
  std::vector<int64_t> failedReads;
  for (;;) {
    while (!readAll && mine.size() < ahead) {
      std::shared_ptr<TSplitBlock> block;
      try {
        block = std::make_shared<TSplitBlock>();
        block->job = &job;
        block->dictLength = tail.size();
        block->in.resize(tail.size() + kSplitBlock);
        std::copy(tail.begin(), tail.end(), block->in.begin());
        size_t n = 0;
        while (n < kSplitBlock) {
          uint8_t* p = block->in.data() + block->dictLength + n;
          int64_t got = reader_(in, p, static_cast<int64_t>(std::min(kSplitRead, kSplitBlock - n)));
          if (got <= 0) break;
          crc = UpdateCrc32(crc, p, static_cast<size_t>(got));
          block->reads.push_back(got);
          n += static_cast<size_t>(got);
        }
        block->in.resize(block->dictLength + n);
        block->last = readAll = n < kSplitBlock;
        if (!readAll) tail.assign(block->in.end() - kSplitDictionary, block->in.end());
      } catch (...) {
        readError = std::current_exception();
        if (block) failedReads = std::move(block->reads);
        readAll = true;
        break;
      }
      mine.push_back(block);
      std::lock_guard<TLock> lock(mutex_);
      blocks_.push_back(std::move(block));
      // All of them: workers waiting for room wait on the same variable.
      if (jobWaiters_ > 0) workCv_.WakeAll();
    }
    if (mine.empty()) return readError ? failAfter(std::move(failedReads), readError) : true;
    std::unique_lock<TLock> lock(mutex_);
    if (stop_ || job.dropped) return false;
    TSplitBlock& head = *mine.front();
    if (head.done) {
      lock.unlock();
      TStep step;
      step.reads = std::move(head.reads);
      // The block was read before it failed to pack.
      if (head.error) return failAfter(std::move(step.reads), head.error);
      step.data = std::move(head.out);
      mine.pop_front();
      lock.lock();
      if (!WaitRoom(lock, job) || stop_ || job.dropped) return false;
      Push(job, std::move(step));
      continue;
    }
    if (!blocks_.empty()) {
      std::shared_ptr<TSplitBlock> block = std::move(blocks_.front());
      blocks_.pop_front();
      lock.unlock();
      PackBlock(*block, st);
      continue;
    }
    blockCv_.Wait(lock, 50);
  }
}

}  // namespace kelnor
