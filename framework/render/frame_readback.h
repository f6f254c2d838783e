#pragma once
// Reading the window's pixels back through pixel-pack buffers: a read of the
// lower-left width x height pixels of the front or back buffer is started
// into one of a few slots, tagged with a frame number and a caller value, and
// collected later (once its frame is past) as an RGBA image, top row first.
//
// Main thread only (the OpenGL context's).

#include <SDL2/SDL_opengl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct FrameReadbackSlot {
  GLuint buffer = 0;
  // From Begin until the pixels are collected.
  bool pending = false;
  uint32_t frame = 0;
  uint64_t tag = 0;
  int width = 0;
  int height = 0;
};

struct FrameReadbackImage {
  uint64_t slot = 0;
  uint32_t frame = 0;
  uint64_t tag = 0;
  int width = 0;
  int height = 0;
  // width x height x 4 bytes, RGBA, top row first.
  std::vector<uint8_t> pixels;
};

class FrameReadbackRing {
 public:
  static constexpr unsigned kNoSlot = ~0u;
  enum FinishResult : int { NothingDue = 0, Delivered = 1, Failed = 2 };

  explicit FrameReadbackRing(size_t slotCount = 3) : slots(slotCount) {}
  ~FrameReadbackRing() = default;
  FrameReadbackRing(const FrameReadbackRing&) = delete;
  FrameReadbackRing& operator=(const FrameReadbackRing&) = delete;

  // The first slot that is not pending; kNoSlot when every slot is.
  unsigned FindFreeSlot() const;
  // Reads the rectangle (0, 0, width, height), each at least 1 and at most
  // the current window's drawable size, into the slot's buffer. False for an
  // index out of range, a pending slot, or a read the GL could not do; the
  // slot is pending only when its pixels are complete in its buffer.
  bool Begin(size_t slot, uint32_t frame, uint64_t tag, int width, int height, bool backBuffer);
  // NothingDue for an index out of range, a slot not pending, or (unless
  // forced) a read from a frame not before `currentFrame`; Delivered with the
  // pixels in `out`; Failed when the buffer could not be read (the slot is
  // released).
  int Finish(size_t slot, uint32_t currentFrame, bool force, FrameReadbackImage& out);
  // Deletes every slot's buffer and zeroes the slots; the slots remain.
  void Reset();
  // Reset, then the slots go too.
  void Release();

  std::vector<FrameReadbackSlot> slots;
};
