#pragma once
// The process's resident set and its brk heap, as the memory benchmarks
// report them.

#include <malloc.h>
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

// The brk heap ("[heap]"), where the main thread's blocks below malloc's
// threshold for pages of their own live (the GL driver's too): its size and
// its resident part, and what malloc hands out in all (every thread's
// arenas and the blocks with pages of their own).
struct HeapFigures {
  double sizeMiB = 0.0;
  double residentMiB = 0.0;
  double mallocedMiB = 0.0;
};

inline HeapFigures ReadHeap() {
  HeapFigures heap;
  if (FILE* f = std::fopen("/proc/self/smaps", "r")) {
    char line[512];
    bool inHeap = false;
    while (std::fgets(line, sizeof line, f)) {
      // A mapping's first line starts with its address range; "[heap]" ends it.
      const char* space = std::strchr(line, ' ');
      const char* dash = std::strchr(line, '-');
      if (space && dash && dash < space) {
        inHeap = std::strstr(line, "[heap]") != nullptr;
        continue;
      }
      long kib = 0;
      if (inHeap && std::sscanf(line, "Size: %ld kB", &kib) == 1) heap.sizeMiB = kib / 1024.0;
      if (inHeap && std::sscanf(line, "Rss: %ld kB", &kib) == 1) heap.residentMiB = kib / 1024.0;
    }
    std::fclose(f);
  }
  const struct mallinfo2 info = mallinfo2();
  heap.mallocedMiB = static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
  return heap;
}

// The main heap's mapping alone, in MiB.
struct HeapMapping {
  double size = 0.0;
  double resident = 0.0;
};

inline HeapMapping MainHeapMiB() {
  const HeapFigures heap = ReadHeap();
  return {heap.sizeMiB, heap.residentMiB};
}

}  // namespace bench
