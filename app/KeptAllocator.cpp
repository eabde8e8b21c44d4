#include "app/KeptAllocator.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace kelnor {

namespace {
// Each block starts with its size, so a kept block larger than asked for
// is known at its size when it comes back.
constexpr size_t kHeader = 16;
// Blocks from this size on are kept; smaller ones the heap serves well.
constexpr size_t kLarge = size_t(64) << 10;
constexpr size_t kMaxBlocks = 16;

struct Store {
  std::mutex lock;
  std::vector<char*> blocks;  // each at its header
  size_t bytes = 0;
};

Store& TheStore() {
  static Store* store = new Store;  // lives to the end of the process
  return *store;
}

size_t SizeOf(const char* header) { return *reinterpret_cast<const size_t*>(header); }

// Large sizes are rounded up, so that a block made for one scan also
// serves the next scan of a few more files.
size_t Rounded(size_t bytes) {
  if (bytes < kLarge) return bytes;
  const size_t step = bytes < (size_t(1) << 20) ? kLarge : size_t(256) << 10;
  return (bytes + step - 1) / step * step;
}
}  // namespace

void* TakeKeptBlock(size_t bytes) {
  const size_t size = Rounded(bytes);
  if (size >= kLarge) {
    Store& st = TheStore();
    std::lock_guard<std::mutex> hold(st.lock);
    // The smallest kept block that is large enough.
    auto best = st.blocks.end();
    for (auto it = st.blocks.begin(); it != st.blocks.end(); ++it)
      if (SizeOf(*it) >= size && (best == st.blocks.end() || SizeOf(*it) < SizeOf(*best))) best = it;
    if (best != st.blocks.end()) {
      char* header = *best;
      st.blocks.erase(best);
      st.bytes -= SizeOf(header);
      return header + kHeader;
    }
  }
  char* header = static_cast<char*>(::operator new(size + kHeader));
  *reinterpret_cast<size_t*>(header) = size;
  return header + kHeader;
}

void GiveKeptBlock(void* block) noexcept {
  if (!block) return;
  char* header = static_cast<char*>(block) - kHeader;
  const size_t size = SizeOf(header);
  if (size >= kLarge && size <= kKeptBytes) {
    Store& st = TheStore();
    std::lock_guard<std::mutex> hold(st.lock);
    // The room for the store's list is made once; should even that fail,
    // the block is freed rather than kept (nothing may throw here).
    try {
      if (st.blocks.capacity() < kMaxBlocks + 1) st.blocks.reserve(kMaxBlocks + 1);
    } catch (const std::bad_alloc&) {
      ::operator delete(header);
      return;
    }
    st.blocks.push_back(header);
    st.bytes += size;
    // Over its bounds the store lets its smallest blocks go.
    while (st.blocks.size() > kMaxBlocks || st.bytes > kKeptBytes) {
      auto smallest = std::min_element(st.blocks.begin(), st.blocks.end(),
                                       [](const char* a, const char* b) { return SizeOf(a) < SizeOf(b); });
      st.bytes -= SizeOf(*smallest);
      ::operator delete(*smallest);
      st.blocks.erase(smallest);
    }
    return;
  }
  ::operator delete(header);
}

size_t KeptBytes() {
  Store& st = TheStore();
  std::lock_guard<std::mutex> hold(st.lock);
  return st.bytes;
}

}  // namespace kelnor
