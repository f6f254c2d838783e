/*
 * Orders GL work between sharing contexts: Give returns a flushed fence, Complete may wait on it,
 * and Take waits or polls, then deletes it.
 */
#include "framework/render/gl_hand_over.h"

#include "framework/render/gl_loader.h"
#include "framework/render/gl_profile.h"

namespace GLHandOver {

GLsync Give() {
  GLsync fence = GLHasSync() ? GLLoader::FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
  if (fence)
    glFlush();
  else
    glFinish();
  return fence;
}

void Complete(GLsync fence) {
  if (fence) GLLoader::ClientWaitSync(fence, 0, ~GLuint64{0});
}

bool Take(GLsync& fence, bool wait) {
  // Null means Give already finished its commands, or an earlier Take cleared the fence.
  if (!fence) return true;
  // The giver flushed: the fence signals without a flush here.
  if (GLLoader::ClientWaitSync(fence, 0, wait ? ~GLuint64{0} : 0) == GL_TIMEOUT_EXPIRED) return false;
  GLLoader::DeleteSync(fence);
  fence = nullptr;
  return true;
}

}  // namespace GLHandOver
