#include "platform/heap_release.h"

#include <malloc.h>
#include <unistd.h>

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
  if (held_.empty() && !Wanted()) return false;
  // Held until the reserve is whole: each slice is then memory the heap did
  // not have free for the slices before it.
  auto* slice = static_cast<volatile unsigned char*>(std::malloc(slice_));
  if (!slice) {
    GiveBack();
    warmedEnd_ = HeapEnd();
    return false;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (size_t at = 0; at < slice_; at += page) slice[at] = 0;
  held_.push_back(const_cast<unsigned char*>(slice));
  if (held_.size() * slice_ < bytes_) return true;
  GiveBack();
  warmedEnd_ = askedEnd_ = HeapEnd();
  warmedInUse_ = BytesInUse();
  ++rounds_;
  return false;
}

void HeapReserve::GiveBack() {
  // Newest first: each joins the free memory above it.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) std::free(*it);
  held_.clear();
}

}  // namespace platform
