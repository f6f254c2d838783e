/*
 * Answers two questions about the current OpenGL context by querying its profile mask and its
 * version string or extension list.
 */
#include "framework/render/gl_profile.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <cstring>

#include "framework/render/ui_shader.h"

bool GLHasFixedFunction() {
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  // A context without the query flags GL_INVALID_ENUM; leave no error behind.
  while (glGetError() != GL_NO_ERROR) {
  }
  // A rejected query leaves mask at 0, so such a context counts as one with fixed functions.
  return (mask & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
}

bool GLHasSync() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (UiShader::ParseGLVersion(version, major, minor)) {
    const bool es = std::strncmp(version, "OpenGL ES", 9) == 0;
    if (es ? major >= 3 : major > 3 || (major == 3 && minor >= 2)) return true;
  }
  return SDL_GL_ExtensionSupported("GL_ARB_sync") == SDL_TRUE;
}
