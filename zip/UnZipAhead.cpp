#include "zip/UnZipAhead.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "zip/ZipFormat.h"

namespace kelnor {

namespace {
// The run is woken for a batch of steps: waking a thread is a round trip to
// the platform layer's server.
constexpr int64_t kWakeBytes = 1 << 20;
constexpr size_t kWakeSteps = 16;

// Reads n bytes at pos; fewer only at the end of the file (or on an error,
// which the run's own reading would meet as well).
size_t ReadAt(HANDLE f, int64_t pos, uint8_t* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    OVERLAPPED o{};
    const uint64_t at = static_cast<uint64_t>(pos) + got;
    o.Offset = static_cast<DWORD>(at);
    o.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD part = 0;
    if (!ReadFile(f, p + got, static_cast<DWORD>(n - got), &part, &o) || part == 0) break;
    got += part;
  }
  return got;
}
}  // namespace

TInflateAhead::TInflateAhead(const AnsiString& archive, std::vector<TJob> jobs, int threads) : jobs_(std::move(jobs)) {
  for (size_t i = 0; i < jobs_.size(); ++i) jobs_[i].index = static_cast<int>(i);
  threads = std::clamp(threads, 0, static_cast<int>(jobs_.size()));
  try {
    for (int i = 0; i < threads; ++i) {
      HANDLE f = CreateFileA(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (f == INVALID_HANDLE_VALUE) break;
      handles_.push_back(f);
      threads_.emplace_back([this, f] { Worker(f); });
    }
  } catch (...) {
    // Fewer workers still do the work; none leaves every entry to the run.
  }
}

TInflateAhead::~TInflateAhead() {
  {
    std::lock_guard<TSlimLock> lock(mutex_);
    stop_ = true;
  }
  workCv_.notify_all();
  for (std::thread& t : threads_) t.join();
  for (HANDLE f : handles_) CloseHandle(f);
}

void TInflateAhead::WakeWorkers(bool headMoved, int64_t pendingBefore) {
  // Called under the lock: only a change that lets a waiting worker go on
  // wakes them: a new head whose worker waits, the head's queue drained
  // below its lead, the pending bytes going down below the budget, room
  // for more entries ahead.
  bool wake = false;
  if (roomWaiters_ > 0) {
    const TJob* head =
        head_ >= 0 && head_ < static_cast<int>(jobs_.size()) ? &jobs_[static_cast<size_t>(head_)] : nullptr;
    if (head && head->waitingRoom && (headMoved || head->queued <= kHeadLead - kWakeBytes)) wake = true;
    const int64_t low = kPendingBudget - kWakeBytes;
    if (pendingBefore > low && pending_ <= low) wake = true;
  }
  const int window = std::max(head_, 0) + kMaxAhead;
  if (jobWaiters_ > 0 && next_ < static_cast<int>(jobs_.size()) && next_ + 8 <= window) wake = true;
  if (wake) workCv_.notify_all();
}

bool TInflateAhead::Claim(TJob& job) {
  std::lock_guard<TSlimLock> lock(mutex_);
  head_ = job.index;
  // Waiting for a worker costs a wake-up (and, on a busy machine, the wait
  // for a processor): the run takes an entry whose worker is not through
  // with it only when a good part is ready; otherwise it inflates the
  // entry itself, as fast as waiting for it, and the worker drops it.
  const bool taken = job.finished || (job.running && job.queued >= kWakeBytes);
  if (!taken) job.dropped = true;
  WakeWorkers(true, pending_);
  return taken;
}

bool TInflateAhead::Next(TJob& job, TStep& step, TFailure& failure) {
  std::unique_lock<TSlimLock> lock(mutex_);
  for (;;) {
    if (!job.steps.empty()) {
      step = std::move(job.steps.front());
      job.steps.pop_front();
      const int64_t n = static_cast<int64_t>(step.data.size());
      const int64_t before = pending_;
      job.queued -= n;
      pending_ -= n;
      if (roomWaiters_ > 0 && n > 0) WakeWorkers(false, before);
      return true;
    }
    if (job.finished) {
      failure = job.failure;
      return false;
    }
    runWaitsFor_ = &job;
    doneCv_.wait(lock);
    runWaitsFor_ = nullptr;
  }
}

void TInflateAhead::Drop(TJob& job) {
  std::lock_guard<TSlimLock> lock(mutex_);
  job.dropped = true;
  const int64_t before = pending_;
  pending_ -= job.queued;
  job.queued = 0;
  job.steps.clear();
  // A worker still on the job stops at its next step.
  if (job.waitingRoom) workCv_.notify_all();
  const int oldHead = head_;
  head_ = std::max(head_, job.index + 1);
  WakeWorkers(head_ != oldHead, before);
}

std::vector<uint8_t> TInflateAhead::TakeBuffer() {
  std::vector<uint8_t> b;
  {
    std::lock_guard<TSlimLock> lock(mutex_);
    if (!spare_.empty()) {
      b = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  b.resize(kBlock);
  return b;
}

void TInflateAhead::Recycle(TStep& step) {
  if (step.data.capacity() < kBlock) return;
  std::lock_guard<TSlimLock> lock(mutex_);
  if (spare_.size() < kSpares) spare_.push_back(std::move(step.data));
}

bool TInflateAhead::Push(TJob& job, TStep&& step) {
  std::unique_lock<TSlimLock> lock(mutex_);
  while (!job.dropped && !stop_ && !HasRoom(job)) {
    ++roomWaiters_;
    job.waitingRoom = true;
    workCv_.wait(lock);
    job.waitingRoom = false;
    --roomWaiters_;
  }
  if (job.dropped || stop_) return false;
  const int64_t n = static_cast<int64_t>(step.data.size());
  job.steps.push_back(std::move(step));
  job.queued += n;
  pending_ += n;
  if (runWaitsFor_ == &job && (job.queued >= kWakeBytes || job.steps.size() >= kWakeSteps)) doneCv_.notify_all();
  return true;
}

void TInflateAhead::Worker(HANDLE archive) {
  std::vector<uint8_t> in;
  std::unique_lock<TSlimLock> lock(mutex_);
  for (;;) {
    if (stop_) return;
    while (next_ < static_cast<int>(jobs_.size()) && jobs_[static_cast<size_t>(next_)].dropped) ++next_;
    if (next_ >= static_cast<int>(jobs_.size())) return;
    if (next_ >= std::max(head_, 0) + kMaxAhead) {
      ++jobWaiters_;
      workCv_.wait(lock);
      --jobWaiters_;
      continue;
    }
    TJob& job = jobs_[static_cast<size_t>(next_++)];
    job.running = true;
    lock.unlock();
    TFailure failure = fNone;
    try {
      if (in.empty()) in.resize(kBlock);
      failure = Inflate(job, archive, in);
    } catch (std::bad_alloc&) {
      failure = fMemory;
    }
    lock.lock();
    job.failure = failure;
    job.running = false;
    job.finished = true;
    if (runWaitsFor_ == &job) doneCv_.notify_all();
  }
}

TInflateAhead::TFailure TInflateAhead::Inflate(TJob& job, HANDLE archive, std::vector<uint8_t>& in) {
  uint8_t local[30];
  if (ReadAt(archive, job.localHeader, local, 30) != 30) return fCutShort;
  int64_t pos = job.localHeader + 30 + (local[26] | local[27] << 8) + (local[28] | local[29] << 8);
  int64_t remaining = job.compressedSize;
  // The run's own loop, step for step: the same input blocks, the same
  // output blocks, the same ends.
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return fDamaged;
  struct TEnd {
    z_stream* z;
    ~TEnd() { inflateEnd(z); }
  } end{&z};
  std::vector<uint8_t> out = TakeBuffer();
  size_t outFill = 0;
  uint32_t crc = 0xFFFFFFFF;
  bool inputEnded = false;
  for (;;) {
    if (z.avail_in == 0 && !inputEnded) {
      if (remaining > 0) {
        if (!Push(job, TStep{true, {}})) return fNone;
        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kBlock), remaining));
        if (ReadAt(archive, pos, in.data(), want) != want) return fCutShort;
        pos += static_cast<int64_t>(want);
        remaining -= static_cast<int64_t>(want);
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(want);
      } else {
        inputEnded = true;
      }
    }
    const size_t room = kBlock - outFill;
    z.next_out = out.data() + outFill;
    z.avail_out = static_cast<uInt>(room);
    const int r = inflate(&z, Z_NO_FLUSH);
    if (r < 0 && r != Z_BUF_ERROR) return fDamaged;
    const size_t made = room - z.avail_out;
    outFill += made;
    if (outFill == kBlock) {
      crc = UpdateCrc32(crc, out.data(), outFill);
      if (!Push(job, TStep{false, std::move(out)})) return fNone;
      out = TakeBuffer();
      outFill = 0;
    }
    if (r == Z_STREAM_END) break;
    if (inputEnded && made == 0) break;
  }
  if (outFill > 0) {
    crc = UpdateCrc32(crc, out.data(), outFill);
    out.resize(outFill);
    if (!Push(job, TStep{false, std::move(out)})) return fNone;
  }
  std::lock_guard<TSlimLock> lock(mutex_);
  job.crc = crc;
  return fNone;
}

}  // namespace kelnor
