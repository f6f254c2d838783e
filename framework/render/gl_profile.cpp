#include "framework/render/gl_profile.h"

#include <SDL2/SDL_opengl.h>

bool GLHasFixedFunction() {
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  // A context without the query flags GL_INVALID_ENUM; leave no error behind.
  while (glGetError() != GL_NO_ERROR) {
  }
  return (mask & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
}
