#pragma once
// What the lobby benchmarks share: the heap they use, counted by replacing
// the global operators new and delete, and a private home for the settings
// the window saves (bench/support/home.h). Include in exactly one source file
// of a benchmark program.

#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "bench/support/home.h"

namespace bench {

// Heap bytes in use and their high-water mark.
inline std::atomic<long long> g_heapBytes{0};
inline std::atomic<long long> g_heapPeak{0};

inline void CountAlloc(void* p) {
  if (!p) return;
  const long long now = g_heapBytes += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_heapPeak.load(std::memory_order_relaxed);
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
  }
}

inline void CountFree(void* p) {
  if (p) g_heapBytes -= static_cast<long long>(malloc_usable_size(p));
}

}  // namespace bench

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  bench::CountAlloc(p);
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(size ? size : 1);
  bench::CountAlloc(p);
  return p;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Optimised gcc inlines these replacements into each other and then takes the
// malloc'd block freed here for a mismatch with operator new; the pair matches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
  bench::CountFree(p);
  std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
