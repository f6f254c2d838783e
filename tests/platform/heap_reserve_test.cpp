// The heap's reserve: the memory the heap hands out next is already touched.
// The C library's heap only: the sanitizers' allocators stand in for it in
// their builds, so the gcc pass runs these.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/heap_release.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kReserve = 8 * kMiB;

// The share of the pages of [p, p + bytes) that are resident, untouched by the caller.
double ResidentShare(void* p, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(p) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) / page * page;
  std::vector<unsigned char> pages((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, pages.data()) != 0) return -1.0;
  size_t resident = 0;
  for (const unsigned char flags : pages) resident += flags & 1;
  return static_cast<double>(resident) / static_cast<double>(pages.size());
}

// Blocks of 1 MiB as a heavy turn takes them, the least resident's share.
// A little less than the reserve: what the test itself allocates meanwhile
// (its list of blocks) may take a piece of it first.
double LeastResidentOfNextBlocks(std::vector<void*>& blocks, size_t bytes) {
  double least = 1.0;
  for (size_t taken = 0; taken < bytes; taken += kMiB) {
    blocks.push_back(std::malloc(kMiB));
    least = std::min(least, ResidentShare(blocks.back(), kMiB));
  }
  return least;
}

void FreeAll(std::vector<void*>& blocks) {
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
  blocks.clear();
}

void WarmWhole(platform::HeapReserve& reserve) {
  for (int step = 0; step < 64 && reserve.Warm(); ++step) {
  }
}

class HeapReserveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' allocator stands in for the C library's heap";
    platform::SetHeapReturnPolicy();
  }
};

}  // namespace

TEST_F(HeapReserveTest, TheMemoryTheHeapHandsOutNextIsAlreadyTouched) {
  platform::HeapReserve reserve(kReserve);
  int steps = 0;
  while (reserve.Warm()) ++steps;
  EXPECT_EQ(steps, 7) << "a slice a step: seven steps want another, the eighth makes it whole";
  EXPECT_EQ(reserve.Rounds(), 1u);
  std::vector<void*> blocks;
  EXPECT_EQ(LeastResidentOfNextBlocks(blocks, kReserve - 2 * kMiB), 1.0);
  FreeAll(blocks);
  EXPECT_FALSE(reserve.Warm()) << "whole: nothing to do until the heap grows";
  EXPECT_EQ(reserve.Rounds(), 1u);
}

TEST_F(HeapReserveTest, AHeapThatGrewIsGivenItsReserveAgain) {
  platform::HeapReserve reserve(kReserve);
  WarmWhole(reserve);
  ASSERT_EQ(reserve.Rounds(), 1u);
  // What the heap holds for good takes the reserve and grows the heap.
  std::vector<void*> kept;
  const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
  while (reinterpret_cast<uintptr_t>(sbrk(0)) < end + kReserve) kept.push_back(std::malloc(kMiB));
  WarmWhole(reserve);
  EXPECT_EQ(reserve.Rounds(), 2u);
  std::vector<void*> blocks;
  EXPECT_EQ(LeastResidentOfNextBlocks(blocks, kReserve - 2 * kMiB), 1.0);
  FreeAll(blocks);
  FreeAll(kept);
}

TEST_F(HeapReserveTest, AHeapGrownByAPeakThatWentBackKeepsWhatIsTouched) {
  platform::HeapReserve reserve(kReserve);
  WarmWhole(reserve);
  ASSERT_EQ(reserve.Rounds(), 1u);
  // A peak takes the reserve and grows the heap, then goes back but for its
  // newest block, which keeps the heap from being cut back.
  std::vector<void*> peak;
  peak.reserve(64);
  const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
  while (reinterpret_cast<uintptr_t>(sbrk(0)) < end + kReserve) peak.push_back(std::malloc(kMiB));
  void* newest = peak.back();
  peak.pop_back();
  FreeAll(peak);
  ASSERT_GE(reinterpret_cast<uintptr_t>(sbrk(0)), end + kReserve);
  EXPECT_FALSE(reserve.Warm()) << "the bytes in use did not grow: the heap's free memory is touched already";
  EXPECT_EQ(reserve.Rounds(), 1u);
  std::free(newest);
}
