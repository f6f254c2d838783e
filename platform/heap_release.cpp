#include "platform/heap_release.h"

#include <malloc.h>

namespace platform {

void SetHeapReturnPolicy() {
  // Fixed bounds: the C library no longer moves them.
  constexpr int kOwnPagesFrom = 4 << 20;
  constexpr int kKeepFreeTop = 32 << 20;
  constexpr int kGrowBy = 8 << 20;
  mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
  mallopt(M_TRIM_THRESHOLD, kKeepFreeTop);
  mallopt(M_TOP_PAD, kGrowBy);
}

}  // namespace platform
