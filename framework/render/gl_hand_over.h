#pragma once
// OpenGL objects handed between contexts that share them (the window's and a
// thread's of its own): the context that used them last gives them behind a
// fence after its commands, and the one that takes them waits for it before
// its first use. A flush alone orders nothing between two contexts. Without
// sync objects the giver waits for its own commands to complete instead.

#include <SDL2/SDL_opengl.h>

namespace GLHandOver {

// A fence after the current context's commands so far, flushed, for another
// context to take; null when the context has no sync objects (its commands
// are then complete when this returns).
GLsync Give();
// Waits on this thread until the commands before `fence`, given here, are
// complete: a thread of its own does, so that the context taking what it
// made finds the fence signalled and never waits in a frame.
void Complete(GLsync fence);
// Whether what came with `fence` may be used in the current context: true
// once the commands before it are complete (waiting for them when `wait`),
// the fence then deleted and cleared; true at once for null.
bool Take(GLsync& fence, bool wait);

}  // namespace GLHandOver
