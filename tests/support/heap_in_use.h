#pragma once
// The bytes this process holds on the heap now: the sanitizer's count under
// AddressSanitizer (its allocator replaces malloc's), else malloc's own.
// For growth over some work, never for a size in absolute terms.

#include <malloc.h>

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define MARVOLUND_TEST_ASAN_HEAP 1
#endif
#endif
#if !defined(MARVOLUND_TEST_ASAN_HEAP) && defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#define MARVOLUND_TEST_ASAN_HEAP 1
#endif

namespace test {

inline long long HeapInUse() {
#if defined(MARVOLUND_TEST_ASAN_HEAP)
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

}  // namespace test
