#include "framework/render/gl_shared_context.h"

#include <SDL2/SDL.h>

std::unique_ptr<GLSharedContext> GLSharedContext::CreateForCurrent(std::string* error) {
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  SDL_GLContext current = SDL_GL_GetCurrentContext();
  if (!window || !current) {
    if (error) *error = "no OpenGL context is current";
    return nullptr;
  }
  int shared = 0;
  SDL_GL_GetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, &shared);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  // Made current here by SDL; the window's context is put back at once.
  SDL_GLContext context = SDL_GL_CreateContext(window);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shared);
  if (!context && error) *error = SDL_GetError();
  SDL_GL_MakeCurrent(window, current);
  if (!context) return nullptr;
  return std::unique_ptr<GLSharedContext>(new GLSharedContext(window, context));
}

GLSharedContext::~GLSharedContext() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

bool GLSharedContext::MakeCurrent() { return SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) == 0; }

void GLSharedContext::Release() { SDL_GL_MakeCurrent(window_, nullptr); }
