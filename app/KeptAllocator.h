// Working arrays that a large scan needs again on every run. Memory fresh
// from the system costs far more to touch (a page fault per page) than the
// work done in it, and a large block given back goes back to the system at
// once; so large blocks are kept in a small store between uses and handed
// out again. The store keeps at most kKeptBytes.
#pragma once

#include <cstddef>
#include <vector>

namespace kelnor {

constexpr size_t kKeptBytes = size_t(64) << 20;

// A block of at least bytes; a kept one when one is large enough.
void* TakeKeptBlock(size_t bytes);
// Gives a block of TakeKeptBlock back: a large one is kept for the next
// taker while the store has room, a small one is freed.
void GiveKeptBlock(void* block) noexcept;
// The bytes the store keeps now.
size_t KeptBytes();

template <class T>
struct TKeptAllocator {
  using value_type = T;
  TKeptAllocator() = default;
  template <class U>
  TKeptAllocator(const TKeptAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(TakeKeptBlock(n * sizeof(T))); }
  void deallocate(T* p, size_t) noexcept { GiveKeptBlock(p); }
  template <class U>
  bool operator==(const TKeptAllocator<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const TKeptAllocator<U>&) const {
    return false;
  }
};

template <class T>
using KeptVector = std::vector<T, TKeptAllocator<T>>;

}  // namespace kelnor
