#pragma once
// The process's resident set, as the memory benchmarks report it.

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace bench {

inline double ResidentMiB() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The C library's main heap (the `[heap]` mapping): its size and the part of
// it that is resident, in MiB (0 without one).
struct HeapMapping {
  double size = 0.0;
  double resident = 0.0;
};

inline HeapMapping MainHeapMiB() {
  HeapMapping heap;
  FILE* f = std::fopen("/proc/self/smaps", "r");
  if (!f) return heap;
  char line[512];
  bool inHeap = false;
  while (std::fgets(line, sizeof line, f)) {
    long kib = 0;
    // A mapping's line starts with its address in lower-case hex; its
    // figures' lines with a capitalised key.
    if ((line[0] >= '0' && line[0] <= '9') || (line[0] >= 'a' && line[0] <= 'f')) {
      inHeap = std::strstr(line, "[heap]") != nullptr;
    } else if (inHeap && std::sscanf(line, "Size: %ld kB", &kib) == 1) {
      heap.size = static_cast<double>(kib) / 1024.0;
    } else if (inHeap && std::sscanf(line, "Rss: %ld kB", &kib) == 1) {
      heap.resident = static_cast<double>(kib) / 1024.0;
    }
  }
  std::fclose(f);
  return heap;
}

}  // namespace bench
