#include "platform/heap_release.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

// The end of the main heap; glibc keeps it, so asking costs no system call.
uintptr_t HeapEnd() { return reinterpret_cast<uintptr_t>(sbrk(0)); }

// The bytes malloc's heaps hand out (blocks with pages of their own aside).
size_t BytesInUse() { return mallinfo2().uordblks; }

}  // namespace

void SetHeapReturnPolicy() {
  // Fixed bounds: the C library no longer moves them.
  constexpr int kOwnPagesFrom = 4 << 20;
  constexpr int kKeepFreeTop = 32 << 20;
  constexpr int kGrowBy = 8 << 20;
  mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
  mallopt(M_TRIM_THRESHOLD, kKeepFreeTop);
  mallopt(M_TOP_PAD, kGrowBy);
}

HeapReserve::HeapReserve(size_t bytes, size_t sliceBytes) : bytes_(bytes), slice_(sliceBytes) {}

HeapReserve::~HeapReserve() { GiveBack(); }

bool HeapReserve::Wanted() {
  const uintptr_t end = HeapEnd();
  // A heap cut back starts counting its growth again from its new end.
  if (warmedEnd_ > end) warmedEnd_ = end;
  if (warmedEnd_ == 0) return true;
  if (end - warmedEnd_ < bytes_ / 2 || end == askedEnd_) return false;
  askedEnd_ = end;
  const size_t inUse = BytesInUse();
  return inUse > warmedInUse_ && inUse - warmedInUse_ >= bytes_ / 2;
}

bool HeapReserve::Warm() {
  if (!inRound_ && !Wanted()) return false;
  inRound_ = true;
  ++steps_;
  // Held until the reserve is whole: each slice is then memory the heap did
  // not have free for the slices before it. A slice whose pages are all
  // resident (lent back, or freed earlier) costs nothing to touch, so a step
  // takes those and at most one slice with fresh pages.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  while (held_.size() * slice_ < bytes_) {
    auto* slice = static_cast<volatile unsigned char*>(std::malloc(slice_));
    if (!slice) {
      GiveBack();
      inRound_ = false;
      warmedEnd_ = HeapEnd();
      return false;
    }
    const bool fresh = !Resident(const_cast<unsigned char*>(slice), slice_, page);
    for (size_t at = 0; at < slice_; at += page) slice[at] = 0;
    held_.push_back(const_cast<unsigned char*>(slice));
    if (fresh) break;
  }
  if (held_.size() * slice_ < bytes_) return true;
  GiveBack();
  inRound_ = false;
  warmedEnd_ = askedEnd_ = HeapEnd();
  warmedInUse_ = BytesInUse();
  ++rounds_;
  return false;
}

// Whether every page [p, p + bytes) touches is resident.
bool HeapReserve::Resident(void* p, size_t bytes, size_t page) {
  const uintptr_t from = reinterpret_cast<uintptr_t>(p) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) / page * page;
  residency_.resize((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, residency_.data()) != 0) return false;
  return std::all_of(residency_.begin(), residency_.end(), [](unsigned char flags) { return (flags & 1) != 0; });
}

void HeapReserve::Lend() { GiveBack(); }

void HeapReserve::GiveBack() {
  // Newest first: each joins the free memory above it.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) std::free(*it);
  held_.clear();
}

}  // namespace platform
