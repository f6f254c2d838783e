#include "framework/render/gl_shared_context.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include "platform/gl_present.h"

std::unique_ptr<GLSharedContext> GLSharedContext::CreateForCurrent(std::string* error) {
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  SDL_GLContext current = SDL_GL_GetCurrentContext();
  if (!window || !current) {
    if (error) *error = "no OpenGL context is current";
    return nullptr;
  }
  // EGL lets a surface be current in one thread at a time (the window's is,
  // here); GLX lets a window be drawn by two, and needs one to be current.
  const bool surfaceless = platform::CurrentGlWindowSystem() == platform::GlWindowSystem::Egl;
  int shared = 0;
  SDL_GL_GetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, &shared);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  // Made current here by SDL; the window's context is put back at once.
  SDL_GLContext context = SDL_GL_CreateContext(window);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shared);
  if (!context && error) *error = SDL_GetError();
  SDL_GL_MakeCurrent(window, current);
  if (!context) return nullptr;
  return std::unique_ptr<GLSharedContext>(new GLSharedContext(window, context, surfaceless));
}

GLSharedContext::~GLSharedContext() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

bool GLSharedContext::MakeCurrent(std::string* error) {
  // SDL takes no window where the EGL display can make a context current
  // without a surface (EGL_KHR_surfaceless_context), and says so.
  if (SDL_GL_MakeCurrent(surfaceless_ ? nullptr : window_, static_cast<SDL_GLContext>(context_)) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // SDL's offscreen driver takes no window as a release and says nothing:
  // only a context that is current answers.
  if (glGetString(GL_VERSION)) return true;
  SDL_GL_MakeCurrent(window_, nullptr);
  if (error) *error = "the driver makes no context current without the window's surface";
  return false;
}

void GLSharedContext::Release() { SDL_GL_MakeCurrent(window_, nullptr); }
