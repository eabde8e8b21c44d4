#include <gtest/gtest.h>

#include <vector>

#include "app/KeptAllocator.h"

using namespace kelnor;

// A large block given back is handed out again to the next taker of about
// its size; the store keeps neither small blocks nor more than its bound.
TEST(KeptAllocator, HandsLargeBlocksOutAgainWithinItsBound) {
  void* a = TakeKeptBlock(3000000);
  static_cast<char*>(a)[2999999] = 1;
  GiveKeptBlock(a);
  const size_t kept = KeptBytes();
  EXPECT_GE(kept, size_t(3000000));
  // A few bytes fewer or more than the last scan needed: the same block.
  void* b = TakeKeptBlock(3000100);
  EXPECT_EQ(b, a);
  EXPECT_LT(KeptBytes(), kept);
  GiveKeptBlock(b);

  void* small = TakeKeptBlock(1000);
  const size_t withSmall = KeptBytes();
  GiveKeptBlock(small);
  EXPECT_EQ(KeptBytes(), withSmall);

  std::vector<void*> big;
  for (int i = 0; i < 6; ++i) big.push_back(TakeKeptBlock(size_t(20) << 20));
  for (int i = 0; i < 40; ++i) big.push_back(TakeKeptBlock(size_t(100) << 10));
  for (void* p : big) GiveKeptBlock(p);
  EXPECT_LE(KeptBytes(), kKeptBytes);
  EXPECT_GE(KeptBytes(), size_t(40) << 20);  // the largest blocks stay

  // A kept vector grows and keeps its contents across blocks.
  KeptVector<int> v;
  for (int i = 0; i < 100000; ++i) v.push_back(i);
  EXPECT_EQ(v[99999], 99999);
  EXPECT_EQ(v[12345], 12345);
}
