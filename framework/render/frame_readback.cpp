/*
 * Copies window pixels into a slot's pixel-pack buffer and later out of it into memory, flipped to
 * top row first. FindFreeSlot offers an index, Begin fills that slot and marks it pending, and
 * Finish collects it and frees it for another Begin. The pending flag drives this: Begin refuses a
 * pending slot and Finish ignores one that is not. A slot keeps its buffer object between reads,
 * until Reset or Release deletes it.
 */
#include "framework/render/frame_readback.h"

#include <SDL2/SDL_video.h>

#include <algorithm>
#include <cstring>

#include "framework/render/gl_loader.h"

namespace {

// Larger reads are refused rather than sized past what a buffer can hold.
constexpr int64_t kMaxReadBytes = int64_t{1} << 30;

// Errors left by earlier GL calls would otherwise be counted against the read in Begin.
void DrainErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

// Reads on past the first error, so that none stays queued for a later check.
bool NoErrors() {
  bool clean = true;
  while (glGetError() != GL_NO_ERROR) clean = false;
  return clean;
}

// The bound pack buffer's real size in bytes.
int64_t BoundPackBufferSize() {
  // Stays 0 when the entry point is missing or the query fails, which Begin and Finish both take
  // as too small.
  GLint size = 0;
  GLLoader::GetBufferParameteriv(GL_PIXEL_PACK_BUFFER, GL_BUFFER_SIZE, &size);
  return size;
}

}  // namespace

unsigned FrameReadbackRing::FindFreeSlot() const {
  for (size_t i = 0; i < slots.size(); ++i)
    if (!slots[i].pending) return static_cast<unsigned>(i);
  return kNoSlot;
}

bool FrameReadbackRing::Begin(size_t index, uint32_t frame, uint64_t tag, int width, int height, bool backBuffer) {
  if (index >= slots.size() || slots[index].pending) return false;
  FrameReadbackSlot& slot = slots[index];
  if (slot.buffer == 0) GLLoader::GenBuffers(1, &slot.buffer);
  if (slot.buffer == 0) return false;

  // Zero and negative sizes become 1, so the byte count below is at least 4.
  int w = width < 2 ? 1 : width;
  int h = height < 2 ? 1 : height;
  // The window may have shrunk since the caller took its size: pixels outside
  // the drawable would be undefined, so the read keeps to what exists now.
  if (SDL_Window* window = SDL_GL_GetCurrentWindow()) {
    int drawableW = 0;
    int drawableH = 0;
    SDL_GL_GetDrawableSize(window, &drawableW, &drawableH);
    if (drawableW > 0) w = std::min(w, drawableW);
    if (drawableH > 0) h = std::min(h, drawableH);
  }
  // Widened before multiplying, so that int cannot overflow. 16384 x 16384 x 4 is exactly the
  // limit and passes; one more column is refused.
  const int64_t bytes = int64_t{w} * h * 4;
  if (bytes > kMaxReadBytes) return false;

  GLint readBuffer = 0;
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  if (readBuffer == 0) readBuffer = GL_BACK;
  GLint packAlignment = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  if (packAlignment == 0) packAlignment = 4;

  DrainErrors();
  GLLoader::BindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
  GLLoader::BufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
  // A failed allocation shows up as a different size, and glReadPixels is then not called.
  const bool allocated = BoundPackBufferSize() == bytes;
  if (allocated) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(backBuffer ? GL_BACK : GL_FRONT);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The transfer is complete before the slot counts as pending.
    glFinish();
  }
  // NoErrors comes first so that the error queue is emptied even when the allocation failed.
  const bool read = NoErrors() && allocated;
  GLLoader::BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  glReadBuffer(static_cast<GLenum>(readBuffer));
  if (!read) return false;

  slot.pending = true;
  slot.frame = frame;
  slot.tag = tag;
  slot.width = w;
  slot.height = h;
  return true;
}

int FrameReadbackRing::Finish(size_t index, uint32_t currentFrame, bool force, FrameReadbackImage& out) {
  if (index >= slots.size() || !slots[index].pending) return NothingDue;
  FrameReadbackSlot& slot = slots[index];
  // A read tagged frame 7 is not due while currentFrame is 7, but is at 8; force skips this test.
  if (!force && !(slot.frame < currentFrame)) return NothingDue;

  out.slot = index;
  out.frame = slot.frame;
  out.tag = slot.tag;
  out.width = slot.width;
  out.height = slot.height;
  // Rows carry no padding, matching the pack alignment of 1 set in Begin.
  const size_t row = static_cast<size_t>(slot.width) * 4;
  out.pixels.assign(row * static_cast<size_t>(slot.height), 0);

  GLLoader::BindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
  // The buffer must still hold the whole read before anything is copied from it.
  const bool sized = BoundPackBufferSize() >= static_cast<int64_t>(out.pixels.size());
  const auto* mapped =
      sized ? static_cast<const uint8_t*>(GLLoader::MapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY)) : nullptr;
  if (!mapped) {
    GLLoader::BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    slot.pending = false;
    return Failed;
  }
  // The buffer holds the bottom row first.
  for (int i = 0; i < slot.height; ++i)
    std::memcpy(out.pixels.data() + row * static_cast<size_t>(slot.height - 1 - i),
                mapped + row * static_cast<size_t>(i), row);
  // Must precede the slot's reuse: GL refuses to read pixels into a mapped buffer.
  GLLoader::UnmapBuffer(GL_PIXEL_PACK_BUFFER);
  GLLoader::BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  slot.pending = false;
  slot.tag = 0;
  return Delivered;
}

// Needs the context current. Pending reads are dropped uncollected.
void FrameReadbackRing::Reset() {
  for (FrameReadbackSlot& slot : slots) {
    if (slot.buffer != 0) GLLoader::DeleteBuffers(1, &slot.buffer);
    slot = FrameReadbackSlot();
  }
}

void FrameReadbackRing::Release() {
  Reset();
  slots.clear();
  slots.shrink_to_fit();
}
