#pragma once
// How the C library's heap hands memory back to the system, and the free
// memory it keeps resident for the turns that first need it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Blocks of a few MiB and more (map textures, texture stores, unpacked map
// files) get pages of their own, returned to the system when freed. The C
// library otherwise raises that bound to the largest block freed so far and
// serves later large blocks from its heaps, one per thread, which keep what
// was freed: every map shown would then stay resident.
// Smaller blocks stay in the heaps, and a heap gives its free top back only
// once it passes a few tens of MiB: the GL driver frees and allocates again
// every frame, and a heap cut back at each free (a system call, with a TLB
// shoot-down on every CPU) costs the turns after a battle's selection tens
// of ms. Called once at start, before any thread.
void SetHeapReturnPolicy();

// The main thread's heap keeps this much free memory touched,
inline constexpr size_t kHeapReserveBytes = size_t{16} << 20;
// this much a step: a quarter of a fresh MiB, whose first touch costs 4-15 ms
// of CPU on a loaded virtual machine (and up to 50 ms of wall clock), so the
// turn that takes a step stays short.
inline constexpr size_t kHeapReserveStepBytes = size_t{256} << 10;

// Free memory of the calling thread's heap kept resident: the first frame
// that draws more than any before (a page's first visit draws its text a
// glyph at a time, and the GL driver bins it in memory of its own) and a
// new text page take memory the heap has never handed out, and every page of
// it costs a fault at its first touch (on a virtual machine tens of
// microseconds: a page's first visit spent most of its 50-100 ms there).
// The reserve is taken, touched and given back a slice a step, in the turns
// that draw nothing, once at start and again whenever the heap has grown by
// half the reserve since and the bytes in use have grown as much (what grew
// it used what was touched). A heap grown by a passing peak, whose memory
// went back, keeps what is touched: warming it again would add the whole
// reserve to the resident set at every new peak of a long session.
class HeapReserve {
 public:
  explicit HeapReserve(size_t bytes = kHeapReserveBytes, size_t sliceBytes = kHeapReserveStepBytes);
  ~HeapReserve();
  HeapReserve(const HeapReserve&) = delete;
  HeapReserve& operator=(const HeapReserve&) = delete;

  // Touches one more slice (a step) when the reserve is wanted; true while it
  // is not whole yet (the caller gives it another step soon). Cheap otherwise.
  bool Warm();
  // A turn that draws is coming: what a round holds goes back to the heap,
  // touched, for that turn to use; the round goes on at the next step.
  void Lend();
  // Times the reserve was made whole.
  uint64_t Rounds() const { return rounds_; }
  // Steps taken since start, and whether a round is under way.
  uint64_t Steps() const { return steps_; }
  bool Warming() const { return inRound_; }

 private:
  bool Wanted();
  void GiveBack();
  bool Resident(void* p, size_t bytes, size_t page);

  size_t bytes_;
  size_t slice_;
  std::vector<void*> held_;
  std::vector<unsigned char> residency_;
  // The heap's end and malloc's bytes in use when the reserve was last made
  // whole (end 0: never).
  uintptr_t warmedEnd_ = 0;
  size_t warmedInUse_ = 0;
  // The heap's end when the bytes in use were last asked for (asking walks
  // the heap's free lists, so only a heap that moved is asked again).
  uintptr_t askedEnd_ = 0;
  uint64_t rounds_ = 0;
  uint64_t steps_ = 0;
  // A round is under way (its slices may have been lent).
  bool inRound_ = false;
};

}  // namespace platform
