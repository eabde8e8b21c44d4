// A heap fault made on purpose, run only by tests/common/heap_check.sh: it
// shows that Wine reports heap faults in the run that checks for them, so
// a quiet run means a clean one.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

TEST(HeapCanary, AFreeOfAPointerInsideABlockIsReported) {
  if (!std::getenv("KELNOR_HEAP_CANARY")) GTEST_SKIP() << "only for the heap check";
  auto* block = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 64));
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, block + 16));
  HeapFree(GetProcessHeap(), 0, block);
}
