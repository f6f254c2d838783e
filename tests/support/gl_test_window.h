#pragma once
// A real window with an OpenGL context for drawing tests (under Xvfb with
// Mesa). The context is made with the attributes the program asks for, at a
// version the caller picks, and pixels are read back from the back buffer.

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/core_sdl.h"
#include "framework/render/texture.h"

namespace test {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// The current context's back buffer from its origin, bottom row first (GL order).
inline std::vector<uint8_t> ReadBackBuffer(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

class GLTestWindow {
 public:
  enum class Profile { Compatibility, Core };

  // `depthBits` other than the program's own gives a window with that depth
  // buffer (to compare with drawing that had one).
  GLTestWindow(int width, int height, Profile profile = Profile::Compatibility, int major = 3, int minor = 3,
               int depthBits = CoreSDL::kDepthBits)
      : width_(width), height_(height) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
    // The program's own attributes (depth, stencil, colour bits, double buffer).
    CoreSDL().SetGLAttributes(
        major, minor, profile == Profile::Core ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    if (depthBits != CoreSDL::kDepthBits) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    window_ =
        SDL_CreateWindow("gl-test", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_OPENGL);
    if (!window_) throw std::runtime_error(std::string("SDL_CreateWindow: ") + SDL_GetError());
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) throw std::runtime_error(std::string("SDL_GL_CreateContext: ") + SDL_GetError());
    SDL_GL_MakeCurrent(window_, context_);
    Clear();
  }
  ~GLTestWindow() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  GLTestWindow(const GLTestWindow&) = delete;
  GLTestWindow& operator=(const GLTestWindow&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  SDL_Window* window() const { return window_; }

  void Clear(float r = 0, float g = 0, float b = 0, float a = 1) {
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width_, height_);
    glClearColor(r, g, b, a);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }

  // Pixel (x, y) with the origin at the bottom-left, as GL counts.
  Rgba Pixel(int x, int y) const {
    Rgba p;
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
  }

  // The whole back buffer, top row first (image order).
  std::vector<uint8_t> ReadAll() const {
    const std::vector<uint8_t> bottomUp = ReadBackBuffer(width_, height_);
    std::vector<uint8_t> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y)
      std::copy_n(bottomUp.data() + row * (height_ - 1 - y), row, topDown.data() + row * y);
    return topDown;
  }

  static GLuint MakeTexture(const std::vector<uint8_t>& rgba, int w, int h) {
    return CreateTextureRGBA(rgba.data(), w, h, GL_NEAREST);
  }

 private:
  int width_;
  int height_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
};

}  // namespace test
