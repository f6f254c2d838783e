// The heap's reserve: the memory the heap hands out next is already touched.
// The C library's heap only: the sanitizers' allocators stand in for it in
// their builds, so the gcc pass runs these.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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
double LeastResidentOfNextBlocks(std::vector<void*>& blocks, size_t bytes, size_t block = kMiB) {
  double least = 1.0;
  for (size_t taken = 0; taken < bytes; taken += block) {
    blocks.push_back(std::malloc(block));
    least = std::min(least, ResidentShare(blocks.back(), block));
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
  // The heap's free memory goes back to the system: every slice is fresh.
  malloc_trim(0);
  platform::HeapReserve reserve(kReserve);
  int steps = 0;
  while (reserve.Warm()) ++steps;
  EXPECT_EQ(static_cast<size_t>(steps), kReserve / platform::kHeapReserveStepBytes - 1)
      << "a slice a step: every step but the last wants another";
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

// A frame that comes while a round is under way uses what the round has
// touched so far, and the round goes on after it.
TEST_F(HeapReserveTest, ARoundLendsWhatItTouchedToAFrameAndGoesOn) {
  malloc_trim(0);
  platform::HeapReserve reserve(kReserve);
  for (size_t step = 0; step < kReserve / platform::kHeapReserveStepBytes / 2; ++step) ASSERT_TRUE(reserve.Warm());
  EXPECT_TRUE(reserve.Warming());
  reserve.Lend();
  std::vector<void*> blocks;
  // Blocks of a step's size: the round's slices may sit in holes a larger one would not fit.
  EXPECT_EQ(LeastResidentOfNextBlocks(blocks, kReserve / 2 - kMiB, platform::kHeapReserveStepBytes), 1.0);
  FreeAll(blocks);
  EXPECT_TRUE(reserve.Warming()) << "the round is not over";
  WarmWhole(reserve);
  EXPECT_FALSE(reserve.Warming());
  EXPECT_EQ(reserve.Rounds(), 1u);
  EXPECT_EQ(LeastResidentOfNextBlocks(blocks, kReserve - 2 * kMiB, platform::kHeapReserveStepBytes), 1.0);
  FreeAll(blocks);
}

// A step is a turn of the main loop: each touches at most a step's pages of
// fresh memory, however large the reserve.
TEST_F(HeapReserveTest, EachStepTouchesAtMostAStepOfFreshMemory) {
  const long page = sysconf(_SC_PAGESIZE);
  const auto faults = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
  };
  // The heap's free memory goes back to the system: the reserve's is fresh.
  malloc_trim(0);
  platform::HeapReserve reserve;
  long most = 0;
  long all = 0;
  for (int step = 0; step < 1024; ++step) {
    const long before = faults();
    const bool more = reserve.Warm();
    const long taken = faults() - before;
    most = std::max(most, taken);
    all += taken;
    if (!more) break;
  }
  EXPECT_EQ(reserve.Rounds(), 1u);
  EXPECT_GE(all, static_cast<long>(platform::kHeapReserveBytes) / page / 2) << "the reserve was fresh memory";
  // A few more for the allocator's own pages.
  EXPECT_LE(most, static_cast<long>(platform::kHeapReserveStepBytes) / page + 4);
}
