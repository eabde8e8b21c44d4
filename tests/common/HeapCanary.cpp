// A heap fault made on purpose, run only by tests/common/heap_check.sh: it
// shows that Wine reports heap faults in the run that checks for them, so
// a quiet run means a clean one. And the program's C++ allocations under
// that check (below).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Under the heap check (KELNOR_HEAP_CHECK, set by heap_check.sh) every C++
// allocation of the program comes from a heap of the program's own, with a
// small block that is never freed after every eighth block, and each block
// is validated when it is freed.
//
// A heap that checks frees fills every block it frees with a pattern, and
// fills a free block whole again when a freed neighbour joins it. In the C
// runtime's heap the elements of a container, freed one after another,
// became one growing free block filled anew at every free: the mutation
// runs spent most of their time filling. The blocks that are never freed
// keep every free block within a few blocks (they go with the process).
// The heap checks a block's guard bytes only when asked: asked at each
// free, it reports a write past a block's end.
namespace {
HANDLE CheckedHeap() {
  static const HANDLE heap =
      GetEnvironmentVariableA("KELNOR_HEAP_CHECK", nullptr, 0) > 0 ? HeapCreate(0, 0, 0) : nullptr;
  return heap;
}

constexpr uint32_t kBlocksBetweenPins = 8;
std::atomic<uint32_t> checkedTaken{0};

void* Allocate(size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    void* block;
    if (HANDLE heap = CheckedHeap()) {
      block = HeapAlloc(heap, 0, size);
      if (block && ++checkedTaken % kBlocksBetweenPins == 0) HeapAlloc(heap, 0, 1);
    } else {
      block = std::malloc(size);
    }
    if (block) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* AllocateOrNull(size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (std::bad_alloc&) {
    return nullptr;
  }
}

void Release(void* block) noexcept {
  if (!block) return;
  if (HANDLE heap = CheckedHeap()) {
    HeapValidate(heap, 0, block);
    HeapFree(heap, 0, block);
  } else {
    std::free(block);
  }
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }

TEST(HeapCanary, AFreeOfAPointerInsideABlockIsReported) {
  if (!std::getenv("KELNOR_HEAP_CANARY")) GTEST_SKIP() << "only for the heap check";
  auto* block = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 64));
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, block + 16));
  HeapFree(GetProcessHeap(), 0, block);
}

// The C++ allocations' own heap reports as the process heap does: a block
// deleted twice, and a write past a block's end.
TEST(HeapCanary, AnObjectDeletedTwiceIsReported) {
  if (!std::getenv("KELNOR_HEAP_CANARY")) GTEST_SKIP() << "only for the heap check";
  ASSERT_NE(CheckedHeap(), nullptr);
  void* volatile block = ::operator new(48);
  ::operator delete(block);
  // The heap holds a number of frees back before it reuses their blocks:
  // the block is still free when it is deleted again.
  ::operator delete(block);
}

TEST(HeapCanary, AWritePastANewedBlockIsReported) {
  if (!std::getenv("KELNOR_HEAP_CANARY")) GTEST_SKIP() << "only for the heap check";
  ASSERT_NE(CheckedHeap(), nullptr);
  // The store goes through a volatile lvalue: a store to a block that is
  // freed next is otherwise dropped by the optimiser as dead.
  char* volatile block = new char[10];
  static_cast<volatile char*>(block)[10] = 'x';
  delete[] block;
}
