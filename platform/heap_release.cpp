#include "platform/heap_release.h"

#include <malloc.h>

namespace platform {

void ReturnLargeBlocksWhenFreed() {
  // A fixed bound: the C library no longer moves it.
  constexpr int kOwnPagesFrom = 4 << 20;
  mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
}

}  // namespace platform
